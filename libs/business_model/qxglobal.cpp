// The global object's portable part: session state, digests, percent-encoding, data folders.
#include "libs/business_model/qxglobal.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/network/qxurl.h"
#include "libs/tools/qxfile.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxmd5.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/text.h"

namespace {

QXGlobal* g_cGlobal = nullptr;

// Bytes the URL grammar gives a meaning to (or forbids), written as %XX; see Encode.
bool NeedsEscape(unsigned char c) {
  if (c < 0x20 || c >= 0x7F) return true;
  switch (c) {
    case ' ': case '#': case '%': case '&': case '+': case '.': case '/': case '<': case '>':
    case '?': case '[': case '\\': case ']': case '^': case '`': case '{': case '|': case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

const char kHex[] = "0123456789ABCDEF";

bool RealPath(const std::string& path, std::string* out) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return false;
  *out = buf;
  return true;
}

// One folder name may hold 255 bytes; leave room for the encoding of the longest names.
constexpr size_t kMaxFolderName = 200;

}  // namespace

QXGlobal* QXGlobal::TheOne() {
  if (!g_cGlobal) g_cGlobal = new QXGlobal();
  return g_cGlobal;
}

QXGlobal::QXGlobal() = default;

QXGlobal::~QXGlobal() { delete m_pSystemInfo; }

bool QXGlobal::GetSessionID(QXString& out) const {
  if (m_sessionId.empty()) return false;
  out = QXString(m_sessionId.c_str());
  return true;
}

void QXGlobal::SetSessionID(const QXString& sid) { m_sessionId = sid.Utf8(); }

void QXGlobal::SetUpdateUrl(const QXString& url) { m_updateUrl = url.Utf8(); }

QXString QXGlobal::EncryptPass(const char* password) {
  const char* p = password ? password : "";
  std::string hex = MD5Hex(p, std::strlen(p));
  return QXString(hex.substr(1, 30).c_str());
}

std::string QXGlobal::EncodeString(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

char* QXGlobal::Encode(const char* text) {
  if (!text) return nullptr;
  std::string enc = EncodeString(text);
  char* out = new char[enc.size() + 1];
  std::memcpy(out, enc.c_str(), enc.size() + 1);
  return out;
}

std::string QXGlobal::Param(const char* name, const std::string& value) {
  return std::string(name) + "=" + EncodeString(value);
}

QXString QXGlobal::GetRootDir() const { return QXPath(QXPath::PATH_PRODUCT1).String(); }

std::string QXGlobal::FolderName(const std::string& name) {
  if (name.empty()) return std::string();
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || c == '@' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // "~" never survives the escaping above, so a digest name cannot meet a plain one.
  if (out.size() > kMaxFolderName) out = "~" + MD5Hex(name.data(), name.size());
  return out;
}

bool QXGlobal::GetKnownUserDir(std::string* dir) const {
  if (!IsOffline() && m_sessionId.empty()) return false;
  QXSettings* settings = QXSettings::GetInstance();
  std::string customer = FolderName(settings->GetCustomer());
  std::string user = FolderName(settings->GetUserName());
  if (customer.empty() || user.empty()) return false;
  QXPath path(QXPath::PATH_PRODUCT1);
  if (!path.AddDir(QXString((customer + "/").c_str())) ||
      !path.AddDir(QXString((user + "/").c_str())))
    return false;
  *dir = path.String().Utf8();
  return true;
}

QXString QXGlobal::GetUserDir() const {
  std::string dir;
  if (GetKnownUserDir(&dir)) return QXString(dir.c_str());
  return GetRootDir();
}

// The caches folder is emptied through its resolved path, and only when that path lies in the
// data root: a folder swapped for a link must not let the clearing reach anything else. Each
// entry is removed without following links, so a link inside only loses itself.
bool QXGlobal::ClearCache() {
  std::string caches = QXPath(QXPath::PATH_CACHES).String().Utf8();
  std::string real, root;
  if (!RealPath(caches, &real) || !RealPath(qx::DataRoot(), &root) ||
      real.compare(0, root.size() + 1, root + "/") != 0) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "caches folder outside the data root, not cleared");
    return false;
  }
  DIR* dir = opendir(real.c_str());
  if (!dir) return false;
  static const char* const kKeep[] = {"books", "cover", "dmsession", "dmtmp"};
  std::vector<std::string> doomed;
  while (struct dirent* e = readdir(dir)) {
    const char* n = e->d_name;
    if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
    bool keep = false;
    for (const char* k : kKeep) keep = keep || !std::strcmp(n, k);
    if (!keep) doomed.push_back(real + "/" + n);
  }
  closedir(dir);
  bool removed = true;
  for (const std::string& path : doomed) removed = ::DeleteFile(path.c_str()) && removed;
  if (!removed) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "caches folder not emptied");
    return false;
  }
  QXDBHelper* db = QXDBHelper::GetInstance(1);
  return db && db->ClearCacheTable();
}

void QXGlobal::SetScreenPixels(int width, int height) {
  m_screenWidth = width;
  m_screenHeight = height;
}

void QXGlobal::ResetForTesting() {
  m_sessionId.clear();
  m_updateUrl.clear();
  m_userStatus = 0;
  m_offline = 0;
  delete m_pSystemInfo;
  m_pSystemInfo = nullptr;
}

QXGlobalListener* QXGlobalListener::m_pTHIS = nullptr;

QXGlobalListener::~QXGlobalListener() {
  if (m_pTHIS == this) m_pTHIS = nullptr;
}

void QXGlobalListener::SetListener(QXGlobalListener* listener) { m_pTHIS = listener; }

QXGlobalListener* QXGlobalListener::GetListener() { return m_pTHIS; }

// The session id goes only to the learning server's own host: an address from anywhere else
// must not carry it away. Only parameter names count: "usid=" or a "sid=" inside a value must
// not stop the id from being added.
bool QXGlobal::HasQueryParam(const char* url, const char* name) {
  if (!url || !name) return false;
  const char* query = std::strchr(url, '?');
  if (!query) return false;
  const char* end = std::strchr(query, '#');
  if (!end) end = query + std::strlen(query);
  size_t nameLen = std::strlen(name);
  const char* p = query + 1;
  while (p < end) {
    const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
    const char* stop = amp ? amp : end;
    const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(stop - p)));
    const char* nameEnd = eq ? eq : stop;
    if (static_cast<size_t>(nameEnd - p) == nameLen && std::memcmp(p, name, nameLen) == 0) return true;
    p = stop + 1;
  }
  return false;
}

std::string QXGlobal::UrlWithSessionId(const char* url) {
  if (!url) return std::string();
  std::string out = url;
  QXString sid;
  if (HasQueryParam(url, "sid") || !TheOne()->GetSessionID(sid) || sid.IsEmpty()) return out;
  QXUrl parsed{QXString(url)};
  if (!parsed.Parse() || !QXNetConnMgr::Instance()->IsLearningServer(parsed)) return out;
  std::string fragment;  // stays last, or the parameter would never reach the server
  size_t hash = out.find('#');
  if (hash != std::string::npos) {
    fragment = out.substr(hash);
    out.erase(hash);
  }
  out += out.find('?') == std::string::npos ? "?sid=" : "&sid=";
  return out + EncodeString(sid.Utf8()) + fragment;
}
