// QXImagePreviewViewController: a picture picked for the chat, shown before it is sent, with
// "发送" in the navigation bar. Sending closes the navigation controller that holds the
// preview (the picker) and then hands the very picture shown to the delegate; going back
// reports nothing.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/image.h"

namespace qx::ui { class ImageView; }

/// Told once, after the picker has closed.
class QXChatMessageDelegate {
 public:
  virtual ~QXChatMessageDelegate() = default;
  virtual void didSendMessage(const qx::ui::ImagePtr& image) = 0;
};

class QXImagePreviewViewController : public QXViewController {
 public:
  const char* className() const override { return "QXImagePreviewViewController"; }
  void viewDidLoad() override;
  /// The send action.
  void buttonPressed();

  qx::ui::ImagePtr selectedImage;
  std::shared_ptr<qx::ui::ImageView> imageview;
  std::shared_ptr<qx::ui::Button> sendButton;
  /// Borrowed; held weakly so a chat that went first is not called.
  std::weak_ptr<QXChatMessageDelegate> delegate;
};
