// The new list and the recommended list against the loopback platform: the new list's pages,
// and the two lists embedded side by side as the library's root screen holds them, each with
// its own rows and counters.
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraNewListViewController.h"

#include "iphone/Nuvra/Classes/ZezizeMainView/KVZezizeRemondViewController.h"
#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

class NewListTest : public LibraryTest {
 protected:
  // Joins the page parameter of each recorded request for one api, in the order the server
  // recorded them, so a single string checks the number, order and values of the requests. Pages 1
  // then 2 give "1,2", and an api that was not asked gives "".
  std::string Pages(const std::string& api) const {
    std::string pages;
    for (const RecordedRequest& r : platform_.Requests()) {
      if (r.Param("api") != api) continue;
      pages += (pages.empty() ? "" : ",") + r.Param("page");
    }
    return pages;
  }
};

TEST_F(NewListTest, AsksTheNewBooksPageByPage) {
  // The replies leave the queue in order: ids 1 to 10 of a total of 15, then ids 11 to 15. A list
  // that asked for more than two pages would find no reply queued.
  platform_.QueueReply("nuvra/newlist", PageXml(1, 10, 15));
  platform_.QueueReply("nuvra/newlist", PageXml(11, 5, 15));
  auto list = std::make_shared<KVNuvraNewListViewController>();
  nav_ = std::make_shared<NavigationController>(list);
  window_->setRootViewController(nav_);
  UITestDriver::settle();
  ASSERT_TRUE(WaitRows(*list, 10));
  RecordedRequest first = LastApi("newlist");
  EXPECT_EQ("1", first.Param("page"));
  EXPECT_NE(std::string::npos, first.query.find("api=newlist&page=1")) << first.query;
  PullPastEnd(*list);
  ASSERT_TRUE(WaitRows(*list, 15));
  EXPECT_EQ("1,2", Pages("newlist"));
  EXPECT_EQ("", Pages("commendlist")) << "the new list never asks the recommended books";
  // All 15 of 15 rows are in, so this pull must send nothing. The run loop then turns for a moment
  // so that a stray request would be recorded before the pages are compared again.
  PullPastEnd(*list);
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ("1,2", Pages("newlist")) << "nothing past the last page";
}

TEST_F(NewListTest, EmbeddedListsKeepTheirOwnRowsAndCounters) {
  platform_.SetReply("nuvra/commendlist", PageXml(1, 10, 25));
  // Ids start at 101 here and at 1 in the recommended reply, so a row that landed in the wrong
  // list shows by its identifier.
  platform_.SetReply("nuvra/newlist", PageXml(101, 3, 3));
  // A host standing in for the root screen: it swaps the lists' views and tells them itself.
  auto host = std::make_shared<ViewController>();
  nav_ = std::make_shared<NavigationController>(host);
  window_->setRootViewController(nav_);
  UITestDriver::settle();
  auto remond = std::make_shared<KVZezizeRemondViewController>();
  auto fresh = std::make_shared<KVNuvraNewListViewController>();
  const Rect frame(0, 44, 320, Screen::bounds().size.height - 156);
  // The two pointers have different types, and a braced list needs one common type for the loop,
  // hence the casts to the shared base.
  for (KVNuvraBaseTableViewController* l : {static_cast<KVNuvraBaseTableViewController*>(remond.get()),
                                            static_cast<KVNuvraBaseTableViewController*>(fresh.get())}) {
    // Neither list is pushed on the navigation controller, so the test hands over the frame and
    // the navigation itself.
    l->initWithViewFrame(frame);
    l->setCurrentNavigationController(nav_.get());
  }
  // Takes one list off and puts the other on. On the first call the other list has no view yet:
  // isViewLoaded is asked first so that view() is not reached, and no disappearance is reported
  // for a list that was never on screen. The isAppear check avoids a second appearance call for a
  // list that already counts as shown.
  auto show = [&](KVNuvraBaseTableViewController& on, KVNuvraBaseTableViewController& off) {
    if (off.isViewLoaded() && off.view()->superview()) {
      off.view()->removeFromSuperview();
      off.viewDidDisappear(false);
    }
    host->view()->addSubview(on.viewPtr());
    if (!on.isAppear()) on.viewDidAppear(true);
  };
  show(*remond, *fresh);
  ASSERT_TRUE(WaitRows(*remond, 10));
  show(*fresh, *remond);
  ASSERT_TRUE(WaitRows(*fresh, 3));
  // Both lists hold their rows by now, so these switches must leave rows, counters and requests as
  // they are.
  show(*remond, *fresh);
  show(*fresh, *remond);
  show(*remond, *fresh);
  RunLoop::Main().RunFor(0.2);

  // The page column is the next page to ask, not the last one loaded: after page 1 alone it reads
  // 2, even for the new list, whose 3 of 3 rows are complete.
  struct Row { const char* name; KVNuvraBaseTableViewController* list; int rows, total, page; const char* first; };
  const Row kRows[] = {
      {"教材: the recommended list", remond.get(), 10, 25, 2, "M0001"},
      {"推荐: the new list", fresh.get(), 3, 3, 2, "M0101"},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.rows, r.list->currentCount());
    EXPECT_EQ(r.rows, r.list->innerTableView()->numberOfRowsInSection(0));
    EXPECT_EQ(r.total, r.list->totalCount());
    EXPECT_EQ(r.page, r.list->currentPage());
    // Stops here on an empty list, because front() on an empty vector is undefined.
    ASSERT_FALSE(r.list->items().empty());
    EXPECT_EQ(r.first, r.list->items().front().identifier);
  }
  EXPECT_EQ("1", Pages("commendlist")) << "switching segments never reloads a list";
  EXPECT_EQ("1", Pages("newlist"));
  EXPECT_EQ(44, remond->view()->frame().origin.y);
  EXPECT_EQ(frame.size, fresh->view()->frame().size);
}

}  // namespace
}  // namespace qx::test
