// QXLevelPictures: the five level pictures and the count badge text shared by the side menu
// and the personal centre, so both show a level and a count the same way.
#pragma once
#include <string>

namespace qx_level {

constexpr int kLowest = 1;
constexpr int kHighest = 25;
constexpr int kSlots = 5;

/// The picture of slot 1..5 for a level: each band of five levels has its own family, the
/// first (level mod 5) slots lit and all five on a band's last level. Null for a level
/// outside 1..25 or a slot outside 1..5: the caller keeps what it shows.
const char* ImageName(int level, int slot);

/// "" for a count of 0 or less (no badge), the count up to 99, "99" above.
std::string BadgeText(int count);

}  // namespace qx_level
