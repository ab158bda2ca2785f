// The input bar both comment screens show over the keyboard: the field on its rounded
// background and the send button.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace qx::ui {
class ImageView;
class TextField;
class View;
}  // namespace qx::ui

/// Made hidden or shown by the caller; `*field` receives the bar's text field and `onSend`
/// runs when the send button is tapped.
std::shared_ptr<qx::ui::ImageView> MakeCommentInputBar(const qx::ui::Rect& frame,
                                                       std::shared_ptr<qx::ui::TextField>* field,
                                                       std::function<void()> onSend);

/// Moves the bar to `y` the way the keyboard moves (0.25 s); x and size stay.
void SlideCommentBar(qx::ui::View* bar, double y);

/// Answers whether `text` may be sent; otherwise shows "commitempty" (blank text or one of the
/// placeholder texts) or `overLimitFormat` filled with the UTF-16 units past `maxChars`.
bool CommentTextSendable(const std::string& text, size_t maxChars, const std::string& overLimitFormat);
