// The shared search pieces of the address book and the expert picker.
#include "iphone/Classes/QXSearchCover.h"

#include "platform/foundation/bundle.h"

using namespace qx::ui;

namespace QXSearchCover {

// Unlike MakeCover, this adds the field to no view; the caller places it.
std::shared_ptr<TextField> MakeField(const Rect& frame, TextFieldDelegate* delegate) {
  auto field = View::make<TextField>(frame);
  field->setBackgroundColor(Color::clear());
  field->setFont(Font::systemFont(16));
  field->setReturnKeyType(ReturnKeyType::Done);
  field->setPlaceholder(qx::LocalizedString("keyword"));
  field->setDelegate(delegate);
  return field;
}

std::shared_ptr<Button> MakeCover(View* root, const Rect& frame, std::function<void()> tapped) {
  auto cover = Button::withType(ButtonType::Custom);
  cover->setFrame(frame);
  cover->setBackgroundColor(Color::clear());
  // The callback lives as long as the button's action, so what it captures must stay valid that
  // long. It must not be empty, as calling an empty function throws.
  cover->addAction(TouchUpInside, [tapped = std::move(tapped)](Control&) { tapped(); });
  // It starts hidden so that the list gets its touches until the caller shows the cover.
  cover->setHidden(true);
  root->addSubview(cover);
  return cover;
}

}  // namespace QXSearchCover
