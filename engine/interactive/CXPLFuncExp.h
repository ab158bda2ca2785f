// The expression language of document functions: parsed expression nodes, the values a run
// works on (every value a vector of lanes of one type) and the argument set of one run.
// Shadings and composite units run functions over their colour samples, one lane per sample.
#pragma once
#include "engine/interactive/XPLInteractiveResult.h"
#include "engine/base/DKValueText.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CXPLFunction;
class CXPLFuncArg;
class CXPLResource;
class CXPLFuncExp;
struct __XPL_BASICFUNCARGINFO;
struct XPLFunctionCode;

/// The type of a value's lanes.
typedef int XPL_FUNCARG_TYPE;
enum : int {
  XPL_FUNCARG_NONE = 0,     // no value yet
  XPL_FUNCARG_BOOL = 1,     // one byte, 0 or 1
  XPL_FUNCARG_INT = 2,      // int32_t
  XPL_FUNCARG_REAL = 3,     // double
  XPL_FUNCARG_ADAPTINT = 4, // int32_t that turns real when combined with reals
  XPL_FUNCARG_PENDING = 5,  // a lazy operand, evaluated when first asked for
};

/// One operand of an expression as parsed.
struct __XPLEXPARG {
  enum Kind : int { BOOL = 1, REAL = 3, INT = 4, EXPRESSION = 5, VARIABLE = 6 };
  int kind = 0;
  union {
    bool b;
    double d;
    int32_t i;
    const CXPLFuncExp* exp;  // owned by the function's nested list
    unsigned index;          // 1-based variable index
  } value{};
};

/// A value of a run. A caller binds its own arrays with type 1, 2 or 3 and data pointing at
/// lane-count entries (CXPLFuncArg::InitVarFromExternal); the run never frees or retypes them.
struct __XPLFUNCVAR {
  XPL_FUNCARG_TYPE type = XPL_FUNCARG_NONE;
  void* data = nullptr;
  const __XPLEXPARG* source = nullptr;  // the literal or pending expression not yet produced
  bool external = false;
};

/// What an expression is evaluated in: the argument set, the values handed to a called
/// function (none at top level; [0] is the call's result) and the lanes that count (null: all).
struct __XPLFUNCARGEX {
  CXPLFuncArg* args = nullptr;
  const std::vector<__XPLFUNCVAR*>* passed = nullptr;
  __XPLFUNCVAR* mask = nullptr;
  unsigned depth = 0;  // user-function calls under way
};

/// Orders names without regard to ASCII letter case.
struct CXPLFuncCmpWStrNoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

/// One expression node: a built-in or a user function applied to its operands.
class CXPLFuncExp {
 public:
  /// Builds the node from a parsed array against the function's variables and resource;
  /// nested lists go to code.nested. 0, or the code of the first fault (no node then).
  static long Create(XPLFunctionCode& code, const DK_ARRAY& array,
                     std::unique_ptr<CXPLFuncExp>& out);
  /// Evaluates into result (null: computed for its effects only).
  long Run(__XPLFUNCARGEX& ctx, __XPLFUNCVAR* result) const;

  const CXPLFunction* GetCalled() const { return m_pCalled; }
  const __XPL_BASICFUNCARGINFO* GetBuiltIn() const { return m_pBuiltIn; }
  const std::vector<__XPLEXPARG>& GetArgs() const { return m_args; }

 private:
  long RunBuiltIn(__XPLFUNCARGEX& ctx, std::vector<__XPLFUNCVAR*>& vals) const;
  long RunIf(__XPLFUNCARGEX& ctx, std::vector<__XPLFUNCVAR*>& vals) const;
  long RunCond(__XPLFUNCARGEX& ctx, std::vector<__XPLFUNCVAR*>& vals) const;
  long RunSet(__XPLFUNCARGEX& ctx, std::vector<__XPLFUNCVAR*>& vals) const;

  const CXPLFunction* m_pCalled = nullptr;            // borrowed from the resource
  const __XPL_BASICFUNCARGINFO* m_pBuiltIn = nullptr; // the process-wide table's entry
  std::vector<__XPLEXPARG> m_args;
};

/// The argument set of a function's runs: index 0, the declared in-out arguments and local
/// variables, then a stack of temporaries. Owns every lane array that is not external.
class CXPLFuncArg {
 public:
  CXPLFuncArg(const CXPLFunction* function, unsigned lanes, size_t variables);
  ~CXPLFuncArg();
  CXPLFuncArg(const CXPLFuncArg&) = delete;
  CXPLFuncArg& operator=(const CXPLFuncArg&) = delete;

  /// Binds the caller's lanes to a variable (see __XPLFUNCVAR). 0, XPLR_FUNC_EXTERN_INDEX,
  /// XPLR_FUNC_EXTERN_TYPE or XPLR_FUNC_EXTERN_NOSLOT.
  long InitVarFromExternal(unsigned index, const __XPLFUNCVAR* var);
  /// Lane-steps later runs may take before they stop with XPLR_FUNC_BUDGET; unlimited at first.
  void SetStepBudget(uint64_t steps) { m_nBudget = steps; }
  uint64_t GetStepBudget() const { return m_nBudget; }

  unsigned GetLaneCount() const { return m_nLanes; }
  size_t GetVarCount() const { return m_nVarCount; }
  __XPLFUNCVAR* GetVar(size_t index) const {
    return index < m_vars.size() ? m_vars[index].get() : nullptr;
  }
  const CXPLFunction* GetFunction() const { return m_pFunction; }

  // Used by the evaluator.
  size_t TempDepth() const { return m_vars.size(); }
  /// A new untyped temporary; null without memory.
  __XPLFUNCVAR* PushTemp();
  /// Frees the temporaries above depth.
  void PopTemps(size_t depth);
  /// Gives the value lane storage (8 bytes a lane, so a type change reuses it); false
  /// without memory.
  bool EnsureLanes(__XPLFUNCVAR* var);
  /// Takes `steps` from the budget; false when it is spent.
  bool Charge(uint64_t steps);

 private:
  void FreeLanes(__XPLFUNCVAR* var);

  const CXPLFunction* m_pFunction;
  unsigned m_nLanes;
  size_t m_nVarCount;
  uint64_t m_nBudget = UINT64_MAX;
  std::vector<std::unique_ptr<__XPLFUNCVAR>> m_vars;
};

/// What a function's post-parse builds from its texts.
struct XPLFunctionCode {
  CXPLResource* resource = nullptr;  // borrowed: where called functions are looked up
  std::map<std::wstring, unsigned, CXPLFuncCmpWStrNoCase> vars;  // name to 1-based index
  std::vector<std::unique_ptr<CXPLFuncExp>> top;
  std::vector<std::unique_ptr<CXPLFuncExp>> nested;
};

/// Reads a literal operand; 0 with arg filled, or XPLR_FUNC_EXP_BADLITERAL.
long XPLParseFuncLiteral(const wchar_t* text, __XPLEXPARG& arg);
