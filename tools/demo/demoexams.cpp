// DemoExams: a paper is marked question by question: a choice question scores its value when
// the options chosen are exactly its right ones; a text question cannot be marked by the
// server, so a paper holding one stays unmarked (-1) as the platform's would until a marker
// has read it.
#include "tools/demo/demoexams.h"

#include <tinyxml.h>

#include <algorithm>

#include "platform/foundation/fileio.h"
#include "platform/foundation/text.h"
#include "tools/demo/demofixtures.h"

namespace qx::demo {
namespace {

// Keeps the state of the demo's exams and lays it over the fixture replies. Load fills exams_ and
// listed_, which stay fixed afterwards and are read without a lock; papers_ is what requests
// change, and mu_ guards it. Respond sends each request to one builder: Commit marks an answer
// sheet and stores it as a Paper, while List, Questions and RankPage read that paper back into
// their replies. The fixtures are read afresh for each list or question reply, so the added
// attributes never pile up. Load must finish before the first Respond or Pending.
constexpr int kTextQuestion = 4;

// The colleagues who took every exam before the user: name, department and how many
// questions' worth of marks each lost.
struct Colleague {
  const char* name;
  const char* department;
  int lost;
};
constexpr Colleague kColleagues[] = {
    {"林老师", "培训部", 0}, {"王芳", "人力资源部", 1}, {"张伟", "市场部", 1}, {"李娜", "信息部", 2}};

// The value passed in is the exam's highest question value, so each lost question costs that much.
// With a full mark of 100 and a value of 20, losing 2 gives 60; the floor at 0 covers short exams,
// where the loss could exceed the full mark.
int ColleagueScore(int fullmark, int value, const Colleague& c) { return std::max(0, fullmark - c.lost * value); }

}  // namespace

// Stops at the first exam whose question file is unreadable or malformed. Exams read before that
// point stay in exams_ and listed_, so a false result means the object is only partly filled.
bool DemoExams::Load(std::string* error) {
  std::string list;
  std::unique_ptr<TiXmlDocument> doc;
  if (!ReadWholeFile(fixtures_ + "/710.xml", &list) || !(doc = ParseReply(list))) {
    *error = "no exam list in " + fixtures_ + "/710.xml";
    return false;
  }
  for (const TiXmlElement* e = doc->RootElement()->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
    Exam exam;
    exam.id = Attr(*e, "id");
    exam.title = Attr(*e, "title");
    exam.requirecount = IntAttr(*e, "requirecount");
    std::string body;
    std::unique_ptr<TiXmlDocument> set;
    const std::string file = fixtures_ + "/723.id=" + exam.id + ".xml";
    if (!ReadWholeFile(file, &body) || !(set = ParseReply(body))) {
      *error = "no questions for the exam " + exam.id + " in " + file;
      return false;
    }
    for (const TiXmlElement* q = set->RootElement()->FirstChildElement("item"); q; q = q->NextSiblingElement("item")) {
      Question question;
      question.id = Attr(*q, "id");
      question.type = IntAttr(*q, "type");
      question.value = IntAttr(*q, "value");
      for (const TiXmlElement* o = q->FirstChildElement("option"); o; o = o->NextSiblingElement("option"))
        if (IntAttr(*o, "rightanswer") == 1) question.right.insert(Attr(*o, "id"));
      exam.questions.push_back(question);
    }
    // The id is copied here before the next line moves the exam away and leaves its strings
    // unspecified.
    listed_.push_back(exam.id);
    exams_[exam.id] = std::move(exam);
  }
  return true;
}

int DemoExams::Pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  int pending = 0;
  // Each listed exam without a paper adds 1: with three listed and one handed in, the result is 2.
  // An unmarked paper counts as handed in.
  for (const std::string& id : listed_) pending += papers_.count(id) == 0;
  return pending;
}

// The ranking page is recognised by its path, everything else by its command number. An empty body
// from List or Questions means no usable fixture was found; Respond then returns false with the
// answer untouched.
bool DemoExams::Respond(const test::RecordedRequest& request, test::MadeReply* answer) {
  if (request.path == kRankPath) {
    *answer = test::MadeReply();
    answer->content_type = "text/html; charset=utf-8";
    answer->body = RankPage(request);
    return true;
  }
  const std::string no = request.Command();
  if (no == "730") {
    Answer(answer, Commit(request));
  } else if (no == "710" || no == "712" || no == "2125") {
    const std::string body = List(no, request);
    if (body.empty()) return false;
    Answer(answer, body);
  } else if (no == "723") {
    const std::string body = Questions(request);
    if (body.empty()) return false;
    Answer(answer, body);
  } else {
    return false;
  }
  return true;
}

// The body is the client's answer sheet: <body><item id=.. type=..><option id=.. selected=../>
// </item>...</body>, a text question's answer in its "answer" attribute.
std::string DemoExams::Commit(const test::RecordedRequest& request) {
  // Looking up the exam and marking the sheet need no lock, since both work on fixed exam data and
  // a local paper. ParseReply returns null for text without a root, so the root can be used once
  // the sheet is known to exist.
  auto exam = exams_.find(request.Param("examid"));
  std::unique_ptr<TiXmlDocument> sheet = ParseReply(request.body);
  if (exam == exams_.end() || !sheet || std::string(sheet->RootElement()->Value()) != "body")
    return EmptyReply("730", -1);
  Paper paper;
  bool unmarked = false;
  int score = 0;
  for (const Question& q : exam->second.questions) {
    // Questions are matched by id, so the order of the sheet does not matter. A question missing
    // from the sheet leaves item null and is treated as unanswered: an empty text, or no options
    // chosen.
    const TiXmlElement* item = sheet->RootElement()->FirstChildElement("item");
    while (item && Attr(*item, "id") != q.id) item = item->NextSiblingElement("item");
    if (q.type == kTextQuestion) {
      paper.texts[q.id] = item ? Attr(*item, "answer") : "";
      unmarked = true;
      continue;
    }
    std::set<std::string>& chosen = paper.chosen[q.id];
    for (const TiXmlElement* o = item ? item->FirstChildElement("option") : nullptr; o;
         o = o->NextSiblingElement("option"))
      if (IntAttr(*o, "selected") != 0) chosen.insert(Attr(*o, "id"));
    // The two sets must be equal, with no part marks: if a and c are right, choosing only a, or a,
    // b and c, scores nothing and records the question as wrong.
    if (chosen == q.right) score += q.value;
    else paper.wrong.insert(q.id);
  }
  // One text question is enough to make the whole paper -1; the points already added up for the
  // choice questions are not kept.
  paper.score = unmarked ? -1 : score;
  paper.completetime = NowText();
  std::lock_guard<std::mutex> lock(mu_);
  auto kept = papers_.find(exam->first);
  // The attempt count is checked and the paper stored under the same lock, so two sheets arriving
  // together cannot both use the last attempt. With a requirecount of 2, counts 0 and 1 are
  // accepted and the third sheet gets errno -1.
  const int attempts = kept == papers_.end() ? 0 : kept->second.attempts;
  if (attempts >= exam->second.requirecount) return EmptyReply("730", -1);  // no attempt left
  paper.attempts = attempts + 1;
  // The new paper replaces the earlier one entirely, so the lists and the ranking show the latest
  // attempt, with only the attempt count carried over.
  papers_[exam->first] = std::move(paper);
  return EmptyReply("730", 0);
}

// Items without a paper keep the attributes the fixture gave them. The caller must already hold
// mu_, because papers_ is read here without locking.
void DemoExams::MarkListed(TiXmlElement* item) const {
  auto paper = papers_.find(Attr(*item, "id"));
  if (paper == papers_.end()) return;
  const Paper& p = paper->second;
  const int required = IntAttr(*item, "requirecount");
  item->SetAttribute("iscomplete", 1);
  item->SetAttribute("testscores", p.score);
  item->SetAttribute("usercompletecount", p.attempts);
  // The required count comes from the list item itself, not from exams_. With 2 required and 1
  // attempt the result is 1; the floor keeps an item without that attribute from going negative.
  item->SetAttribute("uncompletecount", std::max(0, required - p.attempts));
  item->SetAttribute("completetime", p.completetime.c_str());
  // An unmarked paper has no place yet, so its ranking is 0; real places start at 1.
  item->SetAttribute("ranking", p.score < 0 ? 0 : RankOf(paper->first, p.score));
}

std::string DemoExams::List(const std::string& no, const test::RecordedRequest& request) {
  std::string body;
  std::unique_ptr<TiXmlDocument> doc;
  if (!ReadFixture(fixtures_, no, request, &body) || !(doc = ParseReply(body))) return "";
  // Reading and parsing the file happen before the lock is taken, so mu_ is held only while the
  // papers are laid over the items and the reply is printed.
  std::lock_guard<std::mutex> lock(mu_);
  for (TiXmlElement* e = doc->RootElement()->FirstChildElement("item"); e; e = e->NextSiblingElement("item"))
    MarkListed(e);
  return PrintReply(*doc);
}

// A paper handed in comes back with the answers given ("myanswer") and the questions answered
// wrongly marked, as the platform shows a finished exam.
std::string DemoExams::Questions(const test::RecordedRequest& request) {
  std::string body;
  std::unique_ptr<TiXmlDocument> doc;
  if (!ReadFixture(fixtures_, "723", request, &body) || !(doc = ParseReply(body))) return "";
  std::lock_guard<std::mutex> lock(mu_);
  auto paper = papers_.find(request.Param("id"));
  // Before the exam is handed in, the questions go out as the fixture has them, with no "myanswer"
  // or "iswrong" added here.
  if (paper == papers_.end()) return PrintReply(*doc);
  const Paper& p = paper->second;
  for (TiXmlElement* q = doc->RootElement()->FirstChildElement("item"); q; q = q->NextSiblingElement("item")) {
    const std::string id = Attr(*q, "id");
    // Text questions get their typed answer and no "iswrong", since nothing has judged them.
    if (IntAttr(*q, "type") == kTextQuestion) {
      auto text = p.texts.find(id);
      q->SetAttribute("myanswer", text == p.texts.end() ? "" : text->second.c_str());
      continue;
    }
    q->SetAttribute("iswrong", p.wrong.count(id) ? 1 : 0);
    // Every option gets a "myanswer" of 1 or 0, so options the user left alone are marked
    // explicitly too.
    auto chosen = p.chosen.find(id);
    for (TiXmlElement* o = q->FirstChildElement("option"); o; o = o->NextSiblingElement("option"))
      o->SetAttribute("myanswer", chosen != p.chosen.end() && chosen->second.count(Attr(*o, "id")) ? 1 : 0);
  }
  return PrintReply(*doc);
}

// The rank is one more than the number of colleagues with a strictly higher score. For five
// questions of 20 points the colleagues have 100, 80, 80 and 60, so a score of 80 ranks 2 and a
// score of 40 ranks 5. It takes no lock, which lets MarkListed call it while mu_ is held.
int DemoExams::RankOf(const std::string& exam, int score) const {
  auto e = exams_.find(exam);
  if (e == exams_.end()) return 0;
  int full = 0, value = 0;
  for (const Question& q : e->second.questions) {
    full += q.value;
    value = std::max(value, q.value);
  }
  int rank = 1;
  for (const Colleague& c : kColleagues) rank += ColleagueScore(full, value, c) > score;
  return rank;
}

// Builds the table from the same full mark and highest question value as RankOf, so the page and
// the "ranking" attribute agree. An unknown exam gets a short page saying so.
std::string DemoExams::RankPage(const test::RecordedRequest& request) {
  auto e = exams_.find(request.Param("examid"));
  if (e == exams_.end())
    return "<html><head><meta charset=\"utf-8\"><title>排名</title></head><body><p>没有这场考试。</p></body></html>";
  int full = 0, value = 0;
  for (const Question& q : e->second.questions) {
    full += q.value;
    value = std::max(value, q.value);
  }
  struct Row {
    std::string name, department;
    int score;
  };
  std::vector<Row> rows;
  for (const Colleague& c : kColleagues) rows.push_back({c.name, c.department, ColleagueScore(full, value, c)});
  {
    // The lock covers only the copying of the user's score; sorting and rendering work on local
    // rows. A paper still unmarked adds no row, so the number of participants leaves the user out
    // as well.
    std::lock_guard<std::mutex> lock(mu_);
    auto p = papers_.find(e->first);
    if (p != papers_.end() && p->second.score >= 0) rows.push_back({"演示 用户", "培训部", p->second.score});
  }
  // Equal scores share a place; the user stands after the colleagues who scored the same.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.score > b.score; });
  std::string html = "<html><head><meta charset=\"utf-8\"><title>" + XmlEscaped(e->second.title) +
                     " 排名</title></head><body><h1>" + XmlEscaped(e->second.title) + "</h1><p>满分 " +
                     std::to_string(full) + " 分，共 " + std::to_string(rows.size()) +
                     " 人参加。</p><table><tr><th>名次</th><th>姓名</th><th>部门</th><th>得分</th></tr>";
  int place = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The place moves on only when the score changes, and then jumps to the row's position: scores
    // 100, 80, 80, 80 and 60 get places 1, 2, 2, 2 and 5.
    if (i == 0 || rows[i].score != rows[i - 1].score) place = static_cast<int>(i) + 1;
    html += "<tr><td>" + std::to_string(place) + "</td><td>" + XmlEscaped(rows[i].name) + "</td><td>" +
            XmlEscaped(rows[i].department) + "</td><td>" + std::to_string(rows[i].score) + "</td></tr>";
  }
  return html + "</table></body></html>";
}

}  // namespace qx::demo
