// TestGroups: the learning platform's room commands over rooms kept in memory, answered as a
// TestServer's responder: the user's rooms (800), a room's details (801), a new room (810, a
// multipart upload), joining (811), applying (812), leaving (813), dissolving (814), the
// search (820) and the management form (830). A new room is made on the chat server by the
// maker before 810 answers, as the platform does; when the maker fails the reply says so.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testserver/testserver.h"

namespace qx::test {

class TestGroups {
 public:
  /// One room as the replies carry it ("item" attributes of 800, 801 and 820).
  struct Room {
    std::string id, jid, name, desc, pwd, nickname, icon, roomnumber, orginator, orginatorId;
    int joinType = 1;   // 0 closed, 1 open, 2 by approval
    int userCount = 1;
    int isOccupant = 1;  // the user's standing: 5 owner, 2 administrator, 1 member
    bool member = true;  // listed among the user's rooms (800)
  };
  /// Makes a new room on the chat server; false refuses the create.
  using Maker = std::function<bool(const Room& room)>;

  /// `conference`: the chat server's room domain new rooms are named in; `owner` and
  /// `ownerId`: the user's name and id, the creator of new rooms.
  TestGroups(std::string conference, std::string owner, std::string ownerId, Maker maker);

  /// The rooms of a reply to 800 (its "item" elements); false when the XML does not parse.
  bool AddFromReply(const std::string& xml);
  void Add(const Room& room);
  std::vector<Room> Rooms() const;

  /// The responder: answers the room commands, leaves every other request alone.
  bool Respond(const RecordedRequest& request, MadeReply* answer);
  /// The responder for TestServer::SetResponder; borrows this object.
  Responder AsResponder() {
    return [this](const RecordedRequest& r, MadeReply* a) { return Respond(r, a); };
  }

 private:
  static std::string Item(const Room& room);
  static std::string Reply(const std::string& no, int error, const std::string& items = "");
  std::string Create(const RecordedRequest& request);
  std::string Manage(const RecordedRequest& request);
  Room* Find(const std::string& id);  // under mu_

  std::string conference_, owner_, ownerId_;
  Maker maker_;
  mutable std::mutex mu_;
  std::vector<Room> rooms_;
  int next_ = 1;
};

}  // namespace qx::test
