// The practice list. Offline the handler answers at once from its table, inside the view's
// own construction: everything the answer touches is built before the first refresh starts.
#include "iphone/Classes/QXPracticeControl.h"

#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

QXPracticeControl::QXPracticeControl(const Rect& frame) : QXExamAreaList(frame) {
  m_pListener = std::make_unique<Answer>();
  m_exerciselist = std::make_unique<QXExerciseList>();
  m_exerciselist->SetListener(m_pListener.get());
  m_exerciselist->SetUserData(this);
  QXExamAreaList::startFlash();
}

QXPracticeControl::~QXPracticeControl() {
  m_exerciselist->Cancel();
  m_exerciselist->SetUserData(nullptr);
}

void QXPracticeControl::startFlash() {
  ++flashCount;
  QXExamAreaList::startFlash();
}

void QXPracticeControl::willRershTableListView() { startFlash(); }

void QXPracticeControl::requestList() {
  if (!trainID_.empty()) m_exerciselist->GetTrainExerciseList(trainID_.c_str());
  else m_exerciselist->GetList();
}

std::map<std::string, std::string> QXPracticeControl::ItemDic(const TExerciseListItem& x) {
  return QXIntrodocutionViewController::PracticeDictionary(x);
}

QXExamAreaList::StatusLine QXPracticeControl::Status(const TExerciseListItem& x) {
  return {Format("exam_exercise_detail", {std::to_string(x.questioncount),
                                          std::to_string(x.questioncount - x.uncompletecount)}),
          {}};
}

int QXPracticeControl::numberOfRowsInSection(TableView& tv, int) {
  return showCount(tv, m_exerciselist ? m_exerciselist->GetItemCount() : 0);
}

TableViewCellPtr QXPracticeControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = statusCell(tv, {Rect(15, 26, 8, 8), 38, 14, true});
  TExerciseListItem x;
  if (m_exerciselist) m_exerciselist->GetItem(ip.row, x);
  setStatus(*cell, "examicon", x.GetExerciseListItemTitle(), Status(x), 14);
  return cell;
}

void QXPracticeControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto page = ViewController::make<QXIntrodocutionViewController>();
  TExerciseListItem x;
  if (m_exerciselist) m_exerciselist->GetItem(ip.row, x);
  page->setItemDic(ItemDic(x));
  // The introduction page takes the practice handler once it reads practice records; until
  // then it is given the row alone.
  page->setNRow(ip.row);
  if (NavigationController* nav = hostNavigation()) nav->pushViewController(page, true);
  tv.deselectRowAtIndexPath(ip, false);
}
