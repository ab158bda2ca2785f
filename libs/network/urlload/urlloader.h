// URLLoader: the URL loading layer's entry: one whole load of a request — through the newest
// registered protocol that takes it, else over the network — following redirects (each one
// asked of the protocols again) and gathering the final response and body.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "libs/network/urlload/urlrequest.h"

namespace qx::url {

struct URLLoadResult {
  URLError error;          // code 0: the load finished (whatever the HTTP status)
  URLResponse response;    // the final response (its URL is the final URL)
  std::string body;
};

class URLLoad;

/// Main run loop only.
class URLLoader {
 public:
  /// The result is the callee's to keep: it may move the body out.
  using Done = std::function<void(URLLoadResult&& result)>;
  /// The most a body's announced length reserves at once; a longer body grows as it comes.
  static constexpr size_t kMaxReserve = 64u * 1024 * 1024;
  static constexpr int kMaxRedirects = 16;

  /// Starts the load; `done` is called exactly once on the main run loop (never from inside
  /// this call) unless the handle is cancelled first. The load lives until then whether or
  /// not the handle is kept.
  static std::shared_ptr<URLLoad> Load(const URLRequest& request, Done done);
  static std::shared_ptr<URLLoad> Load(const std::string& url, Done done) { return Load(URLRequest(url), std::move(done)); }
};

/// The handle of one load.
class URLLoad {
 public:
  virtual ~URLLoad() = default;
  /// Stops the load; `done` is not called.
  virtual void cancel() = 0;
  virtual bool finished() const = 0;
};

}  // namespace qx::url
