#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"

#include <sys/stat.h>

#include "platform/foundation/dataroot.h"

std::string PLOV_CommonStuff::getAppDocumentPath() { return qx::DataRoot() + "/Documents"; }

bool PLOV_CommonStuff::isPathExist(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool PLOV_CommonStuff::createDir(const std::string& path) { return qx::MakeDirs(path); }
