// The web view stand-in. Each load carries a generation number; an answer for an older one
// (superseded or stopped) is dropped, so a delegate hears at most one finish or fail per
// started load and none after stopLoading.
#include "platform/ui/controllers/webview.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/foundation/runloop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/utf8.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/webpage.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"

namespace qx::ui {

namespace {

// Turns each "%" followed by two hex digits into the byte they name, so "a%20b" gives "a b". A "%"
// without two digits after it, as in "50%" or "%4", is kept as written, which also keeps std::stoi
// from seeing anything but hex.
std::string PercentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

/// The file a file:// URL names, read only when it lies inside `root` once both paths are
/// resolved (symbolic links and ".." included): 200 and the bytes, else kErrorCannotOpen.
WebLoadResult ReadFileUnderRoot(const std::string& root, const std::string& url) {
  // The result starts out as a failure, so each early return below reports kErrorCannotOpen; only
  // a file that was opened and read changes it to 200.
  WebLoadResult r;
  r.status = WebError::kErrorCannotOpen;
  std::string path = PercentDecode(url.substr(std::strlen("file://")));
  size_t cut = path.find_first_of("?#");
  if (cut != std::string::npos) path.resize(cut);
  // An empty root refuses every file URL. The NUL test is needed because "%00" decodes to a zero
  // byte, and the system's file calls would end the path there, opening another name than the one
  // compared below.
  if (root.empty() || path.empty() || path.find('\0') != std::string::npos) return r;
  namespace fs = std::filesystem;
  std::error_code ec;
  // weakly_canonical also accepts a path whose last parts don't exist, so a missing file is turned
  // down further on by is_regular_file. The overloads taking an error_code report trouble in ec
  // instead of throwing.
  fs::path base = fs::weakly_canonical(fs::path(root), ec);
  if (ec) return r;
  fs::path file = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return r;
  // The paths are compared part by part, not as strings: with the root /srv/www, the file
  // /srv/www2/a fails at "www2", though its text begins with the root's.
  auto b = base.begin(), f = file.begin();
  for (; b != base.end(); ++b, ++f) {
    if (b->empty() && std::next(b) == base.end()) break;  // a root given with a trailing "/"
    if (f == file.end() || *f != *b) return r;
  }
  // Directories and other things that aren't regular files are refused even inside the root.
  if (!fs::is_regular_file(file, ec)) return r;
  std::ifstream in(file, std::ios::binary);
  if (!in) return r;
  std::ostringstream ss;
  ss << in.rdbuf();
  r.body = ss.str();
  r.status = 200;
  return r;
}

// Held in a function-local static so that it is built on first use; a default set while other
// statics are being initialised still finds it ready.
WebView::PageLoader& DefaultPageLoader() {
  static WebView::PageLoader l;
  return l;
}

// Adapts a loader that knows only a status and a body to the PageLoader form. It leaves finalURL
// unset and returns no cancel function, so a superseded load runs on and its answer is dropped by
// the generation test in pageLoaded. An empty loader stays empty, which startLoad reports as an
// unsupported URL.
WebView::PageLoader WrapLoader(WebView::Loader loader) {
  if (!loader) return nullptr;
  return [loader](const std::string& url, WebView::PageDone done) -> std::function<void()> {
    loader(url, [done](int status, const std::string& body) {
      WebLoadResult r;
      r.status = status;
      r.body = body;
      done(r);
    });
    return nullptr;
  };
}

/// Folds runs of white space into one space and trims each line.
std::string FoldSpace(const std::string& s) {
  // White space is only remembered in `space` and written when a visible character follows on the
  // same line. That way "a \t b" gives "a b", and spaces at the start of a line leave nothing.
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      // A line break is added only after text, so leading and repeated breaks collapse:
      // "\n\na\n\nb" gives "a\nb".
      if (!out.empty() && out.back() != '\n') out += '\n';
      space = false;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
      space = true;
    } else {
      if (space && !out.empty() && out.back() != '\n') out += ' ';
      space = false;
      out += c;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out;
}

}  // namespace

// Goes through the markup once, collecting the title and the body text apart, then decodes
// entities and folds white space. "<p>Hi <b>you</b></p>" becomes "\nHi you\n" and ends as "Hi
// you". Each output may be null; found links are appended, so the caller clears the vector first.
void WebView::ParseHTML(const std::string& html, std::string* title, std::string* text,
                        std::vector<std::string>* links) {
  static const char* kBlocks[] = {"p", "/p", "br", "br/", "div", "/div", "li", "tr", "/tr", "h1", "h2", "h3",
                                  "h4", "h5", "h6", "/h1", "/h2", "/h3", "/h4", "/h5", "/h6", "/li", "ul", "/ul",
                                  "ol", "/ol", "table", "/table", "hr", "hr/"};
  std::string raw, rawTitle;
  std::string lowered;  // made once, at the first script or style, for finding its end
  bool inTitle = false;
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      (inTitle ? rawTitle : raw) += html[i++];
      continue;
    }
    if (html.compare(i, 4, "<!--") == 0) {
      // A comment is skipped whole, so tags and ">" inside it don't count. One that is never
      // closed swallows the rest of the page.
      size_t e = html.find("-->", i + 4);
      i = e == std::string::npos ? html.size() : e + 3;
      continue;
    }
    size_t e = html.find('>', i);
    if (e == std::string::npos) break;  // an unclosed tag ends the text
    std::string tag = html.substr(i + 1, e - i - 1);
    i = e + 1;
    // The name ends at white space or at a slash that isn't its first character: "br/" gives "br",
    // while "/p" keeps its slash and so can be told from "p".
    size_t end = 0;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) &&
           !(tag[end] == '/' && end > 0))
      ++end;
    const std::string name = AsciiLower(std::string_view(tag).substr(0, end));
    if (name == "script" || name == "style") {
      // Positions found in the lowered copy are used in html as well, so lowering must keep every
      // byte at its place.
      if (lowered.empty()) lowered = AsciiLower(html);
      // The content is jumped over without looking at its tags, since a script may hold "<" as an
      // operator or in a string. Without a closing tag the rest of the page is dropped.
      size_t close = lowered.find("</" + name, i);
      i = close == std::string::npos ? html.size() : html.find('>', close);
      i = i == std::string::npos ? html.size() : i + 1;
      continue;
    }
    if (name == "title") inTitle = true;
    else if (name == "/title") inTitle = false;
    else if (name == "a" && links) {
      std::string href = WebTagAttribute(tag, "href");
      if (!href.empty()) links->push_back(href);
    }
    for (const char* b : kBlocks) {
      if (name == b) {
        raw += '\n';
        break;
      }
    }
    // Keeps neighbouring cells apart: "<td>a</td><td>b</td>" reads "a b", not "ab".
    if (name == "td" || name == "th") raw += ' ';
  }
  // Entities are decoded only after the tags are gone, so "&lt;b&gt;" ends up as the visible text
  // "<b>" and is never taken for a tag.
  if (title) *title = FoldSpace(WebDecodeEntities(rawTitle));
  if (text) *text = FoldSpace(WebDecodeEntities(raw));
}

// Works through the forms of a reference from the most to the least complete: absolute, fragment,
// query, "//host", "/path", and last a path relative to the base's folder. An empty href names the
// base itself, which submitForm relies on for a form without an action.
std::string WebView::ResolveURL(const std::string& base, const std::string& href) {
  if (href.empty()) return base;
  size_t colon = href.find(':');
  size_t slash = href.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return href;  // absolute
  std::string b = base;
  if (href[0] == '#') {
    size_t h = b.find('#');
    return (h == std::string::npos ? b : b.substr(0, h)) + href;
  }
  // From here on the base's query and fragment play no part. They must go before the slash
  // searches below, as a query may hold slashes of its own.
  size_t cut = b.find_first_of("?#");
  if (cut != std::string::npos) b.resize(cut);
  if (href[0] == '?') return b + href;
  size_t schemeEnd = b.find("://");
  size_t pathStart = schemeEnd == std::string::npos ? 0 : b.find('/', schemeEnd + 3);
  if (href.compare(0, 2, "//") == 0) {
    return (schemeEnd == std::string::npos ? "" : b.substr(0, schemeEnd + 1)) + href;
  }
  if (href[0] == '/') {
    return (pathStart == std::string::npos ? b : b.substr(0, pathStart)) + href;
  }
  size_t last = b.rfind('/');
  std::string dir = (last == std::string::npos || (pathStart == std::string::npos) || last < pathStart)
                        ? (pathStart == std::string::npos ? b + "/" : b.substr(0, pathStart + 1))
                        : b.substr(0, last + 1);
  // Fold "./" and "../" segments of the joined path (never above the root).
  std::string prefix = pathStart == std::string::npos ? "" : b.substr(0, pathStart);
  std::string path = dir.substr(prefix.size()) + href;
  std::vector<std::string> parts;
  std::string seg;
  std::istringstream ss(path);
  bool dotLast = false;  // "a/.." names the folder above, "a/." this one: both end in '/'
  while (std::getline(ss, seg, '/')) {
    dotLast = seg == "." || seg == "..";
    if (seg == ".") continue;
    if (seg == "..") {
      // For a path that starts with a slash the first part is the empty one before it. Keeping it
      // leaves the joined path its leading slash, however many ".." follow.
      if (parts.size() > 1) parts.pop_back();
      continue;
    }
    parts.push_back(seg);
  }
  std::string joined;
  for (size_t k = 0; k < parts.size(); ++k) joined += (k ? "/" : "") + parts[k];
  if (!path.empty() && (path.back() == '/' || dotLast) && (joined.empty() || joined.back() != '/'))
    joined += '/';
  return prefix + joined;
}

void WebView::setDefaultPageLoader(PageLoader loader) { DefaultPageLoader() = std::move(loader); }
void WebView::setDefaultLoader(Loader loader) { DefaultPageLoader() = WrapLoader(std::move(loader)); }
void WebView::setLoader(Loader loader) { pageLoader_ = WrapLoader(std::move(loader)); }

// The loader in use at construction comes from the default; setLoader then replaces it for this
// view alone.
WebView::WebView(const Rect& frame) : View(frame), pageLoader_(DefaultPageLoader()) {
  setBackgroundColor(Color::whiteColor());
  scroll_ = std::make_shared<ScrollView>(bounds());
  scroll_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  addSubview(scroll_);
}

WebView::~WebView() { cancelPending(); }

void WebView::cancelPending() {
  if (!cancelLoad_) return;
  // The function is moved out and the member cleared before the call, so a cancel that leads back
  // here finds nothing pending and isn't run twice.
  auto cancel = std::move(cancelLoad_);
  cancelLoad_ = nullptr;
  cancel();
}

void WebView::layoutSubviews() {
  // The width is held at zero or more, since a view narrower than its two margins would otherwise
  // hand a negative width to the blocks.
  const double height = layoutPage(std::max(0.0, bounds().width() - 2 * kTextMargin));
  scroll_->setContentSize(Size(bounds().width(), height + 16));
}

View* WebView::controlView(int index) const {
  return index >= 0 && static_cast<size_t>(index) < controlViews_.size() ? controlViews_[index] : nullptr;
}

// Every block a view of its own, in the page's order: text blocks draw their runs, controls
// are the platform's own fields and buttons.
void WebView::buildPage() {
  // The old page's views must leave the scroll view before the list is cleared, or they would stay
  // on screen under the new ones.
  for (auto& v : blockViews_) v->removeFromSuperview();
  blockViews_.clear();
  // One slot per control, in the order of page_.controls. A control that no block shows keeps a
  // null slot, and submitForm then sends the value from the markup.
  controlViews_.assign(page_.controls.size(), nullptr);
  // The callbacks below hold the web view weakly: it owns the views that own the callbacks, and a
  // strong pointer would form a cycle that keeps it alive forever.
  std::weak_ptr<View> weak = weak_from_this();
  for (const WebBlock& block : page_.blocks) {
    std::shared_ptr<View> v;
    if (block.kind == WebBlock::Kind::Rule) {
      v = std::make_shared<View>();
      v->setBackgroundColor(Color::rgb255(200, 200, 200));
    } else if (block.kind == WebBlock::Kind::Control) {
      const WebControl& c = page_.controls[block.control];
      if (c.kind == WebControl::Kind::Text) {
        auto field = std::make_shared<TextField>();
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setPlaceholder(c.placeholder);
        field->setText(c.value);
        field->setFont(Font::systemFont(16));
        v = field;
      } else if (c.kind == WebControl::Kind::TextArea) {
        auto area = std::make_shared<TextView>();
        area->setText(c.value);
        area->setFont(Font::systemFont(16));
        area->setBorderWidth(1);
        area->setBorderColor(Color::rgb255(190, 190, 190));
        area->setCornerRadius(5);
        v = area;
      } else {
        auto button = std::make_shared<Button>(Rect(), ButtonType::Custom);
        button->setTitle(c.value);
        button->setTitleColor(Color::black());
        button->setBackgroundColor(Color::rgb255(240, 240, 240));
        button->setBorderWidth(1);
        button->setBorderColor(Color::rgb255(170, 170, 170));
        button->setCornerRadius(5);
        // The callback captures the index and not the WebControl, because page_ is replaced with
        // the next page; submitForm checks the index again.
        const int index = block.control;
        button->addAction(TouchUpInside, [weak, index](Control&) {
          if (auto self = weak.lock()) static_cast<WebView*>(self.get())->submitForm(index);
        });
        v = button;
      }
      // A plain pointer that owns nothing. blockViews_ keeps the view alive, so both lists have to
      // be rebuilt together.
      controlViews_[block.control] = v.get();
    } else {
      auto text = std::make_shared<WebTextBlockView>(block);
      text->onLink = [weak](const std::string& href) {
        if (auto self = weak.lock()) static_cast<WebView*>(self.get())->clickLink(href);
      };
      v = text;
    }
    scroll_->addSubview(v);
    blockViews_.push_back(v);
  }
}

// Stacks the blocks from the top and returns the y below the last one. View i belongs to block i
// because buildPage adds one view per block, and the casts here rely on the block kinds it chose
// the view types by.
double WebView::layoutPage(double width) {
  double y = 8;
  WebBlock::Kind last = WebBlock::Kind::Paragraph;
  for (size_t i = 0; i < blockViews_.size() && i < page_.blocks.size(); ++i) {
    const WebBlock& block = page_.blocks[i];
    View* v = blockViews_[i].get();
    // Room above a block as a browser's default margins give it: more before a heading,
    // little between the items of one list.
    if (i > 0) {
      if (block.kind == WebBlock::Kind::Heading) y += 14;
      else if (block.kind == WebBlock::Kind::ListItem && last == WebBlock::Kind::ListItem) y += 4;
      else y += 8;
    }
    last = block.kind;
    double h = 0;
    if (block.kind == WebBlock::Kind::Rule) {
      h = 1;
    } else if (block.kind == WebBlock::Kind::Control) {
      const WebControl::Kind k = page_.controls[block.control].kind;
      h = k == WebControl::Kind::TextArea ? 96 : k == WebControl::Kind::Text ? 34 : 36;
      if (k == WebControl::Kind::Submit) {
        auto* b = static_cast<Button*>(v);
        // The title's width plus 32, at least 80 but never wider than the page: a title of 100
        // gives 132, one of 20 gives 80, and on a page 60 wide the button is 60.
        const double w = std::min(width, std::max(80.0, b->titleLabel()->font().widthOf(b->currentTitle()) + 32));
        v->setFrame(Rect(kTextMargin, y, w, h));
        y += h;
        continue;
      }
    } else {
      // The text must be laid out before its frame is set, as its height depends on how the runs
      // wrap at this width.
      h = static_cast<WebTextBlockView*>(v)->layoutForWidth(width);
    }
    v->setFrame(Rect(kTextMargin, y, width, h));
    y += h;
  }
  return y;
}

void WebView::loadRequest(const std::string& url) { startLoad(url, WebNavigationType::Other, true); }

bool WebView::clickLink(const std::string& href) {
  // Resolved against url_ as it is at the tap, before the delegate is asked, so the delegate sees
  // the full address.
  std::string target = ResolveURL(url_, href);
  // Holds the view for the rest of the call; the delegate may let go of its last other owner.
  auto keep = weak_from_this().lock();
  if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, target, WebNavigationType::LinkClicked)) return false;
  startLoad(target, WebNavigationType::LinkClicked, true);
  return true;
}

void WebView::reload() {
  if (url_.empty()) return;
  if (!html_.empty() && (historyIndex_ < 0 || history_[historyIndex_] != url_)) {
    loadHTMLString(html_, url_);
    return;
  }
  startLoad(url_, WebNavigationType::Reload, false);
}

void WebView::goBack() {
  if (!canGoBack()) return;
  --historyIndex_;
  startLoad(history_[historyIndex_], WebNavigationType::BackForward, false);
}

void WebView::goForward() {
  if (!canGoForward()) return;
  ++historyIndex_;
  startLoad(history_[historyIndex_], WebNavigationType::BackForward, false);
}

void WebView::stopLoading() {
  // The generation moves on before the cancel, so a loader that answers from inside its cancel
  // function is already out of date and is ignored.
  ++generation_;
  loading_ = false;
  cancelPending();
}

// Asks the delegate where the caller hasn't, takes a new generation, updates the history and
// starts the loader. A refusal returns before a generation is taken, so a load under way goes on.
// `record` is true for new visits and false for reload, back and forward, which move within the
// existing history.
void WebView::startLoad(const std::string& url, WebNavigationType type, bool record) {
  auto keep = weak_from_this().lock();
  // Link clicks and sent forms were asked already.
  if (type != WebNavigationType::LinkClicked && type != WebNavigationType::FormSubmitted && delegate_ &&
      !delegate_->shouldStartLoadWithRequest(*this, url, type)) {
    return;
  }
  uint64_t gen = ++generation_;
  url_ = url;
  if (record) {
    // A new visit from the middle of the history drops what lay ahead: with A, B, C and the index
    // at B, loading D leaves A, B, D and the index at 2.
    if (historyIndex_ + 1 < static_cast<int>(history_.size())) history_.resize(historyIndex_ + 1);
    history_.push_back(url);
    historyIndex_ = static_cast<int>(history_.size()) - 1;
  }
  loading_ = true;
  if (delegate_) delegate_->webViewDidStartLoad(*this);
  if (gen != generation_) return;  // the delegate started another load or stopped this one
  // Ends the previous load only once this one is sure to go ahead. A load the delegate started in
  // the meantime has returned above and keeps its own cancel function.
  cancelPending();
  std::weak_ptr<View> weak = weak_from_this();
  // The answer may come after the view is gone or has moved on, so it carries a weak pointer and
  // the generation, and pageLoaded does the comparing.
  auto answer = [weak, gen](const WebLoadResult& result) {
    auto v = weak.lock();
    if (!v) return;
    static_cast<WebView*>(v.get())->pageLoaded(gen, result);
  };
  if (url.compare(0, 7, "file://") == 0) {
    WebLoadResult r = ReadFileUnderRoot(fileRoot_, url);
    // The file has been read already, but the answer is posted so that the delegate hears of it
    // only after startLoad has returned. The result is copied into the task, since r ends with
    // this block.
    RunLoop::Main().Post([answer, r]() { answer(r); });
    return;
  }
  if (!pageLoader_) {
    WebLoadResult r;
    r.status = WebError::kErrorUnsupportedURL;
    RunLoop::Main().Post([answer, r]() { answer(r); });
    return;
  }
  cancelLoad_ = pageLoader_(url, answer);
}

void WebView::pageLoaded(uint64_t gen, const WebLoadResult& result) {
  if (gen != generation_) return;
  cancelLoad_ = nullptr;
  loading_ = false;
  // After a redirect the final address becomes the page's own, so relative links and form actions
  // resolve against it.
  if (!result.finalURL.empty()) url_ = result.finalURL;
  // Only 200 to 299 shows the body; any other status, a 304 or a 404 alike, goes to the delegate
  // as an error.
  if (result.status >= 200 && result.status < 300) {
    showPage(result.body);
    if (delegate_) delegate_->webViewDidFinishLoad(*this);
  } else {
    WebError e;
    e.code = result.status;
    // The two named codes are tested before the general negative case so that they keep their own
    // messages. A 404 ends as "HTTP status 404".
    e.message = result.status == WebError::kErrorUnsupportedURL ? "unsupported URL"
                : result.status == WebError::kErrorCannotOpen  ? "cannot open"
                : result.status < 0                            ? "load failed"
                                                               : "HTTP status " + std::to_string(result.status);
    if (delegate_) delegate_->didFailLoadWithError(*this, e);
  }
}

// Shows the page at once but posts the start and finish calls, so the caller returns before its
// delegate hears anything. It neither asks shouldStartLoadWithRequest nor adds to the history.
void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  uint64_t gen = ++generation_;
  cancelPending();
  url_ = baseURL;
  loading_ = true;
  showPage(html);
  std::weak_ptr<View> weak = weak_from_this();
  RunLoop::Main().Post([weak, gen]() {
    auto v = weak.lock();
    if (!v) return;
    auto* wv = static_cast<WebView*>(v.get());
    // A load or stop between the call and this task makes it stale, and the delegate then hears
    // nothing of this page.
    if (gen != wv->generation_) return;
    if (wv->delegate_) wv->delegate_->webViewDidStartLoad(*wv);
    // Tested again because the delegate may have started or stopped a load in the call just made;
    // clearing loading_ would then be wrong for the newer one.
    if (gen != wv->generation_) return;
    wv->loading_ = false;
    if (wv->delegate_) wv->delegate_->webViewDidFinishLoad(*wv);
  });
}

void WebView::showPage(const std::string& html) {
  html_ = html;
  // ParseHTML appends to the list, so the last page's links have to go first.
  links_.clear();
  ParseHTML(html, &title_, &text_, &links_);
  page_ = WebPage::Parse(html);
  // The new views get their frames only in layoutSubviews, which the setNeedsLayout below asks
  // for.
  buildPage();
  scroll_->setContentOffset(Point(0, 0));
  setNeedsLayout();
}

namespace {
// application/x-www-form-urlencoded, as a browser sends a form's fields.
std::string FormEncode(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned so that bytes above 127 give a shift result of 0 to 15 and stay inside kHex.
  // UTF-8 text is encoded byte by byte: "é" becomes "%C3%A9", and "a b&c" becomes "a+b%26c".
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
}  // namespace

// Gathers the fields that belong to the same form as the pressed button, in page order, and loads
// the action with them as its query. False means the index isn't a submit button or the delegate
// refused.
bool WebView::submitForm(int submit) {
  if (submit < 0 || static_cast<size_t>(submit) >= page_.controls.size()) return false;
  const WebControl& button = page_.controls[submit];
  if (button.kind != WebControl::Kind::Submit) return false;
  std::string query;
  auto add = [&query](const std::string& name, const std::string& value) {
    // A control without a name is never sent, as in a browser.
    if (name.empty()) return;
    if (!query.empty()) query += '&';
    query += FormEncode(name) + "=" + FormEncode(value);
  };
  for (size_t i = 0; i < page_.controls.size(); ++i) {
    const WebControl& c = page_.controls[i];
    // A button outside any form has form -1 and so gathers the controls that are outside any form
    // too.
    if (c.form != button.form || (button.form < 0 && c.form >= 0)) continue;
    switch (c.kind) {
      case WebControl::Kind::Hidden: add(c.name, c.value); break;
      case WebControl::Kind::Text:
        // What the user typed lives in the view, while c.value holds only the text from the
        // markup. The cast holds because buildPage makes a TextField for each Text control it
        // shows.
        add(c.name, controlViews_[i] ? static_cast<TextField*>(controlViews_[i])->text() : c.value);
        break;
      case WebControl::Kind::TextArea:
        add(c.name, controlViews_[i] ? static_cast<TextView*>(controlViews_[i])->text() : c.value);
        break;
      case WebControl::Kind::Submit:
        // Of several submit buttons only the pressed one is sent, which lets the server tell them
        // apart.
        if (static_cast<int>(i) == submit) add(c.name, c.value);
        break;
    }
  }
  const std::string action = button.form >= 0 ? page_.forms[button.form].action : std::string();
  std::string target = ResolveURL(url_, action);
  // The fields replace a query the action already has: "/find?x=1" with a field q of "a" loads
  // "/find?q=a".
  const size_t cut = target.find_first_of("?#");
  if (cut != std::string::npos) target.resize(cut);
  target += "?" + query;
  auto keep = weak_from_this().lock();
  endEditing(true);
  if (delegate_ && !delegate_->shouldStartLoadWithRequest(*this, target, WebNavigationType::FormSubmitted))
    return false;
  startLoad(target, WebNavigationType::FormSubmitted, true);
  return true;
}

}  // namespace qx::ui
