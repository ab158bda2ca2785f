// An exam's questions as the learning server sends them (command 723): the session's checks,
// then the exam handler's reading with a signed-in user's tables behind it, then the set
// answered, saved, judged and turned into a commit body the way the answering screen does.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/assessment/qxexam.h"
#include "libs/tools/qxxmlguard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TiXmlDocument doc;
  int no = 0;
  if (!qx::fuzz::ParseReply(data, size, doc, no)) return 0;

  QXExam exam;
  exam.StartExam("fuzz");
  exam.OnSessionCmd(QXExam::kFetchCommand, 0, &doc);
  const int count = exam.GetItemCount();
  for (int i = 0; i < count; ++i) {
    exam.SetCurIndex(i);
    TQuestionItem item;
    if (!exam.GetCurItem(item)) __builtin_trap();  // in range, so there
    const int options = exam.GetItemOptionCount();
    for (int k = 0; k < options && k < 64; ++k) {
      TOption o;
      if (!exam.GetItemOption(k, o)) __builtin_trap();
      exam.SetAnswer(k, 1);
    }
    exam.SetAnswer(item.answer.c_str());
    exam.SetExerciseAnswer(1);
    exam.isOptionAnswerRight();
    exam.isMyAnswerRight();
    const char* right = exam.GetRightAnswer();
    if (!right) __builtin_trap();
    exam.IsQuestionComplete(i);
  }
  if (exam.GetDoneCount() > count) __builtin_trap();
  exam.SaveStatus();

  // The body must read back as one "item" per question, or be refused whole when an id
  // cannot travel in it.
  TiXmlDocument posted;
  const std::string text = exam.CommitBody();
  if (exam.UnsendableQuestion() >= 0) {
    if (!text.empty()) __builtin_trap();
    static_cast<QXHandler<TQuestion>&>(exam).Clear();
    return 0;
  }
  if (!qx::ParseXml(&posted, text.c_str())) __builtin_trap();
  int items = 0;
  for (TiXmlElement* e = posted.RootElement()->FirstChildElement("item"); e; e = e->NextSiblingElement("item"))
    ++items;
  if (items != count) __builtin_trap();

  static_cast<QXHandler<TQuestion>&>(exam).Clear();  // the next input starts from empty tables
  return 0;
}
