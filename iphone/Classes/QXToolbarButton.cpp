// The answering screens' shared toolbar button.
#include "iphone/Classes/QXToolbarButton.h"

#include "platform/foundation/bundle.h"
#include "platform/ui/image.h"

using namespace qx::ui;

// Builds a ComplexButton with separate title colours and pictures for the normal and highlighted
// states; a null title skips only the localized lookup, and the colours and pictures are set
// either way.
std::shared_ptr<ComplexButton> MakeToolbarButton(const Rect& frame, const char* title,
                                                 const char* normal, const char* pressed) {
  auto b = View::make<ComplexButton>(frame);
  if (title) b->setTitle(qx::LocalizedString(title));
  b->setTitleColor(Color::gray());
  b->setTitleColor(Color::rgb255(6, 92, 198), StateHighlighted);
  b->setImage(Image::named(normal));
  b->setImage(Image::named(pressed), StateHighlighted);
  return b;
}
