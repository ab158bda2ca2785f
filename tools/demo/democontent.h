// DemoContent: the learning content found other than by its list: the courses that carry one
// mark (216), as the lists' records name their marks, and one courseware item by its id
// (217), as its course's detail (215) holds it, which an item link in a page or a shared
// item in a chat asks for.
#pragma once
#include <tinyxml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::demo {

class DemoContent {
 public:
  explicit DemoContent(std::string fixtures) : fixtures_(std::move(fixtures)) {}
  /// Reads the course lists (210.categoryid=*.xml) and the course details (215.id=*.xml).
  bool Load(std::string* error);
  /// The reply to 216 or 217; null for every other request. Read-only after Load: any thread.
  std::unique_ptr<TiXmlDocument> Reply(const test::RecordedRequest& request) const;

 private:
  std::unique_ptr<TiXmlDocument> Marked(const test::RecordedRequest& request) const;
  std::unique_ptr<TiXmlDocument> Courseware(const test::RecordedRequest& request) const;

  std::string fixtures_;
  std::vector<std::unique_ptr<TiXmlElement>> marked_;                  // records with a mark, each once
  std::map<std::string, std::unique_ptr<TiXmlElement>> coursewares_;  // id -> the item, with its course
};

}  // namespace qx::demo
