// Descriptions of the chat entities for the object store: attributes, defaults, indexes for the
// lookups the chat code makes most (conversation keys, messages by conversation and time, mID,
// profiles by jid, members by room).
#include "iphone/Interaction/QXChatEntities.h"

#include <memory>

#include "platform/foundation/clock.h"

using qx::store::AttrType;
using qx::store::Attribute;
using qx::store::EntityDesc;
using qx::store::Value;

namespace {

// Builds one attribute from the stringized macro arguments. Plain attributes leave target and
// inverse blank in the field lists, which stringizes to "". Kinds other than Int and Bool keep
// whatever initial value Attribute itself starts with.
Attribute MakeAttr(AttrType type, const char* name, const char* target, const char* inverse) {
  Attribute a;
  a.name = name;
  a.type = type;
  a.target = target;
  a.inverse = inverse;
  // Texts, counts and states start at 0 and flags at false, so "== 0" finds new objects.
  if (type == AttrType::kInt || type == AttrType::kBool) a.initial = Value::Int(0);
  return a;
}

}  // namespace

// Appends to a local named d, so it works only where an EntityDesc of that name is in scope.
// Attributes are pushed in list order, the same order that numbers the k_ constants: fromID is
// second in QX_DIALOGUE_FIELDS, so it is attrs[1] and k_fromID is 1.
#define QXF_ATTR(kind, get, set, target, inverse) \
  d.attrs.push_back(MakeAttr(AttrType::k##kind, #get, #target, #inverse));

// Picks a macro by kind. Only ToOne produces code here, since the other accessors are already
// defined inline in the class.
#define QXF_DEF(kind, get, set, target, inverse) QXF_DEF_##kind(get, set, target)
#define QXF_DEF_String(get, set, target)
#define QXF_DEF_Date(get, set, target)
#define QXF_DEF_Int(get, set, target)
#define QXF_DEF_Bool(get, set, target)
#define QXF_DEF_Number(get, set, target)
// QX_CUR is looked up where the list is expanded, not here, so redefining it between expansions
// aims the same macro at another class.
#define QXF_DEF_ToOne(get, set, target) QXF_DEF_TOONE_IN(QX_CUR, get, set, target)
#define QXF_DEF_TOONE_IN(cls, get, set, target) QXF_DEF_TOONE(cls, get, set, target)
// The downcast needs the complete target class, which is why these bodies are not in the class
// macro.
#define QXF_DEF_TOONE(cls, get, set, target)                                              \
  target* cls::get() const { return static_cast<target*>(GetToOne(k_##get)); }          \
  void cls::set(target* v) { SetToOne(k_##get, v); }

// The description is built on the first call and keeps its address from then on. The class
// constructor calls Desc() too, so make only stores a lambda: creating an object while the static
// is still being initialised would re-enter it.
#define QX_ENTITY_DESC(Cls, FIELDS, ...)                                   \
  const EntityDesc& Cls::Desc() {                                          \
    static const EntityDesc desc = [] {                                    \
      EntityDesc d;                                                        \
      d.name = #Cls;                                                       \
      FIELDS(QXF_ATTR)                                                     \
      d.indexes = {__VA_ARGS__};                                           \
      d.make = [] { return std::unique_ptr<qx::store::Object>(new Cls()); }; \
      return d;                                                            \
    }();                                                                   \
    return desc;                                                           \
  }

// Each braced list is one index, so QXMessageItem gets three, two of them over a pair of
// attributes. The names are plain strings that the compiler does not check against the field
// lists, so a renamed attribute must be changed here too.
QX_ENTITY_DESC(QXGroupItem, QX_GROUP_FIELDS, {"roomJID"})
QX_ENTITY_DESC(QXMessageItem, QX_MESSAGE_FIELDS, {"fromJID", "sendTime"}, {"toJID", "sendTime"}, {"mID"})
QX_ENTITY_DESC(QXGroupMessageItem, QX_GROUP_MESSAGE_FIELDS, {"roomJID", "sendTime"}, {"mID"})
QX_ENTITY_DESC(QXSysMessageItem, QX_SYS_MESSAGE_FIELDS, {"roomJID"})
QX_ENTITY_DESC(QXCourseMessageItem, QX_COURSE_MESSAGE_FIELDS)
QX_ENTITY_DESC(QXQaMessageItem, QX_QA_MESSAGE_FIELDS)
QX_ENTITY_DESC(QXImageMessageItem, QX_IMAGE_MESSAGE_FIELDS)
QX_ENTITY_DESC(QXUserItem, QX_USER_FIELDS, {"jid"})
QX_ENTITY_DESC(QXMemberItem, QX_MEMBER_FIELDS, {"roomID"})

// A conversation entry is dated when it is made, whatever else the caller sets.
const EntityDesc& QXDialogueItem::Desc() {
  // Written out by hand because QX_ENTITY_DESC has no place for an insert hook. Changes to that
  // macro have to be repeated here.
  static const EntityDesc desc = [] {
    EntityDesc d;
    d.name = "QXDialogueItem";
    QX_DIALOGUE_FIELDS(QXF_ATTR)
    d.indexes = {{"fromJID", "flag"}, {"roomJID", "flag"}, {"sendTime"}};
    d.make = [] { return std::unique_ptr<qx::store::Object>(new QXDialogueItem()); };
    d.awakeFromInsert = [](qx::store::Object* o) {
      static_cast<QXDialogueItem*>(o)->setSendTime(static_cast<double>(qx::Clock::WallSeconds()));
    };
    return d;
  }();
  return desc;
}

// The six classes with to-one attributes get their link accessors here. An entity that gains its
// first ToOne field needs such a block as well, or its accessors are declared but never defined.
#define QX_CUR QXMessageItem
QX_MESSAGE_FIELDS(QXF_DEF)
#undef QX_CUR
#define QX_CUR QXGroupMessageItem
QX_GROUP_MESSAGE_FIELDS(QXF_DEF)
#undef QX_CUR
#define QX_CUR QXSysMessageItem
QX_SYS_MESSAGE_FIELDS(QXF_DEF)
#undef QX_CUR
#define QX_CUR QXCourseMessageItem
QX_COURSE_MESSAGE_FIELDS(QXF_DEF)
#undef QX_CUR
#define QX_CUR QXQaMessageItem
QX_QA_MESSAGE_FIELDS(QXF_DEF)
#undef QX_CUR
#define QX_CUR QXImageMessageItem
QX_IMAGE_MESSAGE_FIELDS(QXF_DEF)
#undef QX_CUR

const qx::store::Model& QXChatModel() {
  // The descriptions are function statics finished before this model is, so they are destroyed
  // after it and the pointers hold throughout. A new entity must be added here as well as
  // described above.
  static const qx::store::Model model = [] {
    qx::store::Model m;
    m.Add(&QXDialogueItem::Desc());
    m.Add(&QXGroupItem::Desc());
    m.Add(&QXMessageItem::Desc());
    m.Add(&QXGroupMessageItem::Desc());
    m.Add(&QXSysMessageItem::Desc());
    m.Add(&QXCourseMessageItem::Desc());
    m.Add(&QXQaMessageItem::Desc());
    m.Add(&QXImageMessageItem::Desc());
    m.Add(&QXUserItem::Desc());
    m.Add(&QXMemberItem::Desc());
    return m;
  }();
  return model;
}
