// txtrender BOOK.txt OUTDIR [--width W --height H --font F --size S --vertical --json]:
// paginates plain text with the simple block processor, draws each page's characters into
// OUTDIR/page-NNNN.png with cairo, and with --json prints every page's lines and characters.
// The book's encoding is detected as the reader kit detects it (byte-order marks, then a UTF-8
// probe, else GB 18030); a book that does not decode in it is refused.
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEncoding.h"
#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/simple/CSimpleBlockProcessor.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Turns a book's bytes into wide text, lets the engine's block processor fill one page at a time
// from it, and hands the page's enumerator to the PNG drawing and, on request, to the JSON
// printing. The number of characters a page took moves the start of the next one. The same two
// font files are opened twice, by FreeType for drawing and by the engine for layout, so the glyphs
// drawn match the positions computed. Teardown has a fixed order because cairo can hold on to
// FreeType faces.
const char kWideFace[] = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const char kLatinFace[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Books larger than this are refused rather than read into memory.
const size_t kMaxInput = 64 * 1024 * 1024;
// A page never needs more of the book than this.
const size_t kWindow = 16384;

// Gives a number as short JSON text: 12.500 becomes "12.5", and -0.0004 goes through "-0.000" and
// "-0" to "0". NaN and infinities have no JSON form, so they become null.
std::string Num(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  // The point stops the zero trimming, so 100.000 shrinks to "100." and then "100", never to "1".
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// UTF-8 to code points; a malformed sequence becomes one U+FFFD per byte.
std::wstring Decode(const std::string& in) {
  std::wstring out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    // n is the number of continuation bytes the lead byte announces. A stray continuation byte or
    // a lead of 0xF8 and above gives -1, which fails the check below.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = n >= 0 && i + static_cast<size_t>(n) < in.size();
    for (int k = 1; ok && k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(in[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (t & 0x3F);
    }
    // The smallest code point each length may carry, which rejects overlong forms: C0 80 yields 0
    // with n = 1, below 0x80. The ok test must come first, since n can be -1 here.
    const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      // Only one byte is skipped, so decoding picks up again at the next possible lead byte. A
      // text cut off after E4 B8 ends in two U+FFFD.
      out += L'\uFFFD';
      ++i;
      continue;
    }
    if (c == 0) c = 0xFFFD;  // NUL would end the text the processor is given
    // A byte-order mark is dropped only while nothing has been output; a later U+FEFF stays in the
    // text.
    if (c == 0xFEFF && out.empty()) {
      i += static_cast<size_t>(n) + 1;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += static_cast<size_t>(n) + 1;
  }
  return out;
}

const char* EncodingName(int coding) {
  switch (coding) {
    case QXKTXTCodingUTF16BE: return "UTF-16BE";
    case QXKTXTCodingUTF16LE: return "UTF-16LE";
    default: return "GB 18030";
  }
}

// The book's text in its detected encoding; false when it does not decode in it.
bool DecodeBook(const std::string& bytes, std::wstring* text, const char** encoding) {
  const auto* head = reinterpret_cast<const uint8_t*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  int coding = QXKTXTEncoding::detect(head, std::min(size, QXKTXTEncoding::kProbeSize), size);
  // The probe sees only the first bytes: a UTF-8 book that opens with a long ASCII stretch is
  // still UTF-8 when all of it is.
  if (coding == QXKTXTCodingGB18030 && QXKTXTEncoding::isTextUTF8NoBom(head, size))
    coding = QXKTXTCodingUTF8;
  *encoding = coding == QXKTXTCodingUTF8 || coding == QXKTXTCodingUTF8Mark ? "UTF-8"
                                                                           : EncodingName(coding);
  const QXKTXTStringEncoding e = QXKTXTEncoding::stringEncodingForResult(coding);
  // This branch accepts any input, because Decode replaces bad bytes instead of failing. Only the
  // encodings handled below can make a book be refused.
  if (e == QXKTXTStringUTF8 || e == QXKTXTStringSingleByte) {
    *text = Decode(bytes);
    return true;
  }
  // UTF-16 is decoded with its mark, which tells the byte order; the mark itself is no text.
  const size_t start = e == QXKTXTStringUTF16 ? 0 : QXKTXTEncoding::fileStartPosForResult(coding);
  if (!QXKTXTEncoding::decode(e, bytes.data() + start, bytes.size() - start, text)) return false;
  if (!text->empty() && (*text)[0] == 0xFEFF) text->erase(0, 1);
  for (wchar_t& c : *text)
    if (c == 0) c = 0xFFFD;  // NUL would end the text the processor is given
  return true;
}

// Widens byte by byte without decoding, so ASCII paths come through unchanged.
std::wstring Wide(const char* s) {
  std::string n(s);
  return std::wstring(n.begin(), n.end());
}

int Usage() {
  std::fprintf(stderr,
               "usage: txtrender BOOK.txt OUTDIR [--width W] [--height H] [--font F] [--size S]"
               " [--vertical] [--json]\n");
  return 2;
}

// Index 0 is the narrow face and index 1 the wide one, matching nFontSlot. Each FreeType face is
// released through its cairo face, so it must not be freed directly once that link is set.
struct Faces {
  FT_Library lib = nullptr;
  FT_Face ft[2] = {nullptr, nullptr};
  cairo_font_face_t* cf[2] = {nullptr, nullptr};
};

void DrawPage(const Faces& faces, CSimpleBlockLayoutEnumerator* e, double w, double h,
              double size, const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w),
                                                  static_cast<int>(h));
  cairo_t* cr = cairo_create(s);
  // The image starts out black, so the page is painted white before the text colour is set.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const __MP_MATRIX m = e->GetTransformMatrix();
  // With dA at 0, a step along the layout's x axis does not move x on the page, which marks
  // vertical text.
  const bool vertical = m.dA == 0;
  for (const __MP_CHARINFO& c : e->Chars()) {
    if (!c.bVisible) continue;
    int slot = c.nFontSlot == 1 ? 1 : 0;
    cairo_glyph_t g;
    // A nonzero nVertGlyph is already a glyph index and bypasses the character map.
    g.index = c.nVertGlyph ? static_cast<unsigned long>(c.nVertGlyph)
                           : FT_Get_Char_Index(faces.ft[slot], c.chCode);
    g.x = 0;
    g.y = 0;
    cairo_save(cr);
    // Moving the origin to the glyph, rather than setting g.x and g.y, makes the rotation below
    // turn it about its own origin. For example, with dA 0, dB 1, dC -1, dD 0, dE 600 and dF 0,
    // the point (50, 20) lands at (580, 50).
    cairo_translate(cr, m.dA * c.dX + m.dC * c.dY + m.dE, m.dB * c.dX + m.dD * c.dY + m.dF);
    // Turned glyphs in vertical text lie on their side, rotated a quarter turn clockwise.
    if (vertical && c.nRotated) cairo_rotate(cr, M_PI / 2);
    cairo_set_font_face(cr, faces.cf[slot]);
    cairo_set_font_size(cr, size);
    cairo_show_glyphs(cr, &g, 1);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

// The separating comma is written ahead of every page but the first, so the array never ends in
// one. The start value counts characters of the decoded text, not bytes of the book.
void PrintPage(FILE* out, int page, long start, CSimpleBlockLayoutEnumerator* e, bool first) {
  std::fprintf(out, "%s  {\"page\": %d, \"start\": %ld, \"count\": %ld,\n   \"lines\": [",
               first ? "" : ",\n", page, start, e->GetCharCount());
  const auto& lines = e->Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const __MP_LINEINFO& l = lines[i];
    std::fprintf(out, "%s\n    {\"start\": %d, \"first\": %d, \"count\": %d, \"from\": %s, "
                 "\"to\": %s, \"base\": %s}",
                 i ? "," : "", l.nTextStart, l.nFirstChar, l.nCharCount, Num(l.dStartPos).c_str(),
                 Num(l.dEndPos).c_str(), Num(l.dBaseLine).c_str());
  }
  std::fprintf(out, "],\n   \"chars\": [");
  const auto& chars = e->Chars();
  for (size_t i = 0; i < chars.size(); ++i) {
    const __MP_CHARINFO& c = chars[i];
    std::fprintf(out,
                 "%s\n    {\"c\": %u, \"x\": %s, \"y\": %s, \"box\": [%s, %s, %s, %s]%s%s%s%s}",
                 i ? "," : "", c.chCode, Num(c.dX).c_str(), Num(c.dY).c_str(),
                 Num(c.rcBox.dX0).c_str(), Num(c.rcBox.dY0).c_str(), Num(c.rcBox.dX1).c_str(),
                 Num(c.rcBox.dY1).c_str(), c.bVisible ? "" : ", \"hidden\": true",
                 c.bGenerated ? ", \"generated\": true" : "",
                 c.nRotated ? ", \"turned\": true" : "",
                 c.nFontSlot == 1 ? ", \"wide\": true" : "");
  }
  std::fprintf(out, "]}");
}

}  // namespace

int main(int argc, char** argv) {
  const char* book = nullptr;
  const char* outdir = nullptr;
  const char* font = nullptr;
  double width = 600, height = 800, size = 18;
  bool vertical = false, json = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that lacks its value as the last argument matches none of the value branches and
    // ends in the usage message.
    bool hasValue = i + 1 < argc;
    if (a == "--vertical") vertical = true;
    else if (a == "--json") json = true;
    else if (a == "--width" && hasValue) width = std::atof(argv[++i]);
    else if (a == "--height" && hasValue) height = std::atof(argv[++i]);
    else if (a == "--size" && hasValue) size = std::atof(argv[++i]);
    else if (a == "--font" && hasValue) font = argv[++i];
    else if (!a.empty() && a[0] == '-') return Usage();
    else if (!book) book = argv[i];
    else if (!outdir) outdir = argv[i];
    else return Usage();
  }
  if (!book || !outdir) return Usage();
  // Written as a negated range test so that NaN is refused too. Text that is no number reads as 0
  // through atof and fails the same limits.
  if (!(width >= 1 && width <= 10000 && height >= 1 && height <= 10000 && size > 0 &&
        size <= 1000)) {
    std::fprintf(stderr, "txtrender: width and height must lie in 1..10000, size in 0..1000\n");
    return 2;
  }
  std::ifstream in(book, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "txtrender: cannot read %s\n", book);
    return 1;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (ss.str().size() > kMaxInput) {
    std::fprintf(stderr, "txtrender: %s is larger than %zu bytes\n", book, kMaxInput);
    return 1;
  }
  std::wstring text;
  const char* encoding = "";
  // The encoding is set before decoding is tried, so the message can name it on failure.
  if (!DecodeBook(ss.str(), &text, &encoding)) {
    std::fprintf(stderr, "txtrender: %s is not valid %s text (convert it to UTF-8)\n", book,
                 encoding);
    return 1;
  }
  if (text.empty()) {
    std::fprintf(stderr, "txtrender: %s holds no text\n", book);
    return 1;
  }

  // Success is 1 here, not 0. Every exit after this point has to call MP_Destroy.
  if (MP_Initialize(Wide(QX_RESOURCE_DIR).c_str()) != 1) {
    std::fprintf(stderr, "txtrender: the layout library did not start\n");
    return 1;
  }
  const char* wideFace = font ? font : kWideFace;
  const char* narrowFace = font ? font : kLatinFace;
  Faces faces;
  FT_Init_FreeType(&faces.lib);
  if (FT_New_Face(faces.lib, wideFace, 0, &faces.ft[1]) ||
      FT_New_Face(faces.lib, narrowFace, 0, &faces.ft[0])) {
    std::fprintf(stderr, "txtrender: cannot open the font\n");
    MP_Destroy();
    return 1;
  }
  // cairo may keep a font face past our last use: the FreeType face goes with it.
  static const cairo_user_data_key_t kFaceKey{};
  for (int k = 0; k < 2; ++k) {
    faces.cf[k] = cairo_ft_font_face_create_for_ft_face(faces.ft[k], 0);
    // Ties the FreeType face to the cairo face, whose destruction runs the callback.
    cairo_font_face_set_user_data(faces.cf[k], &kFaceKey, faces.ft[k],
                                  [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
  }

  ISimpleBlockProcessor* p =
      CreateSimpleBlockProcessor(__MP_BOX{0, 0, width, height}, MP_MEASURE_PIXEL, 72, nullptr);
  int rc = 0;
  // A failure only sets rc: the page loop is then skipped and the shared cleanup still runs.
  if (!p->LoadFontFile(MP_CHARSET_WIDE, Wide(wideFace).c_str(), size) ||
      !p->LoadFontFile(MP_CHARSET_NARROW, Wide(narrowFace).c_str(), -1)) {
    std::fprintf(stderr, "txtrender: the layout engine cannot load the font\n");
    rc = 1;
  }
  p->SetLayoutDirection(vertical ? MP_DIRECTION_VERTICAL : MP_DIRECTION_HORIZONTAL);
  p->SetCJKLayoutEnvironment(MP_CJK_LATIN_GAP | MP_CJK_HANGING_PUNC | MP_CJK_COMPRESS_PUNC);
  p->SetAlignType(MP_ALIGN_JUSTIFY);
  p->SetFirstLineIndent(2);
  p->SetHyphenationLanguage(MP_HYPHENATION_AUTO);
  p->SetBlankLineStrategy(MP_BLANKLINE_MERGE);
  size_t pos = 0;
  int page = 0;
  if (json) std::printf("{\"pages\": [\n");
  while (rc == 0 && pos < text.size()) {
    // Each window begins at the page's first character. If page one takes 900 characters, the next
    // window covers offsets 900 to 17283 of a long book.
    std::wstring window = text.substr(pos, kWindow);
    int r = p->ProcessText(window.c_str(), false);
    CSimpleBlockLayoutEnumerator* en = static_cast<CSimpleBlockProcessor*>(p)->Enumerator();
    long n = en->GetCharCount();
    // A page that took no characters must end the loop, because pos would never advance.
    if ((r != MP_SIMPLE_DONE && r != MP_SIMPLE_FULL) || n <= 0) {
      std::fprintf(stderr, "txtrender: layout stopped at character %zu (result %d)\n", pos, r);
      rc = 1;
      break;
    }
    ++page;
    char name[32];
    std::snprintf(name, sizeof name, "/page-%04d.png", page);
    DrawPage(faces, en, width, height, size, std::string(outdir) + name);
    // Drawing and printing both read the enumerator, so they come before EndEnum.
    if (json) PrintPage(stdout, page, static_cast<long>(pos), en, page == 1);
    pos += static_cast<size_t>(n);
    en->EndEnum();
  }
  // The array is closed even when layout stopped early, which keeps the output parseable.
  if (json) std::printf("\n]}\n");
  DestroySimpleBlockProcessor(p);
  for (int k = 0; k < 2; ++k) cairo_font_face_destroy(faces.cf[k]);
  // Drops the references cairo's caches still hold, so the face callbacks run before
  // FT_Done_FreeType. That call frees the library's remaining faces, and a later FT_Done_Face
  // would touch freed memory.
  cairo_debug_reset_static_data();
  FT_Done_FreeType(faces.lib);
  MP_Destroy();
  return rc;
}
