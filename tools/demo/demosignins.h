// DemoSignIns: the sign-ins of the demo's training classes as the platform records them: a
// sign-in done (2112) moves from the list still to do to the list done (2110), and its record
// (2111) says when and counts the user among those signed in.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::demo {

class DemoSignIns {
 public:
  /// The platform's refusals of a sign-in, as "errno" carries them.
  enum Refusal { kFailed = -1, kAlreadySigned = -14, kTimeOver = -31 };

  explicit DemoSignIns(std::string fixtures) : fixtures_(std::move(fixtures)) {}
  /// Answers 2110, 2111 and 2112; leaves every other request alone.
  bool Respond(const test::RecordedRequest& request, test::MadeReply* answer);

 private:
  std::string List(const test::RecordedRequest& request);
  std::string Record(const test::RecordedRequest& request);
  std::string SignIn(const test::RecordedRequest& request);

  std::string fixtures_;
  mutable std::mutex mu_;
  std::vector<std::string> signed_;           // ids, in the order the user signed in
  std::map<std::string, std::string> times_;  // id -> when
};

}  // namespace qx::demo
