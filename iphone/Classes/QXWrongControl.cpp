// The wrong-question categories. Only top categories count, and a row stands for the n-th of
// them with wrong questions, so rows are found again by walking the tree, not by index.
#include "iphone/Classes/QXWrongControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXExamInfoControl.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxquestioncategory.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

// Shows the handler's category tree as a flat list. Requests go out through m_pCategory, and the
// listener forwards the answers to onResult, which notes a good reply and hands over to the base
// list. When the table asks for its rows, the categories with wrong questions are counted, and
// CategoryAt applies the same filter to turn a row back into a category. The refresh starts last
// because it needs the handler.
QXWrongControl::QXWrongControl(const Rect& frame) : QXExamAreaList(frame) {
  m_pListener = std::make_unique<Answer>();
  m_pCategory = std::make_unique<QXQuestionCategory>(m_pListener.get());
  m_pCategory->SetUserData(this);
  startFlash();
}

QXWrongControl::~QXWrongControl() {
  // The link to this view is cut first, then the handler is freed while the listener it was given
  // still exists.
  m_pCategory->SetUserData(nullptr);
  m_pCategory.reset();
}

void QXWrongControl::requestList() { m_pCategory->Update(); }

void QXWrongControl::onResult(int result) {
  // An empty reply counts as good. A later failure does not reset the mark, so an earlier good
  // reply still stands.
  if (result == RESULT_OK || result == RESULT_EMPTY) answered_ = true;
  finish(result, "wrongquestion");
}

void QXWrongControl::willRershTableListView() {
  m_pCategory->Update();
  // The table is redrawn at once from what the handler holds; the answer to the update comes
  // through onResult.
  if (table()) table()->reloadData();
}

QXExamAreaList::StatusLine QXWrongControl::Status(int wrongcount) {
  const std::string n = std::to_string(wrongcount);
  // The highlight starts at offset 3 and is as long as the number: 12 gives a length of 2. The
  // localized text therefore has to place the number right after its first three positions.
  return {Format("exam_wrongquestions_detail", {n}), {{3, n.size()}}};
}

const QXQuestionCategoryItem* QXWrongControl::CategoryAt(int row) const {
  if (!m_pCategory || row < 0) return nullptr;
  // With wrong counts 0, 4, 0, 2, row 0 gives the category at index 1, row 1 the one at index 3,
  // and row 2 gives null.
  for (int i = 0, seen = 0; i < m_pCategory->TopItemCount(); ++i) {
    const QXQuestionCategoryItem* c = m_pCategory->GetTopItem(i);
    if (!c || c->wrongcount <= 0) continue;
    if (seen++ == row) return c;
  }
  return nullptr;
}

int QXWrongControl::numberOfRowsInSection(TableView& tv, int) {
  int n = 0;
  for (int i = 0; m_pCategory && i < m_pCategory->TopItemCount(); ++i) {
    const QXQuestionCategoryItem* c = m_pCategory->GetTopItem(i);
    // This test has to match the one in CategoryAt, or rows and categories would drift apart.
    // Counts of 0, 4, 0, 2 give n = 2.
    if (c && c->wrongcount > 0) ++n;
  }
  nWrongPractice_ = n;
  counted_ = true;
  return showCount(tv, n);
}

TableViewCellPtr QXWrongControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = statusCell(tv, {Rect(10, 8.5, 43, 43), 60, 12, false});
  // A row without a category keeps the cell as statusCell returned it.
  if (const QXQuestionCategoryItem* c = CategoryAt(ip.row))
    setStatus(*cell, "wrongexam", c->title, Status(c->wrongcount), 12);
  return cell;
}

void QXWrongControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  gotoNav_repeat(ip);
  tv.deselectRowAtIndexPath(ip, false);
}

void QXWrongControl::gotoNav_repeat(const IndexPath& ip) {
  const QXQuestionCategoryItem* c = CategoryAt(ip.row);
  if (!c) return;
  if (c->wrongcount <= 0) {
    tool::ShowAlert(qx::LocalizedString("no_question"));
    return;
  }
  auto screen = ViewController::make<QXExamInfoControl>();
  screen->setTitle(c->title);
  screen->setHidesBottomBarWhenPushed(true);
  // As the screen's delegate, this list hears of a hand-in there and can ask for the categories
  // again.
  screen->setDelegate(this);
  screen->setbtn(0);
  screen->OpenSurvey("wrong", c->id, "start");
  if (NavigationController* nav = hostNavigation()) nav->pushViewController(screen, true);
}
