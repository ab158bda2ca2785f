// QXWrongControl: the question categories holding wrong answers, each with its number of
// wrong questions; a row opens the answering screen on that category's wrong questions, and
// a hand-in there brings the list up to date. Starts its first refresh itself.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/QXExamAreaList.h"
#include "libs/business_model/qxhandler.h"

class QXQuestionCategory;
struct QXQuestionCategoryItem;

class QXWrongControl : public QXExamAreaList {
 public:
  explicit QXWrongControl(const qx::ui::Rect& frame);
  ~QXWrongControl() override;
  const char* className() const override { return "QXWrongControl"; }

  /// A hand-in in the answering screen opened from a row: the categories again.
  void willRershTableListView() override;

  /// Categories with wrong questions at the last count; 0 before any.
  int nWrongPractice() const { return nWrongPractice_; }
  void setNWrongPractice(int n) { nWrongPractice_ = n; }
  /// True once the rows of a good reply (categories or none) were counted: only then is
  /// nWrongPractice worth storing. A failure before any good reply leaves it false.
  bool hasCounted() const { return counted_ && answered_; }

  /// The row's status: the wrong count, highlighted.
  static StatusLine Status(int wrongcount);
  /// The row-th top category with wrong questions; null when there is none.
  const QXQuestionCategoryItem* CategoryAt(int row) const;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void gotoNav_repeat(const qx::ui::IndexPath& ip);

  QXQuestionCategory* handler() const { return m_pCategory.get(); }

 private:
  void requestList() override;
  void onResult(int result);

  int nWrongPractice_ = 0;
  bool counted_ = false;
  bool answered_ = false;
  using Answer = QXForwardUpdate<QXWrongControl, &QXWrongControl::onResult>;
  std::unique_ptr<Answer> m_pListener;
  std::unique_ptr<QXQuestionCategory> m_pCategory;
};
