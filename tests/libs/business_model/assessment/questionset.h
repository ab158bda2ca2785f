// Builders for question sets as the learning server sends them (command 723), the status
// file a set's answers may be kept in, and a handler whose list a test fills directly.
#pragma once
#include <tinyxml.h>

#include <string>
#include <vector>

#include "libs/business_model/assessment/qxexam.h"
#include "libs/business_model/assessment/qxwrongquestion.h"

namespace assesstest {

struct OptionSpec {
  int id;
  std::string text;
  bool right;
  bool recorded;  // "myanswer"
};

struct QuestionSpec {
  std::string id;
  int type;
  std::string text;
  std::vector<OptionSpec> options;
  std::string rightanswer;  // text questions
};

inline std::string Escape(const std::string& s) {
  std::string out;
  TiXmlBase::EncodeString(s, &out);
  return out;
}

inline std::string QuestionElement(const QuestionSpec& q) {
  std::string x = "<item id=\"" + Escape(q.id) + "\" type=\"" + std::to_string(q.type) + "\" question=\"" +
                  Escape(q.text) + "\" value=\"5\"";
  if (!q.rightanswer.empty()) x += " rightanswer=\"" + Escape(q.rightanswer) + "\"";
  x += ">";
  for (const OptionSpec& o : q.options)
    x += "<option id=\"" + std::to_string(o.id) + "\" description=\"" + Escape(o.text) + "\" rightanswer=\"" +
         (o.right ? "1" : "0") + "\" myanswer=\"" + (o.recorded ? "1" : "0") + "\"/>";
  return x + "</item>";
}

inline std::string QuestionReply(const std::vector<QuestionSpec>& set, int no = 723, int err = 0) {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"" + std::to_string(no) + "\" errno=\"" +
                  std::to_string(err) + "\">";
  for (const QuestionSpec& q : set) x += QuestionElement(q);
  return x + "</root>";
}

/// Four questions, one of each type, Chinese and Latin texts.
inline std::vector<QuestionSpec> MixedSet() {
  return {
      {"q1", 1, "首都是哪里?", {{1, "A 北京", true, false}, {2, "B 上海", false, false}, {3, "C 广州", false, false}}, ""},
      {"q2", 2, "Pick the primes", {{1, "A two", true, false}, {2, "B four", false, false}, {3, "C five", true, false}}, ""},
      {"q3", 3, "地球是圆的", {{1, "正确", true, false}, {2, "错误", false, false}}, ""},
      {"q4", 4, "Explain <tags> & \"quotes\"", {}, "模型答案"},
  };
}

/// The exam reader's node of one question.
inline TQuestion Node(const QuestionSpec& spec) {
  TiXmlDocument doc;
  doc.Parse(QuestionElement(spec).c_str(), nullptr, TIXML_ENCODING_UTF8);
  TQuestion q;
  q = static_cast<const TiXmlElement*>(doc.RootElement());
  return q;
}

/// A status entry: items are (question id, "correct", answer text or selected option ids).
struct StatusItem {
  std::string id;
  int correct;
  std::string answer;           // text questions
  std::vector<int> selected;    // choice questions: selected option ids
  std::vector<int> unselected;  // written with selected="0"
};

inline std::string StatusEntry(const std::string& setId, int index, int rightcount, const std::vector<StatusItem>& items) {
  std::string x = "<question id=\"" + Escape(setId) + "\" index=\"" + std::to_string(index) + "\" rightcount=\"" +
                  std::to_string(rightcount) + "\" iscomplete=\"0\">";
  for (const StatusItem& it : items) {
    x += "<item id=\"" + Escape(it.id) + "\" correct=\"" + std::to_string(it.correct) + "\"";
    if (!it.answer.empty()) x += " answer=\"" + Escape(it.answer) + "\"";
    x += ">";
    for (int id : it.selected) x += "<option id=\"" + std::to_string(id) + "\" selected=\"1\"/>";
    for (int id : it.unselected) x += "<option id=\"" + std::to_string(id) + "\" selected=\"0\"/>";
    x += "</item>";
  }
  return x + "</question>";
}

inline std::string StatusFile(const std::vector<std::string>& entries) {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?><status>";
  for (const std::string& e : entries) x += e;
  return x + "</status>";
}

/// An element tree as one line: names, attributes in document order, children; so two
/// documents compare equal exactly when they say the same in the same order.
inline std::string Canonical(const TiXmlElement* e) {
  if (!e) return "<none>";
  std::string out = e->ValueStr();
  for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
    out += " " + std::string(a->Name()) + "=" + a->ValueStr();
  out += "{";
  for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) out += Canonical(c);
  return out + "}";
}

inline std::string CanonicalText(const std::string& xml) {
  TiXmlDocument doc;
  doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  return Canonical(doc.RootElement());
}

/// A wrong-question handler whose list the test fills.
class FilledHandler : public QXWrongQuestion {
 public:
  void Add(const TQuestion& q) {
    QXAutoLock lock(m_lock);
    m_items.append(q);
  }
  void Fill(const std::vector<QuestionSpec>& set) {
    for (const QuestionSpec& q : set) Add(Node(q));
  }
  void SetSet(const char* id) { m_setId = id; }
  /// As after a fetch: a session to post with.
  void Arm() {
    Session();
    m_nCommand = QXExam::kFetchCommand;
  }
  TQuestion Copy(int i) {
    TQuestion q;
    GetItem(i, q);
    return q;
  }
};

}  // namespace assesstest
