// Fixture fonts, the fontTools check and FreeType's view, for the font tests.
#include "tests/engine/font/font_testutil.h"

#include "engine/base/CUnicodeString.h"
#include "tests/support/testenv.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace font_test {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

namespace {

using qx::test::ShellQuote;

// The start of each fixture command. -B keeps Python from writing bytecode files into the source
// tree.
std::string Script() {
  return "/usr/bin/python3 -B " +
         ShellQuote(qx::test::SourceDir() + "/tests/engine/font/font_fixtures.py");
}

// {3, 4} gives "3,4"; an empty list gives an empty string.
std::string Join(const std::vector<unsigned long>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s;
}

}  // namespace

int Run(const std::string& command, std::string* out) { return qx::test::RunCommand(command, out); }

const std::string& Fixtures() {
  // The static is set on the first call, so later calls in the same process reuse the folder.
  static const std::string dir = qx::test::SharedFixtureDir(
      "fonts", Script() + " make",
      {qx::test::SourceDir() + "/tests/engine/font/font_fixtures.py"});
  return dir;
}

std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

std::string ReadBytes(const std::string& path) { return qx::test::ReadFile(path); }

std::string Check(const std::string& subset, const std::string& source, unsigned ttc,
                  const std::vector<unsigned long>& wanted,
                  const std::vector<unsigned long>* codes) {
  // The list stands in quotes so that an empty one still reaches the script as an argument of its
  // own.
  std::string cmd = Script() + " check " + ShellQuote(subset) + " " + ShellQuote(source) +
                    " --ttc " + std::to_string(ttc) + " --wanted '" + Join(wanted) + "'";
  if (codes) cmd += " --codes '" + Join(*codes) + "'";
  std::string out;
  // Error output joins the verdict, so if the script breaks, its message becomes the text the test
  // prints. The exit status is not used; the verdict alone decides.
  Run(cmd + " 2>&1", &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<unsigned long> FontToolsLookup(const std::string& font, unsigned ttc,
                                           const std::vector<unsigned long>& codes) {
  std::string cmd = Script() + " lookup " + ShellQuote(font) + " " + std::to_string(ttc);
  for (unsigned long c : codes) cmd += " " + std::to_string(c);
  std::string out;
  // A failed script yields fewer numbers or none, so the caller compares the sizes before
  // indexing.
  Run(cmd, &out);
  std::istringstream in(out);
  std::vector<unsigned long> ids;
  unsigned long v;
  while (in >> v) ids.push_back(v);
  return ids;
}

long FreeTypeLookup(const std::string& font, unsigned face, unsigned long code) {
  FT_Library lib;
  // FreeType functions return 0 for success, so a non-zero result is the failure branch here and
  // below.
  if (FT_Init_FreeType(&lib)) return -1;
  FT_Face f;
  long g = -1;
  if (!FT_New_Face(lib, font.c_str(), face, &f)) {
    g = FT_Get_Char_Index(f, code);
    FT_Done_Face(f);
  }
  FT_Done_FreeType(lib);
  return g;
}

Outlines FreeTypeOutlines(const std::string& font, unsigned face,
                          const std::vector<unsigned long>& glyphs) {
  Outlines r;
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return r;
  FT_Face f;
  if (FT_New_Face(lib, font.c_str(), face, &f)) {
    FT_Done_FreeType(lib);
    return r;
  }
  r.numGlyphs = f->num_glyphs;
  // Set once the face is open and taken back at the first glyph that fails; points then holds only
  // the glyphs before it.
  r.ok = true;
  for (unsigned long g : glyphs) {
    // Unscaled and unhinted points are in font units, so two fonts can be compared exactly.
    // Composites arrive as finished outlines, so renumbered components make no difference.
    if (FT_Load_Glyph(f, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) {
      r.ok = false;
      break;
    }
    std::vector<long> pts;
    const FT_Outline& o = f->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
      pts.push_back(o.points[i].x);
      pts.push_back(o.points[i].y);
      // The lowest tag bit tells a point on the curve from a control point.
      pts.push_back(o.tags[i] & 1);
    }
    // The advance is the last number of each glyph, so a wrong advance also breaks the comparison,
    // even for a space with no points.
    pts.push_back(f->glyph->metrics.horiAdvance);
    r.points.push_back(pts);
  }
  FT_Done_Face(f);
  FT_Done_FreeType(lib);
  return r;
}

}  // namespace font_test
