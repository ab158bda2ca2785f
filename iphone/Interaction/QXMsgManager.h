// QXMsgManager: sends one stored chat message over the application's XMPP stream and records
// its outcome in the store (1 sent, -1 failed); a picture is uploaded first and goes out as
// its links. Also fetches chat pictures by address through a cache. Made per use; it keeps
// itself alive until its send or fetch has ended.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "libs/business_model/qxhandler.h"
#include "libs/network/qxwebimage.h"
#include "platform/ui/button.h"
#include "platform/ui/imageview.h"

class QXMsgManager;

/// The manager's upload listener; user data is the manager.
class QXMsgManagerUploadDataListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

/// Main thread only. The handler a manager was made on outlives it.
///
/// A send, from sendMessage until its one completion:
///   preparing --picture without links--> uploading --links--> (transport)
///   (transport): no network -> -1; stream up -> handed over; else connecting --up--> handed over
///   handed over --the stream's sent / failed event for this message's id--> 1 / -1
/// "stop send" fails what has not been handed over yet (a waiting upload is taken out of the
/// queue, a connect waiter forgotten, an upload already under way is not sent on); a message
/// already handed over waits for its own event.
class QXMsgManager : public IMXmppStreamDelegate,
                     public IMGetImageListener,
                     public std::enable_shared_from_this<QXMsgManager> {
 public:
  using StateBlock = std::function<void(int state)>;
  using UploadBlock = std::function<void(const std::string& url, const std::string& thumbUrl)>;
  using CodeBlock = std::function<void(int code)>;
  using ImageBlock = std::function<void(const qx::ui::ImagePtr& image)>;
  using NoneBlock = std::function<void()>;

  static constexpr int kSending = 0;
  static constexpr int kSent = 1;
  static constexpr int kFailed = -1;
  static constexpr const char* kStopSend = "stop send";

  /// A new manager on the application's stream (or on `handler`'s).
  static std::shared_ptr<QXMsgManager> manager(QXXmppHandler* handler = nullptr);
  ~QXMsgManager() override;
  QXMsgManager(const QXMsgManager&) = delete;
  QXMsgManager& operator=(const QXMsgManager&) = delete;

  void sendMessage(QXBaseItem* message) { sendMessage(message, nullptr); }
  /// `completion` runs once, after the store holds the final state. One send per manager: a
  /// second call while one is pending does nothing.
  void sendMessage(QXBaseItem* message, StateBlock completion);
  /// Back to 0 (sending), saved, and sent again; a picture whose links are stored is not
  /// uploaded again.
  void sendErroredMessage(QXBaseItem* message);
  /// The send itself: `listener` becomes the pending completion.
  void sendMessage(const qx::xmpp::Message& xmpp, StateBlock listener, QXBaseItem* item);
  /// The transport step (after any upload).
  void sendXmppMessage(const qx::xmpp::Message& xmpp);
  /// Completes the pending send with `state`, once; later calls do nothing.
  void executeXmppBlock(int state);
  /// Uploads the picture at `path` (command 803) for this send.
  void sendImageMessage(const qx::xmpp::Message& xmpp, const std::string& path,
                        UploadBlock success, CodeBlock failure);
  void doneUploadPictureSucc();
  void doneUploadPictureFailure(int code);

  static qx::xmpp::Element packageImageXMLElement(const QXImageMessageItem* part);
  /// Stores the links in the message's picture part; a failed save is ignored.
  static void saveImageItem(QXBaseItem* message, const std::string& url, const std::string& thumbUrl);

  /// Nothing for an empty address; a cached picture at once; else fetched, with `errorImage`
  /// (when given) shown if the fetch fails. Views are not kept alive by the fetch.
  void setImageView(const std::shared_ptr<qx::ui::ImageView>& view, const std::string& url,
                    qx::ui::ImagePtr errorImage);
  /// The same for a button's normal-state image; a failed fetch leaves it unchanged.
  void setButtton(const std::shared_ptr<qx::ui::Button>& button, const std::string& url);
  void downloadImageWithUrl(const std::string& url, ImageBlock download);
  void downloadImageWithUrl(const std::string& url, ImageBlock success, NoneBlock failure);
  /// The cached picture of an address (memory, then the cache file), or null.
  static qx::ui::ImagePtr cachedImage(const std::string& url);
  /// Drops the in-memory pictures (tests, memory warnings).
  static void clearMemoryCache();

  /// The file is one the user's own picture message may upload: a regular file inside the
  /// caches folder.
  static bool isUploadablePath(const std::string& path);

  /// True while a send waits for its completion.
  bool isSending() const { return static_cast<bool>(xmppCallback); }

 private:
  enum class Phase { kIdle, kPreparing, kUploading, kConnecting, kHandedOver, kDone };
  /// Where the stored message is: found again on use, so a store closed meanwhile (another
  /// user signed in) is never written.
  struct MsgRef {
    const qx::store::EntityDesc* entity = nullptr;
    int64_t id = 0;
    std::string storePath;
  };

  explicit QXMsgManager(QXXmppHandler* handler);
  static MsgRef RefOf(QXBaseItem* message);
  static QXBaseItem* Resolve(const MsgRef& ref);
  void HandOver(const qx::xmpp::Message& xmpp);
  void OnStopSend();
  void FinishFetch(bool ok);
  /// Lets the manager go on the next loop turn once nothing of it is pending.
  void ReleaseIfIdle();

  // IMXmppStreamDelegate
  void xmppStreamDidSendMessage(const std::string& id) override;
  void xmppStreamDidFailToSendMessage(const std::string& id) override;
  /// An error answering the message handed over: the server took it and bounced it.
  void xmppStreamDidReceiveMessage(const qx::xmpp::Message& message) override;
  void xmppStreamDetached() override;
  // IMGetImageListener
  void OnFinish(void* userData, int result, int id) override;

  QXXmppHandler* handler_;
  XMPPStream* xmppStream = nullptr;  // borrowed from the handler; null once detached
  StateBlock completion;
  StateBlock xmppCallback;
  UploadBlock uploadSuccCallBack;
  CodeBlock uploadFailureCallBack;
  ImageBlock downLoadSuccessCallBack;
  NoneBlock downLoadFailureCallBack;
  std::unique_ptr<QXMsgManagerUploadDataListener> m_pListener;

  Phase phase_ = Phase::kIdle;
  std::string sentId_;       // the stanza handed over
  std::string sentTo_;       // its addressee, bare: the only one whose error bounces it
  unsigned uploadJob_ = 0;   // the queue's id of our upload
  bool uploadPending_ = false;
  unsigned connectToken_ = 0;  // a connect waiter counts only while this is unchanged
  bool observing_ = false;
  std::unique_ptr<QXWebImage> webImage_;
  std::string fetchUrl_;
  bool fetchPending_ = false;
  std::shared_ptr<QXMsgManager> self_;
};
