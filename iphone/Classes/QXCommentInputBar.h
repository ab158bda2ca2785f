// The input bar both comment screens show over the keyboard: the field on its rounded
// background and the send button.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/geometry.h"

namespace qx::ui {
class ImageView;
class TextField;
}  // namespace qx::ui

/// Made hidden or shown by the caller; `*field` receives the bar's text field and `onSend`
/// runs when the send button is tapped.
std::shared_ptr<qx::ui::ImageView> MakeCommentInputBar(const qx::ui::Rect& frame,
                                                       std::shared_ptr<qx::ui::TextField>* field,
                                                       std::function<void()> onSend);
