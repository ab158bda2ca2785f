// The emoji code map's loading: the user default first, as the board stores it there.
#include "iphone/Classes/Common/FaceView/FaceMap.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/userdefaults.h"

namespace qx::chat {

namespace {
constexpr const char* kDefaultsKey = "FaceMap";
constexpr size_t kMapFileLimit = 1u << 20;  // the map is a few kilobytes
}  // namespace

FaceMap LoadBundleFaceMap() {
  FaceMap map;
  std::string path = Bundle::Main().PathForResource("faceMap_ch", "plist");
  PlistValue root;
  if (path.empty() || !ReadPlistFile(path, &root, kMapFileLimit) || root.type != PlistValue::kDict) {
    // All three failures give the same empty map, so callers cannot tell a missing file from a
    // malformed one.
    return map;
  }
  for (const auto& [key, value] : root.entries) {
    if (value.type == PlistValue::kString) map[key] = value.text;
  }
  return map;
}

FaceMap LoadFaceMap() {
  UserDefaults& d = UserDefaults::Standard();
  // Presence decides, not content: a stored value is used as it stands and the bundle is not
  // consulted.
  if (d.Has(kDefaultsKey)) return d.GetStringMap(kDefaultsKey);
  return LoadBundleFaceMap();
}

FaceMap StoreBundleFaceMap() {
  FaceMap map = LoadBundleFaceMap();
  UserDefaults::Standard().SetStringMap(kDefaultsKey, map);
  return map;
}

std::string FaceKeyForCode(const FaceMap& map, const std::string& code) {
  // A linear scan in key order: if "001" and "002" share a code, "001" is returned.
  for (const auto& [key, value] : map) {
    if (value == code) return key;
  }
  return std::string();
}

bool IsFaceCode(const FaceMap& map, const std::string& code) {
  // Leans on "" meaning not found, so a code filed under an empty key would count as unknown.
  return !FaceKeyForCode(map, code).empty();
}

}  // namespace qx::chat
