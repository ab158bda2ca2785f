// NuvraPlatform: the configuration, the blocking request path, the sign-in and the feedback
// post. A reply counts only with a 2xx status: an error page that happens to hold a "token"
// signs nobody in, and a refused feedback post is announced as failed.
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

#include <cassert>

#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"
#include "libs/network/qxhttpc.h"
#include "libs/network/qxhttpsync.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/userdefaults.h"

namespace {

// The list of allowed characters keeps out '/', '?', '#' and '@', which would move the end of the
// host or add a user part once the address is joined. Colons and brackets are allowed, so an IPv6
// literal such as "[::1]" passes.
bool UsableHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

// A '?' is allowed because the content-management path carries a query of its own. A '#' is
// refused because the query added later would become part of the fragment, which is not sent to
// the server.
bool UsablePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (char c : path) {
    // The cast keeps bytes above 0x7f from turning negative where char is signed, which would make
    // them look like control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '#') return false;
  }
  return true;
}

std::string Address(const std::string& scheme, const std::string& host, int port,
                    const std::string& path) {
  if ((scheme != "http" && scheme != "https") || !UsableHost(host) || port < 1 || port > 65535 ||
      !UsablePath(path)) {
    return std::string();
  }
  return scheme + "://" + host + ":" + std::to_string(port) + path;
}

// Escaping keeps a value in its own parameter: a '&' or '=' inside a user name cannot start
// another one.
std::string Esc(const std::string& value) { return PLOV_String::URLEncodedString(value); }

}  // namespace

// ---- configuration ----

std::string NuvraPlatformConfig::platformAddress() const { return Address(scheme, host, port, path); }

std::string NuvraPlatformConfig::cmsAddress() const {
  return Address(cmsScheme, host, cmsPort, cmsPath);
}

NuvraPlatformConfig NuvraPlatformConfig::FromUserDefaults() {
  NuvraPlatformConfig c;
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  // The current value is passed as the fallback, so a key that is not set keeps the default from
  // the struct.
  c.scheme = d.GetString("NuvraPlatformScheme", c.scheme);
  c.host = d.GetString("NuvraPlatformHost", c.host);
  c.port = static_cast<int>(d.GetInt("NuvraPlatformPort", c.port));
  c.path = d.GetString("NuvraPlatformPath", c.path);
  c.cmsScheme = d.GetString("NuvraCMSScheme", c.cmsScheme);
  c.cmsPort = static_cast<int>(d.GetInt("NuvraCMSPort", c.cmsPort));
  c.cmsPath = d.GetString("NuvraCMSPath", c.cmsPath);
  c.timeoutSec = d.GetDouble("NuvraPlatformTimeout", c.timeoutSec);
  return c;
}

// ---- the client ----

NuvraPlatform* NuvraPlatform::sharePlatform() {
  static NuvraPlatform* const platform = new NuvraPlatform();  // made once, whoever races
  return platform;
}

NuvraPlatform::NuvraPlatform() : config_(NuvraPlatformConfig::FromUserDefaults()) {}

void NuvraPlatform::setConfig(const NuvraPlatformConfig& config) {
  std::lock_guard<std::mutex> hold(configLock_);
  config_ = config;
}

// Hands out a copy made under the lock, so callers can build addresses or wait on a request
// without holding it.
NuvraPlatformConfig NuvraPlatform::config() const {
  std::lock_guard<std::mutex> hold(configLock_);
  return config_;
}

// The query is added only to a usable address. An empty result goes on to fetch, which answers
// nothing without starting a transfer.
std::string NuvraPlatform::platformRequest(const std::string& query) const {
  const std::string address = config().platformAddress();
  return address.empty() ? address : address + query;
}

// The default path already opens a query with "?g=Api", so the parts added here begin with '&',
// whereas those given to platformRequest begin with '?'.
std::string NuvraPlatform::cmsRequest(const std::string& query) const {
  const std::string address = config().cmsAddress();
  return address.empty() ? address : address + query;
}

std::optional<std::string> NuvraPlatform::getSyncUrl(const std::string& url) {
  return fetch(url, config().timeoutSec);
}

std::optional<std::string> NuvraPlatform::fetch(const std::string& url, double timeoutSec) {
  if (url.empty()) return std::nullopt;
  QXHttpSync::Options options;
  options.timeoutSec = timeoutSec;
  QXSyncReply reply = QXHttpSync::Get(url, options);
  if (!reply.Succeeded()) {
    // The address can hold the password, digest or token in its query, so it is masked before it
    // is logged.
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "platform request failed: code %u, status %d, %s",
          reply.code, reply.status, QXLogger::MaskSecrets(url.c_str()).c_str());
    return std::nullopt;
  }
  // The move is needed because a member of a local object is not moved implicitly on return;
  // without it the whole body would be copied.
  return std::move(reply.body);
}

// Null stands for two cases: no usable reply, already logged by fetch, or a body that is not XML.
// For the second, only the size is logged, not the content.
std::unique_ptr<NuvraXmlDocument> NuvraPlatform::getRootElementFromSyncUrl(const std::string& url) {
  std::optional<std::string> body = getSyncUrl(url);
  if (!body) return nullptr;
  std::unique_ptr<NuvraXmlDocument> doc = NuvraXmlDocument::Parse(*body);
  if (!doc) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "platform reply is not XML (%zu bytes)", body->size());
  return doc;
}

// ---- sign-in ----

// Counts a sign-on while it runs; the token is stored before the count drops, so a screen
// that finds no sign-on running also finds its token.
class NuvraPlatform::SignOnScope {
 public:
  // A counter rather than a flag, because sign-ons on different threads can overlap and the first
  // to end must not hide the others.
  explicit SignOnScope(NuvraPlatform* p) : p_(p) { p_->signingOn_.fetch_add(1); }
  ~SignOnScope() {
    // The count drops before the notice is posted, so a listener that then asks isSigningOn no
    // longer sees this sign-on. Doing it in the destructor covers the failing returns as well.
    p_->signingOn_.fetch_sub(1);
    qx::NotificationCenter::Default().PostOnMain(kSignOnEndedNotification, p_);
  }
  SignOnScope(const SignOnScope&) = delete;
  SignOnScope& operator=(const SignOnScope&) = delete;

 private:
  NuvraPlatform* p_;
};

std::optional<std::string> NuvraPlatform::signInRequest(const std::string& url) {
  std::unique_ptr<NuvraXmlDocument> doc = getRootElementFromSyncUrl(url);
  if (!doc) return std::nullopt;
  return nuvrabuild::Token(doc->root());
}

bool NuvraPlatform::login(const NUvraplatUser* user) {
  if (!user || user->username.empty()) return false;
  // Created after the record is checked, so a null or nameless record posts no notice, while the
  // returns below do.
  SignOnScope running(this);
  std::string url;
  if (!user->enc.empty()) {
    url = platformRequest("?api=singlelogin&uid=" + Esc(user->username) + "&pwd=&enc=" +
                          Esc(user->enc));
  } else if (!user->password.empty()) {
    // Base64 can contain '+', '/' and '=', and a '+' in a query is commonly read as a space, so
    // the password is escaped although it is already encoded.
    url = platformRequest("?api=signin&uid=" + Esc(user->username) + "&pwd=" +
                          Esc(user->password));
  } else {
    return false;
  }
  std::optional<std::string> token = signInRequest(url);
  if (!token) return false;
  {
    // The lock is taken only after the request has ended, since that may block until the time-out.
    // Holding it across the assignments keeps a reader from seeing the new name with the old
    // token.
    std::lock_guard<std::mutex> hold(userLock_);
    currentUser_.username = user->username;
    if (!user->enc.empty()) currentUser_.enc = user->enc;
    currentUser_.token = std::move(*token);
    currentUser_.loginDate = QXDateTime();
  }
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "signed in to the library platform");
  return true;
}

bool NuvraPlatform::ssoLogin(const NUvraplatUser* user) {
  if (!user || user->username.empty()) return false;
  SignOnScope running(this);
  const std::string secret = NUvraplatUser::sharedSecret();
  if (secret.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "no shared sign-on string in the keychain");
    return false;
  }
  // The digest contains the local date, so one made before midnight differs from one made after
  // it. Any digest in the record is ignored.
  const std::string enc = NUvraplatUser::digest(user->username, secret, QXDateTime());
  std::optional<std::string> token = signInRequest(
      platformRequest("?api=singlelogin&uid=" + Esc(user->username) + "&pwd=&enc=" + Esc(enc)));
  if (!token) return false;
  {
    std::lock_guard<std::mutex> hold(userLock_);
    currentUser_.username = user->username;
    currentUser_.token = std::move(*token);
    currentUser_.loginDate = QXDateTime();
  }
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "single sign-on: a token arrived");
  return true;
}

bool NuvraPlatform::isLogin() {
  // Works on a copy, so userLock_ is not held while the request blocks.
  const std::string token = currentUser().token;
  if (token.empty()) return false;
  std::unique_ptr<NuvraXmlDocument> doc =
      getRootElementFromSyncUrl(platformRequest("?api=checktoken&token=" + Esc(token)));
  // The null test must come before root(). False therefore also covers a failed request and does
  // not prove that the platform refused the token.
  return doc && nuvraxml::Attribute(doc->root(), "Code") == "0";
}

NUvraplatUser NuvraPlatform::currentUser() const {
  std::lock_guard<std::mutex> hold(userLock_);
  return currentUser_;
}

void NuvraPlatform::setCurrentUser(const NUvraplatUser& user) {
  std::lock_guard<std::mutex> hold(userLock_);
  currentUser_ = user;
}

// Feedback posts under way are left alone and can still send their notices.
void NuvraPlatform::resetForTesting() {
  setCurrentUser(NUvraplatUser());
  downloads_.clear();
  setConfig(NuvraPlatformConfig::FromUserDefaults());
}

// ---- the feedback post ----

// One form post and its listener; ends the post with exactly one notice, then asks the
// client to drop it on a later turn of the loop (never from inside QXHttpC's callback).
class NuvraPlatform::FeedbackPost final : public IMNotifyHttpC {
 public:
  FeedbackPost(NuvraPlatform* owner, double timeoutSec, int number)
      : owner_(owner), http_(this, 1), number_(number) {
    http_.SetTimeout(timeoutSec);
  }

  int number() const { return number_; }

  void Start(const std::string& url, const std::string& text) {
    QXHTTPReqHeader req(QXHTTPReqHeader::HTTP_POST);
    req.CreateDefault();
    if (!req.SetUrl(QXString(url.c_str()))) {
      Finish(false);
      return;
    }
    // The text is escaped so that a '&' or '=' in it stays inside the "content" field.
    const std::string body = "content=" + PLOV_String::URLEncodedString(text);
    req.AddValue("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    req.SetPostData(body.data(), static_cast<int>(body.size()));
    http_.Request(req);
  }

  void OnResponse(unsigned int code, const QXHTTPRspHeader* header) override {
    // The status stays 0 when the transfer failed or no header came. As 0 is outside 200 to 299,
    // OnRead then reports a failure even if the body is read to its end.
    status_ = code == 0 && header ? header->GetHttpReturn() : 0;
    if (code != 0) {
      Finish(false);
      return;
    }
    http_.Read(buf_, sizeof buf_);
  }

  void OnRead(unsigned int code, int len) override {
    if (code != 0) {
      Finish(false);
      return;
    }
    // Once 512 bytes are held nothing more is kept, so a long reply cannot grow the string: a full
    // first read of 4096 bytes already passes the limit.
    if (reply_.size() < kLoggedReply) reply_.append(buf_, static_cast<size_t>(len));
    // A full buffer means more may follow, and a shorter read is taken as the end. A reply read as
    // 4096 and then 904 bytes finishes on the second call; one of exactly 4096 needs a further
    // read of length 0.
    if (len == static_cast<int>(sizeof buf_)) {
      http_.Read(buf_, sizeof buf_);
      return;
    }
    const bool ok = status_ >= 200 && status_ < 300;
    if (!ok) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "responseString=%s",
            QXLogger::MaskSecrets(reply_.substr(0, kLoggedReply).c_str()).c_str());
    }
    Finish(ok);
  }

 private:
  static constexpr size_t kLoggedReply = 512;

  void Finish(bool success) {
    if (finished_) return;
    // Set before the owner is told, so a call that comes back in while the notice goes out cannot
    // send a second one.
    finished_ = true;
    owner_->feedbackEnded(this, success);
  }

  NuvraPlatform* owner_;
  QXHttpC http_;
  // A member and not a local of OnResponse, because the bytes are used later, in OnRead.
  char buf_[4096];
  std::string reply_;
  int status_ = 0;
  int number_;
  bool finished_ = false;
};

int NuvraPlatform::cmsSubmitFeedback(const std::string& text) {
  assert(qx::RunLoop::Main().IsMainThread());
  const int number = ++lastPost_;
  // The list holds pointers, so a post keeps its address while others are added or dropped. That
  // matters because its QXHttpC was given the post as listener.
  posts_.push_back(std::make_unique<FeedbackPost>(this, config().timeoutSec, number));
  FeedbackPost* post = posts_.back().get();
  const std::string url = cmsRequest("&m=sysFeedback&a=addContent");
  if (url.empty()) {
    // Answer on a later turn, as a transfer would.
    qx::RunLoop::Main().Post([this, post] { feedbackEnded(post, false); });
    return number;
  }
  post->Start(url, text);
  return number;
}

void NuvraPlatform::feedbackEnded(FeedbackPost* post, bool success) {
  const int number = post->number();
  // The post is still inside its own callback: drop it on a later turn.
  qx::RunLoop::Main().Post([this, post] {
    // The pointer is only compared with the list's entries, not followed, so a post that is no
    // longer there is simply not found.
    for (auto it = posts_.begin(); it != posts_.end(); ++it) {
      if (it->get() == post) {
        posts_.erase(it);
        break;
      }
    }
  });
  sendFeedbackNotificationStatus(success, number);
}

// Numbers from cmsSubmitFeedback start at 1, so the default 0 marks a notice that belongs to no
// numbered post.
void NuvraPlatform::sendFeedbackNotificationStatus(bool success, int post) {
  qx::NotificationCenter::Default().Post(
      kFeedbackNotification, this,
      {{"status", success ? "success" : "fail"}, {"post", std::to_string(post)}});
}
