// Draw parameters, colour spaces and paths of a real package (tests/engine/page/units/
// units_fixtures.py over the document-model fixture writer): what verification logs, bases
// found across the document's resource parts, and looping bases cut with a warning.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Opens a generated package afresh for each test and looks at it from two sides: the results that
// verification returns, and the draw parameters and path fetched by id through the document's
// resource collection. The tests share only the package path; the file object and both directories
// belong to the fixture. Setup has to initialise the library before a file object is created and
// opened, and teardown undoes that in reverse. The second test enables the parser logger and notes
// its count before the first lookup, so loop warnings raised later can be told from older entries.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

const std::string& Book() {
  static const std::string book = units_test::UnitsFixture("units.ktvf");
  return book;
}

class UnitsPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, XEK_Initialize(W(res_.path()).c_str(), W(work_.path()).c_str()));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    file_ = static_cast<CXPLKTVFFile*>(file);
    ASSERT_EQ(0, file_->Open(W(Book()).c_str(), 0));
  }
  void TearDown() override {
    // gtest runs TearDown even when an assertion ended SetUp early, so file_ may still be null.
    // The file goes before the library is shut down.
    if (file_) XEK_DestroyKTVFFile(file_);
    while (XEKStartCount() > 0) XEK_Destroy();
  }

  // Members are destroyed after TearDown, so both directory objects outlive the library that was
  // given their paths.
  qx::test::TempDir res_, work_;
  CXPLKTVFFile* file_ = nullptr;
};

TEST_F(UnitsPackage, VerificationLog) {
  __XEK_VERIFYRESULT* results = nullptr;
  unsigned count = 0;
  ASSERT_EQ(0, file_->VerifyDoc(0, results, count));
  std::vector<long> codes;
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    codes.push_back(results[i].code);
    // Narrowing each character keeps ASCII text intact, which is enough for the searches below; a
    // null message adds only its newline.
    for (const wchar_t* m = results[i].message; m && *m; ++m) text += static_cast<char>(*m);
    text += '\n';
  }
  file_->FreeVerifyResult(results, count);
  // The palette's count comes down to its three colours; RGB at 12 bits is refused (and its
  // element dropped); CMYK at 12 bits passes.
  EXPECT_EQ(1, std::count(codes.begin(), codes.end(), XPL_LOG_PALETTE_COUNT)) << text;
  EXPECT_EQ(1, std::count(codes.begin(), codes.end(), XPL_LOG_COLORSPACE_BADBPC)) << text;
  EXPECT_NE(std::string::npos, text.find("ColorSpace 22 has error BPC.")) << text;
  EXPECT_NE(std::string::npos, text.find("ColorSpace object 20 has unmatched color count")) << text;
  EXPECT_EQ(0, std::count(codes.begin(), codes.end(), XPL_LOG_COLORSPACE_NOBPC)) << text;
}

TEST_F(UnitsPackage, BasesAcrossParts) {
  IXEKDoc* doc = nullptr;
  ASSERT_EQ(0, file_->OpenDoc(doc, 0));
  auto* document = static_cast<CXPLDocument*>(doc);
  CXPLResourceCollection* res = document->GetResourceCollection();
  ASSERT_NE(nullptr, res);
  CXPLParserLogger& logger = res->GetParserContext()->Logger();
  logger.SetEnabled(true);
  const unsigned before = logger.GetLogCount();
  auto param = [&](long id) {
    return static_cast<CXPLDrawParam*>(XPLLookUpBaseUnit(res, id, XEK_UNIT_DRAWPARAM));
  };

  CXPLDrawParam* dp = param(1);
  ASSERT_NE(nullptr, dp);
  EXPECT_EQ(0.5, dp->GetLineWidth(false));  // from 50, in the part read after this one
  // The argument chooses the reach: false goes on to the base and finds 0.5, true stops at this
  // parameter and gives 0.
  EXPECT_EQ(0, dp->GetLineWidth(true));
  ASSERT_NE(nullptr, dp->GetPFillColor());
  EXPECT_EQ(255, dp->GetPFillColor()->quad.red);
  EXPECT_EQ(10.0, dp->GetMiterLimit(true));

  CXPLDrawParam* indexed = param(2);
  ASSERT_NE(nullptr, indexed);
  __DK_ARGBCOLOR c;
  EXPECT_EQ(1, indexed->GetFillColor(c, true));
  EXPECT_EQ(30, c.red);
  EXPECT_EQ(50, c.blue);
  EXPECT_EQ(1, indexed->GetStrokeColor(c, true));  // beyond the palette: set, transparent
  EXPECT_EQ(0, c.alpha);

  CXPLDrawParam* self = param(51);
  ASSERT_NE(nullptr, self);
  EXPECT_EQ(2.0, self->GetLineWidth(false));
  EXPECT_EQ(nullptr, self->GetBaseDrawParam());
  CXPLDrawParam* a = param(52);
  CXPLDrawParam* b = param(53);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_TRUE(std::isfinite(a->GetLineWidth(false)));
  EXPECT_TRUE(std::isfinite(b->GetLineWidth(false)));
  EXPECT_EQ(10.0, b->GetMiterLimit(false));
  // The cut may fall at either end of the 52 and 53 loop, so one missing base is enough.
  EXPECT_TRUE(a->GetBaseDrawParam() == nullptr || b->GetBaseDrawParam() == nullptr);

  std::vector<long> loops;
  for (unsigned i = before; i < logger.GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r{};
    logger.GetLog(i, r);
    loops.push_back(r.code);
    CXPLParserLogger::FreeResult(r);
  }
  // The whole vector is compared: 51 accounts for one warning and the 52 and 53 pair for one
  // between them, so a repeated warning or an unrelated entry fails too.
  EXPECT_EQ((std::vector<long>{XPL_LOG_DRAWPARAM_LOOP, XPL_LOG_DRAWPARAM_LOOP}), loops);

  auto* path = static_cast<CXPLPath*>(XPLLookUpBaseUnit(res, 30, XEK_UNIT_PATH));
  ASSERT_NE(nullptr, path);
  __DK_BOX box;
  // Half of parameter 50's line width, 0.25, is added around the path: an edge at 0 moves to -0.25
  // and one at 10 to 10.25.
  ASSERT_EQ(1, path->CalcBoundary(param(50), box));
  EXPECT_EQ(-0.25, box.x0);
  EXPECT_EQ(10.25, box.y1);
}

}  // namespace
