// Log-in. The password travels only as its digest inside the request the session builds (its
// log lines are masked); the settings keep the password and certificate in the keychain, and
// offline log-in checks a salted slow digest. The SMS request runs on a session of its own so
// a log-in never silently cancels it.
#include "libs/business_model/account/qxlogin.h"

#include <sqlite3.h>
#include <strings.h>
#include <tinyxml.h>

#include <cstring>

#include "libs/business_model/account/qxloginreply.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxfile.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/fileio.h"

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

void InstallDefaultIcon() {
  std::string target = QXGlobal::TheOne()->GetRootDir().Utf8() + "defaulticon.png";
  if (QXFile::FileExist(QXString(target.c_str()))) return;
  std::string bytes;
  std::string source = qx::Bundle::Main().PathForResource("defaulticon", "png");
  if (source.empty() || !qx::ReadWholeFile(source, &bytes, 16u << 20)) return;
  qx::WriteFileAtomically(target, bytes, 0600);
}

}  // namespace

QXLogin::QXLogin(IMLoginListener* listener) : m_listener(listener) {
  QXSettings* settings = QXSettings::GetInstance();
  settings->InstallGlobalFile();
  settings->Load();
  InstallDefaultIcon();
  QXGlobal::TheOne()->SystemInfo();
  SetTableName(QXEnterpriseStore::kEnterpriseTable);
  sqlite3* db = CheckRootTable();
  if (db) DoCreate(db);
  DoGetCacheItems(db);
}

QXLogin::~QXLogin() {
  m_smsSession.reset();
  m_listener = nullptr;
}

void QXLogin::Login(const char* enterpriseId, const char* userName, const char* password, const char* userId,
                    signed char autoLogin, const char* smsCode) {
  if (m_busy) return;
  // A name or password the settings could not keep whole is refused before anything changes:
  // half an account stored would be the next start's account.
  if (!QXSettings::KeepsAccountText(OrEmpty(userName)) ||
      !QXSettings::KeepsAccountText(OrEmpty(password))) {
    if (m_listener) m_listener->OnLogin(m_pUserData, -10, 0);
    return;
  }
  m_busy = true;
  QXGlobal* global = QXGlobal::TheOne();
  global->SetOffline(0);
  QXSettings* settings = QXSettings::GetInstance();
  settings->SetCustomer(OrEmpty(enterpriseId));
  settings->SetUserName(OrEmpty(userName));
  settings->SetUserPass(OrEmpty(password));
  settings->SetUserId(OrEmpty(userId));
  settings->SetAutoLogin(autoLogin);
  settings->Save();
  global->SetUserStatus(1);
  Session()->LogIn(OrEmpty(enterpriseId), OrEmpty(userName), OrEmpty(password), OrEmpty(userId), OrEmpty(smsCode), false);
}

void QXLogin::ForgetPreviousUser() {
  QXDBHelper::GetInstance(1)->CloseConnection();
  // The lists that live in the user database follow the user who has just signed in.
  QXFavorites::GetInstance()->LoadFromDB();
  QXCourseDownload::GetInstance()->LoadFromFile();
  QXQACategory::GetInstance()->ClearTree();
}

void QXLogin::LoginOffline(const char* enterpriseId, const char* userName, const char* password,
                           signed char autoLogin) {
  QXSettings* settings = QXSettings::GetInstance();
  // The folder of an account keeps the enterprise id as first typed; an id typed in other
  // letter case names the same account.
  settings->Load();
  std::string account = OrEmpty(enterpriseId);
  if (strcasecmp(settings->GetCustomer(), account.c_str()) == 0) account = settings->GetCustomer();
  if (!settings->Load(account.c_str(), OrEmpty(userName))) {
    m_busy = false;
    if (m_listener) m_listener->OnLogin(m_pUserData, -10, 0);
    return;
  }
  m_busy = false;
  bool match = std::strcmp(settings->GetUserName(), OrEmpty(userName)) == 0 &&
               QXSettings::CheckOfflinePassword(account.c_str(), OrEmpty(userName), OrEmpty(password));
  if (!match) {
    if (m_listener) m_listener->OnLogin(m_pUserData, -10, 0);
    return;
  }
  QXGlobal::TheOne()->SetOffline(1);
  settings->SetAutoLogin(autoLogin);
  settings->Save();
  ForgetPreviousUser();
  if (m_listener) m_listener->OnLogin(m_pUserData, 0, 0);
}

bool QXLogin::RequestSMSCode(const char* userName, const char* enterpriseId, const char* password,
                             const char* phone, const char* type) {
  if (!m_smsSession) m_smsSession = std::make_unique<QXSession>(this);
  if (m_smsSession->IsRunning()) return false;
  std::string params = QXGlobal::Param("loginname", OrEmpty(userName)) + "&" +
                       QXGlobal::Param("eid", OrEmpty(enterpriseId)) + "&" +
                       QXGlobal::Param("pwd", QXGlobal::EncryptPass(OrEmpty(password)).Utf8()) + "&" +
                       QXGlobal::Param("phone", OrEmpty(phone)) + "&" + QXGlobal::Param("type", OrEmpty(type));
  m_smsSession->Command(kSmsCommand, QXString(params.c_str()));
  return true;
}

bool QXLogin::isFirstLogin(const char*) { return QXSettings::GetInstance()->GetCer()[0] == '\0'; }
const char* QXLogin::GetUserName() { return QXSettings::GetInstance()->GetUserName(); }
const char* QXLogin::GetPassWord() { return QXSettings::GetInstance()->GetUserPass(); }
signed char QXLogin::GetAutoLogin() { return QXSettings::GetInstance()->GetAutoLogin(); }

bool QXLogin::GetEnterpriseInfo(QXEnterpriseInfo& info) {
  if (info.id[0] == '\0') return true;
  int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    QXEnterpriseInfo cached;
    if (GetItem(i, cached) && strcasecmp(cached.id, info.id) == 0) {
      info = cached;
      break;
    }
  }
  return true;
}

bool QXLogin::GetImagesItem(int index, TADImages& image) const {
  if (index < 0 || index >= m_images.size()) return false;
  image = m_images.at(index);
  return true;
}

bool QXLogin::DoCreate(sqlite3* db) { return QXEnterpriseStore::CreateTables(db, true); }

bool QXLogin::DoGetCacheItems(sqlite3* db) {
  std::vector<QXEnterpriseInfo> enterprises;
  std::vector<QXAdvertRow> adverts;
  if (db) QXEnterpriseStore::LoadEnterprises(db, &enterprises);
  bool read = db && QXEnterpriseStore::LoadAdverts(db, &adverts);
  QXEnterpriseStore::PutCurrentFirst(&adverts, QXSettings::GetInstance()->GetCustomer());
  QXAutoLock lock(m_lock);
  m_items.clear();
  for (const QXEnterpriseInfo& e : enterprises) m_items.append(e);
  m_images.clear();
  for (const QXAdvertRow& a : adverts) m_images.append(a.image);
  return read;
}

void QXLogin::StoreEnterprise(const TiXmlElement* element) {
  QXEnterpriseInfo info;
  std::memset(&info, 0, sizeof info);
  std::vector<TADImages> images;
  QXLoginReply::ReadEnterprise(element, &info, &images);
  sqlite3* db = CheckRootTable();
  if (!db) return;
  if (!QXDBHelper::Exec(db, "BEGIN TRANSACTION")) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Failed to begin transaction: %s", sqlite3_errmsg(db));
    return;
  }
  // Each image replaces the enterprise's previous one: the row keeps the reply's last image.
  bool ok = true;
  for (const TADImages& image : images) ok = QXEnterpriseStore::SaveAdvert(db, info.id, image) && ok;
  ok = QXEnterpriseStore::SaveEnterprise(db, info) && ok;
  if (!ok || !QXDBHelper::Exec(db, "COMMIT TRANSACTION;")) {
    QXDBHelper::Exec(db, "ROLLBACK TRANSACTION");
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "COMMIT TRANSACTION failed.error:%s", sqlite3_errmsg(db));
  }
  DoGetCacheItems(db);
}

int QXLogin::OnLoginReply(TiXmlDocument* doc, int* hasNewVersion) {
  TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  int err = 0;
  if (!root || root->QueryIntAttribute("errno", &err) != TIXML_SUCCESS) return 7;
  if (err != 0) return QXLoginReply::MapLoginErrno(err);
  QXGlobal* global = QXGlobal::TheOne();
  QXSettings* settings = QXSettings::GetInstance();
  global->SetUserStatus(1);
  *hasNewVersion = QXLoginReply::ApplyAccount(root);
  // The reply may name the user otherwise than typed: the file is installed for the name it
  // settled on, or what the reply set would not be there at the next start.
  std::string userFile = global->GetUserDir().Utf8() + QXSettings::kFileName;
  if (!QXFile::FileExist(QXString(userFile.c_str())) && settings->InstallUserFile()) settings->Save();
  if (const TiXmlElement* enterprise = root->FirstChildElement("enterprise")) StoreEnterprise(enterprise);
  // The slow digest is derived on a worker: the listener hears of the sign-in at once and the
  // offline record lands a little later.
  settings->RememberOfflinePassword(settings->GetUserPass());
  ForgetPreviousUser();
  if (const TiXmlElement* push = root->FirstChildElement("pushinfo"))
    QXMyInfo::GetInstance()->UpdatePushInfo(OrEmpty(push->Attribute("tags")), OrEmpty(push->Attribute("uid")));
  return 0;
}

void QXLogin::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  if (no == kSmsCommand) {
    int result;
    if (code != 0) {
      result = code == SESSION_NO_NETWORK ? 1 : 2;
    } else {
      const TiXmlElement* root = doc ? doc->RootElement() : nullptr;
      int err = 0;
      bool has = root && root->QueryIntAttribute("errno", &err) == TIXML_SUCCESS;
      result = QXLoginReply::MapSmsErrno(has, err);
    }
    if (m_listener) m_listener->OnSMSCode(m_pUserData, result);
    return;
  }
  int hasNewVersion = 0;
  int result;
  if (code != 0 || no != kLogInCommand)
    result = code != 0 ? QXLoginReply::MapSessionCode(code) : 2;
  else
    result = OnLoginReply(doc, &hasNewVersion);
  m_busy = false;
  if (m_listener) m_listener->OnLogin(m_pUserData, result, hasNewVersion);
}
