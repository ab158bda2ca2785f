// The demo platform's staff directory search (command 410): the people of the directory's
// records (the fixtures' person answers, "401.jid=*.xml") whose name or JID holds the keyword,
// in JID order, paged as the request asks.
#pragma once
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::demo {

class Directory {
 public:
  /// Reads every person record under `fixtures`; false when there is none.
  bool Load(const std::string& fixtures);
  /// Answers a 410 request; false for any other (left to the other answers). Any thread.
  bool Respond(const qx::test::RecordedRequest& request, qx::test::MadeReply* answer) const;

 private:
  struct Person {
    std::string jid, name;
    std::string item;  // the record's element as the server sends it
  };
  std::vector<Person> people_;
};

}  // namespace qx::demo
