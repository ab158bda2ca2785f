// Room join and leave. A left report clears the stored joined flag as a joined report sets it,
// so the store never claims a room we are no longer in.
#include "iphone/Interaction/QXGroupManager.h"

#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/qxsettings.h"

std::shared_ptr<QXGroupManager> QXGroupManager::manager() {
  return std::shared_ptr<QXGroupManager>(new QXGroupManager(nullptr));
}

std::shared_ptr<QXGroupManager> QXGroupManager::managerDelegate(QXXmppHandler* handler) {
  if (!handler) handler = QXXmppHandler::applicationHandler();
  return std::shared_ptr<QXGroupManager>(new QXGroupManager(handler ? &handler->xmppStream() : nullptr));
}

QXGroupManager::~QXGroupManager() {
  if (roomTimer_) qx::RunLoop::Main().CancelTimer(roomTimer_);
  if (stream_) stream_->removeDelegate(this);
}

void QXGroupManager::joinWithJid(const std::string& jid, const std::string& password) {
  if (!stream_ || jid.empty()) return;
  Hold(jid);
  stream_->joinRoom(jid, QXSettings::GetInstance()->GetXMPPJid(), password);
}

void QXGroupManager::joinWithJid(const std::string& jid, const std::string& password, JoinBlock success) {
  if (!stream_ || jid.empty()) return;
  success_ = std::move(success);
  joinWithJid(jid, password);
}

void QXGroupManager::leaveWithJid(const std::string& jid) {
  if (!stream_ || jid.empty()) return;
  Hold(jid);
  // Not in the room on this stream: nothing will answer, and there is nothing to leave.
  if (!stream_->leaveRoom(jid)) Release();
}

void QXGroupManager::Hold(const std::string& room) {
  room_ = room;
  stream_->addDelegate(this);
  self_ = shared_from_this();
  // A room that never answers would keep the manager and its delegate for the whole stream.
  if (roomTimer_) qx::RunLoop::Main().CancelTimer(roomTimer_);
  roomTimer_ = qx::RunLoop::Main().AddTimer(kRoomTimeout, [this] {
    roomTimer_ = 0;
    Release();
  });
}

void QXGroupManager::Release() {
  if (roomTimer_) qx::RunLoop::Main().CancelTimer(roomTimer_);
  roomTimer_ = 0;
  if (stream_) stream_->removeDelegate(this);
  success_ = nullptr;
  std::shared_ptr<QXGroupManager> keep;
  keep.swap(self_);  // may delete us when it goes
}

void QXGroupManager::updateJoinState(const std::string& room, bool joined) {
  if (!XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext()) return;
  if (auto* item = static_cast<QXGroupItem*>(
          QXCoreDataUtils::fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {room}))) {
    item->setIsJoined(joined ? 1 : 0);
  }
  if (QXDialogueItem* d = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForRoomJid(room))
    d->setIsJoined(joined ? 1 : 0);
  std::string error;
  if (auto* ctx = XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext())
    ctx->Save(&error);  // a failed save leaves the flags to the next report
}

void QXGroupManager::xmppRoomDidJoin(const std::string& room) {
  if (room != room_ || !self_) return;
  std::shared_ptr<QXGroupManager> keep = self_;
  updateJoinState(room, true);
  JoinBlock block;
  block.swap(success_);
  Release();
  if (block) block(room);
}

void QXGroupManager::xmppRoomDidLeave(const std::string& room) {
  if (room != room_ || !self_) return;
  std::shared_ptr<QXGroupManager> keep = self_;
  updateJoinState(room, false);
  JoinBlock block;
  block.swap(success_);
  Release();
  if (block) block(room);
}

void QXGroupManager::xmppStreamDidDisconnect(qx::xmpp::Error) {
  std::shared_ptr<QXGroupManager> keep = self_;
  Release();
}

void QXGroupManager::xmppStreamDetached() {
  std::shared_ptr<QXGroupManager> keep = self_;
  if (roomTimer_) qx::RunLoop::Main().CancelTimer(roomTimer_);
  roomTimer_ = 0;
  stream_ = nullptr;
  success_ = nullptr;
  self_.reset();
}
