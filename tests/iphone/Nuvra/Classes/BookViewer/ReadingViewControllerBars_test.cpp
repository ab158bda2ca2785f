// The reading screen's hold on the kit's menus and on its contents popover, through the real
// kit: an opened book's selection menus offer neither copying nor sharing, and on a pad the
// rotation lock, a rotation and the fixed/reflow switch close an open contents popover and
// leave the catalogue button opening it again at the first press.
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"

#include <algorithm>
#include <functional>

#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageView.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"
#include "platform/ui/button.h"
#include "platform/ui/editmenu.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"
#include "tests/iphone/Nuvra/Classes/BookViewer/readertest.h"

namespace reader_test {
namespace {

using qx::ui::EditMenu;
using qx::ui::UITestDriver;

class BarsTest : public ReaderTest {
 protected:
  void SetUp() override {
    // The kit starts over a data root of its own; the test's root comes after it.
    ASSERT_TRUE(ktvf_test::StartKit());
    ReaderTest::SetUp();
    EditMenu::reset();
  }
  void TearDown() override {
    EditMenu::reset();
    ReaderTest::TearDown();
  }
  /// The actions of the menu a long press at `p` (scene view) shows; none when none shows.
  std::vector<std::string> LongPressMenu(Point p) {
    EditMenu::reset();
    qx::ui::View* sceneView = scene()->getView().get();
    UITestDriver::drag(sceneView, p, 0, 0, 0.05, 0.8);
    Settle();
    std::vector<std::string> actions;
    if (!EditMenu::shared().isMenuVisible()) return actions;
    for (const qx::ui::MenuItem& item : EditMenu::shared().menuItems())
      actions.push_back(item.action);
    return actions;
  }
  static bool Has(const std::vector<std::string>& actions, const char* action) {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
  }
};

// The screen turns copying and sharing off once the book is open: neither the menu on a word
// nor the one on blank page offers them, while the screen's own items stay.
TEST_F(BarsTest, TheSelectionMenusOfferNeitherCopyNorShare) {
  ReadingViewController* r = Open(MakeBook("menu.pdf", 2), 5);
  ASSERT_NE(nullptr, r->scene());
  auto* view = dynamic_cast<QXKReadingFixedDocView*>(scene()->getActiveDocView());
  ASSERT_NE(nullptr, view);
  QXKDocPageView* page = view->getImageViewFirst();
  ASSERT_NE(nullptr, page);
  // "Page 1" on the page image, scaled from its 612 x 792 points.
  const qx::testpdf::Box word = qx::testpdf::WordBoxes(Book(1).pages[0])[0];
  const Rect f = page->bounds();
  const Point onWord = page->convertPointTo(
      Point(f.width() * (word.left + 20) / 612, f.height() * (792 - word.cy()) / 792),
      scene()->getView().get());
  const Point onSpace = page->convertPointTo(Point(f.width() / 2, f.height() * 0.8),
                                             scene()->getView().get());

  const std::vector<std::string> text = LongPressMenu(onWord);
  EXPECT_FALSE(r->scene()->getSelectText().empty());
  EXPECT_TRUE(Has(text, "annMenuItem:"));
  EXPECT_TRUE(Has(text, "selectSearchItem:"));
  EXPECT_FALSE(Has(text, "copyTextMenuItem:"));
  EXPECT_FALSE(Has(text, "selectShareItem:"));

  const std::vector<std::string> space = LongPressMenu(onSpace);
  EXPECT_TRUE(Has(space, "selectAllTextItem:"));
  EXPECT_FALSE(Has(space, "selectShareItem:"));
}

// On a pad the contents float in a popover; what turns the screen under it closes it, and the
// catalogue button then opens it again with one press. (A tap outside the popover only closes
// it, so the buttons' actions are run as a key or an accessibility action would run them.)
TEST_F(BarsTest, ThePadsContentsCloseBeforeTheScreenTurnsOrSwitches) {
  struct Case {
    const char* name;
    std::function<void(ReadingViewController*)> act;
  };
  const Case kCases[] = {
      {"rotation lock", [](ReadingViewController* r) { r->changeLockScreen(); }},
      {"rotation",
       [](ReadingViewController*) {
         qx::ui::ViewController::setDeviceOrientation(qx::ui::InterfaceOrientationLandscapeLeft);
       }},
      {"fixed/reflow switch", [](ReadingViewController* r) { r->changeFixedFlow(); }},
  };
  int fileID = 30;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::ViewController::resetOrientation();
    qx::ui::Screen::useTablet(2);
    if (window_) window_->setRootViewController(nullptr);
    window_.reset();
    // A pad opens the book with flow structure at its fixed pages, and may switch.
    ReadingViewController* r = Open(ktvf_test::Book("reader_v12.ktvf"), ++fileID);
    ASSERT_NE(nullptr, r->scene());
    ASSERT_TRUE(r->fixedFlowButton()->isEnabled());
    r->singleTap(Point(160, 280));
    UITestDriver::tap(r->catalogButton());
    Advance(1);
    ASSERT_NE(nullptr, r->contentsPopover());
    ASSERT_TRUE(r->contentsPopover()->isPopoverVisible());
    ASSERT_EQ(1, r->currentPopView());

    c.act(r);
    Advance(1);
    EXPECT_FALSE(r->contentsPopover()->isPopoverVisible());
    EXPECT_EQ(nullptr, r->contentsPopover()->panelView());
    EXPECT_EQ(0, r->currentPopView());

    UITestDriver::tap(r->catalogButton());
    Advance(1);
    EXPECT_TRUE(r->contentsPopover()->isPopoverVisible());
    EXPECT_EQ(1, r->currentPopView());
    Leave();
  }
}

}  // namespace
}  // namespace reader_test
