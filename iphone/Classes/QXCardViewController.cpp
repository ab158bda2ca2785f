// The answer card's hand-over with the answering screen: its listener replaces the screen's
// while the card is shown, and the screen takes the handler back as the card is popped,
// before the card (and its listener) goes.
#include "iphone/Classes/QXCardViewController.h"

#include "iphone/Classes/tool.h"
#include "libs/business_model/assessment/qxwrongquestion.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

void QXCardViewControllerSimpleResultListener::OnRequestFinish(void* userData, int result) {
  if (auto* card = static_cast<QXCardViewController*>(userData)) card->sendResult(result);
}

void QXCardViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(Color::rgb255(247, 247, 247));
  m_pSimpleListener = std::make_unique<QXCardViewControllerSimpleResultListener>();
  if (m_pHandler) {
    m_pHandler->SetUserData(this);
    m_pHandler->SetListener(nullptr, m_pSimpleListener.get());
  }
}

void QXCardViewController::setHandler(QXWrongQuestion* handler, const std::string& questionType,
                                      const std::string& questionId) {
  m_pHandler = handler;
  m_type = questionType;
  m_id = questionId;
}

void QXCardViewController::commit() {
  if (!m_pHandler) return;
  m_pHandler->Commit();
}

void QXCardViewController::gotoIndex(int index) {
  qx::NotificationCenter::Default().Post("gotoindex", nullptr, {{"index", std::to_string(index)}});
  if (NavigationController* nav = navigationController()) {
    auto self = shared_from_this();
    if (nav->topViewController() == this) nav->popViewController(true);
  }
}

void QXCardViewController::sendResult(int result) {
  if (result != 0) {
    tool::ShowError(result);
    return;
  }
  if (m_type == "exam") qx::NotificationCenter::Default().Post("completeexam");
}
