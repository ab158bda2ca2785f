/*
 * Holds one process-wide text with a has-text flag and passes each newly set string to an optional
 * mirror.
 */
#include "platform/ui/pasteboard.h"

namespace qx::ui {

Pasteboard& Pasteboard::general() {
  static Pasteboard board;
  return board;
}

void Pasteboard::setString(const std::string& utf8) {
  text_ = utf8;
  has_ = true;
  if (mirror_) mirror_(text_);
}

void Pasteboard::reset() {
  text_.clear();
  has_ = false;
  mirror_ = nullptr;
}

}  // namespace qx::ui
