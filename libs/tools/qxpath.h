// QXPath: the application's well-known folders under the data root (the product folder
// "rvq/" in the documents folder, home, bundle, caches, downloads), created when missing.
#pragma once
#include "libs/tools/qxstring.h"

/// Folder paths end with "/". The layout below the data root (qx::DataRoot()):
///   home       <root>/
///   documents  <root>/Documents/        product folder <root>/Documents/rvq/
///   caches     <root>/Library/Caches/
///   downloads  <root>/Documents/rvq/download/ and .../download/courseware/
/// The bundle is qx::BundleDir()/. Any thread.
class QXPath {
 public:
  enum _DEF_TYPE : int {
    PATH_PRODUCT = 0,      // 0, 1 and 2 all name the product folder
    PATH_PRODUCT1 = 1,
    PATH_PRODUCT2 = 2,
    PATH_HOME = 3,
    PATH_BUNDLE = 4,
    PATH_CACHES = 5,
    PATH_DOWNLOAD = 6,
    PATH_EMPTY = 7,
    PATH_COURSEWARE = 8,
  };

  explicit QXPath(_DEF_TYPE type);
  explicit QXPath(const QXString& path);

  /// Appends dir (ending with "/") and creates the folder with its missing parents. Refuses
  /// (false, path unchanged) an absolute dir or one with a ".." part, so names from users or
  /// servers cannot leave the folder.
  bool AddDir(const QXString& dir);
  const QXString& String() const { return m_path; }

 private:
  QXString m_path;
};
