// Font: a face (regular or bold system font) at a size, with text measuring over FreeType.
// Latin comes from DejaVu Sans, everything DejaVu lacks (CJK) from WenQuanYi Micro Hei,
// chosen per character; the renderer draws with the same faces and advances, so what is
// measured is what is drawn.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace qx::ui {

enum class LineBreakMode {
  WordWrap,          // break at UAX #14 opportunities (spaces, between CJK characters)
  CharWrap,          // break between any two characters
  Clip,              // cut the last line, no ellipsis
  TruncateHead,      // "…xyz" on the last line
  TruncateTail,      // "abc…"
  TruncateMiddle,    // "ab…yz"
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

class Font {
 public:
  enum class Weight { Regular, Bold };

  Font() = default;  // the 17-point system font
  static Font systemFont(double size) { return Font(Weight::Regular, size); }
  static Font boldSystemFont(double size) { return Font(Weight::Bold, size); }
  /// Any family name maps to the system faces: a name containing "Bold" (any case) is bold.
  static Font named(const std::string& name, double size);

  double pointSize() const { return size_; }
  Weight weight() const { return weight_; }
  bool isBold() const { return weight_ == Weight::Bold; }
  Font withSize(double size) const { return Font(weight_, size); }

  /// Distance from the top of a line to its baseline, in points (positive).
  double ascender() const;
  /// Distance from the baseline to the bottom of a line, negative.
  double descender() const;
  /// Baseline-to-baseline distance of wrapped lines.
  double lineHeight() const;

  /// Width of the text on one line (a newline ends the measured text's first line only when
  /// measuring wrapped text; here newlines are measured as nothing).
  double widthOf(const std::string& utf8) const;
  /// Size of the text on one line: (width, lineHeight).
  Size sizeOf(const std::string& utf8) const;
  /// Size of the text wrapped into `constraint.width` (<= 0: no limit), with as many lines
  /// as fit in `constraint.height` (<= 0: no limit). Width is that of the widest line.
  Size sizeOf(const std::string& utf8, Size constraint,
              LineBreakMode mode = LineBreakMode::WordWrap) const;

  bool operator==(const Font& o) const { return weight_ == o.weight_ && size_ == o.size_; }
  bool operator!=(const Font& o) const { return !(*this == o); }

 private:
  Font(Weight w, double size) : weight_(w), size_(size > 0 ? size : 17) {}
  Weight weight_ = Weight::Regular;
  double size_ = 17;
};

/// One glyph placed on a line: which face (an index the renderer understands), which glyph,
/// and its pen position from the line's left edge.
struct PlacedGlyph {
  int face = 0;
  unsigned glyph = 0;
  double x = 0;
};

struct TextLine {
  std::string text;  // the characters shown on the line (with "…" when truncated)
  double width = 0;
  std::vector<PlacedGlyph> glyphs;
};

/// Text broken into lines for a width; the same object measures and draws.
struct TextLayout {
  std::vector<TextLine> lines;
  double width = 0;       // widest line
  double height = 0;      // lines × line height
  double lineHeight = 0;
  double ascender = 0;
  bool truncated = false; // text was cut (more lines than allowed, or a clipped line)
};

/// Breaks `utf8` into lines at most `maxWidth` wide (<= 0: no limit; only newlines break),
/// at most `maxLines` lines (0: no limit). When the text does not fit, the last line is
/// truncated per `mode`. Invalid UTF-8 bytes are shown as U+FFFD.
TextLayout LayoutText(const std::string& utf8, const Font& font, double maxWidth, int maxLines,
                      LineBreakMode mode);

/// For each code point of `utf8` (invalid bytes count as U+FFFD), whether a line may end
/// after it under the rules LayoutText breaks by in WordWrap mode (UAX #14): after spaces and
/// between ideographs, never before closing punctuation. The last one is always true.
std::vector<bool> LineBreaksAfter(const std::string& utf8);

/// Absolute paths of the font files in use (tests and tools report them).
std::vector<std::string> FontFiles();

}  // namespace qx::ui
