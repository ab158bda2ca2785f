// Header tables and requests: name order and case rules, defaults, URL and body handling.
#include "libs/network/qxhttpheader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "libs/tools/qxlogger.h"
#include "tests/libs/tools/qxstring_testutil.h"
#include "tests/support/testenv.h"

namespace {

using qx::test::U8;

std::string Value(const QXHttpHeader& h, const char* name) {
  QXString v(L"<none>");
  h.GetValue(QXString(name), v);
  return U8(v);
}

TEST(QXHttpHeaderTest, SpellingMakesEntriesLookupIgnoresCase) {
  QXHttpHeader h;
  h.AddValue(L"Range", L"1-");
  h.AddValue(L"Range", L"2-");
  // The same spelling twice replaces the value, so one entry remains and holds "2-".
  EXPECT_EQ(1, h.Entries().size());
  h.AddValue(L"range", L"3-");
  EXPECT_EQ(2, h.Entries().size());
  EXPECT_EQ("2-", Value(h, "RANGE"));  // "Range" sorts before "range"
  EXPECT_EQ("<none>", Value(h, "Accept"));
  // One removal in a third spelling takes out both entries, so the count falls from 2 to 0.
  h.RemoveValue(L"RANGE");
  EXPECT_EQ(0, h.Entries().size());
}

TEST(QXHttpHeaderTest, CreateDefaultLeavesOnlyTheDefaults) {
  QXHTTPReqHeader r;
  r.AddValue(L"X-Old", L"1");
  r.CreateDefault();
  EXPECT_EQ(4, r.Entries().size());
  EXPECT_EQ("Quorbel", Value(r, "user-agent"));
  EXPECT_EQ("*/*", Value(r, "accept"));
  EXPECT_EQ("keep-alive", Value(r, "connection"));
  EXPECT_EQ("", Value(r, "host"));
  EXPECT_EQ("<none>", Value(r, "X-Old"));
}

TEST(QXHttpHeaderTest, SetUrlSetsHostOrEmptiesTheUrl) {
  struct Case {
    const char* name;
    const char* url;
    bool ok;
    const char* host;
  };
  const Case kCases[] = {
      {"default http port", "http://h/x", true, "h:80"},
      {"default https port", "https://h/x", true, "h:443"},
      {"written port", "http://h:8080/x", true, "h:8080"},
      {"bad port", "http://h:123456/x", false, nullptr},
      // A long name is kept whole (it was once cut to a fixed buffer).
      {"long host",
       "http://a123456789.b123456789.c123456789.d123456789.e123456789."
       "f123456789.g123456789.h123456789.i123456789.example:81/x",
       true,
       "a123456789.b123456789.c123456789.d123456789.e123456789."
       "f123456789.g123456789.h123456789.i123456789.example:81"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXHTTPReqHeader r;
    r.CreateDefault();
    ASSERT_EQ(c.ok, r.SetUrl(QXString(c.url)));
    if (c.ok) {
      EXPECT_EQ(c.host, Value(r, "Host"));
      EXPECT_EQ(c.url, U8(r.GetUrl().Url()));
    } else {
      EXPECT_TRUE(r.GetUrl().Url().IsEmpty());
    }
  }
}

TEST(QXHttpHeaderTest, BodyCopiesAndLength) {
  QXHTTPReqHeader r(QXHTTPReqHeader::HTTP_POST);
  r.SetPostData("0123456789", 10);
  EXPECT_EQ("10", Value(r, "content-length"));
  QXHTTPReqHeader copy;
  copy = r;
  // Changing the source after the assignment shows that the copy owns its body: it keeps ten bytes
  // while r now holds two.
  r.SetPostData("ab", 2);
  ASSERT_EQ(10, copy.GetPostDataLen());
  EXPECT_EQ("0123456789", std::string(copy.GetPostData(), 10));
  EXPECT_EQ(QXHTTPReqHeader::HTTP_POST, copy.GetType());
  copy.Clean();
  EXPECT_EQ(0, copy.GetPostDataLen());
  EXPECT_EQ(nullptr, copy.GetPostData());
}

// Even at the trace level a request's body and form fields never show a secret value.
TEST(QXHttpHeaderTest, TraceLinesMaskSecretBodiesAndFields) {
  qx::test::TempDir logs;
  FILE* f = fopen((logs / "log.txt").c_str(), "w+");
  ASSERT_NE(nullptr, f);
  QXLogger* logger = QXLogger::GetLogger();
  const _LOG_LVL level = logger->GetLevel();
  const _LOG_TYPE type = logger->GetType();
  const int fd = logger->ConsoleFd();
  logger->SetType(LOG_TYPE_CONSOLE);
  logger->SetLevel(LOG_LVL_T);
  logger->SetConsoleFd(fileno(f));
  QXHTTPReqHeader r(QXHTTPReqHeader::HTTP_POST);
  r.SetPostData("no=100&pwd=SECRETPWD", 20);
  QXList<FormData> fields;
  // The value holds a space and "&x=", so masking that stopped at either would leave the second
  // SECRET in the log.
  fields.append(FormData("pwd", "SECRET PWD&x=SECRET", FormData::TYPE_TEXT));
  fields.append(FormData("sid", "SECRETSID", FormData::TYPE_TEXT));
  fields.append(FormData("desc", "a picture", FormData::TYPE_TEXT));
  r.SetFormPostData(fields);
  // The logger gets its old descriptor back before the file is closed, so no later log line goes
  // to a closed descriptor.
  logger->SetConsoleFd(fd);
  logger->SetLevel(level);
  logger->SetType(type);
  fclose(f);
  std::string text = qx::test::ReadFile(logs / "log.txt");
  // The harmless field proves that trace lines reached the file; with an empty log the next check
  // would pass without testing anything.
  EXPECT_NE(std::string::npos, text.find("a picture")) << text;
  EXPECT_EQ(std::string::npos, text.find("SECRET")) << text;
}

TEST(QXHttpHeaderTest, ResponseStatus) {
  QXHTTPRspHeader h;
  h.SetHttpReturn(206, L"Partial Content");
  QXString text;
  EXPECT_EQ(206, h.GetHttpReturn(&text));
  EXPECT_EQ("Partial Content", U8(text));
  h.Clean();
  EXPECT_EQ(0, h.GetHttpReturn());
}

}  // namespace
