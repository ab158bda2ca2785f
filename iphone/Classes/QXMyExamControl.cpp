// The my-exams list view: a grey page until its list arrives.
#include "iphone/Classes/QXMyExamControl.h"

using namespace qx::ui;

QXMyExamControl::QXMyExamControl(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgb255(247, 247, 247));
}

void QXMyExamControl::startFlash() { ++flashCount; }

void QXMyExamControl::willRershTableListView() { ++reloadCount; }
