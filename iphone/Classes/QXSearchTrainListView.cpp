// The view has no list flag and no list listener, so the list view's refresh asks nothing
// here: a sign-up opened from the results goes back to them as they were.
#include "iphone/Classes/QXSearchTrainListView.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/stringformat.h"

using namespace qx::ui;

// Runs a class search through the list view it inherits from, replacing only the handler and its
// listener. searchTrainList starts the request, and the answer comes back through user data to
// OnUpdateDataFinish, which updates the load-more state, refills the rows and then reports errors.
void QXSearchTrainListViewUpdateDataListener::OnUpdateDataProgress(void*, int value) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "class search progress %d", value);
}

void QXSearchTrainListViewUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* view = static_cast<QXSearchTrainListView*>(userData);
  if (!view || !view->handler()) return;
  // Set before GetBrowserList, so the rows are rebuilt with the new load-more state already known.
  view->setHasMore(!view->handler()->IsEnd());
  tool::DisimissActivityIndicator();
  view->GetBrowserList();
  // An empty result is a normal answer and raises no alert.
  if (result == RESULT_OK || result == RESULT_EMPTY) return;
  if (result == RESULT_OFFLINE) {
    tool::ShowAlert(qx::FormatText(qx::LocalizedString("notsupportoffline"), {qx::LocalizedString("search")}));
    return;
  }
  tool::ShowError(result);
}

QXSearchTrainListView::QXSearchTrainListView(const Rect& frame) : QXTrainApplyView(frame, false) {
  const Color grey = Color::hex(0xEEEEEE);
  setBackgroundColor(grey);
  tableviewlist()->setBackgroundColor(grey);
  tableviewlist()->setSeparatorColor(grey);
  if (!m_pSearchListerner) m_pSearchListerner = std::make_unique<QXSearchTrainListViewUpdateDataListener>();
  m_pTrainList = std::make_unique<QXTrainSearch>(m_pSearchListerner.get());
  m_pTrainList->SetUserData(this);
}

// The handler lives in the base class and outlasts this class's listener, so it is cancelled and
// loses both raw pointers before the listener is destroyed.
QXSearchTrainListView::~QXSearchTrainListView() {
  if (m_pTrainList) {
    m_pTrainList->Cancel();
    m_pTrainList->SetUserData(nullptr);
    m_pTrainList->SetListener(nullptr);
  }
  m_pSearchListerner.reset();
}

void QXSearchTrainListView::searchTrainList(const std::string& keyword) {
  // The inherited member is not typed as a search, so the cast finds SearchTrain; with no handler
  // the call does nothing.
  if (auto* search = dynamic_cast<QXTrainSearch*>(m_pTrainList.get())) search->SearchTrain(keyword.c_str());
}
