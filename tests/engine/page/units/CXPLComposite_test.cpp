// Composite units of a real package on a counting cairo device: the kept off-screen image and
// what rebuilds it, colour functions run (or refused) on its pixels, masks, the post-parse
// refusals, and content that reaches itself cut with a log line.
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using image_test::Canvas;
using image_test::CountingDevice;
using image_test::LogLines;

__DK_MATRIX Scale(float s) {
  __DK_MATRIX m;
  m.a = m.d = s;
  return m;
}

// Paints every pixel opaque green: the results are the last four planes (a, r, g, b).
long PaintGreen(CXPLFunction*, double** planes, unsigned planeCount, unsigned count, uint64_t) {
  if (planeCount != 8) return 1;
  for (unsigned i = 0; i < count; ++i) {
    planes[4][i] = 1;
    planes[5][i] = 0;
    planes[6][i] = 1;
    planes[7][i] = 0;
  }
  return 0;
}

class Composites : public image_test::ImagePackage {
 protected:
  void TearDown() override {
    XPLSetPixelFunctionRunner(nullptr);
    ImagePackage::TearDown();
  }
  CXPLCompositeGraphicUnit* Composite(long id) {
    return Unit<CXPLCompositeGraphicUnit>(id, XEK_UNIT_COMPOSITEGRAPHICUNIT);
  }
};

TEST_F(Composites, KeptImageAndWhatRebuildsIt) {
  CXPLCompositeGraphicUnit* kept = Composite(70);
  CXPLCompositeGraphicUnit* large = Composite(71);
  ASSERT_NE(nullptr, kept);
  ASSERT_NE(nullptr, large);
  ASSERT_NE(nullptr, kept->GetFunction());
  Canvas canvas(160);
  CountingDevice device(canvas);
  struct Step {
    const char* name;
    CXPLCompositeGraphicUnit* unit;
    float scale;
    bool edit;
    unsigned renders;  // off-screen renders of the unit so far
  };
  const Step steps[] = {
      {"32 x 32: first draw renders", kept, 1, false, 1},
      {"32 x 32: second draw reuses", kept, 1, false, 1},
      {"zoom 2 rebuilds at 64 x 64", kept, 2, false, 2},
      {"64 x 64 is not kept", kept, 2, false, 3},
      {"back at zoom 1 rebuilds", kept, 1, false, 4},
      {"kept again", kept, 1, false, 4},
      {"an edit rebuilds", kept, 1, true, 5},
      {"33 x 32: first draw", large, 1, false, 1},
      {"33 x 32: every draw", large, 1, false, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.edit) s.unit->MarkChanged();
    const int before = device.outputs;
    s.unit->Draw(&device, Scale(s.scale), nullptr);
    EXPECT_EQ(s.renders, s.unit->GetOffscreenCount());
    EXPECT_EQ(before + 1, device.outputs);
  }
}

TEST_F(Composites, FunctionRunsOnThePixelsOrLeavesThem) {
  struct Case {
    const char* name;
    XPLPixelFunctionRunner runner;
    uint32_t pixel;
  };
  const Case cases[] = {
      {"no evaluator: plain red", nullptr, 0xFFFF0000u},
      {"evaluator paints green", &PaintGreen, 0xFF00FF00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XPLSetPixelFunctionRunner(c.runner);
    CXPLCompositeGraphicUnit* unit = Composite(71);  // not kept: every draw runs the function
    Canvas canvas(64);
    {
      CountingDevice device(canvas);
      unit->Draw(&device, __DK_MATRIX(), nullptr);
    }
    EXPECT_EQ(c.pixel, canvas.At(16, 16));
    EXPECT_EQ(0u, canvas.At(50, 50));
  }
}

TEST_F(Composites, MasksAndPostParse) {
  // An image mask wins over an alpha array; an image that is not there leaves the array.
  CXPLCompositeGraphicUnit* both = Composite(72);
  ASSERT_NE(nullptr, both);
  ASSERT_NE(nullptr, both->m_pMask);
  EXPECT_NE(nullptr, both->m_pMask->m_pImageUnit);
  EXPECT_EQ(nullptr, both->m_pMask->m_pAlphaArray);
  CXPLCompositeGraphicUnit* arrayOnly = Composite(74);
  ASSERT_NE(nullptr, arrayOnly);
  ASSERT_NE(nullptr, arrayOnly->m_pMask);
  EXPECT_EQ(nullptr, arrayOnly->m_pMask->m_pImageUnit);
  ASSERT_NE(nullptr, arrayOnly->m_pMask->m_pAlphaArray);
  EXPECT_STREQ(L"/Doc_1/Res/Img/alpha.bin",
               arrayOnly->m_pMask->m_pAlphaArray->m_file.GetLocation().GetBuffer());
  // Both draw off screen under their mask without trouble.
  Canvas canvas(64);
  CountingDevice device(canvas);
  both->Draw(&device, __DK_MATRIX(), nullptr);
  arrayOnly->Draw(&device, __DK_MATRIX(), nullptr);
  EXPECT_EQ(1u, both->GetOffscreenCount());
  EXPECT_EQ(1u, arrayOnly->GetOffscreenCount());
  // The 2 x 2 array (opaque, clear / clear, opaque) over the red 32 x 32 box; the function
  // wants eight arguments where an alpha array gives three, so it is left out.
  Canvas alone(64);
  {
    CountingDevice fresh(alone);
    arrayOnly->MarkChanged();
    arrayOnly->Draw(&fresh, __DK_MATRIX(), nullptr);
  }
  EXPECT_EQ(0xFFFF0000u, alone.At(8, 8));
  EXPECT_EQ(0u, alone.At(24, 8) >> 24);
  EXPECT_EQ(0u, alone.At(8, 24) >> 24);
  EXPECT_EQ(0xFFFF0000u, alone.At(24, 24));

  const auto log = VerifyLog();
  auto has = [&](long code, const std::string& text) {
    for (const auto& entry : log)
      if (entry.first == code && entry.second.find(text) != std::string::npos) return true;
    return false;
  };
  struct Case {
    const char* name;
    long id;
    long code;
    const char* text;
  };
  const Case cases[] = {
      {"BitsPerChannel 3", 73, XPL_LOG_CGU_MASK, "Composite Graphic Unit 73 has invalid Mask."},
      {"Width 0", 75, XPL_LOG_CGU_SIZE, "Composite Graphic Unit 75 has invalid Size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(has(c.code, c.text));
    EXPECT_EQ(nullptr, Composite(c.id));
  }
}

TEST_F(Composites, ThumbnailAndDirectRoad) {
  CXPLCompositeGraphicUnit* plain = Composite(76);
  ASSERT_NE(nullptr, plain);
  __DKFILEINFO info;
  ASSERT_EQ(0, plain->GetThumbnailData(info));
  EXPECT_EQ(800, info.length);
  EXPECT_EQ(0, CXPLCompositeGraphicUnit::FreeThumbnailData(info));
  EXPECT_EQ(XPLR_CGU_NOTHUMBNAIL, Composite(70)->GetThumbnailData(info));
  EXPECT_EQ(XPLR_CGU_NOSUBST, plain->GetSubstitutionData(info));
  EXPECT_EQ(nullptr, plain->GetResource());
  std::unique_ptr<CXPLGREnumerator> refs = plain->GetGREnumerator(XEK_UNIT_PATH);
  ASSERT_NE(nullptr, refs);
  ASSERT_TRUE(refs->MoveNext());
  EXPECT_EQ(276, refs->Current()->GetID());
  EXPECT_FALSE(refs->MoveNext());
  // No function and no mask: straight onto the device, clipped to the 20 x 20 box.
  Canvas canvas(64);
  {
    CountingDevice device(canvas);
    plain->Draw(&device, Scale(2), nullptr);
    EXPECT_EQ(0, device.offscreen);
  }
  EXPECT_EQ(0xFFFF0000u, canvas.At(10, 10));
  EXPECT_EQ(0u, canvas.At(30, 30));
}

TEST_F(Composites, ThreadsShareTheKeptImages) {
  // Pages are drawn on workers: each thread its own device, the units shared. One draw first
  // settles what the path units convert lazily; then the kept composite image is taken and
  // put back, the 40 x 40 one rebuilt, the small file read from memory and the large one
  // extracted, from four threads at once.
  CXPLCompositeGraphicUnit* kept = Composite(70);
  auto* small = Unit<CXPLImage>(60, XEK_UNIT_IMAGE);
  auto* large = Unit<CXPLImage>(61, XEK_UNIT_IMAGE);
  ASSERT_NE(nullptr, kept);
  ASSERT_NE(nullptr, small);
  ASSERT_NE(nullptr, large);
  {
    Canvas canvas(48);
    CountingDevice device(canvas);
    kept->Draw(&device, Scale(1), nullptr);
  }
  constexpr int kThreads = 4, kRounds = 10;
  std::vector<std::thread> threads;
  std::vector<uint32_t> corner(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Canvas canvas(48);
      {
        CountingDevice device(canvas);
        for (int i = 0; i < kRounds; ++i) {
          kept->Draw(&device, Scale(i % 2 ? 1.0f : 1.25f), nullptr);
          large->Draw(&device, Scale(0.4f), nullptr);
          small->Draw(&device, Scale(0.4f), nullptr);
        }
      }
      corner[t] = canvas.At(2, 2);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (uint32_t pixel : corner) EXPECT_EQ(0xFF0000FFu, pixel);  // the blue image drawn last
  EXPECT_EQ(1u, small->GetExtractCount());
  EXPECT_EQ(static_cast<unsigned>(kThreads * kRounds), large->GetExtractCount());
}

TEST_F(Composites, InvisibleUnitOnlyMeasures) {
  CXPLCompositeGraphicUnit* unit = Composite(70);
  ASSERT_NE(nullptr, unit);
  unit->m_bInvisible = true;
  Canvas canvas(48);
  {
    CountingDevice device(canvas);
    unit->Draw(&device, __DK_MATRIX(), nullptr);
    EXPECT_EQ(0, device.offscreen);
    EXPECT_EQ(0, device.outputs);
  }
  EXPECT_EQ(0u, canvas.At(5, 5));
  EXPECT_TRUE(unit->GetContent()->m_bMeasured);  // its references have their boxes
}

TEST_F(Composites, OwnResourcePart) {
  CXPLCompositeGraphicUnit* own = Composite(77);
  ASSERT_NE(nullptr, own);
  ASSERT_NE(nullptr, own->GetResource());
  EXPECT_STREQ(L"/Doc_1/Res/Own.xml", own->GetResource()->m_strLocation.GetBuffer());
  std::vector<CUnicodeString> locs;
  own->GetReferendedLocs(locs);
  ASSERT_EQ(1u, locs.size());
  EXPECT_STREQ(L"/Doc_1/Res/Own.xml", locs[0].GetBuffer());
  Canvas canvas(32);
  {
    CountingDevice device(canvas);
    own->Draw(&device, __DK_MATRIX(), nullptr);
  }
  EXPECT_EQ(0xFF00FF00u, canvas.At(5, 5));  // the own part's green square
  // A part outside the package is refused with the unit.
  EXPECT_EQ(nullptr, Composite(78));
}

TEST_F(Composites, ContentReachingItselfIsCut) {
  struct Case {
    const char* name;
    long id;  // direct road, and off screen
  };
  const Case cases[] = {{"drawn straight", 76}, {"drawn off screen", 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXPLCompositeGraphicUnit* unit = Composite(c.id);
    ASSERT_NE(nullptr, unit);
    CXPLPageBlock* block = unit->GetContent()->m_pLayers[0]->m_pBlocks[0].get();
    auto* self = new CXPLGraphicRef();
    self->m_pUnit = unit;
    block->m_pUnits->push_back(self);
    unit->MarkChanged();
    Canvas canvas(64);
    LogLines log;
    {
      CountingDevice device(canvas);
      unit->Draw(&device, __DK_MATRIX(), nullptr);
      unit->Draw(nullptr, __DK_MATRIX(), nullptr);  // the measuring walk as well
    }
    ASSERT_EQ(2u, log.lines.size());
    EXPECT_NE(std::string::npos, log.lines[0].find("reaches itself"));
    // The content around the refused reference still drew.
    EXPECT_EQ(0xFFu, canvas.At(5, 5) >> 24);
  }
}

TEST_F(Composites, ReferenceWalkStepsIntoCompositesOnRequest) {
  // 76 holds path reference 276; a reference to 70 (path reference 270 at 3.2x) is added to
  // it under a translation, and one to 76 itself, which the walk must not enter again.
  CXPLCompositeGraphicUnit* outer = Composite(76);
  CXPLCompositeGraphicUnit* inner = Composite(70);
  ASSERT_NE(nullptr, outer);
  ASSERT_NE(nullptr, inner);
  CXPLPageBlock* block = outer->GetContent()->m_pLayers[0]->m_pBlocks[0].get();
  auto* toInner = new CXPLGraphicRef();
  toInner->m_pUnit = inner;
  toInner->m_matrix.e = 100;
  block->m_pUnits->push_back(toInner);
  auto* toSelf = new CXPLGraphicRef();
  toSelf->m_pUnit = outer;
  block->m_pUnits->push_back(toSelf);

  struct Seen {
    long id;
    float a, e;
  };
  auto walk = [&](bool traverse) {
    std::vector<Seen> seen;
    std::unique_ptr<CXPLGREnumerator> refs = outer->GetGREnumerator(XEK_UNIT_PATH);
    refs->SetTraverseCGU(traverse);
    while (refs->MoveNext() && seen.size() < 50) {
      const __DK_MATRIX* m = refs->CurrentCTM();
      seen.push_back({refs->Current()->GetID(), m ? m->a : -1, m ? m->e : -1});
    }
    EXPECT_FALSE(refs->MoveNext());
    return seen;
  };
  std::vector<Seen> flat = walk(false);
  ASSERT_EQ(1u, flat.size());
  EXPECT_EQ(276, flat[0].id);

  LogLines log;
  std::vector<Seen> deep = walk(true);
  // 276; 270 inside 70 (its 3.2 scale, then the reference's translation); then 76 entered once:
  // its 276 and 270 again, and its reference to itself refused.
  ASSERT_EQ(4u, deep.size());
  EXPECT_EQ(276, deep[0].id);
  EXPECT_EQ(270, deep[1].id);
  EXPECT_FLOAT_EQ(3.2f, deep[1].a);
  EXPECT_FLOAT_EQ(100.0f, deep[1].e);
  EXPECT_EQ(276, deep[2].id);
  EXPECT_EQ(270, deep[3].id);
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_NE(std::string::npos, log.lines[0].find("holds itself"));
}

TEST(DrawStack, DepthIsBounded) {
  std::vector<std::unique_ptr<CXPLCompositeGraphicUnit>> units;
  for (size_t i = 0; i <= CXPLDrawStackGuard::kMaxDepth; ++i)
    units.push_back(std::make_unique<CXPLCompositeGraphicUnit>());
  std::vector<std::unique_ptr<CXPLDrawStackGuard>> guards;
  LogLines log;
  for (auto& unit : units) guards.push_back(std::make_unique<CXPLDrawStackGuard>(unit.get()));
  for (size_t i = 0; i < units.size(); ++i)
    EXPECT_EQ(i == CXPLDrawStackGuard::kMaxDepth, guards[i]->Refused()) << i;
  EXPECT_EQ(1u, log.lines.size());
  guards.clear();
  CXPLDrawStackGuard again(units[0].get());  // the stack is empty again
  EXPECT_FALSE(again.Refused());
}

}  // namespace
