// The exam list. A handed-in exam's score is -1 until the paper is marked; the row then says
// so in place of the number.
#include "iphone/Classes/QXMyExamControl.h"

#include "iphone/Classes/QXExamResultViewController.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

// Lists exams from one QXExamList whose answers come back through m_pListener to onExamList, with
// this view as user data. The "completeexam" notice, the host and willRershTableListView all go
// through startFlash, which redraws the held rows before the base class refreshes. Rows and page
// openings read the handler by row index, so it stays the one source of the list's data.
QXMyExamControl::QXMyExamControl(const Rect& frame) : QXExamAreaList(frame) {
  m_pListener = std::make_unique<Answer>();
  m_examlist = std::make_unique<QXExamList>();
  m_examlist->SetListener(m_pListener.get());
  m_examlist->SetUserData(this);
  observations_.add("completeexam", [this](const qx::Notification&) { startFlash(); });
}

QXMyExamControl::~QXMyExamControl() {
  // The observer goes first, so no notice can start a refresh during teardown. The handler is then
  // cancelled and loses its pointer to this view; as the later member, it is also freed before the
  // listener it points to.
  observations_.clear();
  m_examlist->Cancel();
  m_examlist->SetUserData(nullptr);
}

void QXMyExamControl::startFlash() {
  ++flashCount;
  if (m_examlist && table()) table()->reloadData();
  QXExamAreaList::startFlash();
}

void QXMyExamControl::willRershTableListView() { startFlash(); }

void QXMyExamControl::requestList() {
  // The boolean is not needed: a refused request ends with the running one's answer.
  if (!TrainID_.empty()) m_examlist->GetTrainExamList(TrainID_.c_str());
  else m_examlist->GetList();
}

std::map<std::string, std::string> QXMyExamControl::ItemDic(const TExamListItem& e) {
  return QXIntrodocutionViewController::ExamDictionary(e);
}

QXExamAreaList::StatusLine QXMyExamControl::Status(const TExamListItem& e) {
  StatusLine s;
  if (e.iscomplete) {
    // Only -1 means unmarked; a score of 0 is shown as a number.
    if (e.testscores == -1) {
      const std::string unmarked = qx::LocalizedString("未阅卷");
      s.text = Format("exam_examlist_detail2_notreviewed", {unmarked, e.completetime});
      // The label may hold multi-byte characters, so its length is taken with Chars. The number
      // cases below can use size() because digits are one byte each.
      s.numbers.push_back({0, Chars(unmarked)});
    } else {
      const std::string score = std::to_string(e.testscores);
      s.text = Format("exam_examlist_detail2", {score, e.completetime});
      s.numbers.push_back({2, score.size()});
    }
    return s;
  }
  const std::string req = std::to_string(e.requirecount);
  const std::string taken = std::to_string(e.usercompletecount);
  s.text = Format("exam_examlist_detail4", {req, taken});
  // The start moves with the digits of the required count: 3 required and 12 taken give start 6
  // and length 2. The 5 must agree with the text between the two numbers in the
  // exam_examlist_detail4 format.
  s.numbers.push_back({req.size() + 5, taken.size()});
  return s;
}

int QXMyExamControl::numberOfRowsInSection(TableView& tv, int) {
  return showCount(tv, m_examlist ? m_examlist->GetItemCount() : 0);
}

TableViewCellPtr QXMyExamControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = statusCell(tv, {Rect(15, 26, 8, 8), 38, 14, true});
  TExamListItem e;
  if (m_examlist) m_examlist->GetItem(ip.row, e);
  setStatus(*cell, e.iscomplete ? "completeexam" : "examicon", e.title, Status(e), 14);
  return cell;
}

void QXMyExamControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TExamListItem e;
  if (m_examlist) m_examlist->GetItem(ip.row, e);
  // Both pages are handled through the introduction type, so the result page has to stay derived
  // from it.
  std::shared_ptr<QXIntrodocutionViewController> page;
  if (e.iscomplete) page = ViewController::make<QXExamResultViewController>();
  else page = ViewController::make<QXIntrodocutionViewController>();
  page->setItemDic(ItemDic(e));
  // The page gets a plain pointer and the row; this list keeps ownership of the handler.
  page->setHanlder(m_examlist.get(), ip.row);
  if (NavigationController* nav = hostNavigation()) nav->pushViewController(page, true);
  tv.deselectRowAtIndexPath(ip, false);
}
