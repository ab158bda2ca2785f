// The EPUB kit's counted start and stop: an empty resource folder is refused, the working
// folder is made private, and stopping more often than starting reports "not started".
#include "engine/epub/EPKEntry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/testenv.h"

namespace {

TEST(EPKEntry, CountedStartAndStop) {
  qx::test::TempDir dir;
  std::wstring resources = L"/res/", working;
  for (char c : dir.path() + "/work/inner") working += static_cast<wchar_t>(c);
  struct Case {
    const char* name;
    const wchar_t* resources;
    long result;
  };
  const Case kCases[] = {{"no resource folder", nullptr, EKR_INVALIDARG},
                         {"empty resource folder", L"", EKR_INVALIDARG}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, EPK_Initialize(c.resources, working.c_str()));
    EXPECT_EQ(0, EPKStartCount());
  }
  ASSERT_EQ(EKR_OK, EPK_Initialize(resources.c_str(), working.c_str()));
  ASSERT_EQ(EKR_OK, EPK_Initialize(resources.c_str(), nullptr));
  EXPECT_EQ(2, EPKStartCount());
  EXPECT_EQ("/res/", EPKResourceFolder());
  struct stat st;
  ASSERT_EQ(0, stat((dir.path() + "/work/inner").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_EQ(EKR_OK, EPK_Destroy());
  EXPECT_EQ("/res/", EPKResourceFolder());
  EXPECT_EQ(EKR_OK, EPK_Destroy());
  EXPECT_EQ("", EPKResourceFolder());
  EXPECT_EQ(EKR_KIT_NOTSTARTED, EPK_Destroy());
}

}  // namespace
