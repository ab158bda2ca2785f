// The chat store's file follows the signed-in user: without a known user nothing opens (the
// data root would be shared by every user), and a file that cannot be read is kept aside
// under a new name while a fresh one takes its place with every message that still reads, so
// incoming messages keep being stored and the history stays.
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"

#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"

XMPPChatMessageCoreDataStorage* XMPPChatMessageCoreDataStorage::sharedInstance() {
  static XMPPChatMessageCoreDataStorage* instance = new XMPPChatMessageCoreDataStorage();
  return instance;
}

XMPPChatMessageCoreDataStorage::~XMPPChatMessageCoreDataStorage() = default;

std::string XMPPChatMessageCoreDataStorage::persistentStoreDirectory() const {
  std::string dir;
  if (!QXGlobal::TheOne()->GetKnownUserDir(&dir)) return std::string();
  return dir;
}

qx::store::Context* XMPPChatMessageCoreDataStorage::mainThreadManagedObjectContext() {
  if (context_) return context_.get();
  std::string dir = persistentStoreDirectory();
  if (dir.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "chat store: no signed-in user, nothing opened");
    return nullptr;
  }
  if (dir.back() != '/') dir += '/';
  std::string path = dir + kFileName;
  qx::store::Context::OpenResult result = qx::store::Context::OpenResult::kFailed;
  std::string aside, error;
  qx::store::SalvageReport salvage;
  context_ = qx::store::Context::Open(path, QXChatModel(), &result, &aside, &error, &salvage);
  if (result == qx::store::Context::OpenResult::kRecovered) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "chat store unreadable (%s), kept as %s; a new one holds what still read: %s",
          error.c_str(), aside.c_str(), salvage.Summary().c_str());
  } else if (!context_) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "chat store cannot be opened: %s", error.c_str());
  }
  return context_.get();
}

void XMPPChatMessageCoreDataStorage::resetStorePath() {
  currUser_ = nullptr;
  if (!context_) return;
  context_->Save(nullptr);  // an error here changes nothing: the store closes all the same
  context_.reset();
}

QXDialogueItem* XMPPChatMessageCoreDataStorage::FirstDialogue(const char* format, const std::string& arg) {
  qx::store::Context* ctx = mainThreadManagedObjectContext();
  std::string error = "no chat store";
  std::vector<qx::store::Object*> found;
  if (ctx) {
    qx::store::FetchRequest req;
    req.entity = QXDialogueItem::Desc().name;
    req.predicate = qx::store::Predicate::Parse(format, {arg}, &error);
    req.limit = 1;
    if (req.predicate && ctx->Fetch(req, &found, &error)) error.clear();
  }
  if (!error.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Error : %s\n", error.c_str());
    return nullptr;
  }
  return found.empty() ? nullptr : static_cast<QXDialogueItem*>(found.front());
}

QXDialogueItem* XMPPChatMessageCoreDataStorage::dialogueItemExistForRoomJid(const std::string& roomJid) {
  return FirstDialogue("(roomJID = %@) AND (flag = 1)", roomJid);
}

QXDialogueItem* XMPPChatMessageCoreDataStorage::dialogueItemExistForJid(const std::string& jid) {
  return FirstDialogue("(fromJID = %@) AND (flag = 0)", jid);
}
