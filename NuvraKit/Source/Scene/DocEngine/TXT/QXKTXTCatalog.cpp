#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTCatalog.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/utf8.h"

namespace {

constexpr size_t kChunk = 998;
constexpr size_t kMinLine = 3;
constexpr size_t kMaxLine = 49;
// Every encoding here takes one to four bytes for each UTF-16 unit it decodes to, so a line of
// fewer bytes than the shortest candidate, or more than four times the longest, is none
// without decoding it.
constexpr size_t kMaxLineBytes = 4 * kMaxLine;
constexpr int kProgressEvery = 20;
// A cached heading: its entry's XML (tags, an offset, a title of at most 49 characters of up
// to four bytes each) takes well under this.
constexpr long long kMaxCacheBytesPerEntry = 512;

std::atomic<long long> g_bookReads{0};

const char* IconvName(int textCoding) {
  switch (textCoding) {
    case 1: return "GB18030";
    case 2: return "UTF-16BE";
    case 3: return "UTF-16LE";
    case 4:
    case 5: return "UTF-8";
    default: return "ISO-8859-1";  // a book shorter than two bytes is single-byte text
  }
}

int StartPosOf(int textCoding) {
  if (textCoding == 2 || textCoding == 3) return 2;
  return textCoding == 5 ? 3 : 0;
}

bool Stat(const std::string& path, long long* size, long long* modified) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<long long>(st.st_size);
  *modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

// Titles go into the cache's XML, which cannot hold control characters: they are dropped
// (a heading is made of letters, so nothing a reader would see is lost).
std::string TitleUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if ((c < 0x20 && c != U'\t') || c == 0x7F || c == 0xFFFE || c == 0xFFFF) continue;
    qx::AppendUtf8(&out, static_cast<uint32_t>(c));
  }
  return out;
}

bool Contains(const char32_t* set, char32_t c) { return std::char_traits<char32_t>::find(
    set, std::char_traits<char32_t>::length(set), c) != nullptr; }

bool IsTrimmed(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\r' || c == U' ' || c == U'\u3000';
}

}  // namespace

QXKTXTCatalog::QXKTXTCatalog(std::string path, int eStringEncoding, int textCoding,
                             std::string directory)
    : filePath_(std::move(path)),
      directory_(std::move(directory)),
      eStringEncoding_(eStringEncoding),
      textCoding_(textCoding),
      fileStartPos_(StartPosOf(textCoding)) {
  if (directory_.empty()) {
    if (auto settings = QXKSettingData::sharedSetting()) directory_ = settings->directoryOfCatalog;
  }
}

QXKTXTCatalog::~QXKTXTCatalog() { closeFile(); }

long long QXKTXTCatalog::bookReads() { return g_bookReads.load(); }

bool QXKTXTCatalog::isBlankCharEx(char32_t c) {
  return c == U'\t' || c == U' ' || c == U'\u3000' ||
         Contains(U"《「『〖【》」』〗】.-—~．－〜。", c);
}

bool QXKTXTCatalog::isNumberChar(char32_t c) {
  return Contains(U"一二三四五六七八九零十百千两1234567890１２３４５６７８９０壹贰叁肆伍陆柒捌玖拾佰仟", c);
}

bool QXKTXTCatalog::isLastChar(char32_t c) { return Contains(U"卷部章回节集篇话", c); }

bool QXKTXTCatalog::formatLineText(const std::u32string& line, std::u32string* candidate) {
  size_t units = 0;  // the length the rule counts is in UTF-16 units
  for (char32_t c : line) units += c > 0xFFFF ? 2 : 1;
  if (units < kMinLine || units > kMaxLine) return false;
  size_t b = 0, e = line.size();
  while (b < e && IsTrimmed(line[b])) ++b;
  while (e > b && IsTrimmed(line[e - 1])) --e;
  *candidate = b == e ? line : line.substr(b, e - b);
  return true;
}

bool QXKTXTCatalog::analyseLineText(const std::u32string& candidate) {
  enum { kBeforeFirst, kAfterFirst, kAfterNumber } state = kBeforeFirst;
  for (size_t i = 0; i < candidate.size(); ++i) {
    const char32_t c = candidate[i];
    switch (state) {
      case kBeforeFirst:
        if (isFirstChar(c)) {
          if (i > 0 && !isBlankCharEx(candidate[i - 1])) return false;
          state = kAfterFirst;
        }
        break;
      case kAfterFirst:
        if (isBlankCharEx(c)) break;
        if (!isNumberChar(c)) return false;
        state = kAfterNumber;
        break;
      case kAfterNumber:
        if (isBlankCharEx(c) || isNumberChar(c)) break;
        return isLastChar(c);
    }
  }
  return false;
}

std::string QXKTXTCatalog::cachePath(const std::string& path) const {
  if (directory_.empty()) return "";
  char full[PATH_MAX];
  const std::string key = ::realpath(path.c_str(), full) ? std::string(full) : path;
  const std::string name = QXKDocAnnotation::sha256Hex(key);
  if (name.empty()) return "";
  std::string dir = directory_;
  if (dir.back() != '/') dir += '/';
  return dir + name + ".plist";
}

bool QXKTXTCatalog::hasGeneratedOutlines(const std::string& path) const {
  const std::string cache = cachePath(path);
  return !cache.empty() && ::access(cache.c_str(), F_OK) == 0;
}

bool QXKTXTCatalog::loadOutline(const std::string& path, int eStringEncoding, int textCoding) {
  eStringEncoding_ = eStringEncoding;
  textCoding_ = textCoding;
  fileStartPos_ = StartPosOf(textCoding);
  arrayOfCatalog().clear();
  const std::string cache = cachePath(path);
  long long size = 0, modified = 0;
  qx::PlistValue root;
  // A cache of our own holds a few hundred bytes a heading: one far larger is not ours, and
  // is not read into memory whole.
  long long cacheSize = 0, cacheModified = 0;
  if (cache.empty() || !Stat(path, &size, &modified) ||
      !Stat(cache, &cacheSize, &cacheModified) ||
      cacheSize > static_cast<long long>(kMaxEntries) * kMaxCacheBytesPerEntry + 4096 ||
      !qx::ReadPlistFile(cache, &root) || root.type != qx::PlistValue::kDict)
    return false;
  const qx::PlistValue* bookSize = root.Find("bookSize");
  const qx::PlistValue* bookModified = root.Find("bookModified");
  const qx::PlistValue* entries = root.Find("entries");
  if (!bookSize || bookSize->type != qx::PlistValue::kInteger || bookSize->integer != size ||
      !bookModified || bookModified->type != qx::PlistValue::kInteger ||
      bookModified->integer != modified || !entries || entries->type != qx::PlistValue::kArray ||
      entries->items.size() > kMaxEntries)
    return false;
  QXKArray loaded;
  long long last = -1;
  for (const qx::PlistValue& item : entries->items) {
    const qx::PlistValue* title = item.type == qx::PlistValue::kDict ? item.Find("title") : nullptr;
    const qx::PlistValue* page = item.type == qx::PlistValue::kDict ? item.Find("page") : nullptr;
    // Offsets outside the book or out of order mean the cache is not this book's: rebuild.
    if (!title || title->type != qx::PlistValue::kString || !page ||
        page->type != qx::PlistValue::kInteger || page->integer < fileStartPos_ ||
        page->integer >= size || page->integer <= last)
      return false;
    last = page->integer;
    QXKDictionary entry;
    entry["title"] = title->text;
    entry["hasChild"] = false;
    entry["page"] = page->integer;
    loaded.push_back(std::move(entry));
  }
  arrayOfCatalog() = std::move(loaded);
  return true;
}

bool QXKTXTCatalog::saveOutlineData(const std::string& path, const QXKArray& entries) const {
  const std::string cache = cachePath(path);
  long long size = 0, modified = 0;
  // A folder that is not there takes no cache: building one for tens of thousands of headings
  // only to fail the write costs as much as finding them.
  struct stat folder {};
  if (cache.empty() || ::stat(directory_.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      !Stat(path, &size, &modified))
    return false;
  qx::PlistValue root = qx::PlistValue::Dict();
  root.Set("bookSize", qx::PlistValue::Integer(size));
  root.Set("bookModified", qx::PlistValue::Integer(modified));
  qx::PlistValue list = qx::PlistValue::Array();
  list.items.reserve(entries.size());
  for (const QXKDictionary& e : entries) {
    qx::PlistValue item = qx::PlistValue::Dict();
    auto title = e.find("title");
    auto page = e.find("page");
    item.Set("title", qx::PlistValue::String(title == e.end() ? "" : title->second.string()));
    qx::PlistValue no;
    no.type = qx::PlistValue::kBool;
    item.Set("hasChild", no);
    item.Set("page", qx::PlistValue::Integer(page == e.end() ? 0 : page->second.integer()));
    list.items.push_back(std::move(item));
  }
  root.Set("entries", std::move(list));
  return qx::WritePlistFile(cache, root);
}

void QXKTXTCatalog::deleteOutline(const std::string& path) {
  arrayOfCatalog().clear();
  const std::string cache = cachePath(path);
  if (!cache.empty()) ::unlink(cache.c_str());
}

const QXKArray& QXKTXTCatalog::getOutline() {
  if (loadOutline(filePath_, eStringEncoding_, textCoding_)) return arrayOfCatalog();
  fileStartPos_ = StartPosOf(textCoding_);
  arrayOfCatalog().clear();
  analyseCatalogFromFile(filePath_);
  if (arrayOfCatalog().empty()) deleteOutline(filePath_);
  return arrayOfCatalog();
}

std::string QXKTXTCatalog::getCatalogTextByPageIndex(long long offset) const {
  const QXKArray& entries = const_cast<QXKTXTCatalog*>(this)->arrayOfCatalog();
  auto after = std::upper_bound(entries.begin(), entries.end(), offset,
                                [](long long o, const QXKDictionary& e) {
                                  auto page = e.find("page");
                                  return page != e.end() && o < page->second.integer();
                                });
  if (after == entries.begin()) return "";
  const QXKDictionary& entry = *(after - 1);
  auto title = entry.find("title");
  return title == entry.end() ? "" : title->second.string();
}

bool QXKTXTCatalog::openFile(const std::string& path) {
  closeFile();
  fpReader_ = std::fopen(path.c_str(), "rb");
  if (!fpReader_) return false;
  ++g_bookReads;
  long long modified = 0;
  if (!Stat(path, &totalFileLength_, &modified)) {
    closeFile();
    return false;
  }
  currentOffset_ = startOffset_ = fileStartPos_;
  // The one seek of a pass: lines are read on from here.
  if (std::fseek(fpReader_, static_cast<long>(fileStartPos_), SEEK_SET) != 0) {
    closeFile();
    return false;
  }
  ahead_.resize(QXKTXTCatalog::kReadAhead);
  aheadAt_ = aheadEnd_ = 0;
  return true;
}

void QXKTXTCatalog::closeFile() {
  if (fpReader_) std::fclose(fpReader_);
  fpReader_ = nullptr;
  aheadAt_ = aheadEnd_ = 0;
}

bool QXKTXTCatalog::refill() {
  aheadAt_ = 0;
  aheadEnd_ = std::fread(ahead_.data(), 1, ahead_.size(), fpReader_);
  return aheadEnd_ > 0;
}

bool QXKTXTCatalog::readNextLineData(std::string* line) {
  line->clear();
  startOffset_ = currentOffset_;
  // Straight on from where the last line ended (openFile placed the stream): a seek per line
  // would throw the read-ahead away every time.
  const bool wide = lineFeedUnit() == 2;
  const char hi = textCoding_ == 2 ? 0x00 : 0x0A;
  const char lo = textCoding_ == 2 ? 0x0A : 0x00;
  char head[kChunk];  // the line's first bytes: a line longer than these is no heading
  size_t kept = 0;
  long long lf = -1;  // the line feed's index from the line's start
  long long pos = currentOffset_;
  const auto keep = [&](const char* from, size_t n) {
    const size_t room = std::min(n, kChunk - kept);
    std::memcpy(head + kept, from, room);
    kept += room;
  };
  while (pos < totalFileLength_ && lf < 0) {
    if (aheadAt_ == aheadEnd_ && !refill()) break;
    const char* from = ahead_.data() + aheadAt_;
    size_t avail = std::min(aheadEnd_ - aheadAt_, static_cast<size_t>(totalFileLength_ - pos));
    if (!wide) {
      const char* feed = static_cast<const char*>(std::memchr(from, 0x0A, avail));
      const size_t run = feed ? static_cast<size_t>(feed - from) : avail;
      keep(from, run);
      pos += static_cast<long long>(run);
      aheadAt_ += run;
      if (feed) {
        lf = pos - startOffset_;
        ++pos;
        ++aheadAt_;
      }
      continue;
    }
    // Two-byte text goes by pairs from the line's start; a pair split between two blocks
    // takes its second byte from the next one.
    if (avail < 2 && pos + 1 < totalFileLength_) {
      const char a = *from;
      ++aheadAt_;
      if (aheadAt_ == aheadEnd_ && !refill()) break;  // a lone byte the file no longer has
      const char b = ahead_[aheadAt_++];
      if (a == hi && b == lo) {
        lf = pos - startOffset_;
        pos += 2;
      } else {
        keep(&a, 1);
        keep(&b, 1);
        pos += 2;
      }
      continue;
    }
    if (pos + 1 >= totalFileLength_) {
      // A lone byte at the end of a two-byte text is no line feed.
      keep(from, 1);
      ++pos;
      ++aheadAt_;
      continue;
    }
    size_t i = 0;
    while (i + 1 < avail && !(from[i] == hi && from[i + 1] == lo)) i += 2;
    const bool found = i + 1 < avail;
    keep(from, i);
    pos += static_cast<long long>(i);
    aheadAt_ += i;
    if (found) {
      lf = pos - startOffset_;
      pos += 2;
      aheadAt_ += 2;
    }
  }
  const long long length = totalFileLength_ - startOffset_;
  if (lf >= 0) {
    if (lf + static_cast<long long>(lineFeedUnit()) <= static_cast<long long>(kChunk))
      line->assign(head, static_cast<size_t>(lf));
    currentOffset_ = pos;
  } else {
    // The unterminated tail, when it fits the first bytes.
    if (pos >= totalFileLength_ && length <= static_cast<long long>(kChunk))
      line->assign(head, kept);
    currentOffset_ = std::max(pos, totalFileLength_);
  }
  return !line->empty();
}

bool QXKTXTCatalog::decode(const std::string& bytes, std::u32string* out) {
  out->clear();
  if (converter_ == reinterpret_cast<void*>(-1)) return false;
  iconv_t cd = static_cast<iconv_t>(converter_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // each line starts in the initial state
  decodeIn_.assign(bytes);
  if (decodeOut_.size() < bytes.size() * 4 + 8) decodeOut_.resize(bytes.size() * 4 + 8);
  char* src = decodeIn_.data();
  size_t left = decodeIn_.size();
  char* dst = decodeOut_.data();
  size_t room = decodeOut_.size();
  const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0;
  if (!ok) return false;  // a run that does not decode counts as nothing
  const size_t n = (decodeOut_.size() - room) / 4;
  out->resize(n);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(decodeOut_.data());
  for (size_t i = 0; i < n; ++i, p += 4)
    (*out)[i] = static_cast<char32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                      (static_cast<uint32_t>(p[3]) << 24));
  return true;
}

void QXKTXTCatalog::analyseCatalogFromFile(const std::string& path) {
  arrayOfCatalog().clear();
  if (!openFile(path)) return;
  // One converter for the whole pass: opening one per line costs more than the decoding.
  converter_ = iconv_open("UTF-32LE", IconvName(textCoding_));
  // Headings are kept compact while the book is read (an offset and a short title) and made
  // into the outline's entries once.
  struct Heading {
    long long page;
    std::string title;
  };
  std::vector<Heading> headings;
  int candidates = 0;
  std::string bytes;
  std::u32string text, candidate;
  while (currentOffset_ < totalFileLength_ && !shouldStopOutline() &&
         headings.size() < kMaxEntries) {
    if (!readNextLineData(&bytes)) continue;
    if (bytes.size() < kMinLine || bytes.size() > kMaxLineBytes) continue;
    if (!decode(bytes, &text)) text.clear();
    if (!formatLineText(text, &candidate)) continue;
    if (++candidates % kProgressEvery == 0 && !shouldStopOutline() && delegate())
      delegate()->generatingProcess(static_cast<float>(currentOffset_) /
                                    static_cast<float>(totalFileLength_));
    if (!analyseLineText(candidate)) continue;
    headings.push_back(Heading{startOffset_, TitleUtf8(candidate)});
  }
  closeFile();
  if (converter_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(converter_));
  converter_ = reinterpret_cast<void*>(-1);
  const bool stopped = shouldStopOutline();
  QXKArray entries;
  entries.reserve(headings.size());
  for (Heading& h : headings) {
    QXKDictionary entry;
    entry["title"] = std::move(h.title);
    entry["hasChild"] = false;
    entry["page"] = h.page;
    entries.push_back(std::move(entry));
  }
  headings.clear();
  headings.shrink_to_fit();
  arrayOfCatalog() = std::move(entries);
  if (!stopped && !arrayOfCatalog().empty()) saveOutlineData(path, arrayOfCatalog());
}
