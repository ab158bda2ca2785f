// Readers of peers' elements: every value is taken as text and stored as text; nothing from the
// wire is interpreted beyond the picture's vertical flag.
#include "iphone/Interaction/QXParseXmppMessage.h"

#include "iphone/Interaction/QXMsgPackageUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"

namespace {

qx::store::Context* ParseStore() {
  return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
}

// The element, or an empty one: a missing element reads as missing attributes.
const qx::xmpp::Element& Find(const qx::xmpp::Message& m, const char* name, const char* ns) {
  static const qx::xmpp::Element kNone;
  const qx::xmpp::Element* e = m.FindChild(name, ns);
  return e ? *e : kNone;
}

}  // namespace

bool QXParseXmppMessage::readBool(const std::string& t) {
  if (t == "true" || t == "1") return true;
  if (t.empty() || t == "false" || t == "0") return false;
  char c = t[0];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

QXCourseMessageItem* QXParseXmppMessage::parseXmppMessageToCourse(const qx::xmpp::Message& m) {
  qx::store::Context* ctx = ParseStore();
  if (!ctx) return nullptr;
  const qx::xmpp::Element& e = Find(m, QXMsgPackageUtils::kBrowseItem, QXMsgPackageUtils::kBrowseItemNs);
  auto* p = ctx->Insert<QXCourseMessageItem>();
  p->setTitle(e.Attribute("title"));
  p->setDesc(e.Attribute("desc"));
  p->setModel(e.Attribute("model"));
  p->setIcon(e.Attribute("icon"));
  p->setSID(e.Attribute("id"));
  p->setFlag(e.Attribute("flag"));
  return p;
}

QXQaMessageItem* QXParseXmppMessage::parseXmppMessageToQa(const qx::xmpp::Message& m) {
  qx::store::Context* ctx = ParseStore();
  if (!ctx) return nullptr;
  const qx::xmpp::Element& e = Find(m, QXMsgPackageUtils::kQaItem, QXMsgPackageUtils::kQaItemNs);
  auto* p = ctx->Insert<QXQaMessageItem>();
  p->setName(e.Attribute("qaname"));
  p->setQuestion(e.Attribute("question"));
  p->setImage(e.Attribute("qaimage"));
  p->setSID(e.Attribute("id"));
  return p;
}

QXImageMessageItem* QXParseXmppMessage::parseXmppMessageToImage(const qx::xmpp::Message& m) {
  qx::store::Context* ctx = ParseStore();
  if (!ctx) return nullptr;
  const qx::xmpp::Element& e = Find(m, QXMsgPackageUtils::kImageItem, QXMsgPackageUtils::kImageItemNs);
  auto* p = ctx->Insert<QXImageMessageItem>();
  p->setIsVertical(readBool(e.Attribute("vertical")) ? 1 : 0);
  p->setUrl(e.Attribute("url"));
  p->setThumb_url(e.Attribute("thumb_url"));
  return p;
}
