#pragma once

#include <string>

/// The kit's user-visible text for a "STRING_" key: the kit bundle's table first (the
/// folder QXKSettingData::resourceFolder() names at the time of the call), then the
/// application's main bundle, else the key itself. Any thread.
std::string QXKLocalizedString(const std::string& key);
