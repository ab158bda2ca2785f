// Every value here comes from a peer or the server: texts are copied as they are, numbers are
// read with bounds, and the stored texts take names only as format arguments.
#include "iphone/Interaction/interact/Intake/QXIntakeReaders.h"

#include <climits>
#include <ctime>

#include "platform/foundation/stringformat.h"

namespace qx::intake {

// Decides where an incoming chat message goes and extracts the values to be stored from it. Route
// sorts by type and sender and uses HasContent to drop messages with nothing to show.
// ReadSystemNotice reads a notice's code first, and the code then selects the child element, the
// fields and the text. RoomStamp passes the room's own delay stamp to ParseStamp and limits the
// result. The functions keep no state between calls, and absent or malformed input gives empty
// fields, zero or nullopt.
bool HasContent(const qx::xmpp::Message& m) {
  return (m.hasBody && !m.body.empty()) || m.FindChild("browseitem", "xmpp:tolvane:share") ||
         m.FindChild("qaitem", "xmpp:tolvane:qa") || m.FindChild("imageitem", "xmpp:tolvane:image");
}

Road Route(const qx::xmpp::Message& m, const std::string& me, const std::string& system) {
  // Tested before anything else, so an error sent back by a room or a person is not stored as a
  // new message from them.
  if (m.type == "error") return m.id.empty() || m.from.bare.empty() ? Road::kDrop : Road::kBounce;
  if (m.type == "groupchat") {
    if (m.from.bare.empty() || !m.fromJoinedRoom || !HasContent(m)) return Road::kDrop;
    // Our own message comes back live (stored when sent) and again in the history of a join.
    if (!me.empty() && m.from.resource == me) return m.delayStamp ? Road::kRoom : Road::kDrop;
    return Road::kRoom;
  }
  const std::string& bare = m.from.bare;
  if (bare.empty() || bare == me || m.fromJoinedRoom) return Road::kDrop;
  // Comes before the content test because a system notice carries its data in "custom_content",
  // which HasContent does not look for; the other way round, a notice without a body would be
  // dropped.
  if (!system.empty() && bare == system) return Road::kSystem;
  return HasContent(m) ? Road::kOneToOne : Road::kDrop;
}

std::optional<double> RoomStamp(const qx::xmpp::Message& m, double arrival) {
  std::optional<double> t = ParseStamp(m.DelayStampFrom(m.from.bare));
  // A sender's clock may run ahead: a stamp of 1000 with an arrival of 990 becomes 990, so the
  // message cannot sort after ones that arrive later.
  if (t && *t > arrival) t = arrival;
  return t;
}

std::string ClaimedName(const std::string& jid, const std::string& claim) {
  // The search finds nothing in an empty claim as well as in a blank one, so both fall back to the
  // bare JID.
  if (claim.find_first_not_of(" \t\r\n") == std::string::npos || claim == jid) return jid;
  return jid + " \u201C" + claim + "\u201D";
}

UserInfo ReadUserInfo(const qx::xmpp::Element* info) {
  UserInfo out;
  if (!info) return out;
  out.id = info->Attribute("id");
  out.icon = info->Attribute("icon");
  out.name = info->Attribute("name");
  return out;
}

int ReadCode(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  bool negative = false;
  // The sign is consumed whether it is plus or minus, so " -12x" reads as -12 and a sign alone as
  // 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Capping inside the loop keeps v from overflowing however many digits follow. The cap is one
    // above INT_MAX so that "-2147483648" still reads exactly; without a minus, the same digits
    // are cut to INT_MAX below.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

namespace {

// Stands in for a missing child, so nested reads need no null checks and end in empty strings. It
// has static lifetime, so the references Child returns to it stay valid.
const qx::xmpp::Element kNone;

const qx::xmpp::Element& Child(const qx::xmpp::Element& e, const char* name) {
  const qx::xmpp::Element* c = e.FindChild(name);
  return c ? *c : kNone;
}

void ReadSender(const qx::xmpp::Element& e, SystemNotice* n) {
  n->senderName = e.Attribute("from");
  n->senderId = e.Attribute("fromid");
}

// The Room's attributes that a code reads; the others stay empty.
void ReadRoom(const qx::xmpp::Element& room, SystemNotice* n, bool jid, bool password) {
  n->roomId = room.Attribute("id");
  n->roomName = room.Attribute("name");
  n->key = room.Attribute("key");
  if (jid) n->roomJid = room.Attribute("jid");
  if (password) n->password = room.Attribute("pwd");
}

}  // namespace

SystemNotice ReadSystemNotice(const qx::xmpp::Message& m) {
  SystemNotice n;
  const qx::xmpp::Element* custom = m.FindChild("custom_content");
  if (!custom) return n;
  // A missing "no" element reads as 0, which matches no case and leaves the notice without text.
  n.code = ReadCode(Child(*custom, "no").text);
  switch (n.code) {
    case kInvite: {
      const qx::xmpp::Element& e = Child(*custom, "Invite");
      ReadSender(e, &n);
      ReadRoom(Child(e, "Room"), &n, true, true);
      n.text = FormatText("%@ 邀请您加入群 %@", {n.senderName, n.roomName});
      break;
    }
    case kApply: {
      const qx::xmpp::Element& e = Child(*custom, "Apply");
      ReadSender(e, &n);
      ReadRoom(Child(e, "Room"), &n, false, false);
      // Must follow ReadRoom, which fills the same field from the room's "key" attribute.
      n.key = Child(e, "Content").text;  // the applicant's note
      n.text = LocalizedFormat("apply_join", "%@ 申请加入群 %@", {n.senderName, n.roomName});
      break;
    }
    case kCreated: case kAgreed: case kRefused: case kRemoved: case kMadeAdmin:
    case kMemberLeft: case kAdminRemoved: case kDissolved: {
      const qx::xmpp::Element& e = Child(*custom, "Notify");
      // These codes share one element but not its fields: only three of them name a sender, and
      // the password is read just for a room created or joined. What a code does not use stays
      // empty.
      const bool sender = n.code == kAgreed || n.code == kRefused || n.code == kMemberLeft;
      if (sender) ReadSender(e, &n);
      ReadRoom(Child(e, "Room"), &n, n.code != kMemberLeft,
               n.code == kCreated || n.code == kAgreed);
      const std::vector<std::string> r = {n.roomName};
      switch (n.code) {
        case kCreated: n.text = FormatText("%@ 创建成功", r); break;
        case kAgreed: n.text = LocalizedFormat("agree_join", "您已加入群 %@", r); break;
        case kRefused: n.text = LocalizedFormat("refuse_join", "您加入群 %@ 的申请被拒绝", r); break;
        case kRemoved: n.text = FormatText("您已被移出群 %@", r); break;
        case kMadeAdmin: n.text = FormatText("您已成为群 %@ 的管理员", r); break;
        case kMemberLeft: n.text = FormatText("%@ 退出群 %@", {n.senderName, n.roomName}); break;
        case kAdminRemoved: n.text = FormatText("您已被取消群 %@ 的管理员", r); break;
        default: n.text = FormatText("%@ 已解散", r); break;
      }
      break;
    }
    default:
      break;  // stored with its code, no text, an empty part
  }
  return n;
}

namespace {

bool Digits(const std::string& s, size_t at, size_t count, int* out) {
  if (at + count > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    // Digits only, so a sign or blank inside a date fails instead of being skipped. The output is
    // written only on full success.
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

std::optional<double> ParseStamp(const std::optional<std::string>& stamp) {
  if (!stamp) return std::nullopt;
  const std::string& s = *stamp;
  int y, mo, d, h, mi, se;
  size_t p;
  // The length is tested first, which makes the indexes 8 and 4 valid for the tests after it.
  if (s.size() >= 17 && s[8] == 'T' && s[4] != '-') {  // CCYYMMDDThh:mm:ss
    if (!Digits(s, 0, 4, &y) || !Digits(s, 4, 2, &mo) || !Digits(s, 6, 2, &d)) return std::nullopt;
    p = 9;
  } else {
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T') return std::nullopt;
    if (!Digits(s, 0, 4, &y) || !Digits(s, 5, 2, &mo) || !Digits(s, 8, 2, &d)) return std::nullopt;
    p = 11;
  }
  // p marks the hour in both forms, at 9 or 11, so the same offsets read the time from here on.
  if (p + 8 > s.size() || s[p + 2] != ':' || s[p + 5] != ':' || !Digits(s, p, 2, &h) ||
      !Digits(s, p + 3, 2, &mi) || !Digits(s, p + 6, 2, &se))
    return std::nullopt;
  p += 8;
  // Second 60 is let through for leap seconds; timegm carries 23:59:60 over to midnight of the
  // next day.
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
    return std::nullopt;
  double fraction = 0;
  if (p < s.size() && s[p] == '.') {
    double scale = 0.1;
    ++p;
    const size_t start = p;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p, scale /= 10)
      fraction += (s[p] - '0') * scale;
    // A dot with no digit after it makes the whole stamp unreadable.
    if (p == start) return std::nullopt;
  }
  int offset = 0;
  // A stamp that ends here has no zone and is taken as UTC. Otherwise the zone must be the very
  // end of the text; anything after it is refused.
  if (p < s.size()) {
    if (s[p] == 'Z' && p + 1 == s.size()) {
      ++p;
    } else if ((s[p] == '+' || s[p] == '-') && p + 6 == s.size() && s[p + 3] == ':') {
      int oh, om;
      if (!Digits(s, p + 1, 2, &oh) || !Digits(s, p + 4, 2, &om) || oh > 23 || om > 59)
        return std::nullopt;
      // Seconds east of UTC, subtracted below: "+08:00" gives 28800, so 10:00:00+08:00 becomes
      // 02:00:00 UTC.
      offset = (oh * 3600 + om * 60) * (s[p] == '-' ? -1 : 1);
      p = s.size();
    } else {
      return std::nullopt;
    }
  }
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
  // timegm reads the fields as UTC; mktime would apply the device's own time zone and shift the
  // result.
  const double t = static_cast<double>(timegm(&tm)) - offset + fraction;
  // The year test alone does not ensure this: 1970-01-01T00:00:00+01:00 comes to -3600.
  if (t < 0) return std::nullopt;  // before 1970: no message is that old
  return t;
}

}  // namespace qx::intake
