// DemoComments: the comments of the demo's courses, coursewares and news as the platform
// keeps them: each item starts with as many colleagues' comments as its records' comment
// count says, and the user's comments (241), replies (242) and likes (243) are kept, listed
// page by page (240, 244) and counted in every record that names the item.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

class TiXmlElement;

namespace qx::demo {

class DemoComments {
 public:
  explicit DemoComments(std::string fixtures) : fixtures_(std::move(fixtures)) {}
  /// Seeds every item that a fixture record gives a "commentcount" with that many comments.
  bool Load(std::string* error);
  /// Answers 240 to 244; leaves every other request alone.
  bool Respond(const test::RecordedRequest& request, test::MadeReply* answer);
  /// Brings the "commentcount" of every record below `root` (elements with "flag" and "id")
  /// to the number of comments its item holds; true when a count changed.
  bool Recount(TiXmlElement* root) const;
  /// True once the user has written a comment: records may then need a new count.
  bool Changed() const;

 private:
  struct Reply {
    std::string id, username, fullname, comment, datetime;
  };
  struct Comment {
    std::string id, username, fullname, headimage, department, datetime, comment;
    int pv = 0;
    bool liked = false;
    std::vector<Reply> replies;  // oldest first
  };
  // An item's comments, newest first, keyed by flag and the item's own id (the courseware's
  // for a courseware).
  using Thread = std::vector<Comment>;
  static std::string Key(const std::string& flag, const std::string& id) { return flag + "/" + id; }
  static std::string ItemKey(const test::RecordedRequest& request);
  void Seed(const std::string& key, int count);  // under mu_
  Comment* Find(const std::string& id);          // under mu_
  std::string List(const test::RecordedRequest& request);
  std::string Post(const test::RecordedRequest& request);
  std::string ReplyTo(const test::RecordedRequest& request);
  std::string Like(const test::RecordedRequest& request);
  std::string Replies(const test::RecordedRequest& request);

  std::string fixtures_;
  mutable std::mutex mu_;
  std::map<std::string, Thread> threads_;
  int next_ = 1;
  bool changed_ = false;
};

}  // namespace qx::demo
