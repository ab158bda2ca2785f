// The time line of a page read from a real package: segments from the triggers, time ranges,
// the animated state drawn by the page at points of time (pixel probes on the cairo device),
// the units put back afterwards, hidden references, the still page without its animated
// references, logged animations that animate nothing, a rebuild after an edit; draw
// parameters left exactly as they were (inherited values still inherited) after playing, and
// motion paths past the point cap refused while the page still draws.
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Fixture(const char* name) {
  return units_test::FixturePackage("../../interactive/timeline_fixtures.py", name);
}
const std::string& Book() {
  static const std::string book = Fixture("timeline.ktvf");
  return book;
}

DK_CLOCKTIME ClockMs(double ms) {
  DK_CLOCKTIME t;
  t.time = ms;
  return t;
}

constexpr int kSide = 100;
constexpr double kScale = 0.4;  // pixels per page unit: a 40-unit square is 16 pixels
constexpr uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu;

/// One drawing of a page onto a fresh transparent bitmap.
struct Picture {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kSide * kSide, 0);
  /// The pixel at the middle of the 40-unit square whose corner is at (x, y).
  uint32_t Square(int x, int y) const {
    const int px = static_cast<int>((x + 20) * kScale), py = static_cast<int>((y + 20) * kScale);
    return pixels[static_cast<size_t>(py) * kSide + px];
  }
};

Picture Draw(CXPLPage& page, __DK_ANIMRENDERINFO* anim) {
  Picture picture;
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = bitmap.height = kSide;
  bitmap.format = DK_BITMAP_ALPHA;
  bitmap.rowBytes = kSide * 4;
  bitmap.resolution = 96;
  bitmap.pixels = picture.pixels.data();
  ICPKOutputSystem* raw = nullptr;
  EXPECT_EQ(0, ICPKOutputSystem::CreateDefaultOutputSystem(DK_OUTPUTDEV_BITMAP, &bitmap, raw));
  std::unique_ptr<ICPKOutputSystem> device(raw);
  if (!device) return picture;
  EXPECT_EQ(1, device->BeginPage(DK_OUTPUTDEV_BITMAP, &bitmap, false, nullptr, nullptr));
  __DK_MATRIX m;
  m.a = m.d = static_cast<float>(kScale);
  EXPECT_EQ(0, page.Render(device.get(), m, anim, nullptr));
  device->EndPage();
  return picture;
}

__DK_ANIMRENDERINFO At(unsigned segment, double ms) {
  __DK_ANIMRENDERINFO info;
  info.mode = 0;
  info.segment = segment;
  info.time = ClockMs(ms);
  return info;
}

class TimeLine : public units_test::PackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenPackage(Book()));
    ASSERT_EQ(5u, doc_->GetPageCount());
    context_ = doc_->GetParserContext();
    ASSERT_NE(nullptr, context_);
    context_->Logger().SetEnabled(true);
    page_ = Fresh(1);
    ASSERT_EQ(0, page_->Parse(XPL_PAGE_PARSED_RESOURCES));
    line_ = page_->GetTimeLine();
    ASSERT_NE(nullptr, line_);
  }
  void TearDown() override {
    page_.reset();
    PackageTest::TearDown();
  }
  std::unique_ptr<CXPLPage> Fresh(unsigned n) {
    return std::make_unique<CXPLPage>(doc_, n, *doc_->GetPageLoc(n));
  }
  bool Logged(long code) const {
    CXPLParserLogger& logger = context_->Logger();
    bool found = false;
    for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
      __XEK_VERIFYRESULT result;
      logger.GetLog(i, result);
      found = found || result.code == code;
      CXPLParserLogger::FreeResult(result);
    }
    return found;
  }

  CXPLParserContext* context_ = nullptr;
  std::unique_ptr<CXPLPage> page_;
  CXPLTimeLine* line_ = nullptr;
};

TEST_F(TimeLine, SegmentsFollowTheTriggers) {
  ASSERT_EQ(5u, line_->GetAnimationCount());
  EXPECT_EQ(nullptr, line_->GetAnimationByIndex(5));
  EXPECT_EQ(static_cast<IXEKTimeLine*>(line_), line_->QueryInterface(XEK_IID_IXEKTimeLine));
  EXPECT_EQ(XEK_UNIT_TIMELINE, line_->GetUnitType());
  ASSERT_EQ(2u, line_->GetSegmentCount());
  struct Row {
    unsigned index;
    long rc;
    int32_t onClick;
    double end;
  };
  // The first segment starts by itself and ends when the sequenced hiding does (2 s + 1 s);
  // the click opens the second one, whose clock starts again at 0.
  const Row rows[] = {{0, 0, 0, 3000}, {1, 0, 1, 1000}, {2, 5, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    __XEK_TIMELINESEGINFO info;
    ASSERT_EQ(row.rc, line_->GetSegmentInfo(row.index, info));
    if (row.rc != 0) continue;
    EXPECT_EQ(row.onClick, info.startsOnClick);
    EXPECT_DOUBLE_EQ(row.end, info.end);
    EXPECT_FALSE(info.endIndefinite);
  }
  // An animation naming no reference of the page, and an attribute no unit has, are logged.
  EXPECT_TRUE(Logged(XPLR_ANIM_NOGREF));
  EXPECT_TRUE(Logged(XPLR_ANIM_BADOP));
  // Every named reference is marked, the one left alone is not.
  for (long id : {11, 12, 13, 14})
    EXPECT_TRUE(page_->GetGraphicRefByID(id)->IsAnimated()) << id;
  EXPECT_FALSE(page_->GetGraphicRefByID(15)->IsAnimated());
  EXPECT_EQ(4u, line_->GetAnimatedRefs().size());
}

std::wstring Text(const wchar_t* text) { return text ? text : L"(null)"; }

// What a client reaches from the time line's read id alone: the time line's, each animation's
// and each operation's interface, every operation called through it and compared with page 1's
// "TimeLine" as written, each id answered by the object's one interface part (asked of the
// object or of its editor), and the ids of other kinds refused.
TEST_F(TimeLine, EveryOperationAnswersThroughTheReadInterfaces) {
  auto* line = static_cast<IXEKTimeLine*>(line_->QueryInterface(XEK_IID_IXEKTimeLine));
  ASSERT_NE(nullptr, line);
  EXPECT_EQ(line, line_->GetEditorObj()->QueryInterface(XEK_IID_IXEKTimeLine));
  EXPECT_EQ(5u, line->GetAnimationCount());
  EXPECT_EQ(nullptr, line->GetAnimationByIndex(5));
  EXPECT_EQ(2u, line->GetSegmentCount());
  __XEK_TIMELINESEGINFO segment;
  ASSERT_EQ(0, line->GetSegmentInfo(1, segment));
  EXPECT_EQ(1, segment.startsOnClick);
  EXPECT_DOUBLE_EQ(1000, segment.end);
  EXPECT_EQ(5, line->GetSegmentInfo(2, segment));
  __DK_ANIMRENDERINFO from, to;
  from.mode = to.mode = 7;  // left as found
  ASSERT_EQ(0, line->GetTimeRange(from, to));
  EXPECT_EQ(0u, from.segment);
  EXPECT_DOUBLE_EQ(0, from.time.time);
  EXPECT_EQ(1u, to.segment);
  EXPECT_EQ(7, from.mode);
  EXPECT_EQ(DKR_INVALIDARG, line->GetAnimationTimeRange(nullptr, from, to));

  // Each animation: targets, trigger, operations.
  struct AnimationRow {
    unsigned index;
    std::vector<long> refs;
    DK_ANIMTRIGGER_TYPE trigger;
    unsigned ops;
    long range;        // its time range: 0, or 1 when its first operation has no node
    unsigned segment;  // where that range ends
  };
  const AnimationRow animations[] = {
      {0, {11, 11}, 3, 1, 0, 0}, {1, {12}, 2, 1, 0, 0}, {2, {999}, 3, 1, 1, 0},
      {3, {13}, 1, 1, 0, 1},     {4, {14}, 3, 2, 1, 0},
  };
  for (const AnimationRow& row : animations) {
    SCOPED_TRACE(row.index);
    IXEKAnimation* animation = line->GetAnimationByIndex(row.index);
    ASSERT_NE(nullptr, animation);
    auto* object = static_cast<CXPLObject*>(animation->QueryInterface(XEK_IID_OBJECT));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(animation, object->QueryInterface(XEK_IID_IXEKAnimation));
    EXPECT_EQ(animation, object->GetEditorObj()->QueryInterface(XEK_IID_IXEKAnimation));
    EXPECT_EQ(nullptr, animation->QueryInterface(XEK_IID_IXEKTimeLine));
    ASSERT_EQ(row.refs.size(), animation->GetRefIDCount());
    for (unsigned i = 0; i < row.refs.size(); ++i) EXPECT_EQ(row.refs[i], animation->GetRefIDByIndex(i));
    EXPECT_EQ(0, animation->GetRefIDByIndex(animation->GetRefIDCount()));
    EXPECT_EQ(row.trigger, animation->GetTrigger());
    EXPECT_EQ(row.ops, animation->GetAnimationOpCount());
    EXPECT_EQ(nullptr, animation->GetAnimationOpByIndex(row.ops));
    ASSERT_EQ(row.range, line->GetAnimationTimeRange(animation, from, to));
    if (row.range == 0) EXPECT_EQ(row.segment, to.segment);
  }

  // Each operation: its base interface, its kind's, and no other kind's.
  struct OpRow {
    const char* name;
    unsigned animation, op;
    int kind;
    const wchar_t* from;
    const wchar_t* to;
    double duration;
    DK_ANIMFILL_TYPE fill;
    int attr;               // the attribute code (kinds of one attribute)
    const wchar_t* raw;     // and its text
    const wchar_t* path;    // a motion's
  };
  const OpRow ops[] = {
      {"simple", 0, 0, XPL_ANIMOP_SIMPLE, L"0 0", L"200 0", 2000, 1, 1, L"_Offset", nullptr},
      {"set", 1, 0, XPL_ANIMOP_SET, nullptr, L"true", 1000, 0, 40, L"Invisible", nullptr},
      {"colour", 3, 0, XPL_ANIMOP_COLOR, L"[R 0 0 255]", L"[R 0 255 0]", 1000, 1, 29,
       L"FillColor", nullptr},
      {"simple of no known attribute", 4, 0, XPL_ANIMOP_SIMPLE, nullptr, L"1", 1000, 0, 0,
       L"Bogus", nullptr},
      {"motion", 4, 1, XPL_ANIMOP_MOTION, nullptr, nullptr, 1000, 0, 0, nullptr,
       L"S 0 200 L 200 200"},
  };
  const XEK_IID kinds[] = {XEK_IID_IXEKSimpleAnimationOp, XEK_IID_IXEKSetAnimationOp,
                           XEK_IID_IXEKMotionAnimationOp, XEK_IID_IXEKColorAnimationOp};
  for (const OpRow& row : ops) {
    SCOPED_TRACE(row.name);
    IXEKBaseAnimationOp* op = line->GetAnimationByIndex(row.animation)->GetAnimationOpByIndex(row.op);
    ASSERT_NE(nullptr, op);
    auto* object = static_cast<CXPLObject*>(op->QueryInterface(XEK_IID_OBJECT));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(op, object->QueryInterface(XEK_IID_IXEKBaseAnimationOp));
    EXPECT_EQ(op, object->GetEditorObj()->QueryInterface(XEK_IID_IXEKBaseAnimationOp));
    EXPECT_EQ(row.kind, op->GetAnimOpType());
    EXPECT_EQ(Text(row.from), Text(op->GetFrom()));
    EXPECT_EQ(Text(row.to), Text(op->GetTo()));
    EXPECT_EQ(nullptr, op->GetBy());
    EXPECT_DOUBLE_EQ(row.duration, op->GetDuration().time);
    EXPECT_DOUBLE_EQ(0, op->GetBegin().time);
    EXPECT_FALSE(op->GetEnd().indefinite);
    EXPECT_EQ(row.fill, op->GetFill());
    EXPECT_EQ(0, op->GetAdditive());
    EXPECT_EQ(0, op->GetAccumulate());
    (void)op->GetRepeatCount();
    (void)op->GetRepeatDuration();
    for (unsigned k = 0; k < 4; ++k) {
      void* face = op->QueryInterface(kinds[k]);
      EXPECT_EQ(k == static_cast<unsigned>(row.kind), face != nullptr) << kinds[k];
      if (face) EXPECT_EQ(face, object->GetEditorObj()->QueryInterface(kinds[k]));
    }
    switch (row.kind) {
      case XPL_ANIMOP_SIMPLE: {
        auto* face = static_cast<IXEKSimpleAnimationOp*>(op->QueryInterface(kinds[0]));
        EXPECT_EQ(row.attr, face->GetAttrName());
        EXPECT_EQ(Text(row.raw), Text(face->GetRawAttrName()));
        break;
      }
      case XPL_ANIMOP_SET: {
        auto* face = static_cast<IXEKSetAnimationOp*>(op->QueryInterface(kinds[1]));
        EXPECT_EQ(row.attr, face->GetAttrName());
        EXPECT_EQ(Text(row.raw), Text(face->GetRawAttrName()));
        break;
      }
      case XPL_ANIMOP_COLOR: {
        auto* face = static_cast<IXEKColorAnimationOp*>(op->QueryInterface(kinds[3]));
        EXPECT_EQ(row.attr, face->GetAttrName());
        EXPECT_EQ(Text(row.raw), Text(face->GetRawAttrName()));
        break;
      }
      case XPL_ANIMOP_MOTION: {
        auto* face = static_cast<IXEKMotionAnimationOp*>(op->QueryInterface(kinds[2]));
        EXPECT_EQ(Text(row.path), Text(face->GetPath()));
        EXPECT_EQ(3, face->GetRotateType());
        EXPECT_DOUBLE_EQ(0, face->GetRotateAngle());
        break;
      }
    }
  }
}

TEST_F(TimeLine, SegmentEdgeCases) {
  struct Seg {
    int32_t onClick;
    double end;
    bool endless;
  };
  struct Case {
    const char* name;
    unsigned page;
    unsigned count;
    Seg segs[2];
    unsigned animation;  // whose range is checked
    double from, to;
    bool toEndless;
  };
  const Case kCases[] = {
      // An unknown trigger still opens the first segment (not on a click) but makes no nodes,
      // so the click after it opens a second one; endless repeats leave its end open.
      {"unknown trigger, then endless", 3, 2, {{0, 0, false}, {1, 0, true}}, 1, 0, 0, true},
      // The sequenced animation follows the parallel one (2 s), not the first (5 s).
      {"click, parallel, sequence", 4, 1, {{1, 5000, false}, {}}, 2, 2000, 3000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = Fresh(c.page);
    ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
    CXPLTimeLine* line = page->GetTimeLine();
    ASSERT_NE(nullptr, line);
    ASSERT_EQ(c.count, line->GetSegmentCount());
    for (unsigned i = 0; i < c.count; ++i) {
      __XEK_TIMELINESEGINFO info;
      ASSERT_EQ(0, line->GetSegmentInfo(i, info));
      EXPECT_EQ(c.segs[i].onClick, info.startsOnClick) << i;
      EXPECT_DOUBLE_EQ(c.segs[i].end, info.end) << i;
      EXPECT_EQ(c.segs[i].endless, info.endIndefinite) << i;
    }
    __DK_ANIMRENDERINFO from, to;
    ASSERT_EQ(0, line->GetAnimationTimeRange(line->GetAnimationByIndex(c.animation), from, to));
    EXPECT_EQ(c.count - 1, to.segment);
    EXPECT_DOUBLE_EQ(c.from, from.time.time);
    EXPECT_EQ(c.toEndless, to.time.indefinite);
    if (!c.toEndless) {
      EXPECT_DOUBLE_EQ(c.to, to.time.time);
    }
  }
}

TEST_F(TimeLine, TimeRanges) {
  __DK_ANIMRENDERINFO from, to;
  from.mode = to.mode = 7;
  ASSERT_EQ(0, line_->GetTimeRange(from, to));
  EXPECT_EQ(0u, from.segment);
  EXPECT_DOUBLE_EQ(0, from.time.time);
  EXPECT_EQ(1u, to.segment);
  EXPECT_DOUBLE_EQ(1000, to.time.time);
  EXPECT_EQ(7, from.mode);  // left as found
  EXPECT_EQ(7, to.mode);

  // The sequenced animation starts where the first one ends.
  ASSERT_EQ(0, line_->GetAnimationTimeRange(line_->GetAnimationByIndex(1), from, to));
  EXPECT_EQ(0u, from.segment);
  EXPECT_DOUBLE_EQ(2000, from.time.time);
  EXPECT_DOUBLE_EQ(3000, to.time.time);
  // Without nodes there is no range; a null animation is refused.
  EXPECT_EQ(DKR_FAILED, line_->GetAnimationTimeRange(line_->GetAnimationByIndex(2), from, to));
  EXPECT_EQ(DKR_INVALIDARG, line_->GetAnimationTimeRange(nullptr, from, to));
  EXPECT_EQ(DKR_FAILED, line_->GetAnimationOpTimeRange(nullptr, nullptr, from, to));
}

TEST_F(TimeLine, SetCurrentTimeNeedsARestoreBetween) {
  EXPECT_EQ(DKR_INVALIDARG, line_->SetCurrentTime(2, ClockMs(0)));
  EXPECT_EQ(0, line_->SetCurrentTime(0, ClockMs(1000)));
  CXPLGraphicRef* moved = page_->GetGraphicRefByID(11);
  EXPECT_DOUBLE_EQ(100, moved->GetAnimOffset().x);
  EXPECT_EQ(DKR_FAILED, line_->SetCurrentTime(0, ClockMs(1500)));  // nothing applied
  EXPECT_DOUBLE_EQ(100, moved->GetAnimOffset().x);
  line_->Restore();
  EXPECT_DOUBLE_EQ(0, moved->GetAnimOffset().x);
  EXPECT_EQ(0, line_->SetCurrentTime(0, ClockMs(1500)));
  EXPECT_DOUBLE_EQ(150, moved->GetAnimOffset().x);
  line_->Restore();
}

TEST_F(TimeLine, PageDrawsTheAnimatedStateAndPutsItBack) {
  const Picture still = Draw(*page_, nullptr);
  EXPECT_EQ(kRed, still.Square(0, 0));
  EXPECT_EQ(kBlue, still.Square(200, 100));
  EXPECT_EQ(kRed, still.Square(200, 200));

  struct Row {
    const char* name;
    unsigned segment;
    double ms;
    struct Probe {
      int x, y;
      uint32_t expect;
    } probes[4];
  };
  const Row rows[] = {
      {"start: animated references only, in place",
       0, 0, {{0, 0, kRed}, {0, 100, kRed}, {200, 100, kBlue}, {200, 200, 0}}},
      {"mid-way: the offset has run half its course",
       0, 1000, {{0, 0, 0}, {100, 0, kRed}, {0, 100, kRed}, {0, 200, kRed}}},
      {"the sequenced hiding is on",
       0, 2500, {{200, 0, kRed}, {0, 100, 0}, {100, 0, 0}, {200, 100, kBlue}}},
      {"after the end: frozen offset, hiding over",
       0, 5000, {{200, 0, kRed}, {0, 100, kRed}, {0, 0, 0}, {0, 200, kRed}}},
      {"second segment: the motion half-way, the colour on its way",
       1, 500, {{100, 200, kRed}, {0, 200, 0}, {200, 0, kRed}, {0, 100, kRed}}},
      {"second segment over: the colour frozen, the motion back",
       1, 2000, {{200, 100, kGreen}, {0, 200, kRed}, {100, 200, 0}, {200, 0, kRed}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    __DK_ANIMRENDERINFO anim = At(row.segment, row.ms);
    const Picture p = Draw(*page_, &anim);
    for (const Row::Probe& probe : row.probes)
      EXPECT_EQ(probe.expect, p.Square(probe.x, probe.y)) << probe.x << "," << probe.y;
  }
  // Half-way between blue and green, channel by channel.
  __DK_ANIMRENDERINFO mid = At(1, 500);
  const uint32_t blend = Draw(*page_, &mid).Square(200, 100);
  EXPECT_EQ(0xffu, blend >> 24);
  EXPECT_NEAR(127, static_cast<int>((blend >> 8) & 0xff), 1);
  EXPECT_NEAR(128, static_cast<int>(blend & 0xff), 1);

  // Every unit is back: the still page draws as before, and equals a page never animated.
  EXPECT_EQ(still.pixels, Draw(*page_, nullptr).pixels);
  auto plain = Fresh(2);
  EXPECT_EQ(still.pixels, Draw(*plain, nullptr).pixels);
}

TEST_F(TimeLine, PlayingLeavesDrawParametersAsTheyWere) {
  auto page = Fresh(5);
  ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
  CXPLDrawParam* inherits = page->GetGraphicRefByID(21)->m_pDrawParamObj;
  CXPLDrawParam* owns = page->GetGraphicRefByID(22)->m_pDrawParamObj;
  ASSERT_NE(nullptr, inherits);
  ASSERT_NE(nullptr, owns);
  CXPLDrawParam* base = inherits->GetBaseDrawParam();
  ASSERT_NE(nullptr, base);
  const Picture still = Draw(*page, nullptr);
  EXPECT_EQ(kRed, still.Square(0, 0));

  __DK_ANIMRENDERINFO end = At(0, 2000);
  const Picture played = Draw(*page, &end);
  EXPECT_EQ(kGreen, played.Square(0, 0));
  EXPECT_EQ(kGreen, played.Square(100, 0));

  EXPECT_EQ(still.pixels, Draw(*page, nullptr).pixels);
  auto never = Fresh(5);
  EXPECT_EQ(still.pixels, Draw(*never, nullptr).pixels);
  // Inherited values are still inherited: nothing of their own, and they follow the base.
  __DK_ARGBCOLOR colour;
  EXPECT_EQ(nullptr, inherits->m_pWidth);
  EXPECT_EQ(0, inherits->GetFillColor(colour, true));
  base->SetLineWidth(9);
  __DK_COLOR blue;
  ASSERT_NE(nullptr, Str2Color(L"[R 0 0 255]", blue));
  base->SetFillColor(blue);
  EXPECT_DOUBLE_EQ(9, inherits->GetLineWidth(false));
  EXPECT_EQ(255, inherits->GetFillColor().quad.blue);
  // Own values come back as they were.
  ASSERT_NE(nullptr, owns->m_pWidth);
  EXPECT_DOUBLE_EQ(6, *owns->m_pWidth);
  ASSERT_EQ(1, owns->GetFillColor(colour, true));
  EXPECT_EQ(255, colour.blue);
  EXPECT_EQ(0, colour.green);
}

class MotionCap : public units_test::PackageTest {
 protected:
  /// Plays the moving page of a book: moves, or the node is refused and logged and the
  /// reference drawn where it stands.
  void Play(const char* book, bool moves) {
    ASSERT_NO_FATAL_FAILURE(OpenPackage(Fixture(book)));
    CXPLParserLogger& logger = doc_->GetParserContext()->Logger();
    logger.SetEnabled(true);
    CXPLPage page(doc_, 1, *doc_->GetPageLoc(1));
    ASSERT_EQ(0, page.Parse(XPL_PAGE_PARSED_RESOURCES));
    CXPLTimeLine* line = page.GetTimeLine();
    ASSERT_NE(nullptr, line);
    __DK_ANIMRENDERINFO from, to;
    EXPECT_EQ(moves ? 0L : long{DKR_FAILED}, line->GetTimeRange(from, to));
    bool logged = false;
    for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
      __XEK_VERIFYRESULT result;
      logger.GetLog(i, result);
      logged = logged || result.code == XPLR_ANIM_BADOP;
      CXPLParserLogger::FreeResult(result);
    }
    EXPECT_EQ(!moves, logged);
    __DK_ANIMRENDERINFO mid = At(0, 500);
    EXPECT_EQ(moves ? 0u : kRed, Draw(page, &mid).Square(0, 0));
  }
};

TEST_F(MotionCap, AWideUnitGivesAPathPastTheCap) {
  Play("motion_wide.ktvf", false);
}

TEST_F(MotionCap, AFineUnitFlattensAsEver) {
  Play("motion_fine.ktvf", true);
}

TEST_F(TimeLine, StillModeLeavesTheAnimatedReferencesOut) {
  __DK_ANIMRENDERINFO anim;
  anim.mode = 1;
  const Picture p = Draw(*page_, &anim);
  const int kAnimated[][2] = {{0, 0}, {0, 100}, {200, 100}, {0, 200}};
  for (const auto& at : kAnimated) EXPECT_EQ(0u, p.Square(at[0], at[1])) << at[0] << "," << at[1];
  EXPECT_EQ(kRed, p.Square(200, 200));
  // A page without a time line draws nothing but its templates at a point of time.
  auto plain = Fresh(2);
  __DK_ANIMRENDERINFO at = At(0, 0);
  EXPECT_EQ(std::vector<uint32_t>(kSide * kSide, 0), Draw(*plain, &at).pixels);
}

TEST_F(TimeLine, HiddenReferencesAreLeftOut) {
  ASSERT_EQ(0, page_->HideGraphicRef(page_->GetGraphicRefByID(11)));
  __DK_ANIMRENDERINFO anim = At(0, 1000);
  const Picture p = Draw(*page_, &anim);
  EXPECT_EQ(0u, p.Square(100, 0));
  EXPECT_EQ(kRed, p.Square(0, 100));
}

TEST_F(TimeLine, AnEditRebuildsOnNextUse) {
  ASSERT_EQ(2u, line_->GetSegmentCount());
  EXPECT_FALSE(line_->IsDirty());
  // The click animation now runs alongside the others: one segment, the colour from 2 s.
  line_->GetAnimationByIndex(3)->m_nTrigger = 3;
  line_->SetDirty();
  EXPECT_EQ(1u, line_->GetSegmentCount());
  __DK_ANIMRENDERINFO from, to;
  ASSERT_EQ(0, line_->GetAnimationTimeRange(line_->GetAnimationByIndex(3), from, to));
  EXPECT_EQ(0u, from.segment);
  EXPECT_DOUBLE_EQ(2000, from.time.time);
}

TEST_F(TimeLine, VerifyingReaderBuildsAtTheSecondLevel) {
  context_->SetVerify(true);
  auto page = Fresh(1);
  ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
  context_->SetVerify(false);
  ASSERT_NE(nullptr, page->GetTimeLine());
  EXPECT_FALSE(page->GetTimeLine()->IsDirty());
  EXPECT_EQ(4u, page->GetTimeLine()->GetAnimatedRefs().size());
  // The plain reader waits for the first animated drawing.
  auto later = Fresh(1);
  ASSERT_EQ(0, later->Parse(XPL_PAGE_PARSED_RESOURCES));
  EXPECT_TRUE(later->GetTimeLine()->IsDirty());
}

}  // namespace
