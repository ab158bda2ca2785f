// DemoContent: the learning content found other than by its list: the courses that carry one
// mark (216), as the lists' records name their marks, one courseware item by its id (217), as
// its course's detail (215) holds it, which an item link in a page or a shared item in a chat
// asks for, a special topic's courses (211) and the new items a push notice announces (230).
// A topic (fixture 211.id=<id>.xml) and the new items (230.xml) name their items by type and
// id; the replies carry those items' records as the content lists (210) hold them.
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
  /// Reads the content lists (210.categoryid=*.xml), the course details (215.id=*.xml), the
  /// special topics (211.id=*.xml) and the new items (230.xml); false with the reason when
  /// one is unreadable or names an item no list holds.
  bool Load(std::string* error);
  /// The reply to 211, 216, 217 or 230; null for every other request. Read-only after Load:
  /// any thread.
  std::unique_ptr<TiXmlDocument> Reply(const test::RecordedRequest& request) const;

 private:
  std::unique_ptr<TiXmlDocument> Marked(const test::RecordedRequest& request) const;
  std::unique_ptr<TiXmlDocument> Courseware(const test::RecordedRequest& request) const;
  std::unique_ptr<TiXmlDocument> Topic(const test::RecordedRequest& request) const;
  std::unique_ptr<TiXmlDocument> NewItems(const test::RecordedRequest& request) const;
  /// The reference's record, with the reference's own attributes over it; false when no list
  /// holds it.
  bool Expand(const TiXmlElement& reference, TiXmlElement* item) const;

  std::string fixtures_;
  std::vector<std::unique_ptr<TiXmlElement>> marked_;                  // records with a mark, each once
  std::map<std::string, std::unique_ptr<TiXmlElement>> coursewares_;  // id -> the item, with its course
  std::map<std::string, std::unique_ptr<TiXmlElement>> records_;      // id -> a content list's record
  std::map<std::string, std::unique_ptr<TiXmlElement>> topics_;       // id -> the topic's reply root, expanded
  std::vector<std::unique_ptr<TiXmlElement>> newItems_;               // the new items, expanded
};

}  // namespace qx::demo
