/*
 * Picks the document kind from the text after the path's last dot, folded to lower case, without
 * opening the file.
 */
#include "NuvraKit/Source/NuvraKitDocType.h"

#include <algorithm>
#include <cctype>

#include "NuvraKit/Source/Shared/QXKDocPageData.h"

int NuvraKitDocType::getDocTypefromPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // For "a.b/c" dot is 1 and slash is 3, so the dot belongs to the folder.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kUnknown;
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == "ktvf") return QXKDocKTVF;
  if (ext == "txt") return QXKDocTXT;
  if (ext == "epub") return QXKDocEPUB;
  if (ext == "pdf") return QXKDocPDF;
  return kUnknown;
}
