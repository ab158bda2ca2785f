// The category screen against the loopback server: it lists its category's questions, and a
// pull-to-refresh asks for the same category again.
#include "iphone/Classes/QXQContentControl.h"

#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXTableView.h"
#include "tests/iphone/Classes/qlisttest.h"

namespace {

// Pushes the category screen, waits for its first 910 request, triggers a refresh and compares the
// parameters of both requests.
class QContentTest : public qlisttest::QListTest {};

TEST_F(QContentTest, ListsItsCategory) {
  server_.SetReply("910", Page(910, 3, 1, qlisttest::Questions(1, 3)));
  auto screen = qx::ui::ViewController::make<QXQContentControl>();
  // The space in the id shows that it survives encoding into the request, on the first load and on
  // the refresh alike.
  screen->setCategory("C 7");
  screen->setTitle("Law");
  nav_->pushViewController(screen, false);
  Settle();
  QXQListView* list = screen->qlistview();
  ASSERT_TRUE(list);
  ASSERT_TRUE(Wait([&] { return Count("910") == 1; }));
  ASSERT_TRUE(Idle(list->qalist()));
  EXPECT_EQ(screen->titleLabel->text(), "Law");
  // The reply's total of 3 equals the questions it carries, so no load-more row is added.
  EXPECT_EQ(list->numberOfRowsInSection(*list->tableviewlist(), 0), 3);
  EXPECT_EQ(list->frame().y(), -30);

  list->automaticRefresh();
  ASSERT_TRUE(Wait([&] { return Count("910") == 2; }));
  ASSERT_TRUE(Idle(list->qalist()));
  for (const auto& r : Of("910")) {
    EXPECT_EQ(r.Param("flag"), "all");
    EXPECT_EQ(r.Param("categoryid"), "C 7");
  }
  nav_->popToRootViewController(false);
}

}  // namespace
