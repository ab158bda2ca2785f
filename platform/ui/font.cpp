// Text measuring and line breaking over FreeType.
//
// Faces are loaded once from explicit files (no fontconfig), so measuring is the same on
// every machine that has the Debian font packages. Advances are unhinted design units scaled
// to the size, and the renderer places each glyph at the x computed here: measured and drawn
// text agree to the pixel.
//
// Line breaking follows UAX #14 (libunibreak): spaces and the gaps between CJK ideographs are
// break opportunities, newlines are mandatory breaks. A word longer than the width is broken
// between characters. Trailing spaces do not count towards a line's width.
#include "platform/ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <cairo-ft.h>
#include <linebreak.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "platform/foundation/utf8.h"
#include "platform/ui/fontfaces.h"

namespace qx::ui {

namespace detail {
namespace {

const char* kFontFiles[kFaceCount] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
};

struct Faces {
  FT_Library lib = nullptr;
  FT_Face face[kFaceCount] = {};
  cairo_font_face_t* cairo[kFaceCount] = {};
  std::unordered_map<uint64_t, std::pair<int, unsigned>> glyphOf;  // (cp, bold) -> face, glyph
  std::unordered_map<uint64_t, long> advanceOf;                    // (face, glyph) -> units

  Faces() {
    init_linebreak();
    if (FT_Init_FreeType(&lib) != 0) {
      lib = nullptr;
      return;
    }
    for (int i = 0; i < kFaceCount; ++i) {
      if (FT_New_Face(lib, kFontFiles[i], 0, &face[i]) != 0) {
        face[i] = nullptr;
        continue;
      }
      cairo[i] = cairo_ft_font_face_create_for_ft_face(face[i], FT_LOAD_NO_HINTING);
    }
  }
};

Faces& LoadedFaces() {
  static Faces* f = new Faces();  // lives for the process: cairo may hold the faces
  return *f;
}

}  // namespace

GlyphRef LookupGlyph(uint32_t cp, bool bold, double size) {
  Faces& f = LoadedFaces();
  GlyphRef r;
  uint64_t key = (static_cast<uint64_t>(cp) << 1) | (bold ? 1 : 0);
  auto it = f.glyphOf.find(key);
  if (it == f.glyphOf.end()) {
    int primary = bold ? kFaceBold : kFaceRegular;
    std::pair<int, unsigned> found(primary, 0);
    for (int idx : {primary, static_cast<int>(kFaceCjk)}) {
      if (!f.face[idx]) continue;
      FT_UInt g = FT_Get_Char_Index(f.face[idx], cp);
      if (g) {
        found = {idx, g};
        break;
      }
    }
    it = f.glyphOf.emplace(key, found).first;
  }
  r.face = it->second.first;
  r.glyph = it->second.second;
  FT_Face face = f.face[r.face];
  if (!face) {
    r.advance = size * 0.6;  // no font file: a plausible width so layout still works
    return r;
  }
  uint64_t akey = (static_cast<uint64_t>(r.face) << 32) | r.glyph;
  auto at = f.advanceOf.find(akey);
  if (at == f.advanceOf.end()) {
    FT_Fixed adv = 0;
    if (FT_Get_Advance(face, r.glyph, FT_LOAD_NO_SCALE, &adv) != 0) adv = 0;
    at = f.advanceOf.emplace(akey, static_cast<long>(adv)).first;
  }
  r.advance = static_cast<double>(at->second) * size / face->units_per_EM;
  return r;
}

cairo_font_face_t* CairoFace(int face) {
  if (face < 0 || face >= kFaceCount) return nullptr;
  return LoadedFaces().cairo[face];
}

}  // namespace detail

using detail::LoadedFaces;

namespace {

struct Char {
  uint32_t cp;
  size_t byte;  // offset in the source
  size_t len;
};

// UTF-8 to code points; a malformed byte becomes U+FFFD and decoding resumes after it.
std::vector<Char> Decode(const std::string& s) {
  std::vector<Char> out;
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra == 0) {
      cp = c;
    } else if (extra > 0) {
      uint32_t v = c & (0x3F >> extra);
      bool ok = true;
      for (int k = 1; ok && k <= extra; ++k) {
        if (i + k >= n) { ok = false; break; }
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) ok = false;
        v = (v << 6) | (cc & 0x3F);
      }
      static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        cp = v;
        len = extra + 1;
      }
    }
    out.push_back(Char{cp, i, len});
    i += len;
  }
  return out;
}

bool IsNewline(uint32_t cp) { return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029 || cp == 0x85; }
bool IsSpace(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000 || cp == 0xA0; }
// Drawn as nothing: a box for a control or a joiner shows the reader what the text never said.
bool IsInvisible(uint32_t cp) { return IsNewline(cp) || qx::IsInvisibleCodePoint(cp); }

constexpr uint32_t kEllipsis = 0x2026;

// A run of characters [begin, end) laid out as one line.
TextLine MakeLine(const std::vector<Char>& chars, size_t begin, size_t end, const Font& font) {
  TextLine line;
  // Trailing spaces and newlines take no width at a line's end.
  size_t last = end;
  while (last > begin && (IsSpace(chars[last - 1].cp) || IsInvisible(chars[last - 1].cp))) --last;
  double x = 0;
  for (size_t i = begin; i < last; ++i) {
    uint32_t cp = chars[i].cp;
    if (IsInvisible(cp)) continue;
    if (cp == '\t') cp = ' ';
    detail::GlyphRef g = detail::LookupGlyph(cp, font.isBold(), font.pointSize());
    line.glyphs.push_back(PlacedGlyph{g.face, g.glyph, x});
    x += g.advance;
    AppendUtf8(&line.text, chars[i].cp);
  }
  line.width = x;
  return line;
}

double Advance(uint32_t cp, const Font& font) {
  if (IsInvisible(cp)) return 0;
  if (cp == '\t') cp = ' ';
  return detail::LookupGlyph(cp, font.isBold(), font.pointSize()).advance;
}

// Fits the characters [begin, end) into `width` with an ellipsis placed per `mode`.
TextLine Truncate(const std::vector<Char>& chars, size_t begin, size_t end, const Font& font,
                  double width, LineBreakMode mode) {
  while (end > begin && (IsSpace(chars[end - 1].cp) || IsInvisible(chars[end - 1].cp))) --end;
  std::vector<Char> cs(chars.begin() + begin, chars.begin() + end);
  for (auto& c : cs)
    if (IsInvisible(c.cp)) c.cp = ' ';
  double ell = Advance(kEllipsis, font);
  double room = width > 0 ? width - ell : 0;
  size_t n = cs.size();
  size_t head = 0, tail = 0;  // characters kept at the start and the end
  auto sumFront = [&](size_t k) { double w = 0; for (size_t i = 0; i < k; ++i) w += Advance(cs[i].cp, font); return w; };
  auto sumBack = [&](size_t k) { double w = 0; for (size_t i = 0; i < k; ++i) w += Advance(cs[n - 1 - i].cp, font); return w; };
  if (mode == LineBreakMode::TruncateHead) {
    while (tail < n && sumBack(tail + 1) <= room) ++tail;
  } else if (mode == LineBreakMode::TruncateMiddle) {
    double used = 0;
    bool front = true;
    while (head + tail < n) {
      double w = Advance(front ? cs[head].cp : cs[n - 1 - tail].cp, font);
      if (used + w > room) break;
      used += w;
      (front ? head : tail)++;
      front = !front;
    }
  } else {
    while (head < n && sumFront(head + 1) <= room) ++head;
    // Do not end on a space before the ellipsis.
    while (head > 0 && IsSpace(cs[head - 1].cp)) --head;
  }
  std::vector<Char> out(cs.begin(), cs.begin() + head);
  out.push_back(Char{kEllipsis, 0, 0});
  out.insert(out.end(), cs.end() - tail, cs.end());
  return MakeLine(out, 0, out.size(), font);
}

}  // namespace

Font Font::named(const std::string& name, double size) {
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return Font(lower.find("bold") != std::string::npos ? Weight::Bold : Weight::Regular, size);
}

namespace {
// Vertical metrics come from the Latin face so line height does not jump with content.
FT_Face MetricsFace(bool bold) {
  auto& f = LoadedFaces();
  FT_Face face = f.face[bold ? detail::kFaceBold : detail::kFaceRegular];
  return face ? face : f.face[detail::kFaceCjk];
}
}  // namespace

double Font::ascender() const {
  FT_Face f = MetricsFace(isBold());
  return f ? static_cast<double>(f->ascender) * size_ / f->units_per_EM : size_ * 0.93;
}

double Font::descender() const {
  FT_Face f = MetricsFace(isBold());
  return f ? static_cast<double>(f->descender) * size_ / f->units_per_EM : -size_ * 0.24;
}

double Font::lineHeight() const {
  FT_Face f = MetricsFace(isBold());
  return f ? static_cast<double>(f->height) * size_ / f->units_per_EM : size_ * 1.17;
}

double Font::widthOf(const std::string& utf8) const {
  double w = 0;
  for (const Char& c : Decode(utf8)) w += Advance(c.cp, *this);
  return w;
}

Size Font::sizeOf(const std::string& utf8) const { return Size(widthOf(utf8), lineHeight()); }

Size Font::sizeOf(const std::string& utf8, Size constraint, LineBreakMode mode) const {
  int maxLines = 0;
  if (constraint.height > 0) maxLines = std::max(1, static_cast<int>(std::floor(constraint.height / lineHeight() + 1e-9)));
  TextLayout l = LayoutText(utf8, *this, constraint.width, maxLines, mode);
  return Size(l.width, l.height);
}

namespace {
bool IsRegionalIndicator(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

// Where a flag begins: the first of each pair of regional indicators, counted from the
// start of a run of them.
std::vector<size_t> FlagPairStarts(const std::vector<Char>& chars) {
  std::vector<size_t> out;
  for (size_t i = 0; i + 1 < chars.size();) {
    if (IsRegionalIndicator(chars[i].cp) && IsRegionalIndicator(chars[i + 1].cp)) {
      out.push_back(i);
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

// UAX #14 line break opportunities. The library asserts on two things a peer can send: the
// regional indicator class, which its pair table stops before, and U+FFFF, its own end of
// text. An indicator reaches it as an ideograph, whose breaks around it are the indicator's
// own (LB31), and a pair of them, one flag, is then kept whole here (LB30a); U+FFFF as U+FFFE,
// a non-character of the same class.
utf32_t LibraryCodePoint(uint32_t cp) {
  constexpr utf32_t kIdeograph = 0x4E00;
  constexpr uint32_t kEndOfText = 0xFFFF;  // the library's EOS
  return IsRegionalIndicator(cp) ? kIdeograph : cp == kEndOfText ? 0xFFFE : cp;
}

std::vector<char> Breaks(const std::vector<Char>& chars) {
  std::vector<utf32_t> cps(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) cps[i] = LibraryCodePoint(chars[i].cp);
  std::vector<char> brks(chars.size());
  if (chars.empty()) return brks;
  set_linebreaks_utf32(cps.data(), chars.size(), "zh", brks.data());
  for (size_t i : FlagPairStarts(chars)) brks[i] = LINEBREAK_NOBREAK;
  return brks;
}
}  // namespace

std::vector<bool> LineBreaksAfter(const std::string& utf8) {
  std::vector<char> brks = Breaks(Decode(utf8));
  std::vector<bool> out(brks.size());
  for (size_t i = 0; i < brks.size(); ++i)
    out[i] = brks[i] == LINEBREAK_ALLOWBREAK || brks[i] == LINEBREAK_MUSTBREAK;
  return out;
}

TextLayout LayoutText(const std::string& utf8, const Font& font, double maxWidth, int maxLines,
                      LineBreakMode mode) {
  TextLayout out;
  out.lineHeight = font.lineHeight();
  out.ascender = font.ascender();
  std::vector<Char> chars = Decode(utf8);
  size_t n = chars.size();
  if (n == 0) return out;

  std::vector<char> brks = Breaks(chars);
  // A flag is one character to the reader: no break of any mode splits it.
  std::vector<bool> flagStart(n, false);
  for (size_t i : FlagPairStarts(chars)) flagStart[i] = true;
  if (mode == LineBreakMode::CharWrap) {
    // Any two characters may part, as long as a Chinese line could part there too: a closing
    // mark ("？", "”", "。") still never starts a line, an opening one never ends it, and a
    // mark or space keeps to the character before it. Asking with an ideograph on the other
    // side lets letters of one word part while keeping those rules; a flag stays whole.
    constexpr utf32_t kIdeograph = 0x4E00;
    for (size_t i = 0; i + 1 < n; ++i)
      if (brks[i] == LINEBREAK_NOBREAK && !flagStart[i] &&
          is_line_breakable(kIdeograph, LibraryCodePoint(chars[i + 1].cp), "zh") != LINEBREAK_NOBREAK &&
          is_line_breakable(LibraryCodePoint(chars[i].cp), kIdeograph, "zh") != LINEBREAK_NOBREAK)
        brks[i] = LINEBREAK_ALLOWBREAK;
  }

  // Greedy filling: (begin, end) of each line.
  std::vector<std::pair<size_t, size_t>> spans;
  size_t start = 0;
  while (start < n) {
    double x = 0;
    size_t lastBreak = 0;  // end index after an allowed break, 0 when none yet
    size_t i = start;
    size_t end = n;
    for (; i < n; ++i) {
      uint32_t cp = chars[i].cp;
      double w = Advance(cp, font);
      bool fits = maxWidth <= 0 || x + w <= maxWidth + 1e-6 || IsSpace(cp) || IsInvisible(cp);
      if (!fits) {
        end = lastBreak > start ? lastBreak : std::max(i, start + 1);
        if (end < n && flagStart[end - 1]) ++end;
        break;
      }
      x += w;
      if (brks[i] == LINEBREAK_MUSTBREAK && i + 1 < n) {
        end = i + 1;
        break;
      }
      if (brks[i] == LINEBREAK_ALLOWBREAK) lastBreak = i + 1;
    }
    if (i >= n) end = n;
    spans.emplace_back(start, end);
    start = end;
  }

  size_t shown = spans.size();
  if (maxLines > 0 && shown > static_cast<size_t>(maxLines)) {
    shown = maxLines;
    out.truncated = true;
  }
  for (size_t k = 0; k < shown; ++k) {
    bool last = k + 1 == shown;
    TextLine line;
    if (last && out.truncated) {
      bool ellipsis = mode == LineBreakMode::TruncateTail || mode == LineBreakMode::TruncateHead ||
                      mode == LineBreakMode::TruncateMiddle;
      if (ellipsis) {
        // The last line takes the rest of its paragraph and ends in an ellipsis.
        size_t end = spans[k].first;
        while (end < n && !(brks[end] == LINEBREAK_MUSTBREAK && end + 1 < n)) ++end;
        line = Truncate(chars, spans[k].first, std::min(n, end + 1), font,
                        maxWidth > 0 ? maxWidth : 1e9, mode);
      } else {
        line = MakeLine(chars, spans[k].first, spans[k].second, font);
      }
    } else {
      line = MakeLine(chars, spans[k].first, spans[k].second, font);
      // A single line wider than the width (one long word in clip mode) is cut when drawn;
      // the truncating modes put an ellipsis in.
      if (maxWidth > 0 && line.width > maxWidth + 1e-6) {
        out.truncated = true;
        bool ellipsis = mode == LineBreakMode::TruncateTail || mode == LineBreakMode::TruncateHead ||
                        mode == LineBreakMode::TruncateMiddle;
        if (ellipsis) line = Truncate(chars, spans[k].first, spans[k].second, font, maxWidth, mode);
      }
    }
    out.width = std::max(out.width, line.width);
    out.lines.push_back(std::move(line));
  }
  out.height = out.lines.size() * out.lineHeight;
  return out;
}

std::vector<std::string> FontFiles() {
  return std::vector<std::string>(std::begin(detail::kFontFiles), std::end(detail::kFontFiles));
}

}  // namespace qx::ui
