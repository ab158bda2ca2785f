// DemoExams: the demo platform's exams as a marking server keeps them: a paper handed in
// (730) is marked at once against the right answers of its questions, and from then on the
// lists (710, 712, 2125) say it is complete with its score, attempts and time, its questions
// (723) carry the answers given, and its ranking page lists the user among the colleagues.
#pragma once
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

class TiXmlElement;

namespace qx::demo {

class DemoExams {
 public:
  /// The ranking page's path; its query names the exam ("examid").
  static constexpr const char* kRankPath = "/mlearn/examrank.jsp";

  explicit DemoExams(std::string fixtures) : fixtures_(std::move(fixtures)) {}
  /// Reads the exam list (710.xml) and each exam's questions (723.id=<id>.xml).
  bool Load(std::string* error);
  /// Answers 710, 712, 2125, 723, 730 and the ranking page; leaves every other request alone.
  bool Respond(const test::RecordedRequest& request, test::MadeReply* answer);
  /// Exams of the list not yet handed in: the count the home tab and the personal centre show.
  int Pending() const;

 private:
  struct Question {
    std::string id;
    int type = 0, value = 0;
    std::set<std::string> right;  // ids of the right options
  };
  struct Exam {
    std::string id, title;
    int requirecount = 0;
    std::vector<Question> questions;
  };
  struct Paper {
    int attempts = 0;
    int score = -1;  // -1 while a text answer waits for a marker
    std::string completetime;
    std::map<std::string, std::set<std::string>> chosen;  // question id -> options selected
    std::map<std::string, std::string> texts;             // question id -> text answer
    std::set<std::string> wrong;                          // question ids answered wrongly
  };

  std::string Commit(const test::RecordedRequest& request);
  std::string List(const std::string& no, const test::RecordedRequest& request);
  std::string Questions(const test::RecordedRequest& request);
  std::string RankPage(const test::RecordedRequest& request);
  void MarkListed(TiXmlElement* item) const;  // under mu_
  int RankOf(const std::string& exam, int score) const;

  std::string fixtures_;
  std::map<std::string, Exam> exams_;
  std::vector<std::string> listed_;  // the exam list's ids, in its order
  mutable std::mutex mu_;
  std::map<std::string, Paper> papers_;
};

}  // namespace qx::demo
