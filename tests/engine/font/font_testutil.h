// Shared helpers of the font tests: the fixture fonts (made once per build by
// font_fixtures.py with Debian's python3 and fontTools), the independent fontTools check of a
// subset, and FreeType's view of a font.
#pragma once
#include "engine/font/OpenTypeFile.h"
#include "tests/support/testenv.h"

#include <string>
#include <vector>

namespace font_test {

extern const char* const kDejaVu;
extern const char* const kZenHei;

/// The folder holding the fixture fonts and expect.txt, shared by the build's test processes:
/// read only.
const std::string& Fixtures();
std::string Fixture(const std::string& name);
std::wstring W(const std::string& s);
std::string ReadBytes(const std::string& path);

/// Runs a shell command; its exit status, stdout in out.
int Run(const std::string& command, std::string* out);
/// font_fixtures.py check: "ok..." when the subset passes.
std::string Check(const std::string& subset, const std::string& source, unsigned ttc,
                  const std::vector<unsigned long>& wanted, const std::vector<unsigned long>* codes);
/// fontTools's glyph ids for the codes.
std::vector<unsigned long> FontToolsLookup(const std::string& font, unsigned ttc,
                                           const std::vector<unsigned long>& codes);

/// FreeType's glyph for a code (0 none), or -1 when FreeType cannot open the face.
long FreeTypeLookup(const std::string& font, unsigned face, unsigned long code);
/// Loads every glyph of a font with FreeType (unscaled, unhinted); the outline points of
/// each, or an empty result with ok false when the face or any glyph fails.
struct Outlines {
  bool ok = false;
  long numGlyphs = 0;
  std::vector<std::vector<long>> points;  // x, y pairs and tags per glyph
};
Outlines FreeTypeOutlines(const std::string& font, unsigned face, const std::vector<unsigned long>& glyphs);

}  // namespace font_test
