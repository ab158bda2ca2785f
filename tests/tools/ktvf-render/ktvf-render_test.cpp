// ktvf-render run as a program on the page fixture package (templates in front and behind,
// nested blocks, a self-naming template and a cycle): each picture matches its golden under
// golden/ (small anti-aliasing differences between cairo builds pass), the template loops end
// in logged refusals, and bad arguments, pages and packages fail with their exit status.
// Frames of the time-line fixture's animations at points of time match theirs too.
// QX_UPDATE_GOLDEN=1 rewrites the goldens after an intended change.
#include "tests/support/testenv.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

/// The folder a fixture script (path from the source root) writes its packages into, made
/// once per script.
const std::string& ScriptFixtures(const std::string& script) {
  // Kept for the whole process, as the tests' packages are.
  static auto* folders = new std::map<std::string, qx::test::TempDir*>;
  auto found = folders->find(script);
  if (found != folders->end()) return found->second->path();
  auto* made = new qx::test::TempDir();
  (*folders)[script] = made;
  std::string out;
  EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() + "/" + script + " " +
                                        made->path(),
                                    &out))
      << out;
  return made->path();
}

const std::string& Fixtures() { return ScriptFixtures("tests/engine/page/units/units_fixtures.py"); }

const std::string& TimelineFixtures() {
  return ScriptFixtures("tests/engine/interactive/timeline_fixtures.py");
}

int RunTool(const std::string& args, std::string* out) {
  return qx::test::RunCommand(std::string(KTVF_RENDER_PATH) + " " + args + " 2>&1", out);
}

/// Pixels differing by more than a small step in any channel; -1 when the sizes differ.
int Differing(const std::string& got, const std::string& want, int* total) {
  cairo_surface_t* a = cairo_image_surface_create_from_png(got.c_str());
  cairo_surface_t* b = cairo_image_surface_create_from_png(want.c_str());
  int differing = -1;
  if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_status(b) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
      cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b)) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    *total = w * h;
    differing = 0;
    for (int y = 0; y < h; ++y) {
      const unsigned char* p = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
      const unsigned char* q = cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
      for (int x = 0; x < 4 * w; x += 4) {
        for (int c = 0; c < 4; ++c) {
          if (std::abs(p[x + c] - q[x + c]) > 40) {
            ++differing;
            break;
          }
        }
      }
    }
  }
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  return differing;
}

TEST(KtvfRender, PagesMatchGoldens) {
  struct Row {
    const char* name;
    int page;
    const char* args;
    const char* golden;
    int width, height;
  };
  // A4 of 0.1 mm units at 96 pixels per inch is 794 by 1123 pixels. Page 1 lies between
  // looping templates; page 2 holds clips and two layers.
  const Row rows[] = {
      {"zoom 1", 1, "", "pages_zoom1.png", 794, 1123},
      {"zoom 2", 1, "--zoom 2", "pages_zoom2.png", 1588, 2246},
      {"turned 90 degrees", 1, "--rotate 90", "pages_rotate90.png", 1123, 794},
      {"150 dpi", 1, "--dpi 150", "pages_dpi150.png", 1241, 1754},
      {"clips and layers, zoom 1", 2, "", "clips_zoom1.png", 794, 1123},
      {"clips and layers, zoom 2", 2, "--zoom 2", "clips_zoom2.png", 1588, 2246},
      {"clips and layers, turned", 2, "--rotate 90", "clips_rotate90.png", 1123, 794},
  };
  const bool update = [] {
    const char* u = std::getenv("QX_UPDATE_GOLDEN");
    return u && std::string(u) == "1";
  }();
  qx::test::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = dir / row.golden;
    std::string log;
    ASSERT_EQ(0, RunTool(Fixtures() + "/pages.ktvf " + std::to_string(row.page) + " " + out +
                             " " + row.args,
                         &log))
        << log;
    // The self-naming template and the two naming each other are each cut once, logged.
    const bool looping = row.page == 1;
    EXPECT_EQ(looping, log.find("template page 60 is already being drawn") != std::string::npos)
        << log;
    EXPECT_EQ(looping, log.find("template page 61 is already being drawn") != std::string::npos)
        << log;
    const std::string golden =
        qx::test::SourceDir() + "/tests/tools/ktvf-render/golden/" + row.golden;
    if (update) {
      ASSERT_TRUE(qx::test::WriteFile(golden, qx::test::ReadFile(out)));
    }
    cairo_surface_t* got = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(got));
    EXPECT_EQ(row.width, cairo_image_surface_get_width(got));
    EXPECT_EQ(row.height, cairo_image_surface_get_height(got));
    cairo_surface_destroy(got);
    int total = 0;
    const int differing = Differing(out, golden, &total);
    ASSERT_GE(differing, 0) << "missing or resized golden " << golden;
    EXPECT_LE(differing, total / 200) << "of " << total;
  }
}

TEST(KtvfRender, AnimationFramesMatchGoldens) {
  struct Row {
    const char* name;
    const char* args;
    const char* golden;
  };
  // Page 1 of the time-line fixture: square 11 slides right over 2 s, then (a click later)
  // square 13 turns from blue to green and square 14 moves right, each over 1 s.
  const Row rows[] = {
      {"half a second in: the slide a quarter of its way", "--t 0.5", "frame_t0.5.png"},
      {"the second segment's clock: motion and colour half-way", "--t 0.5 --segment 1",
       "frame_segment1_t0.5.png"},
  };
  const bool update = [] {
    const char* u = std::getenv("QX_UPDATE_GOLDEN");
    return u && std::string(u) == "1";
  }();
  qx::test::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = dir / row.golden;
    std::string log;
    ASSERT_EQ(0, RunTool(TimelineFixtures() + "/timeline.ktvf 1 " + out + " " + row.args, &log))
        << log;
    const std::string golden =
        qx::test::SourceDir() + "/tests/tools/ktvf-render/golden/" + row.golden;
    if (update) {
      ASSERT_TRUE(qx::test::WriteFile(golden, qx::test::ReadFile(out)));
    }
    int total = 0;
    const int differing = Differing(out, golden, &total);
    ASSERT_GE(differing, 0) << "missing or resized golden " << golden;
    EXPECT_LE(differing, total / 200) << "of " << total;
  }
  // A frame differs from the still page: the animated square has left its place.
  std::string log;
  ASSERT_EQ(0, RunTool(TimelineFixtures() + "/timeline.ktvf 1 " + (dir / "still.png"), &log))
      << log;
  int total = 0;
  EXPECT_GT(Differing(dir / "still.png", dir / "frame_t0.5.png", &total), 0);
}

TEST(KtvfRender, Refusals) {
  qx::test::TempDir dir;
  const std::string book = Fixtures() + "/pages.ktvf";
  const std::string timeline = TimelineFixtures() + "/timeline.ktvf";
  const std::string out = dir / "out.png";
  struct Row {
    const char* name;
    std::string args;
    int status;
    const char* says;
  };
  const Row rows[] = {
      {"no arguments", "", 2, "usage"},
      {"no output", book + " 1", 2, "usage"},
      {"page 0", book + " 0 " + out, 2, "usage"},
      {"page not a number", book + " one " + out, 2, "usage"},
      {"zoom 0", book + " 1 " + out + " --zoom 0", 2, "usage"},
      {"zoom not finite", book + " 1 " + out + " --zoom inf", 2, "usage"},
      {"unknown option", book + " 1 " + out + " --scale 2", 2, "usage"},
      {"page past the end", book + " 3 " + out, 1, "no page 3"},
      {"no such package", (dir / "none.ktvf") + " 1 " + out, 1, "did not open"},
      {"not a package", Fixtures() + " 1 " + out, 1, "did not open"},
      {"a picture too large", book + " 1 " + out + " --zoom 100 --dpi 2400", 1, "refused"},
      {"an output folder that is missing", book + " 1 " + (dir / "no/out.png"), 1,
       "not written"},
      {"a segment without a time", timeline + " 1 " + out + " --segment 0", 2, "usage"},
      {"a negative time", timeline + " 1 " + out + " --t -1", 2, "usage"},
      // The first segment ends at 3 s, the second 1 s after.
      {"a time past the last segment", timeline + " 1 " + out + " --t 4.001", 1,
       "past the last segment"},
      {"a time past its segment", timeline + " 1 " + out + " --t 1.5 --segment 1", 1,
       "past the end of segment 1"},
      {"a segment the page lacks", timeline + " 1 " + out + " --t 0 --segment 2", 1,
       "no segment 2"},
      {"a page without animations", timeline + " 2 " + out + " --t 0", 1, "no animation"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string log;
    EXPECT_EQ(row.status, RunTool(row.args, &log)) << log;
    EXPECT_NE(std::string::npos, log.find(row.says)) << log;
    EXPECT_EQ("", qx::test::ReadFile(out));
  }
}

}  // namespace

namespace {

TEST(KtvfRender, DeepBlockNestIsCutAndLogged) {
  qx::test::TempDir dir;
  std::string log;
  // Page 6 of the page-object package nests its one square 10,000 blocks deep.
  ASSERT_EQ(0, RunTool(Fixtures() + "/levels.ktvf 6 " + (dir / "deep.png"), &log)) << log;
  EXPECT_NE(std::string::npos, log.find("nested over 64 levels")) << log;
  cairo_surface_t* got = cairo_image_surface_create_from_png((dir / "deep.png").c_str());
  EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(got));
  cairo_surface_destroy(got);
}

}  // namespace
