// Screens of the UI foundation's pieces with Chinese text painted to PNG and compared with
// the checked-in pictures: a small screen (bar title, a grouped row, the empty-list text, the
// loading box), and a pushed screen with its back button over a list whose header is
// refreshing and whose last row is the load-more button. Set QX_UPDATE_GOLDEN=1 to rewrite
// them after an intended change.
#include <cstdlib>
#include <ctime>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/QXRefreshMoreView.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxsettings.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "tests/iphone/Classes/uifoundtest.h"
#include "tests/support/viewgolden.h"

namespace uifound_test {
namespace {

using namespace qx::ui;

using UIFoundGoldenTest = UIFoundTest;

std::shared_ptr<View> SmallScreen() {
  auto root = View::make<View>(Rect(0, 0, 320, 360));
  root->setBackgroundColor(Color::rgb255(240, 240, 240));

  auto bar = View::make<View>(Rect(0, 0, 320, 44));
  bar->setBackgroundColor(Color::whiteColor());
  auto title = View::make<Label>(Rect(60, 0, 200, 44));
  title->setText("我的课程");
  title->setTextAlignment(TextAlignment::Center);
  title->setTextColor(QXViewController::TitleRed());
  title->setFont(Font::systemFont(20));
  bar->addSubview(title);
  root->addSubview(bar);

  auto row = backViewFrame(Rect(10, 56, 300, 44), Rect(0, 0, 300, 44), Color::whiteColor(), true);
  auto text = View::make<Label>(Rect(12, 0, 276, 44));
  text->setText("安全生产培训（第二期）");
  text->setFont(Font::systemFont(15));
  row->addSubview(text);
  root->addSubview(row);

  auto list = View::make<View>(Rect(0, 110, 320, 150));
  root->addSubview(list);
  list->addSubview(tool::generatePlaceholderView(false, list.get()));
  auto panel = View::make<View>(Rect(0, 200, 320, 160));
  root->addSubview(panel);
  tool::ShowLoadingView(panel.get());
  tool::stopAnimating();
  return root;
}

// Renders `view`, rewrites the golden when asked, and compares within anti-aliasing noise:
// cairo or FreeType builds may differ there, a moved or missing element may not.
void ExpectMatchesGolden(View& view, const std::string& name, const qx::test::TempDir&) {
  qx::test::ExpectViewMatchesGolden(view, name, 2);
}

TEST_F(UIFoundGoldenTest, SmallScreenWithChineseTextMatchesItsGolden) {
  qx::test::TempDir dir;
  auto root = SmallScreen();
  ExpectMatchesGolden(*root, "uifound_screen.png", dir);
  // The comparison notices a change of text.
  root->subviews()[1]->subviews()[1]->setHidden(true);
  ASSERT_TRUE(RenderViewToPng(*root, dir / "changed.png", 2));
  EXPECT_FALSE(ComparePng(dir / "changed.png", qx::test::SourceDir() + "/tests/golden/uifound_screen.png", 40).ok(0.005));
}

// Five rows and the load-more row; the header's last update is a fixed moment.
class CourseList : public QXRefreshMoreView {
 public:
  using QXRefreshMoreView::QXRefreshMoreView;
  int numberOfRowsInSection(TableView&, int) override { return kItems + (HasMore() ? 1 : 0); }
  TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    if (ip.row == kItems) return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
    TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier("course");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "course");
    cell->textLabel()->setText("安全生产培训 第" + std::to_string(ip.row + 1) + "讲");
    return cell;
  }
  double heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
    return ip.row < kItems ? 44 : QXRefreshMoreView::heightForRowAtIndexPath(tv, ip);
  }
  int64_t refreshHeaderDataSourceLastUpdated(RefreshHeaderView&) override { return 1700000000; }
  static constexpr int kItems = 5;
};

TEST_F(UIFoundGoldenTest, PushedListScreenRefreshingWithItsLoadMoreButtonMatchesItsGolden) {
  setenv("TZ", "UTC", 1);  // the header's date line is local time
  tzset();
  QXSettings::GetInstance()->SetAutoLoadMore(0);
  auto home = ViewController::make<QXViewController>();
  auto nav = std::make_shared<NavigationController>(home);
  window->setRootViewController(nav);
  auto screen = ViewController::make<QXViewController>();
  screen->setTitle("我的课程");
  nav->pushViewController(screen, false);
  UITestDriver::settle();
  auto list = std::make_shared<CourseList>(Rect(0, screen->navigationBar_height, 320, 504), true);
  list->setHasMore(true);
  list->refreshHeader()->refreshLastUpdatedDate();  // the constructor asked before our override existed
  screen->view()->addSubview(list);
  list->tableviewlist()->reloadData();
  list->automaticRefresh();
  UITestDriver::advance(0.25);  // the header has opened
  ASSERT_EQ(list->refreshHeader()->state(), RefreshHeaderView::State::Loading);
  ASSERT_NE(list->btnMore(), nullptr);
  qx::test::TempDir dir;
  ExpectMatchesGolden(*window, "uifound_list.png", dir);
}

}  // namespace
}  // namespace uifound_test
