// QXInteractViewController: the conversation list, the "interaction" tab and the home tab's
// "interact" shortcut. Partial: its class, its title, the stream it listens to and the item
// it is asked to share; the conversations come with the chat screens.
#pragma once
#include <memory>

#include "iphone/Interaction/QXXmppHandler.h"
#include "platform/ui/controllers/viewcontroller.h"

class TBrowserItem;

class QXInteractViewController : public qx::ui::ViewController, public IMXmppStreamDelegate {
 public:
  QXInteractViewController();
  ~QXInteractViewController() override;
  const char* className() const override { return "QXInteractViewController"; }
  /// Listens to `stream` (borrowed; null: to none), leaving the one it listened to.
  void setXmppStream(XMPPStream* stream);
  XMPPStream* xmppStream() const { return stream_; }
  void xmppStreamDetached() override { stream_ = nullptr; }

  /// Share mode: keeps its own copy of `item` (the opener's may go first) to send into the
  /// conversation the user picks. Null leaves share mode.
  void initWithTBrowserItem(const TBrowserItem* item);
  const TBrowserItem* sharedItem() const { return shared_.get(); }
  /// Pushed from the player or a content page rather than presented.
  void setIsPlayAndNewsPush(bool pushed) { playAndNewsPush_ = pushed; }
  bool isPlayAndNewsPush() const { return playAndNewsPush_; }

 private:
  XMPPStream* stream_ = nullptr;
  std::unique_ptr<TBrowserItem> shared_;
  bool playAndNewsPush_ = false;
};
