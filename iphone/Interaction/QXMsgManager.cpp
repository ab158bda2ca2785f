// One manager, one send. Every stream event carries the id of the message it is about, and
// many managers listen to the same stream, so a manager completes only on its own id. The
// manager holds itself (self_) while anything of it is pending and lets go on a later loop
// turn, so no listener or block ever runs on a freed manager.
#include "iphone/Interaction/QXMsgManager.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unordered_map>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/QXMsgPackageUtils.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/account/qxfileupload.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"

namespace {

// Takes one chat message from the store to the stream and reports how it ended; it also fetches
// and caches pictures. A send goes through packaging, a picture upload if needed, a connect if
// needed and HandOver, while phase_ records the stage so that late answers can be told from
// current ones. executeXmppBlock ends every send that has begun. Stored messages are kept across
// waits as a MsgRef and looked up again, never as a pointer. Sending, uploading and fetching share
// self_, which ReleaseIfIdle drops once none is pending.
qx::store::Context* Store() {
  return XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
}

void SetSent(QXBaseItem* m, int state) {
  if (auto* a = dynamic_cast<QXMessageItem*>(m)) a->setSent(state);
  else if (auto* b = dynamic_cast<QXGroupMessageItem*>(m)) b->setSent(state);
}

void SaveOrLog() {
  qx::store::Context* ctx = Store();
  std::string error;
  if (ctx && !ctx->Save(&error))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s, %s", error.c_str(), ctx->Path().c_str());
}

// Follows symbolic links and ".." to the actual location; a path that does not exist gives an
// empty string.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Decoded pictures by address; immutable, so shared.
constexpr size_t kMemoryCacheCount = 64;
// There is no lock, so all uses must stay on one thread.
std::unordered_map<std::string, qx::ui::ImagePtr>& Memory() {
  static auto* cache = new std::unordered_map<std::string, qx::ui::ImagePtr>();
  return *cache;
}

void Remember(const std::string& url, const qx::ui::ImagePtr& image) {
  // The whole cache goes at once: with 64 pictures held, the next one stored leaves just itself.
  if (Memory().size() >= kMemoryCacheCount) Memory().clear();
  Memory()[url] = image;
}

// A peer's photo may be far larger than the screen: it is decoded reduced to it.
qx::ui::ImagePtr DecodeFile(const std::string& path) { return qx::ui::Image::fromFileFitting(path, 0, 1); }

}  // namespace

// ---- upload listener

void QXMsgManagerUploadDataListener::OnRequestFinish(void* userData, int result) {
  // Taken down before the result is passed on, so an indicator started by a block is not removed.
  tool::DisimissActivityIndicator();
  auto* m = static_cast<QXMsgManager*>(userData);
  if (result == RESULT_OK || result == RESULT_EMPTY)
    m->doneUploadPictureSucc();
  else
    m->doneUploadPictureFailure(result);
}

// ---- making and ending

std::shared_ptr<QXMsgManager> QXMsgManager::manager(QXXmppHandler* handler) {
  // Null means the application's handler. If that is null too, the manager is still made, but
  // without being registered on a stream.
  if (!handler) handler = QXXmppHandler::applicationHandler();
  std::shared_ptr<QXMsgManager> m(new QXMsgManager(handler));
  if (handler) {
    m->xmppStream = &handler->xmppStream();
    m->xmppStream->addDelegate(m.get());
  }
  return m;
}

QXMsgManager::QXMsgManager(QXXmppHandler* handler) : handler_(handler) {}

// The notification centre, the stream and the upload queue hold raw pointers to this object or its
// listener, so each has to be told before the memory goes.
QXMsgManager::~QXMsgManager() {
  if (observing_) qx::NotificationCenter::Default().RemoveObserver(this);
  if (xmppStream) xmppStream->removeDelegate(this);
  if (m_pListener) {
    if (uploadPending_) QXFileUpload::GetInstance()->DeleteWaiting(uploadJob_);
    QXFileUpload::GetInstance()->RemoveListener(m_pListener.get());
  }
}

void QXMsgManager::ReleaseIfIdle() {
  if (xmppCallback || uploadPending_ || fetchPending_ || !self_) return;
  std::shared_ptr<QXMsgManager> last = std::move(self_);
  self_.reset();
  // The caller may be the stream, the queue or the notification centre in the middle of calling
  // this object. The posted copy keeps it alive until that call has returned.
  qx::RunLoop::Main().Post([last] {});
}

QXMsgManager::MsgRef QXMsgManager::RefOf(QXBaseItem* message) {
  MsgRef ref;
  qx::store::Context* ctx = Store();
  // Only a message owned by the main store can be found again; others get an empty reference,
  // which Resolve answers with null.
  if (!message || !ctx || message->Owner() != ctx) return ref;
  ref.entity = &message->Entity();
  ref.id = message->Id();
  ref.storePath = ctx->Path();
  return ref;
}

QXBaseItem* QXMsgManager::Resolve(const MsgRef& ref) {
  qx::store::Context* ctx = Store();
  // An id means something only within its store file. If another store has been opened meanwhile,
  // the same id could belong to a different message, so the path must match as well.
  if (!ref.entity || !ctx || ctx->Path() != ref.storePath) return nullptr;
  qx::store::Object* o = ctx->Find(*ref.entity, ref.id);
  if (!o || o->GetState() == qx::store::Object::State::kDeleted) return nullptr;
  return dynamic_cast<QXBaseItem*>(o);
}

// ---- sending

void QXMsgManager::sendMessage(QXBaseItem* message, StateBlock done) {
  // One send at a time: a second call is dropped and its block is not called.
  if (xmppCallback) return;
  if (!message) {
    if (done) done(kFailed);
    return;
  }
  completion = std::move(done);
  qx::xmpp::Message xmpp = QXMsgPackageUtils::packageXmppMessage(message);
  MsgRef ref = RefOf(message);
  std::weak_ptr<QXMsgManager> weak = weak_from_this();
  // Holds the manager weakly because the manager stores this block itself; a strong pointer would
  // be a cycle. The stored message is updated first, whether or not the manager still exists.
  StateBlock listener = [weak, ref](int state) {
    if (QXBaseItem* m = Resolve(ref)) {
      SetSent(m, state);
      SaveOrLog();
    }
    std::shared_ptr<QXMsgManager> self = weak.lock();
    if (!self) return;
    // Moved out before it runs, so the block may start the next send on this manager and set a new
    // completion.
    StateBlock block = std::move(self->completion);
    self->completion = nullptr;
    if (block) block(state);
  };
  sendMessage(xmpp, std::move(listener), message);
}

// Marks the message as sending and saves that before the attempt. No block is passed on, so the
// outcome shows only in the stored state.
void QXMsgManager::sendErroredMessage(QXBaseItem* message) {
  if (xmppCallback || !message) return;
  SetSent(message, kSending);
  SaveOrLog();
  sendMessage(message, nullptr);
}

void QXMsgManager::sendMessage(const qx::xmpp::Message& xmpp, StateBlock listener, QXBaseItem* item) {
  if (xmppCallback) return;
  xmppCallback = std::move(listener);
  if (!self_) self_ = shared_from_this();
  phase_ = Phase::kPreparing;
  if (!observing_) {
    observing_ = true;
    // The block captures a bare this, so the registration has to be removed before the manager
    // goes; executeXmppBlock, OnStopSend and the destructor each see to it.
    qx::NotificationCenter::Default().AddObserver(this, kStopSend,
                                                  [this](const qx::Notification&) { OnStopSend(); });
  }
  QXMsgBlock* b = QXMsgBlock::sharedInstance();
  if (!item || b->type(item) != QXMsgPackageUtils::kTypeImage) {
    sendXmppMessage(xmpp);
    return;
  }
  std::shared_ptr<QXImageMessageItem> part = b->imagemessage(item);
  // Both addresses are present when an earlier upload succeeded, so a resend skips the upload.
  if (part && !part->url().empty() && !part->thumb_url().empty()) {
    qx::xmpp::Message out = xmpp;
    out.children.push_back(packageImageXMLElement(part.get()));
    // For a picture the body holds the local file path, which the peer must not receive; the image
    // element takes its place.
    out.hasBody = false;
    out.body.clear();
    sendXmppMessage(out);
    return;
  }
  // The upload path is stored text: only the user's own picture, only from the caches folder.
  if (!part || !b->isFromMe(item) || !isUploadablePath(xmpp.body)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "chat picture refused for upload");
    executeXmppBlock(kFailed);
    return;
  }
  MsgRef ref = RefOf(item);
  std::weak_ptr<QXMsgManager> weak = weak_from_this();
  sendImageMessage(
      xmpp, xmpp.body,
      [weak, ref, xmpp](const std::string& url, const std::string& thumbUrl) {
        QXBaseItem* m = Resolve(ref);
        // Saved before checking that the manager still exists, so the finished upload can serve a
        // later resend.
        if (m) saveImageItem(m, url, thumbUrl);
        std::shared_ptr<QXMsgManager> self = weak.lock();
        if (!self) return;
        if (!m) {
          self->executeXmppBlock(kFailed);
          return;
        }
        qx::xmpp::Message out = xmpp;
        out.children.push_back(packageImageXMLElement(QXMsgBlock::sharedInstance()->imagemessage(m).get()));
        out.hasBody = false;
        out.body.clear();
        self->sendXmppMessage(out);
      },
      [weak, ref](int) {
        // Clearing both addresses makes the next attempt upload again instead of taking the
        // shortcut for uploaded pictures.
        if (QXBaseItem* m = Resolve(ref)) saveImageItem(m, "", "");
        if (std::shared_ptr<QXMsgManager> self = weak.lock()) self->executeXmppBlock(kFailed);
      });
}

void QXMsgManager::sendXmppMessage(const qx::xmpp::Message& xmpp) {
  if (!xmppCallback) return;  // stopped while uploading: nothing goes out
  if (!tool::isExistNetwork()) {
    executeXmppBlock(kFailed);
    return;
  }
  if (xmppStream && xmppStream->isAuthenticated()) {
    HandOver(xmpp);
    return;
  }
  if (!handler_) {
    executeXmppBlock(kFailed);
    return;
  }
  phase_ = Phase::kConnecting;
  unsigned token = ++connectToken_;
  std::weak_ptr<QXMsgManager> weak = weak_from_this();
  // Gives the manager only if it still waits for this very attempt. Say the attempt got token 5:
  // ending the send makes it 6 and the next attempt gets 7, so a late answer to 5 is ignored. The
  // phase is tested too, because HandOver leaves the token as it is.
  auto current = [weak, token]() -> std::shared_ptr<QXMsgManager> {
    std::shared_ptr<QXMsgManager> self = weak.lock();
    if (!self || self->connectToken_ != token || self->phase_ != Phase::kConnecting) return nullptr;
    return self;
  };
  bool started = handler_->connectWithSuccess(
      [current, xmpp] {
        std::shared_ptr<QXMsgManager> self = current();
        if (!self) return;
        // Taken again from the handler, since xmppStreamDetached may have cleared the pointer
        // during the wait.
        self->xmppStream = &self->handler_->xmppStream();
        self->xmppStream->addDelegate(self.get());
        if (self->xmppStream->isAuthenticated())
          self->HandOver(xmpp);
        else
          self->executeXmppBlock(kFailed);
      },
      [current] {
        if (std::shared_ptr<QXMsgManager> self = current()) self->executeXmppBlock(kFailed);
      });
  // A connect that did not start must still end the send. The phase test skips this if one of the
  // blocks has already run inside the call.
  if (!started && phase_ == Phase::kConnecting) executeXmppBlock(kFailed);
}

void QXMsgManager::HandOver(const qx::xmpp::Message& xmpp) {
  phase_ = Phase::kHandedOver;
  // Phase, id and address are set before the call because the stream may report on the message
  // from inside it. The id the stream returns then replaces this one.
  sentId_ = xmpp.id;
  sentTo_ = qx::xmpp::Address::Parse(xmpp.to).bare;
  sentId_ = xmppStream->sendMessage(xmpp);
}

// Moving the block out first makes a second call do nothing, so a late event cannot report twice.
void QXMsgManager::executeXmppBlock(int state) {
  StateBlock block = std::move(xmppCallback);
  xmppCallback = nullptr;
  if (!block) return;
  // Set before the block runs: the block may start a new send, whose phase must not be overwritten
  // afterwards.
  phase_ = Phase::kDone;
  ++connectToken_;
  if (observing_) {
    observing_ = false;
    qx::NotificationCenter::Default().RemoveObserver(this, kStopSend);
  }
  std::shared_ptr<QXMsgManager> hold = self_;
  block(state);
  // If the block has started another send, xmppCallback is filled again and the manager stays.
  ReleaseIfIdle();
}

void QXMsgManager::OnStopSend() {
  if (observing_) {
    observing_ = false;
    qx::NotificationCenter::Default().RemoveObserver(this, kStopSend);
  }
  if (!xmppCallback || phase_ == Phase::kHandedOver) return;  // that one waits for its event
  // A job removed while still waiting will bring no answer, so its pending mark is cleared here;
  // otherwise the manager would hold itself for good. A job already under way keeps the mark, and
  // when its answer comes sendXmppMessage finds no callback and sends nothing.
  if (phase_ == Phase::kUploading && uploadPending_ &&
      QXFileUpload::GetInstance()->DeleteWaiting(uploadJob_)) {
    uploadPending_ = false;
    uploadSuccCallBack = nullptr;
    uploadFailureCallBack = nullptr;
  }
  executeXmppBlock(kFailed);
}

// ---- stream events

void QXMsgManager::xmppStreamDidSendMessage(const std::string& id) {
  if (phase_ == Phase::kHandedOver && id == sentId_) executeXmppBlock(kSent);
}

void QXMsgManager::xmppStreamDidFailToSendMessage(const std::string& id) {
  if (phase_ == Phase::kHandedOver && id == sentId_) executeXmppBlock(kFailed);
}

// An error counts only if it has the id of the message sent and comes from the bare address it
// went to, so the same id from another sender changes nothing.
void QXMsgManager::xmppStreamDidReceiveMessage(const qx::xmpp::Message& message) {
  // Usually ahead of the acknowledgement: the server bounces as it handles the message.
  if (phase_ == Phase::kHandedOver && message.type == "error" && message.id == sentId_ &&
      message.from.bare == sentTo_)
    executeXmppBlock(kFailed);
}

// Clears the pointer so that the destructor does not call a stream that has gone. Only a message
// already handed over fails: an upload needs no stream yet, and a connect fetches it anew.
void QXMsgManager::xmppStreamDetached() {
  xmppStream = nullptr;
  if (phase_ == Phase::kHandedOver) executeXmppBlock(kFailed);
}

// ---- picture upload

void QXMsgManager::sendImageMessage(const qx::xmpp::Message&, const std::string& path,
                                    UploadBlock success, CodeBlock failure) {
  uploadSuccCallBack = std::move(success);
  uploadFailureCallBack = std::move(failure);
  if (!m_pListener) m_pListener = std::make_unique<QXMsgManagerUploadDataListener>();
  if (!self_) self_ = shared_from_this();
  QXFileInfo job;
  job.UpLoadMessageWithPicture(path.c_str());
  job.SetListener(m_pListener.get());
  job.SetUserData(this);
  phase_ = Phase::kUploading;
  uploadPending_ = true;  // before Append: offline answers from inside it
  // uploadJob_ identifies the job for DeleteWaiting, should the send be stopped or the manager
  // destroyed.
  QXFileUpload::GetInstance()->Append(job, &uploadJob_);
}

void QXMsgManager::doneUploadPictureSucc() {
  std::string url = QXFileUpload::GetInstance()->GetUrl();
  std::string thumb = QXFileUpload::GetInstance()->GetThumbUrl();
  // Nothing the peer could show: the local path must not go out instead.
  if (url.empty() || thumb.empty()) {
    // Called with the upload state untouched, because the failure path does the whole clean-up
    // itself.
    doneUploadPictureFailure(RESULT_FAILED);
    return;
  }
  uploadPending_ = false;
  UploadBlock block = std::move(uploadSuccCallBack);
  uploadSuccCallBack = nullptr;
  uploadFailureCallBack = nullptr;
  std::shared_ptr<QXMsgManager> hold = self_;
  if (block) block(url, thumb);
  // After a good upload the block has usually gone on to the stream; xmppCallback is then still
  // set and the manager stays.
  ReleaseIfIdle();
}

void QXMsgManager::doneUploadPictureFailure(int code) {
  uploadPending_ = false;
  CodeBlock block = std::move(uploadFailureCallBack);
  uploadFailureCallBack = nullptr;
  uploadSuccCallBack = nullptr;
  std::shared_ptr<QXMsgManager> hold = self_;
  if (block) block(code);
  ReleaseIfIdle();
}

qx::xmpp::Element QXMsgManager::packageImageXMLElement(const QXImageMessageItem* part) {
  return QXMsgPackageUtils::packageImageXMLElement(part);
}

void QXMsgManager::saveImageItem(QXBaseItem* message, const std::string& url, const std::string& thumbUrl) {
  std::shared_ptr<QXImageMessageItem> part = QXMsgBlock::sharedInstance()->imagemessage(message);
  // A part without an owner is the empty stand-by from QXMsgBlock, or belongs to no store, so
  // there is nowhere to save the addresses.
  if (!part || !part->Owner()) return;
  part->setUrl(url);
  part->setThumb_url(thumbUrl);
  std::string error;
  part->Owner()->Save(&error);  // a failed save only costs a new upload on resend
}

// Compares resolved paths, so a link inside the caches folder that leads elsewhere is judged by
// its target. Only an existing regular file passes.
bool QXMsgManager::isUploadablePath(const std::string& path) {
  if (path.empty()) return false;
  std::string caches = RealPath(QXPath(QXPath::PATH_CACHES).String().Utf8());
  std::string real = RealPath(path);
  struct stat st {};
  if (caches.empty() || real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  // The slash test rejects a neighbour with the same beginning: with caches "/a/Caches", the path
  // "/a/CachesOld/x" matches the first 9 characters but has "O" where the slash must be. The
  // length test asks for at least one character after the slash.
  return real.size() > caches.size() + 1 && real.compare(0, caches.size(), caches) == 0 &&
         real[caches.size()] == '/';
}

// ---- picture fetch

qx::ui::ImagePtr QXMsgManager::cachedImage(const std::string& url) {
  if (url.empty()) return nullptr;
  auto it = Memory().find(url);
  if (it != Memory().end()) return it->second;
  std::string file = QXWebImage::FormatFilePath(url.c_str());
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return nullptr;
  qx::ui::ImagePtr image = DecodeFile(file);
  if (image) Remember(url, image);
  return image;
}

// Files on disk stay, so cachedImage can decode them again.
void QXMsgManager::clearMemoryCache() { Memory().clear(); }

void QXMsgManager::setImageView(const std::shared_ptr<qx::ui::ImageView>& view, const std::string& url,
                                qx::ui::ImagePtr errorImage) {
  if (url.empty() || !view) return;
  if (qx::ui::ImagePtr cached = cachedImage(url)) {
    view->setImage(cached);
    return;
  }
  // Held weakly, so a download does not keep a closed screen's view alive.
  std::weak_ptr<qx::ui::ImageView> weak = view;
  downloadImageWithUrl(
      url,
      [weak](const qx::ui::ImagePtr& image) {
        if (auto v = weak.lock()) v->setImage(image);
      },
      [weak, errorImage] {
        if (auto v = weak.lock(); v && errorImage) v->setImage(errorImage);
      });
}

void QXMsgManager::setButtton(const std::shared_ptr<qx::ui::Button>& button, const std::string& url) {
  if (url.empty() || !button) return;
  if (qx::ui::ImagePtr cached = cachedImage(url)) {
    button->setImage(cached, qx::ui::StateNormal);
    return;
  }
  // A person's picture, asked for again by every build of a row (heights included): fetched
  // once through the shared loader, whose failures stand for the session.
  std::weak_ptr<qx::ui::Button> weak = button;
  QXImageLoader::Shared().Download(url, [weak, url](qx::ui::ImagePtr image) {
    if (!image) return;
    // The delivered image serves only as a sign that the download worked. The one shown comes
    // through cachedImage, which decodes it reduced and puts it in the memory cache.
    if (qx::ui::ImagePtr decoded = cachedImage(url))
      if (auto b = weak.lock()) b->setImage(decoded, qx::ui::StateNormal);
  }, true);
}

void QXMsgManager::downloadImageWithUrl(const std::string& url, ImageBlock success, NoneBlock failure) {
  downLoadFailureCallBack = std::move(failure);
  downloadImageWithUrl(url, std::move(success));
}

void QXMsgManager::downloadImageWithUrl(const std::string& url, ImageBlock download) {
  if (fetchPending_) return;  // one fetch per manager
  downLoadSuccessCallBack = std::move(download);
  fetchUrl_ = url;
  fetchPending_ = true;
  if (!self_) self_ = shared_from_this();
  webImage_ = std::make_unique<QXWebImage>(this);
  // A true return ends the fetch at once. fetchPending_ is tested again because OnFinish may have
  // ended it inside the call.
  if (webImage_->GetFromUrl(1, url.c_str()) && fetchPending_) FinishFetch(true);
}

void QXMsgManager::OnFinish(void*, int result, int) {
  // A report after the fetch has ended is ignored. RESULT_EMPTY is a failure here, unlike for
  // uploads, since there is no picture to show.
  if (fetchPending_) FinishFetch(result == RESULT_OK);
}

void QXMsgManager::FinishFetch(bool ok) {
  // Cleared before the blocks run, so a block may start the next fetch on this manager.
  fetchPending_ = false;
  qx::ui::ImagePtr image;
  if (ok && webImage_) {
    // A file that cannot be decoded leaves image null, so a completed download can still end in
    // the failure block.
    if (const char* file = webImage_->GetFilePath(fetchUrl_.c_str())) image = DecodeFile(file);
  }
  ImageBlock success = std::move(downLoadSuccessCallBack);
  NoneBlock failure = std::move(downLoadFailureCallBack);
  downLoadSuccessCallBack = nullptr;
  downLoadFailureCallBack = nullptr;
  std::shared_ptr<QXMsgManager> hold = self_;
  if (image) {
    // Stored before the block runs, because a new fetch started there would change fetchUrl_.
    Remember(fetchUrl_, image);
    if (success) success(image);
  } else if (failure) {
    failure();
  }
  ReleaseIfIdle();
}
