/*
 * Gives the engine's start-up three callbacks around one global catalogue,
 * g_pXEKSystemFontManager. Start registers the font engine and makes the catalogue if there is
 * none, RegisterFace adds a face to it, and Stop deletes it.
 */
#include "engine/model/font/XPLFontStartHook.h"

#include "engine/font/CFontManager.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/font/CXPLFontEngineImpl.h"

namespace {

long Start(const wchar_t* resourceFolder) {
  XPLRegisterFontEngine();
  if (!g_pXEKSystemFontManager) {
    auto* catalogue = static_cast<CFontManager*>(IFontManager::CreateFontManager(0));
    if (!catalogue) return DKR_OUTOFMEMORY;
    catalogue->InitTrueTypeFontInfo(resourceFolder, true);
    g_pXEKSystemFontManager = catalogue;
  }
  return 0;
}

void Stop() {
  delete g_pXEKSystemFontManager;
  // Null again, so that RegisterFace refuses from here on and a later Start builds a new
  // catalogue.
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
