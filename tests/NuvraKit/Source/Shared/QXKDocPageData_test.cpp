// Render requests by document type, and what a copy takes with it.
#include "NuvraKit/Source/Shared/QXKDocPageData.h"
#include "engine/structure/XPLFlowRender.h"

#include <gtest/gtest.h>

namespace {

// Checks how a render request is made from a document type number and how it is copied. The
// factory picks the class and sets the common defaults, and a copy then carries over the page and
// positions but not the state that belongs to one drawing or one search.
TEST(QXKDocPageData, TheClassFollowsTheDocumentType) {
  struct Case { const char* name; int type; bool made; bool ktvf, txt, epub; };
  const Case kCases[] = {
      {"KTVF", 0, true, true, false, false},
      {"PDF: the base request", 1, true, false, false, false},
      {"plain text", 2, true, false, true, false},
      {"EPUB", 3, true, false, false, true},
      {"unknown", 4, false, false, false, false},
      {"negative", -1, false, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto d = QXKDocPageData::sharedWithDocFormat(c.type, qx::ui::Size(320, 480));
    ASSERT_EQ(c.made, d != nullptr);
    // Unknown types give null, already confirmed above, so there is nothing more to inspect.
    if (!d) continue;
    // For type 1 all three casts fail, which shows that it gets no specialised class.
    EXPECT_EQ(c.ktvf, dynamic_cast<QXKKTVFDocPageData*>(d.get()) != nullptr);
    EXPECT_EQ(c.txt, dynamic_cast<QXKTXTDocPageData*>(d.get()) != nullptr);
    EXPECT_EQ(c.epub, dynamic_cast<QXKEPubDocPageData*>(d.get()) != nullptr);
    EXPECT_EQ(qx::ui::Rect(0, 0, 320, 480), d->rcPage);
    EXPECT_EQ(d->rcPage, d->rcViewMinimumPage);
    EXPECT_EQ(1, d->nPageNumber);
    EXPECT_EQ(1.0f, d->dDocZoomScale);
    EXPECT_EQ(qx::ui::Size(256, 256), d->szClip);
    EXPECT_FALSE(d->bDrawPart);
  }
}

TEST(QXKDocPageData, ACopyLeavesThePartAndTheSearchBehind) {
  QXKKTVFDocPageData k;
  k.nPageNumber = 9;
  k.bDrawPart = true;
  k.rcPart = qx::ui::Rect(1, 2, 3, 4);
  k.pathOfImage = "/tiles";
  k.prefixOfImage = "p9";
  k.nClipType = 1;
  k.posStart.nParaIndex = 5;
  k.posEnd.nElemIndex = 6;
  k.searchPos.nParaIndex = 7;
  k.renderResult->nRowCount = 30;
  auto copy = k.initWithPageData();
  // The copy comes back as the base type, and this cast succeeds only if it kept the class of its
  // source.
  auto* c = dynamic_cast<QXKKTVFDocPageData*>(copy.get());
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(9, c->nPageNumber);
  EXPECT_FALSE(c->bDrawPart);
  EXPECT_EQ(qx::ui::Rect(), c->rcPart);
  EXPECT_EQ("/tiles", c->pathOfImage);
  EXPECT_EQ("p9", c->prefixOfImage);
  EXPECT_EQ(1, c->nClipType);
  EXPECT_EQ(5u, c->posStart.nParaIndex);
  EXPECT_EQ(6u, c->posEnd.nElemIndex);
  EXPECT_EQ(0u, c->searchPos.nParaIndex);
  EXPECT_EQ(30u, c->renderResult->nRowCount);

  QXKEPubDocPageData e;
  e.nPageNumberOfChapter = 4;
  e.flowPos.lSubIndex = 12;
  QXKEPubDocPageData into;
  // Unlike initWithPageData, this fills an object that already exists.
  into.copyDatafrom(e);
  EXPECT_EQ(4, into.nPageNumberOfChapter);
  EXPECT_EQ(12, into.flowPos.lSubIndex);

  QXKTXTDocPageData t;
  t.startOffset = 100;
  t.currentOffset = 140;
  auto tc = t.initWithPageData();
  EXPECT_EQ(140, dynamic_cast<QXKTXTDocPageData&>(*tc).currentOffset);
  // Copying across classes takes the common fields only.
  QXKTXTDocPageData fromKtvf;
  // Page number 9 crosses over, while startOffset, which the source class does not supply, keeps
  // its default 0.
  fromKtvf.copyDatafrom(k);
  EXPECT_EQ(9, fromKtvf.nPageNumber);
  EXPECT_EQ(0, fromKtvf.startOffset);
}

}  // namespace
