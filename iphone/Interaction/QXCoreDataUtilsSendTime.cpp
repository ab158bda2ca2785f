// The send-time rule: only the latest message of the conversation that shows its time is read.
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"

// Decides whether a new message shows its send time, measuring from the last time shown and not
// from the last message. With messages at 0, 200 and 400 seconds, the second stays bare and the
// third shows its time, being 400 after the first.
bool QXCoreDataUtils::isRequireSortMsgWithJid(const std::string& jid, int type, double date) {
  qx::store::Context* ctx = XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  std::string entity = QXMsgBlock::sharedInstance()->chatTypeStr(type);
  if (!ctx || entity.empty()) return true;
  std::string error;
  qx::store::FetchRequest req;
  req.entity = entity;
  req.predicate =
      type == 0 ? qx::store::Predicate::Parse(
                      " ((fromJID == %@)  OR (toJID == %@)) AND (isShowSendTime == 1)", {jid, jid}, &error)
                : qx::store::Predicate::Parse(" (roomJID == %@) AND (isShowSendTime == 1)", {jid}, &error);
  // Newest first with a limit of one, so a long conversation costs a single object.
  req.sort = {{"sendTime", false}};
  req.limit = 1;
  std::vector<qx::store::Object*> found;
  if (!req.predicate || !ctx->Fetch(req, &found, &error) || found.empty()) return true;
  std::optional<double> last = QXMsgBlock::sharedInstance()->sendTime(found.front());
  if (!last) return true;
  // Strictly more: after 1000, a message at 1300 shows none and 1301 does.
  return date > *last + kSendTimeGap;
}
