// The packages the fixture scripts of this folder write, each script run once per test binary,
// and a test base that opens one of them.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "tests/support/testenv.h"

namespace units_test {

/// The path of package `name` written by `script` (a script of tests/engine/page/units).
inline std::string FixturePackage(const std::string& script, const std::string& name) {
  static std::mutex lock;
  static auto* made = new std::map<std::string, qx::test::TempDir*>();  // kept to the end
  std::lock_guard<std::mutex> guard(lock);
  qx::test::TempDir*& dir = (*made)[script];
  if (!dir) {
    dir = new qx::test::TempDir();
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/page/units/" + script + " " + dir->path(),
                                      &out))
        << out;
  }
  return *dir / name;
}

/// The path of fixture `name` ("units.ktvf", "pages.ktvf", "levels.ktvf").
inline std::string UnitsFixture(const std::string& name) {
  return FixturePackage("units_fixtures.py", name);
}

/// A test over one fixture package: the engine started on temporary folders, the package and
/// its document open; both closed at the end.
class PackageTest : public ::testing::Test {
 protected:
  /// Call through ASSERT_NO_FATAL_FAILURE.
  void OpenPackage(const std::string& path) {
    auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
    ASSERT_EQ(0, XEK_Initialize(wide(res_.path()).c_str(), wide(work_.path()).c_str()));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    file_ = static_cast<CXPLKTVFFile*>(file);
    ASSERT_EQ(0, file_->Open(wide(path).c_str(), 0));
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
  }
  void TearDown() override {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
    while (XEKStartCount() > 0) XEK_Destroy();
  }

  qx::test::TempDir res_, work_;
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

}  // namespace units_test
