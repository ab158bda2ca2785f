// Document functions read by the real resource parser and run over lanes: typing, lane masks,
// the built-ins' edge cases, integer faults that must not trap, parse refusals, call cycles,
// the caller's step budget and a shading drawn through the registered runner.
#include "engine/interactive/CXPLFuncExp.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/XPLRegisterInteractive.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "tests/engine/page/units/fillunits_test.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <memory>

using namespace fill_test;

namespace {

/// A function unit with id 6 named `name`.
std::string Function(const std::string& args, const std::string& locals,
                     const std::vector<std::string>& expressions,
                     const std::string& name = "f") {
  // The pieces are joined as raw XML with no escaping, so an expression can carry a character
  // reference such as the one for a tab, and a literal '<' or '&' would break the markup. An empty
  // args or locals string leaves its element out instead of writing an empty one.
  std::string s = "<Functions><Function ID='6' Name='" + name + "'>";
  if (!args.empty()) s += "<InOutArgs>" + args + "</InOutArgs>";
  if (!locals.empty()) s += "<LocalVars>" + locals + "</LocalVars>";
  for (const std::string& e : expressions) s += "<Expression>" + e + "</Expression>";
  return s + "</Function></Functions>";
}

// Argument sets are handed back through CXPLFunction::ReleaseFuncArg, not deleted. As the deleter
// of ArgSet this also runs when an ASSERT leaves a test early, and unique_ptr skips it for a null
// set, so the result of a refused CreateFuncArg can be held the same way.
struct Release {
  void operator()(CXPLFuncArg* arg) const { CXPLFunction::ReleaseFuncArg(arg); }
};
using ArgSet = std::unique_ptr<CXPLFuncArg, Release>;

/// The lanes of a variable as doubles; empty when it has no lanes.
std::vector<double> Values(const CXPLFunction& f, const CXPLFuncArg& arg, const wchar_t* name) {
  // The compiled code maps a name to an index, and that index is what GetVar takes. A refused
  // function has no usable entry for the name, so the result stays empty, which is what the
  // refusal rows of the table expect.
  auto it = f.GetCode()->vars.find(name);
  if (it == f.GetCode()->vars.end()) return {};
  const __XPLFUNCVAR* v = arg.GetVar(it->second);
  std::vector<double> out;
  // The data test sits in the loop condition so that a variable without lanes yields an empty
  // vector instead of a read through null.
  for (unsigned i = 0; v && v->data && i < arg.GetLaneCount(); ++i) {
    // The element size depends on the type: one byte per lane for booleans, 32 bits for both
    // integer kinds, a double for reals. A type outside these adds nothing, so the vector comes
    // out shorter than the lane count and the size check in the table notices it.
    switch (v->type) {
      case XPL_FUNCARG_BOOL: out.push_back(static_cast<const uint8_t*>(v->data)[i]); break;
      case XPL_FUNCARG_INT:
      case XPL_FUNCARG_ADAPTINT: out.push_back(static_cast<const int32_t*>(v->data)[i]); break;
      case XPL_FUNCARG_REAL: out.push_back(static_cast<const double*>(v->data)[i]); break;
      default: break;
    }
  }
  return out;
}

// What one run left behind. The type stays XPL_FUNCARG_NONE when the checked name is not found in
// the code, the same value the table expects for a variable that nothing was assigned to.
struct Outcome {
  long rc = 0;
  XPL_FUNCARG_TYPE type = XPL_FUNCARG_NONE;  // of the checked variable
  std::vector<double> values;
};

/// Parses the function, binds `lanes` to its in-out argument "r" (when declared), runs it and
/// reads variable `check` back.
Outcome RunOne(const std::string& args, const std::string& locals,
           const std::vector<std::string>& expressions, std::vector<double> lanes,
           const wchar_t* check) {
  // The lanes arrive by value because the binding below hands their storage to the run, which
  // changes them. The table's own rows stay as written.
  Parsed p(Res(Function(args, locals, expressions)));
  auto* f = p.Unit<CXPLFunction>(6);
  Outcome out;
  if (!f) {
    ADD_FAILURE() << "function not kept";
    return out;
  }
  // The size of `lanes` sets the lane count even when the function has no argument to bind. That
  // is why a row with lanes {0, 0} and only a local variable expects its result twice.
  ArgSet arg(f->CreateFuncArg(static_cast<unsigned>(lanes.size())));
  if (!arg) {
    ADD_FAILURE() << "no argument set";
    return out;
  }
  // Only a function that was accepted and has exactly one in-out argument is bound. A refused
  // function goes on unbound to Run, whose return code is the thing being checked.
  if (f->GetArgCount() == 1 && f->GetStatus() == 0) {
    __XPLFUNCVAR bind;
    bind.type = XPL_FUNCARG_REAL;
    bind.data = lanes.data();
    // Variable indexes start at 1, with the in-out arguments first. The set refers to the vector's
    // storage, so `lanes` has to stay alive and unresized until the values are read back.
    EXPECT_EQ(0, arg->InitVarFromExternal(1, &bind));
  }
  // Values are read back even after a failure, because a run that stops midway keeps what it has
  // done. In the mixed condition row, lanes 0.2 and 0.9 end as 0.2 and 1.0: the first branch has
  // set its lane before the else branch fails on the boolean.
  out.rc = f->Run(arg.get());
  out.values = Values(*f, *arg, check);
  auto it = f->GetCode()->vars.find(check);
  if (it != f->GetCode()->vars.end()) out.type = arg->GetVar(it->second)->type;
  return out;
}

}  // namespace

// Each row is checked three ways: return code, type and lanes. The type needs its own check
// because Values turns everything into doubles, so an adapting integer 2 and a real 2.0 would look
// alike.
TEST(CXPLFuncExp, ExpressionTable) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::string args, locals;
    // One set may take several name and value pairs. In the literals row a is .5, b is 2e3 and d
    // is 12ab, and the sum 0.5 + 2000 + 12 = 2012.5 shows that 12ab is read as 12.
    std::vector<std::string> expressions;
    // Gives both the number of lanes and, for a function with one in-out argument, their starting
    // values. Without such an argument only the count matters.
    std::vector<double> lanes;
    const wchar_t* check;
    // Refusals found while parsing and failures met while running both arrive here, since Run
    // returns the refusal of a function that was not accepted.
    long rc;
    // A literal integer makes an adapting integer, while [int 1] makes a fixed one. Only the first
    // may turn real later: x set to 3 and then multiplied by 0.5 gives 1.5, but adding a fixed 1
    // to a real 2.5 fails with XPLR_FUNC_TYPE_REALMIX.
    XPL_FUNCARG_TYPE type;
    // Empty means that the variable is expected to hold no lanes at all, which differs from
    // holding zeros.
    std::vector<double> expect;
  };
  // In the masked cond row the lanes are -1, 0.5, 1.5 and 3. All start at 5; the if admits the
  // last three; 3 takes 2 and 1.5 takes 1; 0.5 meets no clause and gets 0, while -1 lies outside
  // the mask and keeps 5. The mod rows fix the sign to that of the dividend, and round takes
  // halves away from zero. Shifts by 40, division by zero and INT_MIN by -1 are undefined on C++
  // integers, so their results here are the language's own rule.
  const Case kCases[] = {
      {"set of an integer and a real makes a real", "", "[v]", {"[set v [add 1 2.5]]"}, {0, 0},
       L"v", 0, XPL_FUNCARG_REAL, {3.5, 3.5}},
      {"an integer variable and a real one do not unify", "", "[a b v]",
       {"[set a [int 1]]", "[set b 2.5]", "[set v [add a b]]"}, {0}, L"v",
       XPLR_FUNC_TYPE_REALMIX, XPL_FUNCARG_NONE, {}},
      {"a computation at top level computes nothing", "", "[v]", {"[add 1 2]"}, {0}, L"v", 0,
       XPL_FUNCARG_NONE, {}},
      {"an adapting integer turns real", "", "[x]", {"[set x 3]", "[set x [mul x 0.5]]"}, {0},
       L"x", 0, XPL_FUNCARG_REAL, {1.5}},
      {"if splits the lanes", "[r]", "", {"[if [gt r 0.5] [set r 1.0] [set r 0.0]]"},
       {0.2, 0.7}, L"r", 0, XPL_FUNCARG_REAL, {0.0, 1.0}},
      // The else branch would fail (a boolean into a real) if it were evaluated at all.
      {"a uniform condition runs only its branch", "[r]", "",
       {"[if [gt r 0.5] [set r 1.0] [set r true]]"}, {0.7, 0.9}, L"r", 0, XPL_FUNCARG_REAL,
       {1.0, 1.0}},
      {"a mixed condition runs both branches", "[r]", "",
       {"[if [gt r 0.5] [set r 1.0] [set r true]]"}, {0.2, 0.9}, L"r", XPLR_FUNC_COPY_TYPE,
       XPL_FUNCARG_REAL, {0.2, 1.0}},
      {"if without else gives zero to the other lanes", "[r]", "[v]",
       {"[set v [if [gt r 0.5] 7]]"}, {0.2, 0.9}, L"v", 0, XPL_FUNCARG_ADAPTINT, {0, 7}},
      {"cond takes lanes in order", "[r]", "[s]", {"[set s [cond [lt r 0] -1 [gt r 0] 1]]"},
       {-2, 3, 0}, L"s", 0, XPL_FUNCARG_ADAPTINT, {-1, 1, 0}},
      {"cond inside a masked branch", "[r]", "[s]",
       {"[set s 5]", "[if [gt r 0] [set s [cond [gt r 2] 2 [gt r 1] 1]]]"}, {-1, 0.5, 1.5, 3},
       L"s", 0, XPL_FUNCARG_ADAPTINT, {5, 0, 1, 2}},
      {"a real condition fails", "[r]", "", {"[if r [set r 1.0]]"}, {0.5}, L"r",
       XPLR_FUNC_COND_NOTBOOL, XPL_FUNCARG_REAL, {0.5}},
      {"mod 7 -3", "", "[v]", {"[set v [mod 7 -3]]"}, {0}, L"v", 0, XPL_FUNCARG_ADAPTINT, {1}},
      {"mod -7 3", "", "[v]", {"[set v [mod -7 3]]"}, {0}, L"v", 0, XPL_FUNCARG_ADAPTINT, {-1}},
      {"mod 7.5 2", "", "[v]", {"[set v [mod 7.5 2]]"}, {0}, L"v", 0, XPL_FUNCARG_REAL, {1.5}},
      {"round -2.5", "", "[v]", {"[set v [round -2.5]]"}, {0}, L"v", 0, XPL_FUNCARG_REAL, {-3}},
      {"round 2.5", "", "[v]", {"[set v [round 2.5]]"}, {0}, L"v", 0, XPL_FUNCARG_REAL, {3}},
      {"truncate -2.7", "", "[v]", {"[set v [truncate -2.7]]"}, {0}, L"v", 0, XPL_FUNCARG_REAL,
       {-2}},
      {"rsh -8 1", "", "[v]", {"[set v [rsh -8 1]]"}, {0}, L"v", 0, XPL_FUNCARG_ADAPTINT, {-4}},
      {"lsh 1 40", "", "[v]", {"[set v [lsh 1 40]]"}, {0}, L"v", 0, XPL_FUNCARG_ADAPTINT, {0}},
      {"rsh -1 40", "", "[v]", {"[set v [rsh -1 40]]"}, {0}, L"v", 0, XPL_FUNCARG_ADAPTINT, {-1}},
      {"log takes its base first", "", "[v]", {"[set v [log 2.0 8.0]]"}, {0}, L"v", 0,
       XPL_FUNCARG_REAL, {3}},
      {"a variable named like a built-in", "", "[min v]", {"[set min 2]", "[set v [min min 5]]"},
       {0}, L"v", 0, XPL_FUNCARG_ADAPTINT, {2}},
      {"div by zero gives 0", "", "[v]", {"[set v [div 1 0]]"}, {0}, L"v", 0,
       XPL_FUNCARG_ADAPTINT, {0}},
      {"mod by zero gives 0", "", "[v]", {"[set v [mod 1 0]]"}, {0}, L"v", 0,
       XPL_FUNCARG_ADAPTINT, {0}},
      {"INT_MIN div -1 gives 0", "", "[v]", {"[set v [div -2147483648 -1]]"}, {0}, L"v", 0,
       XPL_FUNCARG_ADAPTINT, {0}},
      {"INT_MIN mod -1 gives 0", "", "[v]", {"[set v [mod -2147483648 -1]]"}, {0}, L"v", 0,
       XPL_FUNCARG_ADAPTINT, {0}},
      {"int of NaN is 0", "[r]", "[v]", {"[set v [int r]]"}, {kNaN}, L"v", 0, XPL_FUNCARG_INT,
       {0}},
      {"int saturates", "[r]", "[v]", {"[set v [int [mul r 1e300]]]"}, {1}, L"v", 0,
       XPL_FUNCARG_INT, {2147483647}},
      {"literals: .5 2e3 TRUE 12ab", "", "[a b c d]",
       {"[set a .5 b 2e3 c TRUE d 12ab]", "[set a [add a b d]]"}, {0}, L"a", 0,
       XPL_FUNCARG_REAL, {2012.5}},
      {"comparison of untyped operands", "", "[a b v]", {"[set v [lt a b]]"}, {0}, L"v",
       XPLR_FUNC_LT_UNTYPED, XPL_FUNCARG_NONE, {}},
      {"int of a boolean", "", "[v]", {"[set v [int true]]"}, {0}, L"v", XPLR_FUNC_INT_OFBOOL,
       XPL_FUNCARG_NONE, {}},
      {"a nested expression as set target", "", "[v]", {"[set [add 1 2] 3]"}, {0}, L"v",
       XPLR_FUNC_SET_NESTEDTARGET, XPL_FUNCARG_NONE, {}},
      {"progn hands on its last value", "", "[v]", {"[set v [progn 1 2.5]]"}, {0}, L"v", 0,
       XPL_FUNCARG_REAL, {2.5}},
      {"a function named ADD is refused", "", "[v]", {"[set v 1]"}, {0}, L"v",
       XPLR_FUNC_NAME_BUILTIN, XPL_FUNCARG_NONE, {}},
      {"a tab inside an atom", "[r]", "", {"[set r [add r&#9;1.0]]"}, {0}, L"r",
       XPLR_FUNC_BADEXPRESSION, XPL_FUNCARG_NONE, {}},
      {"a line break inside an atom", "[r]", "", {"[set r\n1.0]"}, {0}, L"r",
       XPLR_FUNC_BADEXPRESSION, XPL_FUNCARG_NONE, {}},
      {"an empty expression", "[r]", "", {"[]"}, {0}, L"r", XPLR_FUNC_BADEXPRESSION,
       XPL_FUNCARG_NONE, {}},
      {"a name declared twice", "[r]", "[R]", {"[set r 1.0]"}, {0}, L"r",
       XPLR_FUNC_BADVARS_LOCAL, XPL_FUNCARG_NONE, {}},
      {"a bad in-out name", "[1r]", "", {"[set r 1.0]"}, {0}, L"r", XPLR_FUNC_BADVARS_INOUT,
       XPL_FUNCARG_NONE, {}},
      {"an arity the built-in refuses", "[r]", "", {"[set r]"}, {0}, L"r",
       XPLR_FUNC_BADEXPRESSION, XPL_FUNCARG_NONE, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row is picked by the capital letters ADD in its description. Another row with ADD in its
    // name would also take this path and be parsed under that function name.
    const bool builtinName = std::string(c.name).find("ADD") != std::string::npos;
    Outcome r;
    if (builtinName) {
      // This row needs a function name other than the default and a look at the log, so it does
      // not go through RunOne. Its type and values keep the defaults of Outcome, which match the
      // row's expectations.
      Parsed p(Res(Function(c.args, c.locals, c.expressions, "ADD")));
      auto* f = p.Unit<CXPLFunction>(6);
      // A function with a refused name is still kept as a unit, so that running it can report the
      // reason.
      ASSERT_NE(nullptr, f);
      ArgSet arg(f->CreateFuncArg(1));
      r.rc = f->Run(arg.get());
      EXPECT_EQ(std::vector<long>{c.rc}, p.Codes());  // logged once, with the unit
    } else {
      r = RunOne(c.args, c.locals, c.expressions, c.lanes, c.check);
    }
    EXPECT_EQ(c.rc, r.rc);
    EXPECT_EQ(c.type, r.type);
    // The sizes must agree before the lanes are compared by index. The loop moves on instead of
    // asserting, so one bad row does not hide the ones after it.
    if (c.expect.size() != r.values.size()) {
      ADD_FAILURE() << "lanes: " << r.values.size();
      continue;
    }
    for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_DOUBLE_EQ(c.expect[i], r.values[i]) << i;
  }
}

// The one name check the reader and the function editor share: a built-in's name is refused
// here too, not only by the post-parse.
TEST(CXPLFuncExp, FunctionNameCheck) {
  // The built-in names are matched without regard to case and as whole names: ADD and Min are
  // refused, addx passes. The other refusals each have their own code, for an empty name, a
  // leading digit and a character that is not allowed.
  struct Case {
    const wchar_t* name;
    long rc;
  } const kCases[] = {
      {L"", XPLR_FUNC_NAME_EMPTY},        {L"1x", XPLR_FUNC_NAME_DIGIT},
      {L"a-b", XPLR_FUNC_NAME_CHAR},      {L"add", XPLR_FUNC_NAME_BUILTIN},
      {L"ADD", XPLR_FUNC_NAME_BUILTIN},   {L"Min", XPLR_FUNC_NAME_BUILTIN},
      {L"_x1", 0},                        {L"addx", 0},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.rc, CXPLFunction::CheckFuncName(c.name))
        << '"' << std::string(c.name, c.name + wcslen(c.name)) << '"';
  // A null name gives the same answer as an empty one.
  EXPECT_EQ(XPLR_FUNC_NAME_EMPTY, CXPLFunction::CheckFuncName(nullptr));
}

TEST(CXPLFuncExp, ExternalBindingsAndLaneCap) {
  // The indexes run through the in-out arguments and then the locals: r is 1, g is 2, t is 3. So 4
  // is the first index past the variables in the table below.
  Parsed p(Res(Function("[r g]", "[t]", {"[set t 1]"})));
  auto* f = p.Unit<CXPLFunction>(6);
  ASSERT_NE(nullptr, f);
  // A lane count of zero or above the cap gives no set at all, so callers have to test the pointer
  // before binding or running.
  EXPECT_EQ(nullptr, f->CreateFuncArg(0));
  EXPECT_EQ(nullptr, f->CreateFuncArg(CXPLFunction::kMaxLanes + 1));
  ArgSet arg(f->CreateFuncArg(2));
  ASSERT_NE(nullptr, arg);
  double lanes[2] = {1, 2};
  __XPLFUNCVAR real;
  real.type = XPL_FUNCARG_REAL;
  real.data = lanes;
  // Copied from the real record so that only the type differs. The refusal can then come from
  // nothing but the type: adapting integers are not accepted from outside.
  __XPLFUNCVAR adapting = real;
  adapting.type = XPL_FUNCARG_ADAPTINT;
  struct Case {
    const char* name;
    unsigned index;
    const __XPLFUNCVAR* var;
    long rc;
  };
  const Case kCases[] = {
      {"an in-out argument", 1, &real, 0},
      {"a local variable", 3, &real, 0},
      {"past the variables", 4, &real, XPLR_FUNC_EXTERN_INDEX},
      {"no record", 1, nullptr, XPLR_FUNC_EXTERN_INDEX},
      {"an adapting integer", 2, &adapting, XPLR_FUNC_EXTERN_TYPE},
  };
  // The rows share one argument set, so the same array ends up bound to both r and t. The set is
  // not run afterwards, so the sharing has no effect on the results.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, arg->InitVarFromExternal(c.index, c.var));
  }
  EXPECT_EQ(DKR_INVALIDARG, f->Run(nullptr));
  // The set's release leaves the caller's lanes alone (the sanitizer build would catch a free).
}

// Cycles cannot arise from one pass over a part (a function sees only those read before it),
// but they can once a unit is registered before its post-parse, as an edit or a part read
// later does: both functions are registered first here.
TEST(CXPLFuncExp, CallCyclesAreRefused) {
  struct Def {
    long id;
    const wchar_t* name;
    const wchar_t* expression;
  };
  // `status` lists the expected GetStatus of each function in definition order. Its last entry is
  // also the code expected from Run for all functions of the row. With f and g calling each other,
  // f is post-parsed first and keeps status 0, g gets the cycle code, and running f still returns
  // that code because it calls g.
  struct Case {
    const char* name;
    std::vector<Def> defs;
    std::vector<long> status;
  };
  const Case kCases[] = {
      {"a function calling itself", {{1, L"f", L"[f x]"}}, {XPLR_FUNC_CALL_CYCLE}},
      {"two calling each other", {{1, L"f", L"[g x]"}, {2, L"g", L"[f x]"}},
       {0, XPLR_FUNC_CALL_CYCLE}},
      {"a chain without a cycle", {{1, L"g", L"[set x 2.0]"}, {2, L"f", L"[g x]"}}, {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parsed p(Res("<Fonts/>"));  // an empty part with its logging context
    CXPLBaseUnitCollection collection;
    collection.PreParse(&p.resource);
    std::vector<CXPLFunction*> fs;
    for (const Def& d : c.defs) {
      // The units are built by hand, since reading them from a part would post-parse them in the
      // usual order. The domain array holds the argument list and each range array holds one
      // expression.
      auto f = std::make_unique<CXPLFunction>();
      f->SetID(d.id);
      f->m_strName = d.name;
      f->m_pDomain = std::make_unique<DK_ARRAY>();
      f->m_pDomain->Parse(0, L"[x]");
      auto e = std::make_unique<DK_ARRAY>();
      e->Parse(0, d.expression);
      f->m_pRanges.push_back(std::move(e));
      f->PreParse(&collection);
      // The collection is given the raw pointer here, and ownership passes to m_pUnits two lines
      // on. Both uses of f.get() have to come before that move, which empties f.
      collection.RegisterBaseUnit(f.get());
      fs.push_back(f.get());
      collection.m_pUnits.push_back(std::move(f));
    }
    // This is a separate loop so that all functions are registered before the first is
    // post-parsed, which is what lets a call refer forward. A cycle does not fail PostParse
    // itself; it shows only in the status.
    for (CXPLFunction* f : fs) EXPECT_EQ(0, f->PostParse(&collection));
    double lanes[1] = {0};
    for (size_t i = 0; i < fs.size(); ++i) {
      EXPECT_EQ(c.status[i], fs[i]->GetStatus()) << i;
      ArgSet arg(fs[i]->CreateFuncArg(1));
      __XPLFUNCVAR bind;
      bind.type = XPL_FUNCARG_REAL;
      bind.data = lanes;
      ASSERT_EQ(0, arg->InitVarFromExternal(1, &bind));
      // The caller of a refused function stops at it instead of recursing.
      EXPECT_EQ(c.status.back(), fs[i]->Run(arg.get())) << i;
    }
    if (c.status.back() == 0) { EXPECT_EQ(2.0, lanes[0]); }
  }
}

// Through a composite unit's colour callback, which runs the registered runner with a budget
// of kXPLPixelFunctionBudget steps per entry.
TEST(CXPLFuncExp, RunnerHonoursBudgetAndSlices) {
  // The callback below reaches the interpreter through the registered runner, so registration has
  // to come first.
  XPLRegisterInteractive();
  // Each expression below takes two steps per lane ("set" and "add").
  const std::vector<std::string> shortOne = {"[set r [mul r 2]]", "[set r [add r 1]]"};
  // With two steps per expression, budget / 2 + 1 expressions need at least one step more than the
  // budget whether the constant is even or odd. For a budget of 10 that is 6 expressions and 12
  // steps.
  const std::vector<std::string> tooLong(kXPLPixelFunctionBudget / 2 + 1, "[set r [add r 1]]");
  struct Case {
    const char* name;
    std::vector<std::string> expressions;
    unsigned n;
    long rc;
  };
  const Case kCases[] = {
      {"within the budget, over several slices", shortOne, 10000, 0},
      {"longer than the budget", tooLong, 100, XPLR_FUNC_BUDGET},
  };
  for (const Case& c : kCases) {
    const unsigned n = c.n;
    SCOPED_TRACE(c.name);
    Parsed p(Res(Function("[r]", "", c.expressions)));
    auto* f = p.Unit<CXPLFunction>(6);
    ASSERT_NE(nullptr, f);
    // The overlong function must be accepted when parsed, so that the budget code can only come
    // from running it.
    ASSERT_EQ(0, f->GetStatus());
    std::vector<double> lanes(n);
    // Each lane starts as its own index, so a slice that was skipped or applied at the wrong
    // offset would change the result. The function gives 2r + 1: lane 0 ends at 1 and lane 9999 at
    // 19999.
    for (unsigned i = 0; i < n; ++i) lanes[i] = i;
    double* planes[1] = {lanes.data()};
    EXPECT_EQ(c.rc, CXPLCompositeGraphicUnit::ColorFuncCallBack(f, 0, planes, n));
    // After a stop on the budget only the code is checked; the contents of the lanes are left
    // open.
    if (c.rc == 0) {
      EXPECT_EQ(1.0, lanes[0]);
      EXPECT_EQ(2.0 * (n - 1) + 1, lanes[n - 1]);
    }
  }
}

TEST(CXPLFuncExp, ShadingDrawsThroughTheRegisteredRunner) {
  Parsed p(Res(RGBSpace() +
               "<Functions><Function ID='6' Name='invert'><InOutArgs>[r g b]</InOutArgs>"
               "<Expression>[set r [sub 1 r] g [sub 1 g] b [sub 1 b]]</Expression>"
               "</Function></Functions>"
               "<Shadings><AxialShd ID='1' StartPoint='0 0' EndPoint='30 0'><ColorSpace>4"
               "</ColorSpace><Function>6</Function><StartColor Value='[R 255 0 0]'/>"
               "<EndColor Value='[R 0 0 255]'/></AxialShd></Shadings>"));
  auto* axial = p.Unit<CXPLAxialShd>(1);
  ASSERT_NE(nullptr, axial);
  // The shading names its function by id, and this shows that the id was resolved to the unit read
  // before it.
  ASSERT_NE(nullptr, axial->GetFunction());
  // Registered after the parse and before the draw, because only drawing needs the runner.
  XPLRegisterInteractive();
  Page page(40, 40);
  axial->Draw(&page, __DK_MATRIX(), nullptr);
  // An assertion, since the first entry is read next. The function sees colours as fractions from
  // 0 to 1, so the start colour 255 0 0 has red 1 - 1 = 0 and blue 1 - 0 = 1, drawn as 255. The
  // end colour 0 0 255 swaps the two.
  ASSERT_EQ(1u, page.axial.size());
  EXPECT_EQ(0, page.axial[0].startColor.red);
  EXPECT_EQ(255, page.axial[0].startColor.blue);
  EXPECT_EQ(255, page.axial[0].endColor.red);
  EXPECT_EQ(0, page.axial[0].endColor.blue);
}
