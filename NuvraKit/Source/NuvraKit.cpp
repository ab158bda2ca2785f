// The document engines arrive with the kit's later work; until then starting the kit means
// its folders and settings are in place, which is what every engine needs first.
#include "NuvraKit/Source/NuvraKit.h"

#include <unistd.h>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"

namespace {
bool g_started = false;
}

std::string NuvraKit::resourceFolder() { return qx::BundleDir() + "/NuvraKit.bundle"; }
std::string NuvraKit::temporaryFolder() { return qx::DataRoot() + "/tmp/NuvraKit"; }
std::string NuvraKit::settingsPath() { return qx::DataRoot() + "/NuvraKit/settings.txt"; }

bool NuvraKit::initialize() {
  g_started = false;
  std::string settingsDir = qx::DataRoot() + "/NuvraKit";
  if (!qx::MakeDirs(settingsDir) || !qx::MakeDirs(temporaryFolder())) return false;
  if (access(temporaryFolder().c_str(), W_OK) != 0) return false;
  std::string text;
  if (!qx::ReadWholeFile(settingsPath(), &text, 1 << 20)) {
    // First start: the kit's defaults, one setting a line.
    if (!qx::WriteFileAtomically(settingsPath(), "version\t1\nfontSize\t18\nlineSpacing\t1.5\n"))
      return false;
  }
  g_started = true;
  return true;
}

bool NuvraKit::isInitialized() { return g_started; }
