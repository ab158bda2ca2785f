// Directory numbers to dial addresses: what passes, how it is encoded, what is refused.
#include "iphone/Classes/Common/QXPhoneURL.h"

#include <gtest/gtest.h>

namespace {

TEST(PhoneURL, NumbersBecomeAddressesOrNothing) {
  struct Case {
    const char* name;
    const char* scheme;
    // A std::string, so that the "nul" row can carry a zero byte inside the number: its explicit
    // length of 4 takes in 0, 1, the zero byte and 0. The literal is split there because the digit
    // 0 would otherwise join the octal escape.
    std::string number;
    const char* url;
  };
  // An empty address stands for a refusal. Inside an accepted number the blanks, brackets and #
  // are percent-encoded, while + and * stay: "(10)" becomes %2810%29.
  const Case kCases[] = {
      {"mobile", "tel", "13900000005", "tel://13900000005"},
      {"short number by sms", "sms", "6605", "sms://6605"},
      {"trimmed blanks", "tel", "  010-2222 ", "tel://010-2222"},
      {"international", "tel", "+86 (10) 2222", "tel://+86%20%2810%29%202222"},
      {"star and hash", "tel", "*21#", "tel://*21%23"},
      {"semicolon", "tel", "12;rm", ""},
      {"letters", "sms", "1390abc", ""},
      {"a scheme inside", "tel", "https://evil", ""},
      {"newline", "tel", "010\n1", ""},
      {"tab", "tel", "010\t1", ""},
      {"nul", "tel", std::string("01\0" "0", 4), ""},
      {"only blanks", "tel", "   ", ""},
      {"empty", "sms", "", ""},
      {"fullwidth digit", "tel", "１２３", ""},
      {"percent", "tel", "12%0A", ""},
      {"other scheme", "mailto", "123", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qx::phone::URLForNumber(c.scheme, c.number), c.url);
  }
}

}  // namespace
