/*
 * Counts starts and stops of the kit under one mutex and keeps the first start's folders as UTF-8
 * and as wide strings. Only the start that raises the count from zero does real work, and only the
 * stop that brings it back to zero undoes it. Creating a book checks the last first-start result
 * rather than the count, so it also works before any start and after the final stop.
 */
#include "engine/epub/EPKEntry.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <new>

#include "engine/base/DKCodeConvert.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEPKBook.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "engine/structure/XPLStructureStartHook.h"

namespace {
std::mutex g_lock;
int g_starts = 0;
long g_startResult = 0;  // of the last first start; books are refused while it is not 0
std::string g_resources, g_working;
std::wstring g_resourcesW, g_workingW;

// Takes each wchar_t as a whole code point, so a surrogate pair becomes two U+FFFD. Null gives an
// empty string.
std::string Narrow(const wchar_t* w) {
  std::string out;
  for (; w && *w; ++w) {
    char32_t c = static_cast<char32_t>(*w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    DKAppendUTF8(out, static_cast<uint32_t>(c));
  }
  return out;
}

// Makes each parent in turn: "/a/b" tries "/a", then "/a/b". EEXIST also comes back for a plain
// file, so the closing stat decides whether the path really is a folder.
bool MakeFolder(const std::string& path) {
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      part = path.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long FirstStart(const wchar_t* resourceFolder, const wchar_t* workingFolder) {
  std::string resources = Narrow(resourceFolder);
  if (resources.empty()) return EKR_INVALIDARG;
  std::string working = Narrow(workingFolder);
  if (!working.empty() && !MakeFolder(working)) return DKR_FAILED;
  // Runs with g_lock held and before the folders are stored. The mutex is not recursive, so
  // nothing called from here may use the folder getters below.
  if (!CEKBaseBook::Init()) {
    // Dropped again so that a later start builds them anew rather than repeat this answer.
    CEKBaseBook::UnInit();
    return DKR_FAILED;
  }
  // Stored only once every step has passed, so a failed start leaves the folders empty.
  g_resources = resources;
  g_working = working;
  g_resourcesW = resourceFolder;
  g_workingW = working.empty() ? std::wstring() : std::wstring(workingFolder);
  return EKR_OK;
}
}  // namespace

long EPK_Initialize(const wchar_t* resourceFolder, const wchar_t* workingFolder, const void*) {
  std::lock_guard<std::mutex> hold(g_lock);
  // A repeated start ignores its arguments; the first start's folders stay in force.
  if (g_starts > 0) {
    ++g_starts;
    return 0;
  }
  g_startResult = FirstStart(resourceFolder, workingFolder);
  if (g_startResult == EKR_OK) g_starts = 1;
  return g_startResult;
}

long EPK_Destroy() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_starts == 0) return EKR_KIT_NOTSTARTED;
  if (--g_starts == 0) {
    CEKBaseBook::UnInit();
    g_resources.clear();
    g_working.clear();
    g_resourcesW.clear();
    g_workingW.clear();
  }
  return 0;
}

IEPKBook* EPK_CreateFile(const wchar_t* path) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_startResult != EKR_OK) return nullptr;
  }
  return new (std::nothrow) CEPKBook(path);
}

long EPK_DeleteFile(IEPKBook* book) {
  delete book;
  return 0;
}

int EPKStartCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_starts;
}
std::string EPKResourceFolder() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_resources;
}
std::string EPKWorkingFolder() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_working;
}
std::wstring EPKResourceFolderW() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_resourcesW;
}
std::wstring EPKWorkingFolderW() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_workingW;
}

void EPKAddEngineStartHooks() {
  XEKAddStartHook(DKOutputSystemStartHook());
  XEKAddStartHook(MPEngineStartHook());
  XEKAddStartHook(XPLTextStartHook());
  XEKAddStartHook(XPLFontStartHook());
  XEKAddStartHook(XPLStructureStartHook());
  XEKAddStartHook(XEKEPubHelperStartHook());
  XEKAddStartHook(XPLEditingStartHook());
}
