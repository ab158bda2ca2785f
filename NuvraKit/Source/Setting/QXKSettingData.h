// QXKSettingData: every reading setting of the kit in one shared set, made on first use with
// defaults for the device (pad or phone, screen scale).
//
// Engines read settings on outline, page-break and drawing threads while the main thread
// changes them, so a reader never looks at the live set: it takes a snapshot (an immutable
// set shared by pointer) and a writer publishes a whole new set in one atomic swap.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NuvraKit/Source/Setting/NuvraKitRecords.h"

struct QXKSettingValues {
  std::string defaultAnsiFontFileName;  // face names
  std::string defaultGBFontFileName;
  std::string defaultAnsiFontFilePath;
  std::string defaultGBFontFilePath;
  int appDPI = 0;       // pixels per inch of fixed-page rendering and buffer sizing
  float dScale = 1.0f;  // reading scale of reflowed layout
  qx::ui::Rect boundryRect;
  qx::ui::Size pageSize;
  int viewLayoutType = 0;  // 2 and 3: two half-width pages
  int nMarginX = 0, nMarginY = 0;  // points, reflowed and plain-text pages
  float lineSpace = 1.0f;
  float paraSpace = 0.5f;
  float firstLineIndent = 2.0f;
  int textAlign = 3;
  int nHyphenationLanguage = 1;
  int blanklineStrategy = 0;
  bool bEnableHorizontalPage = true;
  bool bEnableVerticalPage = false;
  bool bDirectionReverse = false;
  bool bEnablePageLelf = false;
  int animationType = 0;
  float viewDegree = 0.0f;
  bool bEnableAjustLightDegreeByGesture = false;
  bool bNightMode = false;
  std::optional<qx::ui::Color> backgroundColor;
  qx::ui::ImagePtr backgroundImage;
  bool bStretch = false;
  std::optional<qx::ui::Color> textColor;
  int imageMapType = 0;  // kept for the application; nothing in the kit reads it
  bool bEnablePagesBreak = false;
  std::vector<long long> pagesBreakInfo;  // start of every page
  std::string directoryOfCatalog;
  std::string selectTextImagePath;
  std::string selectMagicGlassImagePath;
  std::optional<NuvraKitAnnObjectStyle> highlightStyle, underlineStyle, deletelineStyle,
      freehandStyle;
  // Kept for the views; the kit itself never reads them back.
  int zoomLevels = 4;
  float zoomAmount = 0.5f;
  bool bShowShadows = true;
  float contentInset = 4.0f;

  /// The view rectangle and, with it, the page size.
  void setBoundryRect(const qx::ui::Rect& rect) {
    boundryRect = rect;
    pageSize = rect.size;
  }
  /// An empty table, or one whose first entry is -1, means none.
  bool hasPagesBreakInfo() const { return !pagesBreakInfo.empty() && pagesBreakInfo[0] != -1; }
};

class QXKSettingData {
 public:
  using Snapshot = std::shared_ptr<const QXKSettingValues>;

  /// The current set, made with the device's defaults on first use. Any thread; the set never
  /// changes under the caller.
  static Snapshot sharedSetting();
  /// Copies the current set, lets `edit` change the copy and publishes it. Writers are
  /// serialised; a snapshot taken before keeps the old values. Main thread by convention.
  static void change(const std::function<void(QXKSettingValues&)>& edit);
  /// Drops the shared set; the next use makes a fresh one with defaults.
  static void destroy();

  /// The kit's resource folder, ending in "/", or "" when the bundle is missing.
  static std::string resourceFolder();
  /// Defaults for the device as the UI layer reports it now.
  static QXKSettingValues defaults();
};
