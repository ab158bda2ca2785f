#include "NuvraKit/Source/Scene/DocController/QXKSelectionController.h"

void QXKSelectionController::removeAllObject() {
  highlighted_.clear();
  bEnableDeleting = false;
}

void QXKSelectionController::highlightPosition(const QXKDictionary& position) {
  highlighted_ = position;
}
