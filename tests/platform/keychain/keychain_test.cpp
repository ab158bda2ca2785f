/*
 * Tests the store of secrets through real files, folders and permissions. Set writes through to
 * the file at once, so a second Keychain on the same path sees the change without a save call. The
 * tests then change what lies on disk, by modes, links, owners, damage or a size limit, and check
 * the returned code, the output text and the bytes left in the file. The last test uses the
 * default keychain and compares its place with that of the settings.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/dataroot.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/keychain.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

// Uses lstat, so a link is reported as itself and not as its target. A path that does not exist
// gives 0, which matches none of the modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Each test gets its own temporary folder. The keychain folder in it is not made here, so the
// first Set has to create it.
class KeychainTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_ / "keychain"; }
  std::string Items() const { return dir_ / "keychain/items"; }
  test::TempDir dir_;
};

TEST_F(KeychainTest, RoundTripAcrossInstances) {
  std::string binary;
  for (int c = 0; c < 256; ++c) binary += static_cast<char>(c);
  struct Case { const char* name; std::string service, account, secret; };
  // An item is found by service and account together: zhang.san appears under three services with
  // three different secrets. The derived row holds each of the 256 byte values, among them NUL,
  // tab and newline, which the line format has to escape.
  const Case kCases[] = {
      {"password", "login", "zhang.san", "p@ss\tword\n中文"},
      {"same account, other service", "offline", "zhang.san", "pbkdf2-sha256$1000$aa$bb"},
      {"derived key bytes", "derived", "zhang.san", binary},
      {"empty secret", "login", "li.si", ""},
      {"awkward names", "svc\nwith\\breaks", "acc\tount", "s"},
  };
  {
    Keychain kc(Items());
    for (const Case& c : kCases) ASSERT_EQ(kc.Set(c.service, c.account, c.secret), Keychain::kOk) << c.name;
  }
  Keychain kc(Items());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string got = "stale";
    EXPECT_EQ(kc.Get(c.service, c.account, &got), Keychain::kOk);
    EXPECT_EQ(got, c.secret);
  }
  std::vector<std::string> accounts;
  EXPECT_EQ(kc.Accounts("login", &accounts), Keychain::kOk);
  // The accounts come in the order they were added, not sorted, and those of the other services
  // are left out.
  EXPECT_EQ(accounts, (std::vector<std::string>{"zhang.san", "li.si"}));

  ASSERT_EQ(kc.Set("login", "zhang.san", "new"), Keychain::kOk);  // replaces, no second item
  EXPECT_EQ(kc.Remove("login", "li.si"), Keychain::kOk);
  EXPECT_EQ(kc.Remove("login", "li.si"), Keychain::kNotFound);
  // Opened after the changes while kc still exists, so it can know of them just from the file.
  Keychain other(Items());
  std::string got;
  EXPECT_EQ(other.Get("login", "zhang.san", &got), Keychain::kOk);
  EXPECT_EQ(got, "new");
  EXPECT_EQ(other.Get("login", "li.si", &got), Keychain::kNotFound);
  // A Get that fails empties the output, so the "new" from the call before does not linger.
  EXPECT_EQ(got, "");
  EXPECT_EQ(other.Accounts("login", &accounts), Keychain::kOk);
  EXPECT_EQ(accounts, std::vector<std::string>{"zhang.san"});
}

TEST_F(KeychainTest, MissingFileIsEmptyAndBadInputIsRefused) {
  Keychain kc(Items());
  std::string got;
  EXPECT_EQ(kc.Get("login", "x", &got), Keychain::kNotFound);
  // Starts with an entry to show that the list is replaced and not added to. No accounts is a
  // normal result with kOk, unlike Get, which reports kNotFound.
  std::vector<std::string> accounts{"stale"};
  EXPECT_EQ(kc.Accounts("login", &accounts), Keychain::kOk);
  EXPECT_TRUE(accounts.empty());
  EXPECT_EQ(kc.Set("", "x", "s"), Keychain::kBadInput);
  EXPECT_EQ(kc.Set("login", "", "s"), Keychain::kBadInput);
  EXPECT_EQ(kc.Get("", "x", &got), Keychain::kBadInput);
  EXPECT_EQ(access(Items().c_str(), F_OK), -1);  // nothing written by reads or refusals
}

TEST_F(KeychainTest, FileIsOwnerOnlyInAnOwnerOnlyFolder) {
  // With a umask of 0 the modes are exactly those the code asks for. It applies to the whole
  // process, so the old one is put back before the checks.
  mode_t old = umask(0);  // a careless umask must not widen the modes
  Keychain kc(Items());
  ASSERT_EQ(kc.Set("login", "u", "secret"), Keychain::kOk);
  umask(old);
  EXPECT_EQ(ModeOf(Folder()), 0700u);
  EXPECT_EQ(ModeOf(Items()), 0600u);
}

TEST_F(KeychainTest, WiderPermissionsAreNarrowed) {
  Keychain kc(Items());
  ASSERT_EQ(kc.Set("login", "u", "secret"), Keychain::kOk);
  ASSERT_EQ(chmod(Items().c_str(), 0644), 0);
  ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
  std::string got;
  // Reading alone is enough to narrow the modes again; no Set is needed.
  EXPECT_EQ(kc.Get("login", "u", &got), Keychain::kOk);
  EXPECT_EQ(got, "secret");
  EXPECT_EQ(ModeOf(Folder()), 0700u);
  EXPECT_EQ(ModeOf(Items()), 0600u);
}

TEST_F(KeychainTest, FilesOfAnotherOwnerOrLinksAreRefused) {
  Keychain kc(Items());
  ASSERT_EQ(kc.Set("login", "u", "secret"), Keychain::kOk);
  const std::string before = test::ReadFile(Items());
  std::string got;

  // A symbolic link in place of the file.
  ASSERT_TRUE(test::WriteFile(dir_ / "elsewhere", before));
  ASSERT_EQ(rename(Items().c_str(), (dir_ / "kept").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "elsewhere").c_str(), Items().c_str()), 0);
  EXPECT_EQ(kc.Get("login", "u", &got), Keychain::kRefused);
  EXPECT_EQ(got, "");
  ASSERT_EQ(unlink(Items().c_str()), 0);
  // The real file goes back in place, because the checks below need it again.
  ASSERT_EQ(rename((dir_ / "kept").c_str(), Items().c_str()), 0);

  // A symbolic link in place of the folder.
  Keychain linked(dir_ / "linkedfolder/items");
  ASSERT_EQ(symlink(Folder().c_str(), (dir_ / "linkedfolder").c_str()), 0);
  // Here items is a regular file and its real folder is in order; the link one level up is enough
  // to be refused, for writing as well as reading.
  EXPECT_EQ(linked.Get("login", "u", &got), Keychain::kRefused);
  EXPECT_EQ(linked.Set("login", "u", "x"), Keychain::kRefused);

  // The skip leaves the test at this point, after the link checks have already run for any user.
  if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  ASSERT_EQ(chown(Items().c_str(), 65534, 65534), 0);
  EXPECT_EQ(kc.Get("login", "u", &got), Keychain::kRefused);
  EXPECT_EQ(kc.Set("login", "u", "other"), Keychain::kRefused);
  EXPECT_EQ(test::ReadFile(Items()), before);  // neither read nor replaced
  // The file gets its owner back first, so that the next refusal can come just from the folder.
  ASSERT_EQ(chown(Items().c_str(), 0, 0), 0);
  ASSERT_EQ(chown(Folder().c_str(), 65534, 65534), 0);
  EXPECT_EQ(kc.Get("login", "u", &got), Keychain::kRefused);
}

TEST_F(KeychainTest, DamagedFileKeepsItsGoodItemsAndTheOriginal) {
  // Folder and file get the narrow modes by hand, so that damage is the one thing out of order in
  // this test.
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  // Three items are good in form: login/u, derived/u and the cut one. The last still fails because
  // its newline is missing, which marks a write that did not finish. The others break on an
  // unknown escape, too few fields and an empty service. In the derived item \x00\x01 stands for
  // two raw bytes, so its secret is 5 bytes long.
  const std::string damaged =
      "quorbel-keychain\t1\n"
      "item\tlogin\tu\tgood\n"
      "item\tlogin\tbroken\\q\tx\n"
      "item\tonly three\tfields\n"
      "item\t\tempty service\tx\n"
      "item\tderived\tu\t\\x00\\x01key\n"
      "item\tcut\toff\tpart";
  ASSERT_TRUE(test::WriteFile(Items(), damaged));
  ASSERT_EQ(chmod(Items().c_str(), 0600), 0);
  Keychain kc(Items());
  std::string got;
  EXPECT_EQ(kc.Get("login", "u", &got), Keychain::kOk);
  EXPECT_EQ(got, "good");
  EXPECT_EQ(kc.Get("derived", "u", &got), Keychain::kOk);
  EXPECT_EQ(got, std::string("\0\1key", 5));
  EXPECT_EQ(kc.Get("cut", "off", &got), Keychain::kNotFound);

  ASSERT_EQ(kc.Set("login", "v", "added"), Keychain::kOk);
  // After the first change the original bytes lie beside the new file, with the same narrow mode
  // because they hold secrets too.
  EXPECT_EQ(test::ReadFile(Items() + ".damaged"), damaged);
  EXPECT_EQ(ModeOf(Items() + ".damaged"), 0600u);
  // The items that were read from the damaged file must also survive its rewrite.
  EXPECT_EQ(kc.Get("derived", "u", &got), Keychain::kOk);
  EXPECT_EQ(kc.Get("login", "v", &got), Keychain::kOk);
}

// A disk that fills up while the items file is written: the change is refused with the I/O
// code, and the file still holds every item as before it.
TEST_F(KeychainTest, AFullDiskRefusesTheChangeAndKeepsTheFile) {
  Keychain kc(Items());
  ASSERT_EQ(kc.Set("login", "u", "kept"), Keychain::kOk);
  const std::string before = test::ReadFile(Items());
  {
    // The limit leaves 100 bytes above the present size, so the old content would fit but the
    // 4096-byte secret does not. The block ends the life of this object before the file is
    // checked.
    test::FileSizeLimit full(before.size() + 100);
    ASSERT_TRUE(full.Set());
    EXPECT_EQ(kc.Set("login", "v", std::string(4096, 's')), Keychain::kIoError);
  }
  EXPECT_EQ(test::ReadFile(Items()), before);
  std::string got;
  EXPECT_EQ(kc.Get("login", "u", &got), Keychain::kOk);
  EXPECT_EQ(got, "kept");
  // The refused item must not stay in memory either, or this object would disagree with the file.
  EXPECT_EQ(kc.Get("login", "v", &got), Keychain::kNotFound);
  std::vector<std::string> left;
  if (DIR* d = opendir(Folder().c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') left.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_EQ(left, std::vector<std::string>{"items"}) << "no partial file left beside";
}

TEST_F(KeychainTest, DefaultKeychainIsOutsideTheSettings) {
  std::string path = Keychain::Default().path();
  EXPECT_EQ(path, DataRoot() + "/keychain/items");
  // The secret is a text that would not occur in the settings by chance, so the search below can
  // tell whether it leaked into them.
  ASSERT_EQ(Keychain::Default().Set("login", "u", "never-in-settings"), Keychain::kOk);
  UserDefaults::Standard().SetString("account", "u");
  ASSERT_TRUE(UserDefaults::Standard().Synchronize());
  EXPECT_EQ(test::ReadFile(UserDefaults::Standard().path()).find("never-in-settings"),
            std::string::npos);
  EXPECT_EQ(ModeOf(DataRoot() + "/keychain"), 0700u);
  // The default keychain lies under the data root and outlives this test, so the item is taken out
  // again.
  EXPECT_EQ(Keychain::Default().Remove("login", "u"), Keychain::kOk);
}

}  // namespace
}  // namespace qx
