// The picture preview: the image fitted above the bottom 64 points, "发送" on the right.
#include "iphone/Interaction/interact/SingleChat/QXImagePreviewViewController.h"

#include "iphone/Interaction/QXChatShell.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/imageview.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

// Builds the preview once the view loads and, when the send button is tapped, closes the
// surrounding navigation controller before telling the delegate. selectedImage has to be set
// before the view loads, because the image view takes it only here, while buttonPressed later
// reads the same field again.
void QXImagePreviewViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgb255(236, 238, 238));
  Rect r = view()->bounds();
  r.size.height -= 64;
  imageview = View::make<ImageView>(r);
  imageview->setContentMode(ContentMode::ScaleAspectFit);
  imageview->setImage(selectedImage);
  view()->addSubview(imageview);

  sendButton = std::make_shared<Button>(Rect(0, 0, 40, 44));
  sendButton->setTitle("发送");
  sendButton->setTitleColor(Color::rgb255(200, 20, 46));
  sendButton->setTitleColor(Color::black(), StateHighlighted);
  sendButton->titleLabel()->setFont(Font::boldSystemFont(18));
  // The controller owns the button, so a strong capture in the button's action would keep both
  // alive for good. The weak one is locked at each tap.
  std::weak_ptr<ViewController> weak = weak_from_this();
  sendButton->addTarget(this, TouchUpInside, [weak](Control&) {
    if (auto self = std::static_pointer_cast<QXImagePreviewViewController>(weak.lock()))
      self->buttonPressed();
  });
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(sendButton));
}

void QXImagePreviewViewController::buttonPressed() {
  if (Device::systemVersionNumber() >= 7.0)
    if (Window* window = QXChatShell::Window()) window->setTintColor(Color::rgb255(26, 108, 195));
  NavigationController* picker = navigationController();
  // The preview stays alive until the picker has gone.
  auto self = std::static_pointer_cast<QXImagePreviewViewController>(shared_from_this());
  // Runs as the dismissal's completion, or at once when no navigation controller surrounds the
  // preview. A delegate that has gone is skipped.
  auto report = [self] {
    if (auto d = self->delegate.lock()) d->didSendMessage(self->selectedImage);
  };
  if (picker)
    picker->dismissViewController(true, report);
  else
    report();
}
