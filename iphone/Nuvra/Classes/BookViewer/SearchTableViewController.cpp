// SearchTableViewController: the match is coloured by drawing the label twice, the second time
// clipped to the boxes of the match's characters on each laid-out line.
#include "iphone/Nuvra/Classes/BookViewer/SearchTableViewController.h"

#include <cairo.h>

#include <algorithm>

#include "NuvraKit/Source/NuvraKitScene.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"

using namespace qx::ui;

namespace {

// Byte offset of code point `n` in utf8 (the end when past it).
size_t ByteOfChar(const std::string& s, long long n) {
  size_t i = 0;
  // Each round steps over one lead byte and its continuation bytes. In "aéb", n = 2 gives offset 3
  // because é takes two bytes; a negative n gives 0.
  for (long long k = 0; k < n && i < s.size(); ++k) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// A missing key reads as 0, so a hit without match fields gets an empty match and nothing is
// coloured.
long long IntegerOf(const QXKDictionary& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? 0 : it->second.integer();
}

// The code points of utf8 as their byte strings.
std::vector<std::string> CodePoints(const std::string& s) {
  std::vector<std::string> cps;
  for (size_t i = 0; i < s.size();) {
    // At least one byte is taken each round, so malformed text cannot stall the loop. ByteOfChar
    // splits by the same rule, which keeps code point counts and byte offsets in agreement.
    size_t j = i + 1;
    while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    cps.push_back(s.substr(i, j - i));
    i = j;
  }
  return cps;
}

// Three bytes but a single code point, which is why a cut at the head moves the match by 1.
constexpr const char* kEllipsis = "\xE2\x80\xA6";  // "…"
// Room kept free above and below the text, so the separator never touches it.
constexpr double kRowPadding = 8;

}  // namespace

// Shortens the context one code point at a time until it wraps to the lines a row can hold. begin
// and length count code points, and the returned begin refers to the shortened text, so the two
// must be used together.
SearchTableViewController::FittedContext SearchTableViewController::fitContext(
    const std::string& text, long long begin, long long length, const Font& font, double width) {
  std::vector<std::string> cps = CodePoints(text);
  const long long n = static_cast<long long>(cps.size());
  FittedContext fit{text, begin, length};
  if (n == 0 || width <= 0) return fit;
  // The kit marks a context it cut with "..." at that end; a cut made here says so with "…".
  long long from = 0, to = n;
  bool head = false, tail = false;
  auto dots = [&](long long at) {
    return at >= 0 && at + 3 <= n && cps[at] == "." && cps[at + 1] == "." && cps[at + 2] == ".";
  };
  // The match is forced inside the text, with 0 <= b <= e <= n. A begin of -2 with a length of 5
  // becomes the range 0 to 3, and a begin past the end becomes an empty match.
  const long long b = std::clamp(begin, 0LL, n), e = std::clamp(begin + std::max(0LL, length), b, n);
  // The dots are replaced only when they lie wholly before the match. For "...abc" with begin 3,
  // from becomes 3 and the returned begin is 3 - 3 + 1 = 1, just after the "…".
  if (b >= 3 && dots(0)) from = 3, head = true;
  if (n - e >= 3 && dots(n - 3)) to = n - 3, tail = true;
  const double lineHeight = LayoutText(kEllipsis, font, 0, 0, LineBreakMode::WordWrap).lineHeight;
  // At least one line is allowed however tall the font is, and 3 are assumed when no line height
  // is known.
  const int maxLines = lineHeight > 0 ? std::max(1, static_cast<int>((kRowHeight - kRowPadding) / lineHeight)) : 3;
  // Every pass that does not return drops one code point outside the match, so the loop ends at
  // the latest when only the match is left.
  for (;;) {
    std::string s = head ? kEllipsis : "";
    for (long long i = from; i < to; ++i) s += cps[i];
    if (tail) s += kEllipsis;
    const int lines = static_cast<int>(LayoutText(s, font, width, 0, LineBreakMode::WordWrap).lines.size());
    fit.text = s;
    fit.begin = b - from + (head ? 1 : 0);
    fit.length = e - b;
    fit.lines = std::min(lines, maxLines);
    if (lines <= maxLines) return fit;
    // Cut where more of the context stays, so the match keeps the middle; a match too long
    // for the row is left to the label's own truncation.
    const long long before = b - from, after = to - e;
    if (before == 0 && after == 0) return fit;
    // With 40 code points before the match and 15 after, the head is cut until both sides hold 15.
    // A tie cuts the tail, and from then on the sides take turns.
    if (before > after) {
      ++from;
      head = true;
    } else {
      --to;
      tail = true;
    }
  }
}

// Yields one box per line that the match touches, in the label's own coordinates, and none for an
// empty match.
std::vector<Rect> SearchResultLabel::matchRects() const {
  std::vector<Rect> rects;
  const std::string& t = text();
  if (t.empty() || length_ <= 0) return rects;
  const long long begin = std::max(0LL, begin_);
  // The end is taken from the unclamped begin_, so a negative start shortens the match instead of
  // shifting it: -2 with length 5 covers code points 0 to 2.
  const size_t ms = ByteOfChar(t, begin), me = ByteOfChar(t, begin_ + length_);
  if (ms >= me) return rects;
  TextLayout l = layoutForBounds();
  const Font f = effectiveFont();
  // The block of lines is centred vertically, or starts at the top when it is taller than the
  // label. The boxes must follow the drawn text here, or the colour would miss it.
  double top = (bounds().height() - l.height) / 2;
  if (l.height > bounds().height()) top = 0;
  size_t cursor = 0;
  for (size_t i = 0; i < l.lines.size(); ++i) {
    const TextLine& line = l.lines[i];
    // Each line is located in the full text from where the last one ended. Characters the layout
    // leaves out between lines are thus skipped, and a repeated line is not found at its earlier
    // place.
    size_t start = t.find(line.text, cursor);
    if (start == std::string::npos) break;  // a truncated line: nothing further to colour
    size_t end = start + line.text.size();
    cursor = end;
    // Intersects the line with the match. If the match covers bytes 35 to 45 and the lines cover
    // 20 to 40 and 41 to 60, the boxes cover 35 to 40 and 41 to 45.
    size_t a = std::max(start, ms), b = std::min(end, me);
    if (a >= b) continue;
    // Both edges are measured from the start of the line, so x = 0 is the label's left edge.
    double x0 = f.widthOf(t.substr(start, a - start)), x1 = f.widthOf(t.substr(start, b - start));
    rects.push_back(Rect(x0, top + l.lineHeight * double(i), x1 - x0, l.lineHeight));
  }
  return rects;
}

void SearchResultLabel::draw(cairo_t* cr, const Rect& rect) {
  Label::draw(cr, rect);
  std::vector<Rect> rects = matchRects();
  if (rects.empty()) return;
  // Save and restore confine the clip to this drawing; otherwise it would also cut whatever is
  // painted next.
  cairo_save(cr);
  // All boxes go into one path before the clip. Clipping to each in turn would intersect them, and
  // a match on two lines would lose its colour.
  for (const Rect& r : rects) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  // The second pass uses the same layout, font and alignment as the boxes, so the coloured glyphs
  // land on the plain ones.
  DrawText(cr, layoutForBounds(), effectiveFont(), bounds(), textAlignment(), matchColor());
  cairo_restore(cr);
}

// Passes one request dictionary to the scene again and again and collects the hits of each step
// until the scene reports the end. It returns only when the search is over.
QXKArray SearchTableViewController::searchBook(NuvraKitScene& scene, const std::string& text) {
  QXKArray results;
  if (text.empty()) return results;
  QXKDictionary request;
  request["title"] = text;
  request["isEnd"] = false;
  // The scene advances its own keys; a step that neither ends nor moves would loop for ever.
  for (;;) {
    QXKDictionary before = request;
    // The previous step's hits are removed first, or a step that finds nothing would have them
    // added a second time.
    request.erase("searchResultsArray");
    scene.searchingFor(&request);
    auto found = request.find("searchResultsArray");
    if (found != request.end())
      if (auto* hits = std::get_if<QXKArray>(&found->second.v))
        results.insert(results.end(), hits->begin(), hits->end());
    auto end = request.find("isEnd");
    // Tested after the hits are collected, so those of the last step are kept.
    if (end != request.end() && end->second.number() != 0) break;
    QXKDictionary after = request;
    after.erase("searchResultsArray");
    before.erase("searchResultsArray");
    // With equal sizes, and every key of after found in before, the two hold the same keys. Values
    // are compared by type, number and string, so a change inside a nested array or dictionary
    // does not count as movement.
    bool moved = after.size() != before.size();
    for (auto& [k, v] : after) {
      auto it = before.find(k);
      if (moved || it == before.end() || it->second.v.index() != v.v.index() ||
          it->second.number() != v.number() || it->second.string() != v.string()) {
        moved = true;
        break;
      }
    }
    if (!moved) break;
  }
  return results;
}

void SearchTableViewController::loadView() {
  ViewController::loadView();
  tableView_ = View::make<TableView>(view()->bounds(), TableViewStyle::Plain);
  tableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  tableView_->setDataSource(this);
  tableView_->setDelegate(this);
  view()->addSubview(tableView_);
}

void SearchTableViewController::viewDidLoad() {
  tableView_->setBackgroundColor(Color::rgb255(236, 236, 236));
  tableView_->setOpaque(true);
  configBackItem();
}

void SearchTableViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The list starts below the bar, not under it.
  if (NavigationController* nav = navigationController()) nav->navigationBar()->setTranslucent(false);
}

void SearchTableViewController::configBackItem() {
  std::string bundle = qx::UserDefaults::Standard().GetString("viewBundle");
  ImagePtr image = Image::named(bundle + "/pre_button_back.png");
  // The item is held by this controller's navigation item, so a strong pointer in its handler
  // would keep the controller alive for good.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto item = BarButtonItem::withImage(image, [weak](BarButtonItem&) {
    if (auto self = std::static_pointer_cast<SearchTableViewController>(weak.lock())) self->backToRead();
  });
  item->setStyle(BarButtonItem::Style::Bordered);
  navigationItem().setHidesBackButton(false);
  navigationItem().setLeftBarButtonItem(item);
}

void SearchTableViewController::backToRead() {
  // Inside a navigation controller it is that one which was presented, so it has to be dismissed
  // rather than this list. When neither was presented, nothing happens.
  ViewController* host = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
  if (host->presentingViewController()) host->dismissViewController(true);
}

int SearchTableViewController::numberOfRowsInSection(TableView& tv, int section) {
  (void)tv;
  (void)section;
  return static_cast<int>(datas_.size());
}

TableViewCellPtr SearchTableViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // A reused cell still carries its label with the text and match of another row, so every path
  // below that has a label sets both again.
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = View::make<TableViewCell>(TableViewCellStyle::Default, kCellId);
    // As tall as the content view, which follows the row's height.
    const Rect content = cell->contentView()->bounds();
    auto label = View::make<SearchResultLabel>(
        Rect(kTextInset, 0, content.width() - 2 * kTextInset, content.height()));
    label->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    label->setFont(Font::systemFont(17));
    label->setNumberOfLines(0);
    label->setTag(1);
    cell->contentView()->addSubview(label);
  }
  cell->setSeparatorInset(EdgeInsets(0, kTextInset, 0, kTextInset));
  cell->setBackgroundColor(Color::clear());
  cell->contentView()->setBackgroundColor(Color::clear());
  // The tag finds the label in new and reused cells alike.
  auto* label = dynamic_cast<SearchResultLabel*>(cell->contentView()->viewWithTag(1));
  if (!label) return cell;
  if (ip.row < 0 || ip.row >= static_cast<int>(datas_.size())) {
    label->setText("");
    label->setMatch(0, 0);
    return cell;
  }
  const QXKDictionary& hit = datas_[ip.row];
  auto text = hit.find("contentText");
  // The context is cut around the match to the lines the row holds.
  FittedContext fit = fitContext(text == hit.end() ? "" : text->second.string(),
                                 IntegerOf(hit, "matchbegin"), IntegerOf(hit, "matchlength"),
                                 label->font(), tv.bounds().width() - 2 * kTextInset);
  // Text, match and line count come from the same fit and belong together: the match is an offset
  // into the shortened text, not into the hit's full context.
  label->setNumberOfLines(fit.lines);
  label->setText(fit.text);
  label->setMatch(fit.begin, fit.length);
  return cell;
}

void SearchTableViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  (void)tv;
  if (ip.row < 0 || ip.row >= static_cast<int>(datas_.size())) return;
  // A copy, so the hit stays valid even if the delegate changes the list's data.
  QXKDictionary hit = datas_[ip.row];
  // The delegate is told before the list is dismissed. ReadingViewController only queues the jump
  // at this point, so the dismissal starts first.
  if (delegate_) delegate_->didSelectResult(hit);
  backToRead();
}
