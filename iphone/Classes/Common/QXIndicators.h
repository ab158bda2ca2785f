// QXIndicators: the spinners and the transient notice the UI foundation shows, behind three
// small calls so the helpers read the same whichever component draws them.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace qx::ui { class View; class Window; }

enum class QXSpinnerStyle { Gray, White, WhiteLarge };

/// A stopped spinner that hides while stopped.
std::shared_ptr<qx::ui::View> QXMakeSpinner(QXSpinnerStyle style, const qx::ui::Rect& frame);
void QXStartSpinner(qx::ui::View* spinner);
void QXStopSpinner(qx::ui::View* spinner);
bool QXSpinnerIsAnimating(const qx::ui::View* spinner);

/// Shows `text` in a notice over `window` and hides it after `seconds`. Answers the notice;
/// it removes itself from the window when it hides.
std::shared_ptr<qx::ui::View> QXShowNotice(qx::ui::Window* window, const std::string& text,
                                           double seconds);
/// Removes a notice at once (the next one replaces it).
void QXHideNotice(qx::ui::View* notice);
/// The caption of a notice.
std::string QXNoticeText(const qx::ui::View* notice);
