// The two adapters between the engine's streams and a caller's file operations, the private
// temporary folder of an open file, and whole-file readers into a __DKFILEINFO.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/base/CXEKStream2FileOp.h"
#include "engine/model/base/IXEKCBFileOP.h"
#include "engine/storage/DKZPRTypes.h"

class CXPLContainerFile;
class CXPLParserContext;

/// An engine stream over a caller's file operation, which stays the caller's (closed, never
/// deleted, at destruction). A read-only operation refuses every write.
class CXEKFileOp2Stream : public IEosStream {
 public:
  explicit CXEKFileOp2Stream(IXEKCBFileOP* fileOp) : m_pFileOp(fileOp) {}
  /// Owns the operation as well (a copy made by CreateCopy owns its clone).
  CXEKFileOp2Stream(IXEKCBFileOP* fileOp, bool owns) : m_pFileOp(fileOp), m_bOwns(owns) {}
  ~CXEKFileOp2Stream() override;

  long Open(DK_STREAM_OPENMODE_TYPE mode) override;
  long Close() override;
  bool IsOpen() const override { return m_pFileOp != nullptr; }
  long Clear() override;
  long Reset() override;
  void Destroy() override {}
  long long GetLength() override;
  bool CheckReachedEOF() const override;
  DK_STREAM_TYPE GetStreamType() const override { return 0; }
  long GetChar(int& ch) override;
  long PeekChar(int& ch) override;
  long GetData(unsigned char* buffer, long long size, long long& read) override;
  long WriteChar(unsigned char ch) override { return WriteData(&ch, 1); }
  long WriteData(const unsigned char* data, long long count) override;
  long Flush() override;
  long long GetPos() const override;
  long SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) override;
  long SetLength(long long) override { return DKR_NOTSUPPORTED; }
  bool AllowDirectSeek() const override { return true; }
  IEosStream* CreateCopy() override;
  DK_STREAM_QUALIFYMODE_TYPE GetQualification() const override;
  long SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) override;

 private:
  IXEKCBFileOP* m_pFileOp;
  bool m_bOwns = false;
};

/// A new private folder (mode 0700, unique name "~KTVF...") under base, or under the system
/// temporary folder when base is empty; out gets it without a trailing "/". Out is untouched
/// on failure.
long CreateTmpFolder(const CUnicodeString& base, CUnicodeString& out);
/// The whole file with its extension; the data is new[] and the caller's. Untouched on failure.
long ReadFileInfoFromFile(const CUnicodeString& path, __DKFILEINFO& info);
/// The whole decoded part of the context's package, as ReadFileInfoFromFile.
long ReadFileInfoFromLoc(CXPLParserContext* context, const CUnicodeString& location,
                         __DKFILEINFO& info);

