// QXMarkView: the mark id goes to the server percent-encoded by the handler; the list names
// no cache table.
#include "iphone/Classes/QXMarkView.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxstring.h"

using namespace qx::ui;

// Pages one mark's list through a single QXBrowser, made by the first LoadData and kept until the
// view goes. LoadData, RefreshList and RefreshMore start requests; each answer reaches
// OnUpdateDataFinish, which finds the view through the user data, sets the load-more state from
// IsEnd and has the list read again, on failure too. The mark id has to be set before the first
// load, because RequestMarkClass reads it there.
void QXMarkViewUpdateDataListener::OnUpdateDataProgress(void*, int) {}

void QXMarkViewUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* view = static_cast<QXMarkView*>(userData);
  if (!view || !view->Contenthandler()) return;
  view->setHasMore(!view->Contenthandler()->IsEnd());
  view->GetBrowserList();
  if (result == RESULT_OK || result == RESULT_EMPTY) view->tableviewlist()->setBackgroundColor(Color::rgb255(232, 232, 232));
  else tool::ShowError(result);
}

QXMarkView::~QXMarkView() {
  // Members are freed after this body but before the base part, so the base must drop its pointer
  // to the handler here.
  if (handler_) handler_->Cancel();
  setContenthandler(nullptr);
}

void QXMarkView::LoadData(const char* flag, bool refresh) {
  if (!flag) return;
  if (!handler_ || refresh) {
    utf8ncpy(m_sFlag, flag, sizeof m_sFlag - 1);
    if (!m_pUpdataDataListener) m_pUpdataDataListener = std::make_unique<QXMarkViewUpdateDataListener>();
    if (!handler_) {
      handler_ = std::make_unique<QXBrowser>(m_pUpdataDataListener.get());
      handler_->SetUserData(this);
      setContenthandler(handler_.get());
    }
    handler_->SetListener(m_pUpdataDataListener.get(), nullptr);
    handler_->SetUserData(this);
    handler_->RequestMarkClass(markId_.c_str());
  }
  setHasMore(false);
}

void QXMarkView::RefreshList() {
  QXRefreshMoreView::RefreshList();
  LoadData(m_sFlag, true);
}

bool QXMarkView::RefreshMore() {
  if (!HasMore() || !handler_) return false;
  if (!m_pUpdataDataListener) m_pUpdataDataListener = std::make_unique<QXMarkViewUpdateDataListener>();
  handler_->SetListener(m_pUpdataDataListener.get(), nullptr);
  return handler_->RequestMore();
}

void QXMarkView::searchByMarkid(Control&) {}
