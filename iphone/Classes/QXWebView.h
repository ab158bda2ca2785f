// QXWebView: a web view that shows a page fitted to the screen's width: after a page has
// loaded it sizes itself to the page and then fills its window below the bars.
#pragma once
#include "platform/ui/controllers/webview.h"

class QXWebView : public qx::ui::WebView, private qx::ui::WebViewDelegate {
 public:
  explicit QXWebView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "QXWebView"; }

 private:
  void webViewDidStartLoad(qx::ui::WebView& wv) override;
  void webViewDidFinishLoad(qx::ui::WebView& wv) override;
};
