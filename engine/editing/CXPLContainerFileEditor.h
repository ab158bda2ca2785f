// CXPLContainerFileEditor: replacement data for a file inside the package (an extension
// part's data, an image, a font, a media file), held until the next save. Readers see it
// first (OpenPendingData); the save writes it at the reference's location; a page move copies
// the stored file beside the page's new location. The object is a part of its own: the
// editor keeps the created / changed / dependency-changed flags and registers its object as a
// changed part on the first change.
//
// Pending data outlives a write inside a save batch: it is what the package holds once the
// batch commits (the flags clear, and readers then read the stored file), and what the next
// save writes again if the commit fails.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLEditorBase.h"

#include <cstdint>
#include <memory>

class CXPLParserContext;
struct __XPLPAGEMOVEPARAM;
struct __XPLPAGEMOVEVAR;

// Result codes of the container file editor (module 2091).
enum : long {
  XPLR_CFE_MOVE_READ = 20910319,    // the stored file to copy does not read
  XPLR_CFE_MOVE_WRITE = 20910320,   // the copy could not be stored at the target
  XPLR_CFE_MOVE_BADLOC = 20910321,  // a location above the package root, or naming no file
  XPLR_CFE_NOPATH = 20910349,       // a save of a reference without a location
  XPLR_CFE_WRITEFILE = 20910352,    // the pending local file could not be stored
  XPLR_CFE_WRITEMEMORY = 20910354,  // the pending bytes could not be stored
  XPLR_CFE_COPYREAD = 20910359,     // save as: the stored file does not read
  XPLR_CFE_COPYWRITE = 20910360,    // save as: the stored file could not be copied
  XPLR_CFE_NODATA = 20910363,       // changed, yet nothing pending to write
};

/// Copies the file at location of source's package, under its own last name, into the move's
/// new folder of the target package; moved gets the new location. data (may be null) stands
/// in for the stored bytes. Both locations are folded first: one that climbs above the
/// package root, a folder that is not absolute or a name that is no file name is refused with
/// XPLR_CFE_MOVE_BADLOC, so nothing is read or written outside the two packages. The stored
/// file is read through a copy of its own (ExtractFileCopy), never the source's cache.
long XPLCopyFileForMove(CXPLParserContext* source, const CUnicodeString& location,
                        const unsigned char* data, long long length,
                        const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var,
                        CUnicodeString& moved);
/// As XPLCopyFileForMove, with a local file (an application's path, read now) standing in for
/// the stored bytes; the copy is stored under the last name of location.
long XPLCopyLocalFileForMove(const CUnicodeString& file, const CUnicodeString& location,
                             const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var,
                             CUnicodeString& moved);

/// The pending data of from's editor (when it has one) becomes to's, without a notice: a copy
/// made of a file reference learns what its source holds for the next save. 0, or
/// DKR_OUTOFMEMORY.
long XPLCarryPendingFile(const CXPLContainerFile* from, CXPLContainerFile* to);

class CXPLContainerFileEditor : public CXPLPartEditorObject, public IXPLPendingFileData {
 public:
  explicit CXPLContainerFileEditor(CXPLObject* file);
  ~CXPLContainerFileEditor() override;

  /// A local file to store at the next save (it must still be there then). DKR_INVALIDARG
  /// for an empty path; otherwise any earlier pending data goes.
  long SetData(const wchar_t* path);
  long SetData(const CUnicodeString& path);
  /// A copy of the bytes to store at the next save. DKR_INVALIDARG without bytes or for a
  /// length below 1; DKR_FAILED when the copy cannot be made (earlier pending data gone).
  long SetData(const __DKFILEINFO& info);
  bool HasPendingData() const { return !m_strPendingPath.IsEmpty() || m_pPendingData; }
  /// IXPLPendingFileData: a file stream over the pending local file, or a memory stream over
  /// a copy of the pending bytes, open for reading; DKR_FAILED with nothing pending or
  /// nothing unsaved.
  long OpenPendingData(DKStreamPtr& out) const override;
  bool HasUnsavedData() const override { return IsModified(); }
  /// The pending local file read whole (it wins over bytes), else a copy of the pending
  /// bytes; DKR_FAILED with neither.
  long ReadPendingData(__DKFILEINFO& info) const override;

  /// On save: writes the pending data (or, saving as, the stored file; none for a location
  /// outside the package, one opening with a scheme such as "file://") deflated at the
  /// reference's location in the context's destination. An ordinary save then drops the
  /// pending data and clears the flags; a save as keeps both for the source document.
  long FlushData();
  /// Copies the stored file to targetPath through target (null: the own context and
  /// location); with a target the reference adopts the new path. 0 at once for an empty
  /// location or target path.
  long FlushData(CXPLParserContext* target, const CUnicodeString& targetPath);

  /// A file with a location in the package is copied into the move's folder (XPLCopyFileForMove; one
  /// outside the package stays named as it is) and the
  /// reference adopts the copy: the pending local file or bytes when there are any (what the
  /// document holds now), else the stored file; any failure fails the move. Then the target's
  /// context, with no change notice (the copy is stored already, so nothing stays pending).
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// The pending data of another reference's editor becomes this one's, without a notice: a
  /// copy read back from its part learns what its source holds in memory.
  long TakePendingData(const CXPLContainerFileEditor& from);

 private:
  CXPLContainerFile* File() const;
  void DropPendingData();
  CUnicodeString m_strPendingPath;                // a local file, or
  std::unique_ptr<unsigned char[]> m_pPendingData;  // bytes (m_info.data points into them)
  __DKFILEINFO m_info;
};
