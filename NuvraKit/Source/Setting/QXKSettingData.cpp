// The shared set lives in a shared_ptr swapped with the atomic shared_ptr operations; a writer
// mutex only keeps two writers from losing one another's change.
#include "NuvraKit/Source/Setting/QXKSettingData.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"

namespace {

std::shared_ptr<const QXKSettingValues> g_shared;  // accessed only through std::atomic_*
std::mutex g_writer;

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QXKSettingData::Snapshot Current() {
  QXKSettingData::Snapshot s = std::atomic_load(&g_shared);
  if (s) return s;
  std::lock_guard<std::mutex> g(g_writer);
  s = std::atomic_load(&g_shared);
  if (!s) {
    s = std::make_shared<const QXKSettingValues>(QXKSettingData::defaults());
    std::atomic_store(&g_shared, s);
  }
  return s;
}

}  // namespace

std::string QXKSettingData::resourceFolder() {
  // The build assembles the bundle outside the source tree; tests and scripts/run name it.
  const char* assembled = std::getenv("QX_KIT_RESOURCE_DIR");
  std::string folder = assembled && *assembled ? std::string(assembled)
                                               : qx::BundleDir() + "/NuvraKitResources.bundle";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return IsDir(folder) ? folder + "/" : std::string();
}

QXKSettingValues QXKSettingData::defaults() {
  QXKSettingValues v;
  std::string resources = resourceFolder();
  if (!resources.empty()) {
    v.defaultAnsiFontFilePath = resources + "/Resource/DefaultFonts/" + "DroidSerif-Regular.ttf";
    v.defaultGBFontFilePath = resources + "/Resource/DefaultFonts/" + "DroidSansFallback.ttf";
  }
  v.defaultAnsiFontFileName = "DefaultAnsiFontName";
  v.defaultGBFontFileName = "DefaultGBKFontName";
  std::string bundle = resources.empty() ? qx::BundleDir() + "/NuvraKitResources.bundle/" : resources;
  v.selectTextImagePath = bundle + "BookView_ChangeSelectText.png";
  v.selectMagicGlassImagePath = bundle + "BookView_Glass.png";

  double scale = qx::ui::Screen::scale();
  if (!(scale > 0)) scale = 1;
  if (qx::ui::Device::isPad()) {
    v.appDPI = static_cast<int>(std::floor(scale * 132));
    v.nMarginX = 40;
    v.nMarginY = 50;
    v.lineSpace = 1.5f;
    v.paraSpace = 1.0f;
  } else {
    v.appDPI = static_cast<int>(std::floor(scale * 163));
    v.nMarginX = 10;
    v.nMarginY = 15;
    v.lineSpace = 1.0f;
    v.paraSpace = 0.5f;
  }

  // A folder that cannot be made is stored all the same; the catalogue reports it when used.
  std::string userData = qx::DataRoot() + "/Library/UserData";
  qx::MakeDirs(userData);
  v.directoryOfCatalog = userData + "/Outlines";
  qx::MakeDirs(v.directoryOfCatalog);
  return v;
}

QXKSettingData::Snapshot QXKSettingData::sharedSetting() { return Current(); }

void QXKSettingData::change(const std::function<void(QXKSettingValues&)>& edit) {
  Snapshot base = Current();
  std::lock_guard<std::mutex> g(g_writer);
  base = std::atomic_load(&g_shared);
  auto next = std::make_shared<QXKSettingValues>(base ? *base : defaults());
  edit(*next);
  std::atomic_store(&g_shared, Snapshot(std::move(next)));
}

void QXKSettingData::destroy() {
  std::lock_guard<std::mutex> g(g_writer);
  std::atomic_store(&g_shared, Snapshot());
}
