#include "engine/model/font/XPLFontStartHook.h"

#include "engine/font/IFontManager.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/font/CXPLFontEngineImpl.h"

namespace {

long Start(const wchar_t*) {
  XPLRegisterFontEngine();
  if (!g_pXEKSystemFontManager) g_pXEKSystemFontManager = IFontManager::CreateFontManager(0);
  if (g_pXEKSystemFontManager) return 0;
  return DKR_OUTOFMEMORY;
}

void Stop() {
  delete g_pXEKSystemFontManager;
  g_pXEKSystemFontManager = nullptr;
}

bool RegisterFace(const wchar_t* face, const wchar_t* path) {
  if (!g_pXEKSystemFontManager) return false;
  DK_FONTFACEREC rec;
  rec.faceName = face;
  rec.fontPath = path;
  return g_pXEKSystemFontManager->AddFaceInFamily(rec);
}

}  // namespace

XEK_START_HOOK XPLFontStartHook() {
  XEK_START_HOOK hook;
  hook.start = Start;
  hook.stop = Stop;
  hook.registerFace = RegisterFace;
  return hook;
}
