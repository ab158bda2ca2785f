// The session: one command's road from URL to checked XML reply.
//
// Design: the command's own request (method, body, form) is kept in m_cmdReq for its whole
// life, and the log-in request has a header of its own, so a command re-sent after an
// automatic log-in goes out exactly as it was started. An automatic log-in is tried once per
// command; a refusal, or a second expiry, ends the command with SESSION_LOGIN_REFUSED, and a
// kick-out or relogin verdict on it also reaches QXGlobalListener as the command's own would
// (a saved password that no longer works must bring the user back to the log-in screen).
// A verdict never replaces the owner's answer: the owner hears its command end once (with
// the reply, or 720), then the global listener hears the verdict, so no screen waits for an
// answer that went elsewhere. Every ending goes through Finish, which leaves the sequence,
// then hands the end to the owner last, through QxSessionMid.
#include "libs/business_model/qxsession.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsessionsequence.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/network/qxurl.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxxmlguard.h"
#include "libs/tools/qxversion.h"

namespace {

// Commands served by the centre server, always without a session id.
bool IsCentreCommand(unsigned int no) { return no == 9 || no == 10 || no == 111 || no == 121; }
// Commands whose -10 is the owner's business (a refused password), not a relogin verdict.
bool OwnsMinusTen(unsigned int no) { return no == 100 || no == 110 || no == 121; }

constexpr int kMaxWapRetries = 3;  // a carrier page that never goes away must not loop

std::string Enc(const std::string& s) { return QXGlobal::EncodeString(s); }

// A content length is digits only (surrounding spaces trimmed); -1 when it is not.
long long ParseLength(const std::string& text) {
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return -1;
  std::string digits = text.substr(b, e - b + 1);
  if (digits.empty() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::strtoll(digits.c_str(), nullptr, 10);
}

}  // namespace

QXSession::QXSession(IMNotifySession* owner)
    : m_owner(owner), m_http(new QXHttpC(this, 1)) {}

QXSession::~QXSession() {
  if (!m_seqKey.empty()) QXSessionSequence::GetInstance()->Remove(this);
  m_http.reset();
}

bool QXSession::Start(unsigned int no, const char* params) {
  IMNotifySession* owner = m_owner;
  if (QXGlobal::TheOne()->IsOffline()) {
    QxSessionMid(no, SESSION_OFFLINE, nullptr, owner).run();
    return false;
  }
  if (m_cmd != 0) {
    // The command in flight goes on and still counts as running.
    QxSessionMid(no, SESSION_BUSY, nullptr, owner).run();
    return false;
  }
  m_running = true;
  m_cmd = no;
  m_params = params ? params : "";
  m_loggedInFor = false;
  m_wapRetries = 0;
  return true;
}

void QXSession::PrepareHeader(QXHTTPReqHeader& header, QXHTTPReqHeader::_TYPE type) {
  header.Clean();
  header.SetType(type);
  header.CreateDefault();
  header.AddValue(QXString(L"Accept"), QXString(L"text/html,application/xml"));
  header.AddValue(QXString(L"Accept-Charset"), QXString(L"utf-8"));
}

void QXSession::Command(unsigned int no, const QXString& params) {
  if (!Start(no, params.Utf8().c_str())) return;
  PrepareHeader(m_cmdReq, QXHTTPReqHeader::HTTP_GET);
  Command();
}

void QXSession::CommandPost(unsigned int no, const char* params, const char* data, int len) {
  if (!Start(no, params)) return;
  PrepareHeader(m_cmdReq, QXHTTPReqHeader::HTTP_POST);
  m_cmdReq.SetPostData(data, len);
  Command();
}

void QXSession::CommandPost(unsigned int no, const char* params, QXList<FormData> form,
                            const char* key) {
  if (!Start(no, params)) return;
  PrepareHeader(m_cmdReq, QXHTTPReqHeader::HTTP_POST);
  m_cmdReq.SetFormPostData(form);
  if (key && *key) {
    m_seqKey = key;
    QXSessionSequence::GetInstance()->Append(this);
    return;
  }
  Command();
}

void QXSession::Command() {
  if (m_cmd == 0) return;
  QXSettings* settings = QXSettings::GetInstance();
  std::string base, sid;
  if (IsCentreCommand(m_cmd)) {
    base = settings->GetCenterServerUrl();
  } else {
    base = settings->GetServerUrl();
    QXNetConnMgr::Instance()->SetLearningServer(base);
    QXString s;
    if (QXGlobal::TheOne()->GetSessionID(s)) {
      sid = s.Utf8();
    } else if (m_cmd != 120) {
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession GetSessionID failed");
      AutoLogIn(false);
      return;
    }
  }
  std::string url = base + "?sid=" + Enc(sid) + "&no=" + std::to_string(m_cmd);
  if (!m_params.empty()) url += "&" + m_params;
  url += "&ver=" + std::to_string(kProtocolVersion);
  m_inLogIn = false;
  Send(m_cmdReq, url);
}

void QXSession::AutoLogIn(bool fromSettings) {
  if (m_loggedInFor) {
    // One automatic log-in per command: the server keeps refusing this account.
    Finish(SESSION_LOGIN_REFUSED, nullptr, true);
    return;
  }
  m_loggedInFor = true;
  if (fromSettings || m_name.empty()) {
    QXSettings* s = QXSettings::GetInstance();
    m_eid = s->GetCustomer();
    m_name = s->GetUserName();
    m_pwd = s->GetUserPass();
    m_userId = s->GetUserId();
    m_sms.clear();
  }
  LogIn();
}

void QXSession::LogIn(const char* eid, const char* name, const char* pwd, const char* userid,
                      const char* sms, bool keep) {
  m_running = true;
  m_eid = eid ? eid : "";
  m_name = name ? name : "";
  m_pwd = pwd ? pwd : "";
  m_userId = userid ? userid : "";
  m_sms = sms ? sms : "";
  if (!keep) {
    m_cmd = kLogInCommand;
    m_params.clear();
    m_loggedInFor = false;
    m_wapRetries = 0;
  }
  LogIn();
}

void QXSession::LogIn() {
  QXGlobal* g = QXGlobal::TheOne();
  const TSystemInfo* info = g->SystemInfo();
  QXSettings* s = QXSettings::GetInstance();
  std::string url = std::string(s->GetCenterServerUrl()) + "?no=" +
                    std::to_string(kLogInCommand) +
                    "&os=" + std::to_string(QXVersion::SystemVersion()->m_nPlatID) +
                    "&ver=" + std::to_string(kProtocolVersion) +
                    "&wh=" + std::to_string(info->m_nWidth) + "X" + std::to_string(info->m_nHeight) +
                    "&eid=" + Enc(m_eid) + "&loginname=" + Enc(m_name) +
                    "&pwd=" + Enc(QXGlobal::EncryptPass(m_pwd.c_str()).Utf8()) +
                    "&userid=" + Enc(m_userId) + "&lang=" + Enc(info->m_szLang) +
                    "&accept=" + Enc(info->m_szAccept) + "&sms=" + Enc(m_sms) +
                    "&cer=" + Enc(s->GetCer());
  PrepareHeader(m_loginReq, QXHTTPReqHeader::HTTP_GET);
  m_inLogIn = true;
  Send(m_loginReq, url);
}

void QXSession::Send(QXHTTPReqHeader& header, const std::string& url) {
  m_wapRetries = 0;
  if (!header.SetUrl(QXString(url.c_str()))) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession bad url %s",
          QXLogger::MaskSecrets(url.c_str()).c_str());
    Finish(SESSION_FAILED, nullptr, true);
    return;
  }
  m_http->Request(header);
}

void QXSession::OnResponse(unsigned int ret, const QXHTTPRspHeader* rsp) {
  if (m_cmd == 0) return;
  if (ret != 0 || !rsp) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnResponse ret %d error", ret);
    Finish(ret ? ret : SESSION_FAILED, nullptr, true);
    return;
  }
  int status = rsp->GetHttpReturn();
  if (status != 200 && status != 206) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnResponse http ret %d error", status);
    Finish(static_cast<unsigned int>(status), nullptr, true);
    return;
  }
  QXString value;
  if (rsp->GetValue(QXString(L"content-type"), value) &&
      value.Find(L"text/vnd.wap.wml") >= 0) {
    if (++m_wapRetries <= kMaxWapRetries) {
      m_http->Request();  // a carrier's interstitial page: ask again
      return;
    }
    Finish(SESSION_FAILED, nullptr, true);
    return;
  }
  QXString length;
  if (!rsp->GetValue(QXString(L"content-length"), length)) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnResponse no content-length");
    Finish(SESSION_BAD_REPLY, nullptr, true);
    return;
  }
  long long len = ParseLength(length.Utf8());
  if (len > kMaxBody) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnResponse %lld too large", len);
    Finish(SESSION_BAD_REPLY, nullptr, true);
    return;
  }
  if (len < 1) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnResponse content-length is %s, not valid",
          length.Utf8().c_str());
    Finish(SESSION_BAD_REPLY, nullptr, true);
    return;
  }
  m_bodyLen = static_cast<int>(len);
  m_body.reset(new char[m_bodyLen + 1]);
  m_http->Read(m_body.get(), m_bodyLen);
}

void QXSession::OnRead(unsigned int ret, int len) {
  if (m_cmd == 0 || !m_body) return;
  if (ret != 0) {
    Finish(ret, nullptr, true);
    return;
  }
  if (len != m_bodyLen) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnRead body ended at %d of %d", len, m_bodyLen);
    Finish(SESSION_FAILED, nullptr, true);
    return;
  }
  m_body[len] = '\0';
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_T, "\nbuf :%s\n", QXLogger::MaskSecrets(m_body.get()).c_str());
  std::unique_ptr<TiXmlDocument> doc(new TiXmlDocument());
  int no = 0, err = 0;
  unsigned int code = CheckReply(m_body.get(), doc.get(), &no, &err);
  m_body.reset();
  if (code != SESSION_OK) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnRead %d reply refused: %u", m_cmd, code);
    Finish(code, nullptr, true);
    return;
  }
  TiXmlElement* root = doc->RootElement();
  bool verdict = err == -4 || (err == -10 && !OwnsMinusTen(m_cmd));
  if (m_inLogIn && m_cmd != kLogInCommand) {
    // The automatic log-in made for the command in flight: success sends that command again;
    // a verdict goes where the command's own would; any other answer (-2 included) fails the
    // command, with no second attempt.
    if (no == kLogInCommand && err == 0) {
      StoreSessionId(root);
      Command();
    } else if (verdict) {
      // The owner hears its failure once (no screen waits); the verdict still goes where the
      // command's own would. Finish may delete us: only locals after it.
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "QXSession automatic log-in for %d refused: %d", m_cmd,
            err);
      QXGlobalListener* listener = QXGlobalListener::GetListener();
      Finish(SESSION_LOGIN_REFUSED, nullptr, true);
      if (listener) listener->OnKicked(err);
    } else {
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "QXSession automatic log-in for %d refused: %d", m_cmd,
            err);
      Finish(SESSION_LOGIN_REFUSED, nullptr, true);
    }
    return;
  }
  if (no == kLogInCommand && err == 0) {
    StoreSessionId(root);
  } else if (err == -2 && m_cmd != kLogInCommand) {
    QXGlobal::TheOne()->SetSessionID(QXString(""));
    AutoLogIn(true);
    return;
  } else if (verdict) {
    Kick(err, doc.get());
    return;
  } else if (err != 0) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "QXSession::pConf cmd %d err %d notify %p", no, err,
          static_cast<void*>(m_owner));
  }
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_I, "QXSession::OnSessionCmd %d return %d xml %p", m_cmd, 0,
        static_cast<void*>(doc.get()));
  Finish(SESSION_OK, doc.get(), true);
}

unsigned int QXSession::CheckReply(const char* body, TiXmlDocument* doc, int* no, int* err) {
  if (!qx::ParseXml(doc, body)) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, doc->RootElement() ? "QXSession::OnRead wrong xml"
                                                            : "QXSession::OnRead xml no root");
    return SESSION_BAD_REPLY;
  }
  TiXmlElement* root = doc->RootElement();
  if (root->QueryIntAttribute("no", no) != TIXML_SUCCESS) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnRead xml no RetID");
    return SESSION_FAILED;
  }
  if (root->QueryIntAttribute("errno", err) != TIXML_SUCCESS) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnRead no attritute errno");
    return SESSION_BAD_REPLY;
  }
  return SESSION_OK;
}

void QXSession::StoreSessionId(TiXmlElement* root) {
  const char* sid = root->Attribute("sid");
  QXGlobal::TheOne()->SetSessionID(QXString(sid ? sid : ""));
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_I, "server longin sid is %s", sid && *sid ? "***" : "");
}

void QXSession::Kick(int err, TiXmlDocument* doc) {
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "QXSession %d: verdict %d", m_cmd, err);
  // The owner reads the errno from the reply as it reads any refusal. Finish may delete us:
  // only locals after it.
  QXGlobalListener* listener = QXGlobalListener::GetListener();
  Finish(SESSION_OK, doc, true);
  if (listener) listener->OnKicked(err);
}

void QXSession::OnSend(unsigned int ret, int len) {
  (void)len;
  if (ret == 0 || m_cmd == 0) return;
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXSession::OnSend ret %d error", ret);
  Finish(ret, nullptr, true);
}

void QXSession::EndState(bool cancelTransfer) {
  m_cmd = 0;
  m_params.clear();
  m_running = false;
  m_inLogIn = false;
  m_loggedInFor = false;
  m_body.reset();
  if (cancelTransfer) m_http->Cancel();
  if (!m_seqKey.empty()) {
    QXSessionSequence::GetInstance()->Remove(this);
    m_seqKey.clear();
  }
}

void QXSession::Finish(unsigned int code, TiXmlDocument* doc, bool notify) {
  unsigned int no = m_cmd;
  IMNotifySession* owner = m_owner;
  EndState(doc == nullptr);
  if (notify) QxSessionMid(no, code, doc, owner).run();  // last: the owner may delete us
}

void QXSession::Cancel() { EndState(true); }
