// QXBrowserHandler: fetches one shared news or courseware item by its id for the chat screens,
// answering through blocks. Made per use; it keeps itself alive until its request reports.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "libs/business_model/content/qxbrowser.h"

class QXBrowserHandler;

/// Reports of the handler's browser; user data is the handler.
class QXBrowserHandlerListener : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// Main thread. A started request hides the waiting indicator when it reports and calls one
/// block once (success for 0 and 4); no error text is shown.
class QXBrowserHandler : public std::enable_shared_from_this<QXBrowserHandler> {
 public:
  using SuccessBlock = std::function<void(QXBrowserHandler& handler)>;
  using FailureBlock = std::function<void(int code)>;

  static std::shared_ptr<QXBrowserHandler> handler();

  /// Nothing (no block called) for an empty id.
  void doRequestNewsById(const std::string& id, SuccessBlock success, FailureBlock failure);
  void doRequestCoursewareById(const std::string& id, SuccessBlock success, FailureBlock failure);

  QXBrowser& browser() { return m_browser; }
  void Report(int result);

 private:
  QXBrowserHandler();
  void Ask(bool news, const std::string& id, SuccessBlock success, FailureBlock failure);

  QXBrowserHandlerListener m_handlerListener;
  QXBrowser m_browser;
  SuccessBlock m_handlerSuccess;
  FailureBlock m_handlerFailure;
  std::shared_ptr<QXBrowserHandler> self_;  // set while a request runs
};
