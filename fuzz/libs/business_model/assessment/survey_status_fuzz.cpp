// The survey status file "survey.xml" as found on disk: a survey of every question type opens
// over it, saves, and must then read back its own entry, once, whatever the file held.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "libs/business_model/assessment/qxsurvey.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/dataroot.h"

namespace {

struct Quiet : IMUpdateDataListener, IMSimpleResultListener {
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int) override {}
  void OnRequestFinish(void*, int) override {}
};

// Two questions with two options each and one with none. The three items here are the count
// Entries demands of a saved entry, so the two must change together.
const char kQuestions[] =
    "<root no=\"310\" errno=\"0\">"
    "<item id=\"q1\" type=\"1\"><option id=\"1\"/><option id=\"2\"/></item>"
    "<item id=\"q2\" type=\"2\"><option id=\"3\"/><option id=\"4\"/></item>"
    "<item id=\"q3\" type=\"4\"/></root>";

// Counts the entries saved under "S1" and traps if one of them does not hold exactly three items.
// Entries with another id or none are skipped, since the input may have brought them; two for "S1"
// give 2, which the caller rejects.
int Entries(const std::string& text) {
  TiXmlDocument doc;
  if (!qx::ParseXml(&doc, text.c_str())) __builtin_trap();  // a saved file reads back
  int n = 0;
  for (TiXmlElement* q = doc.RootElement()->FirstChildElement("question"); q;
       q = q->NextSiblingElement("question")) {
    const char* id = q->Attribute("id");
    if (!id || std::string(id) != "S1") continue;
    ++n;
    int items = 0;
    for (TiXmlElement* i = q->FirstChildElement("item"); i; i = i->NextSiblingElement("item")) ++items;
    if (items != 3) __builtin_trap();  // one item set
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once, on the first input; later inputs keep the same folder and user.
  static const bool ready = [] {
    qx::SetDataRoot(qx::fuzz::TempDir());
    QXSettings::GetInstance()->SetCustomer("fuzz");
    QXSettings::GetInstance()->SetUserName("fuzz");
    QXGlobal::TheOne()->SetOffline(1);  // nothing is sent
    return true;
  }();
  (void)ready;
  // Inputs above 1,048,576 bytes are skipped.
  if (size > 1 << 20) return 0;
  const std::string path = QXGlobal::TheOne()->GetUserDir().Utf8() + "survey.xml";
  qx::fuzz::WriteFile(path, data, size);
  Quiet quiet;
  QXSurvey survey(&quiet, &quiet);
  survey.GetSurvey("S1");
  TiXmlDocument reply;
  reply.Parse(kQuestions, nullptr, TIXML_ENCODING_UTF8);
  survey.OnSessionCmd(310, 0, &reply);  // reads the file
  // The position must fall within the loaded questions, whatever the file says.
  if (survey.GetCurIndex() < 0 || survey.GetCurIndex() >= survey.GetItemCount()) __builtin_trap();
  // Steps back until Prev refuses, so the answer below goes to the first question, wherever the
  // survey opened.
  while (survey.Prev()) {
  }
  survey.SetAnswer(1, 1);
  // A refused save is accepted and nothing is checked then; only a save reported as done must read
  // back.
  if (survey.SaveStatus()) {
    if (Entries(qx::fuzz::ReadFile(path)) != 1) __builtin_trap();
    QXSurvey again(&quiet, &quiet);
    again.GetSurvey("S1");
    again.OnSessionCmd(310, 0, &reply);
    TSurveyOption o;
    // The second survey is not moved first, so it must open at the question the first one was
    // saved on, with the option at index 1 still selected.
    if (!again.GetItemOption(1, o) || !o.selected) __builtin_trap();
  }
  qx::fuzz::Remove(path);
  // Both names are cleared so that nothing carries over to the next input.
  qx::fuzz::Remove(path + ".damaged");
  return 0;
}
