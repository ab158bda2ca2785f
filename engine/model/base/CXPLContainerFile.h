// CXPLContainerFile: a reference to a raw data file inside the package (image data, font
// file, media, attachment), known by its location as the part's XML gives it.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/storage/DKZPRTypes.h"

/// What an editor of a file reference offers the read side: the replacement data it holds
/// until the next save, so readers see it before it is stored.
class IXPLPendingFileData {
 public:
  virtual ~IXPLPendingFileData() = default;
  /// 0 with a new stream over the pending data, open for reading; DKR_FAILED when none.
  virtual long OpenPendingData(DKStreamPtr& out) const = 0;
};

class CXPLContainerFile : public CXPLObject {
 public:
  CXPLContainerFile() = default;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTAINERFILE; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

  /// The location as parsed: usually relative to the part that names it. Null clears it.
  CXPLContainerFile& operator=(const wchar_t* text);

  const CUnicodeString& GetLocation() const { return m_strLocation; }
  /// The pending data of the reference's editor (made only by a change, so none is made
  /// here): 0 with a stream open for reading, DKR_FAILED when there is none.
  long OpenPendingData(DKStreamPtr& out) const;

 private:
  CUnicodeString m_strLocation;
};
