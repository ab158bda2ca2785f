// devdraw as a program: the scene script renders to a PNG matching tests/golden (small
// anti-aliasing differences between cairo builds pass), and bad scripts fail with the line
// and reason and write no PNG. QX_UPDATE_GOLDEN=1 rewrites the golden after an intended change.
#include "tests/support/testenv.h"
#include "tools/devdraw/DevDrawScript.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Tests the drawing tool at two levels: as a child process, whose exit code and error output are
// collected here, and in-process through devdraw::Play, which turns a script into pixels or an
// error text. The scene tests run the program and compare its PNG with a stored golden picture.
// The table tests play short scripts and check one pixel, or the start of the error, which gives
// the line number. The picture's pixels are read as 32-bit values with alpha in the top byte, then
// red, green and blue.
struct ToolRun {
  int code = -1;
  std::string err;
};

// Runs the tool and waits for it to end. Its error output goes through errFile, which is truncated
// on each run, so the same path can be used again and holds only the latest run's text.
ToolRun Devdraw(const std::vector<std::string>& args, const std::string& errFile) {
  // The array only borrows the strings' storage, so args must stay unchanged until the child has
  // called execv; the closing null marks the end of the list.
  std::vector<char*> argv{const_cast<char*>(DEVDRAW_PATH)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Only the child's stderr is redirected. The child leaves with _exit so that it neither runs
    // the test program's exit handlers nor flushes its copied output buffers a second time; 127
    // reports that the tool could not be run.
    if (!freopen(errFile.c_str(), "w", stderr)) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolRun r;
  // A tool killed by a signal has no exit code and gives -1, which matches none of the codes the
  // tests expect.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = qx::test::ReadFile(errFile);
  return r;
}

// Rewrites the golden when asked, then compares: channels within 40 on all but 0.5% of the
// pixels. *got is the rendered picture for further checks; the caller destroys it.
void CompareWithGolden(const std::string& out, const std::string& golden, cairo_surface_t** got) {
  // The golden is replaced before it is loaded, so in this mode the picture is compared with its
  // own copy.
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(qx::test::WriteFile(golden, qx::test::ReadFile(out)));
  }
  *got = cairo_image_surface_create_from_png(out.c_str());
  cairo_surface_t* want = cairo_image_surface_create_from_png(golden.c_str());
  // A failed load still returns a surface object, so the status is what tells. ASSERT leaves only
  // this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE before using the picture.
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(*got));
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(want)) << "missing golden " << golden;
  int w = cairo_image_surface_get_width(*got), h = cairo_image_surface_get_height(*got);
  ASSERT_EQ(w, cairo_image_surface_get_width(want));
  ASSERT_EQ(h, cairo_image_surface_get_height(want));
  int differing = 0;
  for (int y = 0; y < h; ++y) {
    // Rows are found by stride, the byte length of a row, which may be more than 4 * w.
    const unsigned char* a = cairo_image_surface_get_data(*got) + y * cairo_image_surface_get_stride(*got);
    const unsigned char* b = cairo_image_surface_get_data(want) + y * cairo_image_surface_get_stride(want);
    for (int x = 0; x < 4 * w; x += 4) {
      for (int c = 0; c < 4; ++c) {
        // A difference of exactly 40 passes and 41 counts. The break counts a pixel once, however
        // many of its channels differ.
        if (std::abs(a[x + c] - b[x + c]) > 40) {
          ++differing;
          break;
        }
      }
    }
  }
  cairo_surface_destroy(want);
  // One pixel in 200 may differ: 50 for a picture of 100 by 100.
  EXPECT_LE(differing, w * h / 200) << "of " << w * h;
}

TEST(Devdraw, SceneMatchesGolden) {
  qx::test::TempDir dir;
  std::string out = dir / "scene.png";
  std::string golden = qx::test::SourceDir() + "/tests/golden/devdraw_scene.png";
  ToolRun r = Devdraw({qx::test::SourceDir() + "/tests/tools/devdraw/scene.dds", out}, dir / "err");
  ASSERT_EQ(0, r.code) << r.err;
  cairo_surface_t* got = nullptr;
  ASSERT_NO_FATAL_FAILURE(CompareWithGolden(out, golden, &got));
  // The half-transparent rotated image shows over white; the one at -0.1 drew nothing.
  const unsigned char* px = cairo_image_surface_get_data(got) + 100 * cairo_image_surface_get_stride(got) + 4 * 125;
  // The pointer is at column 125, row 100. On a little-endian machine the bytes run blue, green,
  // red, alpha, so this looks at blue and the next check at green.
  EXPECT_LT(px[0], 255);
  EXPECT_GT(px[1], 100);
  const unsigned char* corner = cairo_image_surface_get_data(got) + 2 * cairo_image_surface_get_stride(got) + 4 * 2;
  EXPECT_EQ(255, corner[0]);
  EXPECT_EQ(255, corner[1]);
  cairo_surface_destroy(got);
}

TEST(Devdraw, PlaysDeviceCalls) {
  struct Case {
    const char* name;
    const char* script;
    int x, y;
    uint32_t want;
  };
  // A rectangle from 0 to 2 covers pixels 0 and 1, so (1,1) is filled and (2,2) is not. Scripts
  // that set no brush fill in opaque white, and a page without alpha starts white, with alpha
  // fully transparent.
  const Case kCases[] = {
      {"transparent page", "page 4 4 alpha\n", 1, 1, 0},
      {"white page", "page 4 4\n", 1, 1, 0xFFFFFFFF},
      {"fill", "page 4 4 alpha\nbrush FFFF0000\npath\nrect 0 0 2 2\nfill\n", 1, 1, 0xFFFF0000},
      {"outside the fill", "page 4 4 alpha\nbrush FFFF0000\npath\nrect 0 0 2 2\nfill\n", 2, 2, 0},
      {"clipped away", "page 4 4 alpha\ncliprect 2 2 4 4 1\npath\nrect 0 0 4 4\nfill\n", 1, 1, 0},
      {"clip restored",
       "page 4 4 alpha\npushclip\ncliprect 2 2 4 4 1\npopclip\npath\nrect 0 0 4 4\nfill\n", 1,
       1, 0xFFFFFFFF},
      {"image drawn at -0.1 opacity leaves nothing",
       "page 4 4 alpha\nbeginimage 2 2\npath\nrect 0 0 2 2\nfill\nendimage\nimage 0 0 4 4 -0.1\n",
       1, 1, 0},
      {"image drawn whole",
       "page 4 4 alpha\nbeginimage 2 2\npath\nrect 0 0 2 2\nfill\nendimage\nimage 0 0 4 4 1\n", 3,
       3, 0xFFFFFFFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    devdraw::Picture pic;
    std::string error;
    ASSERT_TRUE(devdraw::Play(c.script, pic, error)) << error;
    // The index below multiplies by a fixed 4, so each script in this table must make a page 4
    // wide.
    ASSERT_EQ(4, pic.width);
    EXPECT_EQ(c.want, pic.pixels[c.y * 4 + c.x]);
  }
}

TEST(Devdraw, LimitsBoundWhatAScriptAsks) {
  devdraw::Limits small;
  small.maxSide = 64;
  // Room for one full page and 100 pixels more: 64 * 64 + 100 = 4196. The page takes 4096 and a 10
  // by 10 image the other 100, which still plays; one further pixel is refused.
  small.maxPixels = 64 * 64 + 100;
  small.maxCoordinate = 100;
  small.minDash = 0.5;
  struct Case {
    const char* name;
    const char* script;
    const char* message;  // empty: plays
  };
  const Case kCases[] = {
      {"within the budget", "page 64 64\nbeginimage 10 10\n", ""},
      {"images past the budget", "page 64 64\nbeginimage 10 10\nbeginimage 1 1\n",
       "line 3: pixel budget used up"},
      {"side past the limit", "page 65 1\n", "line 1: '65' is not a whole number"},
      {"number past the limit", "page 8 8\nmove 101 0\n", "line 2: bad number '101'"},
      {"dash below the minimum", "page 8 8\npen dash 0 4 0.1\n",
       "line 2: dash lengths below the minimum"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    devdraw::Picture pic;
    std::string error;
    // A row with no message has to play and a row with one has to fail, so one comparison serves
    // both kinds.
    EXPECT_EQ(*c.message == 0, devdraw::Play(c.script, pic, error, small));
    // Position 0 means the error begins with the message; a row may therefore give only the first
    // part of the text.
    EXPECT_EQ(0u, error.find(c.message)) << error;
  }
}

TEST(Devdraw, RefusesBadScripts) {
  struct Case {
    const char* name;
    const char* script;
    const char* message;
  };
  const Case kCases[] = {
      {"no page", "# nothing\n", "line 1: no page"},
      {"drawing before the page", "fill\npage 10 10\n", "line 1: 'fill' before page"},
      {"page too large", "page 5000 10\n", "line 1: '5000' is not a whole number"},
      {"two pages", "page 10 10\npage 10 10\n", "line 2: one page per script"},
      {"bad number", "page 10 10\nmove 1 x\n", "line 2: bad number 'x'"},
      {"infinite number", "page 10 10\nmove 1 inf\n", "line 2: bad number 'inf'"},
      {"NaN", "page 10 10\nline nan 1\n", "line 2: bad number 'nan'"},
      {"missing numbers", "page 10 10\n\nrect 1 2 3\n", "line 3: 'rect' takes 4 numbers"},
      {"bad colour", "page 10 10\nbrush red\n", "line 2: bad colour 'red'"},
      {"unknown command", "page 10 10\nfrobnicate\n", "line 2: unknown command 'frobnicate'"},
      {"popclip without pushclip", "page 10 10\npopclip\n", "line 2: popclip without"},
      {"endimage without beginimage", "page 10 10\nendimage\n", "line 2: endimage without"},
      {"image before any image", "page 10 10\nimage 0 0 1 1 1\n", "line 2: image before"},
      {"clip mode out of range", "page 10 10\nclip 6\n", "line 2: '6' is not a whole number"},
      {"image too large", "page 10 10\nbeginimage 10 100000\n", "line 2: '100000' is not"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    devdraw::Picture pic;
    std::string error;
    EXPECT_FALSE(devdraw::Play(c.script, pic, error));
    EXPECT_EQ(0u, error.find(c.message)) << error;
  }
  // The program reports the same and writes no picture.
  qx::test::TempDir dir;
  std::string script = dir / "s.dds", out = dir / "out.png";
  // Row 4 is the bad number 'x'. Script and expected message come from the same row, so keep the
  // two indexes equal.
  ASSERT_TRUE(qx::test::WriteFile(script, kCases[4].script));
  ToolRun r = Devdraw({script, out}, dir / "err");
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find(kCases[4].message)) << r.err;
  // access gives 0 only if the file exists, so a refused script must leave no output file behind.
  EXPECT_NE(0, access(out.c_str(), F_OK));
  // The exit code tells the failures apart: 1 for a script that is refused, 2 for a wrong number
  // of arguments, 3 for a script file that is not there.
  EXPECT_EQ(2, Devdraw({"only-one"}, dir / "err").code);
  EXPECT_EQ(3, Devdraw({dir / "missing.dds", dir / "o.png"}, dir / "err").code);
}

TEST(Devdraw, FillsSceneMatchesGolden) {
  qx::test::TempDir dir;
  std::string out = dir / "fills.png";
  std::string golden = qx::test::SourceDir() + "/tests/golden/devdraw_fills.png";
  ToolRun r = Devdraw({qx::test::SourceDir() + "/tests/tools/devdraw/fills.dds", out}, dir / "err");
  ASSERT_EQ(0, r.code) << r.err;
  cairo_surface_t* got = nullptr;
  ASSERT_NO_FATAL_FAILURE(CompareWithGolden(out, golden, &got));
  cairo_surface_destroy(got);
}

TEST(Devdraw, FillsImagesAndGlyphs) {
  struct Case {
    const char* name;
    const char* script;
    int x, y;
    uint32_t want;
  };
  // Expected values follow from the scripts. Pixel (5,0) lies halfway between the red and green
  // corners, so each gives 7F. Black at coverage 80 over white leaves 255 - 128 = 127, or 7F. The
  // sub-pixel glyph has one coverage byte per channel: FF, 80 and 00 leave red 00, green 7F and
  // blue FF. The masked cell is 2 wide and repeats, so x = 2 shows its red half and x = 3 its
  // cleared half.
  const Case kCases[] = {
      {"axial start colour", "page 20 4\naxial 10 0 20 0 FFFF0000 FF0000FF 3\n", 2, 1, 0xFFFF0000},
      {"triangle corner", "page 12 12\ntri 0 0 FFFF0000 10 0 FF00FF00 0 10 FF0000FF\n", 5, 0,
       0xFF7F7F00},
      {"radial centre", "page 40 40\nradial 20 20 0 20 20 15 FFFF0000 FF0000FF 0\n", 20, 20,
       0xFFFF0000},
      {"grey glyph", "page 4 4\nbrush FF000000\nglyph 1 1 0 2 1 FF80\n", 2, 1, 0xFF7F7F7F},
      {"sub-pixel glyph", "page 4 4\nsmooth 24\nbrush FF000000\nglyph 1 1 1 3 1 FF8000\n", 1,
       1, 0xFF007FFF},
      {"masked pattern cell",
       "page 8 2\nbeginimage 2 1\nbrush FFFF0000\npath\nrect 0 0 2 1\nfill\nendimage\n"
       "mask 2 1 1 80\npattern 0 0 0 0 0 0 8 2 0\n",
       2, 0, 0xFFFF0000},
      {"masked pattern cleared half", "page 8 2\nbeginimage 2 1\nbrush FFFF0000\npath\n"
       "rect 0 0 2 1\nfill\nendimage\nmask 2 1 1 80\npattern 0 0 0 0 0 0 8 2 0\n",
       3, 1, 0xFFFFFFFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    devdraw::Picture pic;
    std::string error;
    ASSERT_TRUE(devdraw::Play(c.script, pic, error)) << error;
    // Page widths differ between these rows, so the row offset uses the picture's own width.
    EXPECT_EQ(c.want, pic.pixels[static_cast<size_t>(c.y) * pic.width + c.x]);
  }
  const Case kRefused[] = {
      {"load needs permission", "page 4 4\nload /etc/hostname\n", 0, 0, 0},
      {"glyph bytes must match its size", "page 4 4\nglyph 0 0 0 2 2 FF\n", 0, 0, 0},
      {"pattern needs an image", "page 4 4\npattern 0 0 0 0 0 0 4 4 0\n", 0, 0, 0},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    devdraw::Picture pic;
    std::string error;
    EXPECT_FALSE(devdraw::Play(c.script, pic, error));
    EXPECT_EQ(0u, error.find("line 2: ")) << error;
  }
  // The program may load files.
  qx::test::TempDir dir;
  std::string png = dir / "cell.png", script = dir / "load.dds", out = dir / "out.png";
  // Needs ffmpeg on the PATH; it makes a plain green picture of 4 by 4 pixels for the script to
  // load.
  ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x00FF00:size=4x4 "
                            "-frames:v 1 " + png).c_str()));
  ASSERT_TRUE(qx::test::WriteFile(script, "page 8 8\nload " + png + "\nimage 0 0 4 4 1\n"));
  EXPECT_EQ(0, Devdraw({script, out}, dir / "err").code);
  cairo_surface_t* s = cairo_image_surface_create_from_png(out.c_str());
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(s));
  auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
  // The mask drops the green byte, leaving full alpha and no red or blue; green is checked on its
  // own below.
  EXPECT_EQ(0xFF000000u, px[0] & 0xFFFF00FF);  // green through ffmpeg's YUV: 254 or 255
  EXPECT_GE((px[0] >> 8) & 0xFF, 250u);
  // The image covers only the top left 4 by 4, so the last pixel is still white page. The index
  // assumes rows without padding, which holds for 8 pixels of 4 bytes.
  EXPECT_EQ(0xFFFFFFFFu, px[7 * 8 + 7]);
  cairo_surface_destroy(s);
}

}  // namespace
