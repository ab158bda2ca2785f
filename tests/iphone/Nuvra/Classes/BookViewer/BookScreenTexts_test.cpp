// Every "STRING_" key the book screens and the reader kit name in their sources has a text: a
// key without one shows as an empty title or button (the screens' tables default to "") or as
// the key itself (the kit's). The screens and the kit's main-bundle look-ups read the
// application's table; the kit's own look-ups read the kit's table first, then the application's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/foundation/bundle.h"

namespace {

namespace fs = std::filesystem;

struct Use {
  std::string key;
  std::string file;
  bool appTable;  // looked up in the application's table only
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The keys named in the sources under `dir`. A look-up through LocalizedStringOrEmpty, or
// through a screen's Text helper (both the main bundle's), must find the application's table.
std::vector<Use> KeysUnder(const fs::path& dir, bool screens) {
  static const std::regex kKey("\"(STRING_[A-Z0-9_]*)\"");
  static const std::regex kMainCall("(LocalizedStringOrEmpty|\\bText)\\(\\s*\"(STRING_[A-Z0-9_]*)\"");
  std::vector<Use> uses;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string text = Read(entry.path());
    std::set<std::string> main;
    for (std::sregex_iterator it(text.begin(), text.end(), kMainCall), end; it != end; ++it)
      main.insert((*it)[2]);
    for (std::sregex_iterator it(text.begin(), text.end(), kKey), end; it != end; ++it) {
      const std::string key = (*it)[1];
      uses.push_back({key, entry.path().string(), screens || main.count(key) > 0});
    }
  }
  return uses;
}

bool Has(const qx::Bundle& table, const std::string& key) {
  // A key that ends in "_" is a prefix the code completes with a number.
  if (key.back() == '_') return table.FindLocalizedString(key + "1").has_value();
  return table.FindLocalizedString(key).has_value();
}

TEST(BookScreenTexts, EveryKeyTheCodeAsksForHasAText) {
  const fs::path src = QX_SOURCE_DIR;
  const qx::Bundle app((src / "iphone/Resources").string());
  const qx::Bundle kit((src / "NuvraKit/Source/Resources").string());
  ASSERT_TRUE(app.FindLocalizedString("STRING_BACK").has_value());
  ASSERT_TRUE(kit.FindLocalizedString("STRING_READING_ANNOTATION_TOOL_SEARCH").has_value());

  std::vector<Use> uses = KeysUnder(src / "iphone/Nuvra", true);
  const std::vector<Use> kitUses = KeysUnder(src / "NuvraKit/Source", false);
  uses.insert(uses.end(), kitUses.begin(), kitUses.end());
  ASSERT_GT(uses.size(), 40u);
  std::set<std::string> missing;
  for (const Use& u : uses) {
    if (u.key == "STRING_") continue;  // a prefix test, not a key
    const bool found = Has(app, u.key) || (!u.appTable && Has(kit, u.key));
    if (!found) missing.insert(u.key + (u.appTable ? " (application table)" : "") + " in " + u.file);
  }
  for (const std::string& m : missing) ADD_FAILURE() << "no text for " << m;
}

}  // namespace
