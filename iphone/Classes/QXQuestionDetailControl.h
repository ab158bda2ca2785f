// QXQuestionDetailControl: the screen of one question: it hosts the answer list with its
// composer, owns the detail handler and the picture loader the list uses, refreshes after
// uploads, likes and best answers, and tells the screen below when the user changed whether
// they follow the question. Main thread.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxquestiondetail.h"
#include "libs/network/qxwebimage.h"

class QXQuestionDetailView;

/// The answers' pages: redraws, or shows the error.
class QXQuestionDetailUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int progress) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// Best-answer marks sent through the screen's handler.
class QXQuestionDetailSimpleResultListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

/// Pictures that arrived: the rows are drawn again.
class QXQestionDetailGetImageListener final : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int id) override;
};

class QXQuestionDetailControl : public QXViewController {
 public:
  /// User-defaults key an opener sets to "1" to have the answer field focused once shown.
  static constexpr const char* kFocusKey = "isFirstResponder";

  ~QXQuestionDetailControl() override;
  const char* className() const override { return "QXQuestionDetailControl"; }

  /// Copies the whole record; call before the view loads.
  void SetQuestionItem(const TQAItem* item) {
    if (item) curqaItem = *item;
  }
  const TQAItem& question() const { return curqaItem; }
  QXQuestionDetailView* questiondetailview() const { return questiondetailview_.get(); }
  void setQuestiondetailview(std::shared_ptr<QXQuestionDetailView> v) { questiondetailview_ = std::move(v); }
  QXQuestionDetail* questionDetail() const { return m_pQuestionDetail.get(); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void gotoBack() override;

  void GetBrowserList();
  void refreshfunc();
  void SubmitSuccess();
  void ImageDelect();
  void ShowDetailError(int result);

  /// The opener's question-list handler, borrowed; none from the chat screen.
  QXQAList* m_pQalist = nullptr;

 private:
  std::shared_ptr<QXQuestionDetailView> questiondetailview_;
  TQAItem curqaItem;
  // The handler and loader die before the listeners they call.
  std::unique_ptr<QXQestionDetailGetImageListener> m_pGetImageListener;
  std::unique_ptr<QXQuestionDetailUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<QXQuestionDetailSimpleResultListener> m_pSimpleResultListener;
  std::unique_ptr<QXWebImage> m_pWebImage;
  std::unique_ptr<QXQuestionDetail> m_pQuestionDetail;
};
