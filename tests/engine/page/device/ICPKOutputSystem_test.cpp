// The device factory's target checks and codes, the empty devices, and the free helpers:
// pixel snapping, box to path, print extension copies.
#include "engine/page/device/ICPKOutputSystem.h"

#include "engine/page/device/CSkiaOutputPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each case takes a valid target, changes at most one aspect of it and checks both results of the
// factory: the code it returns and the pointer it writes. A device must appear exactly when the
// code is DKR_OK, and the pointer must be null otherwise.
TEST(OutputSystemFactory, RefusesTargetsWithTheirCodes) {
  std::vector<uint32_t> pixels(64 * 64);
  // Builds a fresh valid target for every case, so an edit cannot leak into the next one. The row
  // length of 256 is 4 bytes x 64 pixels, the smallest that passes. The pixel vector is captured
  // by reference and outlives the devices made on it.
  auto good = [&] {
    __DK_OUTPUTBITMAP t;
    t.width = 64;
    t.height = 64;
    t.format = DK_BITMAP_OPAQUE;
    t.rowBytes = 256;
    t.resolution = 96;
    t.pixels = pixels.data();
    return t;
  };
  // A null edit leaves the target as built and is used here only in rows that pass a null target
  // anyway. The first field that the type 2 names speak of is the width.
  struct Case {
    const char* name;
    int type;
    void (*edit)(__DK_OUTPUTBITMAP&);
    bool nullTarget;
    long expect;
  };
  const Case kCases[] = {
      {"good opaque target", 1, [](__DK_OUTPUTBITMAP&) {}, false, DKR_OK},
      {"good alpha target", 1, [](__DK_OUTPUTBITMAP& t) { t.format = 2; }, false, DKR_OK},
      {"null target", 1, nullptr, true, DKR_DEVICE_NOTARGET},
      {"null target of type 2", 2, nullptr, true, DKR_DEVICE_NOTARGET},
      {"type 2 with a zero first field", 2, [](__DK_OUTPUTBITMAP& t) { t.width = 0; }, false,
       DKR_DEVICE_OTHERZERO},
      {"type 2 with a set first field", 2, [](__DK_OUTPUTBITMAP&) {}, false,
       DKR_DEVICE_UNSUPPORTED},
      {"unknown type", 3, [](__DK_OUTPUTBITMAP&) {}, false, DKR_DEVICE_UNSUPPORTED},
      {"width 0", 1, [](__DK_OUTPUTBITMAP& t) { t.width = 0; }, false, DKR_DEVICE_UNSUPPORTED},
      {"height -1", 1, [](__DK_OUTPUTBITMAP& t) { t.height = -1; }, false,
       DKR_DEVICE_UNSUPPORTED},
      {"resolution 0", 1, [](__DK_OUTPUTBITMAP& t) { t.resolution = 0; }, false,
       DKR_DEVICE_UNSUPPORTED},
      {"format 3", 1, [](__DK_OUTPUTBITMAP& t) { t.format = 3; }, false, DKR_DEVICE_UNSUPPORTED},
      {"null pixels", 1, [](__DK_OUTPUTBITMAP& t) { t.pixels = nullptr; }, false,
       DKR_DEVICE_NOPIXELS},
      {"row bytes 4 x width - 1", 1, [](__DK_OUTPUTBITMAP& t) { t.rowBytes = 4 * 64 - 1; },
       false, DKR_DEVICE_UNSUPPORTED},
      {"row bytes 4 x width + 2", 1, [](__DK_OUTPUTBITMAP& t) { t.rowBytes = 4 * 64 + 2; },
       false, DKR_DEVICE_UNSUPPORTED},
      {"negative row bytes", 1, [](__DK_OUTPUTBITMAP& t) { t.rowBytes = -256; }, false,
       DKR_DEVICE_UNSUPPORTED},
      {"row bytes whose product with width overflows 32 bits", 1,
       [](__DK_OUTPUTBITMAP& t) {
         // The product 4 x 0x40000001 is 0x100000004, which cut to 32 bits is 4 and so equals the
         // row length given here. A check done in 32 bits would let this target through, so the
         // comparison needs a wider type.
         t.width = 0x40000001;
         t.rowBytes = 4;
       },
       false, DKR_DEVICE_UNSUPPORTED},
      {"wider row bytes", 1, [](__DK_OUTPUTBITMAP& t) { t.rowBytes = 4 * 64 + 8; }, false,
       DKR_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_OUTPUTBITMAP t = good();
    if (c.edit) c.edit(t);
    // The pointer starts as a non-null value that is no device. A refusal that returned a code but
    // left the argument untouched would then fail the null check below.
    ICPKOutputSystem* out = reinterpret_cast<ICPKOutputSystem*>(&t);  // must be reset
    long rc = ICPKOutputSystem::CreateDefaultOutputSystem(c.type, c.nullTarget ? nullptr : &t, out);
    EXPECT_EQ(c.expect, rc);
    if (rc == DKR_OK) {
      ASSERT_NE(nullptr, out);
      EXPECT_EQ(1, out->GetType());
      // The caller owns the device and deletes it through the interface pointer. The target and
      // its pixels stay with the test.
      delete out;
    } else {
      EXPECT_EQ(nullptr, out);
    }
  }
}

// Devices can also be made with no target at all. Types 0 and 1 give one and other types give
// null, and a device made this way must still answer questions and accept drawing calls.
TEST(OutputSystemFactory, EmptyDevicesByType) {
  struct Case {
    const char* name;
    int type;
    bool made;
  };
  const Case kCases[] = {{"type 0", 0, true}, {"type 1", 1, true}, {"type 2", 2, false},
                         {"type -1", -1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ICPKOutputSystem> dev(ICPKOutputSystem::CreateEmptyOutputSystem(c.type));
    EXPECT_EQ(c.made, dev != nullptr);
    // For the refused types the null pointer is the whole expected result, and the calls below
    // need a device.
    if (!dev) continue;
    double x = 0, y = 0;
    // Both values start at 0, so reading 96 shows that the call wrote them. With no target to
    // supply a resolution, 96 is what the device reports on both axes.
    dev->GetPixelPerInch(x, y);
    EXPECT_EQ(96.0, x);
    EXPECT_EQ(96.0, y);
    // Geometry still works without a target; drawing does nothing.
    std::unique_ptr<IDKOutputPath> path(dev->CreatePath(nullptr));
    path->AddRectangle(0, 0, 10, 10);
    dev->FillPath(path.get());
    EXPECT_EQ(nullptr, dev->GetCurrentClip());
    EXPECT_TRUE(path->IsVisible({5, 5}));
  }
  EXPECT_EQ(0, ICPKOutputSystem::Initialize(nullptr));
  ICPKOutputSystem::UnInitialize(nullptr);
}

// Every pair goes through the horizontal edges first and then the vertical ones, with whole
// numbers on the other axis, so both axes must follow the same rule.
TEST(RasterizeRectangle, SnapsWithoutCollapsing) {
  struct Case {
    const char* name;
    double a, b;
    double wantA, wantB;
  };
  // Edges are rounded to whole pixels, but a span must not become empty: 5.2 and 5.3 would both
  // round to 5, so the result is widened to 5 and 6. A reversed span keeps its order, giving 6 and
  // 5. The value 1.49995 becomes 2, although plain rounding would give 1, because fractions from
  // 0.4999 already count as a half.
  const Case kCases[] = {
      {"span across a half", 2.3, 2.6, 2, 3},
      {"thin span inside one pixel", 5.2, 5.3, 5, 6},
      {"reversed thin span stays reversed", 5.3, 5.2, 6, 5},
      {"negative thin span", -0.4, -0.3, -1, 0},
      {"fractions from 0.4999 round away", 1.49995, 3.2, 2, 3},
      {"halves round away from zero", -2.5, 2.5, -3, 3},
      {"whole numbers stay", 4, 9, 4, 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_BOX x{c.a, 0, c.b, 1};
    RasterizeRectangle(x);
    EXPECT_EQ(c.wantA, x.x0);
    EXPECT_EQ(c.wantB, x.x1);
    __DK_BOX y{0, c.a, 1, c.b};
    RasterizeRectangle(y);
    EXPECT_EQ(c.wantA, y.y0);
    EXPECT_EQ(c.wantB, y.y1);
  }
}

TEST(TransformBox2Path, ReplacesThePathByTheMappedBox) {
  CSkiaOutputPath path;
  // This older rectangle must vanish. If the helper appended instead of replacing, the contour
  // count checked below would be higher than 2.
  path.AddRectangle(100, 100, 5, 5);
  __DK_MATRIX m;
  m.a = 2;
  m.d = 3;
  m.e = 10;
  m.f = 20;
  TransformBox2Path(m, {1, 1, 4, 2}, &path);
  std::vector<__DK_POS> pts;
  std::vector<unsigned> starts;
  ASSERT_TRUE(path.Subdivide(0.1, pts, starts));
  // The leading move to the origin stays as a contour of its own.
  ASSERT_EQ(2u, starts.size());
  // Each entry of starts is the index of a contour's first point, so the box runs from starts[1]
  // to the end of the point list.
  std::vector<__DK_POS> box(pts.begin() + starts[1], pts.end());
  ASSERT_EQ(5u, box.size());  // four corners and the closing line back
  // The matrix doubles x and adds 10, and triples y and adds 20. Corner (1, 1) becomes (12, 23)
  // and corner (4, 2) becomes (18, 26). The last entry repeats the first because the contour is
  // closed.
  const double want[5][2] = {{12, 23}, {18, 23}, {18, 26}, {12, 26}, {12, 23}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(want[i][0], box[i].x);
    EXPECT_DOUBLE_EQ(want[i][1], box[i].y);
  }
  TransformBox2Path(m, {0, 0, 1, 1}, nullptr);  // nothing to do
}

// Copying a print extension carries over the three options but not the characters of the text. The
// copy still gets a buffer, so code that reads its text finds an empty string rather than null.
TEST(PrintExtension, CloneHasAnEmptyStringOfItsOwn) {
  __DK_PRINTEXT src;
  src.option1 = 4;
  src.option2 = 5;
  src.option3 = 6;
  // The size of the literal counts its terminating zero, 8 bytes here, so the copy on the next
  // line fits exactly.
  src.text = std::make_unique<char[]>(sizeof "printer");
  std::strcpy(src.text.get(), "printer");
  __DK_PRINTEXT* copy = KRBCloneDKPrintExt(&src);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(4, copy->option1);
  EXPECT_EQ(5, copy->option2);
  EXPECT_EQ(6, copy->option3);
  ASSERT_NE(nullptr, copy->text);
  EXPECT_STREQ("", copy->text.get());
  // The release call takes the pointer by reference and sets it to null, which is why repeating
  // the call below does no harm.
  KRBReleaseDKPrintExt(copy);
  EXPECT_EQ(nullptr, copy);
  KRBReleaseDKPrintExt(copy);  // null stays null
  EXPECT_EQ(nullptr, KRBCloneDKPrintExt(nullptr));
}

}  // namespace
