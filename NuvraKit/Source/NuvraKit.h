// NuvraKit: the reader kit's entry point. initialize() prepares the kit's settings and its
// working folders (the kit's resource bundle and a temporary folder) before any scene opens.
#pragma once
#include <string>

class NuvraKit {
 public:
  /// Main thread. Answers whether the kit started: its settings are readable and its
  /// temporary folder exists. Calling it again re-checks and answers the same way.
  static bool initialize();
  static bool isInitialized();

  /// Working folders, valid after a successful initialize.
  static std::string resourceFolder();  // BundleDir()/NuvraKit.bundle (may be absent)
  static std::string temporaryFolder();  // DataRoot()/tmp/NuvraKit
  static std::string settingsPath();     // DataRoot()/NuvraKit/settings.txt
};
