// QXPath: the phone's folder layout rebuilt under the one data root.
#include "libs/tools/qxpath.h"

#include <string>

#include "platform/foundation/dataroot.h"

namespace {
std::string Home() { return qx::DataRoot() + "/"; }

// Expects a trailing slash: the last character is cut off for MakeDirs, and path is returned
// unchanged so that calls can nest.
std::string MadeDir(const std::string& path) {
  qx::MakeDirs(path.substr(0, path.size() - 1));
  return path;
}

std::string Product() { return MadeDir(MadeDir(Home() + "Documents/") + "rvq/"); }
}  // namespace

QXPath::QXPath(_DEF_TYPE type) {
  std::string p;
  switch (type) {
    case PATH_PRODUCT:
    case PATH_PRODUCT1:
    case PATH_PRODUCT2: p = Product(); break;
    case PATH_HOME: p = Home(); break;
    case PATH_BUNDLE: p = qx::BundleDir() + "/"; break;
    case PATH_CACHES: p = MadeDir(Home() + "Library/Caches/"); break;
    // On the phone these two were also kept out of device backups; Linux has no such mark.
    case PATH_DOWNLOAD: p = MadeDir(Product() + "download/"); break;
    case PATH_COURSEWARE: p = MadeDir(Product() + "download/courseware/"); break;
    // PATH_EMPTY ends up here: the path stays empty and no folder is created.
    default: break;
  }
  m_path = QXString(p.c_str());
}

QXPath::QXPath(const QXString& path) : m_path(path) {}

bool QXPath::AddDir(const QXString& dir) {
  // The conversion to const char* is not a const member, so it needs a copy of dir.
  QXString d(dir);
  std::string rel(static_cast<const char*>(d));
  if (rel.empty() || rel[0] == '/') return false;
  // Checks whole parts between slashes: "a/../b" is refused at pos 2, while "..x" passes.
  for (size_t pos = 0; pos <= rel.size();) {
    size_t next = rel.find('/', pos);
    if (next == std::string::npos) next = rel.size();
    if (rel.compare(pos, next - pos, "..") == 0 && next - pos == 2) return false;
    pos = next + 1;
  }
  // No separator is inserted, so m_path must already end with a slash: "x/" and "a/b/" give
  // "x/a/b/".
  QXString joined = m_path + dir;
  std::string full(static_cast<const char*>(joined));
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  qx::MakeDirs(full);
  m_path = joined;
  return true;
}
