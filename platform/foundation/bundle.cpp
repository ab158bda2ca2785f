// The strings-table reader is a small recursive-descent scanner over the old property-list
// text form the phone's tables use; on an error it resumes at the line after the broken
// entry began, so one bad line never hides the rest of the table.
#include "platform/foundation/bundle.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/foundation/utf8.h"

namespace qx {
namespace {

// UTF-16 with a byte-order mark becomes UTF-8; a UTF-8 mark is dropped.
std::string ToUtf8(const std::string& in) {
  // Bytes are read unsigned, or those from 0x80 up would sign-extend and spoil the shifts below.
  auto b = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
  if (in.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return in.substr(3);
  if (in.size() < 2 || !((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
    return in;
  }
  bool le = b(0) == 0xFF;
  std::string out;
  // Starts after the two-byte mark; an odd last byte is dropped.
  for (size_t i = 2; i + 1 < in.size(); i += 2) {
    unsigned u = le ? (b(i) | b(i + 1) << 8) : (b(i) << 8 | b(i + 1));
    // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A high half without its low half is passed on alone.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < in.size()) {
      unsigned lo = le ? (b(i + 2) | b(i + 3) << 8) : (b(i + 2) << 8 | b(i + 3));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(&out, u);
  }
  return out;
}

// All methods share the cursor pos_. A failed parse may leave it anywhere, so Parse alone decides
// where to resume.
class StringsScanner {
 public:
  explicit StringsScanner(const std::string& s) : s_(s) {}

  // Adds to the table without clearing it; entries already there stay unless a key repeats.
  int Parse(StringsTable* out) {
    int errors = 0;
    for (;;) {
      if (!SkipSpace()) {  // an unclosed comment swallows the rest
        ++errors;
        break;
      }
      if (pos_ >= s_.size()) break;
      size_t start = pos_;
      std::string key, value;
      if (ParseEntry(&key, &value)) {
        (*out)[key] = value;
      } else {
        ++errors;
        // Searches from the entry's start, not from pos_, since an unclosed quote may have run
        // over later lines. With "a" = "x on one line and "b" = "y"; on the next, the first counts
        // as an error and the second still loads. Each retry starts beyond the previous one, so
        // the loop ends.
        size_t nl = s_.find('\n', start);
        pos_ = nl == std::string::npos ? s_.size() : nl + 1;
      }
    }
    return errors;
  }

 private:
  bool ParseEntry(std::string* key, std::string* value) {
    if (!ParseString(key) || !SkipSpace() || pos_ >= s_.size()) return false;
    // The short form: a key directly followed by a semicolon is its own value.
    if (s_[pos_] == ';') {
      ++pos_;
      *value = *key;
      return true;
    }
    if (s_[pos_] != '=') return false;
    ++pos_;
    if (!SkipSpace() || !ParseString(value) || !SkipSpace()) return false;
    if (pos_ >= s_.size() || s_[pos_] != ';') return false;
    ++pos_;
    return true;
  }

  // False only for a comment left open at the end.
  bool SkipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (s_.compare(pos_, 2, "//") == 0) {
        // Unlike a block comment, a line comment may end with the text and is no error.
        size_t nl = s_.find('\n', pos_);
        pos_ = nl == std::string::npos ? s_.size() : nl + 1;
      } else if (s_.compare(pos_, 2, "/*") == 0) {
        size_t end = s_.find("*/", pos_ + 2);
        if (end == std::string::npos) {
          pos_ = s_.size();
          return false;
        }
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // The slash is allowed in bare words, so ParseString must also look for comment openers: a/b is
  // one word, while a//b ends after a.
  static bool IsBareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
  }

  // A quoted string may be empty and may span lines; a bare word needs at least one character.
  bool ParseString(std::string* out) {
    out->clear();
    if (pos_ >= s_.size()) return false;
    if (s_[pos_] != '"') {  // an unquoted word
      while (pos_ < s_.size() && IsBareChar(s_[pos_]) && s_.compare(pos_, 2, "//") != 0 &&
             s_.compare(pos_, 2, "/*") != 0) {
        *out += s_[pos_++];
      }
      return !out->empty();
    }
    ++pos_;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'u':
        case 'U': {
          unsigned cp = 0;
          if (!Hex4(&cp)) return false;
          bool pairFollows = pos_ + 1 < s_.size() && s_[pos_] == '\\' &&
                             (s_[pos_ + 1] == 'u' || s_[pos_ + 1] == 'U');
          if (cp >= 0xD800 && cp <= 0xDBFF && pairFollows) {
            size_t save = pos_;
            pos_ += 2;
            unsigned lo = 0;
            if (Hex4(&lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
              pos_ = save;
            }
          }
          AppendUtf8(out, cp);
          break;
        }
        default: *out += e;  // \" \\ \' and any other escaped character stand for themselves
      }
    }
    return false;  // no closing quote
  }

  // Needs exactly four digits and moves the cursor only on success; 0041 gives 0x41.
  bool Hex4(unsigned* cp) {
    if (pos_ + 4 > s_.size()) return false;
    *cp = 0;
    for (int k = 0; k < 4; ++k) {
      char h = s_[pos_ + k];
      unsigned v;
      if (h >= '0' && h <= '9') v = h - '0';
      else if (h >= 'a' && h <= 'f') v = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') v = h - 'A' + 10;
      else return false;
      *cp = *cp * 16 + v;
    }
    pos_ += 4;
    return true;
  }

  // A reference, so the text must outlive the scanner; ParseStringsTable keeps it in a local.
  const std::string& s_;
  size_t pos_ = 0;
};

// Resolves symbolic links and dot parts. Empty when the path cannot be resolved, which is how
// PathForResource notices a missing file.
std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

// Checks each part between slashes: "a/b" passes, while "a//b", "a/" and "a/../b" fail on an empty
// or dot part.
bool SafeRelative(const std::string& rel) {
  if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t slash = rel.find('/', start);
    std::string part = rel.substr(start, slash == std::string::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

int ParseStringsTable(const std::string& bytes, StringsTable* out) {
  std::string text = ToUtf8(bytes);
  return StringsScanner(text).Parse(out);
}

// mu guards tables only; fixedDir is set in the constructor and not changed afterwards. Both mu
// and tables are mutable because the const lookups fill the cache.
struct Bundle::Impl {
  std::string fixedDir;  // empty: follow BundleDir()
  mutable std::mutex mu;
  mutable std::map<std::string, StringsTable> tables;  // by file path
};

Bundle& Bundle::Main() {
  static Bundle* main = new Bundle("");  // lives for the process
  return *main;
}

Bundle::Bundle(std::string dir) : impl_(new Impl) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  impl_->fixedDir = std::move(dir);
}

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
Bundle::~Bundle() = default;

std::string Bundle::ResourceDir() const {
  return impl_->fixedDir.empty() ? BundleDir() : impl_->fixedDir;
}

std::string Bundle::PathForResource(const std::string& name, const std::string& type) const {
  // Only the name may lead into a sub-folder, so a slash in the type is refused.
  if (type.find('/') != std::string::npos || type.find('\0') != std::string::npos) return "";
  std::string rel = type.empty() ? name : name + "." + type;
  if (!SafeRelative(rel)) return "";
  std::string dir = ResourceDir();
  std::string path = dir + "/" + rel;
  std::string real = RealPath(path), realDir = RealPath(dir);
  // The slash after the folder matters: without it /res2/x would pass as lying inside /res. Both
  // sides are resolved first, so a link leading outside fails here.
  if (real.empty() || realDir.empty() || real.compare(0, realDir.size() + 1, realDir + "/") != 0) {
    return "";
  }
  return path;
}

std::optional<std::string> Bundle::FindLocalizedString(const std::string& key,
                                                       const std::string& table) const {
  std::string name = table.empty() ? "Localizable" : table;
  std::string path = PathForResource(name, "strings");
  // A missing table is not cached, so a file added later is found.
  if (path.empty()) return std::nullopt;
  // Held while reading too, so threads asking for the same table at once parse it only once.
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->tables.find(path);
  if (it == impl_->tables.end()) {
    std::string bytes;
    StringsTable parsed;
    // If the read fails, the table is cached as empty, and its keys stay without entries until
    // ClearCache.
    if (ReadWholeFile(path, &bytes, 16u << 20)) ParseStringsTable(bytes, &parsed);
    it = impl_->tables.emplace(path, std::move(parsed)).first;
  }
  auto hit = it->second.find(key);
  if (hit == it->second.end()) return std::nullopt;
  // Returned as a copy, so it stays valid when ClearCache drops the table.
  return hit->second;
}

std::string Bundle::LocalizedString(const std::string& key, const std::string& fallback,
                                    const std::string& table) const {
  // An entry whose value is empty counts as found and is returned as it is, not replaced by the
  // fallback.
  if (std::optional<std::string> text = FindLocalizedString(key, table)) return *text;
  return fallback.empty() ? key : fallback;
}

void Bundle::ClearCache() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->tables.clear();
}

std::string LocalizedString(const std::string& key) { return Bundle::Main().LocalizedString(key); }

std::string LocalizedStringOrEmpty(const std::string& key) {
  return Bundle::Main().FindLocalizedString(key).value_or(std::string());
}

}  // namespace qx
