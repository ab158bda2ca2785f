/*
 * Checks how the environment becomes an ordered list of language tags. A guard saves LANGUAGE and
 * LANG, each case then sets or unsets both, and the full list and its first entry are compared
 * with the expected ones.
 */
#include "platform/foundation/preferredlanguages.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct EnvGuard {
  EnvGuard() {
    for (int i = 0; i < 2; ++i) {
      const char* v = std::getenv(kNames[i]);
      // Set but empty is not the same as unset, so presence is kept apart from the text for the
      // destructor.
      had[i] = v != nullptr;
      if (v) saved[i] = v;
    }
  }
  ~EnvGuard() {
    for (int i = 0; i < 2; ++i) {
      if (had[i]) setenv(kNames[i], saved[i].c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[2] = {"LANGUAGE", "LANG"};
  bool had[2];
  std::string saved[2];
};

TEST(PreferredLanguagesTest, FromEnvironment) {
  EnvGuard guard;
  struct Case {
    const char* name;
    const char* language;  // null: unset
    const char* lang;
    std::vector<std::string> expect;
  };
  // ja:zh_CN with en_US.UTF-8 gives ja, zh-CN, en-US: LANGUAGE comes first, the encoding is
  // dropped and underscores become hyphens. C and POSIX add nothing, and en stands in when the
  // list would be empty.
  const Case kCases[] = {
      {"nothing set", nullptr, nullptr, {"en"}},
      {"C locale", nullptr, "C.UTF-8", {"en"}},
      {"POSIX", "", "POSIX", {"en"}},
      {"LANG with region and encoding", nullptr, "ja_JP.UTF-8", {"ja-JP"}},
      {"bare language", nullptr, "ja", {"ja"}},
      {"modifier dropped", nullptr, "de_DE@euro", {"de-DE"}},
      {"LANGUAGE list before LANG", "ja:zh_CN", "en_US.UTF-8", {"ja", "zh-CN", "en-US"}},
      {"LANGUAGE under C", "ja", "C.UTF-8", {"ja"}},
      {"duplicates and empty items", "fr::fr", "fr", {"fr"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.language) setenv("LANGUAGE", c.language, 1);
    else unsetenv("LANGUAGE");
    if (c.lang) setenv("LANG", c.lang, 1);
    else unsetenv("LANG");
    EXPECT_EQ(c.expect, qx::PreferredLanguages());
    EXPECT_EQ(c.expect.front(), qx::FirstPreferredLanguage());
  }
}

}  // namespace
