// KVButton: a custom-type button with a value attached.
#include "iphone/Nuvra/Classes/Base/KVButton.h"

KVButton::KVButton(const qx::ui::Rect& frame) : Button(frame, qx::ui::ButtonType::Custom) {}
