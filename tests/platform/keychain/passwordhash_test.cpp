/*
 * Checks password records: a password is derived into salt, iteration count and hash, and Verify
 * tests an attempt against such a record. Encode and Decode carry the record through its text
 * form, with $ between the parts. The iteration count is a process-wide setting that the fixture
 * lowers before each test and restores after it.
 */
#include <string>

#include "platform/keychain/passwordhash.h"
#include "tests/support/testenv.h"

namespace qx {
namespace {

// Reads two hex digits for each byte, so "55ac" gives 0x55 and 0xAC. An odd last digit is dropped,
// and std::stoi throws if a pair does not start with a hex digit. Comparing i + 1 with the size
// also holds for an empty text, where size() - 1 would wrap.
std::string Unhex(const std::string& hex) {
  std::string raw;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return raw;
}

// A count of 1000 keeps the derivations quick. Passing 0 goes back to the default count, as the
// last test shows.
class PasswordHashTest : public ::testing::Test {
 protected:
  void SetUp() override { PasswordHash::SetIterationsForTesting(1000); }
  void TearDown() override { PasswordHash::SetIterationsForTesting(0); }
};

TEST_F(PasswordHashTest, MatchesThePublishedVector) {
  // RFC 7914 section 11: PBKDF2-HMAC-SHA256, P "passwd", S "salt", c 1 (first 32 bytes).
  SaltedHash rec{"salt", 1, Unhex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc")};
  // The record's own count of 1 applies, not the 1000 set by the fixture; otherwise the published
  // hash could not match.
  EXPECT_TRUE(PasswordHash::Verify("passwd", rec));
  EXPECT_FALSE(PasswordHash::Verify("passwe", rec));
}

TEST_F(PasswordHashTest, VerifiesOnlyTheRightPassword) {
  const std::string password = "Secret-密码-1";
  SaltedHash rec = PasswordHash::DeriveSalted(password);
  EXPECT_EQ(rec.iterations, 1000);
  EXPECT_EQ(rec.salt.size(), static_cast<size_t>(PasswordHash::kSaltBytes));
  EXPECT_EQ(rec.hash.size(), static_cast<size_t>(PasswordHash::kHashBytes));
  // The password must not be readable inside the stored hash.
  EXPECT_EQ(rec.hash.find(password), std::string::npos);
  EXPECT_TRUE(PasswordHash::Verify(password, rec));
  struct Case { const char* name; std::string attempt; };
  const Case kCases[] = {
      {"empty", ""},
      {"last character changed", "Secret-密码-2"},
      {"case changed", "secret-密码-1"},
      {"extra space", password + " "},
      {"prefix", "Secret-密码-"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PasswordHash::Verify(c.attempt, rec));
  }
  // A record made before the count changed still verifies with its own count.
  PasswordHash::SetIterationsForTesting(2000);
  EXPECT_TRUE(PasswordHash::Verify(password, rec));
}

// The same password gives two different records, so equal passwords cannot be told from stored
// data.
TEST_F(PasswordHashTest, EachRecordHasItsOwnSalt) {
  SaltedHash a = PasswordHash::DeriveSalted("same");
  SaltedHash b = PasswordHash::DeriveSalted("same");
  EXPECT_NE(a.salt, b.salt);
  EXPECT_NE(a.hash, b.hash);
}

TEST_F(PasswordHashTest, TextFormRoundTripsAndMalformedRecordsFail) {
  SaltedHash rec = PasswordHash::DeriveSalted("pw");
  std::string text = PasswordHash::Encode(rec);
  SaltedHash back;
  ASSERT_TRUE(PasswordHash::Decode(text, &back));
  EXPECT_EQ(back.salt, rec.salt);
  EXPECT_EQ(back.iterations, rec.iterations);
  EXPECT_EQ(back.hash, rec.hash);
  EXPECT_TRUE(PasswordHash::Verify("pw", back));

  // 64 hex digits stand for 32 bytes, a hash of the right length. The rows that use it therefore
  // fail because of the part they name and not because of the hash.
  const std::string hash64(64, 'a');
  struct Case { const char* name; std::string text; };
  const Case kCases[] = {
      {"empty", ""},
      {"other scheme", "md5$1000$00ff$" + hash64},
      {"scheme prefix only", "pbkdf2-sha2$1000$00ff$" + hash64},
      {"missing part", "pbkdf2-sha256$1000$" + hash64},
      {"extra part", "pbkdf2-sha256$1000$00ff$" + hash64 + "$x"},
      {"count zero", "pbkdf2-sha256$0$00ff$" + hash64},
      {"count negative", "pbkdf2-sha256$-5$00ff$" + hash64},
      {"count too large", "pbkdf2-sha256$99999999$00ff$" + hash64},
      {"count not a number", "pbkdf2-sha256$10x$00ff$" + hash64},
      {"empty salt", "pbkdf2-sha256$1000$$" + hash64},
      {"odd hex", "pbkdf2-sha256$1000$0ff$" + hash64},
      {"bad hex", "pbkdf2-sha256$1000$zz$" + hash64},
      {"short hash", "pbkdf2-sha256$1000$00ff$abcd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts as a valid record, so the check below would notice a Decode that wrote part of its
    // result before it failed.
    SaltedHash out = rec;
    EXPECT_FALSE(PasswordHash::Decode(c.text, &out));
    EXPECT_EQ(out.hash, rec.hash);  // untouched
  }

  struct Bad { const char* name; SaltedHash rec; };
  // Each row spoils one field of a record that verifies with "pw". The empty hash matters most:
  // comparing zero bytes would find no difference, so the length has to be checked before the
  // content.
  const Bad kBad[] = {
      {"no salt", {"", rec.iterations, rec.hash}},
      {"short hash", {rec.salt, rec.iterations, rec.hash.substr(1)}},
      {"zero count", {rec.salt, 0, rec.hash}},
      {"count beyond the cap", {rec.salt, PasswordHash::kMaxIterations + 1, rec.hash}},
      {"failed derivation", {rec.salt, rec.iterations, ""}},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(PasswordHash::Verify("pw", b.rec));
  }
}

TEST_F(PasswordHashTest, DefaultCountIsRestorable) {
  // The fixture has set 1000 by now, so the default can come back just through this call.
  PasswordHash::SetIterationsForTesting(0);
  EXPECT_EQ(PasswordHash::Iterations(), PasswordHash::kDefaultIterations);
}

}  // namespace
}  // namespace qx
