/*
 * Ties a list handler to its table rows: a finished request comes back through the handler's user
 * data to the view, which updates the more flag, redraws and reports a failure; Release undoes
 * that tie.
 */
#include "iphone/Classes/QXTrainCardsView.h"

#include "iphone/Classes/Common/tool.h"
#include "libs/business_model/qxhandler.h"

void QXTrainCardsAnswer::OnUpdateDataProgress(void*, int) {}

void QXTrainCardsAnswer::OnUpdateDataFinish(void* userData, int result) {
  if (userData) static_cast<QXTrainCardsView*>(userData)->Answered(result);
}

void QXTrainCardsView::Answered(int result) {
  QXHandlerBase* handler = ListHandler();
  if (!handler) return;
  // Set before the list is rebuilt, because the row count reads HasMore().
  setHasMore(!handler->IsEnd());
  GetBrowserList();
  tool::DisimissActivityIndicator();
  if (result != RESULT_OK && result != RESULT_EMPTY) tool::ShowError(result);
}

bool QXTrainCardsView::RefreshMore() {
  QXHandlerBase* handler = ListHandler();
  return HasMore() && handler && handler->RequestMore();
}

int QXTrainCardsView::numberOfRowsInSection(qx::ui::TableView&, int) {
  return ListHandler() ? ItemCount() + (HasMore() ? 1 : 0) : 0;
}

bool QXTrainCardsView::IsMoreRow(int row) const {
  const int count = ItemCount();
  return count > 0 && row == count;
}

void QXTrainCardsView::AnswerTo(QXHandlerBase& handler, QXTrainCardsAnswer* listener) {
  handler.SetListener(listener);
  // The cast to this base comes before the pointer turns into void*, since OnUpdateDataFinish
  // casts back to exactly this type.
  handler.SetUserData(static_cast<QXTrainCardsView*>(this));
}

void QXTrainCardsView::Release(QXHandlerBase* handler) {
  if (!handler) return;
  handler->Cancel();
  handler->SetUserData(nullptr);
  handler->SetListener(nullptr);
}
