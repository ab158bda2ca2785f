// The packages the fixture scripts of this folder write, each script run once per build,
// and a test base that opens one of them.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "tests/support/testenv.h"

namespace units_test {

/// The path of package `name` written by `script` (a script of tests/engine/page/units, or
/// one of another folder named relative to it). Each script runs once for all test processes
/// of the build, so the package is read only: a test that saves works on a copy.
inline std::string FixturePackage(const std::string& script, const std::string& name) {
  static std::mutex lock;
  static auto* made = new std::map<std::string, std::string>();  // kept to the end
  std::lock_guard<std::mutex> guard(lock);
  std::string& dir = (*made)[script];
  if (dir.empty()) {
    const std::string src = qx::test::SourceDir();
    const std::string path = src + "/tests/engine/page/units/" + script;
    const std::string folder = path.substr(0, path.rfind('/'));
    std::string stem = path.substr(folder.size() + 1);
    stem = stem.substr(0, stem.rfind('.'));
    // The scripts build on the package writer and may import the scripts beside them.
    std::vector<std::string> inputs = {src + "/tests/engine/model/ktvf_fixtures.py",
                                       src + "/tools/pkgcheck/pkgcheck.py",
                                       src + "/tools/pkgcheck/clusters.py",
                                       src + "/tools/pkgcheck/pkgformat.py"};
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string entry = e->d_name;
        if (entry.size() > 3 && entry.compare(entry.size() - 3, 3, ".py") == 0)
          inputs.push_back(folder + "/" + entry);
      }
      closedir(d);
      std::sort(inputs.begin(), inputs.end());  // the hash must not hang on the listing order
    }
    dir = qx::test::SharedFixtureDir(stem, "python3 -B " + qx::test::ShellQuote(path), inputs);
  }
  return dir + "/" + name;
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
