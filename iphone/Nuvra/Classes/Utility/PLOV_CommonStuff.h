// PLOV_CommonStuff: the e-book module's folder helpers over the data root's documents folder.
#pragma once
#include <string>

class PLOV_CommonStuff {
 public:
  /// The documents folder, DataRoot()/Documents, without a trailing slash.
  static std::string getAppDocumentPath();
  /// True when a file or folder exists at `path`.
  static bool isPathExist(const std::string& path);
  /// Creates the folder with its intermediate folders; true on success or when it exists.
  static bool createDir(const std::string& path);
};
