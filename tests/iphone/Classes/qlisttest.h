// Shared fixture of the question list tests: the content lists' fixture, question replies of
// any size, and the server's log read by command.
#pragma once
#include <string>
#include <vector>

#include "libs/business_model/assessment/qxqalist.h"
#include "tests/iphone/Classes/liststest.h"

namespace qlisttest {

/// One question record as reply XML; `pic` adds a picture with that address.
inline std::string Question(const std::string& id, const std::string& text, const std::string& asker,
                            const std::string& fullname, const std::string& pic = "") {
  std::string x = "<item id=\"" + id + "\" question=\"" + text + "\" questioner_username=\"" + asker +
                  "\" questioner_fullname=\"" + fullname + "\" pubdate=\"2026-12-01\" categorytitle=\"Law\" "
                  "categoryid=\"C1\" vc=\"1\" pv=\"0\" answercount=\"0\" value=\"0\" attention=\"0\" "
                  "isresolved=\"0\"";
  if (pic.empty()) return x + "/>";
  return x + "><pic url=\"" + pic + "\" thumburl=\"" + pic + "\"/></item>";
}

/// `n` questions numbered from `first`, asked by bob.
inline std::string Questions(int first, int n) {
  std::string out;
  for (int i = first; i < first + n; i++) out += Question("Q" + std::to_string(i), "Question " + std::to_string(i), "bob", "Bob");
  return out;
}

class QListTest : public liststest::ListsTest {
 protected:
  std::vector<qx::test::RecordedRequest> Of(const std::string& no) const {
    std::vector<qx::test::RecordedRequest> out;
    for (const auto& r : server_.Requests())
      if (r.Command() == no) out.push_back(r);
    return out;
  }
  size_t Count(const std::string& no) const { return Of(no).size(); }
  /// Waits for the server to log `n` requests of `no`; true when it logged exactly that many.
  bool Sent(const std::string& no, size_t n) {
    Wait([&] { return Count(no) >= n; });
    return Count(no) == n;
  }
  /// Waits until `list` has its answer and the loop took it in; false when it never came.
  bool Idle(QXQAList* list) {
    bool ok = list && Wait([&] { return !list->IsRunning(); });
    Settle();
    return ok;
  }
};

}  // namespace qlisttest
