// The page distiller on a page of overlapping links, annotations and images read from a real
// package: the topmost image and the topmost tappable reference answer, an annotation wins over
// its unit's actions, and an action's data comes from the action tapped.
#include "engine/interactive/CXPLActions.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPageDistiller.h"
#include "engine/page/units/XEKDistillTypes.h"
#include "tests/support/testenv.h"
#include "tests/engine/page/units/unitsfixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Opens one fixture package, takes the distiller of its page 1 through QueryInterface and checks
// what it answers at fixed points. The image, click and action tests walk tables of points, while
// the text test drags across a page without selectable text. They share the page and distiller
// made anew for each test; the last test builds its own page over page 2. The package path is a
// function-local static, so the fixture is requested once per process.
const std::string& HitTestBook() {
  static const std::string book = units_test::FixturePackage("hittest_fixtures.py", "hittest.ktvf");
  return book;
}

// Holds the page and a borrowed pointer to its distiller. The page is built from doc_, so the
// package must be opened before it and closed after it.
class Distiller : public units_test::PackageTest {
 protected:
  void SetUp() override {
    // A fatal assertion inside OpenPackage only returns from OpenPackage; the wrapper ends SetUp
    // too, before doc_ is dereferenced.
    ASSERT_NO_FATAL_FAILURE(OpenPackage(HitTestBook()));
    page_ = std::make_unique<CXPLPage>(doc_, 1, *doc_->GetPageLoc(1));
    // The interface comes back as an untyped pointer, so the cast is unchecked: the id asked for
    // and the type named here must match.
    distiller_ =
        static_cast<CXPLPageDistiller*>(page_->QueryInterface(XEK_IID_IXEKPageDistiller));
    ASSERT_NE(nullptr, distiller_);
  }
  void TearDown() override {
    // Members are destroyed only after TearDown returns, so without this reset the page would
    // outlive the package teardown below.
    page_.reset();
    PackageTest::TearDown();
  }

  std::unique_ptr<CXPLPage> page_;
  // Belongs to page_ and dangles once that is reset; never delete it here.
  CXPLPageDistiller* distiller_ = nullptr;
};

TEST_F(Distiller, TopmostImage) {
  struct Case {
    const char* name;
    __DK_POS pos;
    long expect;  // 0: none
  };
  // Image 22 starts at x 50 and is 100 wide, so it covers 50 to 150: x 75 lies in both images, 125
  // only in 22 and 25 only in 21.
  const Case kCases[] = {
      {"overlap: the image drawn later", {75, 650}, 22},
      {"only the lower image", {25, 650}, 21},
      {"only the upper image", {125, 650}, 22},
      {"a path is no image", {25, 50}, 0},
      {"nothing", {175, 650}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLGraphicRef* ref = distiller_->FindImageAt(c.pos);
    EXPECT_EQ(c.expect, ref ? ref->GetID() : 0);
    // The yes-or-no check must agree with the lookup at the same point.
    EXPECT_EQ(c.expect != 0, distiller_->CheckPointOnImage(c.pos));
  }
}

TEST_F(Distiller, ImagePick) {
  __XEK_IMAGEINFO info;
  ASSERT_EQ(0, distiller_->PickupSelectedImageInfo(__DK_POS{75, 650}, info));
  EXPECT_EQ(22, info.id);
  EXPECT_EQ(50, info.boundary.x0);
  EXPECT_EQ(100.0f, info.matrix.a);
  EXPECT_EQ(2.5, info.unitWidth);
  EXPECT_EQ(4.0, info.unitHeight);
  EXPECT_TRUE(info.fileData);
  // The eight-byte PNG signature plus 14 characters of text, 22 bytes with no zero among them, so
  // the string constructor keeps them all.
  const std::string bytes = "\x89PNG\r\n\x1a\n fixture bytes";
  // Fatal on a mismatch, because the next check reads that many bytes from the data pointer.
  ASSERT_EQ(static_cast<int32_t>(bytes.size()), info.imageData.length);
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(info.imageData.data),
                               bytes.size()));
  EXPECT_EQ(std::wstring(L"png"), std::wstring(info.imageData.name));
  // The data stays the distiller's: a second pick replaces it (the sanitizer sees no leak).
  __XEK_IMAGEINFO again;
  ASSERT_EQ(0, distiller_->PickupSelectedImageInfo(__DK_POS{125, 650}, again));
  EXPECT_EQ(22, again.id);

  __XEK_IMAGEINFO missing;
  // Image 21 is found at this point, yet its pick fails; just a nonzero code is required, unlike
  // the two points without an image below.
  EXPECT_NE(0, distiller_->PickupSelectedImageInfo(__DK_POS{25, 650}, missing));
  __XEK_IMAGEINFO none;
  EXPECT_EQ(XPLR_DISTILL_IMAGE_NONE,
            distiller_->PickupSelectedImageInfo(__DK_POS{175, 650}, none));
  EXPECT_EQ(XPLR_DISTILL_IMAGE_NONE, distiller_->PickupSelectedImageInfo(__DK_POS{25, 50}, none));
}

TEST_F(Distiller, Clickable) {
  struct Case {
    const char* name;
    __DK_POS pos;
    bool found;
    int kind;
    int event;
    double x0;  // the reported reference's left edge
  };
  // At x 825 and 875 the same unit, 800 to 900, is under the point, but the action's region takes
  // in only the first.
  const Case kCases[] = {
      {"a link", {25, 50}, true, 1, 3, 0},
      {"a plain unit over a link does not hide it", {75, 50}, true, 1, 3, 0},
      {"overlapping links: the one drawn later", {75, 250}, true, 1, 3, 50},
      {"the covered link alone", {25, 250}, true, 1, 5, 0},
      {"an annotation wins over actions", {650, 50}, true, 0, 3, 600},
      {"an annotation under a plain unit", {275, 50}, true, 0, 3, 200},
      {"an event that is no pointer event", {450, 50}, false, 0, 0, 0},
      {"inside the action's region", {825, 50}, true, 1, 3, 800},
      {"outside the action's region", {875, 50}, false, 0, 0, 0},
      {"nothing", {175, 50}, false, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_CLICKINFO info;
    // A marker value: a miss must leave the caller's record as it was.
    info.kind = -1;
    ASSERT_EQ(c.found, distiller_->CheckPointOnClickable(c.pos, info));
    if (!c.found) {
      EXPECT_EQ(-1, info.kind);
      continue;
    }
    EXPECT_EQ(c.kind, info.kind);
    EXPECT_EQ(c.event, info.event);
    EXPECT_EQ(c.x0, info.boundary.x0);
    // Each clickable fixture is 100 units wide, so the left edge alone tells overlapping links
    // apart: 50 is the upper one, 0 the covered one.
    EXPECT_EQ(c.x0 + 100, info.boundary.x1);
  }
}

TEST_F(Distiller, ActionData) {
  struct Case {
    const char* name;
    __DK_POS pos;
    int event;
    long expect;
    const wchar_t* uri;
  };
  // The event selects among links at one point: at (75, 250) event 3 is answered by the upper link
  // and 5 by the one beneath, while 6 matches neither.
  const Case kCases[] = {
      {"left button on the upper link", {75, 250}, 3, 0, L"http://example.org/left"},
      {"right button reaches the covered link", {75, 250}, 5, 0, L"http://example.org/right"},
      {"no action for the event", {75, 250}, 6, XPLR_DISTILL_ACTION_NONE, L""},
      {"outside the action's region", {875, 50}, 3, XPLR_DISTILL_ACTION_NONE, L""},
      {"nothing under the point", {175, 50}, 3, XPLR_DISTILL_ACTION_NONE, L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new record for each row keeps an address from an earlier row from showing up in a miss,
    // which must leave the text empty.
    auto record = std::make_unique<__XEK_URIACTIONDATA>();
    EXPECT_EQ(c.expect, distiller_->GetClickableActionData(c.pos, c.event, record.get()));
    EXPECT_STREQ(c.uri, record->uri);
  }
}

TEST_F(Distiller, NoTextToSelect) {
  const __DK_POS a{25, 50}, b{900, 700};
  EXPECT_EQ(XEK_TEXT_SELECTION_RECT, distiller_->GetSelectionType(a, b));
  EXPECT_EQ(0, distiller_->GetTextRawDirection(a, b));
  EXPECT_FALSE(distiller_->CheckPointOnText(a));
  __DK_GREFELEMPOS start, end;
  EXPECT_EQ(XPLR_DISTILL_POS_NOSTART, distiller_->GetSelectionEndpoint(a, b, start, end, true));
  const __DK_BOX* boxes = nullptr;
  // Nonzero starting values, so the zeros checked below must have been written by the calls.
  unsigned count = 9, length = 9;
  const wchar_t* text = L"stale";
  // A raw selection needs text to start from and fails; the rectangle selection that follows
  // succeeds with nothing in it.
  EXPECT_EQ(XPLR_DISTILL_TEXT_NOSTART,
            distiller_->GetTextContentEx(a, b, XEK_TEXT_SELECTION_RAW, boxes, count, text, length,
                                         true, true, true));
  EXPECT_EQ(0, distiller_->GetTextContentEx(a, b, XEK_TEXT_SELECTION_RECT, boxes, count, text,
                                            length, true, true, true));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(0u, length);
  // Any other type selects by rectangle when no text starts the drag.
  EXPECT_EQ(0, distiller_->GetTextContentEx(a, b, 0, boxes, count, text, length, true, true, true));
}

TEST_F(Distiller, EmptyPageFindsNothing) {
  CXPLPage empty(doc_, 2, *doc_->GetPageLoc(2));
  auto* d = static_cast<CXPLPageDistiller*>(empty.QueryInterface(XEK_IID_IXEKPageDistiller));
  ASSERT_NE(nullptr, d);
  __DK_CLICKINFO info;
  EXPECT_FALSE(d->CheckPointOnImage(__DK_POS{1, 1}));
  EXPECT_FALSE(d->CheckPointOnClickable(__DK_POS{1, 1}, info));
  // With no action to report, a null record is accepted and the answer is still the "none" code.
  EXPECT_EQ(XPLR_DISTILL_ACTION_NONE, d->GetClickableActionData(__DK_POS{1, 1}, 3, nullptr));
}

}  // namespace
