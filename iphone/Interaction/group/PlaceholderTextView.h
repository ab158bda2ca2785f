// PlaceholderTextView: a text view that shows a grey placeholder as its content while empty.
// Whether the placeholder is showing is a flag of its own, so a user who types the very
// placeholder text has typed something.
#pragma once
#include <string>

#include "iphone/Classes/Common/QXTextView.h"

class PlaceholderTextView : public QXTextView {
 public:
  using QXTextView::QXTextView;
  const char* className() const override { return "PlaceholderTextView"; }

  /// Stores the text and shows it, grey.
  void setPlaceholder(const std::string& text) {
    placeholder = text;
    showPlaceholder();
  }
  void showPlaceholder() {
    qx::ui::TextView::setText(placeholder);
    setTextColor(PlaceholderColor());
    showingPlaceholder = true;
  }
  /// Empties the content for typing, black.
  void hidePlaceholder() {
    qx::ui::TextView::setText("");
    setTextColor(qx::ui::Color::black());
    showingPlaceholder = false;
  }
  /// What the user typed: empty while the placeholder shows.
  std::string content() const { return showingPlaceholder ? std::string() : text(); }

  static qx::ui::Color PlaceholderColor() { return qx::ui::Color::rgb255(207, 207, 207); }

  std::string placeholder;
  bool showingPlaceholder = false;
};
