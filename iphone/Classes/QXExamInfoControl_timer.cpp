// The exam clock and the commit the answering screen makes by itself.
//
// A run counts `examDuration` seconds down in `timePast`; every stop (pause, a covering
// screen, leaving, the end) folds the counted time into `nExamRemainTime`, so the next run
// starts where this one ended and time spent away is never counted nor given back.
//
//   none --setDuration--> waiting for the guide --GuideDismiss--> running
//   none --setDuration--> running --stopTimer/pauseExam--> none (time folded in)
//   running --last tick--> CommitWihtoutAsk (queued) --> result: success leaves the screen,
//   failure stays with commitStatus 0 and the answers still saved.
//
// Only an exam without a duration is untimed; a timed one with nothing left commits at once.
#include <algorithm>
#include <cstdio>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXExamControlDelegate.h"
#include "iphone/Classes/QXExamInfoControl.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "libs/business_model/assessment/qxwrongquestion.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXExamInfoSimpleResultListener::OnRequestFinish(void* userData, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "QXExamInfoSimpleResultListener OnRequestFinish Result = %d",
        result);
  if (auto* screen = static_cast<QXExamInfoControl*>(userData)) screen->onCommitted(result);
}

std::string QXExamInfoControl::FormatRemaining(int seconds) {
  seconds = std::max(seconds, 0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60,
                seconds % 60);
  return buf;
}

void QXExamInfoControl::setDuration() {
  if (!examTaking()) return;
  stopTimer();  // a run still going is folded in before the new one starts
  examDuration = nExamRemainTime;
  timePast = 0;
  if (GuideDisplay) {
    if (!m_bObservingGuide) {
      m_bObservingGuide = true;
      qx::NotificationCenter::Default().AddObserver(
          this, "GuideDismiss", [this](const qx::Notification&) { startTimer(); });
    }
    return;
  }
  startTimer();
}

void QXExamInfoControl::startTimer() {
  if (GuideDisplay || m_bObservingGuide) {
    qx::NotificationCenter::Default().RemoveObserver(this, "GuideDismiss");
    m_bObservingGuide = false;
    GuideDisplay = false;
  }
  if (!examTaking() || examDuration == -1) return;
  if (nDuration <= 0) {
    lbltimer->setText("无计时");
    return;
  }
  if (examTimer) {
    qx::RunLoop::Main().CancelTimer(examTimer);
    examTimer = 0;
  }
  std::weak_ptr<ViewController> weak = shared_from_this();
  if (remainingSeconds() < 1) {
    lbltimer->setText(FormatRemaining(0));
    qx::RunLoop::Main().Post([weak] {
      if (auto s = std::static_pointer_cast<QXExamInfoControl>(weak.lock())) s->CommitWihtoutAsk();
    });
    return;
  }
  examTimer = qx::RunLoop::Main().AddTimer(
      1.0,
      [weak] {
        if (auto s = std::static_pointer_cast<QXExamInfoControl>(weak.lock())) s->updateDisplayTimer();
      },
      1.0);
}

void QXExamInfoControl::updateDisplayTimer() {
  timePast += 1;
  lbltimer->setText(FormatRemaining(remainingSeconds()));
  if (timePast >= examDuration) {
    std::weak_ptr<ViewController> weak = shared_from_this();
    qx::RunLoop::Main().Post([weak] {
      if (auto s = std::static_pointer_cast<QXExamInfoControl>(weak.lock())) s->CommitWihtoutAsk();
    });
  }
}

void QXExamInfoControl::stopTimer() {
  if (!examTimer) return;
  qx::RunLoop::Main().CancelTimer(examTimer);
  examTimer = 0;
  nExamRemainTime = std::max(remainingSeconds(), 0);
  examDuration = nExamRemainTime;
  timePast = 0;
}

void QXExamInfoControl::pauseExam() {
  stopTimer();
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "nExamRemainTime = %d", nExamRemainTime);
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "examDuration = %d", examDuration);
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "timePast = %d", timePast);
}

void QXExamInfoControl::continueExam() {
  // A covered or left screen starts its clock again only when it is shown.
  if (!isDataReady || !isViewLoaded() || !view()->window() || m_bLeft) return;
  NavigationController* nav = navigationController();
  if (nav && nav->topViewController() != this) return;
  timePast = 0;
  setDuration();
}

void QXExamInfoControl::CommitWihtoutAsk() {
  stopTimer();
  if (!m_pExercise) return;
  endEditing();
  if (commitStatus != 0) return;
  ClearExamDefaults();
  tool::ShowBeforeBack();
  // Set first: a refused commit answers before Commit returns.
  commitStatus = 1;
  m_pExercise->Commit();
}

void QXExamInfoControl::onCommitted(int result) {
  auto self = shared_from_this();  // the message box runs the loop; leaving may drop us
  tool::DismissAtEnd();
  if (result != RESULT_OK) {
    sendResult(result);
    commitStatus = 0;
    return;
  }
  finished = true;
  sendResult(0);
  if (delegate) delegate->willRershTableListView();
  judgeBack();
}

void QXExamInfoControl::sendResult(int result) {
  const char* name = m_model == "practice" ? "exam_exercise"
                     : m_model == "wrong"  ? "wrongquestion"
                                           : "exam";
  // A set whose ids cannot go back was never sent: saying it failed would hide that the
  // answers are still here.
  const char* key = result == RESULT_ID_NOT_SENDABLE           ? "commitnotsent"
                    : result != RESULT_OK                     ? "commitfailed"
                    : examTaking() && commitStatus == 1       ? "examover.autocommit"
                                                              : "commitsuccess";
  m_lastResultTitle = LocalizedFormat(key, qx::LocalizedString(name));
  MessageBox::DoModalWithTitle(m_lastResultTitle, "", 0);
}

void QXExamInfoControl::judgeBack() {
  NavigationController* nav = navigationController();
  ViewController* intro = nullptr;
  if (nav)
    for (const auto& vc : nav->viewControllers())
      if (!intro && dynamic_cast<QXIntrodocutionViewController*>(vc.get())) intro = vc.get();
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  if (d.GetString("OpenPush") == "1") d.SetString("OpenPush", "0");
  if (!nav) return;
  auto self = shared_from_this();
  if (intro) {
    qx::NotificationCenter::Default().Post("completeexam");
    nav->popToViewController(intro, true);
  } else if (nav->topViewController() == this) {
    nav->popViewController(true);
  }
}
