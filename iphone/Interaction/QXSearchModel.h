// QXSearchModel: the one row of the IM lists and searches (contact and room search results,
// room members, invitation lists), filled from a contact record, a stored room or a stored
// room member. A plain value; fields a builder does not fill stay empty or 0.
#pragma once
#include <string>

struct TContactsItem;
class QXGroupItem;
class QXMemberItem;

class QXSearchModel {
 public:
  static QXSearchModel model() { return QXSearchModel(); }

  /// A person from a contact record: type 0, the office phone number, the department below.
  QXSearchModel& toCModel(const TContactsItem& item, int index);
  /// A room: type 1; below its name the text of "interact_search_group_default" ("" without).
  QXSearchModel& toGModel(const QXGroupItem& room, int index);
  /// A room member: type 0; manager from the member's type (0 when unset).
  QXSearchModel& toMModel(const QXMemberItem& member, int index);

  int no = 0;
  int type = 0;  // 0 a person, 1 a room
  std::string name;
  std::string icon;
  std::string phoneNum;
  std::string desc;
  std::string uid;
  int manager = 0;  // 5 owner, 2 administrator, else an ordinary member; -1 not given
  std::string jid;
};
