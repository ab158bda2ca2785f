// QXFeedbackControl: the suggestion form: a text of at most 50 characters with a counter of
// what is left (or over), sent to the platform. A failed send keeps the text and gives the
// button back. Main thread only; the text is never logged.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/account/qxaccount.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

namespace qx::ui { class Button; class Label; }

/// Hands the result to the screen given as user data; keeps nothing.
class QXFeedbackListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXFeedbackControl : public QXViewController,
                          public qx::ui::TextViewDelegate,
                          public qx::ui::TableViewDataSource,
                          public qx::ui::TableViewDelegate {
 public:
  /// The longest suggestion, in UTF-16 units as the text layer counts them.
  static constexpr size_t kMaxWords = 50;

  QXFeedbackControl();
  ~QXFeedbackControl() override;
  const char* className() const override { return "QXFeedbackControl"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  /// Checks the text and sends it; the button stays disabled until the answer.
  void btnCommit(qx::ui::Button* sender);
  void OnResult(int result);

  bool shouldChangeTextInRange(qx::ui::TextView& tv, qx::ui::TextRange range,
                               const std::string& replacement) override;
  void textViewDidChange(qx::ui::TextView& tv) override;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForFooterInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForFooterInSection(qx::ui::TableView& tv, int section) override;
  bool shouldHighlightRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  std::shared_ptr<qx::ui::TableView> FeedbackTableView;
  std::shared_ptr<qx::ui::TextView> textFieldFeedback;
  std::shared_ptr<qx::ui::Label> words_Num;
  std::shared_ptr<qx::ui::Button> CommitButton;

 private:
  double ScreenWidth() const;
  void ShowCount(size_t length);

  std::unique_ptr<QXFeedbackListener> listener_;
  std::unique_ptr<QXFeedback> handler_;
  size_t inputCount_ = 0;
};
