// Shared items by id for the chat screens.
#include "iphone/Interaction/QXBrowserHandler.h"

#include <utility>

#include "iphone/Classes/Common/tool.h"

void QXBrowserHandlerListener::OnUpdateDataProgress(void*, int) {}

void QXBrowserHandlerListener::OnUpdateDataFinish(void* userData, int result) {
  // The indicator is hidden before the blocks run, so one that a block puts up for a follow-up
  // request is left standing.
  tool::DisimissActivityIndicator();
  static_cast<QXBrowserHandler*>(userData)->Report(result);
}

std::shared_ptr<QXBrowserHandler> QXBrowserHandler::handler() {
  // The constructor is private, which rules out make_shared. The object must be owned by a
  // shared_ptr from the start because Ask calls shared_from_this().
  return std::shared_ptr<QXBrowserHandler>(new QXBrowserHandler());
}

QXBrowserHandler::QXBrowserHandler() : m_browser(&m_handlerListener) {
  m_browser.SetUserData(this);
}

void QXBrowserHandler::doRequestNewsById(const std::string& id, SuccessBlock success,
                                         FailureBlock failure) {
  Ask(true, id, std::move(success), std::move(failure));
}

void QXBrowserHandler::doRequestCoursewareById(const std::string& id, SuccessBlock success,
                                               FailureBlock failure) {
  Ask(false, id, std::move(success), std::move(failure));
}

void QXBrowserHandler::Ask(bool news, const std::string& id, SuccessBlock success,
                           FailureBlock failure) {
  if (id.empty()) return;
  m_handlerSuccess = std::move(success);
  m_handlerFailure = std::move(failure);
  self_ = shared_from_this();  // before the call: an offline answer comes before it returns
  bool started = news ? m_browser.RequestNewsById(id.c_str())
                      : m_browser.RequestCoursewareById(id.c_str());
  // A request that does not start drops both blocks uncalled and gives up the self reference. That
  // may be the last one, so no member is touched after the swap.
  if (!started) {
    m_handlerSuccess = nullptr;
    m_handlerFailure = nullptr;
    std::shared_ptr<QXBrowserHandler> keep;
    keep.swap(self_);
  }
}

void QXBrowserHandler::Report(int result) {
  std::shared_ptr<QXBrowserHandler> keep;
  keep.swap(self_);  // alive until this returns
  // The blocks leave the members before either runs, so a block may start another request on this
  // handler without its new blocks being cleared here.
  SuccessBlock success = std::move(m_handlerSuccess);
  FailureBlock failure = std::move(m_handlerFailure);
  m_handlerSuccess = nullptr;
  m_handlerFailure = nullptr;
  // An empty result counts as success, so the block has to check what browser() holds.
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    if (success) success(*this);
  } else if (failure) {
    failure(result);
  }
}
