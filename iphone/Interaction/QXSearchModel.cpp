// Row builders of QXSearchModel.
#include "iphone/Interaction/QXSearchModel.h"

#include "iphone/Interaction/QXChatEntities.h"
#include "libs/business_model/group/qxcontacts.h"
#include "platform/foundation/bundle.h"

QXSearchModel& QXSearchModel::toCModel(const TContactsItem& item, int index) {
  type = 0;
  no = index;
  name = item.name;
  icon = item.icon;
  uid = item.uid;
  desc = item.department;
  manager = item.ismanager;
  phoneNum = item.phonenumber;
  jid = item.jid;
  return *this;
}

QXSearchModel& QXSearchModel::toGModel(const QXGroupItem& room, int index) {
  static const char* const kKey = "interact_search_group_default";
  type = 1;
  no = index;
  name = room.roomName();
  icon = room.icon();
  // The table answers a missing key with the key itself; the row then shows nothing.
  std::string text = qx::LocalizedString(kKey);
  desc = text == kKey ? "" : text;
  return *this;
}

QXSearchModel& QXSearchModel::toMModel(const QXMemberItem& member, int index) {
  type = 0;
  no = index;
  name = member.name();
  icon = member.icon();
  uid = member.uid();
  jid = member.jid();
  manager = static_cast<int>(member.type().value_or(0));
  return *this;
}
