// DemoCatalogue: the demo library's search (the platform's "metadatasearch"): the books its
// lists name, found by a word in the field the search type names, a page at a time.
#pragma once
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::demo {

class DemoCatalogue {
 public:
  static constexpr const char* kPlatformPath = "/Usp/nuvra_usp/mobile.mvc";

  explicit DemoCatalogue(std::string fixtures) : fixtures_(std::move(fixtures)) {}
  /// Reads the books of the library's lists (nuvra/newlist.xml, nuvra/commendlist.xml).
  bool Load(std::string* error);
  /// Answers a search by word; a resource group's list (a search by "digitresgroupid") and
  /// every other request are left alone.
  bool Respond(const test::RecordedRequest& request, test::MadeReply* answer);

 private:
  struct Book {
    std::string id, title, creator, publisher, abstract;
    std::string record;  // the <Record> element as the lists carry it
  };
  std::string fixtures_;
  std::vector<Book> books_;  // in list order, each once
};

}  // namespace qx::demo
