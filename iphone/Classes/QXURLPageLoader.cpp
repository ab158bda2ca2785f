// The web views' page loader through the URL loading layer.
#include "iphone/Classes/QXURLPageLoader.h"

#include <memory>
#include <utility>

#include "libs/network/urlload/urlloader.h"

using namespace qx::ui;

// Turns the URL layer's result into the web view's own, where a nonzero error code takes the place
// of the HTTP status. The returned call holds the load weakly, so it does nothing once the load is
// gone.
std::function<void()> LoadPageThroughURLLayer(const std::string& address, WebView::PageDone done) {
  auto load = qx::url::URLLoader::Load(address, [done](qx::url::URLLoadResult&& r) {
    WebLoadResult w;
    w.status = r.error.code ? r.error.code : r.response.statusCode();
    w.body = std::move(r.body);
    w.finalURL = r.response.url();
    done(w);
  });
  std::weak_ptr<qx::url::URLLoad> weak = load;
  return [weak] {
    if (auto l = weak.lock()) l->cancel();
  };
}
