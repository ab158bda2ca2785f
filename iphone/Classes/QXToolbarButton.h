// The answering screens' toolbar button: a localized title over a picture, grey at rest and
// blue while pressed, so the question screens look alike.
#pragma once
#include <memory>

#include "iphone/Classes/ComplexButton.h"

/// `title` is a strings-table key (null for a picture only); `normal` and `pressed` are image
/// names.
std::shared_ptr<ComplexButton> MakeToolbarButton(const qx::ui::Rect& frame, const char* title,
                                                 const char* normal, const char* pressed);
