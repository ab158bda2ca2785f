#include "engine/page/text/XPLTextStartHook.h"

#include "engine/page/text/CFontManager.h"
#include "engine/page/text/CXPLTextDistiller.h"

#include <new>

namespace {

CFontManager* g_pTextCatalogue = nullptr;  // the one this hook made, while it is installed

CXPLPageDistiller* MakeTextDistiller(CXPLPage* page, DK_RWLOCK_HANDLE pageLock) {
  return new (std::nothrow) CXPLTextDistiller(page, pageLock);
}

long Start(const wchar_t* resourceFolder) {
  // The page units sit below this layer: their pages select text through the maker it sets.
  XPLMakePageDistiller = MakeTextDistiller;
  if (g_pXEKSystemFontManager) return 0;  // someone else's catalogue stays
  g_pTextCatalogue = new (std::nothrow) CFontManager();
  if (!g_pTextCatalogue) return DKR_OUTOFMEMORY;
  if (const long rc = g_pTextCatalogue->LockResult()) {
    delete g_pTextCatalogue;
    g_pTextCatalogue = nullptr;
    return rc;
  }
  g_pTextCatalogue->InitTrueTypeFontInfo(resourceFolder, true);
  g_pXEKSystemFontManager = g_pTextCatalogue;
  return 0;
}

void Stop() {
  // The font hook stops first and deletes whatever catalogue is installed.
  if (g_pXEKSystemFontManager == g_pTextCatalogue) {
    delete g_pTextCatalogue;
    g_pXEKSystemFontManager = nullptr;
  }
  g_pTextCatalogue = nullptr;
}

}  // namespace

XEK_START_HOOK XPLTextStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  hook.stop = Stop;
  return hook;
}
