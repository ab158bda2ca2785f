// The comment list's setters and title.
#include "iphone/Classes/QXInfoCommentControl.h"

#include "libs/tools/qxstring.h"

void QXInfoCommentControl::setCourseID(const char* id, const char* type) {
  char buf[kMaxCourseIdBytes + 1] = {};
  utf8ncpy(buf, id, kMaxCourseIdBytes);
  courseId_ = buf;
  type_ = type ? type : "";
}

void QXInfoCommentControl::viewDidLoad() {
  view()->setBackgroundColor(qx::ui::Color::whiteColor());
  navigationItem().setTitle(title());
}
