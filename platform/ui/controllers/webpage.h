// WebPage: a page's HTML read into what the web view stand-in shows: blocks (headings,
// paragraphs, list items, rules, form controls) of styled runs (plain, bold, links), the
// page's forms and their controls. Scripts and styles are dropped, white space folds as a
// browser folds it. WebPageView draws it, wraps the runs, and hands taps on links and form
// submissions to its owner. Main thread for the views; ParsePage anywhere.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/label.h"

namespace qx::ui {

/// Text in one style; `href` (as written, entities decoded) when it is part of a link.
struct WebRun {
  std::string text;
  bool bold = false;
  std::string href;
};

/// A control of a form: a text field, a text area, a hidden value or a submit button.
struct WebControl {
  enum class Kind { Text, TextArea, Hidden, Submit };
  Kind kind = Kind::Text;
  std::string name, value, placeholder;
  int form = -1;  // index into WebPage::forms, -1 outside any form
};

struct WebForm {
  std::string action;  // as written; empty: the page itself
  std::string method;  // lower case; "get" when not given
};

struct WebBlock {
  enum class Kind { Paragraph, Heading, ListItem, Rule, Control };
  Kind kind = Kind::Paragraph;
  int level = 0;        // a heading's 1..6
  std::vector<WebRun> runs;
  int control = -1;     // Kind::Control: index into WebPage::controls
};

struct WebPage {
  std::string title;
  std::vector<WebBlock> blocks;
  std::vector<WebControl> controls;
  std::vector<WebForm> forms;

  /// Reads a page. Never fails: broken markup ends where it breaks. Runs are never empty and
  /// hold no tab, CR or run of spaces; a block's text neither starts nor ends with a space.
  static WebPage Parse(const std::string& html);
  /// A block's runs joined.
  static std::string TextOf(const WebBlock& block);
};

/// The font a block's run is drawn in.
Font WebRunFont(const WebBlock& block, const WebRun& run);

/// HTML text with the common entities and numeric references decoded; unknown ones stay as
/// written.
std::string WebDecodeEntities(std::string_view text);

/// The decoded value of a tag's attribute (a lower-case name), "" when the tag has none.
std::string WebTagAttribute(std::string_view tag, const std::string& attr);

/// One block of text drawn with its runs' fonts, links in the browsers' blue and underlined.
/// Its text (for dumps and searches) is the block's plain text.
class WebTextBlockView : public Label {
 public:
  explicit WebTextBlockView(WebBlock block);
  const char* className() const override { return "WebTextBlockView"; }

  /// Lays the runs out for the width; answers the height they need.
  double layoutForWidth(double width);
  /// The link at a point of the view, "" when none.
  std::string linkAt(Point p) const;
  const WebBlock& block() const { return block_; }

  void draw(cairo_t* cr, const Rect& rect) override;
  void touchesEnded(const Touch& t) override;
  std::function<void(const std::string& href)> onLink;

  static Color LinkColor() { return Color::rgb255(0, 0, 238); }

 private:
  struct Piece {
    std::string text;
    Font font;
    std::string href;
    double x = 0, width = 0;
  };
  struct Line {
    std::vector<Piece> pieces;
    double top = 0, height = 0, ascender = 0;
  };
  WebBlock block_;
  std::vector<Line> lines_;
  double indent_ = 0;
};

}  // namespace qx::ui
