// Des against vectors computed once with `openssl enc -des-cbc -K <key> -iv <key>
// -provider legacy -provider default | base64`, and Base64 against RFC 4648.
#include "libs/tools/qxdes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "libs/tools/qxbase64.h"

namespace {

TEST(DesTest, MatchesOpensslVectorsBothWays) {
  struct Case { const char* name; const char* key; const char* plain; const char* cipher; };
  // The cipher lengths follow from padding to 8-byte blocks: "hello" grows from 5 bytes to 8,
  // which is 12 Base64 characters, while the 16 bytes of "你好😀 mixed" (3 + 3 + 4 + 6) gain a whole
  // pad block and give 24 bytes, 32 characters. With the cut, "longerkey123" works as the key
  // "longerke".
  const Case kCases[] = {
      {"short text", "12345678", "hello", "sxqYZRqwq+Q="},
      {"one full block adds a pad block", "abcdefgh", "12345678", "JoUbHx8tiE3gXR35n76m/w=="},
      {"non-ASCII text", "quorbel!", "你好😀 mixed", "6a+vWVnAEAcMIqONSZ3w1Li14YjjFCYt"},
      {"key beyond 8 bytes is cut", "longerkey123", "pwd=secret&sid=1", "NEY1FiE28zQA6Tl7tA217vlbai+KCS/8"},
      {"empty text", "12345678", "", "RDHMAmeVSGY="},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Preset to a value that a good run does not give, so the check below also proves that the
    // call wrote the status.
    Des::Status status = Des::kNotText;
    EXPECT_EQ(Des::doCipher(c.plain, Des::kEncrypt, c.key, &status), std::string(c.cipher));
    EXPECT_EQ(status, Des::kSuccess);
    status = Des::kNotText;
    EXPECT_EQ(Des::doCipher(c.cipher, Des::kDecrypt, c.key, &status), std::string(c.plain));
    EXPECT_EQ(status, Des::kSuccess);
  }
  // The status pointer may be left out. 16 bytes take six Base64 groups of 4 characters, the last
  // one padded.
  std::optional<std::string> out = Des::doCipher("12345678", Des::kEncrypt, "abcdefgh");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 24u);  // 16 cipher bytes
}

// A failed cipher call answers the name of its failure; the status tells it from a result.
TEST(DesTest, FailedCipherCallsAnswerTheirFailuresName) {
  struct Case { const char* name; const char* text; int op; const char* key; Des::Status status; const char* answer; };
  // "AAAA" is valid Base64 for 3 bytes, so it gets past decoding and fails on the block size;
  // "sxqYZRqwq+Q" has 11 characters and fails earlier. Empty cipher text is refused although empty
  // Base64 decodes: encryption does not produce it, since padding gives even an empty text one
  // block.
  const Case kCases[] = {
      {"short key", "hello", Des::kEncrypt, "1234567", Des::kParamError, "PARAM ERROR"},
      {"empty key", "hello", Des::kEncrypt, "", Des::kParamError, "PARAM ERROR"},
      {"no such operation", "hello", 2, "12345678", Des::kParamError, "PARAM ERROR"},
      {"not whole blocks", "AAAA", Des::kDecrypt, "12345678", Des::kAlignmentError, "ALIGNMENT"},
      {"empty cipher text", "", Des::kDecrypt, "12345678", Des::kDecodeError, "DECODE ERROR"},
      {"text Base64 cannot take", "sxqYZRqwq+Q", Des::kDecrypt, "12345678", Des::kDecodeError, "DECODE ERROR"},
      {"wrong key breaks the padding", "JoUbHx8tiE3gXR35n76m/w==", Des::kDecrypt, "hgfedcba", Des::kDecodeError, "DECODE ERROR"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts as success, so a failure that left the status untouched would show.
    Des::Status status = Des::kSuccess;
    EXPECT_EQ(Des::doCipher(c.text, c.op, c.key, &status), std::string(c.answer));
    EXPECT_EQ(status, c.status);
  }
  struct Name { Des::Status status; const char* text; };
  // Some of these, such as kBufferTooSmall, are not provoked by the calls above, so their names
  // are checked directly.
  const Name kNames[] = {
      {Des::kParamError, "PARAM ERROR"},        {Des::kBufferTooSmall, "BUFFER TOO SMALL"},
      {Des::kMemoryFailure, "MEMORY FAILURE"},  {Des::kAlignmentError, "ALIGNMENT"},
      {Des::kDecodeError, "DECODE ERROR"},      {Des::kUnimplemented, "UNIMPLEMENTED"},
  };
  for (const Name& n : kNames) EXPECT_STREQ(Des::FailureText(n.status), n.text);
  // The answer is a null pointer, not an empty string, so a caller has to test it before building
  // a string from it.
  EXPECT_EQ(Des::FailureText(Des::kSuccess), nullptr);
  EXPECT_EQ(Des::FailureText(Des::kNotText), nullptr);
}

TEST(DesTest, PlainBytesThatAreNotTextAnswerNone) {
  // Bytes that are not UTF-8 go in as given; decrypting them must not answer them as text.
  std::optional<std::string> cipher = Des::doCipher(std::string("\xFF\xFE", 2), Des::kEncrypt, "12345678");
  ASSERT_TRUE(cipher);
  Des::Status status = Des::kSuccess;
  // None differs from the named failures: the padding was right and the decryption worked, but
  // 0xFF and 0xFE cannot occur in UTF-8.
  EXPECT_EQ(Des::doCipher(*cipher, Des::kDecrypt, "12345678", &status), std::nullopt);
  EXPECT_EQ(status, Des::kNotText);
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
    // Starts filled to show that decode replaces old content instead of appending, also for the
    // empty text, which counts as a success.
    std::string out = "junk";
    EXPECT_TRUE(Base64::decode(std::string(c.encoded), &out));
    EXPECT_EQ(out, c.plain);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::string back;
  ASSERT_TRUE(Base64::decode(Base64::encode(all), &back));
  EXPECT_EQ(back, all);
  // FB FF is the bits 111110 111111 1111, filled up with 00: values 62, 63 and 60, which are "+",
  // "/" and "8".
  EXPECT_EQ(Base64::encode(std::string("\xFB\xFF", 2)), "+/8=");
}

// Replies have always been decoded leniently: what is outside the alphabet counts as 0 and
// only a length that is not a multiple of 4 (or a text without an ASCII form) answers none.
TEST(Base64Test, DecodesLenientlyAndRefusesOnlyBrokenLengths) {
  struct Case { const char* name; std::string text; bool ok; std::string bytes; };
  // "Zm9*" is the values 25, 38, 61 and 0, so the bits regroup to 66 6F 40, "fo@". Pads are
  // dropped only at the end of the text, and there even across groups: "========" gives nothing,
  // while the inner pads of "Zg==Zm8=" become two zero bytes.
  const Case kCases[] = {
      {"three characters", "Zm9", false, ""},
      {"five characters", "Zm9vY", false, ""},
      {"four pads give an empty block", "====", true, ""},
      {"eight pads", "========", true, ""},
      {"character outside the alphabet counts as A", "Zm9*", true, "fo@"},
      {"space counts as A", "Zm 9", true, "f`="},
      {"url-safe characters count as A", "-_8=", true, std::string("\x00\x0F", 2)},
      {"one character left of a group gives no byte", "Z===", true, ""},
      {"pad inside the text counts as A", "Zg==Zm8=", true, std::string("f\0\0fo", 5)},
      {"nonzero bits under two pads are dropped", "Zh==", true, "f"},
      {"nonzero bits under one pad are dropped", "Zm9=", true, "fo"},
      {"embedded NUL counts as A", std::string("Zm\0v", 4), true, "f`/"},
      {"line break counts as A", "Zm9v\nYmF", true, std::string("foo\x01\x89\x85", 6)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string out = "previous";
    EXPECT_EQ(Base64::decode(c.text, &out), c.ok);
    // Refused texts expect empty bytes, so a failure must clear the old content too.
    EXPECT_EQ(out, c.bytes);
    std::string raw = "previous";
    EXPECT_EQ(Base64::decode(c.text.data(), c.text.size(), &raw), c.ok);
    EXPECT_EQ(raw, c.bytes);
  }
  std::string out = "previous";
  // A null pointer is refused even with length 0, unlike the empty string, which decodes to
  // nothing and succeeds.
  EXPECT_FALSE(Base64::decode(nullptr, 0, &out));
  EXPECT_EQ(out, "");
  // A byte of 128 or above: the characters count it as 0, a text has no ASCII form.
  const std::string high("Zm9\xC3", 4);
  EXPECT_TRUE(Base64::decode(high.data(), high.size(), &out));
  EXPECT_EQ(out, "fo@");
  // The buffer still holds "fo@" from the call above, so this also shows that the refusal empties
  // it.
  EXPECT_FALSE(Base64::decode(high, &out));
  EXPECT_EQ(out, "");
}

}  // namespace
