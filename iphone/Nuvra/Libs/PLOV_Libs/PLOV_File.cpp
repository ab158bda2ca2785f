// PLOV_File: an item file is outside input at the next launch, so nothing in it is trusted to
// name a place: the name, id and both paths are derived again from the address and checked
// against what the file says; a mismatch makes the file worthless rather than a way out of
// the caches folder.
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/text.h"

namespace {

// Longest address, in bytes, that isAcceptableUrl lets through; pathsAreOurs applies the same
// limit to an item file's address.
constexpr size_t kMaxUrlLength = 4096;
// Compared after lower-casing, so entries here must be lower case. An extension that is not listed
// is left off the stored name.
const char* const kKnownTypes[] = {"ktvf", "epub", "pdf", "txt", "jpg", "jpeg", "png"};
// Paired by index with the `fields` arrays in applyDictionary and fileStatus: a key added or moved
// here must be added or moved in both. "dlstatus" stays out because it is an integer, not a text.
const char* const kKeys[] = {"fileID", "fileName", "fileType", "fileSize", "receiveSize", "time",
                             "fileURL", "targetPath", "tempPath", "fileCoverImagePath",
                             "dlCompleteTime"};

// The path of an http(s) address: after the authority, before any query or fragment.
std::string UrlPath(const std::string& url) {
  size_t scheme = url.find("://");
  size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
  if (start == std::string::npos) return std::string();
  size_t end = url.find_first_of("?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// lstat does not follow a symbolic link, so a link counts as not regular and RemoveRegular leaves
// it alone.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RemoveRegular(const std::string& path) {
  if (!path.empty() && IsRegularFile(path)) unlink(path.c_str());
}

}  // namespace

std::string PLOV_File::extensionOfUrl(const std::string& url) {
  std::string path = UrlPath(url);
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is taken
  // as the last component.
  std::string last = path.substr(path.find_last_of('/') + 1);
  size_t dot = last.find_last_of('.');
  // A leading dot alone makes no extension: ".pdf" gives "", while "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0) return std::string();
  return last.substr(dot + 1);
}

std::string PLOV_File::fileNameForUrl(const std::string& url) {
  // The query is hashed too, so two addresses that differ only after the "?" get separate files.
  std::string name = PLOV_CommonStuff::md5(url);
  std::string ext = qx::AsciiLower(extensionOfUrl(url));
  for (const char* known : kKnownTypes)
    if (ext == known) return name + "." + ext;
  return name;
}

bool PLOV_File::isAcceptableUrl(const std::string& url) {
  if (url.empty() || url.size() > kMaxUrlLength) return false;
  // The cast matters: where char is signed, bytes from 0x80 up would be negative and be refused
  // along with the control characters and the space.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  // Lower-casing the first eight bytes makes the scheme test ignore case; the size tests then
  // demand at least one byte after the scheme.
  std::string head = qx::AsciiLower(url.substr(0, 8));
  return (head.compare(0, 7, "http://") == 0 && url.size() > 7) ||
         (head.compare(0, 8, "https://") == 0 && url.size() > 8);
}

bool PLOV_File::isAcceptableSubPath(const std::string& subPath) {
  if (subPath.empty() || subPath.size() > 255 || subPath[0] == '/') return false;
  size_t pos = 0;
  bool first = true;
  // `<=` gives a trailing slash its own empty last part. For "a/", pos becomes 2, equal to the
  // size, the part is "" and the path is refused; for "a/b", pos ends at 4 and the loop stops.
  while (pos <= subPath.size()) {
    size_t slash = subPath.find('/', pos);
    if (slash == std::string::npos) slash = subPath.size();
    std::string part = subPath.substr(pos, slash - pos);
    if (part.empty() || part == "." || part == "..") return false;
    // Only the first component can collide with the queue's own folders directly under caches;
    // "x/dmtmp" is accepted.
    if (first && (part == kTempFolder || part == "dmsession")) return false;
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
    first = false;
    pos = slash + 1;
  }
  return true;
}

void PLOV_File::initWithUrl(const std::string& url) { initWithUrl(url, std::string()); }

// Starts from a blank item, and an empty address leaves it blank. Neither argument is checked
// here: isAcceptableUrl and isAcceptableSubPath are separate tests for the caller.
void PLOV_File::initWithUrl(const std::string& url, const std::string& subPath) {
  *this = PLOV_File();
  if (url.empty()) return;
  const std::string caches = PLOV_CommonStuff::getAppLibCaches();
  fileURL = url;
  fileName = fileNameForUrl(url);
  fileType = extensionOfUrl(url);
  // The id is the hash of the stored name, not of the address. pathsAreOurs repeats this
  // derivation, so changing it here alone would make it reject every saved item.
  fileID = PLOV_CommonStuff::md5(fileName);
  targetPath = subPath.empty() ? caches + "/" + fileName : caches + "/" + subPath + "/" + fileName;
  tempPath = caches + "/" + kTempFolder + "/" + fileName;
  // Picks up the length of a partial file left under the same name by an earlier attempt.
  reCalReceiveSize();
}

void PLOV_File::applyDictionary(const qx::PlistValue& dict) {
  std::string* fields[] = {&fileID, &fileName, &fileType, &fileSize, &receiveSize, &time,
                           &fileURL, &targetPath, &tempPath, &fileCoverImagePath, &dlCompleteTime};
  for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i) {
    // A missing key or a value of another type keeps the field's default; pathsAreOurs judges the
    // result afterwards.
    const qx::PlistValue* v = dict.Find(kKeys[i]);
    if (v && v->type == qx::PlistValue::kString) *fields[i] = v->text;
  }
  const qx::PlistValue* st = dict.Find("dlstatus");
  if (st && st->type == qx::PlistValue::kInteger) dlstatus = static_cast<int>(st->integer);
}

// Rebuilds name, id and partial path from fileURL and demands exact matches. The target may vary
// only by a sub-path that isAcceptableSubPath accepts.
bool PLOV_File::pathsAreOurs() const {
  if (!isAcceptableUrl(fileURL) || dlstatus < kNew || dlstatus > kDone) return false;
  const std::string name = fileNameForUrl(fileURL);
  if (fileName != name || fileID != PLOV_CommonStuff::md5(name)) return false;
  const std::string caches = PLOV_CommonStuff::getAppLibCaches();
  if (tempPath != caches + "/" + kTempFolder + "/" + name) return false;
  if (targetPath == caches + "/" + name) return true;
  const std::string prefix = caches + "/";
  const std::string suffix = "/" + name;
  // Keeps prefix and suffix from overlapping and the length below from wrapping. With caches "/c"
  // and name "N", "/c/b/N" has 6 characters against 3 + 2, leaving "b" as the sub-path; "/c//N"
  // has 5 and is refused.
  if (targetPath.size() <= prefix.size() + suffix.size()) return false;
  if (targetPath.compare(0, prefix.size(), prefix) != 0) return false;
  if (targetPath.compare(targetPath.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  return isAcceptableSubPath(
      targetPath.substr(prefix.size(), targetPath.size() - prefix.size() - suffix.size()));
}

bool PLOV_File::initWithDictionary(const qx::PlistValue& dict) {
  *this = PLOV_File();
  if (dict.type != qx::PlistValue::kDict) return false;
  applyDictionary(dict);
  if (!pathsAreOurs()) {
    *this = PLOV_File();
    return false;
  }
  // The partial file's real length replaces the saved receiveSize, which may lag behind it; with
  // no partial file the saved value stays.
  reCalReceiveSize();
  return true;
}

bool PLOV_File::initWithPlist(const std::string& path) {
  *this = PLOV_File();
  qx::PlistValue dict;
  if (!qx::ReadPlistFile(path, &dict, 1u << 20)) return false;
  return initWithDictionary(dict);
}

void PLOV_File::reCalReceiveSize() {
  struct stat st;
  if (!tempPath.empty() && stat(tempPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    receiveSize = std::to_string(static_cast<long long>(st.st_size));
}

qx::PlistValue PLOV_File::fileStatus() const {
  const std::string* fields[] = {&fileID, &fileName, &fileType, &fileSize, &receiveSize, &time,
                                 &fileURL, &targetPath, &tempPath, &fileCoverImagePath,
                                 &dlCompleteTime};
  qx::PlistValue dict = qx::PlistValue::Dict();
  for (size_t i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
    dict.Set(kKeys[i], qx::PlistValue::String(*fields[i]));
  dict.Set("dlstatus", qx::PlistValue::Integer(dlstatus));
  return dict;
}

// The item file lies beside the partial file: "/c/dmtmp/N.pdf" gives "/c/dmtmp/N.pdf.plist". Both
// callers first rule out an empty name or partial path.
std::string PLOV_File::plistPath() const {
  size_t slash = tempPath.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : tempPath.substr(0, slash);
  return folder + "/" + fileName + ".plist";
}

bool PLOV_File::saveToPlist(bool durable) const {
  if (fileName.empty() || tempPath.empty()) return false;
  return qx::WritePlistFile(plistPath(), fileStatus(), durable);
}

void PLOV_File::remove() const {
  if (fileName.empty() || tempPath.empty()) return;
  // The item file goes first, so an interruption between the two deletions leaves no item file
  // naming a file already gone.
  RemoveRegular(plistPath());
  // The status picks the file, so dlstatus must still be the entry's real one when this is called.
  RemoveRegular(dlstatus == kDone ? targetPath : tempPath);
}
