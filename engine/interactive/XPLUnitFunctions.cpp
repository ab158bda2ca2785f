// What the page units need of document functions, which are defined here with the rest of the
// interactive content: shadings and composite units count a function's arguments, and run it
// over their colour planes through the pixel-function runner registered at start.
#include "engine/interactive/CXPLFuncExp.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/units/CXPLImageUnits.h"

namespace xpl_interactive {
unsigned XPLFunctionArgCount(const CXPLFunction* function) {
  return function ? function->GetArgCount() : 0;
}

CXPLFunction* XPLAsFunction(CXPLBaseUnit* unit) { return dynamic_cast<CXPLFunction*>(unit); }

// The planes are bound as the in-out arguments, without copying. The caller may ask for any
// number of entries: they run in slices, so no value of a run holds more than kSlice lanes,
// and the budget is shared by the slices.
long XPLRunPixelFunction(CXPLFunction* function, double** planes, unsigned planeCount,
                         unsigned count, uint64_t budget) {
  constexpr unsigned kSlice = 4096;
  if (!function || !planes || count == 0) return DKR_INVALIDARG;
  if (function->GetStatus()) return function->GetStatus();
  if (planeCount != function->GetArgCount()) return DKR_INVALIDARG;
  struct Release {
    void operator()(CXPLFuncArg* arg) const { CXPLFunction::ReleaseFuncArg(arg); }
  };
  for (unsigned start = 0; start < count; start += kSlice) {
    const unsigned lanes = std::min(kSlice, count - start);
    std::unique_ptr<CXPLFuncArg, Release> arg(function->CreateFuncArg(lanes));
    if (!arg) return DKR_OUTOFMEMORY;
    arg->SetStepBudget(budget);
    for (unsigned i = 0; i < planeCount; ++i) {
      __XPLFUNCVAR plane;
      plane.type = XPL_FUNCARG_REAL;
      plane.data = planes[i] + start;
      if (long rc = arg->InitVarFromExternal(i + 1, &plane)) return rc;
    }
    if (long rc = function->Run(arg.get())) return rc;
    budget = arg->GetStepBudget();
  }
  return 0;
}
}  // namespace xpl_interactive
