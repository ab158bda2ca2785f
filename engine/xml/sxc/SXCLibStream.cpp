// The codec's streams over stdio, memory and zlib. Reading and writing share one FILE: stdio
// needs a seek between the two directions, which EnsureReading/EnsureWriting make.
#include "engine/xml/sxc/SXCLibStream.h"

#include "engine/base/DKCodeConvert.h"

#include <limits.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>

namespace {

// The zlib states of a thread: one idle state of each kind, taken reset and given back after
// use. A second user on the same thread while one is out gets a state of its own, freed when
// it is given back.
struct DeflateEnd {
  void operator()(z_stream* z) const {
    deflateEnd(z);
    delete z;
  }
};
struct InflateEnd {
  void operator()(z_stream* z) const {
    inflateEnd(z);
    delete z;
  }
};
using Deflater = std::unique_ptr<z_stream, DeflateEnd>;
using Inflater = std::unique_ptr<z_stream, InflateEnd>;
thread_local Deflater t_idleDeflater;
thread_local Inflater t_idleInflater;

// Null when zlib has no memory.
z_stream* TakeDeflater() {
  // Moving out of the slot leaves it null, so a second user on this thread makes its own state. A
  // state that fails the reset is ended when idle goes out of scope.
  if (Deflater idle = std::move(t_idleDeflater)) {
    if (deflateReset(idle.get()) == Z_OK) return idle.release();
  }
  // The braces zero the struct; with null zalloc and zfree, zlib uses its default allocator.
  Deflater made(new z_stream{});
  if (deflateInit(made.get(), Z_DEFAULT_COMPRESSION) != Z_OK) {
    delete made.release();  // nothing to end
    return nullptr;
  }
  return made.release();
}

void GiveBackDeflater(z_stream* z) {
  // Taking ownership first covers the other cases: null does nothing, and a state that finds the
  // slot full is ended on return. An unfinished stream may be given back, since TakeDeflater
  // resets it.
  Deflater given(z);
  if (given && !t_idleDeflater) t_idleDeflater = std::move(given);
}

// Works like TakeDeflater, but the state stays in its unique_ptr, so UnZipData frees it even if
// growing the output throws.
Inflater TakeInflater() {
  if (Inflater idle = std::move(t_idleInflater)) {
    if (inflateReset(idle.get()) == Z_OK) return idle;
  }
  Inflater made(new z_stream{});
  if (inflateInit(made.get()) != Z_OK) {
    delete made.release();
    return nullptr;
  }
  return made;
}

void GiveBackInflater(Inflater z) {
  if (z && !t_idleInflater) t_idleInflater = std::move(z);
}

}  // namespace

// Converted on the stack, so that neither an open nor the removal of a temporary fails for
// want of memory; the system refuses a path of PATH_MAX bytes or more anyway.
std::string XCPathToChar(const wchar_t* path) {
  if (!path) return std::string();
  char bytes[PATH_MAX];
  // A failed conversion gives an empty string, which XCOpenFile and CFileStream treat as a path
  // that cannot be opened.
  if (DKConvertWideToMultiInto(path, std::wcslen(path), DK_MULTIBYTE_UTF8, bytes, sizeof bytes) < 0)
    return std::string();
  return std::string(bytes);
}

// A negative length means the whole NUL-terminated text. The result belongs to the caller; length
// 0 gives an allocated empty string, not null.
char* XCWCharToChar(const wchar_t* text, bool utf8, int length) {
  if (!text) return nullptr;
  if (length == 0) {
    char* empty = new char[1];
    empty[0] = 0;
    return empty;
  }
  if (utf8) {
    char* out = nullptr;
    if (WCharToUTF8(out, text, length < 0 ? -1 : length) < 0) return nullptr;
    return out;
  }
  // WCharToChar is given no length, so the wanted part is copied to get a terminator at the right
  // place.
  std::wstring copy = length < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(length));
  return dk::WCharToChar(copy.c_str(), DK_MULTIBYTE_SYSTEM);
}

long XCCodeConvert(XC_CODECONVERT_TYPE type, char** in, unsigned long* inLeft, char** out,
                   unsigned long* outLeft) {
  // Indexed by type, so the order must follow XC_CODECONVERT_TYPE from XC_SYS_TO_WIDE to
  // XC_WIDE_TO_UTF8.
  static const DK_CODECONVERT_TYPE kTypes[] = {DK_CONVERT_SYS_TO_WIDE, DK_CONVERT_UTF8_TO_WIDE,
                                               DK_CONVERT_WIDE_TO_SYS, DK_CONVERT_WIDE_TO_UTF8};
  if (type < XC_SYS_TO_WIDE || type > XC_WIDE_TO_UTF8) return -1;
  return dk::CodeConvert(kTypes[type], in, inLeft, out, outLeft);
}

const char* XCGetSysLocaleCode() { return ::GetSysLocaleCode(); }

// The caller owns the returned FILE. kModes is indexed by mode and must keep the order of
// XC_OPENFILE_MODE_TYPE.
FILE* XCOpenFile(const wchar_t* path, XC_OPENFILE_MODE_TYPE mode, int) {
  static const char* const kModes[] = {"rb", "wb", "ab", "r+b", "w+b"};
  if (!path || !*path || mode < 0 || mode > XC_WPB) return nullptr;
  std::string p = XCPathToChar(path);
  if (p.empty()) return nullptr;
  return std::fopen(p.c_str(), kModes[mode]);
}

char* xc_itoa_s(int value, char* buffer, int size, int radix) {
  if (!buffer || size < 1) return buffer;
  if (radix < 2 || radix > 36) radix = 10;
  // Enough for the longest case: 32 binary digits and a sign.
  char digits[40];
  int n = 0;
  // Negating in unsigned arithmetic keeps the smallest int from overflowing.
  unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                                   : static_cast<unsigned long long>(value);
  // Digits come out lowest first and are copied in reverse: -42 is stored as 2, 4, minus and
  // written as -42. The body runs at least once, so 0 gives one digit.
  do {
    digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % static_cast<unsigned>(radix)];
    v /= static_cast<unsigned>(radix);
  } while (v);
  if (value < 0) digits[n++] = '-';
  // A buffer too small keeps the leading characters: -42 with size 3 becomes -4. The last byte is
  // kept for the NUL.
  int out = 0;
  while (n > 0 && out < size - 1) buffer[out++] = digits[--n];
  buffer[out] = 0;
  return buffer;
}

// ---------------------------------------------------------------------------------------------

CUTF16ToWCharT::CUTF16ToWCharT(const uint16_t* units) {
  size_t n = 0;
  if (units)
    while (units[n]) ++n;
  Convert(units, n);
}

CUTF16ToWCharT::CUTF16ToWCharT(const uint16_t* units, unsigned int count) {
  size_t n = 0;
  // The count is tested before the unit is read, so text without a terminator is not read past
  // count.
  if (units)
    while (n < count && units[n]) ++n;
  Convert(units, n);
}

void CUTF16ToWCharT::Convert(const uint16_t* units, size_t count) {
  m_str.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 + 0xF400
    // + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      m_str += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      m_str += static_cast<wchar_t>(0xFFFD);
    } else {
      m_str += static_cast<wchar_t>(u);
    }
  }
}

// ---------------------------------------------------------------------------------------------

CFileStream::CFileStream(const wchar_t* path, bool readOnly) : m_bReadOnly(readOnly) {
  m_strPath = XCPathToChar(path);
  if (!m_strPath.empty()) {
    if (readOnly) {
      m_pFile = std::fopen(m_strPath.c_str(), "rb");
    } else {
      // r+b keeps the contents of an existing file; w+b would empty it, so it is tried only when
      // the first open fails.
      m_pFile = std::fopen(m_strPath.c_str(), "r+b");
      if (!m_pFile) m_pFile = std::fopen(m_strPath.c_str(), "w+b");
    }
  }
  // The constructor throws, so a constructed stream starts out with an open file.
  if (!m_pFile) throw std::runtime_error("CFileStream -- Cannot open file!");
  Reset();
}

CFileStream::~CFileStream() {
  if (m_pFile) std::fclose(m_pFile);
}

long CFileStream::Measure() {
  long here = std::ftell(m_pFile);
  if (std::fseek(m_pFile, 0, SEEK_END) == 0) m_nLength = std::ftell(m_pFile);
  // The position is put back so that measuring does not disturb a reader; ftell gives -1 when it
  // fails, and then there is nothing to restore.
  if (here >= 0) std::fseek(m_pFile, here, SEEK_SET);
  return m_nLength;
}

long CFileStream::Clear() {
  if (m_pFile) std::fclose(m_pFile);
  // Set to null before the reopen, so if that fails the other methods see that there is no file.
  m_pFile = nullptr;
  m_nLength = 0;
  m_bWriting = false;
  if (m_bReadOnly) return DKR_OK;
  m_pFile = std::fopen(m_strPath.c_str(), "w+b");
  return m_pFile ? DKR_OK : DKR_FAILED;
}

void CFileStream::Reset() {
  if (!m_pFile) return;
  std::fflush(m_pFile);
  std::fseek(m_pFile, 0, SEEK_SET);
  m_bWriting = false;
  Measure();
}

bool CFileStream::EnsureReading() {
  if (!m_pFile) return false;
  // Leaving write mode goes through Reset, so the first read after a write starts at the beginning
  // of the file, and m_nLength is measured anew.
  if (m_bWriting) Reset();
  return true;
}

bool CFileStream::EnsureWriting() {
  if (!m_pFile || m_bReadOnly) return false;
  if (!m_bWriting) {
    // A seek by 0 satisfies stdio without moving the position. Only the first write of a run needs
    // it.
    std::fseek(m_pFile, 0, SEEK_CUR);
    m_bWriting = true;
  }
  return true;
}

long CFileStream::GetLength() {
  if (!m_pFile) return 0;
  if (m_bWriting) Reset();
  return Measure();
}

long CFileStream::CheckReachedEOF() const {
  if (!m_pFile) return 1;  // at the end (a flag, not a result code)
  // Compares positions, so unlike feof it reports the end before a read has failed.
  return std::ftell(m_pFile) >= m_nLength ? 1 : 0;
}

long CFileStream::GetChar(unsigned char& ch) {
  if (!EnsureReading()) return DKR_FAILED;
  int c = std::fgetc(m_pFile);
  if (c == EOF) return DKR_FAILED;
  ch = static_cast<unsigned char>(c);
  return DKR_OK;
}

long CFileStream::PeekChar(unsigned char& ch) {
  if (!EnsureReading()) return DKR_FAILED;
  int c = std::fgetc(m_pFile);
  if (c == EOF) return DKR_FAILED;
  // stdio guarantees one byte of pushback, which is all a peek needs.
  std::ungetc(c, m_pFile);
  ch = static_cast<unsigned char>(c);
  return DKR_OK;
}

long CFileStream::GetData(unsigned char* buffer, long size, long& count) {
  count = 0;
  if (!buffer || size < 0 || !EnsureReading()) return DKR_FAILED;
  count = static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(size), m_pFile));
  // A short read counts as failure, but count still says how many bytes were placed in buffer.
  return count == size ? DKR_OK : DKR_FAILED;
}

long CFileStream::WriteData(const unsigned char* data, long size) {
  // A size of 0 is a failure too, so callers with nothing to write must not call.
  if (!data || size <= 0 || !EnsureWriting()) return DKR_FAILED;
  size_t n = std::fwrite(data, 1, static_cast<size_t>(size), m_pFile);
  long end = std::ftell(m_pFile);
  // Overwriting inside the file leaves the length alone; only a write past the old end raises it.
  if (end > m_nLength) m_nLength = end;
  return n == static_cast<size_t>(size) ? DKR_OK : DKR_FAILED;
}

void CFileStream::Flush() {
  if (m_pFile) std::fflush(m_pFile);
}

long CFileStream::GetPos() const { return m_pFile ? std::ftell(m_pFile) : -1; }

long CFileStream::SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN origin) {
  if (!m_pFile) return DKR_FAILED;
  if (m_bWriting) std::fflush(m_pFile);
  long current = std::ftell(m_pFile);
  long target;
  switch (origin) {
    // An offset from the beginning is not clamped and may lie past the end. The other origins stay
    // within the file: with length 100 and position 90, moving by 20 gives 100, and -150 from the
    // end gives 0.
    case SXCLIB_SEEK_BEGIN: target = offset; break;
    case SXCLIB_SEEK_CURRENT:
      target = current + offset;
      if (target > m_nLength) target = m_nLength;
      if (target < 0) target = 0;
      break;
    case SXCLIB_SEEK_END:
      target = m_nLength + offset;
      if (target < 0) target = 0;
      if (target > m_nLength) target = m_nLength;
      break;
    default: return DKR_FAILED;
  }
  if (target < 0) return DKR_FAILED;
  return std::fseek(m_pFile, target, SEEK_SET) == 0 ? DKR_OK : DKR_FAILED;
}

long CFileStream::SkipChar() {
  unsigned char c;
  return GetChar(c);
}

// ---------------------------------------------------------------------------------------------

long CMemoryStream::Clear() {
  m_bytes.clear();
  m_nPos = 0;
  return DKR_OK;
}

long CMemoryStream::GetChar(unsigned char& ch) {
  if (m_nPos >= m_bytes.size()) return DKR_FAILED;
  ch = m_bytes[m_nPos++];
  return DKR_OK;
}

long CMemoryStream::PeekChar(unsigned char& ch) {
  if (m_nPos >= m_bytes.size()) return DKR_FAILED;
  ch = m_bytes[m_nPos];
  return DKR_OK;
}

long CMemoryStream::GetData(unsigned char* buffer, long size, long& count) {
  count = 0;
  if (!buffer || size < 0) return DKR_FAILED;
  const size_t left = m_nPos < m_bytes.size() ? m_bytes.size() - m_nPos : 0;
  const size_t n = static_cast<size_t>(size) < left ? static_cast<size_t>(size) : left;
  // Skipped for n of 0, when the vector's data pointer may be null.
  if (n) std::memcpy(buffer, m_bytes.data() + m_nPos, n);
  m_nPos += n;
  count = static_cast<long>(n);
  return count == size ? DKR_OK : DKR_FAILED;
}

long CMemoryStream::WriteData(const unsigned char* data, long size) {
  if (!data || size <= 0) return DKR_FAILED;
  const size_t n = static_cast<size_t>(size);
  try {
    // Writes over what lies at the position and grows only as needed: 10 bytes at position 3 of 5
    // stored bytes resize to 13. If memory runs out, contents and position stay as they were.
    if (m_bytes.size() < m_nPos + n) m_bytes.resize(m_nPos + n);
  } catch (const std::bad_alloc&) {
    return DKR_FAILED;
  }
  std::memcpy(m_bytes.data() + m_nPos, data, n);
  m_nPos += n;
  return DKR_OK;
}

long CMemoryStream::SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN origin) {
  const long length = static_cast<long>(m_bytes.size());
  long target;
  switch (origin) {
    case SXCLIB_SEEK_BEGIN: target = offset; break;
    case SXCLIB_SEEK_CURRENT: target = static_cast<long>(m_nPos) + offset; break;
    case SXCLIB_SEEK_END: target = length + offset; break;
    default: return DKR_FAILED;
  }
  if (origin != SXCLIB_SEEK_BEGIN) {
    if (target > length) target = length;
    if (target < 0) target = 0;
  }
  if (target < 0) return DKR_FAILED;
  // Only an offset from the beginning gets here, since the others were clamped. The gap is filled
  // with zeros: position 10 in 4 bytes adds six.
  if (target > length) {
    try {
      m_bytes.resize(static_cast<size_t>(target));
    } catch (const std::bad_alloc&) {
      return DKR_FAILED;
    }
  }
  m_nPos = static_cast<size_t>(target);
  return DKR_OK;
}

long CMemoryStream::SkipChar() {
  unsigned char c;
  return GetChar(c);
}

std::vector<unsigned char> CMemoryStream::Release() {
  m_nPos = 0;
  // The storage moves to the caller without a copy and the stream is left empty, ready for new
  // writes.
  return std::move(m_bytes);
}

// ---------------------------------------------------------------------------------------------

CMemStream::CMemStream() { m_vBlocks.emplace_back(new Block); }

void CMemStream::WriteData(const unsigned char* data, long size) {
  if (!data || size <= 0) return;
  while (size > 0) {
    Block* last = m_vBlocks.back().get();
    // A full last block is replaced only when more data comes. The constructor adds the first
    // block, so back always has one to return.
    if (last->used == kBlockSize) {
      m_vBlocks.emplace_back(new Block);
      last = m_vBlocks.back().get();
    }
    long n = kBlockSize - last->used;
    if (n > size) n = size;
    std::memcpy(last->bytes + last->used, data, static_cast<size_t>(n));
    last->used += static_cast<int>(n);
    data += n;
    size -= n;
    m_nSize += static_cast<size_t>(n);
  }
}

// Walks the blocks once, in write order; null marks the end. An empty stream still gives its first
// block, with size 0, so callers must test the pointer, not the size. The bytes remain owned by
// the stream.
const unsigned char* CMemStream::Next(int& size) {
  size = 0;
  if (m_nIter >= m_vBlocks.size()) return nullptr;
  Block* b = m_vBlocks[m_nIter++].get();
  size = b->used;
  return b->bytes;
}

std::string CMemStream::Join() const {
  std::string out;
  out.reserve(m_nSize);
  for (const auto& b : m_vBlocks) out.append(reinterpret_cast<const char*>(b->bytes), static_cast<size_t>(b->used));
  return out;
}

// ---------------------------------------------------------------------------------------------

CZipFileStream::~CZipFileStream() { GiveBackDeflater(m_pZs); }

long CZipFileStream::Open(const wchar_t* path, STREAMMODE mode) {
  if (!path) return DKR_OK;
  Close();
  m_bFailed = false;
  m_pOwnedFile.reset(new CFileStream(path, mode == kRead));
  // A writable CFileStream keeps an existing file's contents, so they are emptied here.
  if (mode == kWrite && m_pOwnedFile->Clear() != 0) {
    m_pOwnedFile.reset();
    return DKR_OK;
  }
  m_pFile = m_pOwnedFile.get();
  return DKR_FAILED;
}

// The target is borrowed and must outlive its use here. Close runs first, ending work on an
// earlier target, and the new target's old contents are discarded.
bool CZipFileStream::OpenMemory(CMemoryStream* target) {
  Close();
  m_bFailed = false;
  if (!target || target->Clear() != 0) return false;
  m_pFile = target;
  return true;
}

// Does not finish a zlib stream: without EndZipWrite first, bytes still held by deflate are lost.
// Returns 1 if a write or compression step has failed since the stream was opened.
long CZipFileStream::Close() {
  GiveBackDeflater(m_pZs);
  m_pZs = nullptr;
  m_bCompressing = false;
  if (m_pFile) m_pFile->Flush();
  m_pFile = nullptr;
  m_pOwnedFile.reset();
  return m_bFailed ? 1 : 0;
}

void CZipFileStream::BeginZipWrite() {
  // Sections do not nest; a second call while compressing changes nothing.
  if (!m_pFile || m_bCompressing) return;
  m_pZs = TakeDeflater();
  if (!m_pZs) {
    m_bFailed = true;
    return;
  }
  m_bCompressing = true;
}

// Runs deflate until it leaves room in m_out, the sign that it has no more to give for now. If the
// output filled m_out exactly, one more pass produces nothing; its Z_BUF_ERROR is harmless, so
// only Z_STREAM_ERROR ends the loop.
void CZipFileStream::Drain(int flush) {
  do {
    m_pZs->next_out = m_out;
    m_pZs->avail_out = sizeof m_out;
    int rc = deflate(m_pZs, flush);
    if (rc == Z_STREAM_ERROR) {
      m_bFailed = true;
      return;
    }
    size_t produced = sizeof m_out - m_pZs->avail_out;
    // Nothing produced means no call, since a write of size 0 would be taken for a failure.
    if (produced && m_pFile->WriteData(m_out, static_cast<long>(produced)) != 0) m_bFailed = true;
  } while (m_pZs->avail_out == 0);
}

void CZipFileStream::WriteData(const unsigned char* data, long size) {
  if (!m_pFile || !data || size <= 0) return;
  // Outside BeginZipWrite and EndZipWrite, bytes pass through unchanged, so plain and compressed
  // sections can share one target.
  if (!m_bCompressing) {
    if (m_pFile->WriteData(data, size) != 0) m_bFailed = true;
    return;
  }
  // Drain uses up all the input before it returns, so data need not outlive the call. The cast is
  // for zlib's non-const field; deflate only reads from it.
  m_pZs->next_in = const_cast<unsigned char*>(data);
  m_pZs->avail_in = static_cast<uInt>(size);
  Drain(Z_NO_FLUSH);
}

void CZipFileStream::EndZipWrite() {
  if (!m_pFile || !m_bCompressing) return;
  m_pZs->next_in = nullptr;
  m_pZs->avail_in = 0;
  // Writes out what deflate still holds, along with the stream's trailer. Writes after this are
  // plain again.
  Drain(Z_FINISH);
  GiveBackDeflater(m_pZs);
  m_pZs = nullptr;
  m_bCompressing = false;
}

long CZipFileStream::GetPosition() const {
  // While compressing, deflate may hold bytes not yet written, so the target's position would mean
  // little.
  if (m_bCompressing || !m_pFile) return -1;
  return m_pFile->GetPos();
}

long CZipFileStream::SetPosition(long position) {
  if (m_bCompressing || !m_pFile) return -1;
  return m_pFile->SetPos(position, SXCLIB_SEEK_BEGIN);
}

// Takes exactly one whole zlib stream. On failure out is empty, so a caller never sees partial
// output.
bool CZipFileStream::UnZipData(const unsigned char* data, size_t size, size_t limit,
                               std::vector<unsigned char>& out) {
  out.clear();
  if (!data || size == 0) return false;
  Inflater state = TakeInflater();
  if (!state) return false;
  z_stream& zs = *state;
  zs.next_in = const_cast<unsigned char*>(data);
  zs.avail_in = static_cast<uInt>(size);
  unsigned char chunk[16384];
  int rc;
  bool ok = true;
  do {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      ok = false;
      break;
    }
    size_t produced = sizeof chunk - zs.avail_out;
    // Tested before the chunk is added, so out does not grow past limit. With a limit of 20000, a
    // first full chunk of 16384 is kept and a second one, making 32768, fails.
    if (out.size() + produced > limit) {
      ok = false;
      break;
    }
    out.insert(out.end(), chunk, chunk + produced);
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
      ok = false;  // cut short: input gone before the stream's end
      break;
    }
  } while (rc != Z_STREAM_END);
  // Bytes after the stream's end mean the lengths around it are wrong.
  if (ok && zs.avail_in != 0) ok = false;
  // May be given back after an error as well, because TakeInflater resets it before the next use.
  GiveBackInflater(std::move(state));
  if (!ok) out.clear();
  return ok;
}
