// QXBrowserView: the column index counts the category's subscribed children, the same
// children the strip shows, so the bound is their number (a divider among them does not
// end the list). Every load and every shake points its handler at this view's listener
// again: the shake handler is lent to the result list, which detaches it when it goes.
#include "iphone/Classes/QXBrowserView.h"

#include <strings.h>

#include <cstring>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXShakeListController.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxstring.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"

using namespace qx::ui;

void QXBrowserUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* view = static_cast<QXBrowserView*>(userData);
  if (!view || !view->Contenthandler()) return;
  view->setHasMore(!view->Contenthandler()->IsEnd());
  view->GetBrowserList();
  tool::DisimissActivityIndicator();
  if (result == RESULT_OK || result == RESULT_EMPTY)
    view->tableviewlist()->setSeparatorColor(QXBrowserView::SeparatorColour());
  else
    tool::ShowError(result);
}

void QXShakeUpdateListener::OnUpdateDataFinish(void* userData, int result) {
  auto* view = static_cast<QXBrowserView*>(userData);
  if (!view) return;
  if (result == RESULT_OK)
    view->shakeToDetail();
  else
    view->NotifySender();
}

QXBrowserView::QXBrowserView(const Rect& frame) : QXItemView(frame, true) {}

QXBrowserView::~QXBrowserView() {
  setContenthandler(nullptr);
  if (handler_) handler_->Cancel();
  if (m_pShake) {
    // The result list may still hold it; it must hear nothing more from us.
    m_pShake->SetListener(nullptr, nullptr);
    m_pShake->SetUserData(nullptr);
    m_pShake->Cancel();
  }
}

Color QXBrowserView::SeparatorColour() { return Color::rgb255(216, 219, 220); }

void QXBrowserView::setFlag(const char* text) {
  if (!text) return;
  char copy[sizeof m_sFlag] = {};  // the text may be our own flag
  utf8ncpy(copy, text, sizeof copy - 1);
  std::memcpy(m_sFlag, copy, sizeof m_sFlag);
}

QXCategoryItem* QXBrowserView::GetCategory(const char* type) {
  if (!type) return nullptr;
  QXCategory* tree = QXCategory::GetInstance();
  for (int i = 0; i < tree->TopItemCount(); ++i) {
    QXCategoryItem* top = tree->GetTopItem(i);
    if (top && strcasecmp(top->m_type.c_str(), type) == 0) return top;
  }
  return nullptr;
}

void QXBrowserView::LoadData(const char* flag, bool refresh, bool useCache) {
  if (!flag) return;
  if (handler_ && !refresh) return;
  setFlag(flag);
  QXCategoryItem* category = GetCategory(m_sFlag);
  if (!category || CurrentPos_ < 0 || CurrentPos_ >= category->GetSubscribeItemCount()) {
    GetBrowserList();
    return;
  }
  const char* column = category->GetSubscribeChildItem(CurrentPos_);
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXBrowserUpdateDataListener>();
  if (!handler_) {
    handler_ = std::make_unique<QXBrowser>(m_pUpdataDataListerner.get());
    handler_->SetUserData(this);
    setContenthandler(handler_.get());
  }
  handler_->SetListener(m_pUpdataDataListerner.get(), nullptr);
  handler_->SetUserData(this);
  if (handler_->IsRunning()) handler_->Cancel();
  handler_->SetRequestType(useCache ? 2 : 0);
  setHasMore(false);
  const bool sent = TrainID_.empty() ? handler_->Request(m_sFlag, column)
                                     : handler_->RequestTrain(m_sFlag, TrainID_.c_str());
  if (sent)
    tableviewlist()->reloadData();
  else
    GetBrowserList();
}

void QXBrowserView::RefreshList() {
  QXRefreshMoreView::RefreshList();
  LoadData(m_sFlag, true, isUseCache());
  setIsUseCache(false);
}

bool QXBrowserView::RefreshMore() {
  if (!HasMore() || !handler_) return false;
  handler_->SetListener(m_pUpdataDataListerner.get(), nullptr);
  return handler_->RequestMore();
}

void QXBrowserView::loadShakeDate(const std::shared_ptr<QXShakeSender>& sender) {
  m_pSender = sender;
  if (!m_pShakeListener) m_pShakeListener = std::make_unique<QXShakeUpdateListener>();
  if (!m_pShake) m_pShake = std::make_unique<QXShake>(m_pShakeListener.get());
  m_pShake->SetListener(m_pShakeListener.get(), nullptr);
  m_pShake->SetUserData(this);
  // A busy handler answers its running request; one that sent nothing and runs nothing
  // will never answer, so the sender must not wait for it.
  if (!m_pShake->Request() && !m_pShake->IsRunning()) NotifySender();
}

void QXBrowserView::NotifySender() {
  if (std::shared_ptr<QXShakeSender> sender = m_pSender.lock()) sender->shakeDown();
}

void QXBrowserView::shakeToDetail() {
  NotifySender();
  ViewController* screen = navigationControllerDelegate();
  if (!screen) screen = viewController();
  NavigationController* nav = screen ? screen->navigationController() : nullptr;
  if (!nav || !m_pShake) return;
  auto list = ViewController::make<QXShakeListController>();
  list->lendShake(m_pShake.get(), weak_from_this());
  list->setTitle(qx::Bundle::Main().LocalizedString("shakecourse", ""));
  list->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(list, true);
}
