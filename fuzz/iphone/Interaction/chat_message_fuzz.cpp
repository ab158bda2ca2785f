// Stanzas as a peer sends them, through the XMPP layer's reader into the chat's share and
// picture readers, the way the IM tab stores a received message. Promise: the parts a message
// reads into, written back as the system's own elements and read again, stay the same.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "iphone/Interaction/QXMsgPackageUtils.h"
#include "iphone/Interaction/QXParseXmppMessage.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"

namespace {

struct Parts {
  std::vector<std::string> course, qa, image;
  bool operator==(const Parts& o) const { return course == o.course && qa == o.qa && image == o.image; }
};

qx::xmpp::Element Item(const char* name, const char* ns, const std::vector<const char*>& keys,
                       const std::vector<std::string>& values) {
  qx::xmpp::Element e;
  e.name = name;
  e.xmlns = ns;
  for (size_t i = 0; i < keys.size(); ++i) e.attributes.emplace_back(keys[i], values[i]);
  return e;
}

Parts Read(const qx::xmpp::Message& m) {
  Parts p;
  QXCourseMessageItem* c = QXParseXmppMessage::parseXmppMessageToCourse(m);
  QXQaMessageItem* q = QXParseXmppMessage::parseXmppMessageToQa(m);
  QXImageMessageItem* i = QXParseXmppMessage::parseXmppMessageToImage(m);
  if (!c || !q || !i) __builtin_trap();  // the store is open: a part always comes back
  p.course = {c->model(), c->title(), c->desc(), c->icon(), c->sID(), c->flag()};
  p.qa = {q->name(), q->question(), q->image(), q->sID()};
  p.image = {i->isVertical().value_or(0) ? "1" : "0", i->url(), i->thumb_url()};
  return p;
}

qx::xmpp::Message Write(const Parts& p) {
  qx::xmpp::Message m;
  m.type = "chat";
  m.id = "f";
  m.children.push_back(Item(QXMsgPackageUtils::kBrowseItem, QXMsgPackageUtils::kBrowseItemNs,
                            {"model", "title", "desc", "icon", "id", "flag"}, p.course));
  m.children.push_back(Item(QXMsgPackageUtils::kQaItem, QXMsgPackageUtils::kQaItemNs,
                            {"qaname", "question", "qaimage", "id"}, p.qa));
  m.children.push_back(Item(QXMsgPackageUtils::kImageItem, QXMsgPackageUtils::kImageItemNs,
                            {"vertical", "url", "thumb_url"}, p.image));
  return m;
}

qx::xmpp::Message Reparse(const qx::xmpp::Message& m) {
  std::vector<qx::xmpp::Message> got;
  std::vector<qx::xmpp::Presence> presences;
  if (!qx::xmpp::ParseStanzas(qx::xmpp::MessageXml(m), &got, &presences) || got.size() != 1)
    __builtin_trap();
  return got[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qx::store::Context* ctx = [] {
    qx::SetDataRoot(qx::fuzz::TempDir());
    QXSettings::GetInstance()->SetCustomer("fuzz");
    QXSettings::GetInstance()->SetUserName("alice");
    QXGlobal::TheOne()->SetSessionID(QXString("sid"));
    return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  }();
  if (!ctx) __builtin_trap();
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<qx::xmpp::Message> messages;
  std::vector<qx::xmpp::Presence> presences;
  qx::xmpp::ParseStanzas(text, &messages, &presences);
  for (const qx::xmpp::Message& m : messages) {
    // What a first write may normalise (characters XML cannot carry) is settled after one
    // round; from then on the parts must not change.
    Parts once = Read(Reparse(Write(Read(m))));
    Parts twice = Read(Reparse(Write(once)));
    if (!(once == twice)) __builtin_trap();
  }
  ctx->Rollback();  // nothing is kept between inputs
  return 0;
}
