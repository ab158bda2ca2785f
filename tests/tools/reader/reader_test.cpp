// tools/reader against generated books: the size it writes for each fit and for parts, dark
// pixels only inside the generator's word boxes, the colours mutool draws, refused pages and
// sizes, passwords, and text books drawn with the bundle found beside the build.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/pdf/testpdf.h"
#include "tests/support/testenv.h"

namespace {

// The tests in this fixture generate a PDF in a temporary folder, run the reader on it as a
// separate process, and compare its exit status, its printed size and the pixels of its PNG with
// values worked out from the page's geometry or drawn by mutool. The statuses they expect are 0
// for success, 1 for a bad command line, 2 for a book that can't be opened, 3 for a missing or
// wrong password and 4 for a page or size that is refused. The text book tests further down do
// without the fixture, because they need environment settings on the command.
class ReaderTool : public ::testing::Test {
 protected:
  int Reader(const std::string& args, std::string* out) {
    // Error messages are thrown away, so out can be compared as a whole with what the reader
    // prints on standard output.
    return qx::test::RunCommand(std::string(QX_READER) + " " + args + " 2>/dev/null", out);
  }
  qx::test::TempDir dir_;
};

TEST_F(ReaderTool, SizesAndRefusals) {
  // Three pages make page 4 the first one past the end.
  qx::testpdf::Doc d = qx::testpdf::Plain(3);
  std::string book = dir_ / "b.pdf";
  ASSERT_TRUE(qx::testpdf::Write(book, d));
  std::string notPdf = dir_ / "n.pdf";
  ASSERT_TRUE(qx::test::WriteFile(notPdf, "text\n"));
  struct Case { const char* name; std::string args; int status; std::string out; };
  // The page is 612x792 points. Fitted into 768x1024 the width decides: 792 * 768 / 612 = 993.9,
  // cut to 993 and then doubled to 1986, so the rounding comes before the scale. In 800x800 the
  // height decides, and 612 * 800 / 792 = 618.2 gives 618. With the width forced, 792 * 800 / 612
  // = 1035.3 gives 1035. A part has its own size times the scale, so 200x150 becomes 400x300.
  const Case kCases[] = {
      {"page 2 fitted into 768x1024 at scale 2", "--page 2 --size 768x1024 --scale 2", 0,
       "1536x1986\n"},
      {"fit height", "--page 1 --size 800x800 --scale 1", 0, "618x800\n"},
      {"fit width", "--page 1 --size 800x800 --scale 1 --fit width", 0, "800x1035\n"},
      {"a part times the scale", "--page 1 --size 768x1024 --scale 2 --part 100,100,200,150", 0,
       "400x300\n"},
      {"page 0", "--page 0 --size 768x1024 --scale 2", 4, ""},
      {"page count + 1", "--page 4 --size 768x1024 --scale 2", 4, ""},
      {"an oversized zoom", "--page 1 --size 100000x140000 --scale 2", 4, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string png = dir_ / "out.png", out;
    // The cases share one file name, so a picture left by an earlier case would hide that a
    // refused run wrote nothing.
    std::remove(png.c_str());
    EXPECT_EQ(c.status, Reader("render " + book + " " + c.args + " --png " + png, &out));
    EXPECT_EQ(c.out, out);
    std::FILE* f = std::fopen(png.c_str(), "rb");
    // The file must exist exactly when the status is 0: a refusal leaves no picture behind.
    EXPECT_EQ(c.status == 0, f != nullptr);
    if (f) std::fclose(f);
  }
  std::string out;
  // A text file under a .pdf name is refused for its content, with a valid page and size so that
  // nothing else can be the cause.
  EXPECT_EQ(2, Reader("render " + notPdf + " --page 1 --size 10x10 --png " + (dir_ / "x.png"),
                      &out));
  // Page, size and output are left out, which is a mistake in the command line and not in the
  // book.
  EXPECT_EQ(1, Reader("render " + book, &out));
}

TEST_F(ReaderTool, DarkPixelsOnlyInWordBoxes) {
  qx::testpdf::Doc d = qx::testpdf::Plain(2);
  // Index 1 is the page that the command below calls --page 2.
  qx::testpdf::Page& p = d.pages[1];
  p.words = {{"Known", 100, 200, 36, false}, {"\xe4\xb8\xad\xe6\x96\x87", 300, 500, 40, true}};
  std::string book = dir_ / "w.pdf", png = dir_ / "w.png", out;
  ASSERT_TRUE(qx::testpdf::Write(book, d));
  ASSERT_EQ(0, Reader("render " + book + " --page 2 --size 768x1024 --scale 2 --png " + png,
                      &out));
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(s));
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  ASSERT_EQ(1536, w);
  ASSERT_EQ(1986, h);
  const uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Pixels per point: 768 / 612 * 2 is about 2.51. The width decides the fit here, so the same
  // factor serves for both directions.
  double zoom = 768.0 / 612 * 2;
  std::vector<qx::testpdf::Box> boxes = qx::testpdf::WordBoxes(p);
  std::vector<int> inside(boxes.size(), 0);
  int outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Byte 1 of a pixel is its green value, and above 128 it counts as background. The row
      // offset is computed as size_t before x is added, and it uses cairo's stride, which may be
      // larger than w * 4.
      if (data[static_cast<size_t>(y) * stride + x * 4 + 1] > 128) continue;
      // The centre of the pixel is turned back into page points. PDF counts y upwards from the
      // bottom and the picture downwards from the top, hence the 792 minus: pixel (0, 0) lies at
      // about (0.2, 791.8).
      double px = (x + 0.5) / zoom, py = 792 - (y + 0.5) / zoom;
      bool in = false;
      for (size_t i = 0; i < boxes.size(); ++i) {
        // One point of slack around the box, about 2.5 pixels, allows for smoothed edges and for
        // the rounded picture size.
        if (px > boxes[i].left - 1 && px < boxes[i].right + 1 && py > boxes[i].bottom - 1 &&
            py < boxes[i].top + 1) {
          ++inside[i];
          in = true;
        }
      }
      outside += !in;
    }
  }
  cairo_surface_destroy(s);
  EXPECT_EQ(0, outside);
  // Without this a blank page would pass, as it has no dark pixel outside the boxes either.
  for (int n : inside) EXPECT_GT(n, 200);
}

// Every byte of the written picture is the colour mutool draws there: red stays red.
TEST_F(ReaderTool, WritesTheColoursMutoolDraws) {
  std::string book = dir_ / "c.pdf", png = dir_ / "c.png", out;
  // Red lies at the bottom left, blue at the top right and green at the left above the red. A
  // flipped page or swapped red and blue would therefore change pixels.
  ASSERT_TRUE(qx::testpdf::WritePainted(
      book, 200, 100, "1 0 0 rg 0 0 60 30 re f 0 0 1 rg 140 70 60 30 re f 0 0.6 0 rg 10 60 30 30 re f"));
  ASSERT_EQ(0, Reader("render " + book + " --page 1 --size 200x100 --scale 1 --png " + png, &out));
  EXPECT_EQ("200x100\n", out);
  int w = 0, h = 0;
  // At 72 dots per inch one point is one pixel, so mutool's picture has the same 200x100 size as
  // the reader's and the two can be compared pixel by pixel.
  std::vector<uint8_t> expect = qx::testpdf::MutoolPixels(book, 1, 72, &w, &h);
  ASSERT_EQ(200, w);
  ASSERT_EQ(100, h);
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(s));
  ASSERT_EQ(200, cairo_image_surface_get_width(s));
  ASSERT_EQ(100, cairo_image_surface_get_height(s));
  const uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int differing = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* ours = data + static_cast<size_t>(y) * stride + x * 4;  // blue, green, red
      // Mutool's pixels are three bytes in the order red, green, blue and are packed without row
      // padding, so the offset uses w and not the stride.
      const uint8_t* theirs = &expect[(static_cast<size_t>(y) * w + x) * 3];
      // The channels are paired crosswise because the two orders are reversed. A difference of up
      // to 2 is accepted as rounding, but the alpha must be exactly 255, since the page has to be
      // opaque.
      if (std::abs(ours[2] - theirs[0]) > 2 || std::abs(ours[1] - theirs[1]) > 2 ||
          std::abs(ours[0] - theirs[2]) > 2 || ours[3] != 255)
        ++differing;
    }
  }
  cairo_surface_destroy(s);
  EXPECT_EQ(0, differing);
}

TEST_F(ReaderTool, Passwords) {
  std::string plain = dir_ / "p.pdf", locked = dir_ / "l.pdf", out;
  qx::testpdf::Doc d = qx::testpdf::Plain(2);
  d.title = "Locked book";
  ASSERT_TRUE(qx::testpdf::Write(plain, d));
  ASSERT_TRUE(qx::testpdf::Encrypt(plain, locked, "pw", "owner"));
  // No password and a wrong one end with the same status.
  EXPECT_EQ(3, Reader("info " + locked, &out));
  EXPECT_EQ(3, Reader("info " + locked + " --password bad", &out));
  EXPECT_EQ(0, Reader("info " + locked + " --password pw", &out));
  // An absent author still gets its line, so the output keeps its shape whatever the book says
  // about itself.
  EXPECT_EQ("pages: 2\ntitle: Locked book\nauthor: \n", out);
}

}  // namespace

namespace {

/// Dark pixels of a written page left of `column`: what an indent leaves blank.
int InkLeftOf(const std::string& png, int column) {
  // An unreadable picture gives -1, which can't be confused with the 0 of a blank strip.
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return -1;
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* px = cairo_image_surface_get_data(s);
  int ink = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < std::min(column, w); ++x)
      if (px[y * stride + x * 4] < 128) ++ink;
  cairo_surface_destroy(s);
  return ink;
}

TEST(ReaderToolText, RendersATextPageWithTheReadersIndent) {
  qx::test::TempDir dir;
  ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                        "/tests/NuvraKit/Source/Scene/DocEngine/TXT/txt_books.py " +
                                        dir.path(),
                                    nullptr));
  const std::string env = "QX_KIT_RESOURCE_DIR=" + std::string(QX_KIT_BUNDLE) +
                          " QX_DATA_ROOT=" + dir.path() + " ";
  // Unlike ReaderTool::Reader, this puts the bundle and the data root in front of the command,
  // which the text books need for their drawing.
  auto render = [&](const std::string& args, std::string* out) {
    return qx::test::RunCommand(env + QX_READER + std::string(" render ") + args + " 2>/dev/null",
                                out);
  };
  std::string out;
  const std::string book = dir / "novel-gb18030.txt";
  // No --indent is given here, so a.png shows the indent the reader uses by itself.
  ASSERT_EQ(0, render(book + " --size 320x480 --scale 2 --png " + (dir / "a.png"), &out));
  EXPECT_EQ("640x960\n", out);
  // With no indent the paragraphs start at the left edge; with 2.0 nothing is inked there.
  ASSERT_EQ(0, render(book + " --size 320x480 --scale 2 --indent 0 --png " + (dir / "b.png"),
                      &out));
  // The strip is 30 pixels wide, or 15 units at scale 2. The two pictures are compared with each
  // other, so the check doesn't depend on how much ink a certain font puts at the edge.
  EXPECT_GT(InkLeftOf(dir / "b.png", 30), InkLeftOf(dir / "a.png", 30));
  // A width of 0 is turned down as a bad argument with status 1, before the book matters. The
  // missing book below has a good size and gives 2.
  EXPECT_EQ(1, render(book + " --size 0x480 --png " + (dir / "c.png"), &out));
  EXPECT_EQ(2, render((dir / "missing.txt") + " --size 320x480 --png " + (dir / "d.png"), &out));
}

TEST(ReaderToolText, FindsTheBundleBesideTheBuildUnasked) {
  qx::test::TempDir dir;
  ASSERT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                        "/tests/NuvraKit/Source/Scene/DocEngine/TXT/txt_books.py " +
                                        dir.path(),
                                    nullptr));
  // As a new user runs it: nothing named but the data root.
  const std::string run = "env -u QX_KIT_RESOURCE_DIR -u QX_BUNDLE_DIR QX_DATA_ROOT=" +
                          dir.path() + " " + QX_READER + " render " + (dir / "novel-utf8.txt") +
                          " --size 320x480 --png ";
  std::string out;
  ASSERT_EQ(0, qx::test::RunCommand(run + (dir / "unasked.png") + " 2>/dev/null", &out));
  // Without --scale the factor is 1, so the picture has the size that was asked for.
  EXPECT_EQ("320x480\n", out);
  const std::string named = "QX_KIT_RESOURCE_DIR=" + std::string(QX_KIT_BUNDLE) + " " + run;
  ASSERT_EQ(0, qx::test::RunCommand(named + (dir / "named.png") + " 2>/dev/null", &out));
  EXPECT_EQ(qx::test::ReadFile(dir / "named.png"), qx::test::ReadFile(dir / "unasked.png"));
}

}  // namespace
