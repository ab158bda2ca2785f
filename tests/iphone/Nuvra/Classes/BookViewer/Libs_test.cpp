// The reading screens' small views: the cell background rounds only its group's outer corners,
// the list cell's accessories, and the information panel's two layouts.
#include <gtest/gtest.h>

#include "iphone/Nuvra/Classes/BookViewer/Libs/CustomChapterInfoView.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/PublicSettingsCell.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/UACellBackgroundView.h"
#include "platform/ui/imageview.h"
#include "platform/ui/renderer.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

class BookViewerLibsTest : public qx::ui::test::UITest {};

// Whether the pixel at (x, y) of a picture at scale 1 is covered by the cell's cream fill.
bool Filled(const Image& img, int x, int y) {
  // The alpha test rejects pixels left clear outside a rounded corner, and the blue test rejects
  // darker paint. Both limits sit well below full cream, so slight blending at an edge does not
  // change the answer.
  Color c = img.pixelAt(x, y);
  return c.a() > 0.5 && c.b() > 0.85;
}

TEST_F(BookViewerLibsTest, CornersAreRoundedByThePlaceInTheGroup) {
  struct Case { const char* name; int position; bool topCorner, bottomCorner, middle; };
  // A false corner means that corner is cut away: kSingle loses both pairs, kTop only the upper
  // one. kNone and an unknown position such as 7 must paint nothing, so even the middle probe is
  // false there.
  const Case kCases[] = {
      {"alone", UACellBackgroundView::kSingle, false, false, true},
      {"top", UACellBackgroundView::kTop, false, true, true},
      {"middle", UACellBackgroundView::kMiddle, true, true, true},
      {"bottom", UACellBackgroundView::kBottom, true, false, true},
      {"none", UACellBackgroundView::kNone, false, false, false},
      {"out of range", 7, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto v = View::make<UACellBackgroundView>(Rect(0, 0, 120, 44));
    v->setPosition(c.position);
    ImagePtr img = RenderView(*v, 1);
    ASSERT_NE(nullptr, img);
    // The probes lie two pixels in from the last row and column: 117 is 119 - 2 and 41 is 43 - 2.
    // That is near enough to the corner for the rounding to clear them.
    EXPECT_EQ(c.topCorner, Filled(*img, 2, 2));
    EXPECT_EQ(c.topCorner, Filled(*img, 117, 2));
    EXPECT_EQ(c.bottomCorner, Filled(*img, 2, 41));
    EXPECT_EQ(c.bottomCorner, Filled(*img, 117, 41));
    EXPECT_EQ(c.middle, Filled(*img, 60, 22));
  }
}

TEST_F(BookViewerLibsTest, TheSelectedBackgroundIsSandAndUnstroked) {
  auto v = View::make<UACellBackgroundView>(Rect(0, 0, 120, 44));
  v->setPosition(UACellBackgroundView::kMiddle);
  v->setIsSelectBackgroundView(true);
  ImagePtr img = RenderView(*v, 1);
  Color c = img->pixelAt(60, 22);
  EXPECT_NEAR(0.6, c.a(), 0.02);
  EXPECT_NEAR(236 / 255.0, c.r(), 0.02);
  // A stroke would lay extra paint over the fill at x = 0 and raise its alpha above the 0.6 of the
  // centre.
  EXPECT_NEAR(c.a(), img->pixelAt(0, 22).a(), 0.02);  // no darker line at the edge
}

TEST_F(BookViewerLibsTest, AccessoriesAreTheArrowTheCheckMarkOrNothing) {
  PublicSettingsCell cell(TableViewCellStyle::Subtitle, "cell");
  ASSERT_NE(nullptr, cell.cellBackground());
  ASSERT_NE(nullptr, cell.cellSelectedBackground());
  EXPECT_EQ(Color::rgb255(122, 83, 45), cell.textLabel()->textColor());
  struct Case { const char* name; int kind; bool image; double width, height; };
  const Case kCases[] = {
      {"arrow", 1, true, 9, 13},
      {"check mark", 3, true, 13, 13},
      {"none", 0, false, 0, 0},
      {"unknown", 2, false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // One cell serves every case, as a reused row would, so "none" after "check mark" also proves
    // that the earlier picture is dropped.
    cell.setAccssoryView(c.kind);
    auto* accessory = dynamic_cast<ImageView*>(cell.accessoryView().get());
    // Kinds without a picture still leave an image view in place, with no image and a zero-sized
    // frame, so the cast must succeed for them too.
    ASSERT_NE(nullptr, accessory);
    EXPECT_EQ(c.image, accessory->image() != nullptr);
    EXPECT_EQ(c.width, accessory->frame().width());
    EXPECT_EQ(c.height, accessory->frame().height());
    EXPECT_EQ(TableViewCellAccessory::None, cell.accessoryType());
  }
}

TEST_F(BookViewerLibsTest, ThePanelEmptiesTheLabelsOfTheLayoutOutOfUse) {
  // The panel is kept across the cases on purpose: each call has to blank what the one before it
  // wrote.
  CustomChapterInfoView info(Rect(0, 0, 300, 44));
  struct Case {
    const char* name;
    bool pages;
    const char* chapter;
    const char *chap, *percent, *page, *noChapPercent, *noChapPage;
  };
  // The noChap labels are positions, not meanings. Without pages but with a chapter,
  // noChapPercentageInfo holds the chapter title and noChapPageNoInfo the percentage; without
  // either, the percentage returns to percentageInfo.
  const Case kCases[] = {
      {"pages and chapter", true, "第一章", "第一章", "已读 12.5%", "第 3 / 40 页", "", ""},
      {"pages, no chapter", true, "", "", "", "", "已读 12.5%", "第 3 / 40 页"},
      {"no pages, chapter", false, "第一章", "", "", "", "第一章", "已读 12.5%"},
      {"no pages, no chapter", false, "", "", "已读 12.5%", "", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pages) {
      info.setChapterPageDocText(c.chapter, 12.5f, 3, 40);
    } else {
      info.setChapterNoPageDocText(c.chapter, 12.5f);
    }
    EXPECT_EQ(c.chap, info.chapterInfo()->text());
    EXPECT_EQ(c.percent, info.percentageInfo()->text());
    EXPECT_EQ(c.page, info.pageNoInfo()->text());
    EXPECT_EQ(c.noChapPercent, info.noChapPercentageInfo()->text());
    EXPECT_EQ(c.noChapPage, info.noChapPageNoInfo()->text());
    // A layout out of use is emptied, not hidden, so this label stays shown even when its text is
    // "".
    EXPECT_FALSE(info.chapterInfo()->isHidden());
  }
  // The notice takes over the percentage label, which still holds 已读 12.5% from the last case.
  info.setUnLockDirectionText();
  EXPECT_EQ("已解除翻页方向锁定", info.percentageInfo()->text());
  EXPECT_EQ("", info.chapterInfo()->text());
}

}  // namespace
