// XMPPChatMessageCoreDataStorage: the chat store of the signed-in user, the file
// "XMPPChatMessage.sqlite" in that user's folder, opened on first use and closed again by
// resetStorePath so the next user gets their own file.
#pragma once
#include <memory>
#include <string>

#include "iphone/Interaction/QXChatEntities.h"
#include "platform/objectstore/context.h"

/// Main thread only (the instance itself may be asked for from any thread).
class XMPPChatMessageCoreDataStorage {
 public:
  static XMPPChatMessageCoreDataStorage* sharedInstance();
  ~XMPPChatMessageCoreDataStorage();

  /// The main-thread context, opening the store when needed. Null while no user is signed in
  /// (nothing is opened then) or when no file could be opened; both are logged.
  qx::store::Context* mainThreadManagedObjectContext();
  /// The signed-in user's folder, asked anew on each call; empty when no user is known.
  std::string persistentStoreDirectory() const;
  /// Saves (errors ignored) and closes the store; objects of it must not be used afterwards.
  /// currUser is cleared with it.
  void resetStorePath();

  QXUserItem* currUser() const { return currUser_; }
  void setCurrUser(QXUserItem* user) { currUser_ = user; }

  /// The room's conversation entry, or null (also on a fetch error, which is logged).
  QXDialogueItem* dialogueItemExistForRoomJid(const std::string& roomJid);
  /// The one-to-one conversation entry of a bare JID, or null.
  QXDialogueItem* dialogueItemExistForJid(const std::string& jid);

  static constexpr const char* kModelName = "XMPPChatMessage";
  static constexpr const char* kFileName = "XMPPChatMessage.sqlite";

 private:
  XMPPChatMessageCoreDataStorage() = default;
  QXDialogueItem* FirstDialogue(const char* format, const std::string& arg);

  std::unique_ptr<qx::store::Context> context_;
  QXUserItem* currUser_ = nullptr;  // borrowed from context_
};
