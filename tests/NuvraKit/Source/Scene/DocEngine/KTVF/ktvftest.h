// Shared by the KTVF engine's tests: the reader books ktvf_fixtures.py writes (once per
// process), the kit started over the build's resource bundle, and an engine with a book open
// on a phone or a pad.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFixed.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"
#include "tests/support/testenv.h"

namespace ktvf_test {

inline const std::string& Books() {
  static qx::test::TempDir* dir = new qx::test::TempDir();
  static bool made = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                              "/tests/engine/model/ktvf_fixtures.py " +
                                              dir->path() + " --reader",
                                          nullptr) == 0;
  (void)made;
  return dir->path();
}

inline std::string Book(const std::string& name) { return Books() + "/" + name; }

/// Starts the kit once per process; the factory then makes KTVF engines.
inline bool StartKit() {
  static bool started = [] {
    static qx::test::TempDir* root = new qx::test::TempDir();
    qx::SetDataRoot(root->path());
    const char* bin = std::getenv("QX_BINARY_DIR");
    std::string bundle = std::string(bin ? bin : ".") + "/NuvraKitResources.bundle";
    setenv("QX_KIT_RESOURCE_DIR", bundle.c_str(), 1);
    QXKSettingData::destroy();
    return NuvraKit::initialize();
  }();
  return started;
}

/// An engine made by the factory with `name` open, or null.
inline std::unique_ptr<QXKKTVFEngine> Open(const std::string& name) {
  std::unique_ptr<QXKDocEngine> made = QXKDocEngine::createEngineWithType(QXKDocKTVF);
  auto* engine = dynamic_cast<QXKKTVFEngine*>(made.get());
  if (!engine || engine->openBookfromPath(Book(name)) != QXKOpenOK) return nullptr;
  made.release();
  return std::unique_ptr<QXKKTVFEngine>(engine);
}

/// A request for a page shown in a view of w x h points.
inline QXKKTVFDocPageData Page(int number, double w, double h) {
  QXKKTVFDocPageData page;
  page.nPageNumber = number;
  page.rcPage = qx::ui::Rect(0, 0, w, h);
  return page;
}

class KtvfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKit());
    qx::ui::Screen::usePhone(true, 2);
  }
  void TearDown() override { qx::ui::Screen::reset(); }
};

}  // namespace ktvf_test
