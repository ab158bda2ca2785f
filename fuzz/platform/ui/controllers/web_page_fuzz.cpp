// A web page's HTML as a server sends it, read as the web view shows a loaded page (title, text
// and links; then its blocks, runs and form controls), each link then resolved against the
// page's address as a tap on it is. Promises: title and text come out folded (no tab or CR, no
// run of spaces, no line that starts or ends with a space), a relative link stays on the
// page's server, no run is empty and a block's text is folded the same way, every block's
// control and every control's form exist, a heading's level is 1 to 6.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/controllers/webpage.h"
#include "platform/ui/controllers/webview.h"

namespace {

constexpr char kBase[] = "http://127.0.0.1:8080/news/item.html?id=3#top";
constexpr char kOrigin[] = "http://127.0.0.1:8080/";

void CheckFolded(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\t' || c == '\r' || c == '\f') __builtin_trap();
    if (c == ' ' && (i == 0 || i + 1 == s.size() || s[i - 1] == ' ' || s[i - 1] == '\n' ||
                     s[i + 1] == '\n'))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  std::string title, text;
  std::vector<std::string> links;
  qx::ui::WebView::ParseHTML(html, &title, &text, &links);
  CheckFolded(title);
  CheckFolded(text);
  for (const std::string& href : links) {
    const std::string url = qx::ui::WebView::ResolveURL(kBase, href);
    const size_t colon = href.find(':'), slash = href.find('/');
    const bool absolute = colon != std::string::npos && (slash == std::string::npos || colon < slash);
    if (!absolute && href.compare(0, 2, "//") != 0 && url.compare(0, sizeof kOrigin - 1, kOrigin) != 0)
      __builtin_trap();
  }
  const qx::ui::WebPage page = qx::ui::WebPage::Parse(html);
  CheckFolded(page.title);
  for (const qx::ui::WebBlock& block : page.blocks) {
    for (const qx::ui::WebRun& run : block.runs)
      if (run.text.empty()) __builtin_trap();
    const std::string text = qx::ui::WebPage::TextOf(block);
    CheckFolded(text);
    if (block.kind == qx::ui::WebBlock::Kind::Heading && (block.level < 1 || block.level > 6)) __builtin_trap();
    if (block.kind == qx::ui::WebBlock::Kind::Control) {
      if (block.control < 0 || static_cast<size_t>(block.control) >= page.controls.size()) __builtin_trap();
    } else if (block.kind != qx::ui::WebBlock::Kind::Rule && text.empty()) {
      __builtin_trap();
    }
  }
  for (const qx::ui::WebControl& c : page.controls)
    if (c.form < -1 || c.form >= static_cast<int>(page.forms.size())) __builtin_trap();
  return 0;
}
