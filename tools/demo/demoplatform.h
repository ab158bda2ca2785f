// DemoPlatform: the demo's learning platform where it must remember what the user did, as a
// TestServer responder over the demo's fixtures: the account check of the log-in, exams
// handed in and marked, comments, surveys answered, sign-ins, the library's search, and the
// platform's own pages (the user's title, the credit rules, an exam's ranking) and the user's
// likes of courses and news (250, 251), one each. Counts that
// other replies carry (pending exams and surveys, comment counts) follow. Every request it
// does not answer is left to the fixtures. Thread-safe: each area keeps its own lock.
#pragma once
#include <mutex>
#include <set>
#include <string>

#include "tools/demo/democatalogue.h"
#include "tools/demo/democomments.h"
#include "tools/demo/demoexams.h"
#include "tools/demo/demosignins.h"
#include "tools/demo/demosurveys.h"
#include "tools/testserver/testserver.h"

namespace qx::demo {

class DemoPlatform {
 public:
  // The demo account; the log-in asks the SMS code of a device without the certificate.
  static constexpr const char* kUser = "demo";
  static constexpr const char* kPassword = "demo123";
  static constexpr const char* kSmsCode = "246810";
  static constexpr const char* kCertificate = "demo-cert-01";
  /// Where the platform's own pages live; fixtures/pages/<name> answers "<kPagesPath><name>".
  static constexpr const char* kPagesPath = "/mlearn/pages/";

  /// The platform's refusals of a log-in, as "errno" carries them.
  enum LogInRefusal { kWrongPassword = -10, kWrongSmsCode = 32 };
  /// A second like of the same item.
  static constexpr int kRatedBefore = -14;

  explicit DemoPlatform(const std::string& fixtures);
  /// Reads the fixtures the areas keep state over; false with the reason when one is missing.
  bool Load(std::string* error);
  bool Respond(const test::RecordedRequest& request, test::MadeReply* answer);

 private:
  bool LogIn(const test::RecordedRequest& request, test::MadeReply* answer) const;
  bool Page(const test::RecordedRequest& request, test::MadeReply* answer) const;
  bool Counts(const test::RecordedRequest& request, test::MadeReply* answer) const;
  bool Rate(const test::RecordedRequest& request, test::MadeReply* answer);

  std::string fixtures_;
  DemoExams exams_;
  DemoComments comments_;
  DemoSurveys surveys_;
  DemoSignIns signIns_;
  DemoCatalogue catalogue_;
  std::mutex mu_;
  std::set<std::string> rated_;  // "<command>/<id>": the user's likes
};

}  // namespace qx::demo
