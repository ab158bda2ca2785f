// Package file references: the editor's pending replacement first, then the stored part.
#include "engine/model/base/CXPLContainerFile.h"

#include "engine/base/DKResult.h"
#include "engine/base/IEosStream.h"
#include "engine/model/base/CXEKStream2FileOp.h"
#include "engine/model/base/XPLResult.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace {
// Shared by all container files. The atomic covers the pointer alone, so the reader must stay
// alive while it is set; until one is set, stored parts cannot be read and give DKR_INVALIDARG.
std::atomic<const XPLStoredFileReader*> g_storedReader{nullptr};
}  // namespace

void XPLSetStoredFileReader(const XPLStoredFileReader* reader) { g_storedReader.store(reader); }

const XPLStoredFileReader* XPLGetStoredFileReader() { return g_storedReader.load(); }

CXPLContainerFile::~CXPLContainerFile() = default;

// Null clears the location instead of being passed on to the string.
CXPLContainerFile& CXPLContainerFile::operator=(const wchar_t* text) {
  if (text) m_strLocation = text;
  else m_strLocation.Empty();
  return *this;
}

bool CXPLContainerFile::ConvertToAbsLoc(const CUnicodeString& base) {
  // Resolving an empty text would name the base folder itself, which is no file.
  return m_strLocation.IsEmpty() || RelToAbsLoc(m_strLocation, base);
}

const IXPLPendingFileData* CXPLContainerFile::PendingEditor() const {
  if (!HasEditor()) return nullptr;
  // HasEditor said there is one: asking for it makes nothing new.
  auto* editor = const_cast<CXPLContainerFile*>(this)->GetEditorObj();
  // An editor need not offer pending data, and the cast gives null for one that doesn't. An editor
  // with nothing unsaved counts as none, so callers go on to the stored part.
  auto* pending = dynamic_cast<const IXPLPendingFileData*>(editor);
  return pending && pending->HasUnsavedData() ? pending : nullptr;
}

long CXPLContainerFile::OpenPendingData(DKStreamPtr& out) const {
  const IXPLPendingFileData* pending = PendingEditor();
  return pending ? pending->OpenPendingData(out) : DKR_FAILED;
}

long CXPLContainerFile::GetData(__DKFILEINFO& info) const {
  // Unsaved data comes before the checks below, so a replaced file can be read without a location,
  // a parser context or a reader.
  if (const IXPLPendingFileData* pending = PendingEditor()) return pending->ReadPendingData(info);
  const XPLStoredFileReader* reader = g_storedReader.load();
  if (m_strLocation.IsEmpty() || !GetParserContext() || !reader) return DKR_INVALIDARG;
  unsigned char* data = nullptr;
  long long length = 0;
  long rc = reader->readWhole(GetParserContext(), m_strLocation, data, length);
  if (rc != 0) return DKSiteCode(rc, XEKR_INFO_EXTRACT);
  // Lengths above 2147483647 are refused. The buffer is this method's to free by then, and
  // delete[] requires the reader to have made it with new[].
  if (length > INT32_MAX) {
    delete[] data;
    return XEKR_INFO_EXTRACT;
  }
  FillDKFileInfo(m_strLocation, data, length, info);
  return 0;
}

long CXPLContainerFile::GetDataStream(IXEKCBFileOP*& op) const {
  DKStreamPtr stream;
  if (const IXPLPendingFileData* pending = PendingEditor()) {
    long rc = pending->OpenPendingData(stream);
    if (rc != 0) return DKSiteCode(rc, XEKR_CFILE_PENDING);
  } else {
    const XPLStoredFileReader* reader = g_storedReader.load();
    if (m_strLocation.IsEmpty() || !GetParserContext() || !reader) return DKR_INVALIDARG;
    long rc = reader->openCopy(GetParserContext(), m_strLocation, stream);
    // Success without a stream is turned into a failure, as Open below would otherwise be called
    // on null.
    if (rc == 0 && !stream) rc = DKR_FAILED;
    if (rc != 0) return DKSiteCode(rc, XEKR_CFILE_EXTRACT);
    rc = stream->Open(DK_OPENMODE_READ);
    if (rc != 0) return DKSiteCode(rc, XEKR_CFILE_OPEN);
  }
  std::unique_ptr<IXEKCBFileOP> made(new (std::nothrow) CXEKStream2FileOp(std::move(stream)));
  if (!made) return DKR_OUTOFMEMORY;
  std::lock_guard<std::mutex> lock(m_streamsLock);
  try {
    // If the list cannot grow, a unique_ptr still owns the wrapper, so returning frees it together
    // with its stream.
    m_streams.push_back(std::move(made));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // The caller gets a borrowed pointer: m_streams owns the wrapper until FreeDataStream or the end
  // of this object. It is read under the lock, as another thread's push could change back(). On
  // failure op is left untouched.
  op = m_streams.back().get();
  return 0;
}

void CXPLContainerFile::FreeDataStream(IXEKCBFileOP* op) const {
  if (!op) return;
  op->Close();
  // Declared before the lock, so it is destroyed after the lock is released, and the wrapper and
  // its stream are torn down without holding up other threads.
  std::unique_ptr<IXEKCBFileOP> freed;
  std::lock_guard<std::mutex> lock(m_streamsLock);
  auto it = std::find_if(
      m_streams.begin(), m_streams.end(),
      [op](const std::unique_ptr<IXEKCBFileOP>& held) { return held.get() == op; });
  if (it == m_streams.end()) return;
  freed = std::move(*it);
  m_streams.erase(it);
}
