// Shared by the text engine's tests and benchmark: the books txt_books.py writes (once per
// process), the kit started over the build's resource bundle, and a laid-out page helper.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTFlow.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"
#include "tests/support/testenv.h"

namespace txt_test {

/// The generated books; `novelMb` above 0 adds big-gbk.txt of about that size.
inline const std::string& Books(double novelMb = 0) {
  static qx::test::TempDir* dir = new qx::test::TempDir();
  static std::string made;
  const std::string want = novelMb > 0 ? "big" : "small";
  if (made != want && made != "big") {
    std::string cmd = "python3 -B " + qx::test::SourceDir() +
                      "/tests/NuvraKit/Source/Scene/DocEngine/TXT/txt_books.py " + dir->path();
    if (novelMb > 0) cmd += " --novel-mb " + std::to_string(novelMb);
    if (qx::test::RunCommand(cmd, nullptr) == 0) made = want;
  }
  return dir->path();
}

inline std::string Book(const std::string& name) { return Books() + "/" + name; }

/// Starts the kit once per process with its fonts, and makes plain-text books openable.
inline bool StartKit() {
  static bool started = [] {
    static qx::test::TempDir* root = new qx::test::TempDir();
    qx::SetDataRoot(root->path());
    const char* bin = std::getenv("QX_BINARY_DIR");
    std::string bundle = std::string(bin ? bin : ".") + "/NuvraKitResources.bundle";
    setenv("QX_KIT_RESOURCE_DIR", bundle.c_str(), 1);
    QXKSettingData::destroy();
    bool ok = NuvraKit::initialize();
    QXKTXTEngine::registerMaker();
    return ok;
  }();
  return started;
}

/// The settings a test starts from: no margins, the defaults otherwise.
inline void ResetSettings() {
  QXKSettingData::change([](QXKSettingValues& v) {
    v.nMarginX = 0;
    v.nMarginY = 0;
    v.firstLineIndent = 2.0f;
    v.textColor.reset();
    v.backgroundColor.reset();
  });
}

/// An engine with `book` open, settings applied as the controller applies them.
inline std::unique_ptr<QXKTXTEngine> Open(const std::string& path) {
  auto engine = std::make_unique<QXKTXTEngine>();
  if (engine->openBookfromPath(path) != QXKOpenOK) return nullptr;
  engine->updateBookSettings();
  return engine;
}

/// The page at `start` laid out for a view of w x h points.
inline std::unique_ptr<QXKTXTDocPageData> PageAt(QXKTXTEngine* engine, int start, double w,
                                                 double h) {
  auto page = std::make_unique<QXKTXTDocPageData>();
  page->rcPage = qx::ui::Rect(0, 0, w, h);
  if (!engine->layoutPageAt(page.get(), start)) return nullptr;
  return page;
}

/// A phone screen of scale 2 with the kit started and the settings reset; the screen goes back
/// to its default after each test.
class PhoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qx::ui::Screen::usePhone(true, 2);
    qx::ui::Device::reset();
    ASSERT_TRUE(StartKit());
    ResetSettings();
  }
  void TearDown() override { qx::ui::Screen::reset(); }
};

}  // namespace txt_test
