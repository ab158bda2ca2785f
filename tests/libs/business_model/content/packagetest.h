// The generated courseware packages the download tests use (make_packages.py, fixed seeds),
// made once per test process, and a walk over a folder tree.
#pragma once
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "tests/support/testenv.h"

namespace packagetest {

/// The folder holding the packages; empty when the script failed.
inline const std::string& Packages() {
  static qx::test::TempDir* dir = new qx::test::TempDir();  // lives for the process
  static const std::string made = [] {
    std::string cmd = "python3 -B '" + qx::test::SourceDir() +
                      "/tests/libs/business_model/content/make_packages.py' '" + dir->path() + "'";
    return std::system(cmd.c_str()) == 0 ? dir->path() : std::string();
  }();
  return made;
}

/// Every regular file below root, as paths relative to it.
inline void Files(const std::string& root, const std::string& rel, std::set<std::string>* out) {
  DIR* d = opendir((root + "/" + rel).c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string sub = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (lstat((root + "/" + sub).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) Files(root, sub, out);
    else out->insert(sub);
  }
  closedir(d);
}

inline std::set<std::string> Files(const std::string& root) {
  std::set<std::string> out;
  Files(root, "", &out);
  return out;
}

}  // namespace packagetest
