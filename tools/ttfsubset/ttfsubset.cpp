// ttfsubset: writes a subset of a TrueType font (or of one font of a collection) holding the
// glyphs of a text, as documents embed their fonts.
//   ttfsubset FONT [--ttc N] [--pairs] [--vertical] TEXT OUT
// By characters (default) the subset has no cmap and the text's distinct characters, in
// ascending code order, are glyphs 3, 4, ...; with --pairs it gets a cmap for them. Prints one
// line per character: U+XXXX, the source glyph, the subset glyph.
// Exit: 0 written, 1 the font cannot be loaded, 2 usage, 3 the subset cannot be written.
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/font/OpenTypeFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: ttfsubset FONT [--ttc N] [--pairs] [--vertical] TEXT OUT\n");
  return 2;
}

std::wstring Wide(const char* text) {
  std::unique_ptr<wchar_t[]> w(dk::CharToWChar(text, DK_MULTIBYTE_SYSTEM));
  return w ? std::wstring(w.get()) : std::wstring();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> plain;
  unsigned ttc = 0;
  bool pairs = false, vertical = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--ttc") && i + 1 < argc) {
      char* end = nullptr;
      unsigned long v = std::strtoul(argv[++i], &end, 10);
      if (!*argv[i] || *end || v > 0xFFFF) return Usage();
      ttc = static_cast<unsigned>(v);
    } else if (!std::strcmp(argv[i], "--pairs")) {
      pairs = true;
    } else if (!std::strcmp(argv[i], "--vertical")) {
      vertical = true;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return Usage();
    } else {
      plain.push_back(argv[i]);
    }
  }
  if (plain.size() != 3) return Usage();

  wchar_t* text = nullptr;
  if (UTF8ToWChar(text, plain[1], -1) < 0) {
    std::fprintf(stderr, "ttfsubset: the text is not UTF-8\n");
    return 2;
  }
  std::set<unsigned long> distinct;
  for (wchar_t* p = text; *p; ++p) distinct.insert(static_cast<unsigned long>(*p));
  delete[] text;
  std::vector<unsigned long> codes(distinct.begin(), distinct.end());

  std::wstring font = Wide(plain[0]), out = Wide(plain[2]);
  OpenTypeFile subsetter(vertical ? 1 : 0);
  subsetter.SetTTCSubFontID(ttc);
  if (pairs) subsetter.m_bNoCmap = 0;
  if (font.empty() || subsetter.LoadOpenTypeFile(font.c_str()) != 0) {
    std::fprintf(stderr, "ttfsubset: cannot load %s\n", plain[0]);
    return 1;
  }
  std::vector<unsigned long> glyphs;
  if (pairs) {
    for (unsigned long c : codes) glyphs.push_back(subsetter.FindGlyphIndex(c));
    subsetter.AddDownloadCmap(codes.data(), glyphs.data(), codes.size());
  } else {
    subsetter.AddDownloadUnicodes(codes.data(), codes.size());
    glyphs = subsetter.WantedGlyphs();
  }
  subsetter.SetNewFontFilePath(out.c_str());
  if (out.empty() || subsetter.GenerateNewFont() != 0) {
    std::fprintf(stderr, "ttfsubset: cannot write %s\n", plain[2]);
    return 3;
  }
  for (size_t i = 0; i < codes.size() && i < glyphs.size(); ++i)
    std::printf("U+%04lX\t%lu\t%zu\n", codes[i], glyphs[i], i + 3);
  return 0;
}
