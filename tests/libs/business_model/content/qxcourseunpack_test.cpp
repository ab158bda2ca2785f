// Unpacking generated packages: nested folders with and without their own entries, the entry
// page from "scorm.xml", packages that count as incomplete, and hostile ones (names leaving
// the folder, a file in a folder's way, a zip bomb) that fail and write nothing outside it.
#include "libs/business_model/content/qxcourseunpack.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/libs/business_model/content/packagetest.h"
#include "tests/support/testenv.h"

namespace {

using packagetest::Files;
using packagetest::Packages;

struct Unpacked {
  QXUnpackResult result;
  std::set<std::string> inside;   // files under the destination
  std::set<std::string> outside;  // any other file in the sandbox
};

// Runs the job to its end with the running flag held true, then lists the sandbox. The destination
// lies three folders deep, so a name that climbs up to three levels with ".." still lands inside
// the sandbox, where the outside set catches it. The defaults are the job's own limits; tests pass
// lower ones to reach UNPACK_TOO_LARGE with small packages.
Unpacked Unpack(const qx::test::TempDir& sandbox, const std::string& package, uint64_t maxBytes = QXUnpackJob::kMaxBytes,
                int maxEntries = QXUnpackJob::kMaxEntries) {
  QXUnpackJob job;
  job.serial = 7;
  job.courseId = "c1";
  job.coursewareId = "w1";
  job.package = Packages() + "/" + package;
  job.destination = sandbox / "root/courseware/w1/";
  job.maxBytes = maxBytes;
  job.maxEntries = maxEntries;
  std::atomic<bool> running{true};
  Unpacked u;
  u.result = QXUnpackPackage(job, running);
  for (const std::string& f : Files(sandbox.path())) {
    // Files gives paths relative to the sandbox: "root/courseware/w1/scorm.xml" goes into the
    // inside set as "scorm.xml".
    const std::string prefix = "root/courseware/w1/";
    if (f.compare(0, prefix.size(), prefix) == 0) u.inside.insert(f.substr(prefix.size()));
    else u.outside.insert(f);
  }
  return u;
}

// The names in a folder (files and folders, hidden ones included).
std::set<std::string> Entries(const std::string& dir) {
  // A folder that cannot be opened gives an empty set, the same as one with nothing in it.
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") out.insert(name);
    }
    closedir(d);
  }
  return out;
}

TEST(CourseUnpack, PackagesGiveTheirFilesAndEntryPage) {
  ASSERT_FALSE(Packages().empty());
  struct Case {
    const char* name;
    const char* package;
    int code;
    const char* entry;
    std::set<std::string> files;
  };
  // UNPACK_NO_ENTRY_PAGE still leaves the unpacked files in place: they are all there, but no page
  // to open was found. UNPACK_NOT_ZIP writes nothing. A query stays on the entry page,
  // "web/win/page.html?lang=zh", though the file on disk is "web/win/page.html".
  const Case kCases[] = {
      {"folders without entries", "nested.zip", UNPACK_OK, "web/a/b/index.html",
       {"scorm.xml", "web/a/b/index.html", "web/a/style.css"}},
      {"folder entries, backslashes, a query on the page", "dirs.zip", UNPACK_OK, "web/win/page.html?lang=zh",
       {"scorm.xml", "web/img/p.bin", "web/win/page.html"}},
      {"no scorm.xml", "noscorm.zip", UNPACK_NO_ENTRY_PAGE, "", {"web/index.html"}},
      {"an item without href", "nohref.zip", UNPACK_NO_ENTRY_PAGE, "", {"index.html", "scorm.xml"}},
      {"an entry page outside the folder", "outhref.zip", UNPACK_NO_ENTRY_PAGE, "", {"index.html", "scorm.xml"}},
      {"a manifest nested too deep", "deep.zip", UNPACK_NO_ENTRY_PAGE, "", {"index.html", "scorm.xml"}},
      {"a video", "video.mp4", UNPACK_NOT_ZIP, "", {}},
      {"a missing file", "missing.zip", UNPACK_NOT_ZIP, "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::test::TempDir sandbox;
    Unpacked u = Unpack(sandbox, c.package);
    EXPECT_EQ(u.result.code, c.code);
    EXPECT_EQ(u.result.Complete(), c.code == UNPACK_OK);
    EXPECT_EQ(u.result.entryfilepath, c.entry);
    EXPECT_EQ(u.result.serial, 7u);
    EXPECT_EQ(u.result.coursewareId, "w1");
    EXPECT_EQ(u.inside, c.files);
    EXPECT_TRUE(u.outside.empty());
  }
}

TEST(CourseUnpack, HostilePackagesFailAndStayInTheirFolder) {
  ASSERT_FALSE(Packages().empty());
  struct Case {
    const char* name;
    const char* package;
    uint64_t maxBytes;
    int maxEntries;
    int code;
  };
  // The bomb gets a cap of 1u << 20, which is 1048576 bytes. nested.zip is the good package of the
  // test above; its three files exceed a limit of 2 entries, so here the limit alone refuses it.
  const Case kCases[] = {
      {"a parent segment", "dotdot.zip", QXUnpackJob::kMaxBytes, 100, UNPACK_BAD_NAME},
      {"an absolute name", "abs.zip", QXUnpackJob::kMaxBytes, 100, UNPACK_BAD_NAME},
      {"backslash parents", "backslash.zip", QXUnpackJob::kMaxBytes, 100, UNPACK_BAD_NAME},
      {"a file in a folder's way", "blocked.zip", QXUnpackJob::kMaxBytes, 100, UNPACK_WRITE_FAILED},
      {"a zip bomb", "bomb.zip", 1u << 20, 100, UNPACK_TOO_LARGE},
      {"too many entries", "nested.zip", QXUnpackJob::kMaxBytes, 2, UNPACK_TOO_LARGE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::test::TempDir sandbox;
    Unpacked u = Unpack(sandbox, c.package, c.maxBytes, c.maxEntries);
    EXPECT_EQ(u.result.code, c.code);
    EXPECT_FALSE(u.result.Complete());
    // GoogleTest evaluates the streamed part only when the check fails, and then the set has a
    // first element, so begin() is not dereferenced on an empty set.
    EXPECT_TRUE(u.outside.empty()) << *u.outside.begin();
    // Nothing of a refused package stays, not even the entries before the one at fault.
    EXPECT_TRUE(u.inside.empty()) << *u.inside.begin();
    // Looks one level up: neither "w1" nor a working folder beside it may be left.
    EXPECT_EQ(Entries(sandbox / "root/courseware"), std::set<std::string>{});
  }
}

// A failed unpacking leaves the earlier whole one as it was; a whole one replaces it, files of
// the earlier package included.
TEST(CourseUnpack, OnlyAWholeUnpackingTakesTheFolder) {
  ASSERT_FALSE(Packages().empty());
  // One sandbox serves all the runs here, so each failing package meets the tree that nested.zip
  // left, and that tree has to be the same after every one of them.
  qx::test::TempDir sandbox;
  ASSERT_EQ(Unpack(sandbox, "nested.zip").result.code, UNPACK_OK);
  const std::set<std::string> nested = {"scorm.xml", "web/a/b/index.html", "web/a/style.css"};
  struct Case {
    const char* name;
    const char* package;
    uint64_t maxBytes;
    int code;
  };
  const Case kCases[] = {
      {"a later name leaves the folder", "dotdot.zip", QXUnpackJob::kMaxBytes, UNPACK_BAD_NAME},
      {"a later entry cannot be written", "blocked.zip", QXUnpackJob::kMaxBytes, UNPACK_WRITE_FAILED},
      {"declared sizes above the cap", "bomb.zip", 1u << 20, UNPACK_TOO_LARGE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Unpacked u = Unpack(sandbox, c.package, c.maxBytes);
    EXPECT_EQ(u.result.code, c.code);
    EXPECT_EQ(u.inside, nested);
    EXPECT_TRUE(u.outside.empty()) << *u.outside.begin();
  }
  // dirs.zip has only the name scorm.xml in common with nested.zip. If the new files were merged
  // into the old folder, "web/a/style.css" would still be listed.
  Unpacked u = Unpack(sandbox, "dirs.zip");
  EXPECT_EQ(u.result.code, UNPACK_OK);
  EXPECT_EQ(u.inside, (std::set<std::string>{"scorm.xml", "web/img/p.bin", "web/win/page.html"}));
  EXPECT_EQ(Entries(sandbox / "root/courseware"), std::set<std::string>{"w1"});
}

TEST(CourseUnpack, UnpackingAgainReplacesInPlace) {
  ASSERT_FALSE(Packages().empty());
  qx::test::TempDir sandbox;
  ASSERT_EQ(Unpack(sandbox, "nested.zip").result.code, UNPACK_OK);
  const std::string page = sandbox / "root/courseware/w1/web/a/b/index.html";
  const std::string original = qx::test::ReadFile(page);
  // The page is altered first, so that reading the original text again proves that the file was
  // written anew and not skipped because it exists.
  ASSERT_TRUE(qx::test::WriteFile(page, "changed"));
  Unpacked again = Unpack(sandbox, "nested.zip");
  EXPECT_EQ(again.result.code, UNPACK_OK);
  EXPECT_EQ(qx::test::ReadFile(page), original);
  EXPECT_EQ(again.inside.size(), 3u);
}

TEST(CourseUnpack, AStoppedManagerEndsBeforeTheFirstEntry) {
  ASSERT_FALSE(Packages().empty());
  qx::test::TempDir sandbox;
  QXUnpackJob job;
  job.package = Packages() + "/nested.zip";
  job.destination = sandbox / "w/";
  // The flag is down before the call, so the answer is UNPACK_STOPPED although the package itself
  // is good, and the sandbox holds no file.
  std::atomic<bool> running{false};
  EXPECT_EQ(QXUnpackPackage(job, running).code, UNPACK_STOPPED);
  EXPECT_TRUE(Files(sandbox.path()).empty());
}

TEST(CourseUnpack, EntryNames) {
  struct Case {
    const char* name;
    std::string entry;
    bool ok;
    const char* path;
    bool dir;
  };
  // Worked through: "./a//./b" drops the "." and empty segments and gives "a/b"; "./" has nothing
  // left and is refused. ".." is refused as a whole segment, whereas "a..b/..c" passes.
  // Backslashes count as separators, so parents behind them fail like their slash form. The NUL
  // case gives its length of 3, as a string built from the bare literal would stop after "a".
  const Case kCases[] = {
      {"plain", "a/b.html", true, "a/b.html", false},
      {"backslashes", "a\\b\\c.html", true, "a/b/c.html", false},
      {"a folder", "a/b/", true, "a/b", true},
      {"dots and doubled separators", "./a//./b", true, "a/b", false},
      {"a parent", "../x", false, "", false},
      {"a parent inside", "a/../../x", false, "", false},
      {"a parent behind backslashes", "a\\..\\..\\x", false, "", false},
      {"absolute", "/etc/x", false, "", false},
      {"absolute with a backslash", "\\x", false, "", false},
      {"a NUL", std::string("a\0b", 3), false, "", false},
      {"nothing left", "./", false, "", false},
      {"empty", "", false, "", false},
      {"dots in a name", "a..b/..c", true, "a..b/..c", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out;
    bool dir = false;
    EXPECT_EQ(QXSafeEntryName(c.entry.data(), c.entry.size(), &out, &dir), c.ok);
    // The outputs are read only for an accepted name; the test fixes nothing about what a refused
    // one leaves in them.
    if (!c.ok) continue;
    EXPECT_EQ(out, c.path);
    EXPECT_EQ(dir, c.dir);
  }
}

}  // namespace
