// DemoSurveys: the demo's surveys as the platform counts them: a survey answered (320) counts
// the user among its participants in every list that shows it (300, 301, 2127), and is no
// longer among the surveys waiting for the user.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::demo {

class DemoSurveys {
 public:
  explicit DemoSurveys(std::string fixtures) : fixtures_(std::move(fixtures)) {}
  /// Reads the user's survey list (300.xml).
  bool Load(std::string* error);
  /// Answers 300, 301, 2127 and 320; leaves every other request alone.
  bool Respond(const test::RecordedRequest& request, test::MadeReply* answer);
  /// Surveys of the user's list not yet answered.
  int Pending() const;

 private:
  std::string List(const std::string& no, const test::RecordedRequest& request);
  std::string Commit(const test::RecordedRequest& request);

  std::string fixtures_;
  std::vector<std::string> listed_;  // the user's surveys, in list order
  mutable std::mutex mu_;
  std::map<std::string, std::string> answered_;  // survey id -> the answer sheet sent
};

}  // namespace qx::demo
