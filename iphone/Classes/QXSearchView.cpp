// QXSearchView: the waiting view goes up before the handler is asked, because an offline
// handler answers inside the call and its answer takes the view down again.
#include "iphone/Classes/QXSearchView.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXPlayerControl.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"

using namespace qx::ui;

// Connects one QXSearch to the inherited content list. Both Search overloads and RefreshMore call
// Prepare and then ask the handler; the answer arrives here with the view as user data, sets the
// load-more state and refills the list. The result code then decides between separators, silence
// and an alert.
void QXSearchUpdateDataListener::OnUpdateDataProgress(void*, int value) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "search progress %d", value);
}

void QXSearchUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* view = static_cast<QXSearchView*>(userData);
  if (!view || !view->Contenthandler()) return;
  view->setHasMore(!view->Contenthandler()->IsEnd());
  tool::DisimissActivityIndicator();
  view->GetBrowserList();
  // The rows are refilled for every result, failures included. Separators are drawn only after a
  // 0, and 4 passes without a message.
  switch (result) {
    case 0: {
      const double g = QXSearchView::kSeparatorGrey;
      view->tableviewlist()->setSeparatorColor(Color::rgb255(g, g, g));
      view->tableviewlist()->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
      break;
    }
    case 4:
      break;
    case 8:
      tool::ShowAlert(QXSearchView::OfflineNotice());
      break;
    default:
      tool::ShowError(result);
  }
}

QXSearchView::QXSearchView(const Rect& frame) : QXItemView(frame, false) {
  m_pUpdataDataListerner = std::make_unique<QXSearchUpdateDataListener>();
  handler_ = std::make_unique<QXSearch>(m_pUpdataDataListerner.get());
  handler_->SetUserData(this);
  setContenthandler(handler_.get());
}

QXSearchView::~QXSearchView() {
  if (handler_) handler_->Cancel();
  // The base class outlives handler_, so its borrowed pointer is cleared before the members are
  // destroyed.
  setContenthandler(nullptr);
}

std::string QXSearchView::OfflineNotice() {
  qx::Bundle& b = qx::Bundle::Main();
  return QXPlayerControl::OfflineText(b.LocalizedString("notsupportoffline", ""), b.LocalizedString("search", ""));
}

// Sets user data and listener again before each request, so an answer finds this view whatever was
// attached in between.
void QXSearchView::Prepare() {
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXSearchUpdateDataListener>();
  handler_->SetUserData(this);
  handler_->SetListener(m_pUpdataDataListerner.get(), nullptr);
}

void QXSearchView::Search(const char* flag, const char* key) {
  if (!flag || !key || !handler_) return;
  Prepare();
  tool::ShowActivityIndicator(this);
  // A refused request takes the waiting view down here instead of leaving that to the listener.
  if (!handler_->Search(flag, key)) tool::DisimissActivityIndicator();
}

void QXSearchView::Search(const char* flag, const char* categoryid, const char* title) {
  // title is not checked, so a null one is passed on to the handler as it is.
  if (!flag || !categoryid || !handler_) return;
  Prepare();
  tool::ShowActivityIndicator(this);
  if (!handler_->CategorySearch(flag, categoryid, title)) tool::DisimissActivityIndicator();
}

bool QXSearchView::RefreshMore() {
  if (!HasMore() || !handler_) return false;
  Prepare();
  return handler_->RequestMore();
}
