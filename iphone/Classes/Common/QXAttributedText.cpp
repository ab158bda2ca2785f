// QXAttributedText: attributes are kept per character (the texts are list titles and short
// questions), which keeps overlapping highlights simple: a later range overwrites an earlier
// one character by character, as attributes added over a range do.
#include "iphone/Classes/Common/QXAttributedText.h"

#include <algorithm>

#include "platform/foundation/utf8.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Keeps a text as one array of code points with a colour slot and a font slot for each, so a
// position found by the searches can be styled directly. The text is decoded when the object is
// built; addColor(), addFont() and removeColor() then change the slots. layout() cuts the
// characters into lines using charWidth(), and draw() trims those lines to the box and paints them
// run by run. The three arrays must keep the same length, because one index is used for them all.
std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of continuation bytes: 0xE4 >> 4 is 14, so two
    // follow. A stray continuation byte such as 0x80 matches no pattern and gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // A sequence cut off by the end of the string fails here, before s[i + k] is read.
    bool ok = extra >= 0 && i + extra < n;
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs each number of extra bytes. C0 80 decodes to 0, below 0x80,
    // so this overlong form is refused, as are surrogates.
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (ok && extra > 0 && (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the bad byte is skipped, so the bytes after it are decoded afresh: E4 41 gives U+FFFD
      // and then "A".
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& s, size_t from = 0, size_t to = std::u32string::npos) {
  std::string out;
  to = std::min(to, s.size());
  for (size_t i = from; i < to; ++i) qx::AppendUtf8(&out, static_cast<uint32_t>(s[i]));
  return out;
}

// Folding maps one character to one character, so positions in the folded copy also hold in the
// original.
std::u32string FoldAll(std::u32string s) {
  for (char32_t& c : s) c = QXAttributedText::Fold(c);
  return s;
}

}  // namespace

// The slot arrays take their size from chars_, which works because chars_ is declared before them.
QXAttributedText::QXAttributedText(const std::string& utf8)
    : chars_(DecodeUtf8(utf8)), colors_(chars_.size()), fonts_(chars_.size()) {}

std::string QXAttributedText::text() const { return EncodeUtf8(chars_); }

void QXAttributedText::addColor(QXTextRange r, const Color& c) {
  for (size_t i = r.location; i < std::min(r.end(), length()); ++i) colors_[i] = c;
}

void QXAttributedText::addFont(QXTextRange r, const Font& f) {
  for (size_t i = r.location; i < std::min(r.end(), length()); ++i) fonts_[i] = f;
}

std::unique_ptr<QXAttributedText> QXAttributedText::Styled(const std::string& utf8, const Font& f,
                                                           const Color& c) {
  auto t = std::make_unique<QXAttributedText>(utf8);
  t->addStyle({{0, t->length()}}, f, c);
  return t;
}

void QXAttributedText::addStyle(const std::vector<QXTextRange>& ranges, const Font& f, const Color& c) {
  for (const QXTextRange& r : ranges) {
    addColor(r, c);
    addFont(r, f);
  }
}

void QXAttributedText::removeColor(QXTextRange r) {
  for (size_t i = r.location; i < std::min(r.end(), length()); ++i) colors_[i].reset();
}

// An unstyled character and an index past the end both give nullopt.
std::optional<Color> QXAttributedText::colorAt(size_t i) const {
  return i < length() ? colors_[i] : std::nullopt;
}

std::optional<Font> QXAttributedText::fontAt(size_t i) const {
  return i < length() ? fonts_[i] : std::nullopt;
}

// Each range shifts by a fixed distance. 0xD7 (the multiplication sign) and the unassigned 0x3A2
// lie inside letter ranges and must stay as they are.
char32_t QXAttributedText::Fold(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

// Words without a match add no entry, so an index in the result need not match the index in keys.
std::vector<QXTextRange> QXAttributedText::firstOccurrences(const std::vector<std::string>& keys) const {
  std::vector<QXTextRange> out;
  for (const std::string& key : keys) {
    std::u32string k = DecodeUtf8(key);
    if (k.empty()) continue;
    size_t at = chars_.find(k);
    if (at != std::u32string::npos) out.push_back({at, k.size()});
  }
  return out;
}

std::vector<QXTextRange> QXAttributedText::allOccurrences(const std::vector<std::string>& keys) const {
  std::vector<QXTextRange> out;
  std::u32string folded = FoldAll(chars_);
  for (const std::string& key : keys) {
    std::u32string k = FoldAll(DecodeUtf8(key));
    // An empty key would match without moving `from` forward, and the loop below would never end.
    if (k.empty()) continue;
    size_t from = 0;
    while (from <= folded.size()) {
      size_t at = folded.find(k, from);
      if (at == std::u32string::npos) break;
      out.push_back({at, k.size()});
      // Continuing after the match prevents overlaps: "aa" in "aaa" gives only the range at 0.
      from = at + k.size();
    }
  }
  return out;
}

double QXAttributedText::charWidth(size_t i, const Font& base) const {
  Font f = fonts_[i] ? *fonts_[i] : base;
  return f.widthOf(EncodeUtf8(chars_, i, i + 1));
}

std::vector<QXAttributedText::Line> QXAttributedText::layout(double width, const DrawStyle& style) const {
  std::vector<Line> lines;
  size_t n = length();
  size_t i = 0;
  // Where a line may end: the platform's rules for its own text (after spaces, between
  // Chinese characters, but never before a closing mark or after an opening one).
  const std::vector<bool> breaksAfter = LineBreaksAfter(text());
  auto breakAfter = [&](size_t k) { return k < breaksAfter.size() && breaksAfter[k]; };
  auto finish = [&](size_t start, size_t end) {
    Line l;
    l.start = start;
    l.end = end;
    // Starting from the style's font gives an empty line its normal height; larger character fonts
    // can only raise it.
    l.ascender = style.font.ascender();
    l.height = style.font.lineHeight();
    for (size_t k = start; k < end; ++k) {
      Font f = fonts_[k] ? *fonts_[k] : style.font;
      l.ascender = std::max(l.ascender, f.ascender());
      l.height = std::max(l.height, f.lineHeight());
      if (chars_[k] != '\n') l.width += charWidth(k, style.font);
    }
    lines.push_back(l);
  };
  // The second condition gives an empty text one empty line, so the result is never empty.
  while (i < n || lines.empty()) {
    if (i >= n) {
      finish(i, i);
      break;
    }
    size_t start = i;
    double w = 0;
    size_t lastBreak = std::u32string::npos;  // a line may end before this index
    size_t end = n;
    bool hardBreak = false;
    for (; i < n; ++i) {
      char32_t c = chars_[i];
      if (c == '\n') {
        end = i;
        hardBreak = true;
        break;
      }
      double cw = charWidth(i, style.font);
      bool isSpace = c == ' ' || c == '\t';
      // Spaces may hang past the width, and i > start puts at least one character on each wrapped
      // line, without which the loop could stand still.
      if (width > 0 && w + cw > width + 0.01 && !isSpace && i > start) {
        // With width 40 and characters 10 wide, "ab cdef" overflows at "d"; the break after the
        // space makes the line [0, 3). With no break seen, the word is cut at i.
        end = lastBreak != std::u32string::npos ? lastBreak : i;
        break;
      }
      w += cw;
      if (i + 1 < n && breakAfter(i)) lastBreak = i + 1;
    }
    if (i >= n && !hardBreak) end = n;
    finish(start, end);
    // A newline is stepped over. After a soft break this may move i back, so that "c" in the
    // example above is measured again on the next line.
    i = hardBreak ? end + 1 : end;
    if (!hardBreak) {
      while (i < n && chars_[i] == ' ') ++i;  // spaces at a soft break are not carried over
    }
    // A final newline opens one more, empty line: "a\n" gives [0, 1) and [2, 2).
    if (hardBreak && i >= n) {
      finish(n, n);
      break;
    }
    if (style.maxLines > 0 && static_cast<int>(lines.size()) >= style.maxLines) break;
    if (style.truncateWidth >= 0) break;
  }
  return lines;
}

void QXAttributedText::draw(cairo_t* cr, const Rect& box, const DrawStyle& style) const {
  if (chars_.empty()) return;
  bool truncating = style.truncateWidth >= 0;
  // Width -1 turns wrapping off, so a truncated text is one line up to its first newline.
  std::vector<Line> lines = layout(truncating ? -1 : box.width(), style);
  if (lines.empty()) return;
  if (truncating) {
    lines.resize(1);
    Line& l = lines[0];
    // Text after a newline also counts as left over, so "a\nb" gets the ellipsis even when "a"
    // fits.
    bool more = l.end < length();
    if (l.width > style.truncateWidth || more) {
      const char* kEllipsis = "\xE2\x80\xA6";
      double ew = style.font.widthOf(kEllipsis);
      // With a limit of 100, an ellipsis of 10 and ten characters of 12, the line shrinks from 120
      // to 84. If nothing fits, the ellipsis stands alone.
      while (l.end > l.start && l.width + ew > style.truncateWidth) {
        --l.end;
        l.width -= charWidth(l.end, style.font);
      }
      l.ellipsis = true;
      l.width += ew;
    }
  } else if (style.truncateTail && style.maxLines > 0 && lines.back().end < length()) {
    // The last line takes what fits of the rest with "…", as a label cuts its tail.
    Line& l = lines.back();
    const char* kEllipsis = "\xE2\x80\xA6";
    const double room = box.width() - style.font.widthOf(kEllipsis);
    // The line is refilled character by character because its word break may have left room
    // unused.
    l.end = l.start;
    l.width = 0;
    while (l.end < length() && chars_[l.end] != '\n' && l.width + charWidth(l.end, style.font) <= room) {
      l.width += charWidth(l.end, style.font);
      ++l.end;
    }
    // Trailing blanks are dropped so the ellipsis follows the last visible character directly.
    while (l.end > l.start && (chars_[l.end - 1] == ' ' || chars_[l.end - 1] == '\t')) {
      --l.end;
      l.width -= charWidth(l.end, style.font);
    }
    l.ellipsis = true;
    l.width += style.font.widthOf(kEllipsis);
  } else if (style.maxLines == 0) {
    // As many whole lines as the box holds, at least one.
    double h = 0;
    size_t keep = 0;
    for (const Line& l : lines) {
      // Spacing below the last line is not counted: a box of 50 with lines of 20 and spacing 2
      // keeps two, since 22 + 20 fits and 44 + 20 does not.
      if (keep > 0 && h + l.height > box.height() + 0.5) break;
      h += l.height + style.lineSpacing;
      ++keep;
    }
    lines.resize(keep);
  }
  double total = 0;
  for (const Line& l : lines) total += l.height;
  // The subtraction needs at least one line, which the steps above ensure.
  total += style.lineSpacing * (lines.size() - 1);
  double y = box.y();
  if (style.centerVertically && total < box.height()) y += (box.height() - total) / 2;
  for (const Line& l : lines) {
    double x = box.x();
    if (style.alignment == TextAlignment::Center) x += (box.width() - l.width) / 2;
    else if (style.alignment == TextAlignment::Right) x += box.width() - l.width;
    size_t k = l.start;
    while (k < l.end) {
      // One run: characters with the same colour and font.
      size_t e = k + 1;
      while (e < l.end && colors_[e] == colors_[k] && fonts_[e] == fonts_[k]) ++e;
      Font f = fonts_[k] ? *fonts_[k] : style.font;
      Color c = colors_[k] ? *colors_[k] : style.color;
      std::string run = EncodeUtf8(chars_, k, e);
      double rw = 0;
      // Summing the same per-character widths as layout() keeps the runs in step with l.width, on
      // which the alignment rests.
      for (size_t j = k; j < e; ++j) rw += chars_[j] == '\n' ? 0 : charWidth(j, style.font);
      TextLayout tl = LayoutText(run, f, 0, 1, LineBreakMode::Clip);
      // Runs share a baseline: with a line ascender of 20, a font whose ascender is 12 starts 8
      // lower.
      DrawText(cr, tl, f, Rect(x, y + l.ascender - f.ascender(), rw + 1, f.lineHeight()),
               TextAlignment::Left, c);
      x += rw;
      k = e;
    }
    if (l.ellipsis) {
      const char* kEllipsis = "\xE2\x80\xA6";
      // The ellipsis takes the style's font and colour, not those of the last character, matching
      // the width reserved for it.
      TextLayout tl = LayoutText(kEllipsis, style.font, 0, 1, LineBreakMode::Clip);
      DrawText(cr, tl, style.font, Rect(x, y + l.ascender - style.font.ascender(),
                                        style.font.widthOf(kEllipsis) + 1, style.font.lineHeight()),
               TextAlignment::Left, style.color);
    }
    y += l.height + style.lineSpacing;
  }
}
