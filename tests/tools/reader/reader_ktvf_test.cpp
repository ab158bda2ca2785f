// reader over KTVF books: `info` prints the facts and the strategy the book and the device
// choose; `render` writes the fitted page with ink on it; `reflow` lays pages out from flow
// positions and prints where they start and end and their fixed page.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <string>

#include "tests/support/testenv.h"

namespace {

// The fixture gives a test its own temporary folder, lets a Python script fill it with generated
// books, and runs the reader program on them through the shell. The tests then judge the reader
// from outside: by its exit status, by the exact text on its standard output, and by the PNG it
// writes, which is loaded again with cairo. SetUp has to succeed first, since the books named in
// the tests exist nowhere else.
class ReaderKtvf : public ::testing::Test {
 protected:
  void SetUp() override {
    // The -B keeps Python from leaving bytecode caches in the source tree. A failed ASSERT here
    // makes googletest skip the test body, so a missing book is not mistaken for a reader error.
    ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/model/ktvf_fixtures.py " + dir_.path() +
                                          " --reader",
                                      nullptr));
  }
  int Run(const std::string& args, std::string* out) {
    // The settings are put in front of the command as shell assignments, so they hold for that one
    // run. Nothing is quoted, so paths and args must be free of spaces and shell characters.
    const std::string env = "QX_KIT_RESOURCE_DIR=" + std::string(QX_KIT_BUNDLE) +
                            " QX_DATA_ROOT=" + dir_.path() + " ";
    return qx::test::RunCommand(env + QX_READER + std::string(" ") + args + " 2>/dev/null", out);
  }
  std::string Book(const char* name) { return dir_.path() + "/" + name; }
  qx::test::TempDir dir_;
};

TEST_F(ReaderKtvf, InfoPrintsFactsAndStrategy) {
  struct Case {
    const char* name;
    const char* book;
    const char* device;
    const char* expect;
  };
  // The first two rows use the same book and differ only in the device, which turns flow into
  // fixed. The third keeps the phone but takes a book without structure, and that alone gives
  // fixed too.
  const Case kCases[] = {
      {"phone reflow mode", "reader_v12.ktvf", "phone",
       "pages: 12\ntitle: Rivers and Stones\nauthor: Ann Writer\npublisher: North Press\n"
       "strategy: flow\n"},
      {"same book on a pad", "reader_v12.ktvf", "pad",
       "pages: 12\ntitle: Rivers and Stones\nauthor: Ann Writer\npublisher: North Press\n"
       "strategy: fixed\n"},
      {"no structure", "reader_nostructure.ktvf", "phone",
       "pages: 12\ntitle: Rivers and Stones\nauthor: Ann Writer\npublisher: North Press\n"
       "strategy: fixed\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_EQ(0, Run("info " + Book(c.book) + " --device " + c.device, &out));
    EXPECT_EQ(out, c.expect);
  }
}

TEST_F(ReaderKtvf, RenderWritesTheFittedPage) {
  std::string out;
  const std::string png = dir_.path() + "/p3.png";
  ASSERT_EQ(0, Run("render " + Book("reader_v12.ktvf") +
                       " --page 3 --size 768x1024 --scale 2 --png " + png,
                   &out));
  // The box is 768x1024 times 2, or 1536x2048 pixels. The page fills the height and needs 1448 of
  // the 1536 columns, so its proportions are kept and the picture is not padded to the box.
  EXPECT_EQ(out, "1448x2048\n");
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 1448);
  EXPECT_EQ(cairo_image_surface_get_height(s), 2048);
  cairo_surface_destroy(s);
  // The book has 12 pages, so 13 is the first number past its end.
  EXPECT_EQ(4, Run("render " + Book("reader_v12.ktvf") + " --page 13 --size 768x1024 --png " + png,
                   &out));
  EXPECT_NE(0, Run("info " + Book("missing.ktvf"), &out));
}

TEST_F(ReaderKtvf, ReflowPrintsThePagesPlaceAndDrawsIt) {
  const std::string png = dir_.path() + "/flow.png";
  std::string out;
  const std::string args = " --size 320x480 --scale 2 --device phone --png " + png;
  ASSERT_EQ(0, Run("reflow " + Book("reader_reflow.ktvf") + args, &out));
  // The start values begin at 9 and the end values at 0, so the checks below can't pass on values
  // that were never parsed.
  unsigned sp = 9, se = 9, ep = 0, ee = 0;
  int page = 0;
  ASSERT_EQ(5, std::sscanf(out.c_str(), "start %u,%u\nend %u,%u\npage %d", &sp, &se, &ep, &ee,
                           &page))
      << out;
  EXPECT_EQ(0u, sp);
  EXPECT_EQ(0u, se);
  // An end in a later paragraph than 0 shows that the page took in at least the whole first
  // paragraph.
  EXPECT_GT(ep, 0u);
  EXPECT_EQ(1, page);
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 640);
  // Cairo wants a flush before the pixels are read directly.
  cairo_surface_flush(s);
  const unsigned char* px = cairo_image_surface_get_data(s);
  int dark = 0;
  // The loop takes the picture as 640x960 pixels of four bytes with no padding between rows, which
  // is 320x480 at scale 2. It looks at the first byte of a pixel, which is enough for dark text on
  // a light page.
  for (int i = 0; i < 640 * 960; ++i) dark += px[i * 4] < 128;
  EXPECT_GT(dark, 1000);
  cairo_surface_destroy(s);

  // The next page starts where this one ends, on the fixed page of its first paragraph (four
  // paragraphs a fixed page).
  const std::string from = " --from " + std::to_string(ep) + "," + std::to_string(ee);
  // The args carry the same --png path, so this run overwrites the first page's picture, which has
  // been read by now.
  ASSERT_EQ(0, Run("reflow " + Book("reader_reflow.ktvf") + from + args, &out));
  ASSERT_EQ(5, std::sscanf(out.c_str(), "start %u,%u\nend %u,%u\npage %d", &sp, &se, &ep, &ee,
                           &page))
      << out;
  // Paragraphs count from 0 and pages from 1: paragraphs 0 to 3 give page 1, and paragraph 5 gives
  // 5 / 4 + 1 = 2.
  EXPECT_EQ(static_cast<int>(sp / 4 + 1), page);

  // Two different refusals: status 4 for a book that has no structure to flow, and status 1 for a
  // --from value that is not a pair of numbers.
  EXPECT_EQ(4, Run("reflow " + Book("reader_nostructure.ktvf") + args, &out));
  EXPECT_EQ(1, Run("reflow " + Book("reader_reflow.ktvf") + " --from x" + args, &out));
}

}  // namespace
