// The draw walk below the page: measuring references, clip boxes, lazy clips on the device,
// culling, hidden references and the content boundary of page blocks.
#include "engine/base/DKLog.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/page/units/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes the two corners in order. A box whose second corner lies below the first, such as 0, 0,
// -1, -1, is how the tests write an empty one.
__DK_BOX Box(double x0, double y0, double x1, double y1) {
  __DK_BOX b;
  b.x0 = x0;
  b.y0 = y0;
  b.x1 = x1;
  b.y1 = y1;
  return b;
}

// The tolerance is for matrices that hold floats while boxes hold doubles.
void ExpectBox(const __DK_BOX& want, const __DK_BOX& got) {
  EXPECT_NEAR(want.x0, got.x0, 1e-3);
  EXPECT_NEAR(want.y0, got.y0, 1e-3);
  EXPECT_NEAR(want.x1, got.x1, 1e-3);
  EXPECT_NEAR(want.y1, got.y1, 1e-3);
}

/// A unit that measures to a fixed box (or cannot measure) and counts its draws.
class BoxUnit : public CXPLGraphicUnit {
 public:
  // A null box makes a unit that cannot measure. The type matters when the unit serves as a clip:
  // a path gives an outline, the default image does not.
  explicit BoxUnit(const __DK_BOX* box, XEK_UNIT_TYPE type = XEK_UNIT_IMAGE)
      : m_has(box != nullptr), m_type(type) {
    if (box) m_own = *box;
  }
  XEK_UNIT_TYPE GetUnitType() const override { return m_type; }
  int CalcBoundary(CXPLDrawParam*, __DK_BOX& boundary) override {
    // Returns 0 and leaves the boundary untouched, which is how a unit says it cannot measure.
    if (!m_has) return 0;
    boundary = m_own;
    return 1;
  }
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX&, CXPLDrawParam*) override {
    // A walk without a device only measures, so it must not count as a draw.
    if (device) ++draws;
  }
  int draws = 0;

 private:
  bool m_has;
  XEK_UNIT_TYPE m_type;
  __DK_BOX m_own;
};

/// Counts the clip traffic of the walk; the clip bounds are fixed by the test.
class RecordingDevice : public CCPKSkiaOutputSystem {
 public:
  // Hands out the address of a member as a non-null token for the saved clip. RestoreClip only
  // counts, so the token is never read.
  void* GetCurrentClip() override {
    ++gets;
    return &gets;
  }
  void RestoreClip(void*) override { ++restores; }
  // Clip calls are counted but do not narrow this box, so culling depends only on what the test
  // sets here.
  __DK_BOX GetCurrentClipBounds() override { return bounds; }
  void ClipPath(IDKOutputPath*, DK_COMBINEMODE_TYPE) override { ++paths; }
  void ClipRegion(IDKOutputRegion*, DK_COMBINEMODE_TYPE) override { ++regions; }
  bool IsPrinting() override { return printing; }
  int gets = 0, restores = 0, paths = 0, regions = 0;
  bool printing = false;
  __DK_BOX bounds = Box(0, 0, 100, 100);
};

// One clip with a single area. The unit is borrowed and may be null, which gives an area without a
// unit.
std::unique_ptr<CXPLClip> ClipOf(CXPLBaseUnit* unit, const __DK_MATRIX& m = __DK_MATRIX()) {
  auto clip = std::make_unique<CXPLClip>();
  clip->m_pAreas.resize(1);
  clip->m_pAreas[0].m_pUnit = unit;
  clip->m_pAreas[0].m_matrix = m;
  return clip;
}

// The caller or the block that receives the reference must free it. The unit is not owned, as the
// tests keep theirs on the stack.
CXPLGraphicRef* RefTo(CXPLGraphicUnit* unit, const __DK_MATRIX& m = __DK_MATRIX()) {
  auto* ref = new CXPLGraphicRef;
  ref->m_pUnit = unit;
  ref->m_matrix = m;
  return ref;
}

// The block takes over its children and frees them with itself, so they must come from new and
// belong to one block only.
CXPLPageBlock* BlockOf(std::vector<CXPLBaseUnit*> children) {
  auto* block = new CXPLPageBlock;
  block->m_pUnits = new std::vector<CXPLBaseUnit*>(std::move(children));
  return block;
}

__DK_MATRIX Translate(float x, float y) {
  __DK_MATRIX m;
  m.e = x;
  m.f = y;
  return m;
}

using units_test::LogCapture;

TEST(GraphicRefMeasure, BoxesFromUnitsAndClips) {
  const __DK_BOX unitBox = Box(0, 0, 10, 20);
  BoxUnit measures(&unitBox);
  BoxUnit blind(nullptr);
  const __DK_BOX a = Box(0, 0, 50, 50), b = Box(30, 30, 80, 80), far = Box(200, 200, 300, 300);
  BoxUnit clipA(&a, XEK_UNIT_PATH), clipB(&b, XEK_UNIT_PATH), clipFar(&far, XEK_UNIT_PATH);
  // The determinant is 1e-3 * 1e-3 = 1e-6, too small for the matrix to be inverted.
  __DK_MATRIX flat;
  flat.a = 1e-3f;
  flat.d = 1e-3f;
  __DK_MATRIX huge;
  huge.a = std::numeric_limits<float>::infinity();  // "1e39" narrowed to float

  struct Row {
    const char* name;
    CXPLGraphicUnit* unit;
    __DK_MATRIX ctm;
    std::vector<CXPLBaseUnit*> clips;
    bool valid;
    __DK_BOX box;
    __DK_BOX unitBoundary;
  };
  // A unit that cannot measure takes its box from the clips. For clips A and B that is 30, 30, 50,
  // 50 on the page; undoing the translation by 10 gives the unit 20, 30, 40, 50. Disjoint clips
  // leave the empty box 0, 0, -1, -1, which comes back through the matrix with its corners sorted
  // as -1, -1, 0, 0.
  const Row rows[] = {
      {"unit measures under its matrix", &measures, Translate(5, 5), {}, true, Box(5, 5, 15, 25),
       unitBox},
      {"blind unit, overlapping clips intersect", &blind, Translate(10, 0), {&clipA, &clipB}, true,
       Box(30, 30, 50, 50), Box(20, 30, 40, 50)},
      {"blind unit, disjoint clips", &blind, __DK_MATRIX(), {&clipA, &clipFar}, true,
       Box(0, 0, -1, -1), Box(-1, -1, 0, 0)},
      {"blind unit, determinant below 1e-4", &blind, flat, {&clipA}, true, Box(0, 0, 0, 0),
       Box(0, 0, 0, 0)},
      {"infinite matrix measures nothing", &measures, huge, {}, false, Box(0, 0, 0, 0), unitBox},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<CXPLGraphicRef> ref(RefTo(row.unit, row.ctm));
    for (CXPLBaseUnit* u : row.clips) ref->m_pClips.push_back(ClipOf(u));
    // Measuring happens on this call, so it has to come before the validity check and before the
    // unit's own boundary is read.
    const __DK_BOX box = *ref->GetBoundary();
    EXPECT_EQ(row.valid, ref->IsBoundaryValid());
    ExpectBox(row.box, box);
    // The units are shared between rows, so the boundary is compared right after the measurement
    // that wrote it.
    if (row.valid) ExpectBox(row.unitBoundary, row.unit->m_boundary);
  }
}

TEST(GraphicRefMeasure, ClipBoxTable) {
  const __DK_BOX a = Box(0, 0, 50, 50), b = Box(50, 50, 80, 80), c = Box(60, 0, 90, 10);
  BoxUnit ua(&a, XEK_UNIT_PATH), ub(&b, XEK_UNIT_PATH), uc(&c, XEK_UNIT_PATH);
  BoxUnit image(&a, XEK_UNIT_IMAGE);  // not a path or text: no outline
  struct Row {
    const char* name;
    std::vector<CXPLBaseUnit*> clips;
    __DK_BOX want;
  };
  // Edges count as inside: boxes meeting at 50, 50 still overlap in a box of no size. The first
  // and third boxes share a range in y, but x ends at 50 in one and starts at 60 in the other. A
  // clip that yields no outline is skipped instead of emptying the result.
  const Row rows[] = {
      {"no clips", {}, Box(0, 0, -1, -1)},
      {"touching boxes overlap", {&ua, &ub}, Box(50, 50, 50, 50)},
      {"disjoint boxes", {&ua, &uc}, Box(0, 0, -1, -1)},
      {"unmeasurable clip skipped", {&image, &ua}, a},
      {"unit-less area skipped", {nullptr, &ub}, b},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The reference has no unit, so the result can come from its clips alone.
    CXPLGraphicRef ref;
    for (CXPLBaseUnit* u : row.clips) ref.m_pClips.push_back(ClipOf(u));
    ExpectBox(row.want, ref.GetClipBox());
  }
}

TEST(PageBlockBoundary, EmptyContributorsAddNothing) {
  const __DK_BOX box = Box(100, 100, 200, 200), other = Box(300, 50, 320, 60);
  BoxUnit unit(&box), unit2(&other), blind(nullptr);
  const __DK_BOX a = Box(0, 0, 50, 50), far = Box(400, 400, 450, 450);
  BoxUnit clipA(&a, XEK_UNIT_PATH), clipFar(&far, XEK_UNIT_PATH);
  struct Row {
    // A function rather than a block, because each block owns its children and has to be built
    // anew.
    const char* name;
    std::function<CXPLPageBlock*()> make;
    __DK_BOX want;
  };
  // The boxes lie away from the origin on purpose: merging an empty contributor as 0, 0, 0, 0
  // would pull the corner from 100, 100 down to the origin. In the widening row the union takes
  // the smaller starts 100 and 50 and the larger ends 320 and 200.
  const Row rows[] = {
      {"reference beside an empty nested block",
       [&] { return BlockOf({BlockOf({}), RefTo(&unit)}); }, box},
      {"reference beside a unit-less reference",
       [&] { return BlockOf({RefTo(nullptr), RefTo(&unit)}); }, box},
      {"only an empty nested block", [&] { return BlockOf({BlockOf({})}); }, Box(0, 0, 0, 0)},
      {"nested references widen", [&] { return BlockOf({RefTo(&unit), BlockOf({RefTo(&unit2)})}); },
       Box(100, 50, 320, 200)},
      {"no children", [&] { return new CXPLPageBlock; }, Box(0, 0, 0, 0)},
      {"a blind unit under disjoint clips",
       [&] {
         auto* ref = RefTo(&blind);
         ref->m_pClips.push_back(ClipOf(&clipA));
         ref->m_pClips.push_back(ClipOf(&clipFar));
         return BlockOf({ref, RefTo(&unit)});
       },
       box},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<CXPLPageBlock> block(row.make());
    ExpectBox(row.want, block->GetContentBoundary());
  }
}

TEST(PageBlockBoundary, DeepNestIsCutAndLogged) {
  const __DK_BOX box = Box(10, 10, 20, 20), deep = Box(500, 500, 600, 600);
  BoxUnit unit(&box), deepUnit(&deep);
  // The deep unit sits under ten thousand nested blocks, with a box far from the shallow one, so
  // reaching it would visibly widen the boundary.
  CXPLPageBlock* inner = BlockOf({RefTo(&deepUnit)});
  for (int i = 0; i < 10000; ++i) inner = BlockOf({inner});
  std::unique_ptr<CXPLPageBlock> top(BlockOf({RefTo(&unit), inner}));

  LogCapture log;
  // Measuring writes the first log line; the draw below writes the second.
  ExpectBox(box, top->GetContentBoundary());
  RecordingDevice device;
  // Widened so that the deep unit at 500 to 600 would not be culled. Its zero draws can then come
  // only from the depth limit.
  device.bounds = Box(0, 0, 1000, 1000);
  {
    CXPLGRefAutoClipper clipper(&device, __DK_MATRIX());
    top->Draw(&device, __DK_MATRIX(), clipper, nullptr, false, nullptr);
  }
  EXPECT_EQ(1, unit.draws);
  EXPECT_EQ(0, deepUnit.draws);
  // One line for each walk, not one for each level that was cut off.
  ASSERT_EQ(2u, log.lines.size());
  EXPECT_NE(std::string::npos, log.lines[1].find("not drawn"));
  // The nest is freed with the top block without recursing ten thousand deep.
}

/// A content of one layer and block holding the references, drawn on the recorder.
struct Walk {
  // The content owns the layer, the layer the block, and the block the references, so everything
  // goes with the Walk. The block pointer is a plain alias for tests that need the children.
  CXPLContent content;
  CXPLPageBlock* block = BlockOf({});
  explicit Walk(std::vector<CXPLGraphicRef*> refs) {
    for (CXPLGraphicRef* r : refs) block->m_pUnits->push_back(r);
    auto layer = std::make_unique<CXPLLayer>();
    // Ownership of the block passes to the layer here.
    layer->m_pBlocks.emplace_back(block);
    content.m_pLayers.push_back(std::move(layer));
  }
};

TEST(DrawWalk, ClipsAppliedOnceAndRestored) {
  const __DK_BOX box = Box(10, 10, 20, 20);
  BoxUnit unit(&box);
  CXPLPath empty;  // neither fills nor strokes: an empty outline
  empty.m_bStroke = false;
  empty.m_bFill = false;
  std::vector<CXPLGraphicRef*> refs;
  for (int i = 0; i < 3; ++i) {
    CXPLGraphicRef* r = RefTo(&unit);
    // Each reference gets its own clip object, but all three hold the same unit and matrix. The
    // walk has to see them as the same clip for the counts below to be 1.
    r->m_pClips.push_back(ClipOf(&empty));
    refs.push_back(r);
  }
  {
    Walk walk(refs);
    RecordingDevice device;
    walk.content.Draw(&device, __DK_MATRIX(), nullptr, false, nullptr);
    // The clip is saved once, set once and put back once around three draws.
    EXPECT_EQ(1, device.gets);
    EXPECT_EQ(1, device.paths);
    EXPECT_EQ(1, device.restores);
    // The outline is empty, yet all three draw, because the recorder's fixed bounds keep them from
    // being culled.
    EXPECT_EQ(3, unit.draws);
    EXPECT_TRUE(walk.content.m_bMeasured);
  }
  // A following reference without clips restores before it draws.
  CXPLGraphicRef* clipped = RefTo(&unit);
  clipped->m_pClips.push_back(ClipOf(&empty));
  Walk walk({clipped, RefTo(&unit)});
  RecordingDevice device;
  // Shared by both draws, since it carries the clip in force from one reference to the next.
  CXPLGRefAutoClipper clipper(&device, __DK_MATRIX());
  (*walk.block->m_pUnits)[0]->GetID();
  static_cast<CXPLGraphicRef*>((*walk.block->m_pUnits)[0])
      ->Draw(&device, __DK_MATRIX(), clipper, nullptr);
  // The clip stays on the device after the first reference, in case the next one uses the same.
  EXPECT_EQ(0, device.restores);
  static_cast<CXPLGraphicRef*>((*walk.block->m_pUnits)[1])
      ->Draw(&device, __DK_MATRIX(), clipper, nullptr);
  EXPECT_EQ(1, device.restores);
}

TEST(DrawWalk, CullingAgainstClipBounds) {
  struct Row {
    const char* name;
    __DK_BOX box;
    int draws;
  };
  // The clip bounds run from 0 to 100 and edges count as inside: a box starting at x = 100 is
  // drawn, one starting at 101 is not. The last box ends at y = -1, just short of 0.
  const Row rows[] = {
      {"inside", Box(10, 10, 20, 20), 1},
      {"touching the right edge", Box(100, 10, 150, 20), 1},
      {"a unit beyond the right edge", Box(101, 10, 150, 20), 0},
      {"a unit above the top", Box(10, -30, 20, -1), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoxUnit unit(&row.box);
    Walk walk({RefTo(&unit)});
    RecordingDevice device;
    walk.content.Draw(&device, __DK_MATRIX(), nullptr, false, nullptr);
    EXPECT_EQ(row.draws, unit.draws);
  }
}

TEST(DrawWalk, HiddenAnimatedAndInfinite) {
  const __DK_BOX box = Box(10, 10, 20, 20);
  BoxUnit printHidden(&box), animated(&box), infinite(&box), plain(&box);
  CXPLGraphicRef* hiddenRef = RefTo(&printHidden);
  CXPLGraphicRef* animRef = RefTo(&animated);
  animRef->m_bAnimated = true;
  __DK_MATRIX huge;
  // An infinite scale leaves the reference without a valid box, so it is not drawn.
  huge.d = std::numeric_limits<float>::infinity();
  Walk walk({hiddenRef, animRef, RefTo(&infinite, huge), RefTo(&plain)});
  CXPLGraphicRefList hidden;
  // The two flags are for the screen and for print: this reference shows on the screen and is
  // hidden in print.
  hidden.AddGraphicRef(hiddenRef, false, true);

  RecordingDevice screen;
  // The fourth argument, true here, leaves animated references out; the print pass below gives
  // false and they are drawn.
  walk.content.Draw(&screen, __DK_MATRIX(), &hidden, true, nullptr);
  EXPECT_EQ(1, printHidden.draws);
  EXPECT_EQ(0, animated.draws);
  EXPECT_EQ(0, infinite.draws);
  EXPECT_EQ(1, plain.draws);

  RecordingDevice print;
  print.printing = true;
  walk.content.Draw(&print, __DK_MATRIX(), &hidden, false, nullptr);
  // Draw counts run on from the screen pass. The reference hidden in print stays at 1, the
  // animated one goes from 0 to 1 and the plain one from 1 to 2.
  EXPECT_EQ(1, printHidden.draws);
  EXPECT_EQ(1, animated.draws);
  EXPECT_EQ(2, plain.draws);
  // Without a device nothing is being printed, so an entry hidden only in print does not count.
  EXPECT_FALSE(hidden.IsInList(hiddenRef, nullptr));
}

}  // namespace

namespace {

TEST(ContentDrawHelper, OffScreenOnlyWhenItShows) {
  struct Row {
    const char* name;
    float alpha;
    double dx;  // where the content lies
    bool image;
  };
  // Neither row needs an image. The first alpha is 5e-5 away from 1, inside the tolerance. In the
  // second, content 50 wide moved to x = 500 lies outside clip bounds that end at 100.
  const Row rows[] = {
      {"alpha within 1e-4 of 1 draws directly", 0.99995f, 0, false},
      {"half alpha, wholly outside the clip", 0.5f, 500, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingDevice device;
    CContentDrawHelper helper(&device, Translate(static_cast<float>(row.dx), 0), 50, 50,
                              row.alpha);
    EXPECT_EQ(row.image, helper.HasImage());
    // With no off-screen image the content is drawn through the matrix that was passed in,
    // unchanged.
    EXPECT_NEAR(row.dx, helper.GetMatrix().e, 1e-6);
    helper.Flush();
  }
}

}  // namespace

namespace {

TEST(CAutoClipper, ClipsOneScopeToItsBox) {
  struct Row {
    const char* name;
    double width, height;
    int clips;
  };
  // Only a box with both sides above zero clips. A comparison with a value that is not a number is
  // false, so a check for greater than zero turns it away, while a check for zero or less would
  // let it through.
  const Row rows[] = {
      {"a box", 10, 20, 1},
      {"no width", 0, 20, 0},
      {"no height", 10, 0, 0},
      {"a width that is not a number", std::nan(""), 20, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingDevice device;
    {
      CAutoClipper clipper(&device, __DK_MATRIX(), row.width, row.height);
      EXPECT_EQ(row.clips, device.gets);
      EXPECT_EQ(row.clips, device.paths);
      // The restore waits for the end of the scope, so the clip covers everything drawn inside it.
      EXPECT_EQ(0, device.restores);
    }
    EXPECT_EQ(row.clips, device.restores);
  }
  CAutoClipper none(nullptr, __DK_MATRIX(), 10, 10);  // no device: nothing to do
}

TEST(CXPLGraphicRef, ChangeNotificationsKeepTheBoxTrue) {
  const __DK_BOX own = Box(0, 0, 10, 10);
  BoxUnit unit(&own);
  std::unique_ptr<CXPLGraphicRef> ref(RefTo(&unit));
  ref->OnTransformChanged();  // not measured: stays unmeasured
  EXPECT_FALSE(ref->IsBoundaryValid());
  // The first measurement fills m_box, which the later checks read directly so that no getter can
  // measure again in between.
  ASSERT_NE(nullptr, ref->GetBoundary());
  ExpectBox(own, ref->m_box);

  ref->m_matrix = Translate(5, 7);
  // The unit's box is moved by the new matrix at once: 0, 0, 10, 10 shifted by 5, 7 becomes 5, 7,
  // 15, 17.
  ref->OnTransformChanged();
  EXPECT_TRUE(ref->IsBoundaryValid());
  ExpectBox(Box(5, 7, 15, 17), ref->m_box);

  // The unit grew: only a boundary notification measures again.
  const __DK_BOX wide = Box(0, 0, 30, 10);
  BoxUnit grown(&wide);
  // Swapping in a wider unit stands for growth: the reference is not told, so its box is stale
  // until a notification arrives.
  ref->m_pUnit = &grown;
  ref->OnClipChanged();  // the box came from the unit: a clip change does not touch it
  ExpectBox(Box(5, 7, 15, 17), ref->m_box);
  // Measures the unit again: 0, 0, 30, 10 under the same shift becomes 5, 7, 35, 17.
  ref->OnBoundaryChanged();
  EXPECT_TRUE(ref->IsBoundaryValid());
  ExpectBox(Box(5, 7, 35, 17), ref->m_box);
}

}  // namespace
