// Shared fixture of the learning tab's tests: the browsing fixture plus a tree whose top
// categories the test describes, and the tab's screen shown as the main frame shows it: in a
// navigation controller, in a tab bar, in the drawer with a menu on its left.
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "tests/iphone/Classes/browsetest.h"

namespace learningtest {

/// One child column: id, title, type ("div" for a divider), offered for subscription.
struct Column {
  std::string id, title, type = "course";
  bool offered = true;
};

inline std::vector<Column> Columns(int n, int firstId = 11) {
  static const char* kTitles[] = {"管理", "技术", "外语", "营销", "财务", "法律", "安全", "质量", "文化", "历史",
                                  "健康", "写作", "演讲", "谈判"};
  std::vector<Column> out;
  for (int i = 0; i < n; ++i) out.push_back({std::to_string(firstId + i), kTitles[i % 14]});
  return out;
}

/// A reply of command 200 with one top category of `type` holding `columns`, and a "news"
/// and a "kb" category of one column each.
inline std::string Tree(const std::vector<Column>& columns, const std::string& type = "course") {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"200\" errno=\"0\">"
                    "<outline id=\"1\" type=\"" + type + "\" title=\"学习\" enablesubscription=\"1\">";
  for (const Column& c : columns)
    out += "<outline id=\"" + c.id + "\" type=\"" + c.type + "\" title=\"" + c.title +
           "\" enablesubscription=\"1\"/>";
  return out + "</outline>"
               "<outline id=\"2\" type=\"news\" title=\"资讯\"><outline id=\"21\" type=\"news\" title=\"公司新闻\"/></outline>"
               "<outline id=\"3\" type=\"kb\" title=\"知识\"><outline id=\"31\" type=\"kb\" title=\"制度\"/></outline>"
               "</root>";
}

class LearningTest : public browsetest::BrowseTest {
 protected:
  void TearDown() override {
    // The screens go before the tree they borrow from.
    window_->setRootViewController(nullptr);
    qx::ui::UITestDriver::advance(2);
    tabNav_.reset();
    screen_.reset();
    drawer_.reset();
    tabs_.reset();
    BrowseTest::TearDown();
  }
  /// Loads `tree`, hides the columns not offered, and shows the tab of `flag` in the drawer.
  QXSliderBrowseController* Show(const std::string& tree, const char* flag = "course",
                                 const std::vector<std::string>& hidden = {}) {
    if (!LoadTree(tree)) return nullptr;
    if (QXCategoryItem* top = QXSliderBrowseController::GetCategory(flag))
      for (const std::string& id : hidden)
        if (QXCategoryItem* c = top->GetCategoryItem(id.c_str())) c->m_subscription = 0;
    return ShowScreen(flag);
  }
  QXSliderBrowseController* ShowScreen(const char* flag) {
    screen_ = qx::ui::ViewController::make<QXSliderBrowseController>();
    screen_->setTitle("学习");
    screen_->setFlag(flag);
    tabNav_ = std::make_shared<QXNavigationController>(screen_);
    tabs_ = std::make_shared<qx::ui::TabBarController>();
    tabs_->setViewControllers({tabNav_});
    drawer_ = std::make_shared<qx::ui::DrawerController>(tabs_, qx::ui::ViewController::make<qx::ui::ViewController>());
    window_->setFrame(qx::ui::Rect(0, 0, tool::screenWidth(), tool::screenHeight()));
    window_->setRootViewController(drawer_);
    qx::ui::UITestDriver::advance(1);
    return screen_.get();
  }
  ZBSlideSwitchView* Strip() const { return screen_->slideSwitchView(); }
  /// The stored subscribe flag of a column, read through a connection of our own.
  static int StoredFlag(const std::string& id) {
    sqlite3* app = QXDBHelper::GetInstance(1)->GetConnection();
    const char* path = app ? sqlite3_db_filename(app, "main") : nullptr;
    sqlite3* db = nullptr;
    int out = -1;
    if (path && sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT subscribe FROM category WHERE id=?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int(st, 0);
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
  }
  /// Views of the application window that are shake curtains (a full-width coloured view
  /// holding the "shakeup" or "shakedown" picture).
  int CurtainsInWindow() const {
    int n = 0;
    for (const auto& v : window_->subviews())
      if (v->subviews().size() == 1 && v->subviews()[0]->className() == std::string("ImageView") &&
          v->backgroundColor() == qx::ui::Color::rgba(38 / 255.0, 38 / 255.0, 38 / 255.0, 1))
        ++n;
    return n;
  }

  std::shared_ptr<QXSliderBrowseController> screen_;
  std::shared_ptr<QXNavigationController> tabNav_;
  std::shared_ptr<qx::ui::TabBarController> tabs_;
  std::shared_ptr<qx::ui::DrawerController> drawer_;
};

}  // namespace learningtest
