// QXWebView: the page scripts it evaluates (the body's height, the viewport width) have no
// effect in the stand-in web view, so the final frame comes from the window alone.
#include "iphone/Classes/QXWebView.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/window.h"

using namespace qx::ui;

QXWebView::QXWebView(const Rect& frame) : WebView(frame) {
  setBackgroundColor(Color::gray());
  setUserInteractionEnabled(true);
  setDelegate(this);
  setOpaque(false);
  setScalesPageToFit(true);
}

void QXWebView::webViewDidStartLoad(WebView& wv) { (void)wv; }

void QXWebView::webViewDidFinishLoad(WebView& wv) {
  wv.setBackgroundColor(Color::clear());
  Rect f = wv.frame();
  f.size.height = std::atof(wv.stringByEvaluatingJavaScript("document.body.scrollHeight;").c_str());
  wv.setFrame(f);
  Size fits = wv.sizeThatFits(Size());
  wv.setFrame(Rect(f.origin, fits));
  char script[128];
  std::snprintf(script, sizeof script, "document.getElementsByName(\"viewport\")[0].content = \"width=%f\"",
                wv.frame().width());
  wv.stringByEvaluatingJavaScript(script);
  if (Window* w = wv.window())
    wv.setFrame(Rect(0, 0, w->frame().width() - 1, w->frame().height() - 44 - 20));
}
