// QXPositionCourseView: the list of the courses recommended for the user's position, paged
// from the server and cached in "browserall_position". Owns its handler and listener.
#pragma once
#include <memory>

#include "iphone/Classes/QXItemView.h"
#include "libs/business_model/qxhandler.h"

#include "libs/business_model/content/qxbrowser.h"
class QXPositionCourseView;

class QXPositionCourseUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXPositionCourseView : public QXItemView {
 public:
  QXPositionCourseView(const qx::ui::Rect& frame, bool refresh) : QXItemView(frame, refresh) {}
  ~QXPositionCourseView() override;
  const char* className() const override { return "QXPositionCourseView"; }

  /// With no handler yet or `refresh`, asks for the first page (refused while one runs);
  /// the load-more row stays off until the answer.
  void LoadData(const char* flag, bool refresh);
  void RefreshList() override;
  bool RefreshMore() override;

 private:
  std::unique_ptr<QXPositionCourseUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<QXBrowser> handler_;
  char m_sFlag[16]{};
};
