// QXGroupManager, room side: joins and leaves chat rooms on the application's XMPP stream and
// records the joined state in the chat store when the room reports. A manager made per use
// keeps itself alive until its room has answered, the stream went away or kRoomTimeout
// passed. The group API side (QXGroupManagerApi.cpp) drives a room record, a room list and the
// room uploads, and answers through blocks.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "iphone/Interaction/QXXmppHandler.h"
#include "libs/business_model/group/qxgroup.h"
#include "platform/foundation/runloop.h"

class QXGroupManager;

/// Reports of room records and lists; user data is the manager.
class QXGroupManagerListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};
/// Reports of a room creation; user data is the manager.
class QXCreateGroupListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};
/// Reports of a room picture upload; user data is the manager.
class QXUploadGroupHeaderListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXGroupManager : public IMXmppStreamDelegate,
                       public std::enable_shared_from_this<QXGroupManager> {
 public:
  using JoinBlock = std::function<void(const std::string& room)>;

  /// A manager without a stream: the room operations do nothing on it.
  static std::shared_ptr<QXGroupManager> manager();
  /// A manager on the application's stream (QXXmppHandler::applicationHandler), or on `handler`.
  static std::shared_ptr<QXGroupManager> managerDelegate(QXXmppHandler* handler = nullptr);
  ~QXGroupManager() override;

  /// Nothing for an empty JID or without a stream; else joins with the user's JID as nickname,
  /// no history, and the password.
  void joinWithJid(const std::string& jid, const std::string& password);
  /// The same, holding `success` until the room reports joined or left; it runs once. A room
  /// silent for kRoomTimeout seconds drops it unrun.
  void joinWithJid(const std::string& jid, const std::string& password, JoinBlock success);
  void leaveWithJid(const std::string& jid);
  /// Main thread: the stored room and its conversation entry take the joined state.
  static void updateJoinState(const std::string& room, bool joined);
  /// Seconds a room has to answer a join or leave before the manager stops waiting.
  static constexpr double kRoomTimeout = 30;

  // ---- Group API. Main thread. Every started request hides the waiting indicator when it
  // reports and calls at most one of its blocks, once; then every block is dropped. 0 and 4
  // are success. A request the record or list refuses (one already running) reports nothing.
  using RecordBlock = std::function<void(TGroupInfoItem& room)>;
  using NoneBlock = std::function<void()>;
  using GroupBlock = std::function<void(QXGroup& rooms)>;
  using CodeBlock = std::function<void(int code)>;
  using UrlBlock = std::function<void(const std::string& url)>;

  /// Failure: the block, then the error text.
  void doCreateGroupWithName(const std::string& name, const std::string& desc, int flag,
                             RecordBlock success, CodeBlock failure);
  /// Success receives the reply's first "url"; a reply without one fails. No error text.
  void doUploadGroupHeaderWithRoomid(const std::string& roomId, const std::string& imagePath,
                                     UrlBlock success, CodeBlock failure);
  // Failures of these show the error text.
  void doExitGroup(const std::string& roomId, NoneBlock success);
  void doDisblanGroup(const std::string& roomId, NoneBlock success);
  void doInviteToGroup(const std::string& roomId, const std::string& sids, NoneBlock success);
  void doApplyEnterGroup(const std::string& roomId, const char* msg, NoneBlock success);
  void doRefuseUserApply(const std::string& roomId, const std::string& sids, NoneBlock success);
  void doKickGroupOccupant(const std::string& roomId, const std::string& sids, NoneBlock success);
  void doSetGroupAdmin(const std::string& roomId, const std::string& sids, NoneBlock success);
  void doRemoveGroupAdmin(const std::string& roomId, const std::string& sids, NoneBlock success);
  void doUpdateNameWithroomID(const std::string& roomId, const std::string& name,
                              NoneBlock success);
  void doUpdateDescWithroomID(const std::string& roomId, const std::string& desc,
                              NoneBlock success);
  void doUpdateFlagWithroomID(const std::string& roomId, int flag, NoneBlock success);
  // Failures of these go to the failure block only.
  void doRequestEnterGroup(const std::string& roomId, const char* key, NoneBlock success,
                           CodeBlock failure);
  void doAcceptUserApply(const std::string& roomId, const std::string& sids, NoneBlock success,
                         CodeBlock failure);
  void doRequestMyGroup(GroupBlock success, CodeBlock failure);
  // Failures of these: the block, then the error text. A null room id does nothing.
  void doDetailyGroup(const char* roomId, RecordBlock success, CodeBlock failure);
  void doSearchGroup(const std::string& keyword, GroupBlock success, CodeBlock failure);

  /// The record and list of this manager (created on first use).
  TGroupInfoItem& record();
  QXGroup& group();

  // Reports from the listeners.
  void doGroupManagerSuccess();
  void doGroupManagerFailure(int code);
  void doUploadGroupHeaderFinish(int code);

 private:
  explicit QXGroupManager(XMPPStream* stream) : stream_(stream) {}
  void Hold(const std::string& room);
  void Release();
  // IMXmppStreamDelegate
  void xmppRoomDidJoin(const std::string& room) override;
  void xmppRoomDidLeave(const std::string& room) override;
  void xmppStreamDidDisconnect(qx::xmpp::Error error) override;
  void xmppStreamDetached() override;

  /// Keeps the manager alive from before a request until it reports; Started(false) (the
  /// request was refused) lets it go again.
  void HoldForRequest();
  void Started(bool started);
  /// The record request `call` on the room, with `success` held.
  void RecordRequest(const std::string& roomId, NoneBlock success,
                     const std::function<bool(TGroupInfoItem&)>& call);
  void Finished();
  void DropBlocks();

  XMPPStream* stream_;  // borrowed from the handler; null for manager()
  std::string room_;
  JoinBlock success_;
  std::shared_ptr<QXGroupManager> self_;  // set while a room's answer is awaited
  qx::RunLoop::TimerId roomTimer_ = 0;    // runs while self_ is set

  std::unique_ptr<TGroupInfoItem> m_TGroupInfoItem;
  std::unique_ptr<QXGroup> m_pGroup;
  std::unique_ptr<QXGroupManagerListener> groupManagerListener;
  std::unique_ptr<QXCreateGroupListener> createGroupListener;
  std::unique_ptr<QXUploadGroupHeaderListener> uploadGroupHeaderListener;
  RecordBlock groupManagerSuccess;
  NoneBlock groupManagerSuccessNone;
  GroupBlock groupManagerGroupSuccess;
  CodeBlock groupManagerFailure;
  CodeBlock groupManagerFailureNone;
  UrlBlock uploadGroupHeaderSuccessCallBack;
  CodeBlock uploadGroupHeaderFailureCallBack;
  int apiPending_ = 0;
  std::shared_ptr<QXGroupManager> apiSelf_;  // set while a group API request runs
};
