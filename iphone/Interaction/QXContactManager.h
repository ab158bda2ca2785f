// QXContactManager: the contacts handler behind blocks for the IM screens, and the user's own
// profile in the chat store. A manager is made per use (manager()); while a request is pending
// the manager keeps itself alive, so callers need not hold it.
#pragma once
#include <functional>
#include <memory>
#include <string>

class QXContactManager;
#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "libs/business_model/group/qxcontacts.h"

namespace qx::ui { class NavigationController; }

/// Main thread. Every report hides the waiting indicator and calls at most one block, once;
/// then both blocks are dropped. 0 and 4 are success. A request the handler refuses reports
/// nothing and calls no block.
class QXContactManager : public std::enable_shared_from_this<QXContactManager> {
 public:
  using SuccessBlock = std::function<void(QXContacts& contacts)>;
  using FailureBlock = std::function<void(int code)>;

  static std::shared_ptr<QXContactManager> manager();
  ~QXContactManager();

  /// Failures show the error text.
  void doQuickSearch(const std::string& keyword, SuccessBlock success);
  /// The next page of the last paged request; nothing after a quick search.
  void doQuickSearchMore(const std::string& keyword, SuccessBlock success);
  /// Failures go to the failure block only.
  void doRequestOccupantsList(const std::string& roomId, SuccessBlock success,
                              FailureBlock failure);
  /// Failures show the error text. The answer is whatever the server sent: a caller applies
  /// it to `jid` only when isProfileOf says the record is that person's.
  void doRequestUserInfoWithJid(const std::string& jid, SuccessBlock block);
  /// Whether the directory's record names `jid` (bare forms, case aside as in JIDs).
  static bool isProfileOf(const TContactsItem& item, const std::string& jid);
  /// Makes the stored profile of the signed-in user the chat store's current user, asking the
  /// server for it (401) first when none is stored. An empty answer stores nothing.
  void doRequestOwnerUserInfo();

  /// Shows a chat peer's detail on `nav`: titled with the name and marked as opened from a
  /// chat, so its "发送消息" goes back. False, opening nothing, without a navigation
  /// controller, when the top screen already is a detail, or before the screens registered
  /// their openers (QXChatShell).
  static bool showContactDetail(const TContactsItem& item, qx::ui::NavigationController* nav);

  QXContacts& contacts() { return *contacts_; }
  /// From the listener.
  void OnFinish(int code);

 private:
  QXContactManager();
  void Start(bool started);

  using Answer = QXForwardUpdate<QXContactManager, &QXContactManager::OnFinish>;
  std::unique_ptr<Answer> listener_;
  std::unique_ptr<QXContacts> contacts_;
  SuccessBlock contactManagerSuccess;
  FailureBlock contactManagerFailureNone;
  std::shared_ptr<QXContactManager> self_;  // set while a request is pending
};
