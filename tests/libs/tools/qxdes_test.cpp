// Des against vectors computed once with `openssl enc -des-cbc -K <key> -iv <key>
// -provider legacy -provider default | base64`, and Base64 against RFC 4648.
#include "libs/tools/qxdes.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/tools/qxbase64.h"

namespace {

TEST(DesTest, MatchesOpensslVectorsBothWays) {
  struct Case { const char* name; const char* key; const char* plain; const char* cipher; };
  const Case kCases[] = {
      {"short text", "12345678", "hello", "sxqYZRqwq+Q="},
      {"one full block adds a pad block", "abcdefgh", "12345678", "JoUbHx8tiE3gXR35n76m/w=="},
      {"non-ASCII text", "quorbel!", "你好😀 mixed", "6a+vWVnAEAcMIqONSZ3w1Li14YjjFCYt"},
      {"key beyond 8 bytes is cut", "longerkey123", "pwd=secret&sid=1", "NEC0VlY29uXR0Dc5zE916wrdor+DYH/8"},
      {"empty text", "12345678", "", "RDHMAmeVSGY="},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out = "junk";
    EXPECT_EQ(Des::doCipher(c.plain, Des::kEncrypt, c.key, &out), Des::kOk);
    EXPECT_EQ(out, c.cipher);
    EXPECT_EQ(Des::doCipher(c.cipher, Des::kDecrypt, c.key, &out), Des::kOk);
    EXPECT_EQ(out, c.plain);
  }
  std::string out;
  ASSERT_EQ(Des::doCipher("12345678", Des::kEncrypt, "abcdefgh", &out), Des::kOk);
  EXPECT_EQ(out.size(), 24u);  // 16 cipher bytes
}

TEST(DesTest, FailuresAnswerACodeAndNoText) {
  struct Case { const char* name; const char* text; int op; const char* key; Des::Result expect; };
  const Case kCases[] = {
      {"short key", "hello", Des::kEncrypt, "1234567", Des::kBadKey},
      {"empty key", "hello", Des::kEncrypt, "", Des::kBadKey},
      {"bad operation", "hello", 2, "12345678", Des::kBadOperation},
      {"invalid Base64", "sxqYZRqw*+Q=", Des::kDecrypt, "12345678", Des::kBadInput},
      {"not whole blocks", "AAAA", Des::kDecrypt, "12345678", Des::kBadInput},
      {"empty cipher text", "", Des::kDecrypt, "12345678", Des::kBadInput},
      {"wrong key breaks the padding", "JoUbHx8tiE3gXR35n76m/w==", Des::kDecrypt, "hgfedcba", Des::kCipherFailed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out = "previous";
    EXPECT_EQ(Des::doCipher(c.text, c.op, c.key, &out), c.expect);
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(Des::doCipher("x", Des::kEncrypt, "12345678", nullptr), Des::kBadOperation);
}

TEST(DesTest, PlainBytesThatAreNotTextAreRefused) {
  // Encrypt arbitrary bytes by hand through the same call: a text holding bytes that are not
  // UTF-8 goes in as given, and decrypting it must not answer it as text.
  std::string cipher;
  ASSERT_EQ(Des::doCipher(std::string("\xFF\xFE", 2), Des::kEncrypt, "12345678", &cipher), Des::kOk);
  std::string out = "previous";
  EXPECT_EQ(Des::doCipher(cipher, Des::kDecrypt, "12345678", &out), Des::kNotText);
  EXPECT_EQ(out, "");
}

TEST(Base64Test, FollowsRfc4648Vectors) {
  struct Case { const char* plain; const char* encoded; };
  const Case kCases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(Base64::encode(std::string(c.plain)), c.encoded);
    std::string out = "junk";
    EXPECT_TRUE(Base64::decode(std::string(c.encoded), &out));
    EXPECT_EQ(out, c.plain);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string back;
  ASSERT_TRUE(Base64::decode(Base64::encode(all), &back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(Base64::encode(std::string("\xFB\xFF", 2)), "+/8=");
}

TEST(Base64Test, RejectsInvalidText) {
  struct Case { const char* name; std::string text; };
  const Case kCases[] = {
      {"three characters", "Zm9"},
      {"character outside the alphabet", "Zm9*"},
      {"space", "Zm 9"},
      {"line break", "Zm9v\nYmFy"},
      {"url-safe alphabet", "-_8="},
      {"four pads", "===="},
      {"three pads", "Z==="},
      {"pad in the middle", "Zg==Zm8="},
      {"pad before data", "Z=m9"},
      {"nonzero bits under two pads", "Zh=="},
      {"nonzero bits under one pad", "Zm9="},
      {"byte above 127", std::string("Zm9\xC3", 4)},
      {"embedded NUL", std::string("Zm\0v", 4)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out = "previous";
    EXPECT_FALSE(Base64::decode(c.text, &out));
    EXPECT_EQ(out, "");
  }
  std::string out;
  EXPECT_FALSE(Base64::decode(nullptr, 0, &out));
}

}  // namespace
