// Preparing a picture for sending: fitted inside the chat's box with its proportions, written
// as a PNG of its own (two in one second get two files), nothing left behind on failure.
#include "iphone/Interaction/QXFileUtils.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <set>

#include "libs/tools/qxpath.h"
#include "platform/foundation/clock.h"
#include "tests/support/testenv.h"

namespace {

// A picture of random rectangles; the seed fixes it.
qx::ui::ImagePtr Drawn(int w, int h, unsigned seed) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 40; ++i) {
    cairo_set_source_rgb(cr, u(gen), u(gen), u(gen));
    cairo_rectangle(cr, u(gen) * w, u(gen) * h, u(gen) * w / 2, u(gen) * h / 2);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  return qx::ui::Image::adoptSurface(s, 1);
}

class FileUtils : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    qx::test::RemoveTree(QXPath(QXPath::PATH_CACHES).String().Utf8());
    caches = QXPath(QXPath::PATH_CACHES).String().Utf8();  // made again, empty
  }
  std::string caches;
};

TEST_F(FileUtils, FitsInsideTheBoxKeepingProportions) {
  struct Case { const char* name; int w, h; int outW, outH; bool vertical; };
  const Case kCases[] = {
      {"wide, height bound", 1000, 800, 338, 270, false},
      {"small and high stays", 200, 300, 200, 300, true},
      {"square", 500, 500, 270, 270, false},
      {"high, height bound", 300, 1000, 130, 432, true},
      {"camera photo", 4000, 3000, 360, 270, false},
      {"panorama, width bound", 2000, 300, 432, 65, false},
      {"tiny never enlarged", 10, 5, 10, 5, false},
      {"one line stays one pixel", 5000, 1, 432, 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::ImagePtr picture = Drawn(c.w, c.h, 7);
    std::string path;
    bool vertical = !c.vertical;
    int runs = 0;
    ASSERT_TRUE(QXFileUtils::makeAndFetchOriginalWithImage(*picture, [&](const std::string& p, bool v) {
      path = p;
      vertical = v;
      ++runs;
    }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(vertical, c.vertical);
    EXPECT_EQ(path.compare(0, caches.size(), caches), 0) << path;
    qx::ui::ImagePtr written = qx::ui::Image::fromFile(path, 1);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->pixelWidth(), c.outW);
    EXPECT_EQ(written->pixelHeight(), c.outH);
  }
}

TEST_F(FileUtils, PicturesOfOneSecondGetFilesOfTheirOwn) {
  std::set<std::string> paths;
  for (unsigned seed : {1u, 2u, 3u}) {
    qx::ui::ImagePtr picture = Drawn(64, 48, seed);
    ASSERT_TRUE(QXFileUtils::makeAndFetchOriginalWithImage(*picture, [&](const std::string& p, bool) {
      paths.insert(p);
    }));
  }
  ASSERT_EQ(paths.size(), 3u);
  // Each file still holds its own picture: the first was not overwritten by the later ones.
  std::vector<std::string> ordered(paths.begin(), paths.end());
  std::set<std::string> contents;
  for (const std::string& p : ordered) {
    qx::ui::ImagePtr back = qx::ui::Image::fromFile(p, 1);
    ASSERT_NE(back, nullptr) << p;
    contents.insert(back->pngData());
  }
  EXPECT_EQ(contents.size(), 3u);
  // In each second the first takes the plain time stamp and the others a suffix; the three
  // may straddle a second's end, so count per stamp.
  std::map<std::string, int> plainPerStamp;
  const size_t stampLength = std::string("yyyyMMddHHmmss").size();
  for (const std::string& p : paths) {
    const std::string name = p.substr(p.rfind('/') + 1);
    int& plain = plainPerStamp[name.substr(0, stampLength)];
    if (name.size() == stampLength + 4) ++plain;
  }
  for (const auto& [stamp, plain] : plainPerStamp) EXPECT_EQ(plain, 1) << stamp;
}

TEST_F(FileUtils, UnwritableFolderAnswersNoAndRunsNothing) {
  qx::test::RemoveTree(caches);
  ASSERT_TRUE(qx::test::WriteFile(caches.substr(0, caches.size() - 1), "not a folder"));
  qx::ui::ImagePtr picture = Drawn(40, 30, 5);
  int runs = 0;
  EXPECT_FALSE(QXFileUtils::makeAndFetchOriginalWithImage(*picture, [&](const std::string&, bool) { ++runs; }));
  EXPECT_EQ(runs, 0);
  qx::test::RemoveTree(caches.substr(0, caches.size() - 1));
}

TEST_F(FileUtils, ScaleStretchesToExactlyTheSize) {
  qx::ui::ImagePtr picture = Drawn(100, 50, 9);
  qx::ui::ImagePtr out = QXFileUtils::scaleFromImage(*picture, qx::ui::Size(30, 60));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->pixelWidth(), 30);
  EXPECT_EQ(out->pixelHeight(), 60);
  EXPECT_EQ(out->scale(), 1);
  EXPECT_EQ(QXFileUtils::scaleFromImage(*picture, qx::ui::Size(0, 60)), nullptr);
}

}  // namespace
