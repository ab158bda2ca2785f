// The defaults file is a header line and one escaped record per key (see fileio.h):
//   quorbel-defaults <TAB> 1
//   s|i|b|d <TAB> key <TAB> value        a scalar
//   a <TAB> key <TAB> item <TAB> item ...  a list of texts
//   m <TAB> key <TAB> k <TAB> v ...        a dictionary of texts
// Each line stands alone, so damage costs only the lines it touches; a last line without its
// newline is a cut-off write and is dropped rather than read as a shortened value.
#include "platform/foundation/userdefaults.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/foundation/text.h"

namespace qx {
namespace {

constexpr const char* kHeader = "quorbel-defaults";
constexpr const char* kVersion = "1";

struct Value {
  // The same letter opens the record in the file, so changing one makes existing files unreadable.
  char kind = 's';  // s string, i int, b bool, d double, a array, m map
  std::string s;
  // Also holds a bool, as 0 or 1.
  int64_t i = 0;
  double d = 0;
  std::vector<std::string> a;
  std::map<std::string, std::string> m;
};

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1" and 2.0 gives "2".
std::string FormatDouble(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool ParseInt(std::string_view t, int64_t* out) {
  // from_chars does not accept a leading plus sign, so it is taken off first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), *out);
  // The whole text must be used up: "12" passes, while "12abc", an empty text or a number beyond
  // 64 bits fails. On failure *out may already have changed ("12abc" leaves 12 there), so callers
  // must not use it.
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty();
}

bool ParseDouble(std::string_view t, double* out) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), *out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty();
}

// Turns the split fields of one line into a key and value, checking the field count for each kind.
// Both outputs may be partly filled when it returns false, so they count only on true.
bool ParseRecord(const std::vector<std::string>& f, std::string* key, Value* v) {
  if (f.size() < 2 || f[0].size() != 1) return false;
  *key = f[1];
  v->kind = f[0][0];
  switch (v->kind) {
    case 's': if (f.size() != 3) return false; v->s = f[2]; return true;
    case 'i': return f.size() == 3 && ParseInt(f[2], &v->i);
    case 'b':
      if (f.size() != 3 || (f[2] != "0" && f[2] != "1")) return false;
      v->i = f[2] == "1";
      return true;
    case 'd': return f.size() == 3 && ParseDouble(f[2], &v->d);
    case 'a': v->a.assign(f.begin() + 2, f.end()); return true;
    case 'm':
      // Kind, key and whole pairs make an even count: two fields are an empty dictionary, five
      // mean a name without its text. A name that occurs twice keeps its last text.
      if (f.size() % 2 != 0) return false;
      for (size_t k = 2; k < f.size(); k += 2) v->m[f[k]] = f[k + 1];
      return true;
    default: return false;
  }
}

// The inverse of ParseRecord; a new kind needs a case in both, or it is saved as a line that the
// next load counts as damaged.
std::vector<std::string> ToRecord(const std::string& key, const Value& v) {
  std::vector<std::string> f{std::string(1, v.kind), key};
  switch (v.kind) {
    case 's': f.push_back(v.s); break;
    case 'i': f.push_back(std::to_string(v.i)); break;
    case 'b': f.push_back(v.i ? "1" : "0"); break;
    case 'd': f.push_back(FormatDouble(v.d)); break;
    case 'a': f.insert(f.end(), v.a.begin(), v.a.end()); break;
    case 'm':
      for (const auto& [k, val] : v.m) {
        f.push_back(k);
        f.push_back(val);
      }
      break;
  }
  return f;
}

}  // namespace

// The mutex guards the other three fields. Find and Put do not lock, so their caller must hold it,
// and the pointer from Find may be used only until the lock is released.
struct UserDefaults::Impl {
  mutable std::mutex mu;
  std::map<std::string, Value> values;
  bool dirty = false;
  int damaged = 0;

  const Value* Find(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }
  void Put(const std::string& key, Value v) {
    values[key] = std::move(v);
    // Set even when the new value equals the old one, so each Put leads to a write at the next
    // Synchronize.
    dirty = true;
  }
  // Builds the value outside the lock; fill sets the field that belongs to kind.
  template <typename Fill>
  void Set(const std::string& key, char kind, Fill fill) {
    Value v;
    v.kind = kind;
    fill(v);
    std::lock_guard<std::mutex> lock(mu);
    Put(key, std::move(v));
  }
};

UserDefaults& UserDefaults::Standard() {
  // Built once, on the first call, even when threads race for it; the path is fixed from then on.
  // Being static, it is destroyed at normal process exit, which saves what is pending.
  static UserDefaults standard(DataRoot() + "/Preferences/defaults.txt");
  return standard;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), impl_(new Impl) { Reload(); }

// The result is dropped here, so a caller who must know whether the save worked calls Synchronize
// first.
UserDefaults::~UserDefaults() { Synchronize(); }

void UserDefaults::Reload() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->values.clear();
  impl_->dirty = false;
  impl_->damaged = 0;
  std::string bytes;
  if (!ReadWholeFile(path_, &bytes)) {
    // Missing is normal; an unreadable or oversized file is set aside, not overwritten.
    if (::access(path_.c_str(), F_OK) == 0) {
      std::rename(path_.c_str(), (path_ + ".damaged").c_str());
      // The file as a whole counts as one damaged line, and the store starts empty.
      impl_->damaged = 1;
    }
    return;
  }
  size_t pos = 0;
  bool first = true;
  std::vector<std::string> fields;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    if (nl == std::string::npos) {  // cut off
      ++impl_->damaged;
      break;
    }
    std::string_view line(bytes.data() + pos, nl - pos);
    pos = nl + 1;
    bool ok = SplitRecord(line, &fields);
    if (first) {
      first = false;
      // Only the first line can be the header, and its version is not compared. A first line that
      // is something else goes on to be read as a record, so a file that lost its header still
      // gives its values.
      if (ok && fields.size() == 2 && fields[0] == kHeader) continue;
    }
    std::string key;
    Value v;
    if (ok && ParseRecord(fields, &key, &v)) {
      // When a key occurs on several lines, the last readable one wins.
      impl_->values[key] = std::move(v);
    } else {
      ++impl_->damaged;
    }
  }
  // Copies the whole file, good lines included. Loading leaves dirty false, so the damaged file
  // stays in place until a change is saved, and a reload before that counts the same lines again.
  if (impl_->damaged) WriteFileAtomically(path_ + ".damaged", bytes, 0600);
}

int UserDefaults::damagedLines() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->damaged;
}

bool UserDefaults::Synchronize() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->dirty) return true;
  std::string out = JoinRecord({kHeader, kVersion}) + "\n";
  // The map is ordered by key, so equal contents give equal bytes.
  for (const auto& [key, v] : impl_->values) out += JoinRecord(ToRecord(key, v)) + "\n";
  size_t slash = path_.rfind('/');
  // A bare file name or a file directly under "/" has no folder to make.
  if (slash != std::string::npos && slash > 0) MakeDirs(path_.substr(0, slash));
  // Leaves before dirty is cleared, so the next call tries again.
  if (!WriteFileAtomically(path_, out, 0600)) return false;
  impl_->dirty = false;
  return true;
}

// True for a key of whatever kind, even one for which a getter would give its fallback.
bool UserDefaults::Has(const std::string& key) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->Find(key) != nullptr;
}

std::vector<std::string> UserDefaults::Keys() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  std::vector<std::string> keys;
  for (const auto& kv : impl_->values) keys.push_back(kv.first);
  return keys;
}

std::string UserDefaults::GetString(const std::string& key, const std::string& fallback) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Value* v = impl_->Find(key);
  if (!v) return fallback;
  switch (v->kind) {
    case 's': return v->s;
    case 'i': return std::to_string(v->i);
    case 'b': return v->i ? "1" : "0";
    case 'd': return FormatDouble(v->d);
    default: return fallback;
  }
}

int64_t UserDefaults::GetInt(const std::string& key, int64_t fallback) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Value* v = impl_->Find(key);
  if (!v) return fallback;
  double d = 0;
  switch (v->kind) {
    case 'i':
    case 'b': return v->i;
    case 'd': d = v->d; break;
    case 's': {
      int64_t i = 0;
      std::string_view t = AsciiTrimView(v->s);
      // Whole numbers are tried first because a double is exact only up to 2^53:
      // "9007199254740993" would lose its last digit. Text such as "3.9" then goes through the
      // double and gives 3.
      if (ParseInt(t, &i)) return i;
      if (!ParseDouble(t, &d)) return fallback;
      break;
    }
    default: return fallback;
  }
  // Truncate like a C cast, but never into undefined behaviour.
  if (std::isnan(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return fallback;
  // The bounds tested are 2^63, which is itself too large for int64_t, and -2^63, which still
  // fits; infinities fall outside them. What remains is cut toward zero, so -3.9 gives -3.
  return static_cast<int64_t>(d);
}

bool UserDefaults::GetBool(const std::string& key, bool fallback) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Value* v = impl_->Find(key);
  if (!v) return fallback;
  switch (v->kind) {
    case 'i':
    case 'b': return v->i != 0;
    case 'd': return v->d != 0;
    case 's': {
      // Words are matched without case or outer blanks, then the text is tried as a number: " Yes
      // " is true, "0.0" is false, and "on" gives the fallback.
      std::string t = AsciiLower(AsciiTrimView(v->s));
      if (t == "yes" || t == "true" || t == "y" || t == "t") return true;
      if (t == "no" || t == "false" || t == "n" || t == "f") return false;
      double d = 0;
      return ParseDouble(t, &d) ? d != 0 : fallback;
    }
    default: return fallback;
  }
}

double UserDefaults::GetDouble(const std::string& key, double fallback) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Value* v = impl_->Find(key);
  if (!v) return fallback;
  switch (v->kind) {
    case 'i':
    // Integers beyond 2^53 may be rounded here.
    case 'b': return static_cast<double>(v->i);
    case 'd': return v->d;
    case 's': {
      double d = 0;
      return ParseDouble(AsciiTrimView(v->s), &d) ? d : fallback;
    }
    default: return fallback;
  }
}

std::vector<std::string> UserDefaults::GetStringArray(const std::string& key) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Value* v = impl_->Find(key);
  // Lists and dictionaries are not converted from scalars; Has tells a missing key from an empty
  // list.
  return v && v->kind == 'a' ? v->a : std::vector<std::string>();
}

std::map<std::string, std::string> UserDefaults::GetStringMap(const std::string& key) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  const Value* v = impl_->Find(key);
  return v && v->kind == 'm' ? v->m : std::map<std::string, std::string>();
}

void UserDefaults::SetString(const std::string& key, const std::string& value) {
  // The new value replaces the old one whole, kind included, so a key that held a list becomes
  // text. The lambda may capture by reference because Set runs it before returning.
  impl_->Set(key, 's', [&](Value& v) { v.s = value; });
}

void UserDefaults::SetInt(const std::string& key, int64_t value) {
  impl_->Set(key, 'i', [&](Value& v) { v.i = value; });
}

void UserDefaults::SetBool(const std::string& key, bool value) {
  impl_->Set(key, 'b', [&](Value& v) { v.i = value; });
}

void UserDefaults::SetDouble(const std::string& key, double value) {
  impl_->Set(key, 'd', [&](Value& v) { v.d = value; });
}

void UserDefaults::SetStringArray(const std::string& key, const std::vector<std::string>& value) {
  impl_->Set(key, 'a', [&](Value& v) { v.a = value; });
}

void UserDefaults::SetStringMap(const std::string& key,
                                const std::map<std::string, std::string>& value) {
  impl_->Set(key, 'm', [&](Value& v) { v.m = value; });
}

void UserDefaults::Remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Removing a key that is not there leaves nothing to save.
  if (impl_->values.erase(key)) impl_->dirty = true;
}

}  // namespace qx
