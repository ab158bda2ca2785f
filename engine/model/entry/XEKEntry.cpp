// The start count and folders are plain globals: the entry points run on one thread before
// and after all other engine use. A failed start undoes every step it made.
#include "engine/model/entry/XEKEntry.h"

#include "engine/model/base/XPLResult.h"
#include "engine/xml/dom/CXMLDOMDocument.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sxc/CEosSXCStream.h"
#include "engine/xml/sxc/CSXCSAXReader.h"

#include <new>
#include <vector>

namespace {

int g_nXEKInitRef = 0;
CUnicodeString g_szResourceDir;
CUnicodeString g_szWorkingDir;
std::vector<XEK_START_HOOK> g_hooks;
// How many hooks, counted from the front of g_hooks, are started; StopHooks relies on it to stop
// just those.
size_t g_nStartedHooks = 0;

const XPLSXCReaderMakers kSXCMakers = {SXCNewReaderFromChecksum, SXCNewReaderFromSchemaStream,
                                       SXCNewReaderFromSchemaPath, SXCReaderChecksum};

// "/res" becomes "/res/", "/res/" stays as it is, and an empty folder stays empty instead of
// turning into the root.
CUnicodeString WithSlash(const wchar_t* folder) {
  CUnicodeString out(folder);
  if (!out.IsEmpty() && out.GetAt(out.Length() - 1) != L'/') out += L'/';
  return out;
}

// Stops hooks last to first and leaves the count at 0, so a second call does nothing.
void StopHooks() {
  while (g_nStartedHooks > 0) {
    const XEK_START_HOOK& hook = g_hooks[--g_nStartedHooks];
    if (hook.stop) hook.stop();
  }
}

}  // namespace

bool XEKAddStartHook(const XEK_START_HOOK& hook) {
  // Start runs the list once, so a hook added later would never be started. Refusing also keeps
  // the list from moving while the engine runs.
  if (g_nXEKInitRef > 0) return false;
  for (const XEK_START_HOOK& known : g_hooks) {
    if (known.start == hook.start && known.stop == hook.stop &&
        known.registerFace == hook.registerFace)
      return false;
  }
  g_hooks.push_back(hook);
  return true;
}

const wchar_t* XEKResourceFolder() {
  return g_nXEKInitRef > 0 ? g_szResourceDir.GetBufferOrNull() : nullptr;
}
const wchar_t* XEKWorkingFolder() {
  return g_nXEKInitRef > 0 ? g_szWorkingDir.GetBufferOrNull() : nullptr;
}
int XEKStartCount() { return g_nXEKInitRef; }

long XEK_Initialize(const wchar_t* resourceFolder, const wchar_t* workingFolder, const void*) {
  // A further start only counts; its folders are ignored and the first ones stay in force.
  if (g_nXEKInitRef >= 1) {
    ++g_nXEKInitRef;
    return 0;
  }
  g_nXEKInitRef = 0;
  if (!resourceFolder || !*resourceFolder) return XEKR_NO_RESOURCE_FOLDER;
  g_szResourceDir = WithSlash(resourceFolder);
  g_szWorkingDir = WithSlash(workingFolder);

  // Steps below this layer: binary XML streams and readers, the part schemas.
  SXCRegisterStreamMaker();
  CXPLParserContext::SetSXCReaderMakers(&kSXCMakers);
  XPLRegisterSchemaTrees();

  long rc = 0;
  // The count moves on only after a hook succeeds. If the third hook fails it is 2, so StopHooks
  // stops the second and then the first, but not the failed one. A hook without a start function
  // counts as started, and its stop still runs.
  for (g_nStartedHooks = 0; g_nStartedHooks < g_hooks.size(); ++g_nStartedHooks) {
    const XEK_START_HOOK& hook = g_hooks[g_nStartedHooks];
    if (hook.start && (rc = hook.start(g_szResourceDir.GetBuffer())) != 0) break;
  }
  // The parser comes last, so when it fails only the hooks have to be stopped.
  if (rc == 0 && CEosXMLParser::Initialize() != 1) rc = XEKR_XMLPARSER;
  if (rc != 0) {
    StopHooks();
    g_szResourceDir.Empty();
    return rc;
  }
  g_nXEKInitRef = 1;
  return 0;
}

long XEK_Destroy() {
  // A call without a matching start takes the count to -1; it is put back to 0 so that the next
  // start works normally.
  if (--g_nXEKInitRef < 0) {
    g_nXEKInitRef = 0;
    return XEKR_NOT_STARTED;
  }
  // After two starts the first call ends here, and the second one shuts down.
  if (g_nXEKInitRef > 0) return 0;
  g_szResourceDir.Empty();
  g_szWorkingDir.Empty();
  StopHooks();
  CEosXMLParser::Terminate();
  return 0;
}

long XEK_CreateKTVFFile(IXEKKTVFFile*& out) {
  if (g_nXEKInitRef < 1) return XEKR_NOT_STARTED;
  out = new (std::nothrow) CXPLKTVFFile(g_szResourceDir.GetBuffer(), g_szWorkingDir.GetBuffer());
  if (out) return 0;
  return DKR_OUTOFMEMORY;
}

long XEK_DestroyKTVFFile(IXEKKTVFFile* file) {
  if (!file) return DKR_INVALIDARG;
  delete file;
  return 0;
}

long XEK_DestoryKTVFFile(IXEKKTVFFile* file) { return XEK_DestroyKTVFFile(file); }

long XEK_RegisterFontFaceName(const wchar_t* faceName, const wchar_t* fontPath) {
  if (g_nXEKInitRef < 1) return XEKR_NOT_STARTED;
  const XEK_START_HOOK* catalogue = nullptr;
  for (const XEK_START_HOOK& hook : g_hooks) {
    // No break: when several hooks can register faces, the last one added wins.
    if (hook.registerFace) catalogue = &hook;
  }
  if (!catalogue) return XEKR_NOT_STARTED;
  if (!faceName || !*faceName || !fontPath || !*fontPath) return DKR_INVALIDARG;
  return catalogue->registerFace(faceName, fontPath) ? 0L : long{XEKR_FACE_REFUSED};
}
