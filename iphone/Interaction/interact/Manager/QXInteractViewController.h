// QXInteractViewController: the conversation list, the "interaction" tab and the home tab's
// "interact" shortcut. Partial: its class, its title and the stream it listens to; the
// conversations come with the chat screens.
#pragma once
#include "iphone/Interaction/QXXmppHandler.h"
#include "platform/ui/controllers/viewcontroller.h"

class QXInteractViewController : public qx::ui::ViewController, public IMXmppStreamDelegate {
 public:
  ~QXInteractViewController() override;
  const char* className() const override { return "QXInteractViewController"; }
  /// Listens to `stream` (borrowed; null: to none), leaving the one it listened to.
  void setXmppStream(XMPPStream* stream);
  XMPPStream* xmppStream() const { return stream_; }
  void xmppStreamDetached() override { stream_ = nullptr; }

 private:
  XMPPStream* stream_ = nullptr;
};
