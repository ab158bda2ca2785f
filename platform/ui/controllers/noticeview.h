// NoticeView: the transient notice — a short text in a dark box near the middle of the
// screen that goes away by itself. One at a time: showing another removes the first at once.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace qx::ui {

class Label;

class NoticeView : public View {
 public:
  static constexpr double kDefaultDuration = 1.0;

  /// Shows `text` over `host` (the key window when null) for `duration` seconds of Clock
  /// time. Answers the notice; null when there is nowhere to show it.
  static std::shared_ptr<NoticeView> show(const std::string& text, double duration = kDefaultDuration,
                                          View* host = nullptr);
  /// The notice shown now, or null.
  static NoticeView* current();
  /// Removes the current notice at once.
  static void hideCurrent();

  explicit NoticeView(const std::string& text);
  ~NoticeView() override;
  const char* className() const override { return "NoticeView"; }
  std::string displayText() const override { return text_; }
  const std::string& text() const { return text_; }

 private:
  void remove();
  std::string text_;
  std::shared_ptr<Label> label_;
  uint64_t timer_ = 0;
};

}  // namespace qx::ui
