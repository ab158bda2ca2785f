#include "engine/page/text/XPLTextStartHook.h"

#include "engine/page/text/CXPLTextDistiller.h"

#include <new>

namespace {

CXPLPageDistiller* MakeTextDistiller(CXPLPage* page, DK_RWLOCK_HANDLE pageLock) {
  return new (std::nothrow) CXPLTextDistiller(page, pageLock);
}

long Start(const wchar_t*) {
  // The page units sit below this layer: their pages select text through the maker it sets.
  XPLMakePageDistiller = MakeTextDistiller;
  return 0;
}

}  // namespace

XEK_START_HOOK XPLTextStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  return hook;
}
