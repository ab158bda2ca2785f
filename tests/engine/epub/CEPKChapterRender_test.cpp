// Chapter pages drawn by `epub render` through the page renderer: four fixture pages against
// their golden pictures (QX_UPDATE_GOLDEN=1 rewrites them after an intended change), every
// unit the tool lists drawn inside its own box in its own colour, with Latin text in DejaVu and
// Chinese text in WenQuanYi, and East Asian text of the reader books in the face of its
// language.
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/testenv.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Unit {
  std::string kind;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string face, fill, stroke;
};

struct Picture {
  cairo_surface_t* surface = nullptr;
  ~Picture() {
    if (surface) cairo_surface_destroy(surface);
  }
  int Width() const { return cairo_image_surface_get_width(surface); }
  int Height() const { return cairo_image_surface_get_height(surface); }
  // Red, green and blue of a pixel (the tool draws on opaque white).
  void At(int x, int y, int& r, int& g, int& b) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    r = (p >> 16) & 0xFF;
    g = (p >> 8) & 0xFF;
    b = p & 0xFF;
  }
};

class ChapterRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = epub_test::FixtureDir("make_chapter_fixtures.py"); }
  static void TearDownTestSuite() { dir_.reset(); }

  // Runs the tool on a book of the folder; its unit lines, and the picture loaded.
  std::vector<Unit> Render(int chapter, int page, Picture& picture, int* status = nullptr,
                           const std::string& size = "600x800",
                           const std::string& book = "chapters.epub") {
    const char* bin = std::getenv("QX_BINARY_DIR");
    const std::string png = *dir_ / ("c" + std::to_string(chapter) + "p" + std::to_string(page) +
                                     ".png");
    std::string out;
    const int rc = qx::test::RunCommand(
        std::string(bin ? bin : QX_BINARY_DIR) + "/tools/epub/epub render '" +
            (*dir_ / book) + "' --chapter " + std::to_string(chapter) + " --page " +
            std::to_string(page) + " --size " + size + " --png '" + png + "' 2>&1",
        &out);
    if (status) *status = rc;
    std::vector<Unit> units;
    if (rc != 0) return units;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      Unit u;
      words >> u.kind;
      if (u.kind != "text" && u.kind != "path" && u.kind != "image") continue;
      words >> u.x0 >> u.y0 >> u.x1 >> u.y1;
      std::string word;
      while (words >> word) {
        if (word.rfind("face=\"", 0) == 0) {
          u.face = word.substr(6);
          while (u.face.back() != '"' && words >> word) u.face += " " + word;
          u.face.pop_back();
        } else if (word.rfind("fill=", 0) == 0) {
          u.fill = word.substr(5);
        } else if (word.rfind("stroke=", 0) == 0) {
          u.stroke = word.substr(7);
        }
      }
      units.push_back(u);
    }
    picture.surface = cairo_image_surface_create_from_png(png.c_str());
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(picture.surface)) << out;
    return units;
  }

  static std::unique_ptr<qx::test::TempDir> dir_;
};
std::unique_ptr<qx::test::TempDir> ChapterRender::dir_;

const char kPicture[] = "f0aa28";  // the fixture picture's colour

// Pixels of the box (grown by `grow`) within `tolerance` of the colour in each channel.
long CountNear(const Picture& p, const Unit& u, const std::string& hex, int tolerance, int grow) {
  const int want = static_cast<int>(std::strtol(hex.c_str(), nullptr, 16));
  const int wr = (want >> 16) & 0xFF, wg = (want >> 8) & 0xFF, wb = want & 0xFF;
  long n = 0;
  for (int y = std::max(0, u.y0 - grow); y < std::min(p.Height(), u.y1 + grow); ++y) {
    for (int x = std::max(0, u.x0 - grow); x < std::min(p.Width(), u.x1 + grow); ++x) {
      int r, g, b;
      p.At(x, y, r, g, b);
      if (std::abs(r - wr) <= tolerance && std::abs(g - wg) <= tolerance &&
          std::abs(b - wb) <= tolerance)
        ++n;
    }
  }
  return n;
}

// Pixels of the colour anywhere on the page outside the boxes of units drawing it.
long CountOutside(const Picture& p, const std::vector<Unit>& units, const std::string& hex,
                  int tolerance, int grow) {
  Unit whole;
  whole.x1 = p.Width();
  whole.y1 = p.Height();
  long inside = 0;
  for (const Unit& u : units) {
    const bool owns = u.fill == hex || u.stroke == hex || (u.kind == "image" && hex == kPicture);
    if (owns) inside += CountNear(p, u, hex, tolerance, grow);
  }
  return CountNear(p, whole, hex, tolerance, 0) - inside;
}

TEST_F(ChapterRender, EveryUnitDrawsInsideItsBox) {
  Picture picture;
  const std::vector<Unit> units = Render(2, 1, picture);
  ASSERT_NE(nullptr, picture.surface);
  EXPECT_EQ(600, picture.Width());
  EXPECT_EQ(800, picture.Height());
  int latin = 0, chinese = 0, images = 0, shapes = 0, borders = 0;
  for (const Unit& u : units) {
    SCOPED_TRACE(u.kind + " " + std::to_string(u.x0) + "," + std::to_string(u.y0));
    ASSERT_LT(u.x0, u.x1);
    ASSERT_LT(u.y0, u.y1);
    if (u.kind == "text") {
      latin += u.face == "DejaVu Sans";
      chinese += u.face == "WenQuanYi Zen Hei";
      EXPECT_GT(CountNear(picture, u, "000000", 100, 0), 5) << "ink of the text";
    } else if (u.kind == "image") {
      ++images;
      // The picture's own colour fills its box.
      EXPECT_GT(CountNear(picture, u, kPicture, 12, 0), (u.x1 - u.x0) * (u.y1 - u.y0) / 2);
    } else if (!u.fill.empty()) {
      ++shapes;
      EXPECT_GT(CountNear(picture, u, u.fill, 12, 0), (u.x1 - u.x0) * (u.y1 - u.y0) / 2);
    } else if (!u.stroke.empty()) {
      ++borders;
      EXPECT_GT(CountNear(picture, u, u.stroke, 40, 2), 2 * ((u.x1 - u.x0) + (u.y1 - u.y0)));
    }
  }
  EXPECT_GT(latin, 3);
  EXPECT_GT(chinese, 1);
  EXPECT_EQ(1, images);
  EXPECT_EQ(2, shapes);    // the drawing's rectangle and ellipse
  EXPECT_EQ(2, borders);   // the green box, the table's cells
  // Nothing of the coloured units spills outside their boxes.
  for (const char* colour : {"3060c0", "e04040", "008000", kPicture}) {
    SCOPED_TRACE(colour);
    EXPECT_LE(CountOutside(picture, units, colour, 12, 2), 0);
  }
  // The ellipse is round, not its box: its corners stay white.
  for (const Unit& u : units) {
    if (u.fill != "e04040") continue;
    Unit corner = u;
    corner.x1 = u.x0 + (u.x1 - u.x0) / 8;
    corner.y1 = u.y0 + (u.y1 - u.y0) / 8;
    EXPECT_EQ(0, CountNear(picture, corner, "e04040", 12, 0));
  }
}

TEST_F(ChapterRender, FixturePagesMatchTheirGoldens) {
  struct Case {
    int chapter, page;
    const char* golden;
  };
  const Case kCases[] = {
      {1, 1, "epub_page_links.png"},
      {2, 1, "epub_page_mixed.png"},
      {3, 2, "epub_page_text.png"},
      {5, 1, "epub_page_borders.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.golden);
    Picture now;
    Render(c.chapter, c.page, now);
    ASSERT_NE(nullptr, now.surface);
    const std::string golden = qx::test::SourceDir() + "/tests/golden/" + c.golden;
    if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
      ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(now.surface, golden.c_str()));
    }
    Picture want;
    want.surface = cairo_image_surface_create_from_png(golden.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(want.surface)) << golden;
    ASSERT_EQ(want.Width(), now.Width());
    ASSERT_EQ(want.Height(), now.Height());
    // Anti-aliasing may differ between cairo and FreeType builds; a moved unit may not.
    long differing = 0;
    for (int y = 0; y < now.Height(); ++y) {
      for (int x = 0; x < now.Width(); ++x) {
        int r1, g1, b1, r2, g2, b2;
        now.At(x, y, r1, g1, b1);
        want.At(x, y, r2, g2, b2);
        if (std::abs(r1 - r2) > 64 || std::abs(g1 - g2) > 64 || std::abs(b1 - b2) > 64)
          ++differing;
      }
    }
    EXPECT_LE(differing, static_cast<long>(now.Width()) * now.Height() / 200);
  }
}

TEST_F(ChapterRender, EastAsianTextTakesTheFaceOfItsLanguage) {
  // The typeset reader book's chapters of one language each, named by xml:lang only.
  epub_test::MakeFixtures("make_reader_books.py", dir_->path());
  struct Case {
    const char* name;
    int chapter;
    const char* face;
  };
  const Case kCases[] = {
      {"Japanese", 4, "IPAGothic"},
      {"Simplified Chinese", 5, "WenQuanYi Zen Hei"},
      {"Traditional Chinese", 6, "AR PL UMing TW"},
      {"Korean", 7, "NanumGothic"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Picture picture;
    int faced = 0;
    for (const Unit& u : Render(c.chapter, 1, picture, nullptr, "600x800", "typeset.epub")) {
      if (u.kind != "text" || u.face.rfind("DejaVu", 0) == 0) continue;
      EXPECT_EQ(c.face, u.face);
      ++faced;
    }
    EXPECT_GT(faced, 0);
  }
}

TEST_F(ChapterRender, BadRequestsAreRefused) {
  struct Case {
    const char* name;
    int chapter, page;
    const char* size;
    int status;
  };
  const Case kCases[] = {
      {"no such chapter", 9, 1, "600x800", 1},
      {"no such page", 4, 6, "600x800", 1},
      {"a size without height", 1, 1, "600", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Picture p;
    int status = 0;
    Render(c.chapter, c.page, p, &status, c.size);
    EXPECT_EQ(c.status, status);
  }
}

}  // namespace
