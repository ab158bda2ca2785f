// The database pair is replaced under a mutex of its own, never under the database lock it
// hands out, so a kit thread in the middle of a statement never blocks the application giving
// a new pair. Settings go through QXKSettingData's whole-set swap.
#include "NuvraKit/Source/NuvraKitSetting.h"

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/model/entry/XEKEntry.h"
#include "platform/pdf/dpk.h"

namespace {

// Guards g_pair alone, and only while its two pointers are written or copied; no other function of
// the kit is called while it is held.
std::mutex g_pairMutex;
NuvraKitSetting::Shared g_pair;

using Values = QXKSettingValues;

// The setters below capture their arguments by reference, so an edit has to have run by the time
// change returns; one kept for later would read dead arguments.
template <typename F>
void Change(F edit) {
  QXKSettingData::change(edit);
}

// The two wide strings belong to this function. Both engines are handed the same buffers, which
// are released through the builder's own deleteWChar once the last registration is done; a new
// early return in between would leak them.
void RegisterFace(const std::string& face, const std::string& path, bool withPdf) {
  wchar_t* wface = QXKDocEngineBuilder::NSStringToWCharArray(face);
  wchar_t* wpath = QXKDocEngineBuilder::NSStringToWCharArray(path);
  XEK_RegisterFontFaceName(wface, wpath);
  if (withPdf) DPK_RegisterFontFaceName(wface, wpath);
  QXKDocEngineBuilder::deleteWChar(wface);
  QXKDocEngineBuilder::deleteWChar(wpath);
}

}  // namespace

// The inner block ends the hold on g_pairMutex before the store is made. Passing null for both
// takes the previous pair back.
void NuvraKitSetting::setDataBase(sqlite3* database, std::mutex* lock) {
  {
    std::lock_guard<std::mutex> g(g_pairMutex);
    g_pair.database = database;
    g_pair.lock = lock;
  }
  // Kept outside the block because std::mutex is not recursive: code reached from here that asked
  // dataBase() for the pair would otherwise hang.
  QXKDataBase::createDatabase(database, lock);
}

// The result is a copy, so a later setDataBase does not alter it. Ask again for each piece of work
// instead of keeping it, and take the pair's own lock before using the connection.
NuvraKitSetting::Shared NuvraKitSetting::dataBase() {
  std::lock_guard<std::mutex> g(g_pairMutex);
  return g_pair;
}

// The edit names the one field to change; the rest of the set carries over.
void NuvraKitSetting::setAnimationType(int type) { Change([&](Values& v) { v.animationType = type; }); }
void NuvraKitSetting::setViewHorizontalEnabled(bool enabled) {
  Change([&](Values& v) { v.bEnableHorizontalPage = enabled; });
}
void NuvraKitSetting::setViewVerticalEnabled(bool enabled) {
  Change([&](Values& v) { v.bEnableVerticalPage = enabled; });
}
void NuvraKitSetting::setViewDirectionReverse(bool reverse) {
  Change([&](Values& v) { v.bDirectionReverse = reverse; });
}
void NuvraKitSetting::setViewPressPageLeftEnabled(bool enabled) {
  Change([&](Values& v) { v.bEnablePageLelf = enabled; });
}
void NuvraKitSetting::setPagesBreakEnable(bool enabled) {
  Change([&](Values& v) { v.bEnablePagesBreak = enabled; });
}
void NuvraKitSetting::setPagesBreakInfo(const std::vector<long long>& info) {
  // Replaces the whole table, nothing is merged; an empty vector clears it.
  Change([&](Values& v) { v.pagesBreakInfo = info; });
}
void NuvraKitSetting::setViewDegree(float degree) { Change([&](Values& v) { v.viewDegree = degree; }); }
void NuvraKitSetting::setViewDegreeByGesture(bool enabled) {
  Change([&](Values& v) { v.bEnableAjustLightDegreeByGesture = enabled; });
}
void NuvraKitSetting::setViewScale(float scale) { Change([&](Values& v) { v.dScale = scale; }); }
void NuvraKitSetting::setViewBoundryRect(const qx::ui::Rect& rect) {
  // Goes through the set's own method and not a plain field, since the page size has to follow the
  // rectangle.
  Change([&](Values& v) { v.setBoundryRect(rect); });
}
void NuvraKitSetting::setViewLayout(int layout) { Change([&](Values& v) { v.viewLayoutType = layout; }); }
void NuvraKitSetting::setBackground(const NuvraKitViewBackground& b) {
  // All six fields go in one edit, so a reader cannot meet the new background with the old text
  // colour, as six separate edits would allow.
  Change([&](Values& v) {
    v.backgroundColor = b.bacgroundColor;
    v.textColor = b.textColor;
    v.imageMapType = b.imageMapType;
    v.backgroundImage = b.bacgroundImage;
    v.bStretch = b.isStretch;
    v.bNightMode = b.isNightMode;
  });
}
void NuvraKitSetting::setHyphenationLanguage(int language) {
  Change([&](Values& v) { v.nHyphenationLanguage = language; });
}

void NuvraKitSetting::setGBKFont(const std::string& faceName,
                                 const std::optional<std::string>& path) {
  // Only a missing path stops here, leaving the previous face and file in force.
  if (!path) return;
  Change([&](Values& v) {
    v.defaultGBFontFileName = faceName;
    v.defaultGBFontFilePath = *path;
  });
  // The settings are written before the engines are told. An empty face is still stored with its
  // path, but there is no name to register it under.
  if (!faceName.empty()) RegisterFace(faceName, *path, true);
}

void NuvraKitSetting::setAnsiFont(const std::string& faceName,
                                  const std::optional<std::string>& path) {
  if (!path) return;
  Change([&](Values& v) {
    v.defaultAnsiFontFileName = faceName;
    v.defaultAnsiFontFilePath = *path;
  });
  // The false keeps this face out of the PDF engine; the rest runs as in setGBKFont.
  if (!faceName.empty()) RegisterFace(faceName, *path, false);
}

void NuvraKitSetting::setLineSpacing(float spacing) { Change([&](Values& v) { v.lineSpace = spacing; }); }
void NuvraKitSetting::setParaSpacing(float spacing) { Change([&](Values& v) { v.paraSpace = spacing; }); }
void NuvraKitSetting::setTextAlginType(int type) { Change([&](Values& v) { v.textAlign = type; }); }
void NuvraKitSetting::setFirstLineIndent(float indent) {
  Change([&](Values& v) { v.firstLineIndent = indent; });
}
void NuvraKitSetting::setBlankLineStrategyType(int type) {
  Change([&](Values& v) { v.blanklineStrategy = type; });
}
void NuvraKitSetting::setCatalogFilePath(const std::string& path) {
  Change([&](Values& v) { v.directoryOfCatalog = path; });
}
void NuvraKitSetting::setSelectTextImagePath(const std::string& path) {
  Change([&](Values& v) { v.selectTextImagePath = path; });
}
void NuvraKitSetting::setMagicGlassImagePath(const std::string& path) {
  Change([&](Values& v) { v.selectMagicGlassImagePath = path; });
}
// The style is replaced whole. Highlight, strike-through, underline and freehand each have a field
// of their own, so changing one leaves the other three.
void NuvraKitSetting::setHighlightStyle(const NuvraKitAnnObjectStyle& style) {
  Change([&](Values& v) { v.highlightStyle = style; });
}
void NuvraKitSetting::setDeletelineStyle(const NuvraKitAnnObjectStyle& style) {
  Change([&](Values& v) { v.deletelineStyle = style; });
}
void NuvraKitSetting::setUnderlineStyle(const NuvraKitAnnObjectStyle& style) {
  Change([&](Values& v) { v.underlineStyle = style; });
}
void NuvraKitSetting::setFreehandStyle(const NuvraKitAnnObjectStyle& style) {
  Change([&](Values& v) { v.freehandStyle = style; });
}
