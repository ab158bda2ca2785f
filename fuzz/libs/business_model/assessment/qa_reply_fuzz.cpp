// Survey, category-tree and Q&A replies (300, 301, 2127, 310, 700, 222, 910, 912, 920, 930 to
// 933): the session's checks, then every handler that reads the command the reply names,
// against a signed-in user's tables. Trees stay within their depth bound; copies are whole.
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxquestioncategory.h"
#include "libs/business_model/assessment/qxquestiondetail.h"
#include "libs/business_model/assessment/qxsurvey.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "libs/business_model/qxglobal.h"

namespace {

// Takes all three kinds of report and drops them, so one object can fill every listener argument;
// the checks below read the handlers' own state instead. Where a handler is a local, Quiet is
// declared before it and so outlives it.
struct Quiet : IMUpdateDataListener, IMSimpleResultListener, IMRatingListener {
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int) override {}
  void OnRequestFinish(void*, int) override {}
  void OnRating(void*, int, int) override {}
};

// Walks the tree by recursion and traps once it goes deeper than allowed; the callers ignore the
// returned level count, so the trap is the check. A node at limit 0 may exist but its children get
// -1, so a limit of 2 allows three levels: n at 2, its children at 1, theirs at 0.
template <typename Node>
int Depth(const Node& n, int limit) {
  if (limit < 0) __builtin_trap();
  int deepest = 0;
  for (int i = 0; i < n.ChildItemCount(); ++i) {
    const Node* c = n.GetChildItem(i);
    if (!c) __builtin_trap();
    const int d = Depth(*c, limit - 1);
    if (d > deepest) deepest = d;
  }
  return deepest + 1;
}

void Trees(int no, TiXmlDocument& doc) {
  Quiet quiet;
  if (no == 700) {
    QXQuestionCategory tree(&quiet);
    tree.OnSessionCmd(700, 0, &doc);
    for (int i = 0; i < tree.TopItemCount(); ++i) {
      // The walk runs over a copy, so the copied item must bring its children along.
      const QXQuestionCategoryItem copy = *tree.GetTopItem(i);
      // A top category with no wrong questions has no place in this tree.
      if (copy.wrongcount < 1) __builtin_trap();
      Depth(copy, QXQuestionCategory::kMaxDepth);
    }
  }
  if (no == 222) {
    QXQACategory* tree = QXQACategory::GetInstance();
    // The instance is shared by every input, so what an earlier one left is dropped before this
    // reply is read.
    tree->ClearTree();
    tree->SetListener(&quiet);
    tree->OnSessionCmd(222, 0, &doc);
    std::vector<QXQACategoryItem> copies;
    // Copies are taken while the tree is full and walked only after ClearTree, so a copy that
    // still pointed at the tree's own nodes would be caught reading freed ones.
    for (int i = 0; i < tree->TopItemCount(); ++i) copies.push_back(*tree->GetTopItem(i));
    tree->ClearTree();
    for (const QXQACategoryItem& c : copies) Depth(c, QXQACategory::kMaxDepth);
    // The instance lives on after this call but quiet does not; without this the next report would
    // go through a dangling pointer.
    tree->SetListener(nullptr);
  }
}

void Surveys(int no, TiXmlDocument& doc) {
  Quiet quiet;
  if (no == 300 || no == 301 || no == 2127) {
    QXSurveyList list(&quiet);
    // The matching request is made first, so the handler is waiting for the kind of list the reply
    // brings; 300 takes the last branch.
    if (no == 301) list.GetSurveyById("S1");
    else if (no == 2127) list.GetTrainSurveyList("T1");
    else list.GetList();
    list.OnSessionCmd(static_cast<unsigned>(no), 0, &doc);
    for (int i = 0; i < list.GetItemCount(); ++i) {
      TSurveyListItem item;
      if (!list.GetItem(i, item)) __builtin_trap();
      // A zero in the last byte means the text ends inside its array, however long the reply's
      // value was.
      if (item.desc[sizeof item.desc - 1] != 0 || item.id[sizeof item.id - 1] != 0) __builtin_trap();
    }
  }
  if (no == 310) {
    // Answers saved for an earlier input would otherwise be read into this survey.
    qx::fuzz::Remove(QXGlobal::TheOne()->GetUserDir().Utf8() + "survey.xml");
    QXSurvey survey(&quiet, &quiet);
    survey.GetSurvey("S1");
    survey.OnSessionCmd(310, 0, &doc);
    // The reply decides the number of questions, so the cap of 200 bounds the time one input can
    // take.
    for (int i = 0; i < survey.GetItemCount() && i < 200; ++i) {
      survey.SetAnswer(0, 1);
      survey.SetAnswer("text");
      survey.GetCurIsAchieve();
      survey.Next();
    }
    // Saving may be refused only when the survey has no questions.
    if (survey.GetItemCount() > 0 && !survey.SaveStatus()) __builtin_trap();
    survey.ClearStatus();
    survey.CommitBody();
  }
}

void Questions(int no, TiXmlDocument& doc) {
  Quiet quiet;
  if (no == 910 || no == 912 || no == 920 || no == 933) {
    QXQAList list;
    list.SetListener(&quiet, &quiet, &quiet);
    if (no == 912) list.GetQuestionbyId("Q1");
    else if (no == 920) list.Search("all", "c", "k");
    else list.GetNew();
    // 910 and 933 both arrive here after GetNew.
    list.OnSessionCmd(static_cast<unsigned>(no), 0, &doc);
    for (int i = 0; i < list.GetItemCount(); ++i) {
      TQAItem item;
      if (!list.GetItem(i, item)) __builtin_trap();
      list.Refresh(item);
      list.Update(item);
    }
    list.Clear();
  }
  if (no == 930 || no == 931 || no == 932) {
    QXQuestionDetail detail(&quiet, &quiet, &quiet);
    detail.GetDetail("Q1");
    detail.OnSessionCmd(static_cast<unsigned>(no), 0, &doc);
    for (int i = 0; i < detail.GetItemCount(); ++i) {
      TAnswerItem item;
      // The flag is checked on the item as first read out, before Refresh is given it.
      if (!detail.GetItem(i, item) || item.answerflag != 0) __builtin_trap();
      detail.Refresh(item);
    }
    detail.Clear();
  }
}

}  // namespace

// The three functions test for separate command numbers, so at most one of them acts on a reply;
// for any other number nothing is run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;
  Trees(no, doc);
  Surveys(no, doc);
  Questions(no, doc);
  return 0;
}
