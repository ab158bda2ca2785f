// The kit's own texts: the strings of its resource bundle, the key itself when the bundle or
// the entry is missing.
#pragma once
#include <string>

std::string QXKKitString(const std::string& key);
