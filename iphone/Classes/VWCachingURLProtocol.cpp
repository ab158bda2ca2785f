// One protocol object serves one load. Online it sends a copy of the request marked with
// "X-VWCache" over a URLConnection of its own; a redirect is stored (when it may be), told to
// the loading layer, which offers the target to the protocols again, and this object's
// connection stops there. The key is kept inside the record and compared on reading, so two
// keys whose file names collide never answer for each other. A page's body goes to a file of
// its own as it arrives and takes the stored file's place when the load finishes, so the
// protocol holds no copy of it and a cut load leaves the stored copy alone. Connections are
// released on the loop, never inside their own calls.
#include "iphone/Classes/VWCachingURLProtocol.h"

#include <sys/stat.h>

#include <cstdio>

#include "iphone/Classes/VWCachedData.h"
#include "libs/business_model/qxglobal.h"
#include "libs/network/qxdownloader.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"

using qx::url::URLError;
using qx::url::URLRequest;
using qx::url::URLResponse;

namespace {

uint32_t Fnv1a(const std::string& key) {
  uint32_t h = 2166136261u;
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

uint32_t (*gHash)(const std::string&) = Fnv1a;

bool CanInit(const URLRequest& r) { return VWCachingURLProtocol::canInitWithRequest(r); }

std::unique_ptr<qx::url::URLProtocol> Create(const URLRequest& r, qx::url::URLProtocolClient* c) {
  return std::make_unique<VWCachingURLProtocol>(r, c);
}

/// Headers that must not be written to disk.
constexpr const char* kSecretHeaders[] = {"Set-Cookie", "Set-Cookie2", "Cookie", "Authorization",
                                          "Proxy-Authorization"};

}  // namespace

const qx::url::URLProtocolClass& VWCachingURLProtocol::Class() {
  static const qx::url::URLProtocolClass cls = {"VWCachingURLProtocol", CanInit, Create};
  return cls;
}

bool VWCachingURLProtocol::canInitWithRequest(const URLRequest& request) {
  const std::string scheme = request.scheme();
  return (scheme == "http" || scheme == "https") && !request.hasHeader(VWCachingURLHeader);
}

VWCachingURLProtocol::VWCachingURLProtocol(const URLRequest& request, qx::url::URLProtocolClient* client)
    : URLProtocol(request, client) {}

VWCachingURLProtocol::~VWCachingURLProtocol() {
  if (connection) connection->cancel();
}

uint32_t VWCachingURLProtocol::CacheHash(const std::string& key) { return gHash(key); }

void VWCachingURLProtocol::SetHashForTesting(uint32_t (*hash)(const std::string&)) { gHash = hash ? hash : Fnv1a; }

bool VWCachingURLProtocol::useCache() { return QXGlobal::TheOne()->IsOffline(); }

std::string VWCachingURLProtocol::removeSidOnUrl(const std::string& url) {
  return QXDownloader::StripSessionId(QXString(url.c_str())).Utf8();
}

std::string VWCachingURLProtocol::cachePathForRequest(const URLRequest& request) {
  std::string dir;
  if (!QXGlobal::TheOne()->GetKnownUserDir(&dir)) return "";
  dir += kCacheFolder;
  char name[16];
  std::snprintf(name, sizeof name, "%x", CacheHash(removeSidOnUrl(request.url())));
  return dir + "/" + name;
}

void VWCachingURLProtocol::startLoading() {
  if (useCache()) {
    answerFromCache();
    return;
  }
  // Asked before anything is sent: an unreachable host ends the load here and nothing of a
  // connection can reach the client after that.
  if (qx::Reachability::StatusForHost(request().host()) == qx::NetworkStatus::kNone) {
    fail(qx::url::kURLErrorCannotConnectToHost, "host not reachable");
    return;
  }
  URLRequest own = request();
  own.setHeader(VWCachingURLHeader, "");
  connection = std::make_unique<qx::url::URLConnection>(own, static_cast<qx::url::URLConnectionDelegate*>(this));
  connection->start();
}

void VWCachingURLProtocol::stopLoading() {
  ended_ = true;
  data.reset();
  releaseConnection();
}

void VWCachingURLProtocol::answerFromCache() {
  const std::string path = cachePathForRequest(request());
  VWCachedData record;
  if (path.empty() || !VWCachedData::ReadFile(path, &record) || record.key != removeSidOnUrl(request().url())) {
    fail(qx::url::kURLErrorCannotConnectToHost, "not in the offline cache");
    return;
  }
  ended_ = true;
  if (record.redirectRequest) {
    client()->wasRedirectedToRequest(*this, *record.redirectRequest, record.response);
    return;
  }
  client()->didReceiveResponse(*this, record.response, qx::url::CacheStoragePolicy::kNotAllowed);
  client()->didLoadData(*this, std::move(record.data));
  client()->didFinishLoading(*this);
}

void VWCachingURLProtocol::fail(int code, const std::string& message) {
  if (ended_) return;
  ended_ = true;
  releaseConnection();
  URLError e;
  e.code = code;
  e.message = message;
  client()->didFailWithError(*this, e);
}

bool VWCachingURLProtocol::prepareRecord(const URLResponse& answer, const URLRequest* redirect, VWCachedData* record,
                                         std::string* path) const {
  const int status = answer.statusCode();
  if (!request().isGet() || status < 200 || status >= 400) return false;
  *path = cachePathForRequest(request());
  if (path->empty()) return false;
  record->key = removeSidOnUrl(request().url());
  record->response = answer;
  record->response.setURL(removeSidOnUrl(answer.url()));
  for (const char* h : kSecretHeaders) record->response.header().RemoveValue(QXString(h));
  if (redirect) {
    record->redirectRequest = std::make_unique<URLRequest>(*redirect);
    record->redirectRequest->setURL(removeSidOnUrl(redirect->url()));
    for (const char* h : kSecretHeaders) record->redirectRequest->removeHeader(h);
  }
  const std::string dir = path->substr(0, path->rfind('/'));
  ::mkdir(dir.c_str(), 0700);
  return true;
}

void VWCachingURLProtocol::appendData(const std::string& bytes) {
  if (data && !data->Append(bytes.data(), bytes.size())) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "archive wrong!");
    data.reset();
  }
}

void VWCachingURLProtocol::releaseConnection() {
  if (!connection) return;
  connection->cancel();
  std::shared_ptr<qx::url::URLConnection> gone(std::move(connection));
  qx::RunLoop::Main().Post([gone] {});
}

bool VWCachingURLProtocol::willSendRequest(qx::url::URLConnection&, URLRequest& next, const URLResponse* redirect) {
  if (!redirect) return true;
  if (ended_) return false;
  URLRequest copy = next;
  copy.removeHeader(VWCachingURLHeader);
  VWCachedData record;
  std::string path;
  if (prepareRecord(*redirect, &copy, &record, &path) && !record.WriteFile(path))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "archive wrong!");
  data.reset();
  ended_ = true;
  releaseConnection();
  client()->wasRedirectedToRequest(*this, copy, *redirect);
  return false;  // the loading layer goes on with the copy
}

void VWCachingURLProtocol::didReceiveResponse(qx::url::URLConnection&, const URLResponse& answer) {
  if (ended_) return;
  response = std::make_unique<URLResponse>(answer);
  response->setURL(request().url());
  data.reset();
  VWCachedData record;
  std::string path;
  if (prepareRecord(*response, nullptr, &record, &path)) {
    data = std::make_unique<VWCachedDataWriter>();
    if (!data->Begin(path, record)) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "archive wrong!");
      data.reset();
    }
  }
  client()->didReceiveResponse(*this, *response, qx::url::CacheStoragePolicy::kNotAllowed);
}

void VWCachingURLProtocol::didReceiveData(qx::url::URLConnection&, const std::string& bytes) {
  if (ended_) return;
  client()->didLoadData(*this, bytes);
  appendData(bytes);
}

void VWCachingURLProtocol::didFinishLoading(qx::url::URLConnection&) {
  if (ended_) return;
  ended_ = true;
  if (data && !data->Commit()) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "archive wrong!");
  data.reset();
  releaseConnection();
  response.reset();
  client()->didFinishLoading(*this);
}

void VWCachingURLProtocol::didFailWithError(qx::url::URLConnection&, const URLError& error) {
  response.reset();
  data.reset();
  fail(error.code, error.message);
}
