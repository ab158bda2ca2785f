// NuvraKitSetting: how the application changes the kit's reading settings (each call writes
// one or a few fields of the shared settings, read the next time the kit looks), registers
// default fonts with the engines, and lends the kit its book database.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "NuvraKit/Source/Setting/NuvraKitRecords.h"

struct sqlite3;

class NuvraKitSetting {
 public:
  /// Borrowed, never closed or freed: the application owns both for as long as it lends
  /// them. `database` is null when the file was missing or failed to open; each call replaces
  /// the pair of the call before and makes the kit's annotation store over it. The
  /// application calls this again (with another pair or none) before closing the connection.
  static void setDataBase(sqlite3* database, std::mutex* lock);

  /// The pair given last, read together so a kit thread never sees one call's connection
  /// with another call's lock. Null until the first call.
  struct Shared {
    sqlite3* database = nullptr;
    std::mutex* lock = nullptr;
  };
  static Shared dataBase();

  static void setAnimationType(int type);
  static void setViewHorizontalEnabled(bool enabled);
  static void setViewVerticalEnabled(bool enabled);
  static void setViewDirectionReverse(bool reverse);
  static void setViewPressPageLeftEnabled(bool enabled);
  static void setPagesBreakEnable(bool enabled);
  static void setPagesBreakInfo(const std::vector<long long>& info);
  static void setViewDegree(float degree);
  static void setViewDegreeByGesture(bool enabled);
  static void setViewScale(float scale);
  /// Also the page size.
  static void setViewBoundryRect(const qx::ui::Rect& rect);
  static void setViewLayout(int layout);
  static void setBackground(const NuvraKitViewBackground& background);
  static void setHyphenationLanguage(int language);
  /// Nothing without a path. Otherwise the Chinese default face and its file; a non-empty face
  /// is registered with the document engine and the PDF engine.
  static void setGBKFont(const std::string& faceName, const std::optional<std::string>& path);
  /// As setGBKFont for the Latin default face, registered with the document engine only.
  static void setAnsiFont(const std::string& faceName, const std::optional<std::string>& path);
  static void setLineSpacing(float spacing);
  static void setParaSpacing(float spacing);
  static void setTextAlginType(int type);
  static void setFirstLineIndent(float indent);
  static void setBlankLineStrategyType(int type);
  static void setCatalogFilePath(const std::string& path);
  static void setSelectTextImagePath(const std::string& path);
  static void setMagicGlassImagePath(const std::string& path);
  static void setHighlightStyle(const NuvraKitAnnObjectStyle& style);
  static void setDeletelineStyle(const NuvraKitAnnObjectStyle& style);
  static void setUnderlineStyle(const NuvraKitAnnObjectStyle& style);
  static void setFreehandStyle(const NuvraKitAnnObjectStyle& style);
};
