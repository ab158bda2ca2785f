// Bookmark files are small and rewritten whole on every change; a torn write never replaces
// a good file because the write goes beside it and is renamed into place.
#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"

// The digest names the bookmark file of every book opened: the plain SHA-256 routines take no
// provider fetch, whereas the first EVP digest of a process starts OpenSSL (its configuration
// file, its providers), which costs more than the book's first page. Same bytes, same digest.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <ctime>

#include "platform/foundation/dataroot.h"

namespace {

// A missing key and a value of another type both read as -1, so a record without "paraIndex"
// matches a search for paragraph -1.
long long IntOf(const qx::PlistValue& dict, const char* key) {
  const qx::PlistValue* v = dict.Find(key);
  return v && v->type == qx::PlistValue::kInteger ? v->integer : -1;
}

bool At(const qx::PlistValue& b, int page, long long para, long long elem) {
  return IntOf(b, "pageNo") == page && IntOf(b, "paraIndex") == para &&
         IntOf(b, "elemIndex") == elem;
}


}  // namespace

bool QXKDocAnnotation::hasBookMark(int page) const {
  for (const Bookmark& b : bookMarkArray)
    if (IntOf(b, "pageNo") == page) return true;
  return false;
}

bool QXKDocAnnotation::hasBookMark(int page, long long paraIndex, long long elemIndex) const {
  for (const Bookmark& b : bookMarkArray)
    if (At(b, page, paraIndex, elemIndex)) return true;
  return false;
}

// The name depends on filePath alone, so filePath must be set before bookmarks are loaded or
// written; a book opened under another path gets another file.
std::string QXKDocAnnotation::bookmarkFilePath() const {
  return qx::DataRoot() + "/Library/UserData/Bookmarks/" + sha256Hex(filePath) + ".plist";
}

// The list is emptied before the read, so changes that were not written are lost and a failed read
// leaves no bookmarks of an earlier load behind.
void QXKDocAnnotation::loadBookMark() {
  bookMarkArray.clear();
  qx::PlistValue root;
  if (!qx::ReadPlistFile(bookmarkFilePath(), &root) || root.type != qx::PlistValue::kArray)
    return;
  // Entries that are not dicts are skipped, and the next write therefore leaves them out of the
  // file.
  for (qx::PlistValue& item : root.items)
    if (item.type == qx::PlistValue::kDict) bookMarkArray.push_back(std::move(item));
}

// The list in memory changes before the write is tried, so after a false return it is ahead of the
// file.
bool QXKDocAnnotation::updateBookMark(const std::vector<Bookmark>& bookmarks) {
  bChanged = true;
  // The other methods here pass bookMarkArray itself once they have edited it; the address test
  // spares copying the list onto itself.
  if (&bookmarks != &bookMarkArray) bookMarkArray = bookmarks;
  std::string folder = qx::DataRoot() + "/Library/UserData/Bookmarks";
  if (!qx::MakeDirs(folder)) return false;
  qx::PlistValue root = qx::PlistValue::Array();
  root.items = bookMarkArray;
  return qx::WritePlistFile(bookmarkFilePath(), root);
}

// Appends without looking for an existing record at the same position, so duplicates are possible.
// The record stays in the list even when the write fails.
bool QXKDocAnnotation::addBookMark(Bookmark& bookmark) {
  bChanged = true;
  bookMarkArray.push_back(bookmark);
  return updateBookMark(bookMarkArray);
}

bool QXKDocAnnotation::deleteBookMark(int index) {
  // A bad index returns before the flag, the list or the file is touched.
  if (index < 0 || static_cast<size_t>(index) >= bookMarkArray.size()) return false;
  bChanged = true;
  bookMarkArray.erase(bookMarkArray.begin() + index);
  return updateBookMark(bookMarkArray);
}

// Rebuilds the list from the records of other pages, keeping their order. The file is written even
// if nothing matched.
bool QXKDocAnnotation::deleteBookMarks(int page) {
  bChanged = true;
  std::vector<Bookmark> kept;
  for (Bookmark& b : bookMarkArray)
    if (IntOf(b, "pageNo") != page) kept.push_back(std::move(b));
  bookMarkArray = std::move(kept);
  return updateBookMark(bookMarkArray);
}

// Hands the index to the virtual overload, so a derived holder's own removal applies here too. It
// returns at once, since the erase shifts the later indexes; with no match nothing is written.
bool QXKDocAnnotation::deleteBookMark(int page, long long paraIndex, long long elemIndex) {
  for (size_t i = 0; i < bookMarkArray.size(); ++i)
    if (At(bookMarkArray[i], page, paraIndex, elemIndex))
      return deleteBookMark(static_cast<int>(i));
  return false;
}

// An index outside the list changes no title but still writes, so the result reports the write and
// not whether the index was good.
bool QXKDocAnnotation::updateBookMarkTitle(const std::string& title, int index) {
  if (index >= 0 && static_cast<size_t>(index) < bookMarkArray.size()) {
    const qx::PlistValue* old = bookMarkArray[index].Find("title");
    if (!old || old->text != title) bookMarkArray[index].Set("title", qx::PlistValue::String(title));
  }
  return updateBookMark(bookMarkArray);
}

// Only builds the record; it joins the list when the caller passes it to addBookMark.
QXKDocAnnotation::Bookmark QXKDocAnnotation::makeBookmark(int page, long long paraIndex,
                                                          long long elemIndex,
                                                          const std::string& title) {
  Bookmark b = qx::PlistValue::Dict();
  b.Set("title", qx::PlistValue::String(title));
  qx::PlistValue date;
  date.type = qx::PlistValue::kDate;
  date.text = dateText();
  b.Set("date", date);
  b.Set("pageNo", qx::PlistValue::Integer(page));
  b.Set("paraIndex", qx::PlistValue::Integer(paraIndex));
  b.Set("elemIndex", qx::PlistValue::Integer(elemIndex));
  return b;
}

std::string QXKDocAnnotation::dateText() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// Each byte gives two digits, high half first: 167 is 10 * 16 + 7 and becomes "a7". The text is
// hashed by its length, so zero bytes inside it count.
std::string QXKDocAnnotation::sha256Hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX context;
  if (!SHA256_Init(&context) || !SHA256_Update(&context, text.data(), text.size()) ||
      !SHA256_Final(digest, &context))
    return "";
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (unsigned int i = 0; i < sizeof digest; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}
