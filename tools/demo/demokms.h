// DemoKnowledgeBase: the demo's knowledge-base web application, the pages the Q&A screens
// show: all questions, the user's own questions and answers, a question with its answers and
// a form to answer it, and a form to ask one. Every page opens only for the user whose digest
// of name and sign-on suffix comes with it, and every link and form of a page carries both on.
// Questions and answers asked in a run are kept for that run.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::demo {

class DemoKnowledgeBase {
 public:
  static constexpr const char* kRoot = "/kms/ask/webapp/";
  static constexpr size_t kMaxTitle = 100;     // characters (UTF-8 code points)
  static constexpr size_t kMaxText = 2000;
  static constexpr size_t kMaxQuestions = 500;

  /// `suffix`: the sign-on suffix the client's digest is made with; empty signs nobody in.
  explicit DemoKnowledgeBase(std::string suffix);

  /// Answers a request under kRoot (false for any other path): 200 with the page, 403 for a
  /// missing or wrong digest, 404 for a page it does not have. Any of the server's threads.
  bool Respond(const qx::test::RecordedRequest& r, qx::test::MadeReply* out);

 private:
  struct Answer {
    std::string author, uid, date, text;
  };
  struct Question {
    int id = 0;
    std::string author, uid, date, title, text;
    std::vector<Answer> answers;
  };
  /// Who a page is for: the sign-in as the request brought it.
  struct Sign {
    std::string enc, uid;
    std::string query() const;   // "enc=...&uid=..." for a link
    std::string hidden() const;  // the two hidden fields of a form
  };
  std::string indexPage(const Sign& sign) const;
  std::string myPage(const Sign& sign) const;
  std::string questionPage(int id, const Sign& sign, const std::string& note) const;
  std::string askPage(const Sign& sign, const std::string& note, const std::string& title,
                      const std::string& text) const;
  const Question* find(int id) const;

  const std::string suffix_;
  mutable std::mutex mu_;
  std::vector<Question> questions_;  // newest first
  int nextId_ = 1;
};

}  // namespace qx::demo
