// A practice set as the learning server sends it (command 721): the session's checks, then the
// practice handler's reading into a signed-in user's tables, the set read back, answered,
// saved, reviewed, cleared and completed the way the answering screen and the card do.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/assessment/qxexercise.h"

namespace {

struct Quiet : IMUpdateDataListener, IMSimpleResultListener {
  int finished = 0;
  int commits = 0;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int) override { ++finished; }
  void OnRequestFinish(void*, int) override { ++commits; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;

  Quiet quiet;
  QXExercise ex;
  ex.SetListener(&quiet, &quiet);
  ex.GetExerciseQuestion("fuzz");
  ex.OnSessionCmd(QXExercise::kFetchCommand, 0, &doc);
  const int count = ex.GetItemCount();
  for (int i = 0; i < count; ++i) {
    ex.SetCurIndex(i);
    TQuestionItem item;
    if (!ex.GetCurItem(item)) __builtin_trap();
    const int options = ex.GetItemOptionCount();
    for (int k = 0; k < options && k < 64; ++k) ex.SetAnswer(k, 1);
    ex.SetAnswer("答案");
    if (ex.isOptionAnswerRight()) ex.setRight();
    else ex.SetWrong(1);
    ex.UpdateWrongTime(count - i);
  }
  if (ex.GetDoneCount() > count) __builtin_trap();
  ex.SaveExerciseStatus();
  ex.SaveWrongStatus();

  // The tables hold exactly the list: one row per question of this set.
  QXExercise again;
  again.SetListener(&quiet, &quiet);
  again.GetExerciseQuestion("fuzz");
  if (again.GetItemCount() != count) __builtin_trap();
  again.GetWrongQuestion("fuzz");
  if (again.GetItemCount() > count || again.GetItemCount() != again.GetWrongCountExcise("fuzz")) __builtin_trap();
  again.GetExerciseQuestion("fuzz");
  again.ClearAnswer();
  if (again.GetRightCountExcise("fuzz") != 0) __builtin_trap();
  again.Commit();
  if (quiet.commits != 1) __builtin_trap();

  static_cast<QXHandler<TQuestion>&>(again).Clear();  // the next input starts from empty tables
  return 0;
}
