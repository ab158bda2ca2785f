// QXSession: one numbered command at a time between its owner and the learning or centre
// server: URL and headers, the HTTP transfer, the reply checks, automatic log-in, and the
// server's kick-out and relogin verdicts handed to QXGlobalListener.
#pragma once
#include <memory>
#include <string>

#include "libs/network/qxhttpc.h"
#include "libs/tools/qxlist.h"
#include "libs/tools/qxstring.h"

class TiXmlDocument;
class TiXmlElement;

/// Transport and session codes an owner receives.
enum : unsigned int {
  SESSION_OK = 0,
  SESSION_FAILED = 704,          // transfer failed; or a reply root without "no"
  SESSION_NO_NETWORK = 711,
  SESSION_TIMEOUT = 715,         // waiting, sending or reading
  SESSION_OFFLINE = 719,         // the client works offline; nothing was sent
  SESSION_LOGIN_REFUSED = 720,   // the automatic log-in for this command was refused
  SESSION_BUSY = 800,            // another command is in flight; this one was not sent
  SESSION_BAD_REPLY = 801,       // content length missing or outside 1..204,800, bad XML
                                 // (or nested too deep), no root, no "errno"
  // any other value: the HTTP status when it is neither 200 nor 206
};

/// The owner's side. Calls come on the main run loop.
class IMNotifySession {
 public:
  /// code 0 with the parsed reply in doc, or a failure code with doc null. The document
  /// belongs to the session and goes away when this returns. The session is idle again
  /// here, so the owner may send its next command (or delete the session) from inside.
  virtual void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) = 0;

 protected:
  ~IMNotifySession() = default;
};

/// Main thread only. Exactly one OnSessionCmd per started command unless it is cancelled.
/// When its reply (or the reply to the automatic log-in made for it) carries errno -4
/// (always) or -10 (commands other than 100, 110, 121), that verdict also goes to
/// QXGlobalListener::OnKicked, once, right after the owner has heard the command end (code 0
/// with the reply, or 720 for the log-in's). A command without a session id is preceded by
/// one log-in (command 100) and sent again with its method, body and form; any other refusal
/// of that log-in ends it with 720.
///
///   idle --Command/CommandPost/LogIn--> sending --reply--> idle (owner told)
///     |                                   |  no sid / errno -2: LogIn() --sid--> Command()
///     +--CommandPost with key--> queued --QXSessionSequence head--> Command()
class QXSession : public IMNotifyHttpC {
 public:
  static constexpr int kProtocolVersion = 216;
  static constexpr int kMaxBody = 204800;
  static constexpr int kLogInCommand = 100;

  /// owner may be null (nothing is reported).
  explicit QXSession(IMNotifySession* owner);
  /// Leaves the sequence when queued and ends the transfer; reports nothing.
  virtual ~QXSession();
  QXSession(const QXSession&) = delete;
  QXSession& operator=(const QXSession&) = delete;

  /// Log-in (command 100) on the centre server with these account texts, kept whole. keep
  /// false makes 100 the session's command; true keeps the command in flight and sends it
  /// again after a successful log-in reply.
  void LogIn(const char* eid, const char* name, const char* pwd, const char* userid,
             const char* sms, bool keep);
  /// GET of command no; params are "name=value" pairs joined by "&" whose values the caller
  /// percent-encoded (QXGlobal::Param). Empty params are allowed.
  void Command(unsigned int no, const QXString& params);
  /// POST with a body of len bytes.
  void CommandPost(unsigned int no, const char* params, const char* data, int len);
  /// Multipart POST. A non-empty key queues the session behind others with that key.
  void CommandPost(unsigned int no, const char* params, QXList<FormData> form, const char* key);
  bool IsRunning() const { return m_running; }
  /// Abandons the command in flight without telling the owner. Harmless when idle.
  void Cancel();
  /// The command in flight (0 when idle).
  unsigned int CurrentCommand() const { return m_cmd; }

  /// Inner steps: send the stored command (QXSessionSequence starts a queued session with
  /// it), send the log-in request on the held account.
  void Command();
  void LogIn();
  const std::string& SequenceKey() const { return m_seqKey; }

  /// The checks every reply body passes (0-terminated): SESSION_OK with the parsed document
  /// and its "no" and "errno"; SESSION_BAD_REPLY for XML that is bad, nested too deep, or
  /// without a root or "errno"; SESSION_FAILED for a root without "no".
  static unsigned int CheckReply(const char* body, TiXmlDocument* doc, int* no, int* err);

  void OnResponse(unsigned int ret, const QXHTTPRspHeader* rsp) override;
  void OnRead(unsigned int ret, int len) override;
  void OnSend(unsigned int ret, int len) override;

 private:
  bool Start(unsigned int no, const char* params);
  void PrepareHeader(QXHTTPReqHeader& header, QXHTTPReqHeader::_TYPE type);
  void Send(QXHTTPReqHeader& header, const std::string& url);
  void Finish(unsigned int code, TiXmlDocument* doc, bool notify);
  void EndState(bool cancelTransfer);
  void AutoLogIn(bool fromSettings);
  void StoreSessionId(TiXmlElement* root);
  /// Ends the command with its reply to the owner, then hands the -4/-10 verdict to
  /// QXGlobalListener.
  void Kick(int err, TiXmlDocument* doc);

  IMNotifySession* m_owner;
  std::unique_ptr<QXHttpC> m_http;
  std::unique_ptr<char[]> m_body;
  int m_bodyLen = 0;
  unsigned int m_cmd = 0;      // 0 when idle
  std::string m_params;
  bool m_running = false;
  QXHTTPReqHeader m_cmdReq;    // the command's own request, kept for a re-send
  QXHTTPReqHeader m_loginReq;
  std::string m_eid, m_name, m_pwd, m_userId, m_sms;
  std::string m_seqKey;        // non-empty while queued or sending under a key
  bool m_inLogIn = false;      // the transfer in flight is a log-in request
  bool m_loggedInFor = false;  // an automatic log-in was already made for this command
  int m_wapRetries = 0;
};
