// QXSearchBar: the platform background is found by its class name and removed; a grey view
// goes under everything in its place: in the content container from system 7.0 on (which
// QXSearchDisplayController later stretches under the status bar), in the bar itself before.
#include "iphone/Classes/Common/QXSearchBar.h"

#include "platform/foundation/bundle.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

void RemoveFirstOfClass(View* parent, const char* cls) {
  for (const ViewPtr& v : parent->subviews()) {
    if (std::string(v->className()) == cls) {
      v->removeFromSuperview();
      return;
    }
  }
}

}  // namespace

Color QXSearchBar::BackgroundGrey() { return Color::rgb255(223, 226, 227); }
Color QXSearchBar::TintColor() { return Color::rgb255(223, 46, 227, 0.8); }

QXSearchBar::QXSearchBar(const Rect& frame) : PlatformSearchBar(frame) {
  setPlaceholder(qx::LocalizedString("search"));
  setBarStyle(SearchBarStyle::Default);
  setBackgroundColor(Color::clear());
  if (offersBarTintColor()) setBarTintColor(TintColor());
  sizeToFit();
  if (Device::systemVersionNumber() >= 7.0 && !subviews().empty()) {
    View* container = subviews().front().get();
    auto grey = View::make<View>(container->bounds());
    grey->setBackgroundColor(BackgroundGrey());
    grey->setOpaque(true);
    container->insertSubview(grey, 0);
    RemoveFirstOfClass(container, kBackgroundClassName);
  } else {
    auto grey = View::make<View>(Rect(-1, 0, 322, 44));
    grey->setBackgroundColor(BackgroundGrey());
    grey->setOpaque(true);
    insertSubview(grey, 0);
    RemoveFirstOfClass(this, kBackgroundClassName);
  }
}
