#include "NuvraKit/Source/Shared/QXKStrings.h"

#include <map>
#include <memory>
#include <mutex>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/bundle.h"

std::string QXKLocalizedString(const std::string& key) {
  // One bundle per folder keeps each parsed table cached even when a test switches folders.
  static std::mutex mu;
  static auto* bundles = new std::map<std::string, std::unique_ptr<qx::Bundle>>;
  std::string folder = QXKSettingData::resourceFolder();
  if (!folder.empty()) {
    qx::Bundle* kit = nullptr;
    {
      std::lock_guard<std::mutex> lock(mu);
      auto& slot = (*bundles)[folder];
      if (!slot) slot = std::make_unique<qx::Bundle>(folder);
      kit = slot.get();
    }
    // A sentinel fallback tells "no entry" from an entry whose text equals the key.
    static const std::string kMissing(1, '\x01');
    std::string text = kit->LocalizedString(key, kMissing);
    if (text != kMissing) return text;
  }
  return qx::Bundle::Main().LocalizedString(key);
}
