// Shared fixture of the answering screen and exam tab tests: a private data root, a signed-in
// user against the loopback server, virtual time, one window with the application's navigation
// stack (opaque bar) whose root is an introduction page, and a recorder of the screens' notices.
#pragma once
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXExamInfoControl.h"
#include "iphone/Classes/QXGuide.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxwrongquestion.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace exam_test {

// SetUp builds a complete small application for each test: clean shared objects, a running server,
// a signed-in user and a window with a navigation stack. Open then pushes an answering screen the
// way an opener would, and TapRow and TapBack drive it like a user. What the screen did can be
// read from the notices that Notices collects and from the user's database through the query
// helpers. Much of the state lives in process-wide singletons, so TearDown resets them again,
// after the screens have been released.
inline std::string L(const char* key) { return qx::LocalizedString(key); }

/// Every notice the answering screen posts, in order, with its information.
struct Notices {
  struct Seen { std::string name; qx::UserInfo info; };
  std::vector<Seen> seen;
  // The handlers capture this, so a Notices object must stay at one address while it is
  // registered; do not copy or move it. Create it before the action under test, since earlier
  // notices are not seen.
  Notices() {
    for (const char* n : {"examback", "continuepractice", "refreshwrongcount", "completeexam"})
      qx::NotificationCenter::Default().AddObserver(this, n, [this](const qx::Notification& x) {
        seen.push_back({x.name, x.userInfo});
      });
  }
  // Without this, a notice posted after the object is gone would call a handler that writes into a
  // dead vector.
  ~Notices() { qx::NotificationCenter::Default().RemoveObserver(this); }
  // Joins the names in the order they were posted, for example "examback,completeexam"; the result
  // is empty when nothing was posted.
  std::string Names() const {
    std::string out;
    for (const auto& s : seen) out += (out.empty() ? "" : ",") + s.name;
    return out;
  }
};

class ExamScreenTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    root_ = std::make_unique<qx::test::TempDir>();
    // The data root is set before the database, settings and screens are touched, so that what
    // they store goes into this test's own folder.
    qx::SetDataRoot(root_->path());
    qx::ui::Application::shared().reset();
    qx::ui::Screen::reset();
    qx::ui::Device::reset();
    qx::ui::ClearScriptedAlertAnswers();
    qx::ui::ModalChoiceView::dismissAll();
    qx::Reachability::ResetForTesting();
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
    qx::analytics::Analytics::Shared().Reset();
    QXDBHelper::ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings* s = QXSettings::GetInstance();
    s->ResetForTesting();
    // The server has to be running before its Url is put into the settings. If it fails to start,
    // the assertion leaves SetUp here, and the window and the navigation stack stay null.
    ASSERT_TRUE(server_.Start());
    s->SetServerUrl(server_.Url("/learn").c_str());
    s->SetCenterServerUrl(server_.Url("/center").c_str());
    s->SetCustomer("acme");
    s->SetUserName("alice");
    s->SetUserPass("secret");
    QXGlobal::TheOne()->SetSessionID(QXString("S1"));
    // Marks the exam guide as already displayed, so that it does not count as due when a screen
    // opens.
    QXGuide::SetDisplayed(QXGuide::kExam);
    qx::UserDefaults::Standard().Remove("exam");
    qx::UserDefaults::Standard().Remove("OpenPush");
    window_ = qx::ui::View::make<qx::ui::Window>();
    window_->setBackgroundColor(qx::ui::Color::whiteColor());
    window_->makeKeyAndVisible();
    intro_ = qx::ui::ViewController::make<QXIntrodocutionViewController>();
    nav_ = std::make_shared<QXNavigationController>(intro_);
    window_->setRootViewController(nav_);
    qx::ui::UITestDriver::settle();
  }

  // Notices and indicators are dismissed first, and two seconds pass so that work still pending
  // can finish while the window exists. Then the fixture lets go of the screens, and only after
  // that are the server stopped and the singletons reset, so live screens do not lose them.
  void TearDown() override {
    qx::ui::ModalChoiceView::dismissAll();
    tool::removeAllChildView();
    tool::DisimissActivityIndicator();
    tool::DismissAtEnd();
    qx::ui::UITestDriver::advance(2);
    window_.reset();
    nav_.reset();
    intro_.reset();
    qx::ui::Application::shared().reset();
    server_.Stop();
    QXNetConnMgr::Instance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    qx::Reachability::ResetForTesting();
    qx::UserDefaults::Standard().Remove("exam");
    qx::UserDefaults::Standard().Remove("OpenPush");
    LoopTest::TearDown();
  }

  struct Opening {
    std::string mode = "practice";
    std::string oper = "start";
    std::string id = "set1";
    int duration = -1;  // minutes; -1: the opener gives no duration
    // In seconds, and used only when duration is given.
    int remain = 0;
    int index = 0;
  };

  /// Pushes an answering screen and waits for its questions (or its failure).
  std::shared_ptr<QXExamInfoControl> Open(const Opening& o) {
    auto s = qx::ui::ViewController::make<QXExamInfoControl>();
    s->setTitle("测验");
    s->setbtn(o.mode == "exam" ? 1 : 0);
    // A duration of 0 still counts as given; only a negative one takes the other branch, which
    // passes just the start index and drops remain.
    if (o.duration >= 0) s->setDuration(o.duration, o.remain, o.index);
    else s->setNCurIndex(o.index);
    s->OpenSurvey(o.mode, o.id.c_str(), o.oper);
    nav_->pushViewController(s, false);
    qx::ui::UITestDriver::settle();
    QXExamInfoControl* raw = s.get();
    // The result of the wait is ignored: after 10 seconds without data the screen is returned all
    // the same. Tests that need the questions must check isDataReady themselves.
    qx::ui::UITestDriver::waitUntil([raw] { return raw->isDataReady; }, 10);
    qx::ui::UITestDriver::settle();
    return s;
  }

  /// The screen's back button, as the user taps it.
  void TapBack(QXExamInfoControl& s) {
    auto back = s.navigationItem().leftBarButtonItem()->customView();
    qx::ui::UITestDriver::tap(back.get());
    // Gives the way back a second to run before the test looks at the stack.
    qx::ui::UITestDriver::advance(1);
  }

  /// Taps option row `row` of the shown question.
  void TapRow(QXExamInfoControl& s, int row) {
    // Settling first lets pending table updates finish, so that the cell looked up is the one on
    // show.
    qx::ui::UITestDriver::settle();
    qx::ui::TableViewCell* cell = s.table()->cellForRowAtIndexPath(qx::ui::IndexPath(0, row));
    // A failed check leaves only this helper, not the calling test, which goes on without the tap.
    ASSERT_NE(nullptr, cell);
    qx::ui::UITestDriver::tap(cell);
    qx::ui::UITestDriver::settle();
  }


  /// An integer from the user's database ("SELECT ... WHERE x = ?"); -1 when none.
  static int QueryInt(const char* sql, const std::string& value) {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* st = nullptr;
    // The result -1 also stands for SQL that does not compile, so a misspelt column looks like a
    // missing row. A NULL column reads as 0.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return -1;
    sqlite3_bind_text(st, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }
  // Keeps the failures apart: "<no statement>" for SQL that does not compile and "<no row>" for an
  // empty result. A NULL column gives an empty string, the same as stored empty text.
  static std::string QueryText(const char* sql, const std::string& value) {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return "<no statement>";
    sqlite3_bind_text(st, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    std::string out = "<no row>";
    if (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into
      // out first.
      out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    return out;
  }

  // Declared first, so it is destroyed last, after the server and any screens still held.
  std::unique_ptr<qx::test::TempDir> root_;
  qx::test::TestServer server_;
  std::shared_ptr<qx::ui::Window> window_;
  std::shared_ptr<QXIntrodocutionViewController> intro_;
  std::shared_ptr<qx::ui::NavigationController> nav_;
};

}  // namespace exam_test
