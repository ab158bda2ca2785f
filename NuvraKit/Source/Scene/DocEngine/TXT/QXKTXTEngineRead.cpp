// Block reading: a block forward runs from an offset for the block size and on to just after
// the next delimiter (a UTF-16 block is left as read: its delimiters are not whole characters);
// a block backward ends at an offset and starts just after a delimiter. A block that does not
// decode is rebuilt line by line; the lines that still fail become dirty lines, kept once each
// and stepped over by the offset mappings.
#include <algorithm>

#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"

namespace {
bool IsDelimiter(unsigned char c) { return c == 9 || c == 10 || c == 13 || c == 32; }
bool IsLineBreak(unsigned char c) { return c == 10 || c == 13; }
}  // namespace

int QXKTXTEngine::findDelimiterIndex(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (IsDelimiter(static_cast<unsigned char>(bytes[i]))) return static_cast<int>(i);
  return kNotFound;
}

int QXKTXTEngine::reversefindDelimiterIndex(const std::string& bytes) {
  for (size_t i = bytes.size(); i > 0; --i)
    if (IsDelimiter(static_cast<unsigned char>(bytes[i - 1]))) return static_cast<int>(i);
  return kNotFound;
}

int QXKTXTEngine::findNextLineBreakFromStart(const std::string& bytes, int start) {
  const int n = static_cast<int>(bytes.size());
  for (int i = std::max(0, start); i < n; ++i) {
    if (bytes[i] == '\n') return i;
    if (bytes[i] == '\r') return i + 1 < n && bytes[i + 1] == '\n' ? i + 1 : i;
  }
  return kNotFound;
}

int QXKTXTEngine::reverseFindFirstLineBreak(const std::string& bytes) {
  for (size_t i = bytes.size(); i > 0; --i)
    if (IsLineBreak(static_cast<unsigned char>(bytes[i - 1]))) return static_cast<int>(i - 1);
  return kNotFound;
}

std::string QXKTXTEngine::readNextLineData(int* offset, QXKTXTFile* handle) {
  std::string taken;
  QXKTXTFile* file = handleOr(handle);
  if (!file || !offset || *offset >= totalFileLength_ || *offset < 0) return taken;
  while (*offset < totalFileLength_) {
    const int n = std::min(pageLineSize_, totalFileLength_ - *offset);
    std::string chunk = file->readAt(*offset, n);
    if (chunk.empty()) break;
    const int d = findDelimiterIndex(chunk);
    if (d != kNotFound) {
      taken.append(chunk, 0, static_cast<size_t>(d) + 1);
      *offset += d + 1;
      break;
    }
    taken += chunk;
    *offset += static_cast<int>(chunk.size());
  }
  return taken;
}

std::optional<std::wstring> QXKTXTEngine::readNextBlockData(int* offset, QXKTXTFile* handle) {
  QXKTXTFile* file = handleOr(handle);
  if (!file || !offset || *offset >= totalFileLength_) return std::nullopt;
  // The byte-order mark is never text: a block from the file's start begins after it.
  if (*offset < fileStartPos_) *offset = fileStartPos_;
  if (*offset >= totalFileLength_) return std::nullopt;
  const int start = *offset;
  ++blockReads_;
  std::string bytes = file->readAt(start, std::min(pageBlockSize_, totalFileLength_ - start));
  *offset += static_cast<int>(bytes.size());
  const bool utf16 = eStringEncoding_ == QXKTXTStringUTF16;
  if (*offset < totalFileLength_ && !utf16) bytes += readNextLineData(offset, handle);
  return decodeRun(bytes, start, handle);
}

std::optional<std::wstring> QXKTXTEngine::readPreBlockData(int* offset) {
  if (!file_ || !offset || *offset <= fileStartPos_) return std::nullopt;
  const int end = std::min(*offset, totalFileLength_);
  int start;
  if (end - pageBlockSize_ < fileStartPos_) {
    start = fileStartPos_;
  } else {
    start = end - pageBlockSize_;
    getPreLinePos(&start);
    if (eStringEncoding_ == QXKTXTStringUTF16 && (end - start) % 2 != 0 && start > fileStartPos_)
      --start;
  }
  ++blockReads_;
  *offset = start;
  std::string bytes = file_->readAt(start, end - start);
  return decodeRun(bytes, start, nullptr);
}

std::wstring QXKTXTEngine::decodeRun(const std::string& bytes, int offset, QXKTXTFile* handle) {
  std::wstring text;
  const std::string run = byteOrderMark() + bytes;
  if (QXKTXTEncoding::decode(eStringEncoding_, run.data(), run.size(), &text)) return text;
  return reConstructContentWithData(bytes, offset, handle);
}

int QXKTXTEngine::getPreLinePos(int* offset) {
  if (!file_ || !offset || *offset <= fileStartPos_) return 0;
  int pos = std::min(*offset, totalFileLength_);
  int taken = *offset - pos;
  while (pos > fileStartPos_) {
    const int chunkStart = std::max(fileStartPos_, pos - pageLineSize_);
    std::string chunk = file_->readAt(chunkStart, pos - chunkStart);
    if (chunk.empty()) break;
    const int after = reversefindDelimiterIndex(chunk);
    if (after != kNotFound) {
      taken += static_cast<int>(chunk.size()) - after;
      break;
    }
    taken += static_cast<int>(chunk.size());
    pos = chunkStart;
  }
  *offset -= taken;
  return taken;
}

void QXKTXTEngine::ignoreInvalidChar(int* offset) {
  if (!file_ || !offset || *offset < 0 || *offset >= totalFileLength_) return;
  std::string bytes = file_->readAt(*offset, std::min(100, totalFileLength_ - *offset));
  size_t i = 0;
  while (i < bytes.size() && IsLineBreak(static_cast<unsigned char>(bytes[i]))) ++i;
  *offset += static_cast<int>(i);
}

int QXKTXTEngine::findNextLineBreak(int offset, QXKTXTFile* handle) {
  QXKTXTFile* file = handleOr(handle);
  if (!file) return kNotFound;
  int pos = std::max(0, offset);
  while (pos < totalFileLength_) {
    std::string chunk = file->readAt(pos, std::min(pageLineSize_, totalFileLength_ - pos));
    if (chunk.empty()) break;
    int i = findFirstLineBreak(chunk);
    if (i != kNotFound) {
      // A CR that ends the chunk may be followed by its LF in the next one.
      if (chunk[i] == '\r' && i + 1 == static_cast<int>(chunk.size()) &&
          file->readAt(pos + i + 1, 1) == "\n")
        ++i;
      return pos + i;
    }
    pos += static_cast<int>(chunk.size());
  }
  return kNotFound;
}

int QXKTXTEngine::findPrevLineBreak(int offset, QXKTXTFile* handle) {
  QXKTXTFile* file = handleOr(handle);
  if (!file) return kNotFound;
  int pos = std::min(offset, totalFileLength_);
  while (pos > fileStartPos_) {
    const int chunkStart = std::max(fileStartPos_, pos - pageLineSize_);
    std::string chunk = file->readAt(chunkStart, pos - chunkStart);
    if (chunk.empty()) break;
    const int i = reverseFindFirstLineBreak(chunk);
    if (i != kNotFound) return chunkStart + i;
    pos = chunkStart;
  }
  return kNotFound;
}

bool QXKTXTEngine::isNewParagraph(int offset, QXKTXTFile* handle) {
  QXKTXTFile* file = handleOr(handle);
  const bool utf16 = eStringEncoding_ == QXKTXTStringUTF16;
  const int n = utf16 ? 4 : 2;
  if (offset - n < fileStartPos_) return true;
  if (!file || offset - n >= totalFileLength_) return false;
  const std::string b = file->readAt(offset - n, n);
  if (static_cast<int>(b.size()) < n) return false;
  if (!utf16) return b[1] == '\r' || (b[0] == '\r' && b[1] == '\n');
  if (textCoding_ == QXKTXTCodingUTF16BE)
    return b == std::string("\0\r\0\n", 4) || b.compare(2, 2, std::string("\0\r", 2)) == 0;
  return b == std::string("\r\0\n\0", 4) || b.compare(2, 2, std::string("\r\0", 2)) == 0;
}

std::wstring QXKTXTEngine::reConstructContentWithData(const std::string& bytes, int offset,
                                                      QXKTXTFile* handle) {
  std::wstring result;
  const std::string mark = byteOrderMark();
  const int n = static_cast<int>(bytes.size());
  int i = 0;
  while (i < n) {
    const int brk = findNextLineBreakFromStart(bytes, i);
    const bool last = brk == kNotFound;
    const int end = last ? n : brk + 1;
    const std::string run = mark + bytes.substr(static_cast<size_t>(i), static_cast<size_t>(end - i));
    std::wstring line;
    if (QXKTXTEncoding::decode(eStringEncoding_, run.data(), run.size(), &line)) {
      result += line;
    } else if (!last) {
      const int prev = findPrevLineBreak(offset + i, handle);
      const int from = prev == kNotFound ? fileStartPos_ : prev + 1;
      addDirtyLine(from, offset + end - from);
    } else {
      const int next = findNextLineBreak(offset + i, handle);
      const int to = next == kNotFound ? offset + n : next + 1;
      addDirtyLine(offset + i, to - (offset + i));
    }
    i = end;
  }
  return result;
}

void QXKTXTEngine::addDirtyLine(int offset, int length) {
  if (length <= 0) return;
  std::lock_guard<std::mutex> hold(dirtyLock_);
  const DirtyLine line{offset, length};
  if (std::find(dirtyLines_.begin(), dirtyLines_.end(), line) == dirtyLines_.end())
    dirtyLines_.push_back(line);
}

std::vector<QXKTXTEngine::DirtyLine> QXKTXTEngine::dirtyLines() const {
  std::lock_guard<std::mutex> hold(dirtyLock_);
  return dirtyLines_;
}

// The byte-order mark is no text either: a block read from the file's start begins after it, so
// lengths of its text count from there and never reach back into the mark.
int QXKTXTEngine::skipToNextValidOffsetFrom(int offset, int validLength) const {
  std::lock_guard<std::mutex> hold(dirtyLock_);
  long long o = std::max(offset, fileStartPos_), b = validLength;
  if (dirtyLines_.empty() || b == 0) return static_cast<int>(o + b);
  for (;;) {
    const DirtyLine* nearest = nullptr;
    for (const DirtyLine& d : dirtyLines_)
      if (d.offset >= o && (!nearest || d.offset < nearest->offset)) nearest = &d;
    if (!nearest) return static_cast<int>(o + b);
    const long long gap = nearest->offset - o;
    const long long end = static_cast<long long>(nearest->offset) + nearest->length;
    if (b < gap) return static_cast<int>(o + b);
    if (b == gap) return static_cast<int>(end);
    b -= gap;
    o = end;
  }
}

int QXKTXTEngine::skipToPrevValidOffsetFrom(int offset, int validLength) const {
  std::lock_guard<std::mutex> hold(dirtyLock_);
  long long o = offset, b = validLength;
  const auto back = [&] { return static_cast<int>(std::max<long long>(o - b, fileStartPos_)); };
  if (dirtyLines_.empty() || b == 0) return back();
  for (;;) {
    const DirtyLine* nearest = nullptr;
    for (const DirtyLine& d : dirtyLines_) {
      const long long end = static_cast<long long>(d.offset) + d.length;
      if (end <= o && (!nearest || end > static_cast<long long>(nearest->offset) + nearest->length))
        nearest = &d;
    }
    if (!nearest) return back();
    const long long gap = o - (static_cast<long long>(nearest->offset) + nearest->length);
    if (gap >= b) return back();
    b -= gap;
    o = nearest->offset;
  }
}
