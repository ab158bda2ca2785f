// QXInfoCommentControl: the comment list of a course, courseware or news item. Partial: the
// setters its openers call and its title; the list and the sending of comments come with the
// comment screens.
#pragma once
#include <string>

#include "platform/ui/controllers/viewcontroller.h"

class TBrowserItem;

class QXInfoCommentControl : public qx::ui::ViewController {
 public:
  static constexpr size_t kMaxCourseIdBytes = 63;

  const char* className() const override { return "QXInfoCommentControl"; }
  /// The item's id (kept up to 63 bytes, whole characters) and its kind ("course" or a
  /// record's list flag).
  void setCourseID(const char* id, const char* type);
  void setCoursewareID(const char* id) { coursewareId_ = id ? id : ""; }
  /// Borrowed, not copied: the opener keeps the record alive while this screen is open.
  void setBrowserItem(TBrowserItem* item) { item_ = item; }

  const std::string& courseId() const { return courseId_; }
  const std::string& type() const { return type_; }
  const std::string& coursewareId() const { return coursewareId_; }
  TBrowserItem* browserItem() const { return item_; }

  void viewDidLoad() override;

 private:
  std::string courseId_, type_, coursewareId_;
  TBrowserItem* item_ = nullptr;
};
