// PopupMenu: a short list of actions that drops from an anchor rectangle of a host view, each
// row an image and a title. It can be turned with the screen it belongs to (a landscape
// screen shown turned on a portrait window), so it reads the same way as that screen. A tap
// outside the list closes it; a tap on a row closes it and then runs the row's action.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace qx::ui {

struct PopupMenuItem {
  std::string title;
  ImagePtr image;  // may be null
  std::function<void()> action;
};

class PopupMenu : public View {
 public:
  static constexpr double kRowHeight = 44;
  static constexpr double kWidth = 150;

  /// Shows the items over `host`, below `anchor` (host coordinates, as the host is drawn
  /// unturned); `rotation` turns the menu's layer about the host's centre, and the anchor is
  /// taken into that turned layer. Answers the menu, or null without a host or items.
  static std::shared_ptr<PopupMenu> show(View* host, const Rect& anchor, const AffineTransform& rotation,
                                         std::vector<PopupMenuItem> items);
  /// The menu shown now, or null.
  static PopupMenu* current();

  PopupMenu();
  ~PopupMenu() override;
  const char* className() const override { return "PopupMenu"; }

  /// Closes without running any action.
  void dismiss();
  /// The list panel (its rows are the buttons, titled with the items' titles).
  View* panel() const { return panel_.get(); }

  void touchesEnded(const Touch& t) override;

 private:
  void choose(size_t index);
  std::vector<PopupMenuItem> items_;
  ViewPtr panel_;
};

}  // namespace qx::ui
