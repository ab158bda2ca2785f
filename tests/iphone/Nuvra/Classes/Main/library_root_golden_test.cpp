// The library root and the content-management screens painted to PNG: the root under each
// of its four embedded segments, the announcement cards and a new book's detail.
// QX_UPDATE_GOLDEN=1 rewrites the pictures.
#include <cstdlib>

#include "iphone/Nuvra/Classes/Main/KVNuvraMainViewController.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraNewListViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVZezizeRemondViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Classes/cms/CMSBookDetailViewController.h"
#include "iphone/Nuvra/Classes/cms/XRAnonViewController.h"
#include "libs/business_model/qxsettings.h"
#include "platform/ui/renderer.h"
#include "platform/ui/widgets/segmentedcontrol.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"
#include "tests/support/viewgolden.h"

namespace qx::test {
namespace {

using namespace qx::ui;

void ExpectGolden(View& view, const std::string& name) {
  qx::test::ExpectViewMatchesGolden(view, name);
}

class LibraryRootGoldenTest : public LibraryTest {
 protected:
  /// Until every visible book row has its cover.
  bool CoversIn(TableView* table) {
    // A running spinner in a visible row means its cover is still awaited. Rows of another cell
    // type are passed over. A table with no visible rows counts as done at once, so callers wait
    // for the rows first.
    return RunUntil([&] {
      for (TableViewCell* c : table->visibleCells()) {
        auto* row = dynamic_cast<bookItemCell*>(c);
        if (row && row->activityView()->isAnimating()) return false;
      }
      return true;
    });
  }
};

TEST_F(LibraryRootGoldenTest, RootUnderEachSegment) {
  ASSERT_TRUE(QXSettings::GetInstance()->SetUserName("zhangsan"));
  // Stored covers are removed before the root is built, so a picture cannot show one left by an
  // earlier test.
  PLOV_CommonStuff::removeDir(BookCoverFolder());
  ServeBooks(3);
  platform_.SetReply("nuvra/commendlist", PageXml(1, 3, 3));
  // The second list starts at book 2 and has two items, books 2 and 3, so it stays within the
  // three books served and looks different from the textbooks.
  platform_.SetReply("nuvra/newlist", PageXml(2, 2, 2));
  auto root = ViewController::make<KVNuvraMainViewController>();
  nav_ = std::make_shared<NavigationController>(root);
  nav_->navigationBar()->setTranslucent(false);
  window_->setRootViewController(nav_);
  UITestDriver::settle();
  // The textbooks view enters the root some time after the first appearance; a picture taken
  // earlier would show the root without it.
  ASSERT_TRUE(RunUntil([&] { return root->remondVC()->view()->superview() == root->view(); }));
  ASSERT_TRUE(WaitRows(*root->remondVC(), 3));
  ASSERT_TRUE(CoversIn(root->remondVC()->innerTableView()));
  UITestDriver::settle();
  ExpectGolden(*nav_->view(), "library_root_textbooks.png");

  // The tap falls in the middle of segment 2, at x = 64 * 2 + 32 = 160.
  UITestDriver::tapAt(root->segment(), Point(64 * 2 + 32, 17));
  UITestDriver::advance(1);
  ASSERT_TRUE(WaitRows(*root->nlistVC(), 2));
  ASSERT_TRUE(CoversIn(root->nlistVC()->innerTableView()));
  UITestDriver::settle();
  ExpectGolden(*nav_->view(), "library_root_recommended.png");

  UITestDriver::tapAt(root->segment(), Point(64 * 3 + 32, 17));
  UITestDriver::advance(1);
  // No row count is waited for under this segment, so the main loop runs for half a second to let
  // replies come in.
  RunLoop::Main().RunFor(0.5);
  UITestDriver::settle();
  ExpectGolden(*nav_->view(), "library_root_groups.png");

  UITestDriver::tapAt(root->segment(), Point(64 * 4 + 32, 17));
  UITestDriver::advance(1);
  UITestDriver::settle();
  ExpectGolden(*nav_->view(), "library_root_announcements.png");
}

TEST_F(LibraryRootGoldenTest, AnnouncementCardsAndNewBookDetail) {
  auto cards = ViewController::make<XRAnonViewController>();
  nav_ = std::make_shared<NavigationController>(cards);
  nav_->navigationBar()->setTranslucent(false);
  window_->setRootViewController(nav_);
  UITestDriver::settle();
  // Both conditions are needed: the three cards may be counted while the spinner still turns, and
  // it would then be in the picture.
  ASSERT_TRUE(RunUntil([&] { return cards->currentCount() == 3 && !cards->activityView()->isAnimating(); }));
  UITestDriver::settle();
  ExpectGolden(*nav_->view(), "library_anno_cards.png");

  PLOV_CommonStuff::removeDir(BookCoverFolder());
  auto detail = ViewController::make<CMSBookDetailViewController>();
  detail->setMetaid("M0301");
  // Pushed without animation, so there is no slide to advance through before waiting for the
  // detail's spinner.
  nav_->pushViewController(detail, false);
  UITestDriver::settle();
  ASSERT_TRUE(RunUntil([&] { return !detail->activityView()->isAnimating(); }));
  UITestDriver::settle();
  ExpectGolden(*nav_->view(), "library_cms_detail.png");
}

}  // namespace
}  // namespace qx::test
