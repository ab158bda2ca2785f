// Block reading: a block forward runs from an offset for the block size and on to just after
// the next delimiter (a UTF-16 block is left as read: its delimiters are not whole characters);
// a block backward ends at an offset and starts just after a delimiter. A block that does not
// decode is rebuilt line by line; the lines that still fail become dirty lines, kept once each
// (lines that touch or overlap as one range) and stepped over by the offset mappings.
//
// No search for a delimiter or a line break looks further than one block (lineReach): a page
// needs no more text than that, and a book of one endless line would otherwise be read to its
// end at every page. A block cut where no delimiter came is cut between two characters.
#include <algorithm>
#include <climits>
#include <iterator>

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

int QXKTXTEngine::lineReach() const { return std::max(pageBlockSize_, pageLineSize_); }

std::string QXKTXTEngine::readNextLineData(int* offset, QXKTXTFile* handle, bool* cut) {
  std::string taken;
  if (cut) *cut = false;
  QXKTXTFile* file = handleOr(handle);
  if (!file || !offset || *offset >= totalFileLength_ || *offset < 0) return taken;
  while (*offset < totalFileLength_) {
    if (static_cast<int>(taken.size()) >= lineReach()) {
      if (cut) *cut = true;
      break;
    }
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
  if (*offset < totalFileLength_ && !utf16) {
    bool cut = false;
    bytes += readNextLineData(offset, handle, &cut);
    if (cut) {
      // A line longer than a block: it goes on on the next page, from a whole character.
      const size_t whole = QXKTXTEncoding::completeLength(eStringEncoding_, bytes.data(),
                                                          bytes.size());
      *offset -= static_cast<int>(bytes.size() - whole);
      bytes.resize(whole);
    }
  }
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
    bool unbroken = false;
    getPreLinePos(&start, &unbroken);
    if (eStringEncoding_ == QXKTXTStringUTF16 && (end - start) % 2 != 0 && start > fileStartPos_)
      --start;
    if (unbroken && eStringEncoding_ != QXKTXTStringUTF16) start = characterStartFrom(start, end);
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

int QXKTXTEngine::characterStartFrom(int start, int end) {
  // The block ends on a character; of the first few starts only one on a character lets the
  // whole run decode (a run with invalid bytes of its own keeps the first).
  const std::string mark = byteOrderMark();
  for (int k = 0; k < 4 && start + k < end; ++k) {
    const std::string run = mark + file_->readAt(start + k, end - start - k);
    std::wstring text;
    if (QXKTXTEncoding::decode(eStringEncoding_, run.data(), run.size(), &text)) return start + k;
  }
  return start;
}

int QXKTXTEngine::getPreLinePos(int* offset, bool* unbroken) {
  if (unbroken) *unbroken = false;
  if (!file_ || !offset || *offset <= fileStartPos_) return 0;
  int pos = std::min(*offset, totalFileLength_);
  int taken = *offset - pos;
  while (pos > fileStartPos_) {
    if (taken >= lineReach()) {
      // No delimiter within a block: the block starts where it would have.
      if (unbroken) *unbroken = true;
      return 0;
    }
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

int QXKTXTEngine::findNextLineBreak(int offset, QXKTXTFile* handle, int reach) {
  QXKTXTFile* file = handleOr(handle);
  if (!file) return kNotFound;
  int pos = std::max(0, offset);
  const long long limit = reach < 0 ? totalFileLength_ : static_cast<long long>(pos) + reach;
  while (pos < totalFileLength_ && pos < limit) {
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

int QXKTXTEngine::findPrevLineBreak(int offset, QXKTXTFile* handle, int reach) {
  QXKTXTFile* file = handleOr(handle);
  if (!file) return kNotFound;
  int pos = std::min(offset, totalFileLength_);
  const long long limit = reach < 0 ? fileStartPos_ : static_cast<long long>(pos) - reach;
  while (pos > fileStartPos_ && pos > limit) {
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
  // Undecodable lines that follow each other in the block are one dirty range: a run of
  // short ones kept line by line cost many times the bytes it holds.
  int runFrom = -1, runTo = -1;
  auto endRun = [&] {
    if (runFrom >= 0) addDirtyLine(runFrom, runTo - runFrom);
    runFrom = -1;
  };
  int i = 0;
  while (i < n) {
    const int brk = findNextLineBreakFromStart(bytes, i);
    const bool last = brk == kNotFound;
    const int end = last ? n : brk + 1;
    const std::string run = mark + bytes.substr(static_cast<size_t>(i), static_cast<size_t>(end - i));
    std::wstring line;
    const bool follows = runFrom >= 0 && runTo == offset + i;
    if (QXKTXTEncoding::decode(eStringEncoding_, run.data(), run.size(), &line)) {
      endRun();
      result += line;
    } else if (!last) {
      if (!follows) {
        // A line break further back than a block is not looked for: the line starts here.
        const int prev = findPrevLineBreak(offset + i, handle, lineReach());
        runFrom = prev != kNotFound ? prev + 1
                  : offset + i - lineReach() < fileStartPos_ ? fileStartPos_
                                                            : offset + i;
      }
      runTo = offset + end;
    } else {
      const int next = findNextLineBreak(offset + i, handle, lineReach());
      if (!follows) runFrom = offset + i;
      runTo = next == kNotFound ? offset + n : next + 1;
    }
    i = end;
  }
  endRun();
  return result;
}

void QXKTXTEngine::addDirtyLine(int offset, int length) {
  if (length <= 0) return;
  std::lock_guard<std::mutex> hold(dirtyLock_);
  long long from = offset, to = static_cast<long long>(offset) + length;
  // The ranges that touch or overlap this one become one with it; a line inside a range is
  // recorded already.
  auto it = dirty_.upper_bound(offset);
  if (it != dirty_.begin()) {
    auto before = std::prev(it);
    if (before->second >= to) return;
    if (before->second >= from) it = before;
  }
  while (it != dirty_.end() && it->first <= to) {
    from = std::min<long long>(from, it->first);
    to = std::max(to, it->second);
    it = dirty_.erase(it);
  }
  dirty_.emplace(static_cast<int>(from), to);
}

std::vector<QXKTXTEngine::DirtyLine> QXKTXTEngine::dirtyLines() const {
  std::lock_guard<std::mutex> hold(dirtyLock_);
  std::vector<DirtyLine> out;
  out.reserve(dirty_.size());
  for (const auto& [start, end] : dirty_)
    out.push_back(DirtyLine{start, static_cast<int>(end - start)});
  return out;
}

// The byte-order mark is no text either: a block read from the file's start begins after it, so
// lengths of its text count from there and never reach back into the mark. An offset inside a
// dirty range counts the rest of the range as dirty: none of it was shown.
int QXKTXTEngine::skipToNextValidOffsetFrom(int offset, int validLength) const {
  std::lock_guard<std::mutex> hold(dirtyLock_);
  long long o = std::max(offset, fileStartPos_), b = validLength;
  if (dirty_.empty() || b == 0) return static_cast<int>(o + b);
  for (;;) {
    if (o > INT_MAX) return static_cast<int>(o + b);
    // The dirty range holding o, else the one starting nearest after it.
    auto nearest = dirty_.upper_bound(static_cast<int>(o));
    long long gap;
    if (nearest != dirty_.begin() && std::prev(nearest)->second > o) {
      --nearest;
      gap = 0;
    } else if (nearest == dirty_.end()) {
      return static_cast<int>(o + b);
    } else {
      gap = nearest->first - o;
    }
    if (b < gap) return static_cast<int>(o + b);
    if (b == gap) return static_cast<int>(nearest->second);
    b -= gap;
    o = nearest->second;
  }
}

int QXKTXTEngine::skipToPrevValidOffsetFrom(int offset, int validLength) const {
  std::lock_guard<std::mutex> hold(dirtyLock_);
  long long o = offset, b = validLength;
  const auto back = [&] { return static_cast<int>(std::max<long long>(o - b, fileStartPos_)); };
  if (dirty_.empty() || b == 0) return back();
  for (;;) {
    // The dirty range starting nearest before o: it ends at or before o, or holds o (the part
    // of it before o is dirty then).
    auto after = dirty_.lower_bound(static_cast<int>(std::min<long long>(o, INT_MAX)));
    if (after == dirty_.begin()) return back();
    const auto& nearest = *std::prev(after);
    const long long gap = o - std::min(nearest.second, o);
    if (gap >= b) return back();
    b -= gap;
    o = nearest.first;
  }
}
