// Exam and practice list replies (710 to 713, 2125, 2126): the session's checks, then both list
// handlers' reading into a signed-in user's "examlist" and "exerciselist", each request of the
// kind the reply names; what is listed must be stored, read back and written again.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "libs/business_model/assessment/qxexerciselist.h"

namespace {

struct Quiet : IMUpdateDataListener {
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int) override {}
};

void Exams(int no, TiXmlDocument& doc) {
  Quiet quiet;
  QXExamList list;
  list.SetListener(&quiet);
  // Offline the request is answered from the tables, and the reply below is taken as its own.
  if (no == 712) list.GetExamById("E1");
  else if (no == 2125) list.GetTrainExamList("T1");
  else list.GetList();
  list.OnSessionCmd(static_cast<unsigned>(no), 0, &doc);
  for (int i = 0; i < list.GetItemCount(); ++i) {
    TExamListItem item;
    if (!list.GetItem(i, item) || !list.ExamExistAtList(item.id.c_str())) __builtin_trap();
    for (int k = 0; k < i; ++k) {
      TExamListItem earlier;
      list.GetItem(k, earlier);
      if (earlier.id == item.id) __builtin_trap();  // one entry per exam
    }
    list.Refresh(item);
    item.remaintime = 1;
    if (!list.UpdateItem(item)) __builtin_trap();
  }
  list.Clear();
}

void Exercises(int no, TiXmlDocument& doc) {
  Quiet quiet;
  QXExerciseList list;
  list.SetListener(&quiet);
  if (no == 713) list.GetExerciseById("X1");
  else if (no == 2126) list.GetTrainExerciseList("T1");
  else list.GetList();
  list.OnSessionCmd(static_cast<unsigned>(no), 0, &doc);
  const int count = list.GetItemCount();
  for (int i = 0; i < count; ++i) {
    TExerciseListItem item;
    if (!list.GetItem(i, item) || !list.CheckExerciseListIsExit(item.id.c_str())) __builtin_trap();
    if (!list.Refresh(item)) __builtin_trap();
    item.curindex = 1;
    if (!list.Update(item)) __builtin_trap();
  }
  if (no != 713 && no != 2126 && count > 0 && !list.LoadFromDB()) __builtin_trap();
  list.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;
  Exams(no, doc);
  Exercises(no, doc);
  return 0;
}
