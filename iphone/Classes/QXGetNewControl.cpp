// The shared handler outlives every new-content screen, so the screen that attached last is
// remembered and only it detaches (and cancels) when it goes; a later screen's listener is
// never taken away by an earlier one.
#include "iphone/Classes/QXGetNewControl.h"

#include <cstdio>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXNavgateItem.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "iphone/Classes/QXTrainBaseItemFill.h"
#include "iphone/Classes/QXTrainContentViewController.h"
#include "libs/business_model/content/qxnewcontent.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Turns an opened notice into the screen of its first item, acting as a loading page in between.
// Each appearance starts a request on the shared handler; the listener passes the result to
// answered, which sends a usable one to gotoPush and shows the others as errors. gotoPush picks
// the target by kind, opens it and schedules this screen's removal from the stack. The pointer
// below is only compared with this, never dereferenced, and LoadData must set it for the
// destructor to detach.
const QXGetNewControl* g_attached = nullptr;  // the screen the shared handler answers

}  // namespace

void QXGetNewUpdateDataListener::OnUpdateDataFinish(void*, int result) {
  // The screen owns the listener, so the listener refers back weakly; a strong pointer would form
  // a cycle. The locked pointer keeps the screen alive until answered returns.
  if (auto screen = screen_.lock()) screen->answered(result);
}

QXGetNewControl::~QXGetNewControl() {
  if (g_attached != this) return;
  g_attached = nullptr;
  QXGetNewContent* handler = QXGetNewContent::GetInstance();
  // By now the weak pointer in the listener no longer locks, so a callback made during Cancel
  // would find no screen. The listener is freed right after this body, hence the handler must drop
  // its raw pointer here.
  if (handler->IsRunning()) handler->Cancel();
  handler->SetListener(nullptr);
  handler->SetUserData(nullptr);
}

void QXGetNewControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  bIsPush = true;
  view()->setBackgroundColor(Color::whiteColor());
  if (titleLabel) {
    titleLabel->setTextColor(Color::rgb255(200, 21, 45));
    titleLabel->setFont(Font::boldSystemFont(20));
    titleLabel->setText(title());
  }
  tool::ShowActivityIndicator(view());
}

void QXGetNewControl::viewWillAppear(bool animated) {
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  QXViewController::viewWillAppear(animated);
}

void QXGetNewControl::viewDidAppear(bool animated) {
  QXViewController::viewDidAppear(animated);
  LoadData();
}

void QXGetNewControl::LoadData() {
  // Made once and reused on later appearances. shared_from_this needs a screen already owned by a
  // shared pointer, so this cannot move into a constructor.
  if (!m_pUpdataDataListerner)
    m_pUpdataDataListerner = std::make_unique<QXGetNewUpdateDataListener>(
        std::static_pointer_cast<QXGetNewControl>(shared_from_this()));
  m_pGetNewContent = QXGetNewContent::GetInstance();
  m_pGetNewContent->SetListener(m_pUpdataDataListerner.get());
  m_pGetNewContent->SetUserData(this);
  // From here on this screen's destructor is the one that detaches; an older screen that goes
  // later finds another address and leaves the handler alone.
  g_attached = this;
  m_pGetNewContent->GetNewContent(sId.c_str(), sType.c_str());
}

void QXGetNewControl::answered(int result) {
  tool::DisimissActivityIndicator();
  // An empty result is not an error here: gotoPush sees a count of 0 and tells the user that the
  // item does not exist.
  if (result == RESULT_OK || result == RESULT_EMPTY) gotoPush();
  else tool::ShowError(result);
}

std::map<std::string, std::string> QXGetNewControl::ExamDictionary(const TExamListItem& e) {
  return QXIntrodocutionViewController::ExamDictionary(e);
}

void QXGetNewControl::gotoPush() {
  QXGetNewContent* h = QXGetNewContent::GetInstance();
  NavigationController* nav = navigationController();
  int kind = h->GetItemType(0);
  if (h->GetItemCount() == 0) {
    emptyAlert_ = AlertView::create("", qx::LocalizedString("inexistence"),
                                    qx::LocalizedString("OK"));
    emptyAlert_->setDelegate(this);
    emptyAlert_->show();
    // Returning here skips the removal timer, so the screen stays under the alert until its button
    // leads to clickLeftButton.
    return;
  }
  // Shared by exam, exercise and survey. With full false, as for surveys, the title and the bottom
  // bar setting are left as they were.
  auto introduction = [&](const std::map<std::string, std::string>& dic, const std::string& title,
                          bool full) {
    auto intro = ViewController::make<QXIntrodocutionViewController>();
    if (full) {
      intro->setTitle(title);
      intro->setHidesBottomBarWhenPushed(true);
    }
    intro->bIsPush = bIsPush;
    intro->bAppStateIsBackground = bAppStateIsBackground;
    intro->setItemDic(dic);
    return intro;
  };
  ViewControllerPtr open;
  switch (kind) {
    case QXGetNewContent::kCourse:
    case QXGetNewContent::kNews: {
      QXNavgateItem router;
      router.bIsPush = bIsPush;
      // Only a course whose model is 0 is read as a TClassItem. A course with model 1, like any
      // news, is read as a TBrowserItem. The router does the opening, so open stays null and the
      // push below is skipped.
      if (kind == QXGetNewContent::kCourse && h->GetBrowserItemModel(0) == 0) {
        TClassItem course;
        if (h->GetBrowserItem(0, course)) router.NavgateItem(this, course);
      } else {
        TBrowserItem item;
        if (h->GetBrowserItem(0, item)) router.NavgateItem(this, item);
      }
      break;
    }
    case QXGetNewContent::kExam: {
      TExamListItem exam;
      if (!h->GetExamItem(0, exam)) break;
      // A count of 0 still opens the exam and only a negative one is refused, while an exercise
      // needs at least 1.
      if (exam.requirecount < 0) {
        tool::ShowAlert(qx::LocalizedString("no_question"));
        return;
      }
      open = introduction(ExamDictionary(exam), exam.title, true);
      break;
    }
    case QXGetNewContent::kExercise: {
      TExerciseListItem p;
      if (!h->GetExerciseItem(0, p)) break;
      if (p.questioncount < 1) {
        tool::ShowAlert(qx::LocalizedString("no_question"));
        return;
      }
      auto intro =
          introduction(QXIntrodocutionViewController::PracticeDictionary(p), p.title, true);
      intro->setNRow(0);
      open = intro;
      break;
    }
    case QXGetNewContent::kSurvey: {
      TSurveyListItem s{};
      if (!h->GetSurveyItem(0, s)) break;
      open = introduction(QXIntrodocutionViewController::SurveyDictionary(s), "", false);
      break;
    }
    case QXGetNewContent::kQuestion: {
      TQAItem q;
      if (!h->GetQuestionItem(0, q)) break;
      auto detail = ViewController::make<QXQuestionDetailControl>();
      detail->SetQuestionItem(&q);
      detail->m_pQalist = nullptr;
      bool mine = q.questioner_username == QXSettings::GetInstance()->GetUserName();
      detail->setTitle(mine ? std::string("我的问题") : q.questioner_fullname + "的问题");
      open = detail;
      break;
    }
    case QXGetNewContent::kTrain: {
      TTrainItemList t;
      h->GetTrainItem(0, t);  // the screen opens whatever the copy gave
      auto screen = ViewController::make<QXTrainContentViewController>();
      FillTrainBaseItem(screen->item, t);
      screen->bIsPush = bIsPush;
      screen->setTitle(t.title);
      screen->setHidesBottomBarWhenPushed(true);
      open = screen;
      break;
    }
    default:
      break;
  }
  if (open && nav) nav->pushViewController(open, false);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Removal waits for a timer callback, so the stack is not rewritten inside the call that has
  // just pushed onto it. The weak capture keeps the timer from prolonging the screen's life.
  qx::RunLoop::Main().AddTimer(0, [weak] {
    if (auto self = std::static_pointer_cast<QXGetNewControl>(weak.lock()))
      self->removeLoadingPushView();
  });
}

void QXGetNewControl::removeLoadingPushView() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  std::vector<ViewControllerPtr> stack = nav->viewControllers();
  for (size_t i = 0; i < stack.size(); ++i) {
    if (dynamic_cast<QXGetNewControl*>(stack[i].get())) {
      // Works on a copy of the stack and returns straight after the erase, so the shifted indexes
      // are never used. The caller's locked pointer keeps this screen alive while the stack lets
      // go of it.
      stack.erase(stack.begin() + static_cast<long>(i));
      nav->setViewControllers(stack, false);
      return;
    }
  }
}

void QXGetNewControl::clickLeftButton() {
  qx::UserDefaults::Standard().SetString("OpenPush", "0");
  PushLoadCancel();
  tool::DisimissActivityIndicator();
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

void QXGetNewControl::PushLoadCancel() {
  QXGetNewContent* handler = QXGetNewContent::GetInstance();
  // Stops the request but leaves the listener attached; detaching is left to the destructor.
  if (handler->IsRunning()) handler->Cancel();
}

void QXGetNewControl::alertViewClickedButtonAtIndex(AlertView& alert, int) {
  // Compared by address, so only the empty-reply alert leads back.
  if (&alert == emptyAlert_.get()) clickLeftButton();
}
