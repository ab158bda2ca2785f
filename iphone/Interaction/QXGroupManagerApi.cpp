// QXGroupManager, group API side: the learning server's room commands through one room record
// and one room list, and the room uploads through the upload queue, each answered through
// blocks. A block runs at most once and every block goes after the report, so a screen's
// captures never outlive the request.
#include <utility>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "libs/business_model/account/qxfileinfo.h"
#include "libs/business_model/account/qxfileupload.h"

namespace {

// Carries a room command from a public method to its answer. A method stores the caller's blocks
// in member slots, takes a hold on the manager, then starts a call on the record, the list or the
// upload queue; a listener later turns its user data back into the manager and passes the result
// on. The finishing methods empty the slots, run the blocks and give the hold back. Slots and hold
// must be in place before the call starts, because an answer can arrive inside it. RESULT_EMPTY
// counts as success.
bool Success(int code) { return code == RESULT_OK || code == RESULT_EMPTY; }

}  // namespace

void QXGroupManagerListener::OnUpdateDataProgress(void*, int) {}

void QXGroupManagerListener::OnUpdateDataFinish(void* userData, int result) {
  auto* manager = static_cast<QXGroupManager*>(userData);
  // Taken down before the blocks run, so an indicator that a block puts up for its next request
  // stays.
  tool::DisimissActivityIndicator();
  if (Success(result)) manager->doGroupManagerSuccess();
  else manager->doGroupManagerFailure(result);
}

// A room creation goes through the upload queue but ends in the same two methods, and so in the
// same block slots, as the record and list requests.
void QXCreateGroupListener::OnRequestFinish(void* userData, int result) {
  auto* manager = static_cast<QXGroupManager*>(userData);
  tool::DisimissActivityIndicator();
  if (Success(result)) manager->doGroupManagerSuccess();
  else manager->doGroupManagerFailure(result);
}

void QXUploadGroupHeaderListener::OnRequestFinish(void* userData, int result) {
  tool::DisimissActivityIndicator();
  static_cast<QXGroupManager*>(userData)->doUploadGroupHeaderFinish(result);
}

// Made on first use and then shared by the record commands, so fields set for one command are
// still there for the next. The record gets a raw pointer to the manager as user data; the hold
// from HoldForRequest keeps that pointer valid while an answer is due.
TGroupInfoItem& QXGroupManager::record() {
  if (!m_TGroupInfoItem) {
    if (!groupManagerListener) groupManagerListener = std::make_unique<QXGroupManagerListener>();
    m_TGroupInfoItem = std::make_unique<TGroupInfoItem>();
    m_TGroupInfoItem->SetListener(groupManagerListener.get());
    m_TGroupInfoItem->SetUserData(this);
  }
  return *m_TGroupInfoItem;
}

// Uses the same listener object as record(), so an answer does not say which of the two it came
// from. doGroupManagerSuccess therefore goes by whichever success slot is filled.
QXGroup& QXGroupManager::group() {
  if (!m_pGroup) {
    if (!groupManagerListener) groupManagerListener = std::make_unique<QXGroupManagerListener>();
    m_pGroup = std::make_unique<QXGroup>();
    m_pGroup->SetListener(groupManagerListener.get());
    m_pGroup->SetUserData(this);
  }
  return *m_pGroup;
}

// Finished may delete the manager, so callers make this their last step.
void QXGroupManager::Started(bool started) {
  // Held before the call: an offline answer arrives before it returns.
  if (!started) Finished();
}

void QXGroupManager::Finished() {
  // With two requests open the first answer takes the count from 2 to 1 and returns; the second
  // takes it to 0 and lets go. A count already at 0 is not lowered further.
  if (apiPending_ > 0 && --apiPending_ > 0) return;
  // Swapped into a local so that apiSelf_ is already empty when the manager is destroyed at the
  // closing brace.
  std::shared_ptr<QXGroupManager> keep;
  keep.swap(apiSelf_);  // may delete us when it goes
}

// Sets the slots to null explicitly because a moved-from std::function has no specified content.
// The two header upload slots are left alone, as that upload may still be waiting for its own
// answer.
void QXGroupManager::DropBlocks() {
  groupManagerSuccess = nullptr;
  groupManagerSuccessNone = nullptr;
  groupManagerGroupSuccess = nullptr;
  groupManagerFailure = nullptr;
  groupManagerFailureNone = nullptr;
}

// The manager must already be owned by a shared_ptr, or shared_from_this fails. Each call needs
// one matching Finished.
void QXGroupManager::HoldForRequest() {
  ++apiPending_;
  apiSelf_ = shared_from_this();
}

void QXGroupManager::doGroupManagerSuccess() {
  // Finished can drop the last other reference; this one moves the deletion to the end of the
  // method.
  std::shared_ptr<QXGroupManager> alive = shared_from_this();
  RecordBlock record_ = std::move(groupManagerSuccess);
  NoneBlock none = std::move(groupManagerSuccessNone);
  GroupBlock list = std::move(groupManagerGroupSuccess);
  // Emptied before any block runs, so a block may start the next request and its new blocks are
  // not wiped here.
  DropBlocks();
  // The block gets a reference to the manager's own record, which later commands reuse, so it
  // should copy what it wants to keep.
  if (record_) record_(record());
  if (none) none();
  if (list) list(group());
  Finished();
}

void QXGroupManager::doGroupManagerFailure(int code) {
  std::shared_ptr<QXGroupManager> alive = shared_from_this();
  CodeBlock none = std::move(groupManagerFailureNone);
  CodeBlock failure = std::move(groupManagerFailure);
  DropBlocks();
  // A block in groupManagerFailureNone takes over the error completely and no message is shown.
  // With groupManagerFailure, or with no block at all, the user sees the error as well.
  if (none) {
    none(code);
  } else {
    if (failure) failure(code);
    if (code != RESULT_EMPTY) tool::ShowError(code);
  }
  Finished();
}

// Works on its own pair of slots, so a header upload and a record request can be open together
// without taking each other's blocks. It shows no error itself; the failure block has to.
void QXGroupManager::doUploadGroupHeaderFinish(int code) {
  std::shared_ptr<QXGroupManager> alive = shared_from_this();
  UrlBlock success = std::move(uploadGroupHeaderSuccessCallBack);
  CodeBlock failure = std::move(uploadGroupHeaderFailureCallBack);
  uploadGroupHeaderSuccessCallBack = nullptr;
  uploadGroupHeaderFailureCallBack = nullptr;
  std::string url = QXFileUpload::GetInstance()->GetUrl();
  // A success without an address has uploaded nothing the room could show.
  if (Success(code) && url.empty()) code = RESULT_FAILED;
  if (Success(code)) {
    if (success) success(url);
  } else if (failure) {
    failure(code);
  }
  Finished();
}

void QXGroupManager::doCreateGroupWithName(const std::string& name, const std::string& desc,
                                           int flag, RecordBlock success, CodeBlock failure) {
  if (!createGroupListener) createGroupListener = std::make_unique<QXCreateGroupListener>();
  groupManagerSuccess = std::move(success);
  groupManagerFailure = std::move(failure);
  QXFileInfo job;
  job.CreateNewRoom(name.c_str(), desc.c_str(), nullptr, flag);
  job.SetListener(createGroupListener.get());
  job.SetUserData(this);
  // Must come before Append. If the answer came first, Finished would find nothing to release, and
  // the hold taken afterwards would keep the manager alive for good.
  HoldForRequest();
  QXFileUpload::GetInstance()->Append(job);  // offline: answered before it returns
}

void QXGroupManager::doUploadGroupHeaderWithRoomid(const std::string& roomId,
                                                   const std::string& imagePath,
                                                   UrlBlock success, CodeBlock failure) {
  if (!uploadGroupHeaderListener)
    uploadGroupHeaderListener = std::make_unique<QXUploadGroupHeaderListener>();
  QXFileInfo job;
  // A refused job ends here, before blocks are stored or a hold is taken, so there is nothing to
  // undo and neither block is called.
  if (!job.UpLoadGroupHeader(roomId.c_str(), imagePath.c_str())) return;
  uploadGroupHeaderSuccessCallBack = std::move(success);
  uploadGroupHeaderFailureCallBack = std::move(failure);
  job.SetListener(uploadGroupHeaderListener.get());
  job.SetUserData(this);
  HoldForRequest();
  QXFileUpload::GetInstance()->Append(job);
}

// Runs call before returning, which is why the commands below can capture their arguments by
// reference. It leaves the failure slots alone: a command with its own failure block stores it
// first.
void QXGroupManager::RecordRequest(const std::string& roomId, NoneBlock success,
                                   const std::function<bool(TGroupInfoItem&)>& call) {
  groupManagerSuccessNone = std::move(success);
  HoldForRequest();
  record().id = roomId;
  Started(call(record()));
}

void QXGroupManager::doExitGroup(const std::string& roomId, NoneBlock success) {
  RecordRequest(roomId, std::move(success), [&](TGroupInfoItem& r) { return r.ExitGroup(); });
}

void QXGroupManager::doDisblanGroup(const std::string& roomId, NoneBlock success) {
  RecordRequest(roomId, std::move(success), [&](TGroupInfoItem& r) { return r.DisbandGroup(); });
}

void QXGroupManager::doInviteToGroup(const std::string& roomId, const std::string& sids,
                                     NoneBlock success) {
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.InviteToGroup(sids.c_str()); });
}

void QXGroupManager::doApplyEnterGroup(const std::string& roomId, const char* msg,
                                       NoneBlock success) {
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.ApplyEnterGroup(msg); });
}

void QXGroupManager::doRefuseUserApply(const std::string& roomId, const std::string& sids,
                                       NoneBlock success) {
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.RefuseUserApply(sids.c_str(), nullptr); });
}

void QXGroupManager::doKickGroupOccupant(const std::string& roomId, const std::string& sids,
                                         NoneBlock success) {
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.KickGroupOccupant(sids.c_str()); });
}

void QXGroupManager::doSetGroupAdmin(const std::string& roomId, const std::string& sids,
                                     NoneBlock success) {
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.SetGroupAdmin(sids.c_str()); });
}

void QXGroupManager::doRemoveGroupAdmin(const std::string& roomId, const std::string& sids,
                                        NoneBlock success) {
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.RemoveGroupAdmin(sids.c_str()); });
}

void QXGroupManager::doUpdateNameWithroomID(const std::string& roomId, const std::string& name,
                                            NoneBlock success) {
  // The shared record takes the new name at once, ahead of the server's answer.
  record().name = name;
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.updateGruopInfoWithName(name.c_str()); });
}

void QXGroupManager::doUpdateDescWithroomID(const std::string& roomId, const std::string& desc,
                                            NoneBlock success) {
  record().desc = desc;
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.updateGruopInfoWithDesc(desc.c_str()); });
}

void QXGroupManager::doUpdateFlagWithroomID(const std::string& roomId, int flag,
                                            NoneBlock success) {
  record().JoinType = flag;
  // A named string, because the record is given a bare char pointer that must stay valid during
  // the call; flag 2 goes out as "2".
  const std::string text = std::to_string(flag);
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.updateGruopInfoWithPermis(text.c_str()); });
}

void QXGroupManager::doRequestEnterGroup(const std::string& roomId, const char* key,
                                         NoneBlock success, CodeBlock failure) {
  // Stored in the slot that suppresses the general error message, so the caller decides what the
  // user sees.
  groupManagerFailureNone = std::move(failure);
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.RequestEnterGroup(key); });
}

void QXGroupManager::doAcceptUserApply(const std::string& roomId, const std::string& sids,
                                       NoneBlock success, CodeBlock failure) {
  groupManagerFailureNone = std::move(failure);
  RecordRequest(roomId, std::move(success),
                [&](TGroupInfoItem& r) { return r.AcceptUserApply(sids.c_str()); });
}

void QXGroupManager::doDetailyGroup(const char* roomId, RecordBlock success, CodeBlock failure) {
  // Building a std::string from null is undefined, so a null id ends here and neither block is
  // called.
  if (!roomId) return;
  groupManagerSuccess = std::move(success);
  groupManagerFailure = std::move(failure);
  HoldForRequest();
  record().id = roomId;
  Started(record().RequestDetailInfo());
}

void QXGroupManager::doSearchGroup(const std::string& keyword, GroupBlock success,
                                   CodeBlock failure) {
  groupManagerGroupSuccess = std::move(success);
  groupManagerFailure = std::move(failure);
  HoldForRequest();
  Started(group().SearchGroup(keyword.c_str()));
}

void QXGroupManager::doRequestMyGroup(GroupBlock success, CodeBlock failure) {
  groupManagerGroupSuccess = std::move(success);
  // Unlike doSearchGroup, a failure here goes to the block alone, without the general error
  // message.
  groupManagerFailureNone = std::move(failure);
  HoldForRequest();
  Started(group().RequestMyGroup());
}
