// CXPLContainerFile: a reference to a raw data file inside the package (image data, font
// file, media, attachment), known by its location as the part's XML gives it, and the reads
// of that file: whole or as a stream. While the reference's editor holds replacement data
// (until the next save), every read delivers the replacement instead of the stored part.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/IXEKCBFileOP.h"
#include "engine/storage/DKZPRTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/// What an editor of a file reference offers the read side: the replacement data it holds
/// until the next save, so readers see it before it is stored.
class IXPLPendingFileData {
 public:
  virtual ~IXPLPendingFileData() = default;
  /// Whether a replacement is pending (the editor reports unsaved changes).
  virtual bool HasUnsavedData() const = 0;
  /// 0 with a new stream over the pending data, open for reading; DKR_FAILED when none.
  virtual long OpenPendingData(DKStreamPtr& out) const = 0;
  /// The pending data whole (new[], the caller's): the local file read, else a copy of the
  /// bytes; DKR_FAILED when none is held.
  virtual long ReadPendingData(__DKFILEINFO& info) const = 0;
};

/// How model objects read the stored parts of their package (file references their bytes,
/// resources the byte ranges of what they refer to). The parser context, a layer up, installs
/// these whenever one is made, so an object that holds a context can read through it.
struct XPLStoredFileReader {
  /// A new[] copy of the whole decoded part.
  long (*readWhole)(CXPLParserContext* context, const CUnicodeString& location,
                    unsigned char*& data, long long& length) = nullptr;
  /// A closed stream of its own over the decoded part, valid whatever the package does next.
  long (*openCopy)(CXPLParserContext* context, const CUnicodeString& location,
                   DKStreamPtr& stream) = nullptr;
  /// Where the stored part lies in the package file.
  long (*dataRange)(CXPLParserContext* context, const CUnicodeString& location,
                    int64_t& offset, int64_t& length) = nullptr;
};
/// Keeps the pointer (a record that lives as long as the process).
void XPLSetStoredFileReader(const XPLStoredFileReader* reader);
/// Null until a parser context has been made.
const XPLStoredFileReader* XPLGetStoredFileReader();

class CXPLContainerFile : public CXPLObject {
 public:
  CXPLContainerFile() = default;
  /// Frees every stream adapter not given back.
  ~CXPLContainerFile() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTAINERFILE; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }

  /// The location as parsed: usually relative to the part that names it. Null clears it.
  CXPLContainerFile& operator=(const wchar_t* text);
  const CUnicodeString& GetLocation() const { return m_strLocation; }
  /// Resolves a relative location against base (an absolute one stays): false, the location
  /// untouched, when it would climb above the package root. An empty location stays empty.
  bool ConvertToAbsLoc(const CUnicodeString& base);

  /// The whole file into info (data new[], the caller's; its extension from the location):
  /// the editor's pending replacement when there is one (DKR_FAILED when the editor reports
  /// a change but holds nothing), else the stored part (DKR_INVALIDARG without a location
  /// or context; the read's code otherwise).
  long GetData(__DKFILEINFO& info) const;
  /// A read-only file operation over the same data, open for reading; it stays this
  /// reference's, until FreeDataStream or the reference's end. XEKR_CFILE_PENDING when the
  /// editor reports a change but holds nothing, XEKR_CFILE_EXTRACT / XEKR_CFILE_OPEN when the
  /// stored part cannot be extracted or opened, DKR_OUTOFMEMORY.
  long GetDataStream(IXEKCBFileOP*& op) const;
  /// Closes an operation from GetDataStream and frees it; one this reference did not hand
  /// out is only closed. Null is ignored.
  void FreeDataStream(IXEKCBFileOP* op) const;
  /// The pending data of the reference's editor (made only by a change, so none is made
  /// here): 0 with a stream open for reading, DKR_FAILED when there is none.
  long OpenPendingData(DKStreamPtr& out) const;

 private:
  /// The editor as the read side sees it, when one exists and reports a change.
  const IXPLPendingFileData* PendingEditor() const;

  CUnicodeString m_strLocation;
  mutable std::mutex m_streamsLock;
  mutable std::vector<std::unique_ptr<IXEKCBFileOP>> m_streams;  // handed out, not given back
};
