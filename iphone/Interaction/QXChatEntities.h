// The chat store's entities: conversations, one-to-one and room messages with their notice,
// share and picture parts, the room cache, room members and user profiles. Each class is an
// object of the object store whose accessors read and write its typed attributes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/objectstore/objectstore.h"

// Each entity's attributes, once: F(kind, getter, setter, target class, inverse).
#define QX_DIALOGUE_FIELDS(F)                         \
  F(String, fromJID, setFromJID, , )                 \
  F(String, fromID, setFromID, , )                   \
  F(String, fromName, setFromName, , )               \
  F(String, lastMessage, setLastMessage, , )         \
  F(Date, sendTime, setSendTime, , )                 \
  F(String, icon, setIcon, , )                       \
  F(Int, unread, setUnread, , )                      \
  F(String, roomName, setRoomName, , )               \
  F(String, roomJID, setRoomJID, , )                 \
  F(String, roomID, setRoomID, , )                   \
  F(String, password, setPassword, , )               \
  F(Int, flag, setFlag, , )                          \
  F(Number, isJoined, setIsJoined, , )               \
  F(String, draft, setDraft, , )

// The Number attributes are read as optionals, so an unset flag here is empty and compares unequal
// to 0, while the flag of a conversation is an Int that starts at 0. Only roomJID is indexed, not
// roomID.
#define QX_GROUP_FIELDS(F)                            \
  F(String, roomID, setRoomID, , )                   \
  F(String, roomJID, setRoomJID, , )                 \
  F(String, roomName, setRoomName, , )               \
  F(String, desc, setDesc, , )                       \
  F(String, icon, setIcon, , )                       \
  F(String, password, setPassword, , )               \
  F(Number, isJoined, setIsJoined, , )               \
  F(String, roomOwner, setRoomOwner, , )             \
  F(String, roomNumber, setRoomNumber, , )           \
  F(Number, userCount, setUserCount, , )             \
  F(Number, flag, setFlag, , )                       \
  F(Number, occupant, setOccupant, , )

// The last four attributes link to the parts a message may carry. The fourth argument is the class
// of the part and the fifth is the name of the link back, which must agree with the list of the
// part: sysmessage names messageinfo, and messageinfo in the notice's list names sysmessage.
#define QX_MESSAGE_FIELDS(F)                                                   \
  F(String, content, setContent, , )                                          \
  F(String, fromName, setFromName, , )                                        \
  F(String, fromJID, setFromJID, , )                                          \
  F(String, toName, setToName, , )                                            \
  F(String, toJID, setToJID, , )                                              \
  F(String, icon, setIcon, , )                                                \
  F(String, uID, setUID, , )                                                  \
  F(String, mID, setMID, , )                                                  \
  F(Date, sendTime, setSendTime, , )                                          \
  F(Number, sent, setSent, , )                                                \
  F(Int, type, setType, , )                                                   \
  F(Bool, isShowSendTime, setIsShowSendTime, , )                              \
  F(Bool, isFromMe, setIsFromMe, , )                                          \
  F(ToOne, sysmessage, setSysmessage, QXSysMessageItem, messageinfo)          \
  F(ToOne, coursemessage, setCoursemessage, QXCourseMessageItem, messageinfo) \
  F(ToOne, qamessage, setQamessage, QXQaMessageItem, messageinfo)             \
  F(ToOne, imageMessage, setImageMessage, QXImageMessageItem, messageinfo)

// Room messages use the same part classes as one-to-one messages but are linked back through
// messagegroupinfo. The notice link is called sysgroupmessage here, while the other three keep the
// names they have in QX_MESSAGE_FIELDS. There is no toJID: the index for a conversation's messages
// starts with roomJID instead.
#define QX_GROUP_MESSAGE_FIELDS(F)                                                  \
  F(String, content, setContent, , )                                               \
  F(String, fromName, setFromName, , )                                             \
  F(String, fromJID, setFromJID, , )                                               \
  F(String, fromID, setFromID, , )                                                 \
  F(String, icon, setIcon, , )                                                     \
  F(String, mID, setMID, , )                                                       \
  F(String, nickName, setNickName, , )                                             \
  F(String, roomJID, setRoomJID, , )                                               \
  F(String, roomName, setRoomName, , )                                             \
  F(Date, sendTime, setSendTime, , )                                               \
  F(Number, sent, setSent, , )                                                     \
  F(Int, type, setType, , )                                                        \
  F(Bool, isFromMe, setIsFromMe, , )                                               \
  F(Bool, isShowSendTime, setIsShowSendTime, , )                                   \
  F(ToOne, sysgroupmessage, setSysgroupmessage, QXSysMessageItem, messagegroupinfo) \
  F(ToOne, coursemessage, setCoursemessage, QXCourseMessageItem, messagegroupinfo) \
  F(ToOne, qamessage, setQamessage, QXQaMessageItem, messagegroupinfo)             \
  F(ToOne, imageMessage, setImageMessage, QXImageMessageItem, messagegroupinfo)

// The two links back from a part to its message, each the inverse of the message's link.
#define QX_PART_LINKS(F, one, group)                                          \
  F(ToOne, messageinfo, setMessageinfo, QXMessageItem, one)                  \
  F(ToOne, messagegroupinfo, setMessagegroupinfo, QXGroupMessageItem, group)

// The one part whose two inverses differ in name: messageinfo pairs with sysmessage and
// messagegroupinfo with sysgroupmessage. It also carries its own indexed roomJID, so notices can
// be looked up by room without going through a message. A new notice has state 0 and skip false.
#define QX_SYS_MESSAGE_FIELDS(F)                      \
  F(String, key, setKey, , )                         \
  F(String, rawSenderID, setRawSenderID, , )         \
  F(String, rawSenderName, setRawSenderName, , )     \
  F(String, roomID, setRoomID, , )                   \
  F(String, roomJID, setRoomJID, , )                 \
  F(String, roomName, setRoomName, , )               \
  F(String, password, setPassword, , )               \
  F(Int, state, setState, , )                        \
  F(Bool, skip, setSkip, , )                         \
  QX_PART_LINKS(F, sysmessage, sysgroupmessage)

// The flag is text here, unlike the Int of a conversation and the Number of a room, so it has to
// be compared with a string. Both message classes call their link coursemessage, hence the same
// name twice in the last line.
#define QX_COURSE_MESSAGE_FIELDS(F)                   \
  F(String, title, setTitle, , )                     \
  F(String, desc, setDesc, , )                       \
  F(String, icon, setIcon, , )                       \
  F(String, model, setModel, , )                     \
  F(String, sID, setSID, , )                         \
  F(String, flag, setFlag, , )                       \
  QX_PART_LINKS(F, coursemessage, coursemessage)

// Has no index, so it is meant to be reached through the qamessage link of its message; a fetch by
// sID has none to help it.
#define QX_QA_MESSAGE_FIELDS(F)                       \
  F(String, name, setName, , )                       \
  F(String, question, setQuestion, , )               \
  F(String, image, setImage, , )                     \
  F(String, sID, setSID, , )                         \
  QX_PART_LINKS(F, qamessage, qamessage)

// isVertical is a Number, not a Bool, so it can also be unset. Testing the returned optional
// directly asks whether a value is there: after setIsVertical(0) the test is true, so the value
// itself must be compared.
#define QX_IMAGE_MESSAGE_FIELDS(F)                    \
  F(Number, isVertical, setIsVertical, , )           \
  F(String, url, setUrl, , )                         \
  F(String, thumb_url, setThumb_url, , )             \
  QX_PART_LINKS(F, imageMessage, imageMessage)

// All attributes are text. The contact manager looks a profile up by jid before requesting it, and
// stores the very JID it searched with, so that the next lookup finds the row. Writing another
// spelling of the JID there could cost that match.
#define QX_USER_FIELDS(F)                             \
  F(String, icon, setIcon, , )                       \
  F(String, name, setName, , )                       \
  F(String, uid, setUid, , )                         \
  F(String, jid, setJid, , )                         \
  F(String, sDep, setSDep, , )                       \
  F(String, sPosition, setSPosition, , )             \
  F(String, sMobilenumber, setSMobilenumber, , )     \
  F(String, sPhonenumber, setSPhonenumber, , )       \
  F(String, sEmail, setSEmail, , )

// A member belongs to a room through the text of roomID, which is indexed, and not through a link.
// The store therefore has no relation to follow from a QXGroupItem to its members; they are
// fetched by roomID. Note that type is an optional here, but a plain int on messages.
#define QX_MEMBER_FIELDS(F)                           \
  F(String, icon, setIcon, , )                       \
  F(String, name, setName, , )                       \
  F(String, uid, setUid, , )                         \
  F(String, jid, setJid, , )                         \
  F(String, roomID, setRoomID, , )                   \
  F(Number, type, setType, , )

// Gives each attribute its position in the list, with kAttrCount closing the enum. For
// QX_MEMBER_FIELDS, k_icon is 0, k_type is 5 and kAttrCount is 6. The accessors pass these numbers
// to the store object, so they must match the order of the attributes in the description; both are
// expanded from one list to keep it so.
#define QXF_ENUM(kind, get, set, target, inverse) k_##get,
// The kind is pasted into a macro name here and into an AttrType constant in the description. A
// new kind thus needs a QXF_DECL_ macro, a QXF_DEF_ macro and an enumerator with k in front, or
// the expansion does not compile.
#define QXF_DECL(kind, get, set, target, inverse) QXF_DECL_##kind(get, set, target)
// The getter returns a copy, so a c_str() taken from the call dies with the full expression; keep
// the string in a variable first.
#define QXF_DECL_String(get, set, target)                  \
  std::string get() const { return GetString(k_##get); }  \
  void set(const std::string& v) { SetString(k_##get, v); }
// An empty optional stands for no date. Conversations fill theirs with wall clock seconds on
// insert.
#define QXF_DECL_Date(get, set, target)                              \
  std::optional<double> get() const { return GetDate(k_##get); }    \
  void set(std::optional<double> v) { SetDate(k_##get, v); }
// There is no unset state to see: the description starts the value at 0.
#define QXF_DECL_Int(get, set, target)             \
  int get() const { return GetInt(k_##get); }     \
  void set(int v) { SetInt(k_##get, v); }
// The initial value is stored as the integer 0, which reads as false.
#define QXF_DECL_Bool(get, set, target)            \
  bool get() const { return GetBool(k_##get); }   \
  void set(bool v) { SetBool(k_##get, v); }
// For numbers where unset differs from 0. Reading through * on an empty optional is undefined, so
// use value_or or test it first.
#define QXF_DECL_Number(get, set, target)                              \
  std::optional<int64_t> get() const { return GetNumber(k_##get); }   \
  void set(std::optional<int64_t> v) { SetNumber(k_##get, v); }
// Only declared here, because the target may still be an incomplete class at this point.
#define QXF_DECL_ToOne(get, set, target) \
  target* get() const;                   \
  void set(target* v);

// Makes a whole entity class from its field list. The constructor hands Desc() to the base, so
// Base must accept a description, which is why QXBaseItem inherits the constructors of Object. The
// enum belongs to the class, so the same name can have different values: k_roomID is 0 in
// QXGroupItem and 9 in QXDialogueItem. Never use a constant of one class on an object of another.
#define QX_ENTITY_CLASS(Cls, Base, FIELDS)                          \
  class Cls : public Base {                                          \
   public:                                                           \
    enum Attr { FIELDS(QXF_ENUM) kAttrCount };                       \
    static const qx::store::EntityDesc& Desc();                      \
    Cls() : Base(Desc()) {}                                          \
    FIELDS(QXF_DECL)                                                 \
  };

// Messages point to their parts and the parts point back, so no order of definition would do
// without these declarations.
class QXDialogueItem;
class QXGroupItem;
class QXMessageItem;
class QXGroupMessageItem;
class QXSysMessageItem;
class QXCourseMessageItem;
class QXQaMessageItem;
class QXImageMessageItem;
class QXUserItem;
class QXMemberItem;

/// The common base of the two message classes; no fetch names it.
class QXBaseItem : public qx::store::Object {
 protected:
  using qx::store::Object::Object;
};

// A new attribute takes one line in its field list; the enum, accessors and description follow
// from it. The two message classes pass QXBaseItem as their base and the rest derive from Object
// directly.
QX_ENTITY_CLASS(QXDialogueItem, qx::store::Object, QX_DIALOGUE_FIELDS)
QX_ENTITY_CLASS(QXGroupItem, qx::store::Object, QX_GROUP_FIELDS)
QX_ENTITY_CLASS(QXMessageItem, QXBaseItem, QX_MESSAGE_FIELDS)
QX_ENTITY_CLASS(QXGroupMessageItem, QXBaseItem, QX_GROUP_MESSAGE_FIELDS)
QX_ENTITY_CLASS(QXSysMessageItem, qx::store::Object, QX_SYS_MESSAGE_FIELDS)
QX_ENTITY_CLASS(QXCourseMessageItem, qx::store::Object, QX_COURSE_MESSAGE_FIELDS)
QX_ENTITY_CLASS(QXQaMessageItem, qx::store::Object, QX_QA_MESSAGE_FIELDS)
QX_ENTITY_CLASS(QXImageMessageItem, qx::store::Object, QX_IMAGE_MESSAGE_FIELDS)
QX_ENTITY_CLASS(QXUserItem, qx::store::Object, QX_USER_FIELDS)
QX_ENTITY_CLASS(QXMemberItem, qx::store::Object, QX_MEMBER_FIELDS)

/// The model of "XMPPChatMessage": every entity above, in a fixed order.
const qx::store::Model& QXChatModel();
