// The adapters translate codes only: a missing file operation, a read-only one refusing a
// write, and a negative answer each become the code of that operation.
#include "engine/model/file/XEKFileOp.h"

#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLResult.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cstdint>
#include <cwchar>
#include <new>

// ---- CXEKFileOp2Stream

CXEKFileOp2Stream::~CXEKFileOp2Stream() {
  if (!m_pFileOp) return;
  // The file operation is closed even when the caller owns it; only a clone made by CreateCopy is
  // also deleted.
  m_pFileOp->Close();
  if (m_bOwns) delete m_pFileOp;
}

long CXEKFileOp2Stream::Open(DK_STREAM_OPENMODE_TYPE mode) {
  if (!m_pFileOp) return XEKR_FOP_OPEN_NOOP;
  // The file operation takes a read-only flag, not a mode: every mode except DK_OPENMODE_READ asks
  // it for write access.
  return m_pFileOp->Open(mode == DK_OPENMODE_READ) ? 0L : long{XEKR_FOP_OPEN_REFUSED};
}

long CXEKFileOp2Stream::Close() {
  if (m_pFileOp) m_pFileOp->Close();
  return 0;
}

long CXEKFileOp2Stream::Clear() {
  if (!m_pFileOp) return XEKR_FOP_CLEAR_NOOP;
  if (m_pFileOp->IsReadOnly()) return XEKR_FOP_CLEAR_READONLY;
  long rc = Reset();
  if (rc != 0) return DKSiteCode(rc, XEKR_FOP_CLEAR_RESET);
  rc = Flush();
  if (rc != 0) return DKSiteCode(rc, XEKR_FOP_CLEAR_FLUSH);
  return 0;
}

long CXEKFileOp2Stream::Reset() {
  if (!m_pFileOp) return XEKR_FOP_RESET_NOOP;
  m_pFileOp->Seek(0, 0);
  return 0;
}

long long CXEKFileOp2Stream::GetLength() { return m_pFileOp ? m_pFileOp->GetFileLength() : -1; }

bool CXEKFileOp2Stream::CheckReachedEOF() const {
  if (!m_pFileOp) return false;
  long long length = m_pFileOp->GetFileLength();
  // A length of 0 or below counts as the end, so a file operation that cannot tell its length does
  // not keep a reading loop going.
  return length <= 0 || m_pFileOp->GetPos() >= length;
}

long CXEKFileOp2Stream::GetChar(int& ch) {
  if (!m_pFileOp) return XEKR_FOP_GETCHAR_NOOP;
  unsigned char byte = 0;
  // The end of the data and a failed read both give -1 in ch with result 0, so callers must test
  // ch. The byte is unsigned, which keeps 0xFF at 255 and apart from -1.
  ch = m_pFileOp->Read(&byte, 1) == 1 ? byte : -1;
  return 0;
}

long CXEKFileOp2Stream::PeekChar(int&) { return XEKR_FOP_UNSUPPORTED; }

long CXEKFileOp2Stream::GetData(unsigned char* buffer, long long size, long long& read) {
  if (!m_pFileOp) return XEKR_FOP_GETDATA_NOOP;
  read = m_pFileOp->Read(buffer, size);
  // A short read, even of 0 bytes, is a success; the caller must look at read for the amount.
  return read < 0 ? long{XEKR_FOP_GETDATA_FAILED} : 0L;
}

long CXEKFileOp2Stream::WriteData(const unsigned char* data, long long count) {
  if (!m_pFileOp) return XEKR_FOP_WRITE_NOOP;
  if (m_pFileOp->IsReadOnly()) return XEKR_FOP_WRITE_READONLY;
  return m_pFileOp->Write(data, count) < 0 ? long{XEKR_FOP_WRITE_FAILED} : 0L;
}

long CXEKFileOp2Stream::Flush() {
  if (!m_pFileOp) return XEKR_FOP_FLUSH_NOOP;
  if (m_pFileOp->IsReadOnly()) return XEKR_FOP_FLUSH_READONLY;
  // Here anything but 0 is a failure, unlike reading, writing and seeking, where only a negative
  // answer is.
  return m_pFileOp->Flush() != 0 ? long{XEKR_FOP_FLUSH_FAILED} : 0L;
}

long long CXEKFileOp2Stream::GetPos() const { return m_pFileOp ? m_pFileOp->GetPos() : -1; }

long CXEKFileOp2Stream::SetPos(long long offset, DK_STREAM_SEEKORIGIN_TYPE origin) {
  if (!m_pFileOp) return XEKR_FOP_SETPOS_NOOP;
  if (origin != DK_SEEK_BEGIN && origin != DK_SEEK_CURRENT && origin != DK_SEEK_END)
    return XEKR_FOP_UNSUPPORTED;
  // The origin goes to the file operation as its plain number, so its seek numbering has to match
  // DK_STREAM_SEEKORIGIN_TYPE.
  return m_pFileOp->Seek(offset, static_cast<unsigned>(origin)) < 0 ? long{XEKR_FOP_SETPOS_FAILED} : 0L;
}

IEosStream* CXEKFileOp2Stream::CreateCopy() {
  if (!m_pFileOp) return nullptr;
  IXEKCBFileOP* clone = m_pFileOp->Clone();
  if (!clone) return nullptr;
  // The copy owns the clone and deletes it at its end; when the copy cannot be allocated, the
  // clone is freed here instead.
  auto* copy = new (std::nothrow) CXEKFileOp2Stream(clone, true);
  if (!copy) delete clone;
  return copy;
}

DK_STREAM_QUALIFYMODE_TYPE CXEKFileOp2Stream::GetQualification() const {
  if (!m_pFileOp) return DK_QUALIFY_READONLY;
  return m_pFileOp->IsReadOnly() ? DK_QUALIFY_READONLY : DK_QUALIFY_READWRITE;
}

long CXEKFileOp2Stream::SetQualification(DK_STREAM_QUALIFYMODE_TYPE mode) {
  if (!m_pFileOp) return XEKR_FOP_QUALIFY_NOOP;
  // Nothing is switched: the answer only tells whether the file operation allows the mode, and
  // reading is allowed in either state.
  if (mode == DK_QUALIFY_READONLY) return 0;
  return m_pFileOp->IsReadOnly() ? long{XEKR_FOP_QUALIFY_READONLY} : 0L;
}

// ---- Helpers

namespace {

const wchar_t kTempPrefix[] = L"~KTVF";

}  // namespace

long CreateTmpFolder(const CUnicodeString& base, CUnicodeString& out) {
  // A folder made atomically with a unique name: a name chosen first and created later could
  // be taken by another process in between.
  CUnicodeString folder = base;
  // Without a working folder the system's temporary folder is used. The buffer size is passed in
  // characters (4096), not bytes.
  if (folder.IsEmpty()) {
    wchar_t system[4096];
    if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0)
      return XEKR_TMP_NOSYSTEMFOLDER;
    folder = system;
  }
  folder.TrimRight(L'/');
  // The root folder "/" is trimmed to nothing, so it is put back; an empty name would no longer
  // mean the root.
  if (folder.IsEmpty()) folder = L"/";
  CUnicodeString made;
  if (!DKCreateTempDirectory(folder.GetBuffer(), kTempPrefix, made)) return XEKR_TMP_CREATE;
  made.TrimRight(L'/');
  // The result is set only on success. PrepareContainer passes m_strTempFolder here, so after a
  // failure Close finds no folder name to delete.
  out = made;
  return 0;
}

long ReadFileInfoFromFile(const CUnicodeString& path, __DKFILEINFO& info) {
  if (path.IsEmpty()) return XEKR_INFO_EMPTYPATH;
  DK_FILESTREAM_PARAM param;
  param.path = path.GetBuffer();
  IEosStream* stream = nullptr;
  long rc = IEosStream::CreateEosStream(stream, 1, &param, DK_OPENMODE_READ);
  // A general failure, or success without a stream, becomes XEKR_INFO_OPEN; a more specific code
  // is passed on unchanged.
  if (rc != 0 || !stream) return rc == DKR_FAILED || rc == DKR_OK ? long{XEKR_INFO_OPEN} : rc;
  unsigned char* data = nullptr;
  long long length = 0;
  rc = IEosStream::NewBufferForStreamData(stream, data, length);
  // The stream is deleted before the result is tested, so both outcomes free it; the data is in a
  // buffer of its own.
  delete stream;
  if (rc != 0) return DKSiteCode(rc, XEKR_INFO_READ);
  // The content must fit a signed 32-bit length: 2147483647 bytes pass, one more is refused and
  // the buffer freed.
  if (length > INT32_MAX) {
    delete[] data;
    return XEKR_INFO_READ;
  }
  FillDKFileInfo(path, data, length, info);
  return 0;
}

long ReadFileInfoFromLoc(CXPLParserContext* context, const CUnicodeString& location,
                         __DKFILEINFO& info) {
  if (!context || location.IsEmpty()) return DKR_INVALIDARG;
  unsigned char* data = nullptr;
  long long length = 0;
  // Reads the content from the package through the context, not from the disk; the same length
  // limit applies.
  long rc = context->ExtractFileToMemory(location, data, length, false);
  if (rc != 0) return DKSiteCode(rc, XEKR_INFO_EXTRACT);
  if (length > INT32_MAX) {
    delete[] data;
    return XEKR_INFO_EXTRACT;
  }
  FillDKFileInfo(location, data, length, info);
  return 0;
}
