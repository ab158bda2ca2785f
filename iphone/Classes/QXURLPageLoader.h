// The web views' page loader through the URL loading layer, so a learning page's session id
// stays with the layer's host rules like every other request.
#pragma once
#include <functional>
#include <string>

#include "platform/ui/controllers/webview.h"

/// Loads address and hands the outcome to done (a transport error code, else the HTTP status).
/// The returned call cancels the load while it is still running.
std::function<void()> LoadPageThroughURLLayer(const std::string& address,
                                              qx::ui::WebView::PageDone done);
