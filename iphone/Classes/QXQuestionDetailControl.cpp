// The screen's observers are registered under the screen itself and removed when it dies, so
// a notice posted later reaches nothing of it; the handler is deleted first, which drops its
// reply before a listener could be called.
#include "iphone/Classes/QXQuestionDetailControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXImagePreviewView.h"
#include "iphone/Classes/QXQuestionDetailView.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

// Connects one question's screen to its handlers: viewDidLoad builds the listeners, then the
// picture loader and detail handler that call them, then the list view that borrows both. Each
// listener gets the screen back as user data and forwards the result: answer pages and pictures
// end in GetBrowserList, a best-answer mark goes to the list view. Notices lead to a reload or to
// dropping the composer's picture. At the end the handler and loader go first and the list view is
// then told to forget them.
void QXQuestionDetailUpdateDataListener::OnUpdateDataProgress(void*, int) {}

void QXQuestionDetailUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* screen = static_cast<QXQuestionDetailControl*>(userData);
  // The waiting ends before the null check, so it is taken down even when no screen is attached.
  tool::DisimissActivityIndicator();
  tool::CancelWait();
  if (!screen) return;
  // Empty and offline results redraw too, because the handler may still hold rows to show; other
  // results leave the rows alone and show the error.
  if (result == RESULT_OK || result == RESULT_EMPTY || result == RESULT_OFFLINE) screen->GetBrowserList();
  else screen->ShowDetailError(result);
}

void QXQuestionDetailSimpleResultListener::OnRequestFinish(void* userData, int result) {
  auto* screen = static_cast<QXQuestionDetailControl*>(userData);
  if (screen && screen->questiondetailview()) screen->questiondetailview()->OnBestAnswerFinish(result);
}

void QXQestionDetailGetImageListener::OnFinish(void* userData, int result, int) {
  auto* screen = static_cast<QXQuestionDetailControl*>(userData);
  // A picture that failed leaves the rows as they are, without an alert.
  if (screen && (result == RESULT_OK || result == RESULT_EMPTY)) screen->GetBrowserList();
}

QXQuestionDetailControl::~QXQuestionDetailControl() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  m_pQuestionDetail.reset();
  m_pWebImage.reset();
  // The view is shared and may outlive the screen, so its borrowed pointers are cleared; without a
  // handler it reports just the question row.
  if (questiondetailview_) {
    questiondetailview_->setQuestionDetail(nullptr);
    questiondetailview_->SetWegImage(nullptr);
  }
}

void QXQuestionDetailControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  // The loader and handler take raw listener pointers in their constructors, so the listeners have
  // to exist first.
  if (!m_pGetImageListener) m_pGetImageListener = std::make_unique<QXQestionDetailGetImageListener>();
  if (!m_pWebImage) {
    m_pWebImage = std::make_unique<QXWebImage>(m_pGetImageListener.get());
    m_pWebImage->SetUserData(this);
  }
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXQuestionDetailUpdateDataListener>();
  if (!m_pSimpleResultListener) m_pSimpleResultListener = std::make_unique<QXQuestionDetailSimpleResultListener>();
  if (!m_pQuestionDetail) {
    m_pQuestionDetail =
        std::make_unique<QXQuestionDetail>(m_pUpdataDataListerner.get(), m_pSimpleResultListener.get(), nullptr);
    m_pQuestionDetail->SetUserData(this);
  }

  // A phone screen 480 high gives a list of 480 - 44 - 20 = 416; a pad gives 704 whatever its
  // bounds.
  const double h = Device::isPad() ? 768 : Screen::bounds().height();
  questiondetailview_ = View::make<QXQuestionDetailView>(Rect(0, 0, view()->frame().width(), h - 44 - 20));
  questiondetailview_->setBackgroundColor(Color::rgb255(231, 231, 231));
  view()->addSubview(questiondetailview_);
  questiondetailview_->setQalist(m_pQalist);
  questiondetailview_->setQuestionid(curqaItem.id);
  questiondetailview_->SetQuestionItem(&curqaItem);
  questiondetailview_->setQuestionDetail(m_pQuestionDetail.get());
  questiondetailview_->setIsOpen(!curqaItem.isresolved);
  questiondetailview_->SetWegImage(m_pWebImage.get());
  // Comes last: LoadData returns early while the question id or the handler is unset.
  questiondetailview_->LoadData();

  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  nc.AddObserver(this, "questiondetailrefresh", [this](const qx::Notification&) { refreshfunc(); });
  // Only the viewer this screen's list opened deletes its picture.
  nc.AddObserver(this, QXImagePreviewView::kDeleteNotice, [this](const qx::Notification&) { ImageDelect(); },
                 questiondetailview_.get());
  nc.AddObserver(this, "submit_success", [this](const qx::Notification&) { SubmitSuccess(); });
}

void QXQuestionDetailControl::viewDidAppear(bool animated) {
  QXViewController::viewDidAppear(animated);
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  if (!d.Has(kFocusKey)) return;
  const bool focus = d.GetString(kFocusKey) == "1";
  // Read once, whatever the question: a key left behind would take the keyboard on a later
  // screen.
  d.Remove(kFocusKey);
  d.Synchronize();
  if (!focus || curqaItem.isresolved || !questiondetailview_) return;
  questiondetailview_->tableviewlist()->layoutIfNeeded();  // the composer lives in the first row
  if (questiondetailview_->textanswer()) questiondetailview_->textanswer()->becomeFirstResponder();
}

void QXQuestionDetailControl::gotoBack() {
  // This record keeps the value the screen was opened with, so following and then unfollowing
  // compares equal and posts nothing.
  if (questiondetailview_ && questiondetailview_->AttentionStatus() != curqaItem.attention) {
    if (NavigationController* nav = navigationController()) {
      const auto& stack = nav->viewControllers();
      // Starts at 1 because the bottom screen has none below it, and i - 1 would wrap around at 0.
      // The search runs before the base gotoBack, while this screen is still on the stack.
      for (size_t i = 1; i < stack.size(); i++) {
        if (stack[i].get() == this) {
          qx::NotificationCenter::Default().Post("qarefresh", stack[i - 1].get());
          break;
        }
      }
    }
  }
  QXViewController::gotoBack();
}

void QXQuestionDetailControl::GetBrowserList() {
  if (!questiondetailview_) return;
  // HasMore gates the view's RefreshMore, so it is brought up to date before the redraw.
  if (m_pQuestionDetail) questiondetailview_->setHasMore(!m_pQuestionDetail->IsEnd());
  questiondetailview_->GetBrowserList();
}

void QXQuestionDetailControl::refreshfunc() {
  if (questiondetailview_) questiondetailview_->LoadData();
}

void QXQuestionDetailControl::SubmitSuccess() { refreshfunc(); }

void QXQuestionDetailControl::ImageDelect() {
  if (questiondetailview_) questiondetailview_->ImageDelect();
}

void QXQuestionDetailControl::ShowDetailError(int result) { tool::ShowError(result); }
