// Extension parts of a document: application data files the document carries for others.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLContainerFile.h"

#include <memory>
#include <vector>

class CXPLExtensionPart : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_EXTENSIONPART; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  /// Takes the parent and its context, then becomes the parent of its data file, so the file
  /// resolves against this part's context.
  long SetParent(CXPLObject* parent) override;
  /// The part's data as it is now: the pending data set since the last save first, else a
  /// copy of the stored file that is the caller's alone (the container's ExtractFileCopy);
  /// open for reading. DKR_FAILED without a location or context.
  long GetDataStream(DKStreamPtr& out) const;

  CUnicodeString m_strPartID;  // compared without case
  CUnicodeString m_strName;
  CUnicodeString m_strVersion;
  CUnicodeString m_strAuthor;
  CUnicodeString m_strCompany;
  CXPLContainerFile m_data;  // "Data"
};

class XPL_EXTENSION : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_EXTENSION; }

  std::vector<std::unique_ptr<CXPLExtensionPart>> m_pParts;  // document order
};
