// XML property lists: the small subset our own files use (dict, array, string, integer, true,
// false, date kept as text), read through libxml2 without the network or entity expansion and
// written beside and renamed into place.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qx {

/// One value of a property list. A dict keeps its keys in file order.
struct PlistValue {
  enum Type { kString, kInteger, kBool, kDate, kArray, kDict };
  Type type = kString;
  std::string text;     // kString and kDate
  long long integer = 0;  // kInteger; kBool as 0 or 1
  std::vector<PlistValue> items;                           // kArray
  std::vector<std::pair<std::string, PlistValue>> entries;  // kDict

  static PlistValue String(std::string s);
  static PlistValue Integer(long long v);
  static PlistValue Dict() { PlistValue v; v.type = kDict; return v; }
  static PlistValue Array() { PlistValue v; v.type = kArray; return v; }
  /// The entry named `key` of a dict, or null.
  const PlistValue* Find(const std::string& key) const;
  void Set(const std::string& key, PlistValue value);
};

/// Depth of nesting a reader accepts; deeper files are rejected, not recursed into.
constexpr int kPlistMaxDepth = 16;

/// Parses a property list's bytes. False on anything malformed, too deep or not a plist.
bool ParsePlist(const std::string& bytes, PlistValue* out);
/// Reads and parses the file at `path` (at most `limit` bytes).
bool ReadPlistFile(const std::string& path, PlistValue* out, size_t limit = 8u << 20);
/// The XML text of a property list.
std::string SerializePlist(const PlistValue& root);
/// Writes `root` to `path` atomically (see WriteFileAtomically). With `durable` false the
/// file is still renamed into place whole but not flushed to disk first: for files rewritten
/// many times a second whose loss in a crash costs nothing.
bool WritePlistFile(const std::string& path, const PlistValue& root, bool durable = true);

}  // namespace qx
