// QXAttributedText: a text with a colour and a font per character, the key-word search that
// the rich label and text view colour with, and the drawing of such a text with the UI
// layer's fonts. Positions and lengths count Unicode characters.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

struct QXTextRange {
  size_t location = 0;
  size_t length = 0;
  size_t end() const { return location + length; }
  bool operator==(const QXTextRange& o) const { return location == o.location && length == o.length; }
};

class QXAttributedText {
 public:
  QXAttributedText() = default;
  /// Invalid UTF-8 bytes become U+FFFD, one character each.
  explicit QXAttributedText(const std::string& utf8);

  size_t length() const { return chars_.size(); }
  const std::u32string& chars() const { return chars_; }
  std::string text() const;

  /// The whole text in one colour and font: the start of a rich label's or text view's copy.
  static std::unique_ptr<QXAttributedText> Styled(const std::string& utf8, const qx::ui::Font& f,
                                                  const qx::ui::Color& c);

  /// Ranges reaching past the end are cut at the end.
  void addColor(QXTextRange r, const qx::ui::Color& c);
  void addFont(QXTextRange r, const qx::ui::Font& f);
  /// Colour and font over each range in turn; a later range wins where they overlap.
  void addStyle(const std::vector<QXTextRange>& ranges, const qx::ui::Font& f, const qx::ui::Color& c);
  void removeColor(QXTextRange r);
  std::optional<qx::ui::Color> colorAt(size_t i) const;
  std::optional<qx::ui::Font> fontAt(size_t i) const;

  // ---- Searching the text.
  /// The first occurrence of each key word (literal, with case), in the order of the words;
  /// words that do not occur and empty words give nothing.
  std::vector<QXTextRange> firstOccurrences(const std::vector<std::string>& keys) const;
  /// Every occurrence of each key word, ignoring case, without overlap inside one word, word
  /// after word; ranges of different words may overlap.
  std::vector<QXTextRange> allOccurrences(const std::vector<std::string>& keys) const;
  /// Case folding used by the search: ASCII, Latin-1, Greek, Cyrillic and full-width Latin,
  /// the same under every process locale.
  static char32_t Fold(char32_t c);

  // ---- Drawing.
  struct DrawStyle {
    qx::ui::Font font;                 // where a character has none
    qx::ui::Color color;               // where a character has none
    int maxLines = 0;                  // 0: as many as fit
    double lineSpacing = 0;            // added between lines
    bool centerVertically = false;     // a label's placement; text views start at the top
    qx::ui::TextAlignment alignment = qx::ui::TextAlignment::Left;
    double truncateWidth = -1;         // >= 0: one line, cut to this width with "…"
    bool truncateTail = false;         // with maxLines: text left over cuts the last line with "…"
  };
  struct Line {
    size_t start = 0, end = 0;         // characters [start, end) drawn on the line
    double width = 0, ascender = 0, height = 0;
    bool ellipsis = false;
  };
  /// Lines for a width (<= 0: only newlines break). Breaks where the platform's text does
  /// (after spaces, between CJK characters, never before a closing mark), inside a word only
  /// when it alone is wider than the line.
  std::vector<Line> layout(double width, const DrawStyle& style) const;
  void draw(cairo_t* cr, const qx::ui::Rect& box, const DrawStyle& style) const;

 private:
  double charWidth(size_t i, const qx::ui::Font& base) const;
  std::u32string chars_;
  std::vector<std::optional<qx::ui::Color>> colors_;
  std::vector<std::optional<qx::ui::Font>> fonts_;
};
