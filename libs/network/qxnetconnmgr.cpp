// QXNetConnMgr: reachability and the proxy setting read through the platform layer, plus
// the network settings, every field under one lock because workers ask too.
#include "libs/network/qxnetconnmgr.h"

#include <cstdio>
#include <utility>

#include "platform/foundation/netproxy.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/text.h"

namespace {

// "http://host:port/" or "host:port" as host and port; empty when it does not parse.
QXUrl ParseProxy(const std::string& text) {
  if (text.empty()) return QXUrl();
  QXUrl url{QXString(text.c_str())};
  if (!url.Parse()) return QXUrl();
  return url;
}

// Every setting is read and written under the manager's lock: workers read them too.
template <typename T>
T Locked(QXMutex& lock, const T& field) {
  QXAutoLock hold(lock);
  return field;
}
template <typename T, typename V>
void Store(QXMutex& lock, T& field, V&& value) {
  QXAutoLock hold(lock);
  field = std::forward<V>(value);
}

}  // namespace

QXNetConnMgr* QXNetConnMgr::Instance() {
  static QXNetConnMgr* instance = new QXNetConnMgr();  // workers may ask during exit
  return instance;
}

QXNetConnMgr::QXNetConnMgr() = default;

int QXNetConnMgr::CurrentType() {
  int type;
  if (!qx::Reachability::IsReachable()) type = CONN_NONE;
  else type = qx::NetworkProxy::HttpProxy().empty() ? CONN_DIRECT : CONN_PROXY;
  QXAutoLock lock(m_lock);
  m_type = type;
  return type;
}

int QXNetConnMgr::CurrentType(const QXString& url) {
  QXUrl parsed(url);
  parsed.Parse();  // a failed parse leaves the host empty
  return CurrentType(parsed, url.Utf8());
}

int QXNetConnMgr::CurrentType(const QXUrl& parsed, const std::string& utf8) {
  int type;
  if (!qx::Reachability::IsReachable()) {
    type = CONN_NONE;
  } else {
    std::string host = parsed.Host().Utf8();
    if (!host.empty() && qx::Reachability::StatusForHost(host) == qx::NetworkStatus::kNone) type = CONN_NONE;
    else type = qx::NetworkProxy::ForUrl(utf8).empty() ? CONN_DIRECT : CONN_PROXY;
  }
  QXAutoLock lock(m_lock);
  m_type = type;
  return type;
}

QXUrl QXNetConnMgr::Proxy() {
  std::string text = qx::NetworkProxy::HttpProxy();
  QXAutoLock lock(m_lock);
  m_proxy = ParseProxy(text);
  return m_proxy;
}

QXUrl QXNetConnMgr::Proxy(const QXString& url) {
  std::string text = qx::NetworkProxy::ForUrl(url.Utf8());
  QXAutoLock lock(m_lock);
  m_proxy = ParseProxy(text);
  return m_proxy;
}

void QXNetConnMgr::SetConfig(int value) { Store(m_lock, m_config, value); }

int QXNetConnMgr::GetConfig() { return Locked(m_lock, m_config); }

void QXNetConnMgr::SetTimeout(double seconds) {
  Store(m_lock, m_timeout, seconds > 0 ? seconds : kDefaultTimeoutSec);
}

double QXNetConnMgr::Timeout() { return Locked(m_lock, m_timeout); }

void QXNetConnMgr::SetCaFile(const std::string& path) { Store(m_lock, m_caFile, path); }

std::string QXNetConnMgr::CaFile() { return Locked(m_lock, m_caFile); }

void QXNetConnMgr::SetMaxDownloadSize(uint64_t bytes) {
  Store(m_lock, m_maxDownload, bytes > 0 ? bytes : kDefaultMaxDownload);
}

uint64_t QXNetConnMgr::MaxDownloadSize() { return Locked(m_lock, m_maxDownload); }

void QXNetConnMgr::SetMaxPictureSize(uint64_t bytes) {
  Store(m_lock, m_maxPicture, bytes > 0 ? bytes : kDefaultMaxPicture);
}

uint64_t QXNetConnMgr::MaxPictureSize() { return Locked(m_lock, m_maxPicture); }

namespace {
// One server is one scheme, host and port: the same host on another port can be anyone's.
std::string OriginOf(const QXUrl& url) {
  if (url.Host().IsEmpty()) return std::string();
  return qx::AsciiLower(url.Scheme().Utf8()) + "://" + qx::AsciiLower(url.Host().Utf8()) + ":" +
         std::to_string(url.Port());
}
}  // namespace

void QXNetConnMgr::SetLearningServer(const std::string& url) {
  QXUrl parsed{QXString(url.c_str())};
  Store(m_lock, m_learningOrigin, !url.empty() && parsed.Parse() ? OriginOf(parsed) : std::string());
}

bool QXNetConnMgr::SameServer(const std::string& a, const std::string& b) {
  QXUrl x{QXString(a.c_str())}, y{QXString(b.c_str())};
  if (a.empty() || b.empty() || !x.Parse() || !y.Parse()) return false;
  const std::string origin = OriginOf(x);
  return !origin.empty() && origin == OriginOf(y);
}

bool QXNetConnMgr::IsLearningServer(const QXUrl& url) {
  const std::string learning = Locked(m_lock, m_learningOrigin);
  return !learning.empty() && OriginOf(url) == learning;
}

void QXNetConnMgr::SetSessionIdProvider(std::function<std::string()> provider) {
  Store(m_lock, m_sessionId, std::move(provider));
}

void QXNetConnMgr::SetOfflineProvider(std::function<bool()> provider) {
  Store(m_lock, m_offline, std::move(provider));
}

// Providers are copied out and called without the lock: they reach into other layers.
std::string QXNetConnMgr::SessionId() {
  std::function<std::string()> provider = Locked(m_lock, m_sessionId);
  return provider ? provider() : std::string();
}

bool QXNetConnMgr::IsOffline() {
  std::function<bool()> provider = Locked(m_lock, m_offline);
  return provider && provider();
}

QXString QXNetConnMgr::AddSessionId(const QXString& url) {
  QXUrl parsed(url);
  if (!parsed.Parse() || !IsLearningServer(parsed)) return url;
  std::string text = url.Utf8();
  std::string fragment;  // stays last, or the parameter would never reach the server
  size_t hash = text.find('#');
  if (hash != std::string::npos) {
    fragment = text.substr(hash);
    text.erase(hash);
  }
  text += text.find('?') != std::string::npos ? "&sid=" : "?sid=";
  // Percent-encoded, so a session id holding '&', '#' or '=' cannot end the parameter.
  text += qx::UrlQueryEscaped(SessionId());
  text += fragment;
  return QXString(text.c_str());
}

void QXNetConnMgr::ResetForTesting() {
  QXAutoLock lock(m_lock);
  m_config = 0;
  m_type = CONN_DIRECT;
  m_proxy = QXUrl();
  m_timeout = kDefaultTimeoutSec;
  m_caFile.clear();
  m_maxDownload = kDefaultMaxDownload;
  m_maxPicture = kDefaultMaxPicture;
  m_learningOrigin.clear();
  m_sessionId = nullptr;
  m_offline = nullptr;
}
