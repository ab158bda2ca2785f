// QXPositionCourseView: a refresh while a request runs sends nothing; that request's answer
// redraws the list.
#include "iphone/Classes/QXPositionCourseView.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxstring.h"

using namespace qx::ui;

// Ties the course list to its request handler. A refresh makes the handler on first use and asks
// for the first page, and RefreshMore asks the same handler for the next one. Both answers arrive
// in OnUpdateDataFinish, which gets the view back from the user data, so the view has to be
// registered there before a request goes out.
void QXPositionCourseUpdateDataListener::OnUpdateDataProgress(void*, int) {}

void QXPositionCourseUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* view = static_cast<QXPositionCourseView*>(userData);
  if (!view || !view->Contenthandler()) return;
  view->setHasMore(!view->Contenthandler()->IsEnd());
  tool::DisimissActivityIndicator();
  view->GetBrowserList();
  // An empty answer counts as success and raises no error; the list has already been read again by
  // now, even for a failure.
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    view->tableviewlist()->setBackgroundColor(Color::rgb255(232, 232, 232));
    view->tableviewlist()->setSeparatorColor(Color::rgb255(216, 219, 220));
  } else {
    tool::ShowError(result);
  }
}

QXPositionCourseView::~QXPositionCourseView() {
  // The handler holds this view as a raw pointer, and the base class holds the handler the same
  // way, so both ties are cut before the members go.
  if (handler_) handler_->Cancel();
  setContenthandler(nullptr);
}

void QXPositionCourseView::LoadData(const char* flag, bool refresh) {
  if (!flag) return;
  if (!handler_ || refresh) {
    utf8ncpy(m_sFlag, flag, sizeof m_sFlag - 1);
    if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXPositionCourseUpdateDataListener>();
    if (!handler_) {
      handler_ = std::make_unique<QXBrowser>(m_pUpdataDataListerner.get());
      handler_->SetUserData(this);
      setContenthandler(handler_.get());
    }
    handler_->SetListener(m_pUpdataDataListerner.get(), nullptr);
    handler_->SetUserData(this);
    handler_->RequestPisitionCourse();
  }
  setHasMore(false);
}

void QXPositionCourseView::RefreshList() {
  QXRefreshMoreView::RefreshList();
  // The stored flag is an array and never null, so this passes LoadData's null check even before a
  // flag was given.
  LoadData(m_sFlag, true);
}

bool QXPositionCourseView::RefreshMore() {
  if (!HasMore() || !handler_) return false;
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXPositionCourseUpdateDataListener>();
  handler_->SetListener(m_pUpdataDataListerner.get(), nullptr);
  return handler_->RequestMore();
}
