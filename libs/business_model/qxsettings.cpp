// Settings: the file "quorbel.cfg" (one element per setting, its value in "value") read with
// TinyXML, written beside and renamed into place; secrets go to the keychain. A clear password
// or certificate found in an old file is moved to the keychain and blanked in the file.
// The offline digest is slow on purpose, so it is derived on a worker from copies taken at the
// start, and written on the main loop only while it is still the newest for its account.
#include "libs/business_model/qxsettings.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/business_model/qxglobal.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/fileio.h"
#include "platform/keychain/keychain.h"
#include "platform/keychain/passwordhash.h"

namespace {

QXSettings* m_pTHIS = nullptr;

constexpr size_t kMaxFileBytes = 1 << 20;  // a settings file is a few hundred bytes
constexpr size_t kMaxPathBytes = 4095;      // PATH_MAX less its terminator: a path is whole or none

const char kServicePass[] = "quorbel.password";
const char kServiceCer[] = "quorbel.cer";
const char kServiceOffline[] = "quorbel.offline";

// Element orders of the two loads and of the offline load.
const char* const kGlobalOrder[] = {"iapid", "centerserverurl", "xmppcafile", "autologin",
                                    "serverurl", "customer", "name", "pass", "cer", "userid",
                                    "buftime", "rotation", "enableroom", "newcontent", "mshake",
                                    "autoloadmore", "playmode", "fullscreenmode", nullptr};
const char* const kUserOrder[] = {"autologin", "serverurl", "customer", "pass", "userid",
                                  "buftime", "rotation", "enableroom", "newcontent", "mshake",
                                  "autoloadmore", "playmode", "cer", "fullscreenmode", nullptr};
const char* const kAccountOrder[] = {"autologin", "serverurl", "customer", "userid", "pass",
                                     "cer", "buftime", "rotation", "enableroom", "newcontent",
                                     "mshake", "autoloadmore", "playmode", "fullscreenmode",
                                     nullptr};

std::string Cut(const char* text, size_t width) {
  if (!text) return std::string();
  std::vector<char> buf(width + 1, 0);
  utf8ncpy(buf.data(), text, width);
  return std::string(buf.data());
}

bool ParseInt(const char* text, int* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

bool LoadDoc(const std::string& path, TiXmlDocument* doc) {
  std::string bytes;
  if (path.empty() || !qx::ReadWholeFile(path, &bytes, kMaxFileBytes)) return false;
  return qx::ParseXml(doc, bytes.c_str());
}

bool SaveDoc(const std::string& path, const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return qx::WriteFileAtomically(path, printer.CStr(), 0600);
}

// Sets "value" of an element the file already has; a missing element is not added.
void SetValue(TiXmlElement* root, const char* name, const std::string& value) {
  TiXmlElement* e = root->FirstChildElement(name);
  if (e) e->SetAttribute("value", value.c_str());
}
void SetValue(TiXmlElement* root, const char* name, int value) {
  SetValue(root, name, std::to_string(value));
}

// The keychain account of one user of one enterprise; the length prefix keeps it unambiguous.
std::string AccountKey(const std::string& customer, const std::string& name) {
  return std::to_string(customer.size()) + ":" + customer + "/" + name;
}

// The one copy of a password a worker needs. Every copy or move wipes what it leaves behind, so
// once the worker wipes its own nothing of the password is left in the task.
struct PasswordCopy {
  std::string text;
  explicit PasswordCopy(const char* password) : text(password) {}
  PasswordCopy(const PasswordCopy& other) : text(other.text) {}
  PasswordCopy(PasswordCopy&& other) : text(other.text) { other.Wipe(); }
  PasswordCopy& operator=(const PasswordCopy&) = delete;
  ~PasswordCopy() { Wipe(); }
  void Wipe() {
    if (!text.empty()) explicit_bzero(&text[0], text.size());
    text.clear();
  }
};

const qx::dispatch::QueuePtr& OfflineKeyQueue() {
  static const qx::dispatch::QueuePtr* queue =
      new qx::dispatch::QueuePtr(qx::dispatch::CreateConcurrentQueue("com.quorbel.offlineKeyQueue"));
  return *queue;
}

// User name and password are kept whole or refused: a cut one would sign in as someone else
// or fail for ever.
bool SetAccountText(std::string* field, const char* text, const char* what) {
  if (!QXSettings::KeepsAccountText(text)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: %s refused (not UTF-8 or over %zu bytes)",
          what, QXSettings::kMaxAccountBytes);
    return false;
  }
  *field = text;
  return true;
}

std::string UserFileIn(const std::string& root, const std::string& customer,
                       const std::string& name) {
  std::string c = QXGlobal::FolderName(customer), n = QXGlobal::FolderName(name);
  if (c.empty() || n.empty()) return std::string();
  return root + c + "/" + n + "/" + QXSettings::kFileName;
}

}  // namespace

QXSettings* QXSettings::GetInstance() {
  if (!m_pTHIS) {
    m_pTHIS = new QXSettings();
    m_pTHIS->Load();
  }
  return m_pTHIS;
}

QXSettings::QXSettings() { Reset(); }

void QXSettings::Reset() {
  m_iapId = -1;
  m_centerServerUrl.clear();
  m_autoLogin = 0;
  m_serverUrl.clear();
  m_customer.clear();
  m_name.clear();
  m_pass.clear();
  m_cer.clear();
  m_userId.clear();
  m_bufTime = 30;
  m_rotation = 270;
  m_enableRoom = 0;
  m_newContent = 1;
  m_shake = 1;
  m_autoLoadMore = 1;
  m_playMode = 1;
  m_fullScreenMode = 1;
  m_enterpriseId.clear();
  m_enterpriseTitle.clear();
  m_enterpriseSlogan.clear();
  m_selServer = 0;
  m_xmppJid.clear();
  m_xmppPwd.clear();
  m_xmppHost.clear();
  m_xmppManager.clear();
  m_xmppCaFile.clear();
}

void QXSettings::ResetForTesting() {
  Reset();
  m_offlinePending.clear();
}

std::string QXSettings::GlobalFilePath() const {
  return QXGlobal::TheOne()->GetRootDir().Utf8() + kFileName;
}

std::string QXSettings::UserFilePath() const {
  std::string dir;
  if (!QXGlobal::TheOne()->GetKnownUserDir(&dir)) return std::string();
  return dir + kFileName;
}

bool QXSettings::LoadFile(const std::string& path, const char* const* order, bool global) {
  TiXmlDocument doc;
  if (!LoadDoc(path, &doc)) return false;
  TiXmlElement* root = doc.RootElement();
  bool clearSecret = false;
  for (const char* const* name = order; *name; ++name) {
    TiXmlElement* e = root->FirstChildElement(*name);
    if (!e) continue;
    const char* value = e->Attribute("value");
    if (!value) continue;
    std::string n(*name);
    int iv = 0;
    bool isInt = ParseInt(value, &iv);
    if (n == "iapid") { if (isInt) m_iapId = iv; }
    else if (n == "centerserverurl") m_centerServerUrl = Cut(value, 299);
    else if (n == "xmppcafile") SetXMPPCaFile(value);
    else if (n == "autologin") { if (isInt) m_autoLogin = iv; }
    else if (n == "serverurl") m_serverUrl = Cut(value, 299);
    else if (n == "customer") m_customer = Cut(value, 99);
    else if (n == "name") SetUserName(value);
    else if (n == "pass") { if (*value) { clearSecret = true; SetUserPass(value); } }
    else if (n == "cer") { if (*value) { clearSecret = true; m_cer = Cut(value, 99); } }
    else if (n == "userid") m_userId = Cut(value, 49);
    else if (n == "buftime") { if (isInt) m_bufTime = iv; }
    else if (n == "rotation") { if (isInt) m_rotation = iv; }
    else if (n == "enableroom") { if (isInt) m_enableRoom = static_cast<signed char>(iv); }
    else if (n == "newcontent") { if (isInt) m_newContent = static_cast<signed char>(iv); }
    else if (n == "mshake") { if (isInt) m_shake = static_cast<signed char>(iv); }
    else if (n == "autoloadmore") { if (isInt) m_autoLoadMore = static_cast<signed char>(iv); }
    else if (n == "playmode") { if (isInt) m_playMode = static_cast<signed char>(iv); }
    else if (n == "fullscreenmode") { if (isInt) m_fullScreenMode = static_cast<signed char>(iv); }
  }
  if (global) {
    TiXmlElement* ent = root->FirstChildElement("enterprise");
    if (ent) {
      m_enterpriseId = Cut(ent->Attribute("id"), 19);
      m_enterpriseTitle = Cut(ent->Attribute("title"), 49);
      m_enterpriseSlogan = Cut(ent->Attribute("slogan"), 99);
    } else {
      m_enterpriseId = "qn";
      m_enterpriseTitle.clear();
      m_enterpriseSlogan.clear();
    }
  }
  if (clearSecret && !m_name.empty()) {
    // An older file kept the secrets in the clear: each one the keychain takes is blanked in
    // the file; one it refuses stays there (never lost) until a later load or save moves it.
    qx::Keychain& kc = qx::Keychain::Default();
    std::string key = AccountKey(m_customer, m_name);
    const bool passMoved = m_pass.empty() || kc.Set(kServicePass, key, m_pass) == qx::Keychain::kOk;
    const bool cerMoved = m_cer.empty() || kc.Set(kServiceCer, key, m_cer) == qx::Keychain::kOk;
    if (passMoved) SetValue(root, "pass", std::string());
    if (cerMoved) SetValue(root, "cer", std::string());
    if (!passMoved || !cerMoved)
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: the keychain refused the secrets in %s; they stay there",
            path.c_str());
    if ((passMoved || cerMoved) && !SaveDoc(path, doc))
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: cannot blank secrets in %s", path.c_str());
  }
  return true;
}

void QXSettings::LoadSecrets() {
  if (m_name.empty()) return;
  qx::Keychain& kc = qx::Keychain::Default();
  std::string key = AccountKey(m_customer, m_name), secret;
  if (kc.Get(kServicePass, key, &secret) == qx::Keychain::kOk) SetUserPass(secret.c_str());
  if (kc.Get(kServiceCer, key, &secret) == qx::Keychain::kOk) m_cer = Cut(secret.c_str(), 99);
}

bool QXSettings::Load() {
  bool ok = LoadFile(GlobalFilePath(), kGlobalOrder, true);
  if (!ok) {
    m_customer.clear();
    m_pass.clear();
    m_name.clear();
  }
  if (!m_name.empty()) {
    std::string root = QXGlobal::TheOne()->GetRootDir().Utf8();
    std::string path = UserFileIn(root, m_customer, m_name);
    ok = LoadFile(path, kUserOrder, false);
    LoadSecrets();
  }
  QXNetConnMgr::Instance()->SetConfig(m_iapId);
  return ok;
}

bool QXSettings::Load(const char* customer, const char* name) {
  if (!customer || !*customer || !name || !*name) return false;
  std::string root = QXGlobal::TheOne()->GetRootDir().Utf8();
  std::string path = UserFileIn(root, customer, name);
  if (!LoadFile(path, kAccountOrder, false)) return false;
  // The file belongs to this account whatever its own "customer" says.
  m_customer = Cut(customer, 99);
  SetUserName(name);
  LoadSecrets();
  return true;
}

bool QXSettings::Save() {
  std::string globalPath = GlobalFilePath();
  TiXmlDocument global;
  if (LoadDoc(globalPath, &global)) {
    TiXmlElement* root = global.RootElement();
    SetValue(root, "iapid", m_iapId);
    SetValue(root, "customer", m_customer);
    SetValue(root, "name", m_name);
    if (!SaveDoc(globalPath, global))
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: cannot write %s", globalPath.c_str());
  }
  // A secret the keychain refuses (to keep, or to forget) makes the save fail, and the file's
  // own value for it stays as it was: an older clear one still to move is not blanked away.
  bool passKept = true, cerKept = true;
  if (!m_name.empty()) {
    qx::Keychain& kc = qx::Keychain::Default();
    std::string key = AccountKey(m_customer, m_name);
    auto keep = [&kc, &key](const char* service, const std::string& secret) {
      if (!secret.empty()) return kc.Set(service, key, secret) == qx::Keychain::kOk;
      const int r = kc.Remove(service, key);
      return r == qx::Keychain::kOk || r == qx::Keychain::kNotFound;
    };
    passKept = keep(kServicePass, m_pass);
    if (!passKept) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: keychain refused the password");
    cerKept = keep(kServiceCer, m_cer);
    if (!cerKept) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: keychain refused the certificate");
  }
  std::string userPath = QXGlobal::TheOne()->GetUserDir().Utf8() + kFileName;
  TiXmlDocument user;
  if (!LoadDoc(userPath, &user)) return false;
  TiXmlElement* root = user.RootElement();
  SetValue(root, "buftime", m_bufTime);
  SetValue(root, "rotation", m_rotation);
  SetValue(root, "enableroom", m_enableRoom);
  SetValue(root, "newcontent", m_newContent);
  SetValue(root, "mshake", m_shake);
  SetValue(root, "autoloadmore", m_autoLoadMore);
  SetValue(root, "playmode", m_playMode);
  SetValue(root, "fullscreenmode", m_fullScreenMode);
  SetValue(root, "customer", m_customer);
  SetValue(root, "serverurl", m_serverUrl);
  if (passKept) SetValue(root, "pass", std::string());  // the keychain holds it
  if (cerKept) SetValue(root, "cer", std::string());    // likewise
  SetValue(root, "userid", m_userId);
  SetValue(root, "autologin", m_autoLogin);
  return SaveDoc(userPath, user) && passKept && cerKept;
}

bool QXSettings::InstallGlobalFile() {
  std::string path = GlobalFilePath();
  std::string bytes;
  if (qx::ReadWholeFile(path, &bytes, kMaxFileBytes)) return true;
  std::string source = qx::Bundle::Main().PathForResource("quorbel", "cfg");
  if (source.empty() || !qx::ReadWholeFile(source, &bytes, kMaxFileBytes)) return false;
  return qx::WriteFileAtomically(path, bytes, 0600);
}

bool QXSettings::InstallUserFile() {
  std::string path = UserFilePath();
  if (path.empty()) return false;
  std::string bytes;
  if (qx::ReadWholeFile(path, &bytes, kMaxFileBytes)) return true;
  if (!qx::ReadWholeFile(GlobalFilePath(), &bytes, kMaxFileBytes)) return false;
  return qx::WriteFileAtomically(path, bytes, 0600);
}

bool QXSettings::DeleteCache() { return QXGlobal::TheOne()->ClearCache(); }

bool QXSettings::Logout() {
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  return true;
}

bool QXSettings::LogoutWithClearSid() {
  QXGlobal::TheOne()->SetSessionID(QXString(""));
  m_xmppJid.clear();
  m_xmppPwd.clear();
  m_xmppHost.clear();
  m_xmppManager.clear();
  Save();
  return true;
}

bool QXSettings::KeepsAccountText(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  return text && n <= kMaxAccountBytes && IsValidUtf8(text, n);
}

bool QXSettings::SetUserName(const char* name) { return SetAccountText(&m_name, name, "user name"); }

bool QXSettings::SetUserPass(const char* pass) { return SetAccountText(&m_pass, pass, "password"); }

void QXSettings::SetUserId(const char* v) { m_userId = Cut(v, 49); }
void QXSettings::SetCustomer(const char* v) { m_customer = Cut(v, 99); }
void QXSettings::SetServerUrl(const char* v) { m_serverUrl = Cut(v, 299); }
void QXSettings::SetCenterServerUrl(const char* v) { m_centerServerUrl = Cut(v, 299); }
void QXSettings::setCer(const char* v) { m_cer = Cut(v, 99); }

void QXSettings::SetXMPPCaFile(const char* v) {
  // A cut path would name another file: one too long is refused and logged.
  size_t n = v ? std::strlen(v) : 0;
  if (n > kMaxPathBytes) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: XMPP CA file path over %zu bytes refused",
          kMaxPathBytes);
    return;
  }
  m_xmppCaFile = v ? v : "";
}

bool QXSettings::RememberOfflinePassword(const char* password) {
  if (m_name.empty() || !password) return false;
  std::string account = AccountKey(m_customer, m_name);
  uint64_t serial = ++m_offlineSerial;
  m_offlinePending[account] = serial;
  // The worker gets values only: the settings may change, or the process end, before it does.
  qx::dispatch::Async(OfflineKeyQueue(), [account, serial, copy = PasswordCopy(password)]() mutable {
    qx::SaltedHash record = qx::PasswordHash::DeriveSalted(copy.text);
    copy.Wipe();
    std::string text = record.hash.empty() ? std::string() : qx::PasswordHash::Encode(record);
    qx::dispatch::AsyncMain([account, serial, text] {
      QXSettings::GetInstance()->StoreOfflineRecord(account, serial, text);
    });
  });
  return true;
}

void QXSettings::StoreOfflineRecord(const std::string& account, uint64_t serial,
                                    const std::string& record) {
  auto it = m_offlinePending.find(account);
  if (it == m_offlinePending.end() || it->second != serial) return;  // superseded
  m_offlinePending.erase(it);
  if (record.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: offline key could not be derived");
  } else if (qx::Keychain::Default().Set(kServiceOffline, account, record) != qx::Keychain::kOk) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "settings: keychain refused the offline key");
  }
}

bool QXSettings::CheckOfflinePassword(const char* customer, const char* name,
                                      const char* password) {
  if (!customer || !name || !*name || !password) return false;
  std::string text;
  if (qx::Keychain::Default().Get(kServiceOffline, AccountKey(Cut(customer, 99), name), &text) !=
      qx::Keychain::kOk)
    return false;
  qx::SaltedHash record;
  return qx::PasswordHash::Decode(text, &record) && qx::PasswordHash::Verify(password, record);
}
