// The training-class list: pages and its load-more row in both modes, card heights, badges,
// which classes open their detail and with what, the load-more row opening nothing, and the
// notices of failures and empty lists.
#include "iphone/Classes/QXTrainApplyView.h"

#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainListTableViewCell.h"
#include "tests/iphone/Classes/traintest.h"

namespace traintest {
namespace {

using namespace qx::ui;

class TrainListTest : public TrainTest {
 protected:
  // Sets the reply first, then the flag, then refreshes, because the request sent by the refresh
  // carries the flag and is answered from that reply. Passing settle as false returns as soon as
  // the handler is idle, while a notice can still be read.
  std::shared_ptr<QXTrainApplyView> Load(const std::string& reply, const char* flag = "train_apply",
                                         bool settle = true) {
    server_.SetReply("1000", reply);
    auto list = View::make<QXTrainApplyView>(Rect(0, 37, 320, 379));
    host_->view()->addSubview(list);
    list->setFlag(flag);
    list->automaticRefreshUseCache(true);
    EXPECT_TRUE(WaitRequests("1000", 1));
    Wait([&] { return !list->handler()->IsRunning(); });
    if (settle) UITestDriver::advance(1);
    return list;
  }
  // Ids and names count from 0, so Many(30) gives c0 to c29.
  static std::vector<Cls> Many(int n) {
    std::vector<Cls> out;
    for (int i = 0; i < n; ++i) out.push_back({"c" + std::to_string(i), "班" + std::to_string(i)});
    return out;
  }
  // Counts table rows, including the load-more row when there is one.
  static int Rows(QXTrainApplyView& l) { return l.numberOfRowsInSection(*l.tableviewlist(), 0); }
};

TEST_F(TrainListTest, PagesEndInALoadMoreRowInBothModes) {
  struct Case { const char* name; signed char automatic; };
  const Case kCases[] = {{"automatic", 1}, {"by button", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    QXSettings::GetInstance()->SetAutoLoadMore(c.automatic);
    auto list = Load(Page(1000, 45, 1, Classes(Many(30))));
    // 30 classes of 45 are held, so one more row is added for loading the rest.
    EXPECT_EQ(31, Rows(*list));
    // The second page has to be ready before the last cell is requested: in automatic mode
    // building that cell is what sends the request, while by button it merely creates btnMore.
    server_.SetReply("1000", Page(1000, 45, 2, Classes(Many(15))));
    auto more = list->cellForRowAtIndexPath(*list->tableviewlist(), IndexPath(0, 30));
    if (!c.automatic) {
      ASSERT_NE(nullptr, list->btnMore());
      // Still the first page's request, as building the cell asked for nothing in this mode.
      EXPECT_EQ(1, Requests("1000"));
      UITestDriver::settle();
      list->btnMore()->sendActions(TouchUpInside);
    }
    ASSERT_TRUE(WaitRequests("1000", 2));
    EXPECT_EQ("2", Last("1000").Param("pageno"));
    EXPECT_EQ("train_apply", Last("1000").Param("flag"));
    Wait([&] { return !list->handler()->IsRunning(); });
    UITestDriver::advance(1);
    EXPECT_EQ(45, Rows(*list));  // the last page: no load-more row
    // Each case adds a new list to the same host view, so this one is taken out first.
    list->removeFromSuperview();
  }
}

TEST_F(TrainListTest, CardHeights) {
  TTrainItemList picture, shortText, longText;
  picture.image = "http://127.0.0.1/p.png";
  picture.business = std::string(400, 'x');  // a picture card ignores its texts
  shortText.business = "管理";
  longText.business = "管理";
  longText.object = "新任经理、业务骨干、储备干部、各分公司负责人以及总部职能部门的全体管理人员";
  // The 400 characters would raise a text card's height; 238 shows that a card with an image
  // address has a height of its own.
  EXPECT_FLOAT_EQ(238, QXTrainListTableViewCell::GetCellHeight(&picture, 320));
  const float s = QXTrainListTableViewCell::GetCellHeight(&shortText, 320);
  const float l = QXTrainListTableViewCell::GetCellHeight(&longText, 320);
  EXPECT_GT(s, 94);
  EXPECT_GT(l, s);
  TTrainItemList notAnAddress = shortText;
  notAnAddress.image = "ftp://127.0.0.1/p.png";
  // An ftp address does not count as a picture, so the height falls back to that of the same texts
  // without an image.
  EXPECT_FLOAT_EQ(s, QXTrainListTableViewCell::GetCellHeight(&notAnAddress, 320));
}

TEST_F(TrainListTest, BadgesFollowTheState) {
  auto list = Load(Page(1000, 8, 1,
                        Classes({{"a", "一", "1"}, {"b", "二", "2"}, {"c", "三", "3"}, {"d", "四", "4"},
                                 {"e", "五", "5"}, {"f", "六", "6"}, {"g", "七", "9"}, {"h", "八", "x"}})));
  struct Case { const char* name; int row; const char* badge; Color colour; };
  const Color red = Color::hex(0xC8142E);
  // The state numbers 1 to 6 map to rows 0 to 5. A number outside them, 9, and a text that is no
  // number, x, both leave the badge empty but keep the red title colour.
  const Case kCases[] = {
      {"started", 0, "已经开班", Color::whiteColor()}, {"starting", 1, "即将开班", red},
      {"waiting", 2, "报名成功，等待审核", red},      {"queued", 3, "报名人数已满，等待排队", red},
      {"refused", 4, "不通过", red},                  {"ended", 5, "已结束", red},
      {"unknown", 6, "", red},                         {"not a number", 7, "", red},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = std::dynamic_pointer_cast<QXTrainListTableViewCell>(
        list->cellForRowAtIndexPath(*list->tableviewlist(), IndexPath(0, c.row)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(c.badge, cell->stateButton->currentTitle());
    EXPECT_EQ(c.colour, cell->stateButton->currentTitleColor());
    EXPECT_TRUE(cell->titleLabel->isHidden());  // text cards carry the title above
    EXPECT_EQ("培训时间: 2026-12-20", cell->trainDateLabel->text());
    EXPECT_EQ("培训地点: 上海", cell->addressLabel->text());
  }
}

TEST_F(TrainListTest, WhichClassesOpenAndWithWhat) {
  // The states are mixed so that opening depends on them and not on position: 3, 4 and 5 open
  // nothing, 6 and 1 do. The last field for c6 adds the room attributes checked at the end.
  auto list = Load(Page(1000, 5, 1,
                        Classes({{"c3", "三", "3"}, {"c4", "四", "4"}, {"c5", "五", "5"},
                                 {"c6", "六", "6", "train_noapply", "", "roomjid=\"r6@rooms\" roomid=\"room-6\""},
                                 {"c1", "一", "1"}})),
                   "train_noapply");
  struct Case { const char* name; int row; const char* opens; };
  const Case kCases[] = {
      {"waiting", 0, nullptr}, {"queued", 1, nullptr}, {"refused", 2, nullptr}, {"ended", 3, "c6"}, {"started", 4, "c1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    list->didSelectRowAtIndexPath(*list->tableviewlist(), IndexPath(0, c.row));
    UITestDriver::advance(1);
    auto* detail = TopAs<QXTrainContentViewController>();
    if (!c.opens) {
      EXPECT_EQ(nullptr, detail);
      continue;
    }
    ASSERT_NE(nullptr, detail);
    EXPECT_EQ(c.opens, detail->item.sID);
    // The detail holds its list weakly, so the pointer has to be locked; it must be the list the
    // row was tapped in.
    EXPECT_EQ(list.get(), detail->trainListView.lock().get());
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
  // The loop popped its detail, so c6 is opened again for a look at the fields.
  list->didSelectRowAtIndexPath(*list->tableviewlist(), IndexPath(0, 3));
  UITestDriver::advance(1);
  auto* detail = TopAs<QXTrainContentViewController>();
  ASSERT_NE(nullptr, detail);
  const QXTrainBaseItem& it = detail->item;
  EXPECT_EQ("六", it.title);
  EXPECT_EQ("六", detail->title());
  // The item carries ready display lines, label included, while audit keeps the bare state number
  // from the reply.
  EXPECT_EQ("主办: 人力资源部", it.organizer);
  EXPECT_EQ("地点: 上海", it.address);
  EXPECT_EQ("业务: 管理", it.business);
  EXPECT_EQ("类别: 领导力", it.category);
  EXPECT_EQ("train_noapply", it.state);
  EXPECT_EQ("6", it.audit);
  EXPECT_EQ("r6@rooms", it.roomJid);
  EXPECT_EQ("room-6", it.roomid);
}

TEST_F(TrainListTest, TheLoadMoreRowOpensNothing) {
  QXSettings::GetInstance()->SetAutoLoadMore(0);
  auto list = Load(Page(1000, 45, 1, Classes(Many(30))));
  ASSERT_EQ(31, Rows(*list));
  server_.ClearRequests();
  // Index 30 is one past the 30 classes, so treating it as a class would read beyond the list.
  list->didSelectRowAtIndexPath(*list->tableviewlist(), IndexPath(0, 30));
  UITestDriver::advance(1);
  EXPECT_EQ(nullptr, TopAs<QXTrainContentViewController>());
  EXPECT_EQ(0, Requests("1010"));
}

TEST_F(TrainListTest, FailuresAndEmptyLists) {
  struct Case { const char* name; std::string reply; std::string notice; bool placeholder; };
  const Case kCases[] = {
      {"refused", Errno("1000", -3), tool::ErrorText(-1), true},
      {"empty", Page(1000, 0, 1, ""), "", true},
      {"classes", Page(1000, 1, 1, Classes({{"c1", "一"}})), "", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    auto list = Load(c.reply, "train_apply", false);
    EXPECT_EQ(c.notice, Notice());
    EXPECT_EQ(c.placeholder, !list->bgview()->isHidden());
    if (c.placeholder) {
      EXPECT_NE(std::string::npos, DumpViewTree(*list->bgview()).find(liststest::L("nodata")));
    }
    // Two seconds let the notice go; the following case expects none.
    UITestDriver::advance(2);
    list->removeFromSuperview();
  }
}

}  // namespace
}  // namespace traintest
