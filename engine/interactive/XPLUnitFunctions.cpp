// What the page units need to know of functions, which are defined here with the rest of the
// interactive content: shadings and composite units only look them up and count their
// arguments before handing them to the pixel-function runner.
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/page/units/CXPLFillUnits.h"

namespace xpl_interactive {
unsigned XPLFunctionArgCount(const CXPLFunction* function) {
  if (!function || !function->m_pDomain) return 0;
  DK_ARRAY args = *function->m_pDomain;
  if (args.Kind() == 2) {
    const wchar_t* text = *function->m_pDomain;
    if (text) args.Parse(0, text);
  }
  return args.Kind() == 1 ? static_cast<unsigned>(args.Size()) : 0;
}

CXPLFunction* XPLAsFunction(CXPLBaseUnit* unit) { return dynamic_cast<CXPLFunction*>(unit); }
}  // namespace xpl_interactive
