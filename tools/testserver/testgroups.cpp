// TestGroups: one lock over the room list; the maker runs outside it, so a slow chat server
// holds up only the create that waits for it.
#include "tools/testserver/testgroups.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/foundation/text.h"

namespace qx::test {
namespace {

// Answers numbered room commands from a vector of rooms guarded by mu_. Respond filters the
// command number, sends 810 to Create and 830 to Manage, and handles the others itself under the
// lock. Those two and Add lock for themselves, so they must not be called with mu_ held. Rooms go
// out through Item and Reply, where Attr passes each value through XmlEscaped before quoting it.
std::string Attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + qx::XmlEscaped(value) + "\"";
}

std::string Text(const TiXmlElement& e, const char* name) {
  const char* v = e.Attribute(name);
  return v ? v : "";
}

int Int(const TiXmlElement& e, const char* name, int fallback) {
  int v = fallback;
  return e.QueryIntAttribute(name, &v) == TIXML_SUCCESS ? v : fallback;
}

}  // namespace

TestGroups::TestGroups(std::string conference, std::string owner, std::string ownerId, Maker maker)
    : conference_(std::move(conference)), owner_(std::move(owner)), ownerId_(std::move(ownerId)),
      maker_(std::move(maker)) {}

bool TestGroups::AddFromReply(const std::string& xml) {
  TiXmlDocument doc;
  doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  // Nothing is added when this fails; a root without item elements still counts as success.
  if (doc.Error() || !doc.RootElement()) return false;
  for (const TiXmlElement* e = doc.RootElement()->FirstChildElement("item"); e;
       e = e->NextSiblingElement("item")) {
    Room r;
    r.id = Text(*e, "id");
    r.jid = Text(*e, "jid");
    r.name = Text(*e, "name");
    r.desc = Text(*e, "desc");
    r.pwd = Text(*e, "pwd");
    r.nickname = Text(*e, "nickname");
    r.icon = Text(*e, "icon");
    r.roomnumber = Text(*e, "roomnumber");
    r.orginator = Text(*e, "orginator");
    r.orginatorId = Text(*e, "orginatorId");
    r.joinType = Int(*e, "JoinType", 1);
    r.userCount = Int(*e, "userCount", 1);
    r.isOccupant = Int(*e, "isOccupant", 1);
    Add(r);
  }
  return true;
}

void TestGroups::Add(const Room& room) {
  std::lock_guard<std::mutex> lock(mu_);
  rooms_.push_back(room);
}

std::vector<TestGroups::Room> TestGroups::Rooms() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rooms_;
}

// The pointer leads into rooms_, so an insertion or erasure can invalidate it even while the lock
// is held; with duplicate ids the first room wins.
TestGroups::Room* TestGroups::Find(const std::string& id) {
  for (Room& r : rooms_)
    if (r.id == id) return &r;
  return nullptr;
}

std::string TestGroups::Item(const Room& r) {
  return "<item" + Attr("id", r.id) + Attr("jid", r.jid) + Attr("name", r.name) + Attr("desc", r.desc) +
         Attr("pwd", r.pwd) + Attr("nickname", r.nickname) + Attr("userCount", std::to_string(r.userCount)) +
         Attr("icon", r.icon) + Attr("JoinType", std::to_string(r.joinType)) + Attr("roomnumber", r.roomnumber) +
         Attr("orginator", r.orginator) + Attr("orginatorId", r.orginatorId) +
         Attr("isOccupant", std::to_string(r.isOccupant)) + "/>";
}

// Without items the root closes itself: Reply("811", 0) ends in no="811" errno="0"/>.
std::string TestGroups::Reply(const std::string& no, int error, const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root" + Attr("no", no) +
         Attr("errno", std::to_string(error)) + (items.empty() ? "/>" : ">" + items + "</root>");
}

bool TestGroups::Respond(const RecordedRequest& request, MadeReply* answer) {
  const std::string no = request.Command();
  static const char* const kCommands[] = {"800", "801", "810", "811", "812", "813", "814", "820", "830"};
  if (std::find(std::begin(kCommands), std::end(kCommands), no) == std::end(kCommands)) return false;
  *answer = MadeReply();
  // 810 and 830 are dispatched before the lock below, since both handlers take mu_ and one thread
  // can't lock a std::mutex twice.
  if (no == "810") {
    answer->body = Create(request);
    return true;
  }
  if (no == "830") {
    answer->body = Manage(request);
    return true;
  }
  const std::string id = request.Param("id");
  std::lock_guard<std::mutex> lock(mu_);
  std::string items;
  int error = 0;
  if (no == "800" || no == "820") {
    const std::string key = request.Param("key");
    for (const Room& r : rooms_) {
      // 800 lists the rooms the user belongs to; 820 lists any room whose name contains the key,
      // case included, and an empty key matches all of them.
      const bool listed = no == "800" ? r.member : key.empty() || r.name.find(key) != std::string::npos;
      if (listed) items += Item(r);
    }
  } else if (Room* r = Find(id)) {
    // A command and state that match no branch answer 0 and change nothing: joining an open room
    // twice doesn't count the user twice, and 812 only confirms that the room exists.
    if (no == "801") {
      items = Item(*r);
    } else if (no == "811" && r->joinType == 1 && !r->member) {
      r->member = true;
      ++r->userCount;
    } else if (no == "811" && r->joinType == 0) {
      error = -1;
    } else if (no == "813" && r->member) {
      r->member = false;
      r->userCount = std::max(0, r->userCount - 1);
    } else if (no == "814") {
      if (r->isOccupant != 5) {
        error = -1;
      } else {
        // The pointer difference is the index, 2 for the third room; r is dangling after the erase
        // and isn't used again.
        rooms_.erase(rooms_.begin() + (r - rooms_.data()));
      }
    }
  } else {
    error = -26;  // no such room: dissolved
  }
  answer->body = Reply(no, error, items);
  return true;
}

std::string TestGroups::Create(const RecordedRequest& request) {
  const RecordedPart* desc = request.FindPart("desc");
  Room room;
  room.name = request.Param("name");
  room.desc = desc ? desc->content : "";
  room.joinType = std::atoi(request.Param("flag").c_str());
  room.orginator = owner_;
  room.orginatorId = ownerId_;
  room.isOccupant = 5;
  if (room.name.empty() || room.joinType < 0 || room.joinType > 2) return Reply("810", -1);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The first room gets n = 1, hence tg-1 and 100001. A number is used up even if the maker then
    // fails, so the sequence can have gaps.
    const int n = next_++;
    room.id = "tg-" + std::to_string(n);
    room.roomnumber = std::to_string(100000 + n);
  }
  room.jid = room.id + "@" + conference_;
  // An empty maker counts as success; a failing one returns before Add, so the room never gets
  // listed.
  if (maker_ && !maker_(room)) return Reply("810", -1);
  Add(room);
  return Reply("810", 0, Item(room));
}

std::string TestGroups::Manage(const RecordedRequest& request) {
  const RecordedPart* content = request.FindPart("content");
  TiXmlDocument doc;
  if (content) doc.Parse(content->content.c_str(), nullptr, TIXML_ENCODING_UTF8);
  // Without a content part doc stays unparsed and has no root, so that case also answers -1.
  const TiXmlElement* group = doc.Error() ? nullptr : doc.RootElement();
  if (!group || std::string(group->Value()) != "group") return Reply("830", -1);
  const int type = Int(*group, "type", 0);
  const char* text = group->GetText();
  std::lock_guard<std::mutex> lock(mu_);
  Room* r = Find(Text(*group, "id"));
  if (!r) return Reply("830", -26);
  // Missing text clears the name or description, while type 9 then keeps the old join type.
  if (type == 7) r->name = text ? text : "";
  if (type == 8) r->desc = text ? text : "";
  if (type == 9) r->joinType = text ? std::atoi(text) : r->joinType;
  if (type == 1) {
    for (const TiXmlElement* e = group->FirstChildElement("item"); e; e = e->NextSiblingElement("item"))
      ++r->userCount;
  }
  return Reply("830", 0);
}

}  // namespace qx::test
