// The parser logger: nothing while off, part names, paths kept once, placeholders, records.
#include "engine/xml/parser/CXPLParserLogger.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

struct Read {
  int level;
  long code;
  std::wstring part;
  std::wstring message;
  bool filled;
};

Read ReadLog(CXPLParserLogger& logger, unsigned index) {
  __XEK_VERIFYRESULT r;
  logger.GetLog(index, r);
  Read out{r.level, r.code, r.partName ? r.partName : L"", r.message ? r.message : L"",
           r.partName != nullptr};
  CXPLParserLogger::FreeResult(r);
  return out;
}

TEST(CXPLParserLogger, OffRecordsNothing) {
  CXPLParserLogger logger;
  logger.SetCurrentFilename(L"/Doc/Page1.xml");
  logger.AddError(1003, L"Foo");
  logger.AddWarning(1005, L"Bar");
  logger.AddFatal(1001, nullptr);
  logger.AddError(1060, 7ul);
  EXPECT_EQ(logger.GetLogCount(), 0u);
}

TEST(CXPLParserLogger, EntriesReadOut) {
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  logger.SetCurrentFilename(L"/Doc/Page1.xml");
  logger.AddError(1003, L"Foo");
  logger.SetPreviousXPath(L"/Page/Content");
  logger.SetPreviousXPath(L"/Page/Other");  // the first path stays
  logger.AddWarning(1005, L"Bar", L"/Doc/Res.xml");
  logger.SetPreviousXPath(L"/Res");
  logger.AddError(1060, 7ul);
  logger.AddFatal(4242, nullptr);
  logger.AddError(1002, L"100%d %ls");  // a name is never read as a format

  struct Case {
    const char* name;
    unsigned index;
    Read expect;
  };
  const Case kCases[] = {
      {"element with path", 0,
       {2, 1003, L"/Doc/Page1.xml",
        L"XML element \"Foo\" is unexpected. XPath: \"/Page/Content\".", true}},
      {"warning with its own part", 1,
       {1, 1005, L"/Doc/Res.xml", L"XML attribute \"Bar\" is deprecated. XPath: \"/Res\".", true}},
      {"number placeholder", 2, {2, 1060, L"/Doc/Page1.xml", L"Path object 7 contains no data.", true}},
      {"code without row", 3, {3, 4242, L"/Doc/Page1.xml", L"", true}},
      {"name with percent signs", 4,
       {2, 1002, L"/Doc/Page1.xml", L"XML attribute \"100%d %ls\" is unexpected.", true}},
      {"index past the end", 5, {2, 0, L"", L"", false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int pass = 0; pass < 2; ++pass) {  // the built message is kept and copied again
      Read r = ReadLog(logger, c.index);
      EXPECT_EQ(r.level, c.expect.level);
      EXPECT_EQ(r.code, c.expect.code);
      EXPECT_EQ(r.part, c.expect.part);
      EXPECT_EQ(r.message, c.expect.message);
      EXPECT_EQ(r.filled, c.expect.filled);
    }
  }
}

TEST(CXPLParserLogger, MessageTableTexts) {
  EXPECT_STREQ(CXPLParserLogger::MessageText(1012), L"XML file is not well-formed.");
  EXPECT_STREQ(CXPLParserLogger::MessageText(1190),
               L"Piece \"%ls\" has no Reference Block List or Reference Obj List.");
  EXPECT_STREQ(CXPLParserLogger::MessageText(1261), L"Annotation has no Creator.");
  EXPECT_EQ(CXPLParserLogger::MessageText(1013), nullptr);
}

}  // namespace

// A damaged part can log an error for every few bytes it holds, each at the path of elements
// hundreds deep: the log keeps the first kMaxEntries entries, and a path longer than
// kMaxPathChars keeps its root element and as many of the innermost as fit after "/...".
TEST(CXPLParserLogger, EntriesAndPathsAreBounded) {
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  logger.SetCurrentFilename(L"/Doc/Page1.xml");
  std::wstring deep = L"/Page";
  for (int i = 0; i < 300; ++i) deep += L"/Node" + std::to_wstring(i);
  logger.AddError(1003, L"Leaf");
  EXPECT_TRUE(logger.NeedsPreviousXPath());
  logger.SetPreviousXPath(deep.c_str());
  EXPECT_FALSE(logger.NeedsPreviousXPath());
  const std::wstring message = ReadLog(logger, 0).message;
  const std::wstring prefix = L"XML element \"Leaf\" is unexpected. XPath: \"/Page/...";
  EXPECT_EQ(0u, message.find(prefix));
  const std::wstring tail = L"/Node298/Node299\".";
  ASSERT_GE(message.size(), tail.size());
  EXPECT_EQ(tail, message.substr(message.size() - tail.size()));
  const size_t path = message.size() - std::wcslen(L"XML element \"Leaf\" is unexpected. XPath: \"\".");
  EXPECT_LE(path, CXPLParserLogger::kMaxPathChars);
  EXPECT_GT(path, CXPLParserLogger::kMaxPathChars - 12);

  for (unsigned i = 1; i < CXPLParserLogger::kMaxEntries + 50; ++i) {
    logger.AddError(1008, L"Leaf");
    logger.SetPreviousXPath(L"/Page/Leaf");
  }
  EXPECT_EQ(CXPLParserLogger::kMaxEntries, logger.GetLogCount());
  EXPECT_FALSE(logger.NeedsPreviousXPath());
  EXPECT_EQ(L"Duplicated XML element \"Leaf\". XPath: \"/Page/Leaf\".",
            ReadLog(logger, CXPLParserLogger::kMaxEntries - 1).message);
}

// The bound is per level: a part that fills the log with warnings still gets its errors and
// fatal errors logged after them, so a check never reads a broken document as one that only
// has warnings.
TEST(CXPLParserLogger, AFullLogStillTakesWorseEntries) {
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  logger.SetCurrentFilename(L"/Doc/Page1.xml");
  const unsigned kMax = CXPLParserLogger::kMaxEntries;
  for (unsigned i = 0; i < kMax + 10; ++i) logger.AddWarning(1005, L"Old");
  ASSERT_EQ(kMax, logger.GetLogCount());
  logger.AddError(1003, L"Leaf");
  logger.SetPreviousXPath(L"/Page/Leaf");
  logger.AddFatal(1012, nullptr, nullptr);
  logger.AddWarning(1005, L"Old");
  ASSERT_EQ(kMax + 2, logger.GetLogCount());
  const Read error = ReadLog(logger, kMax);
  EXPECT_EQ(XEK_VERIFYLEVEL_ERROR, error.level);
  EXPECT_EQ(L"XML element \"Leaf\" is unexpected. XPath: \"/Page/Leaf\".", error.message);
  EXPECT_EQ(XEK_VERIFYLEVEL_FATAL, ReadLog(logger, kMax + 1).level);

  for (unsigned i = 0; i < kMax + 10; ++i) logger.AddError(1008, L"Leaf");
  EXPECT_EQ(2 * kMax + 1, logger.GetLogCount());  // errors too stop at the bound
  logger.AddFatal(1012, nullptr, nullptr);
  ASSERT_EQ(2 * kMax + 2, logger.GetLogCount());
  EXPECT_EQ(XEK_VERIFYLEVEL_FATAL, ReadLog(logger, 2 * kMax + 1).level);
}
