#include "engine/page/text/XPLTextStartHook.h"

#include "engine/page/text/CXPLText.h"
#include "engine/page/text/CXPLTextDistiller.h"
#include "engine/page/units/CXPLGraphicRef.h"

#include <new>

namespace {

CXPLPageDistiller* MakeTextDistiller(CXPLPage* page, DK_RWLOCK_HANDLE pageLock) {
  return new (std::nothrow) CXPLTextDistiller(page, pageLock);
}

bool TextPaintFlags(const CXPLBaseUnit* unit, bool& fill, bool& stroke) {
  const auto* text = static_cast<const CXPLText*>(unit);
  fill = text->GetFill();
  stroke = text->GetStroke();
  return true;
}

long TextCreatePath(CXPLBaseUnit* unit, IDKOutputPath* path, const __DK_MATRIX& matrix) {
  return static_cast<CXPLText*>(unit)->CreatePath(path, matrix);
}

long Start(const wchar_t*) {
  // The page units sit below this layer: their pages select text, and their clips outline
  // text areas, through what it sets.
  XPLMakePageDistiller = MakeTextDistiller;
  XPLTextPaintFlags = TextPaintFlags;
  XPLTextCreatePath = TextCreatePath;
  return 0;
}

}  // namespace

XEK_START_HOOK XPLTextStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  return hook;
}
