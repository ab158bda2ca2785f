// NuvraKit: the reader kit's entry point. initialize() starts the kit's three engines once per
// process (the document engine, the PDF engine, the EPUB kit), registers with them the default
// fonts of the settings, and lets them find every font fontconfig knows when a book first names
// a face they do not hold; destroy() stops them again.
#pragma once
#include <string>

/// The engines' plain entry points, replaceable so that tests can make one start fail.
struct NuvraKitEngineEntries {
  long (*xekInitialize)(const wchar_t*, const wchar_t*, const void*);
  long (*xekDestroy)();
  long (*xekRegisterFontFaceName)(const wchar_t*, const wchar_t*);
  long (*dpkInitialize)(const wchar_t*, const void*, const void*);
  long (*dpkDestroy)();
  long (*dpkRegisterFontFaceName)(const wchar_t*, const wchar_t*);
  long (*epkInitialize)(const wchar_t*, const wchar_t*, const void*);
  long (*epkDestroy)();
};

class NuvraKit {
 public:
  static std::string version();  // "NuvraKit v1.0.0"

  /// Main thread, once at launch. Makes the shared settings and starts the kit with the
  /// resource bundle and the working folder (made 0700). YES when every engine started or
  /// the kit had started already.
  static bool initialize();
  /// The start-up itself. The kit counts as started only when all three engines started; when
  /// one fails, those that did start are stopped again, so a later call retries from scratch.
  static bool initializeXEK(const std::string& resourceFolder, const std::string& workingDir);
  /// Registers one face of every font family with the document engine, under the family
  /// font's Chinese or English full name where it has one and is not a symbol font, else
  /// under its PostScript name.
  static void registerUIFonts();
  /// Stops the engines the kit started (nothing when it has not started).
  static void destroyXEK();
  /// Drops the shared settings and the shared director, then destroyXEK().
  static void destroy();
  static bool isInitialized();

  /// The bundle "NuvraKitResources.bundle" ending in "/": QX_KIT_RESOURCE_DIR (the build's
  /// assembled bundle) or the one in BundleDir(); "" when absent.
  static std::string resourceFolder();
  static std::string temporaryFolder();  // DataRoot()/tmp/NuvraKit

  static NuvraKitEngineEntries defaultEngineEntries();
  static void setEngineEntries(const NuvraKitEngineEntries& entries);
};
