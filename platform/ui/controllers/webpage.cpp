// The page reader walks the markup once, keeping a stack of what is open (bold, a link, a
// list, a form) and a block being filled; a block tag or a control ends the block. White space
// folds across runs as a browser folds it: one space between words, none at a block's ends.
// The view breaks each block into lines at the same opportunities labels break at (UAX #14),
// measuring every piece in the font of its run, so bold words and links wrap with the text.
#include "platform/ui/controllers/webpage.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "platform/foundation/text.h"
#include "platform/foundation/utf8.h"

namespace qx::ui {

namespace {

constexpr double kBodySize = 16;
constexpr double kListIndent = 20;
constexpr double kBoldShift = 0.6;  // points
constexpr size_t kMaxOpen = 256;  // nesting kept for bold, links and lists; deeper tags count

/// Valid UTF-8 of the same text: a stray byte becomes U+FFFD, as the layout reads it.
std::string Valid(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that can't start one,
    // such as a lone continuation byte.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size();
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    // `ok` is tested before `s[i + k]` is read, so a sequence cut off by the end of the text is
    // never read past it.
    for (int k = 1; ok && k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      ok = (d >> 6) == 2;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms are refused: C0 AF would decode to 0x2F, which fits in one byte, so both of
    // its bytes become U+FFFD.
    if (ok && ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000))) ok = false;
    if (!ok) {
      AppendUtf8(&out, 0xFFFD);
      // Steps one byte, not n, so good text after a broken sequence survives: E4 BD 41 gives
      // U+FFFD twice and then "A".
      ++i;
      continue;
    }
    AppendUtf8(&out, cp);
    i += n;
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Fills one page: text arrives with the style in force, blocks end at block tags.
class Reader {
 public:
  // Complete only after finish(), which ends the last block and sets the title; Parse then moves
  // it out.
  WebPage page;

  // Title text is kept raw and decoded once in finish(); other text goes into the current block.
  // White space is not written here but remembered as pending until a visible character follows
  // it.
  void text(std::string_view raw) {
    if (inTitle_) {
      title_ += raw;
      return;
    }
    // Entities are decoded before the UTF-8 check, so the blocks hold valid UTF-8 whichever way a
    // character was written. layoutForWidth depends on this when it cuts runs into code points.
    const std::string t = Valid(WebDecodeEntities(raw));
    for (char c : t) {
      if (IsSpace(c)) {
        // The space takes the style in force where it stands: one between a link and the
        // next word is no part of the link.
        if (!pendingSpace_) {
          spaceBold_ = bold_ > 0;
          spaceHref_ = links_.empty() ? std::string() : links_.back();
        }
        pendingSpace_ = true;
        continue;
      }
      appendChar(c);
    }
  }
  // A break in a block that has no text yet is dropped. Later ones add up: "a<br><br>b" becomes
  // "a\n\nb", which is laid out with an empty line between.
  void lineBreak() {
    // No line ends with a space: a list item's mark gives its own up before a break too.
    while (!current_.runs.empty()) {
      std::string& t = current_.runs.back().text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      if (!t.empty()) break;
      current_.runs.pop_back();
    }
    if (!current_.runs.empty()) {
      // The space before the break is forgotten here, and atLineStart_ drops any that comes right
      // after it.
      pendingSpace_ = false;
      appendRaw("\n");
      atLineStart_ = true;
    }
  }
  // Ends the block in progress first, so callers need no endBlock() of their own. For a list item
  // the mark becomes the first run, in plain style whatever bold or link is open.
  void startBlock(WebBlock::Kind kind, int level = 0) {
    endBlock();
    current_ = WebBlock();
    current_.kind = kind;
    current_.level = level;
    if (kind == WebBlock::Kind::ListItem) {
      ListState* list = lists_.empty() ? nullptr : &lists_.back();
      // The number is taken when the item starts, so an item later dropped as empty still uses one
      // up. An item outside any list gets the bullet.
      std::string mark = list && list->ordered ? std::to_string(++list->count) + ". " : "• ";
      mark_ = mark;
      current_.runs.push_back({mark, false, ""});
    }
    // Counts as a line start even after a list mark: the mark brings its own space, so "<li> x"
    // gives "• x" with one space.
    atLineStart_ = true;
  }
  // Stores the current block if it holds text and resets the state for the next. Calling it with
  // nothing collected adds no block, which is why tags can call it freely.
  void endBlock() {
    // A block's text ends without the space or break it may have ended with.
    while (!current_.runs.empty()) {
      std::string& t = current_.runs.back().text;
      while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
      if (!t.empty()) break;
      current_.runs.pop_back();
    }
    // The loop above has already cut the mark's trailing space when the item has no other text, so
    // the mark is cut the same way before the comparison.
    std::string mark = mark_;
    while (!mark.empty() && mark.back() == ' ') mark.pop_back();
    const bool onlyMark = current_.kind == WebBlock::Kind::ListItem && current_.runs.size() == 1 &&
                          current_.runs[0].text == mark;
    if (!current_.runs.empty() && !onlyMark) page.blocks.push_back(std::move(current_));
    current_ = WebBlock();
    pendingSpace_ = false;
    atLineStart_ = true;
  }
  void rule() {
    endBlock();
    WebBlock b;
    b.kind = WebBlock::Kind::Rule;
    page.blocks.push_back(std::move(b));
  }
  // Gives the control the index of the open form, or -1 outside one. A hidden control returns
  // before endBlock(), so it doesn't split the text around it.
  void control(WebControl c) {
    c.form = form_;
    if (c.kind == WebControl::Kind::Hidden) {
      page.controls.push_back(std::move(c));
      return;
    }
    endBlock();
    WebBlock b;
    b.kind = WebBlock::Kind::Control;
    // Must be read before the push: it is the index the control is about to get in page.controls.
    b.control = static_cast<int>(page.controls.size());
    page.controls.push_back(std::move(c));
    page.blocks.push_back(std::move(b));
  }

  // A depth rather than a flag, so in "<b><b>x</b>y</b>" the y is still bold. The floor at 0 keeps
  // a stray end tag from cancelling a later "<b>".
  void bold(bool open) { bold_ = std::max(0, bold_ + (open ? 1 : -1)); }
  // Null closes the innermost link. A link without an address is pushed as an empty string, so
  // that its end tag pops its own entry and not an outer link's.
  void link(const std::string* href) {
    if (href) {
      if (links_.size() < kMaxOpen) links_.push_back(*href);
    } else if (!links_.empty()) {
      links_.pop_back();
    }
  }
  // Each open list keeps its own count, so an outer list goes on after an inner one: in
  // "<ol><li>a<ul><li>b</ul><li>c" the last item is numbered 2.
  void list(bool open, bool ordered) {
    if (open) {
      endBlock();
      if (lists_.size() < kMaxOpen) lists_.push_back({ordered, 0});
    } else {
      endBlock();
      if (!lists_.empty()) lists_.pop_back();
    }
  }
  void form(bool open, const std::string& action, const std::string& method) {
    endBlock();
    if (!open) {
      form_ = -1;
      return;
    }
    // The index of the form pushed next; controls that follow carry it until the form ends or
    // another one starts.
    form_ = static_cast<int>(page.forms.size());
    page.forms.push_back({action, method.empty() ? "get" : AsciiLower(method)});
  }
  void title(bool open) { inTitle_ = open; }
  // The control is held back from the start tag to the end tag, as its value is the text between.
  // An end tag with no open text area does nothing.
  void textArea(bool open, WebControl c) {
    if (open) {
      textArea_ = std::move(c);
      inTextArea_ = true;
      areaText_.clear();
    } else if (inTextArea_) {
      inTextArea_ = false;
      std::string v = Valid(WebDecodeEntities(areaText_));
      // HTML ignores one line break directly after the start tag; further ones belong to the
      // value.
      if (!v.empty() && v[0] == '\n') v.erase(0, 1);
      textArea_.value = v;
      control(std::move(textArea_));
    }
  }
  bool inTextArea() const { return inTextArea_; }
  void areaText(std::string_view s) { areaText_ += s; }
  void finish() {
    // A text area the page never closed still becomes a control, with the rest of the page as its
    // value.
    if (inTextArea_) textArea(false, WebControl());
    endBlock();
    std::string t;
    bool space = false;
    for (char c : Valid(WebDecodeEntities(title_))) {
      if (IsSpace(c)) {
        // A space counts only after some text and is written only before more of it, so " A \n B "
        // becomes "A B".
        space = !t.empty();
        continue;
      }
      if (space) t += ' ';
      space = false;
      t += c;
    }
    page.title = t;
  }

 private:
  struct ListState {
    bool ordered = false;
    int count = 0;
  };
  // Takes text byte by byte. Style changes only between calls of text(), so the bytes of one
  // character always land in the same run.
  void appendChar(char c) {
    // The pending space is written with the style it was seen in. For a link "x" followed by " y",
    // it opens the unlinked run, giving "x" and " y".
    if (pendingSpace_ && !atLineStart_) appendStyled(" ", spaceBold_, spaceHref_);
    pendingSpace_ = false;
    atLineStart_ = false;
    appendRaw(std::string(1, c));
  }
  void appendRaw(const std::string& s) {
    appendStyled(s, bold_ > 0, links_.empty() ? std::string() : links_.back());
  }
  // Starts a new run only when the style differs from the last one's, so neighbouring runs always
  // differ in weight or link.
  void appendStyled(const std::string& s, bool b, const std::string& href) {
    if (current_.runs.empty() || current_.runs.back().bold != b || current_.runs.back().href != href)
      current_.runs.push_back({"", b, href});
    current_.runs.back().text += s;
  }

  WebBlock current_;
  std::vector<std::string> links_;
  std::vector<ListState> lists_;
  std::string title_, areaText_;
  std::string mark_;  // the list item's mark, when the block is one
  std::string spaceHref_;  // the style of the pending space
  bool spaceBold_ = false;
  WebControl textArea_;
  int bold_ = 0;
  int form_ = -1;
  bool pendingSpace_ = false;
  bool atLineStart_ = true;
  bool inTitle_ = false;
  bool inTextArea_ = false;
};

}  // namespace

// Decodes in one pass and never rereads its output: "&amp;lt;" gives "&lt;", not "<". Names it
// doesn't know are copied through unchanged.
std::string WebDecodeEntities(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    // The window of 11 characters holds the ampersand, a name of up to 9 and the semicolon.
    // Without a semicolon in it, the ampersand is plain text, as in "a & b".
    const size_t near = s.substr(i, 11).find(';');
    if (near == std::string_view::npos) {
      out += s[i];
      continue;
    }
    const size_t semi = i + near;
    const std::string name(s.substr(i + 1, semi - i - 1));
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name == "nbsp") out += ' ';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      // Together with the digit check below, this keeps std::stoul from throwing: the input is
      // never empty, malformed or out of range.
      bool ok = !digits.empty() && digits.size() <= 8;
      for (char c : digits) ok = ok && (hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)));
      if (!ok) {
        out.append(s.substr(i, semi - i + 1));
      } else {
        const unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
        // "&#x4F60;" leaves the digits "4F60", read in base 16 as U+4F60. Zero and values past the
        // last code point turn into U+FFFD.
        AppendUtf8(&out, cp == 0 || cp > 0x10FFFF ? 0xFFFD : static_cast<uint32_t>(cp));
      }
    } else {
      out.append(s.substr(i, semi - i + 1));
    }
    i = semi;
  }
  return out;
}

// `attr` must be in lower case, since it is looked up in a lowered copy; the value is cut from the
// original tag and keeps its case. A missing attribute and an empty one both give "".
std::string WebTagAttribute(std::string_view tag, const std::string& attr) {
  const std::string low = AsciiLower(tag);
  size_t p = 0;
  while ((p = low.find(attr, p)) != std::string::npos) {
    // White space must stand before the name, so a search for "name" passes over "data-name=a" and
    // finds "name=b" after it.
    const bool boundary = p > 0 && std::isspace(static_cast<unsigned char>(low[p - 1]));
    size_t q = p + attr.size();
    while (q < low.size() && std::isspace(static_cast<unsigned char>(low[q]))) ++q;
    if (!boundary || q >= low.size() || low[q] != '=') {
      p += attr.size();
      continue;
    }
    ++q;
    while (q < low.size() && std::isspace(static_cast<unsigned char>(low[q]))) ++q;
    if (q >= tag.size()) return "";
    const char quote = tag[q];
    if (quote == '"' || quote == '\'') {
      const size_t e = tag.find(quote, q + 1);
      // With no closing quote, the value runs to the end of the tag.
      return WebDecodeEntities(tag.substr(q + 1, e == std::string_view::npos ? std::string_view::npos : e - q - 1));
    }
    size_t e = q;
    while (e < tag.size() && !std::isspace(static_cast<unsigned char>(tag[e])) && tag[e] != '>') ++e;
    return WebDecodeEntities(tag.substr(q, e - q));
  }
  return "";
}

// Walks the page with one index that each branch moves forward, and tells the Reader what it
// meets. Unknown tags are skipped while the text around them is kept.
WebPage WebPage::Parse(const std::string& html) {
  Reader r;
  std::string lowered;  // made once, at the first script or style, for finding its end
  size_t i = 0;
  while (i < html.size()) {
    if (r.inTextArea()) {
      if (lowered.empty()) lowered = AsciiLower(html);
      // Tags inside a text area are part of its value. The index stops on the end tag itself, so
      // the code below reads it as a tag and closes the control.
      const size_t close = lowered.find("</textarea", i);
      r.areaText(std::string_view(html).substr(i, close == std::string::npos ? std::string::npos : close - i));
      i = close == std::string::npos ? html.size() : close;
      if (close == std::string::npos) break;
    }
    if (html[i] != '<') {
      const size_t next = html.find('<', i);
      r.text(std::string_view(html).substr(i, next == std::string::npos ? std::string::npos : next - i));
      i = next == std::string::npos ? html.size() : next;
      continue;
    }
    if (html.compare(i, 4, "<!--") == 0) {
      const size_t e = html.find("-->", i + 4);
      i = e == std::string::npos ? html.size() : e + 3;
      continue;
    }
    const size_t e = html.find('>', i);
    if (e == std::string::npos) break;  // an unclosed tag ends the page
    const std::string_view tag = std::string_view(html).substr(i + 1, e - i - 1);
    i = e + 1;
    size_t end = 0;
    // A slash ends the name unless it comes first: "br/" is read as "br", while "/p" keeps its
    // slash and so differs from "p".
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && !(tag[end] == '/' && end > 0))
      ++end;
    const std::string name = AsciiLower(tag.substr(0, end));
    if (name == "script" || name == "style") {
      if (lowered.empty()) lowered = AsciiLower(html);
      // Script and style bodies are jumped over whole, as a "<" in them, like the one in "a<b", is
      // not a tag. Without an end tag the rest of the page is skipped.
      const size_t close = lowered.find("</" + name, i);
      i = close == std::string::npos ? html.size() : html.find('>', close);
      i = i == std::string::npos ? html.size() : i + 1;
      continue;
    }
    if (name == "title") r.title(true);
    else if (name == "/title") r.title(false);
    else if (name == "b" || name == "strong") r.bold(true);
    else if (name == "/b" || name == "/strong") r.bold(false);
    else if (name == "a") {
      const std::string href = WebTagAttribute(tag, "href");
      r.link(&href);
    } else if (name == "/a") {
      r.link(nullptr);
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      r.startBlock(WebBlock::Kind::Heading, name[1] - '0');
      // Raises the same depth a bold tag does, so the end tag must lower it again.
      r.bold(true);
    } else if (name.size() == 3 && name[0] == '/' && name[1] == 'h' && name[2] >= '1' && name[2] <= '6') {
      r.bold(false);
      r.endBlock();
    } else if (name == "ul" || name == "ol") {
      r.list(true, name == "ol");
    } else if (name == "/ul" || name == "/ol") {
      r.list(false, false);
    } else if (name == "li") {
      r.startBlock(WebBlock::Kind::ListItem);
    } else if (name == "br" || name == "br/") {
      r.lineBreak();
    } else if (name == "hr" || name == "hr/") {
      r.rule();
    } else if (name == "form") {
      r.form(true, WebTagAttribute(tag, "action"), WebTagAttribute(tag, "method"));
    } else if (name == "/form") {
      r.form(false, "", "");
    } else if (name == "input") {
      const std::string type = AsciiLower(WebTagAttribute(tag, "type"));
      WebControl c;
      c.name = WebTagAttribute(tag, "name");
      c.value = WebTagAttribute(tag, "value");
      c.placeholder = WebTagAttribute(tag, "placeholder");
      // An input without a type is a text field, as in HTML.
      if (type == "hidden") c.kind = WebControl::Kind::Hidden;
      else if (type == "submit" || type == "button") c.kind = WebControl::Kind::Submit;
      else if (type.empty() || type == "text" || type == "search") c.kind = WebControl::Kind::Text;
      else continue;  // check boxes, files ...: not shown
      if (c.kind == WebControl::Kind::Submit && c.value.empty()) c.value = "提交";
      r.control(std::move(c));
    } else if (name == "textarea") {
      WebControl c;
      c.kind = WebControl::Kind::TextArea;
      c.name = WebTagAttribute(tag, "name");
      c.placeholder = WebTagAttribute(tag, "placeholder");
      r.textArea(true, std::move(c));
    } else if (name == "/textarea") {
      r.textArea(false, WebControl());
    } else if (name == "button") {
      // The button's label is its text up to its end tag.
      if (lowered.empty()) lowered = AsciiLower(html);
      // Without an end tag the label stays empty and the index stays put, so what follows is read
      // as ordinary page content.
      const size_t close = lowered.find("</button", i);
      std::string label;
      for (char c : Valid(WebDecodeEntities(std::string_view(html).substr(i, close == std::string::npos ? 0 : close - i))))
        label += IsSpace(c) ? ' ' : c;
      while (!label.empty() && label.back() == ' ') label.pop_back();
      while (!label.empty() && label.front() == ' ') label.erase(0, 1);
      if (close != std::string::npos) i = html.find('>', close) == std::string::npos ? html.size() : html.find('>', close) + 1;
      const std::string type = AsciiLower(WebTagAttribute(tag, "type"));
      // Buttons of other types add no control, though their label has already been skipped.
      if (type.empty() || type == "submit") {
        WebControl c;
        c.kind = WebControl::Kind::Submit;
        c.name = WebTagAttribute(tag, "name");
        c.value = label.empty() ? "提交" : label;
        r.control(std::move(c));
      }
    } else if (OneOf(name, {"p", "div", "tr", "table", "blockquote", "section", "article", "header", "footer",
                            "nav", "main", "pre", "dl", "dt", "dd", "center", "address", "figure",
                            "figcaption", "/p", "/div", "/tr", "/table", "/blockquote", "/section",
                            "/article", "/header", "/footer", "/nav", "/main", "/pre", "/dl", "/dt",
                            "/dd", "/li", "/center", "/address", "/figure", "/figcaption"})) {
      // End tags open a paragraph too, so text after "</li>" doesn't join the item. Empty
      // paragraphs are dropped by endBlock(), so "</p><p>" leaves no gap.
      r.startBlock(WebBlock::Kind::Paragraph);
    } else if (name == "td" || name == "th") {
      // Keeps the cells of a row apart: "<td>a</td><td>b</td>" reads "a b". Before the first cell
      // the space falls at a line start and vanishes.
      r.text(" ");
    }
  }
  r.finish();
  // `page` is a member, not a local variable, so without std::move the return would copy it.
  return std::move(r.page);
}

std::string WebPage::TextOf(const WebBlock& block) {
  std::string t;
  for (const WebRun& run : block.runs) t += run.text;
  return t;
}

// Layout and drawing depend on the same font for a run, so both get it from here. Headings are
// bold whatever the run says, sized by level: level 2 gives 22.
Font WebRunFont(const WebBlock& block, const WebRun& run) {
  if (block.kind == WebBlock::Kind::Heading) {
    static const double kSizes[] = {28, 22, 18, 16, 14, 12};
    return Font::boldSystemFont(kSizes[std::clamp(block.level, 1, 6) - 1]);
  }
  return run.bold ? Font::boldSystemFont(kBodySize) : Font::systemFont(kBodySize);
}

WebTextBlockView::WebTextBlockView(WebBlock block) : block_(std::move(block)) {
  setText(WebPage::TextOf(block_));
  setNumberOfLines(0);
  setBackgroundColor(Color::clear());
  setUserInteractionEnabled(true);
  if (block_.kind == WebBlock::Kind::ListItem) indent_ = kListIndent;
}

// Fills lines_, which draw() and linkAt() read, and returns the height needed. It must run before
// them, and again when the width changes.
double WebTextBlockView::layoutForWidth(double width) {
  lines_.clear();
  // The block's text as code points, each with the run it came from.
  struct Char {
    std::string bytes;
    size_t run;
  };
  std::vector<Char> chars;
  std::string all;
  for (size_t r = 0; r < block_.runs.size(); ++r) {
    const std::string& t = block_.runs[r].text;
    size_t i = 0;
    while (i < t.size()) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      // Trusts the lead byte without checking, which holds for runs the reader made from valid
      // UTF-8.
      const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      chars.push_back({t.substr(i, n), r});
      all += t.substr(i, n);
      i += n;
    }
  }
  // Asked for the whole block rather than run by run, so a word that is partly bold isn't broken
  // where the style changes. The answers are indexed like `chars`.
  const std::vector<bool> breaks = LineBreaksAfter(all);
  const double avail = std::max(1.0, width - indent_);
  Line line;
  double x = 0;
  auto place = [&](const std::string& text, size_t run) {
    const Font f = WebRunFont(block_, block_.runs[run]);
    const double w = f.widthOf(text);
    // Neighbouring characters with the same font and link share one piece, so draw() handles
    // stretches of text instead of single characters.
    if (!line.pieces.empty() && line.pieces.back().font == f && line.pieces.back().href == block_.runs[run].href) {
      line.pieces.back().text += text;
      line.pieces.back().width += w;
    } else {
      line.pieces.push_back({text, f, block_.runs[run].href, x, w});
    }
    x += w;
  };
  auto newLine = [&] {
    // Spaces at a line's end take no room.
    while (!line.pieces.empty()) {
      Piece& last = line.pieces.back();
      while (!last.text.empty() && last.text.back() == ' ') {
        last.text.pop_back();
        // Measured afresh as a whole, so a link's underline and touch area end with its visible
        // text.
        last.width = last.font.widthOf(last.text);
      }
      if (!last.text.empty()) break;
      line.pieces.pop_back();
    }
    // A line without pieces is stored as well; that is how two breaks in a row leave an empty
    // line.
    lines_.push_back(std::move(line));
    line = Line();
    x = 0;
  };
  size_t k = 0;
  while (k < chars.size()) {
    if (chars[k].bytes == "\n") {
      newLine();
      ++k;
      continue;
    }
    // The next unbreakable stretch: up to and including a break opportunity.
    size_t e = k;
    while (e < chars.size() && chars[e].bytes != "\n" && !(k <= e && breaks[e])) ++e;
    // Takes in the character the break comes after, often a space. A line feed is left for the
    // next pass. Either way e is past k, so the loop always advances.
    if (e < chars.size() && chars[e].bytes != "\n") ++e;
    // Spaces are left out, so a trailing one can't push a word down: with 100 available and x at
    // 60, a word of 40 and its space stay, and newLine() later trims the space.
    double w = 0;
    for (size_t j = k; j < e; ++j)
      if (chars[j].bytes != " ") w += WebRunFont(block_, block_.runs[chars[j].run]).widthOf(chars[j].bytes);
    if (x > 0 && x + w > avail) newLine();
    for (size_t j = k; j < e; ++j) {
      if (x == 0 && chars[j].bytes == " ") continue;  // no space starts a line
      // With 100 available and characters 30 wide, a long stretch goes three to a line, as 90 + 30
      // is too much. A single character wider than the line is still placed at x = 0.
      const double cw = WebRunFont(block_, block_.runs[chars[j].run]).widthOf(chars[j].bytes);
      // A stretch wider than the line breaks between any two characters.
      if (x > 0 && x + cw > avail && w > avail) newLine();
      place(chars[j].bytes, chars[j].run);
    }
    k = e;
  }
  // A last line ended by a line feed is already stored, so no empty one is added.
  if (!line.pieces.empty()) newLine();
  double top = 0;
  for (Line& l : lines_) {
    double asc = 0, height = 0;
    for (const Piece& p : l.pieces) {
      // The line takes the tallest ascender as its baseline, which draw() uses to set mixed fonts
      // on one level.
      asc = std::max(asc, p.font.ascender());
      height = std::max(height, p.font.lineHeight());
    }
    if (l.pieces.empty()) height = Font::systemFont(kBodySize).lineHeight();
    l.top = top;
    l.height = height;
    l.ascender = asc;
    top += height;
  }
  return std::ceil(top);
}

// Takes a point in this view's coordinates. Piece positions leave the indent out, so it is added
// here as it is in draw().
std::string WebTextBlockView::linkAt(Point p) const {
  for (const Line& l : lines_) {
    if (p.y < l.top || p.y > l.top + l.height) continue;
    for (const Piece& piece : l.pieces)
      if (!piece.href.empty() && p.x >= indent_ + piece.x && p.x <= indent_ + piece.x + piece.width) return piece.href;
  }
  return "";
}

void WebTextBlockView::touchesEnded(const Touch& t) {
  // A touch on a link goes to onLink alone; elsewhere, or with no handler set, the label handles
  // it.
  const std::string href = linkAt(t.locationIn(this));
  if (href.empty() || !onLink) {
    Label::touchesEnded(t);
    return;
  }
  onLink(href);
}

void WebTextBlockView::draw(cairo_t* cr, const Rect& rect) {
  for (const Line& l : lines_) {
    // A long block is drawn where it is asked for only.
    if (l.top > rect.maxY() || l.top + l.height < rect.y()) continue;
    for (const Piece& p : l.pieces) {
      if (p.text.empty()) continue;
      const Color color = p.href.empty() ? textColor() : LinkColor();
      // Lowers pieces with a smaller ascender to the shared baseline: 15 in a line of 20 starts 5
      // further down.
      const double top = l.top + l.ascender - p.font.ascender();
      const TextLayout layout = LayoutText(p.text, p.font, 0, 1, LineBreakMode::Clip);
      DrawText(cr, layout, p.font, Rect(indent_ + p.x, top, p.width + 2, p.font.lineHeight()), TextAlignment::Left, color);
      // The CJK face has one weight: bold is drawn a second time a little to the right, so
      // that a page's bold and headings stand out in Chinese as in Latin.
      if (p.font.isBold())
        DrawText(cr, layout, p.font, Rect(indent_ + p.x + kBoldShift, top, p.width + 2, p.font.lineHeight()),
                 TextAlignment::Left, color);
      if (!p.href.empty()) {
        // A stroke 1 wide is centred on its path, so a y ending in .5 fills one row of units: 16.3
        // rounds to 16, and the line at 16.5 covers 16 to 17.
        const double y = std::round(l.top + l.ascender + 1.5) + 0.5;
        cairo_set_source_rgba(cr, color.r(), color.g(), color.b(), color.a());
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, indent_ + p.x, y);
        cairo_line_to(cr, indent_ + p.x + p.width, y);
        cairo_stroke(cr);
      }
    }
  }
}

}  // namespace qx::ui
