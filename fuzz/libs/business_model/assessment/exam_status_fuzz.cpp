// The status file "examexercise.xml" as another program may have left it: read into an exam
// being opened, into a set's position and counts, and pruned of the set's entry, after which
// the file must still read and hold the other entries.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "libs/business_model/assessment/qxexam.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/dataroot.h"

namespace {

const char kReply[] =
    "<root no=\"723\" errno=\"0\">"
    "<item id=\"q1\" type=\"1\" question=\"一\"><option id=\"1\" description=\"A\" rightanswer=\"1\"/>"
    "<option id=\"2\" description=\"B\"/></item>"
    "<item id=\"q2\" type=\"2\"><option id=\"1\"/><option id=\"2\"/><option id=\"3\"/></item>"
    "<item id=\"q3\" type=\"3\"><option id=\"1\"/><option id=\"2\"/></item>"
    "<item id=\"q4\" type=\"4\"/></root>";

// Reads the whole entry, not only the exam's share of it.
class StatusReader : public QXWrongQuestion {
 public:
  void Fill(TiXmlElement* root) {
    for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      TQuestion q;
      q = static_cast<const TiXmlElement*>(e);
      QXAutoLock lock(m_lock);
      m_items.append(q);
    }
    m_setId = "E1";
  }
};

int Entries(const std::string& path) {
  std::string text = qx::fuzz::ReadFile(path);
  TiXmlDocument doc;
  if (!qx::ParseXml(&doc, text.c_str())) return -1;
  int n = 0;
  for (TiXmlElement* q = doc.RootElement()->FirstChildElement("question"); q; q = q->NextSiblingElement("question"))
    ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    qx::SetDataRoot(qx::fuzz::TempDir());
    QXSettings::GetInstance()->SetCustomer("fuzz");
    QXSettings::GetInstance()->SetUserName("fuzz");
    QXGlobal::TheOne()->SetOffline(1);
    return true;
  }();
  (void)ready;
  const std::string path = QXQuestionhandler::StatusPath();
  qx::fuzz::WriteFile(path, data, size);
  TiXmlDocument reply;
  reply.Parse(kReply, nullptr, TIXML_ENCODING_UTF8);

  QXExam exam;
  exam.StartExam("E1");
  exam.OnSessionCmd(QXExam::kFetchCommand, 0, &reply);
  if (exam.GetItemCount() != 4) __builtin_trap();
  if (exam.GetDoneCount() > 4) __builtin_trap();
  static_cast<QXHandler<TQuestion>&>(exam).Clear();  // no rows may hide the file next time

  StatusReader reader;
  reader.Fill(reply.RootElement());
  const bool loaded = reader.LoadStatus();
  if (reader.GetCurIndex() < 0 || reader.GetCurIndex() >= 4) __builtin_trap();
  if (reader.GetDoneCount() > 4) __builtin_trap();
  const int before = Entries(path);
  if (reader.ClearStatus()) {
    if (!loaded) __builtin_trap();                // removed an entry it could not find
    if (Entries(path) != before - 1) __builtin_trap();  // the others stay, the file reads
  }
  return 0;
}
