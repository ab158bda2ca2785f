// Time nodes on units made in memory: the timing model (intervals, repeats, freeze, segments),
// interpolation with and without accumulation, the attribute table's choices, discrete and
// colour values, draw-parameter values that never reach the shared parameter, and the motion
// along a path with its turning modes.
#include "engine/base/DKColor.h"
#include "engine/interactive/CXPLAnimTimeNode.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGraphicRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The indefinite flag keeps its default, so this is a plain finite time. Negative values are
// allowed, as the row at -1 needs.
DK_CLOCKTIME Ms(double ms) {
  DK_CLOCKTIME t;
  t.time = ms;
  return t;
}
DK_CLOCKTIME Never() {
  DK_CLOCKTIME t;
  t.indefinite = true;
  return t;
}

/// A path unit placed by a reference that uses a draw parameter of width 2.
struct Placed {
  Placed() {
    param.SetLineWidth(2);
    // The reference holds the addresses of its sibling members, so a copied Placed would still
    // point into the original.
    ref.m_pUnit = &path;
    ref.m_pDrawParamObj = &param;
  }
  /// What the reference draws with: animated values never go into the parameter itself.
  const CXPLDrawParam& Drawn() const { return *ref.m_pDrawParamObj; }
  CXPLPath path;
  CXPLDrawParam param;
  CXPLGraphicRef ref;
};

// Bits, so a row can combine them with |.
enum : int { kForever = 1, kFreeze = 2, kAccumulate = 4, kAdditive = 8 };

// A null text leaves the operation's own default in place, but zeros are written like other
// numbers. An end of 0 works as no end given: the row that begins at 500 with end 0 still runs on
// to 2750.
struct Timing {
  const wchar_t* from;
  const wchar_t* to;
  const wchar_t* by;
  double begin, end, duration, repeat;
  int flags;  // k* bits
};

// Needs nothing but the member names, so it accepts a concrete operation as well as the base type
// CXPLAttrAnimationOp. The attribute name is not touched; callers set it themselves.
template <typename Op>
void Fill(Op& op, const Timing& t) {
  if (t.from) op.m_strFrom = t.from;
  if (t.to) op.m_strTo = t.to;
  if (t.by) op.m_strBy = t.by;
  op.m_begin = Ms(t.begin);
  op.m_end = Ms(t.end);
  op.m_duration = Ms(t.duration);
  op.m_repeatCount.count = t.repeat;
  op.m_repeatCount.indefinite = (t.flags & kForever) != 0;
  op.m_nFill = (t.flags & kFreeze) ? 1 : 0;
  op.m_nAccumulate = (t.flags & kAccumulate) ? 1 : 0;
  op.m_nAdditive = (t.flags & kAdditive) ? 1 : 0;
}

// Checks the interval worked out at creation, before a time is applied. With a duration, the end
// is begin plus duration times repeats, all shifted by the base time given to Create: 500 + 250 =
// 750, then 750 + 2 * 1000 = 2750. Without a duration, begin and end count as they stand. If no
// usable interval results, Create returns null.
TEST(AnimTimeNode, TimingModel) {
  struct Case {
    const char* name;
    Timing timing;
    double base;
    bool made;
    double begin, end;
    bool endForever;
  };
  const Case kCases[] = {
      {"a duration alone never ends", {L"0", L"1", nullptr, 0, 0, 2000, 0, 0}, 0, false, 0, 0,
       false},
      {"one repeat", {L"0", L"1", nullptr, 0, 0, 2000, 1, 0}, 0, true, 0, 2000, false},
      {"begin and end without duration", {L"0", L"1", nullptr, 1000, 3000, 0, 0, 0}, 0, true,
       1000, 3000, false},
      {"endless repeats", {L"0", L"1", nullptr, 0, 0, 1000, 0, kForever}, 0, true, 0, 0, true},
      {"end before begin", {L"0", L"1", nullptr, 3000, 2000, 0, 0, 0}, 0, false, 0, 0, false},
      {"shifted by the animation's start", {L"0", L"1", nullptr, 500, 0, 1000, 2, 0}, 250, true,
       750, 2750, false},
  };
  for (const Case& c : kCases) {
    // Names the row in failure output. A failing ASSERT below leaves the whole test, so later rows
    // do not run then.
    SCOPED_TRACE(c.name);
    Placed p;
    CXPLSimpleAnimationOp op;
    op.m_strAttrName = L"Width";
    Fill(op, c.timing);
    // The node hands back the addresses of the operation and the reference, so both are declared
    // before it and outlive it.
    auto node = CXPLAnimTimeNode::Create(0, &p.ref, &op, Ms(c.base));
    ASSERT_EQ(c.made, node != nullptr);
    if (!node) continue;
    EXPECT_DOUBLE_EQ(c.begin, node->GetBegin().time);
    EXPECT_EQ(c.endForever, node->GetEnd().indefinite);
    if (!c.endForever) {
      EXPECT_DOUBLE_EQ(c.end, node->GetEnd().time);
    }
    EXPECT_EQ(&op, node->GetOperation());
    EXPECT_EQ(&p.ref, node->GetGraphicRef());
  }
}

// Without accumulation each repeat covers To divided by the count: 0 to 30 in three repeats runs 0
// to 10 each time, so 1250 ms gives a quarter of 10, or 2.5. With accumulation the finished
// iterations are added: 10 + 2.5 = 12.5, and 30 at the end. An exact multiple of the duration
// belongs to the iteration ending there, so 1000 ms gives 10, not 0.
TEST(AnimTimeNode, InterpolationAndRepeats) {
  struct Case {
    const char* name;
    Timing timing;
    unsigned segment;
    DK_CLOCKTIME at;
    // False means that the time is outside the interval and no freeze holds the value; width is
    // then the untouched 2 from Placed.
    bool written;
    double width;
  };
  const Timing thrice = {L"0", L"30", nullptr, 0, 0, 1000, 3, 0};
  const Timing summed = {L"0", L"30", nullptr, 0, 0, 1000, 3, kAccumulate};
  // With a single repeat To is not divided, so the held value is the full 30.
  const Timing frozen = {L"0", L"30", nullptr, 0, 0, 1000, 1, kFreeze};
  const Case kCases[] = {
      {"half the first iteration", thrice, 0, Ms(500), true, 5},
      {"end of an iteration is its last value", thrice, 0, Ms(1000), true, 10},
      {"a quarter into the second", thrice, 0, Ms(1250), true, 2.5},
      {"the very end", thrice, 0, Ms(3000), true, 10},
      {"accumulating: half", summed, 0, Ms(500), true, 5},
      {"accumulating: one", summed, 0, Ms(1000), true, 10},
      {"accumulating: a quarter into the second", summed, 0, Ms(1250), true, 12.5},
      {"accumulating: the end", summed, 0, Ms(3000), true, 30},
      {"before the start", thrice, 0, Ms(-1), false, 2},
      {"just after the end", thrice, 0, Ms(3001), false, 2},
      {"just after the end, frozen", frozen, 0, Ms(1001), true, 30},
      {"a later segment, frozen", frozen, 1, Ms(0), true, 30},
      {"a later segment", thrice, 1, Ms(0), false, 2},
      {"to the end of time, frozen", frozen, 0, Never(), true, 30},
      {"begin and end scale the To value", {L"0", L"10", nullptr, 1000, 3000, 0, 0, 0}, 0,
       Ms(3000), true, 10},
      {"By without From starts from the value", {nullptr, nullptr, L"1", 0, 0, 1000, 1, 0}, 0,
       Ms(500), true, 2.5},
      {"added to what is there", {nullptr, nullptr, L"1", 0, 0, 1000, 1, kAdditive}, 0, Ms(500),
       true, 2.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Placed p;
    CXPLSimpleAnimationOp op;
    op.m_strAttrName = L"width";  // names match without regard to case
    Fill(op, c.timing);
    auto node = CXPLAnimTimeNode::Create(0, &p.ref, &op, Ms(0));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(c.written, node->SetCurrentTime(c.segment, c.at));
    EXPECT_NEAR(c.width, p.Drawn().GetLineWidth(false), 1e-9);
    // The parameter still reads 2 while the reference draws with the animated width, so that width
    // has to live in another object which the reference points to meanwhile.
    EXPECT_DOUBLE_EQ(2, p.param.GetLineWidth(false));
    // Also runs for rows where nothing was written, so Restore must cope with having nothing to
    // undo.
    node->Restore();
    // Compares addresses: the reference must use the same parameter again, not an equal copy.
    EXPECT_EQ(&p.param, p.ref.m_pDrawParamObj);
    EXPECT_DOUBLE_EQ(2, p.param.GetLineWidth(false));
  }
}

// Create weighs the operation's kind, the attribute name, the unit and the To text together, and
// returns null if they do not fit. Stroke, for instance, is refused for a simple operation and
// accepted for a set operation.
TEST(AnimTimeNode, AttributeTableChoosesByKindAndUnit) {
  struct Case {
    const char* name;
    int kind;  // 0 simple, 1 set, 3 colour
    const wchar_t* attr;
    const wchar_t* to;
    bool made;
  };
  const Case kCases[] = {
      {"alpha in lower case", 0, L"alpha", L"0.5", true},
      {"a set-only flag by a simple operation", 0, L"Stroke", L"false", false},
      {"the same flag set", 1, L"Stroke", L"false", true},
      {"a width by a colour operation", 3, L"Width", L"[R 0 0 0]", false},
      {"a colour by a simple operation", 0, L"FillColor", L"[R 0 0 0]", false},
      {"a colour run", 3, L"FillColor", L"[R 0 0 0]", true},
      {"a fill rule keyword", 1, L"Rule", L"even-odd", true},
      {"an unknown fill rule", 1, L"Rule", L"Spiral", false},
      {"a text's size on a path", 0, L"Size", L"3", false},
      {"no name", 0, L"", L"3", false},
      {"an unreadable offset", 0, L"_Offset", L"left", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Placed p;
    std::unique_ptr<CXPLAttrAnimationOp> op;
    // The kind must be 0, 1 or 3; with another number op stays null and setting the name would
    // dereference it.
    if (c.kind == 0) op = std::make_unique<CXPLSimpleAnimationOp>();
    if (c.kind == 1) op = std::make_unique<CXPLSetAnimationOp>();
    if (c.kind == 3) op = std::make_unique<CXPLColorAnimationOp>();
    op->m_strAttrName = c.attr;
    // One repeat of 1000 ms is a valid interval, so a null node comes from the kind, the attribute
    // or the value, not from the timing.
    Fill(*op, Timing{nullptr, c.to, nullptr, 0, 0, 1000, 1, 0});
    EXPECT_EQ(c.made, CXPLAnimTimeNode::Create(0, &p.ref, op.get(), Ms(0)) != nullptr);
  }
}

TEST(AnimTimeNode, TextAttributes) {
  CXPLText text;
  text.SetFontSize(12);
  CXPLGraphicRef ref;
  // m_pDrawParamObj stays unset, which the width row further down depends on.
  ref.m_pUnit = &text;
  CXPLSimpleAnimationOp grow;
  grow.m_strAttrName = L"Size";
  Fill(grow, Timing{nullptr, L"20", nullptr, 0, 0, 1000, 1, 0});
  auto node = CXPLAnimTimeNode::Create(0, &ref, &grow, Ms(0));
  ASSERT_NE(nullptr, node);
  ASSERT_TRUE(node->SetCurrentTime(0, Ms(500)));
  // Without a From the run starts at the current size: 12 + (20 - 12) * 0.5 = 16. The size is
  // written into the text itself, unlike a draw-parameter value, so Restore has to put 12 back
  // there.
  EXPECT_DOUBLE_EQ(16, text.GetFontSize());
  node->Restore();
  EXPECT_DOUBLE_EQ(12, text.GetFontSize());

  // Flags of a text are only set; a width needs a draw parameter, which this text lacks.
  struct Case {
    const char* name;
    bool set;
    const wchar_t* attr;
    bool made;
  };
  const Case kCases[] = {{"stroke by a simple operation", false, L"Stroke", false},
                         {"stroke set", true, L"Stroke", true},
                         {"width without a draw parameter", false, L"Width", false},
                         {"horizontal scale", false, L"HScale", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CXPLAttrAnimationOp> op;
    if (c.set) {
      op = std::make_unique<CXPLSetAnimationOp>();
    } else {
      op = std::make_unique<CXPLSimpleAnimationOp>();
    }
    op->m_strAttrName = c.attr;
    // The rows share the To text 1, which is accepted both as a flag and as a number, so only kind
    // and attribute decide the result.
    Fill(*op, Timing{nullptr, L"1", nullptr, 0, 0, 1000, 1, 0});
    EXPECT_EQ(c.made, CXPLAnimTimeNode::Create(0, &ref, op.get(), Ms(0)) != nullptr);
  }
}

TEST(AnimTimeNode, DiscreteAndColourValues) {
  Placed p;
  CXPLSetAnimationOp rule;
  rule.m_strAttrName = L"Rule";
  Fill(rule, Timing{nullptr, L"Even-Odd", nullptr, 0, 0, 1000, 1, 0});
  auto node = CXPLAnimTimeNode::Create(0, &p.ref, &rule, Ms(0));
  ASSERT_NE(nullptr, node);
  // A keyword has no values in between, so the new rule already applies 10 ms into a run of 1000.
  EXPECT_TRUE(node->SetCurrentTime(0, Ms(10)));
  EXPECT_EQ(2, p.path.m_nFillRule);
  node->Restore();
  EXPECT_EQ(1, p.path.m_nFillRule);

  __DK_COLOR black;
  ASSERT_NE(nullptr, Str2Color(L"[R 0 0 0]", black));
  // This is the start colour, since fade has no From: halfway from black to 200, 100, 0 lies 100,
  // 50, 0.
  p.param.SetFillColor(black);
  CXPLColorAnimationOp fade;
  fade.m_strAttrName = L"FillColor";
  Fill(fade, Timing{nullptr, L"[R 200 100 0]", nullptr, 0, 0, 1000, 1, 0});
  auto run = CXPLAnimTimeNode::Create(0, &p.ref, &fade, Ms(0));
  ASSERT_NE(nullptr, run);
  EXPECT_TRUE(run->SetCurrentTime(0, Ms(500)));
  EXPECT_EQ(100, p.Drawn().GetFillColor().quad.red);
  EXPECT_EQ(50, p.Drawn().GetFillColor().quad.green);
  run->Restore();
  EXPECT_EQ(0, p.Drawn().GetFillColor().quad.red);

  // Colours have nothing to add to.
  fade.m_nAdditive = 1;
  // The flag is the only change from the operation that produced run, so the refusal is due to it
  // alone.
  EXPECT_EQ(nullptr, CXPLAnimTimeNode::Create(0, &p.ref, &fade, Ms(0)));
}

TEST(AnimTimeNode, DrawParameterValuesLeaveTheParameterAlone) {
  // A width and a colour the reference's parameter inherits: both show while applied, and
  // restoring in reverse leaves the parameter inheriting, with nothing of its own.
  __DK_COLOR red;
  ASSERT_NE(nullptr, Str2Color(L"[R 255 0 0]", red));
  CXPLDrawParam base, param;
  base.SetLineWidth(3);
  base.SetFillColor(red);
  // param refers to base instead of copying from it, which the last two lines of the test rely on.
  // base is declared first and so outlives it.
  ASSERT_TRUE(param.SetBaseDrawParam(&base));
  CXPLPath path;
  CXPLGraphicRef ref;
  ref.m_pUnit = &path;
  ref.m_pDrawParamObj = &param;

  CXPLSimpleAnimationOp widen;
  widen.m_strAttrName = L"Width";
  Fill(widen, Timing{nullptr, L"13", nullptr, 0, 0, 1000, 1, 0});
  CXPLColorAnimationOp paint;
  paint.m_strAttrName = L"FillColor";
  Fill(paint, Timing{nullptr, L"[R 0 0 255]", nullptr, 0, 0, 1000, 1, 0});
  auto width = CXPLAnimTimeNode::Create(0, &ref, &widen, Ms(0));
  auto colour = CXPLAnimTimeNode::Create(0, &ref, &paint, Ms(0));
  ASSERT_NE(nullptr, width);
  ASSERT_NE(nullptr, colour);
  // The end of the interval still counts as inside, so 1000 ms gives the full To value.
  ASSERT_TRUE(width->SetCurrentTime(0, Ms(1000)));
  ASSERT_TRUE(colour->SetCurrentTime(0, Ms(1000)));
  // Both nodes act through the same reference, so the width must survive the colour applied after
  // it.
  EXPECT_DOUBLE_EQ(13, ref.m_pDrawParamObj->GetLineWidth(false));
  EXPECT_EQ(255, ref.m_pDrawParamObj->GetFillColor().quad.blue);
  __DK_ARGBCOLOR own;
  // Zero stands for no fill colour of its own: neither the inherited red nor the animated blue has
  // been stored in param.
  EXPECT_EQ(0, param.GetFillColor(own, true));
  colour->Restore();
  width->Restore();
  EXPECT_EQ(&param, ref.m_pDrawParamObj);
  EXPECT_EQ(nullptr, param.m_pWidth);
  EXPECT_EQ(0, param.GetFillColor(own, true));
  base.SetLineWidth(5);
  // A width left behind in param would hide the change to base; reading 5 shows that it inherits
  // again.
  EXPECT_DOUBLE_EQ(5, param.GetLineWidth(false));
}

// The code depends on kind and name together, and 0 means no match: Fill is 42 for a set operation
// but 0 for a simple one, and Width is 5 for a simple operation but 0 for a colour one.
TEST(AnimTimeNode, AttributeCodes) {
  struct Case {
    int kind;
    const wchar_t* attr;
    int code;
  };
  const Case kCases[] = {{0, L"Width", 5}, {1, L"Height", 21}, {3, L"StrokeColor", 30},
                         {1, L"Fill", 42}, {0, L"Fill", 0},    {3, L"Width", 0},
                         {1, L"width", 0}, {1, L"ReflectMethod", 53}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    std::unique_ptr<CXPLAttrAnimationOp> op;
    if (c.kind == 0) op = std::make_unique<CXPLSimpleAnimationOp>();
    if (c.kind == 1) op = std::make_unique<CXPLSetAnimationOp>();
    if (c.kind == 3) op = std::make_unique<CXPLColorAnimationOp>();
    op->m_strAttrName = c.attr;
    EXPECT_EQ(c.code, op->GetAttrName());
  }
}

// The point lies at the elapsed share of the path's length and then goes through the reference's
// matrix. On the reversed path, 250 of 1000 ms gives x = 75, doubled to 150. Two figures of length
// 10 make 20 in all, so 750 ms is 15, which is 5 into the second: 55, 50 becomes 110, 100.
TEST(AnimTimeNode, MotionAlongAPath) {
  struct Case {
    const char* name;
    const wchar_t* path;
    // 1 turns to the path's direction, 2 adds half a turn to that, and 3 uses the fixed angle in
    // degrees whatever the direction.
    int rotate;
    double degrees;
    double at;
    bool written;
    double angle;  // radians
    double x, y;   // translation of the new matrix
  };
  const Case kCases[] = {
      // The reference is scaled by 2: the point on the path goes through that scale too.
      {"a quarter of the way", L"S 0 0 L 100 0", 3, 0, 250, true, 0, 50, 0},
      {"reversed, following the path", L"S 100 0 L 0 0", 1, 0, 250, true, M_PI, 150, 0},
      {"reversed, turned round", L"S 100 0 L 0 0", 2, 0, 250, true, 2 * M_PI, 150, 0},
      {"fixed at a right angle", L"S 100 0 L 0 0", 3, 90, 250, true, M_PI / 2, 150, 0},
      {"two figures skip the gap", L"S 0 0 L 10 0 S 50 50 L 60 50", 3, 0, 750, true, 0, 110,
       100},
      {"a point goes nowhere", L"S 5 5", 3, 0, 0, false, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Placed p;
    p.ref.m_matrix.a = p.ref.m_matrix.d = 2;
    // The old offset is not added to the new position: the first row expects 50, not 57. Restore
    // must bring it back.
    p.ref.m_matrix.e = 7;
    CXPLMotionAnimationOp op;
    op.m_strPath = c.path;
    op.m_nRotate = c.rotate;
    op.m_dOrigin = c.degrees;
    Fill(op, Timing{nullptr, nullptr, nullptr, 0, 0, 1000, 1, 0});
    auto node = CXPLAnimTimeNode::Create(0, &p.ref, &op, Ms(0));
    if (!c.written && !node) continue;  // refused when made: also nothing moves
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(c.written, node->SetCurrentTime(0, Ms(c.at)));
    // The angle and position of such a row are only fillers.
    if (!c.written) continue;
    const __DK_MATRIX& m = p.ref.m_matrix;
    // Rotation is combined with the existing scale, so both entries carry the factor 2.
    EXPECT_NEAR(2 * std::cos(c.angle), m.a, 1e-5);
    EXPECT_NEAR(2 * std::sin(c.angle), m.b, 1e-5);
    EXPECT_NEAR(c.x, m.e, 1e-3);
    EXPECT_NEAR(c.y, m.f, 1e-3);
    node->Restore();
    EXPECT_FLOAT_EQ(2, p.ref.m_matrix.a);
    EXPECT_FLOAT_EQ(7, p.ref.m_matrix.e);
  }
}

// The second list holds the indexes at which figures start. Neither list may be empty, and a first
// start of 1 is refused because point 0 would belong to no figure.
TEST(AnimTimeNode, VertexList) {
  CXPLMotionAnimTimeNode node;
  EXPECT_FALSE(node.InitVertexInfo({}, {0}));
  EXPECT_FALSE(node.InitVertexInfo({{0, 0}}, {}));
  EXPECT_FALSE(node.InitVertexInfo({{0, 0}, {1, 0}}, {1}));
  ASSERT_TRUE(node.InitVertexInfo({{0, 0}, {3, 4}, {10, 10}, {10, 20}}, {0, 2}));
  ASSERT_EQ(4u, node.GetVertices().size());
  EXPECT_DOUBLE_EQ(5, node.GetVertices()[1].cumLength);
  EXPECT_DOUBLE_EQ(0, node.GetVertices()[2].segLength);  // a figure's first point
  // 5 for the first figure plus 10 for the second; the stretch from 3, 4 to 10, 10 lies between
  // figures and is not counted.
  EXPECT_DOUBLE_EQ(15, node.GetTotalLength());
}

}  // namespace
