// QXMarkView: the list of the courses that carry one mark, paged from the server. Owns its
// handler and listener; its own mark buttons open nothing.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXItemView.h"
#include "libs/business_model/qxhandler.h"

#include "libs/business_model/content/qxbrowser.h"

class QXMarkViewUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXMarkView : public QXItemView {
 public:
  QXMarkView(const qx::ui::Rect& frame, bool refresh) : QXItemView(frame, refresh) {}
  ~QXMarkView() override;
  const char* className() const override { return "QXMarkView"; }

  const std::string& MarkID() const { return markId_; }
  void setMarkID(const std::string& id) { markId_ = id; }

  /// With no handler yet or `refresh`, asks for the mark's first page (refused while one
  /// runs); the load-more row stays off until the answer.
  void LoadData(const char* flag, bool refresh);
  void RefreshList() override;
  bool RefreshMore() override;
  /// A mark list opens no further mark list.
  void searchByMarkid(qx::ui::Control& sender) override;

 private:
  std::unique_ptr<QXMarkViewUpdateDataListener> m_pUpdataDataListener;
  std::unique_ptr<QXBrowser> handler_;
  char m_sFlag[16]{};
  std::string markId_;
};
