// PreferredLanguages: locale names from the environment turned into language tags.
#include "platform/foundation/preferredlanguages.h"

#include <cstdlib>

namespace qx {

namespace {

// "ja_JP.UTF-8@euro" -> "ja-JP"; "" for names that say no language.
std::string TagOf(std::string name) {
  size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  if (name.empty() || name == "C" || name == "POSIX") return "";
  for (char& c : name)
    if (c == '_') c = '-';
  return name;
}

// Appends the new tags of a colon list in order; null, for an unset variable, adds nothing.
void AddFrom(const char* list, std::vector<std::string>& out) {
  if (!list) return;
  std::string s(list);
  size_t start = 0;
  // For "ja:en" the pieces start at 0 and 3; start then becomes 6, past the size of 5, and the
  // loop ends.
  while (start <= s.size()) {
    size_t end = s.find(':', start);
    if (end == std::string::npos) end = s.size();
    std::string tag = TagOf(s.substr(start, end - start));
    bool seen = false;
    // Also compares tags from earlier calls, so LANG does not repeat a LANGUAGE entry.
    for (const std::string& t : out) seen = seen || t == tag;
    if (!tag.empty() && !seen) out.push_back(tag);
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> PreferredLanguages() {
  std::vector<std::string> out;
  AddFrom(std::getenv("LANGUAGE"), out);
  AddFrom(std::getenv("LANG"), out);
  // Keeps the list non-empty, which front() in FirstPreferredLanguage relies on.
  if (out.empty()) out.push_back("en");
  return out;
}

std::string FirstPreferredLanguage() { return PreferredLanguages().front(); }

}  // namespace qx
