// FLXFluidTextView: a text input that grows with its text between a smallest and a largest
// number of lines (the chat screen's message box, 1 to 3 lines). It works out the heights
// those lines need, announces every change of its content size and keeps the caret in view
// when typing at the end; sizing the box is its owner's job.
#pragma once
#include <memory>

#include "platform/ui/controllers/textfield.h"

/// The slot through which the owner sets the box's height; the view only stores it.
struct FLXHeightConstraint {
  double constant = 0;
};

class FLXFluidTextView : public qx::ui::TextView {
 public:
  /// Posted through the default notification centre with the view as its object.
  static constexpr const char* kHeightConstraintDidChangeNotification =
      "FLXFluidTextViewHeightConstraintDidChangeNotification";

  explicit FLXFluidTextView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "FLXFluidTextView"; }

  /// Setting a number of lines computes its height from the font and insets in force now;
  /// set the font and insets first.
  unsigned maximumNumberOfLines() const { return maxLines_; }
  void setMaximumNumberOfLines(unsigned n);
  unsigned minimumNumberOfLines() const { return minLines_; }
  void setMinimumNumberOfLines(unsigned n);
  unsigned maximumHeight() const { return maxHeight_; }
  void setMaximumHeight(unsigned h) { maxHeight_ = h; }
  unsigned minimumHeight() const { return minHeight_; }
  void setMinimumHeight(unsigned h) { minHeight_ = h; }
  const std::shared_ptr<FLXHeightConstraint>& heightConstraint() const { return heightConstraint_; }
  void setHeightConstraint(std::shared_ptr<FLXHeightConstraint> c) { heightConstraint_ = std::move(c); }

  /// Line height × n plus the vertical padding, rounded up to a whole point.
  unsigned heightForNumberOfLines(unsigned n) const;
  /// The text's vertical inset inside the view (top + bottom).
  static double padding(const qx::ui::TextView& tv);

  /// Stores the size, then, when there is text, announces it and, when the content is taller
  /// than the view and the caret is at the end, scrolls the content's bottom into view.
  void setContentSize(qx::ui::Size size);

  // The text view lays out its text without asking us; every way the text changes is
  // followed here so that a new content size is never missed.
  void setText(const std::string& utf8);
  void insertText(const std::string& utf8) override;
  void deleteBackward() override;
  void returnKey() override;

 private:
  void contentSizeMayHaveChanged();
  void contentSizeChanged();
  std::shared_ptr<FLXHeightConstraint> heightConstraint_;
  qx::ui::Size seen_;
  unsigned maxLines_ = 0, minLines_ = 0;
  unsigned maxHeight_ = 0, minHeight_ = 0;
};
