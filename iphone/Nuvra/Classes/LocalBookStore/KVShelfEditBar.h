// KVShelfEditBar: the edit bar the shelf and the category manager slide up from the bottom
// while editing: a light strip with a top line and a red delete button.
#pragma once
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/view.h"

namespace kvshelf {

/// The height of the window holding screen's view; the main window's before it is shown.
double WindowHeight(qx::ui::ViewController& screen);
/// The bar, placed just below a window of height windowHeight until it slides in.
std::shared_ptr<qx::ui::View> MakeEditBar(double windowHeight);
/// The bar's red "删除" button; it reports nothing until the caller adds a target.
std::shared_ptr<qx::ui::Button> MakeDeleteButton(const qx::ui::Rect& frame);
/// Animates the bar into view above the tab bar, or back out of sight.
void SlideEditBar(const std::shared_ptr<qx::ui::View>& bar, double windowHeight, bool show);

}  // namespace kvshelf
