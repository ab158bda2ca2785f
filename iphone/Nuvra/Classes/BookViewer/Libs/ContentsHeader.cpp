// ContentsHeader: frames of the contents lists' headers, per device and system.
#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsHeader.h"

#include <cstdio>

#include "platform/foundation/bundle.h"
#include "platform/foundation/preferredlanguages.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace contents {

bool IsPad() { return Device::isPad(); }
bool IsIOS7() { return Device::systemVersionNumber() >= 7; }
bool IsJapanese() { return qx::FirstPreferredLanguage() == "ja"; }
std::string Text(const char* key) { return qx::LocalizedStringOrEmpty(key); }

// Puts the page between the two localized texts without any spacing of its own, so spaces must
// come from the strings. The longest value, -9223372036854775808, takes 20 characters and a
// terminator, which fits the 24 bytes.
std::string PageText(long long page) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", page);
  return Text("STRING_PAGE_PRE") + digits + Text("STRING_PAGE_END");
}

std::shared_ptr<Label> AddHeaderTitle(View& view, const std::string& title) {
  // On a phone with system 7 the title moves down by the 20 points of the status bar and spans y
  // 20 to 65; before that it spans 0 to 45.
  Rect frame = IsPad() ? Rect(80, 0, 130, 44) : Rect(95, IsIOS7() ? 20 : 0, 130, 45);
  auto label = View::make<Label>(frame);
  label->setText(title);
  label->setTextAlignment(TextAlignment::Center);
  label->setFont(Font::boldSystemFont(17));
  label->setTextColor(Brown());
  label->setBackgroundColor(Color::clear());
  // With both side margins flexible and the width fixed, the title stays centred as the view
  // widens: in 320 points, 95 + 130 + 95.
  if (!IsPad()) label->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleBottomMargin);
  view.addSubview(label);
  return label;
}

std::shared_ptr<Button> AddHeaderButton(View& view, const Rect& frame, const std::string& title) {
  auto b = View::make<Button>(frame);
  b->setBackgroundImage(Image::named("BookView_NavigationButton.png"));
  b->setTitle(title);
  b->setTitleColor(Brown());
  b->titleLabel()->setFont(Font::boldSystemFont(12));
  view.addSubview(b);
  return b;
}

std::shared_ptr<Button> AddBackButton(View& view) {
  Rect frame(10, !IsPad() && IsIOS7() ? 28 : 8, 53, 31);
  return AddHeaderButton(view, frame, Text("STRING_BACK"));
}

Rect ListTableFrame(const Rect& bounds) {
  if (IsPad()) return Rect(0, 45, 290, 298);
  // The height taken off is the top offset plus 46 points left free at the bottom: 66 + 46 = 112.
  // A view 568 high gives a table 456 high, ending at y 522.
  if (IsIOS7()) return Rect(0, 66, bounds.width(), bounds.height() - 112);
  return Rect(0, 46, bounds.width(), bounds.height() - 92);
}

}  // namespace contents
