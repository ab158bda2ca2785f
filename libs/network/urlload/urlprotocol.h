// URL protocols: handlers that take over loads of the URL loading layer (a page cache, say).
// A protocol class is registered process-wide; a load asks the registered classes, newest
// first, and the first that accepts the request serves it through a URLProtocol object that
// reports to its URLProtocolClient. Main run loop only.
#pragma once
#include <memory>
#include <string>

#include "libs/network/urlload/urlrequest.h"

namespace qx::url {

class URLProtocol;

/// Whether the layer may keep a response in a cache of its own (it keeps none today; the
/// protocols say what they allow, as on the phone).
enum class CacheStoragePolicy { kAllowed, kAllowedInMemoryOnly, kNotAllowed };

/// What a protocol tells the load it serves. After didFinishLoading, didFailWithError or
/// wasRedirectedToRequest a protocol reports nothing more.
class URLProtocolClient {
 public:
  virtual void wasRedirectedToRequest(URLProtocol& p, const URLRequest& request, const URLResponse& redirect) = 0;
  virtual void didReceiveResponse(URLProtocol& p, const URLResponse& response, CacheStoragePolicy policy) = 0;
  virtual void didLoadData(URLProtocol& p, const std::string& data) = 0;
  /// Bytes the protocol is done with: a client may keep them without copying (a page read
  /// whole from a cache runs to megabytes).
  virtual void didLoadData(URLProtocol& p, std::string&& data) { didLoadData(p, static_cast<const std::string&>(data)); }
  virtual void didFinishLoading(URLProtocol& p) = 0;
  virtual void didFailWithError(URLProtocol& p, const URLError& error) = 0;

 protected:
  ~URLProtocolClient() = default;
};

/// One load of one request. The client is borrowed and outlives the protocol object.
class URLProtocol {
 public:
  URLProtocol(const URLRequest& request, URLProtocolClient* client) : request_(request), client_(client) {}
  virtual ~URLProtocol() = default;
  URLProtocol(const URLProtocol&) = delete;
  URLProtocol& operator=(const URLProtocol&) = delete;

  virtual void startLoading() = 0;
  /// After this nothing more reaches the client.
  virtual void stopLoading() = 0;

  const URLRequest& request() const { return request_; }
  URLProtocolClient* client() const { return client_; }

 private:
  URLRequest request_;
  URLProtocolClient* client_;
};

/// A protocol class: whether it takes a request, and how to make the object that serves it.
struct URLProtocolClass {
  const char* name;
  bool (*canInitWithRequest)(const URLRequest& request);
  std::unique_ptr<URLProtocol> (*create)(const URLRequest& request, URLProtocolClient* client);
};

/// The process-wide registry. Registrations are counted per class: a class stays active
/// until it has been unregistered as often as it was registered, so two owners that each
/// register it can go in any order.
class URLProtocolRegistry {
 public:
  static void registerClass(const URLProtocolClass& cls);
  static void unregisterClass(const URLProtocolClass& cls);
  static int registrationCount(const URLProtocolClass& cls);
  /// The newest active class that takes the request, or null.
  static const URLProtocolClass* classForRequest(const URLRequest& request);
  /// Tests: no class registered.
  static void resetForTesting();
};

}  // namespace qx::url
