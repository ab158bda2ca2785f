// The emoji code map: three-digit picture keys ("001" ...) to the bracketed codes that stand
// for them in message text. The board stores it under "FaceMap" each time one is made; text
// views read it from there, or from the bundle's "faceMap_ch.plist" before any board exists.
#pragma once
#include <map>
#include <string>

namespace qx::chat {

using FaceMap = std::map<std::string, std::string>;

/// The bundle's map; empty when the file is missing or is not a dictionary of strings
/// (entries that are not strings are skipped).
FaceMap LoadBundleFaceMap();
/// The user default "FaceMap" when it holds a value, else the bundle's map.
FaceMap LoadFaceMap();
/// Reads the bundle's map and stores it under "FaceMap"; answers what it stored.
FaceMap StoreBundleFaceMap();

/// The first key (in key order) whose value is `code`, or "".
std::string FaceKeyForCode(const FaceMap& map, const std::string& code);
/// Whether `code` is one of the map's values.
bool IsFaceCode(const FaceMap& map, const std::string& code);

}  // namespace qx::chat
