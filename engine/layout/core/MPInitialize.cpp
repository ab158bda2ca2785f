// The library's global state. Start and stop take no lock: callers run them on one thread,
// before and after any processor work.
#include "engine/layout/core/MPInitialize.h"

#include "engine/layout/core/CGuessLanguage.h"
#include "engine/layout/core/MPCodeConvert.h"

#include <linebreak.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

int g_nMPInitRef = 0;
std::unique_ptr<std::wstring> g_szMPResourceDir;

bool IsExistingAbsoluteDir(const std::wstring& dir) {
  if (dir.empty() || dir[0] != L'/') return false;
  std::unique_ptr<char[]> narrow(WCharToChar(dir.c_str(), MP_MULTIBYTE_SYSTEM));
  if (!narrow) return false;
  struct stat st;
  return stat(narrow.get(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int MP_Initialize(const wchar_t* resourceDir) {
  if (g_nMPInitRef > 0) {
    ++g_nMPInitRef;
    return 1;  // started (a flag, not a result code)
  }
  g_nMPInitRef = 0;
  // libunibreak's tables are process-wide; filling them per processor would race.
  static std::once_flag s_lineBreakOnce;
  std::call_once(s_lineBreakOnce, [] { init_linebreak(); });
  if (!g_szMPResourceDir) {
    if (!resourceDir) return 0;
    std::wstring dir(resourceDir);
    if (!IsExistingAbsoluteDir(dir)) return 0;
    if (dir.back() != L'/') dir += L'/';
    g_szMPResourceDir = std::make_unique<std::wstring>(std::move(dir));
  }
  CGuessLanguage::Initialize();  // without the data every guess is "zh"; the start still holds
  ++g_nMPInitRef;
  return 1;  // started (a flag, not a result code)
}

int MP_Destroy() {
  --g_nMPInitRef;
  if (g_nMPInitRef < 0) {
    g_nMPInitRef = 0;
    return 0;
  }
  if (g_nMPInitRef == 0) {
    g_szMPResourceDir.reset();
    CGuessLanguage::Destroy();
  }
  return 1;  // stopped (a flag, not a result code)
}

const wchar_t* MPGetResourceDir() {
  return g_szMPResourceDir ? g_szMPResourceDir->c_str() : nullptr;
}

int MPGetInitRef() { return g_nMPInitRef; }
