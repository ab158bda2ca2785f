// The practice list view: a grey page until its list arrives.
#include "iphone/Classes/QXPracticeControl.h"

using namespace qx::ui;

QXPracticeControl::QXPracticeControl(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgb255(247, 247, 247));
}

void QXPracticeControl::startFlash() { ++flashCount; }

void QXPracticeControl::willRershTableListView() { ++reloadCount; }
