// Level picture families and the badge cap.
#include "iphone/Classes/QXLevelPictures.h"

namespace qx_level {

namespace {
// Unlit and lit picture of each band of five levels.
const char* const kFamilies[5][2] = {
    {"balloon", "balloonHig"}, {"bike", "bikeHig"}, {"car", "carHig"},
    {"plane", "planeHig"},     {"rocket", "rocketHig"},
};
}  // namespace

const char* ImageName(int level, int slot) {
  if (level < kLowest || level > kHighest || slot < 1 || slot > kSlots) return nullptr;
  const int band = (level - 1) / 5, lit = level % 5;
  return kFamilies[band][(lit == 0 || slot <= lit) ? 1 : 0];
}

std::string BadgeText(int count) {
  if (count <= 0) return "";
  return count > 99 ? "99" : std::to_string(count);
}

}  // namespace qx_level
