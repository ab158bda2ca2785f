#include "NuvraKit/Source/Scene/DocView/Selection/QXKKitStrings.h"

#include <memory>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/bundle.h"

std::string QXKKitString(const std::string& key) {
  // The bundle keeps its tables once read; keep one per resource folder (tests move it).
  static std::string folder;
  static std::unique_ptr<qx::Bundle> bundle;
  const std::string now = QXKSettingData::resourceFolder();
  if (now.empty()) return key;
  if (!bundle || folder != now) {
    folder = now;
    bundle = std::make_unique<qx::Bundle>(now);
  }
  return bundle->LocalizedString(key);
}
