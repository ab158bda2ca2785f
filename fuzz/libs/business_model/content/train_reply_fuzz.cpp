// Replies of the training-class, comment and new-content handlers as the learning server
// sends them: the session's checks, then the parsed reply handed to every handler as the
// answer to its own command, with a signed-in user's database behind them, then everything
// read back the way the screens read it.
#include <sqlite3.h>
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/content/qxcomment.h"
#include "libs/business_model/content/qxmytrainhandler.h"
#include "libs/business_model/content/qxmytrainlist.h"
#include "libs/business_model/content/qxnewcontent.h"
#include "libs/business_model/content/qxtraincontent.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "libs/business_model/content/qxtrainsignin.h"
#include "libs/business_model/qxdbhelper.h"

namespace {

// Handlers as they stand once their request is in flight.
struct List : QXTrainList {
  // Sets the inherited members directly, so no request has to be sent. The command is a parameter
  // because the same class is tried with 1000 and 1020.
  explicit List(int no) {
    m_flag = "train_apply";
    m_nCommand = no;
  }
};
// Has no listener, so a reply is handled with nobody to report to.
struct Search : QXTrainSearch {
  Search() : QXTrainSearch(nullptr) { m_nCommand = 1020; }
};
struct MyList : QXMyTrainList {
  MyList() { m_nCommand = 2120; }
};
struct Content : QXTrainContenthandler {
  explicit Content(int no) { m_nCommand = no; }
};

// Callers name both types: T cannot be deduced from the argument, and H is the base class, so one
// instance of the template serves both List and Search.
template <typename H, typename T>
void ReadAll(H& h) {
  for (int i = 0; i < h.GetItemCount(); ++i) {
    T item;
    if (!h.GetItem(i, item)) __builtin_trap();  // in range, so there
  }
}

// No row may hold a room password, whatever the reply said.
void CheckNoPasswords() {
  // Type 1 is the signed-in user's database, where the list handlers keep their rows.
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  for (const char* sql : {"SELECT count(*) FROM trainlist WHERE roompwd <> ''",
                          "SELECT count(*) FROM trainsearch WHERE roompwd <> ''",
                          "SELECT count(*) FROM mytrainlist WHERE roompwd <> ''"}) {
    sqlite3_stmt* s = nullptr;
    // Only a count above zero traps; a missing connection or table skips the check. A NULL
    // password is not counted either, because comparing NULL with '' is not true in SQL.
    if (db && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_int(s, 0) != 0)
      __builtin_trap();
    // Also reached when the prepare failed; finalizing a null statement does nothing.
    sqlite3_finalize(s);
  }
}

// Counts the levels of replies below c, not c itself: a comment without replies gives 0, one whose
// reply has a reply gives 2.
int Depth(const TCommentItem& c) {
  int deepest = 0;
  for (const TCommentItem& r : c.replies) {
    int d = Depth(r) + 1;
    if (d > deepest) deepest = d;
  }
  return deepest;
}

}  // namespace

// Every handler gets the same parsed reply under its own command, whatever number the reply
// carries, so each must also cope with content meant for another. The handlers share the user's
// database, so rows written by one are there for those that follow.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;

  for (int command : {1000, 1020}) {
    List list(command);
    list.OnSessionCmd(command, 0, &doc);
    ReadAll<QXTrainList, TTrainItemList>(list);
  }
  Search search;
  search.OnSessionCmd(1020, 0, &doc);
  ReadAll<QXTrainList, TTrainItemList>(search);
  MyList mine;
  mine.OnSessionCmd(2120, 0, &doc);
  ReadAll<QXMyTrainList, TMyTrainItem>(mine);
  // Has to come after the three list handlers, since it looks at the tables they write.
  CheckNoPasswords();

  for (int command : {1010, 1030}) {
    Content content(command);
    content.OnSessionCmd(command, 0, &doc);
    for (int i = 0; i < content.GetArrangementItemCount(); ++i) {
      TTrainArrangement row;
      if (!content.GetArrangementItem(i, row)) __builtin_trap();
    }
  }
  QXMyTrainhandler detail;
  detail.OnSessionCmd(2121, 0, &doc);
  for (int i = 0; i < detail.GetActivityItemCount(); ++i) {
    MyTrainActivityItem row;
    if (!detail.GetActivityItem(i, row)) __builtin_trap();
  }
  TrainLecturerItem lecturer;
  lecturer.OnSessionCmd(2123, 0, &doc);
  TMyTrainItem record;
  // The single record is given the same command as the detail handler above.
  record.OnSessionCmd(2121, 0, &doc);
  TTrainSignInItem signin;
  signin.OnSessionCmd(2111, 0, &doc);
  // The same object takes both replies, so the second is read over what the first left in it.
  signin.OnSessionCmd(2112, 0, &doc);

  QXComment comments(nullptr, nullptr, nullptr);
  comments.OnSessionCmd(240, 0, &doc);
  // Both commands go to one object; the loop below sees the list as it stands after the second.
  comments.OnSessionCmd(243, 0, &doc);
  for (int i = 0; i < comments.GetItemCount(); ++i) {
    TCommentItem c;
    if (!comments.GetItem(i, c)) __builtin_trap();
    // Depth leaves out the comment itself, so kMaxDepth counts it: with a bound of 3, a comment
    // with two levels of replies gives 2 and passes, and a third level traps.
    if (Depth(c) >= TCommentItem::kMaxDepth) __builtin_trap();
    if (c.comment[sizeof c.comment - 1] != '\0') __builtin_trap();
  }
  QXRepalycomment replies(nullptr, nullptr);
  replies.OnSessionCmd(244, 0, &doc);
  for (int i = 0; i < replies.GetItemCount(); ++i) {
    TRepalymentItem r;
    if (!replies.GetItem(i, r)) __builtin_trap();
  }

  // One instance serves all inputs, so entries from an earlier reply may still be there.
  QXGetNewContent* notices = QXGetNewContent::GetInstance();
  notices->OnSessionCmd(230, 0, &doc);
  for (int i = 0; i < notices->GetItemCount(); ++i) {
    const int kind = notices->GetItemType(i);
    // Kinds run from 0 to kTrainUnaudit; a new kind added after that one would trap here until the
    // bound is moved.
    if (kind < 0 || kind > QXGetNewContent::kTrainUnaudit) __builtin_trap();
    TClassItem course;
    TSurveyListItem survey;
    TTrainItemList train;
    TExamListItem exam;
    TExerciseListItem exercise;
    TQAItem qa;
    // Every getter is tried on every entry, whatever its kind, and the results are ignored: asking
    // for the wrong kind may fail but must not crash.
    notices->GetBrowserItem(i, course);
    notices->GetSurveyItem(i, survey);
    notices->GetTrainItem(i, train);
    notices->GetExamItem(i, exam);
    notices->GetExerciseItem(i, exercise);
    notices->GetQuestionItem(i, qa);
    // Only course and news entries are bound to come out as a browser item, so the call is
    // repeated here for its result.
    if ((kind == QXGetNewContent::kCourse || kind == QXGetNewContent::kNews) && !notices->GetBrowserItem(i, course))
      __builtin_trap();
  }
  return 0;
}
