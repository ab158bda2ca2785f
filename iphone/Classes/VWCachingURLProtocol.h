// VWCachingURLProtocol: the offline page cache. While registered it takes every http and https
// load of the URL loading layer: online it loads through the network and stores each good GET
// answer (a page or a redirect) in the signed-in user's folder, keyed by the URL without its
// session id; offline it answers from those files, so a page read once can be read again
// after an offline log-in whatever session id its address carries. Main run loop only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "libs/network/urlload/urlconnection.h"
#include "libs/network/urlload/urlprotocol.h"

class VWCachedData;
class VWCachedDataWriter;

/// The header the protocol puts on its own network requests, so it does not take them again.
inline constexpr const char* VWCachingURLHeader = "X-VWCache";

class VWCachingURLProtocol : public qx::url::URLProtocol, private qx::url::URLConnectionDelegate {
 public:
  /// What registers with qx::url::URLProtocolRegistry.
  static const qx::url::URLProtocolClass& Class();
  /// The scheme is exactly "http" or "https" (case counts) and the request does not carry the
  /// protocol's own header. The scheme stays in the key: a page read over one never answers
  /// for the other.
  static bool canInitWithRequest(const qx::url::URLRequest& request);
  static qx::url::URLRequest canonicalRequestForRequest(const qx::url::URLRequest& request) { return request; }

  VWCachingURLProtocol(const qx::url::URLRequest& request, qx::url::URLProtocolClient* client);
  ~VWCachingURLProtocol() override;

  /// Offline: the stored answer, or kURLErrorCannotConnectToHost when there is none for this
  /// key. Online: kURLErrorCannotConnectToHost at once when the host is not reachable (nothing
  /// is sent), else the network load, which ends with its own error if it breaks.
  void startLoading() override;
  /// Nothing reaches the client afterwards.
  void stopLoading() override;

  /// The cache key: the URL without its "sid" query parameter (a parameter such as "usid"
  /// stays).
  static std::string removeSidOnUrl(const std::string& url);
  /// The request's file in the user's cache folder; "" when no user is known (nothing is
  /// stored or answered then).
  static std::string cachePathForRequest(const qx::url::URLRequest& request);
  /// True while the client works offline.
  static bool useCache();
  /// Adds the bytes to the page being stored, which goes to its file as it arrives rather
  /// than being held (pages run to megabytes); nothing when the answer is not to be stored.
  void appendData(const std::string& bytes);

  /// The 32-bit name of a key's file (FNV-1a); tests replace it to force collisions.
  static uint32_t CacheHash(const std::string& key);
  static void SetHashForTesting(uint32_t (*hash)(const std::string& key));
  static constexpr const char* kCacheFolder = "webcache";

 private:
  bool willSendRequest(qx::url::URLConnection& c, qx::url::URLRequest& request,
                       const qx::url::URLResponse* redirect) override;
  void didReceiveResponse(qx::url::URLConnection& c, const qx::url::URLResponse& response) override;
  void didReceiveData(qx::url::URLConnection& c, const std::string& bytes) override;
  void didFinishLoading(qx::url::URLConnection& c) override;
  void didFailWithError(qx::url::URLConnection& c, const qx::url::URLError& error) override;

  void answerFromCache();
  void fail(int code, const std::string& message);
  /// The record for a GET's 2xx or 3xx answer, and its file; false for any other answer,
  /// so an error or a POST answer never replaces a good copy. Cookies and credentials are
  /// not kept.
  bool prepareRecord(const qx::url::URLResponse& answer, const qx::url::URLRequest* redirect, VWCachedData* record,
                     std::string* path) const;
  void releaseConnection();

  std::unique_ptr<qx::url::URLConnection> connection;
  /// The page being stored while its body arrives; its file replaces the stored one only
  /// when the load finishes.
  std::unique_ptr<VWCachedDataWriter> data;
  std::unique_ptr<qx::url::URLResponse> response;
  bool ended_ = false;
};
