// The contact manager. The handler reports through the listener with the manager as user
// data; the manager holds a reference to itself from the start of a request to its report.
#include "iphone/Interaction/QXContactManager.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXChatShell.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/text.h"
#include "platform/ui/controllers/navigationcontroller.h"

// contacts_ receives the raw pointer of the listener, so listener_ must exist first. Members are
// initialised in the order of their declaration, not the order written here.
QXContactManager::QXContactManager()
    : listener_(std::make_unique<Answer>()),
      contacts_(std::make_unique<QXContacts>(listener_.get())) {
  contacts_->SetUserData(this);
}

QXContactManager::~QXContactManager() {
  // The request is cancelled and contacts_ destroyed while the listener it points to still exists.
  contacts_->Cancel();
  contacts_.reset();
}

// False without a navigation controller, without a registered opener, or when the opener pushed
// nothing.
bool QXContactManager::showContactDetail(const TContactsItem& item,
                                         qx::ui::NavigationController* nav) {
  const auto& open = QXChatShell::Openers().contact;
  return nav && open && open(item, *nav);
}

std::shared_ptr<QXContactManager> QXContactManager::manager() {
  return std::shared_ptr<QXContactManager>(new QXContactManager());
}

// Issues nothing itself: the request was already made while the argument was evaluated. When it
// did not start, no report will release the self reference, so that is done here and no block is
// called.
void QXContactManager::Start(bool started) {
  // Held before the call: an offline answer arrives before the call returns.
  if (started) return;
  std::shared_ptr<QXContactManager> keep;
  keep.swap(self_);  // may delete us when it goes
}

void QXContactManager::OnFinish(int code) {
  std::shared_ptr<QXContactManager> keep;
  keep.swap(self_);
  tool::DisimissActivityIndicator();
  // Both blocks are moved out first, so a block can start the next request on this manager without
  // losing its own blocks.
  SuccessBlock success = std::move(contactManagerSuccess);
  FailureBlock failure = std::move(contactManagerFailureNone);
  contactManagerSuccess = nullptr;
  contactManagerFailureNone = nullptr;
  if (code == RESULT_OK || code == RESULT_EMPTY) {
    if (success) success(*contacts_);
  } else if (failure) {
    failure(code);
  } else {
    // Without a failure block the user is shown the error; a caller that passes one takes over
    // that duty.
    tool::ShowError(code);
  }
}

void QXContactManager::doQuickSearch(const std::string& keyword, SuccessBlock success) {
  contactManagerSuccess = std::move(success);
  self_ = shared_from_this();
  Start(contacts_->QuickSearch(keyword.c_str()));
}

// The keyword plays no part, since RequestMore continues from what contacts_ already holds. Call
// it on the manager that ran doQuickSearch.
void QXContactManager::doQuickSearchMore(const std::string& keyword, SuccessBlock success) {
  (void)keyword;
  contactManagerSuccess = std::move(success);
  self_ = shared_from_this();
  Start(contacts_->RequestMore());
}

void QXContactManager::doRequestOccupantsList(const std::string& roomId, SuccessBlock success,
                                              FailureBlock failure) {
  contactManagerSuccess = std::move(success);
  contactManagerFailureNone = std::move(failure);
  self_ = shared_from_this();
  Start(contacts_->RequestOccupantsList(roomId.c_str()));
}

void QXContactManager::doRequestUserInfoWithJid(const std::string& jid, SuccessBlock block) {
  contactManagerSuccess = std::move(block);
  self_ = shared_from_this();
  Start(contacts_->RequestByJid(jid.c_str()));
}

// Compares without the part after the slash and without regard to ASCII case: "AB/x" and "ab" both
// become "ab" and match. An empty jid matches nothing, not even a record whose own jid is empty.
bool QXContactManager::isProfileOf(const TContactsItem& item, const std::string& jid) {
  auto bare = [](const std::string& j) { return qx::AsciiLower(j.substr(0, j.find('/'))); };
  return !jid.empty() && bare(item.jid) == bare(jid);
}

// A stored profile is used at once, with no request. Otherwise the profile is requested, inserted
// and saved, and becomes the current user only after the save succeeds, so a rollback never takes
// away the object in use.
void QXContactManager::doRequestOwnerUserInfo() {
  const std::string jid = QXSettings::GetInstance()->GetXMPPJid();
  XMPPChatMessageCoreDataStorage* storage = XMPPChatMessageCoreDataStorage::sharedInstance();
  auto* stored = static_cast<QXUserItem*>(
      QXCoreDataUtils::fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {jid}));
  if (stored) {
    storage->setCurrUser(stored);
    return;
  }
  // The JID is captured by value because the answer may come after this method has returned.
  doRequestUserInfoWithJid(jid, [jid](QXContacts& contacts) {
    TContactsItem item;
    // An empty result also arrives here as success; it leaves the current user as it was.
    if (!contacts.GetItem(0, item)) return;
    XMPPChatMessageCoreDataStorage* store = XMPPChatMessageCoreDataStorage::sharedInstance();
    qx::store::Context* ctx = store->mainThreadManagedObjectContext();
    if (!ctx) return;
    QXUserItem* user = ctx->Insert<QXUserItem>();
    if (!user) return;
    user->setUid(item.uid);
    user->setIcon(item.icon);
    user->setName(item.name);
    user->setJid(jid);  // the signed-in JID, whatever the record says
    std::string error;
    if (!ctx->Save(&error)) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s, %s", error.c_str(), "{}");
      // Nothing half-made stays behind; the next log-in asks again.
      ctx->Rollback();
      return;
    }
    store->setCurrUser(user);
  });
}
