// Parameters are built as std::string from percent-encoded values, so a long user name or
// token is sent whole instead of being cut to a fixed buffer.
#include "libs/business_model/account/qxaccount.h"

#include <tinyxml.h>

#include <cstring>

#include "libs/business_model/account/qxloginreply.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxstring.h"

namespace {

// A null password is digested as an empty one.
std::string Digest(const char* password) { return QXGlobal::EncryptPass(password ? password : "").Utf8(); }
// Building a std::string from a null pointer is undefined, so null arguments become empty values
// here.
std::string Text(const char* text) { return text ? text : ""; }

// The server would take a new password the settings cannot keep; the account would then be
// locked out of its own saved log-in, so such a change is never sent.
bool Keepable(const char* password) {
  size_t n = password ? std::strlen(password) : 0;
  return password && n <= QXSettings::kMaxAccountBytes && IsValidUtf8(password, n);
}

}  // namespace

QXAccountAction::~QXAccountAction() = default;

// The session is made once and reused by later commands; it reports back to this object through
// OnSessionCmd.
void QXAccountAction::Send(unsigned int no, const std::string& params) {
  if (!m_session) m_session = std::make_unique<QXSession>(this);
  m_session->Command(no, QXString(params.c_str()));
}

// False covers a null document, one without a root, and an "errno" that is missing or not a
// number; callers test this before they use the value.
bool QXAccountAction::ReplyErrno(TiXmlDocument* doc, int* value) {
  const TiXmlElement* root = doc ? doc->RootElement() : nullptr;
  return root && root->QueryIntAttribute("errno", value) == TIXML_SUCCESS;
}

// ResultOf runs even without a listener, because it may have effects of its own, such as storing a
// new password. It runs first, so those effects are complete when the listener is told.
void QXAccountAction::OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  int result = ResultOf(no, code, doc);
  if (m_listener) m_listener->OnRequestFinish(m_userData, result);
}

void QXFeedback::CommitFeedback(const char* suggestion, const char* mode) {
  // The values are encoded one by one and the "&" is added outside, so an "&" typed in the
  // suggestion cannot split the parameters.
  Send(500, QXGlobal::Param("suggestion", Text(suggestion)) + "&" + QXGlobal::Param("mode", Text(mode)));
}

int QXFeedback::ResultOf(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  // The session code is judged before the document, which is read only when the code is 0.
  if (code == SESSION_OFFLINE) return 8;
  if (code != 0) return -1;
  int err = -1;
  if (no != 500 || !ReplyErrno(doc, &err)) return -1;
  if (err == 0) return 0;
  // The server's number goes to the log only; the listener hears -1 whichever it was.
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "send feedback failed %d", err);
  return -1;
}

// The listener is called from inside Commit or ChangePWD, before they return, so the user data
// must be set beforehand.
bool QXResetPassword::Refuse(const char* newPassword) {
  if (Keepable(newPassword)) return false;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "modify pass: new password refused (not UTF-8 or over %zu bytes)",
        QXSettings::kMaxAccountBytes);
  if (m_listener) m_listener->OnRequestFinish(m_userData, -1);
  return true;
}

void QXResetPassword::Commit(const char* oldPassword, const char* newPassword) {
  if (Refuse(newPassword)) return;
  // Only digests are sent, so the typed password is kept here until the reply, when Apply needs it
  // for the settings.
  m_newPassword = Text(newPassword);
  Send(110, QXGlobal::Param("loginname", QXSettings::GetInstance()->GetUserName()) + "&" +
                QXGlobal::Param("oldpwd", Digest(oldPassword)) + "&" +
                QXGlobal::Param("newpwd", Digest(newPassword)));
}

// Unlike Commit, takes the log-in name from the caller and proves the change with the SMS code
// instead of the old password.
void QXResetPassword::ChangePWD(const char* loginName, const char* smsCode, const char* newPassword) {
  if (Refuse(newPassword)) return;
  m_newPassword = Text(newPassword);
  Send(111, QXGlobal::Param("loginname", Text(loginName)) + "&" + QXGlobal::Param("sms", Text(smsCode)) + "&" +
                QXGlobal::Param("newpwd", Digest(newPassword)));
}

// Wraps Apply so that the kept password is wiped on each of its return paths, failures included.
int QXResetPassword::ResultOf(unsigned int, unsigned int code, TiXmlDocument* doc) {
  int result = Apply(code, doc);
  // The settings hold the password from here on; this copy has served.
  if (!m_newPassword.empty()) explicit_bzero(&m_newPassword[0], m_newPassword.size());
  // clear() alone would reset the length and could leave the characters in memory, hence the
  // overwrite before it.
  m_newPassword.clear();
  return result;
}

int QXResetPassword::Apply(unsigned int code, TiXmlDocument* doc) {
  if (code == SESSION_OFFLINE) return 8;
  // A failed session gives 2, while a reply that is unreadable or carries a non-zero errno gives
  // -1.
  if (code != 0) return 2;
  int err = -1;
  if (!ReplyErrno(doc, &err)) return -1;
  if (err != 0) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "modify pass failed %d", err);
    return -1;
  }
  QXSettings* settings = QXSettings::GetInstance();
  // The server has already accepted the change here; a false return reports -1 and skips both the
  // save and the offline derivation. Keepable tests length and encoding before sending for this
  // reason.
  if (!settings->SetUserPass(m_newPassword.c_str())) return -1;
  settings->Save();
  // Derived on a worker; a sign-in's older derivation for this account can no longer land.
  settings->RememberOfflinePassword(m_newPassword.c_str());
  return 0;
}

void QXRetrievePass::FindPWD(const char* loginName, const char* phone, const char* smsCode) {
  Send(121, QXGlobal::Param("loginname", Text(loginName)) + "&" + QXGlobal::Param("phone", Text(phone)) + "&" +
                QXGlobal::Param("sms", Text(smsCode)));
}

// Being offline has no result of its own here: any non-zero session code gives -1. An errno of 0
// also passes through MapLoginErrno.
int QXRetrievePass::ResultOf(unsigned int no, unsigned int code, TiXmlDocument* doc) {
  int err = -1;
  if (code != 0 || no != 121 || !ReplyErrno(doc, &err)) return -1;
  return QXLoginReply::MapLoginErrno(err);
}

// Cancels while the object is still a QXDeviceToKen and its session still exists; by the time the
// base destructor runs, this class's ResultOf can no longer be reached.
QXDeviceToKen::~QXDeviceToKen() {
  if (m_session) m_session->Cancel();
}

void QXDeviceToKen::SendDeviceToKen(const char* token) { Send(8, QXGlobal::Param("devicetoken", Text(token))); }

int QXDeviceToKen::ResultOf(unsigned int, unsigned int code, TiXmlDocument* doc) {
  int err = -1, no = 0;
  if (code != 0 || !ReplyErrno(doc, &err) || err != 0) return -1;
  // ReplyErrno has succeeded, so the document and its root are known not to be null.
  const TiXmlElement* root = doc->RootElement();
  // An errno of 0 is not enough: the reply must also name command 8, so a missing "no" or a "no"
  // of 9 gives -1.
  return root->QueryIntAttribute("no", &no) == TIXML_SUCCESS && no == 8 ? 0 : -1;
}
