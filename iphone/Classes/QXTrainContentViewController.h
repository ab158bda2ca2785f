// QXTrainContentViewController: one training class in detail: six text rows, then the
// arrangement card that signs the user up or opens the evaluation; a chat button for a class
// with a room. Owns its handler and listeners. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXTrainBaseItem.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"

class QXTrainApplyView;
class QXTrainContenthandler;

/// The content answer; user data is the screen.
class QXTrainContentViewUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// The sign-up answer; user data is the screen.
class QXTrainContentViewSimpleResultListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXTrainContentViewController : public QXViewController,
                                     public qx::ui::TableViewDataSource,
                                     public qx::ui::TableViewDelegate {
 public:
  ~QXTrainContentViewController() override;
  const char* className() const override { return "QXTrainContentViewController"; }

  void viewDidLoad() override;
  /// Asks again while no content reply has been read (one left unanswered when the user
  /// went on to a course or the chat was cancelled).
  void viewWillAppear(bool animated) override;
  /// Cancels the outstanding content request.
  void viewWillDisappear(bool animated) override;

  void LoadData(const char* classId);
  /// After the evaluation was handed in: the card loses its evaluation button.
  void upDateView();
  /// A confirmed (0), queued (-43) or repeated (4) sign-up: the message, then back to the list,
  /// which reloads.
  void didSignUp(int code);
  void gotoCommunicationBtn();

  QXTrainContenthandler* handler() const { return m_pHandler.get(); }
  /// The content answer came (0 or 4): appearing again asks nothing.
  void contentAnswered() { m_bContentRead = true; }
  qx::ui::TableView* table() const { return trainContentTableView.get(); }
  /// The text of rows 0 to 5.
  std::string RowText(int row) const;

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  QXTrainBaseItem item;
  /// The list that opened the screen; it reloads after a sign-up. Empty for other openers.
  std::weak_ptr<QXTrainApplyView> trainListView;
  std::shared_ptr<qx::ui::TableView> trainContentTableView;
  std::shared_ptr<qx::ui::Button> chatButton;

  static constexpr int kRows = 7;

 private:
  std::shared_ptr<QXTrainContenthandler> m_pHandler;  // cells hold weak references
  std::unique_ptr<QXTrainContentViewUpdateDataListener> m_pUpdateListener;
  std::unique_ptr<QXTrainContentViewSimpleResultListener> m_pSimpleListener;
  bool m_bContentRead = false;
};
