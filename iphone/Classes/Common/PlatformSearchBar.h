// PlatformSearchBar: the platform's search bar as the screens were written against it: a
// background view of the class "UISearchBarBackground" and a rounded search field, with a
// cancel button on request; from system 7.0 on both sit in a content container, the bar's
// first subview. Stands in for the UI layer's own bar until it has one. Main thread only.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controllers/textfield.h"

namespace qx::ui {
class Button;
}
class PlatformSearchBar;

/// Every call is optional; the delegate is borrowed.
class PlatformSearchBarDelegate {
 public:
  virtual ~PlatformSearchBarDelegate() = default;
  virtual bool searchBarShouldBeginEditing(PlatformSearchBar& bar) { (void)bar; return true; }
  virtual void searchBarTextDidBeginEditing(PlatformSearchBar& bar) { (void)bar; }
  virtual void searchBarTextDidEndEditing(PlatformSearchBar& bar) { (void)bar; }
  /// After every change the user makes (typing, deleting, the clear button), not setText.
  virtual void searchBarTextDidChange(PlatformSearchBar& bar, const std::string& text) {
    (void)bar; (void)text;
  }
  virtual void searchBarSearchButtonClicked(PlatformSearchBar& bar) { (void)bar; }
  virtual void searchBarCancelButtonClicked(PlatformSearchBar& bar) { (void)bar; }
};

enum class SearchBarStyle { Default, Black };

class PlatformSearchBar : public qx::ui::View, private qx::ui::TextFieldDelegate {
 public:
  static constexpr const char* kBackgroundClassName = "UISearchBarBackground";
  static constexpr double kHeight = 44;
  static constexpr double kFieldHeight = 28;
  static constexpr double kCancelWidth = 60;

  explicit PlatformSearchBar(const qx::ui::Rect& frame = qx::ui::Rect());
  ~PlatformSearchBar() override;
  const char* className() const override { return "SearchBar"; }
  std::string displayText() const override { return text(); }

  const std::string& text() const;
  /// As code sets it: the delegate is not told.
  void setText(const std::string& utf8);
  const std::string& placeholder() const;
  void setPlaceholder(const std::string& utf8);
  SearchBarStyle barStyle() const { return style_; }
  void setBarStyle(SearchBarStyle s);
  /// The bar tint exists from system 7.0 on; older systems have no such setting.
  static bool offersBarTintColor();
  std::optional<qx::ui::Color> barTintColor() const { return barTint_; }
  void setBarTintColor(const qx::ui::Color& c);
  bool showsCancelButton() const { return cancel_ != nullptr; }
  void setShowsCancelButton(bool show, bool animated = false);

  void setDelegate(PlatformSearchBarDelegate* d) { delegate_ = d; }
  PlatformSearchBarDelegate* delegate() const { return delegate_; }

  qx::ui::TextField* searchField() const { return field_.get(); }
  /// Null while the cancel button is not shown.
  qx::ui::Button* cancelButton() const { return cancel_.get(); }
  /// Where the bar's own views live: the content container (7.0 on) or the bar itself.
  qx::ui::View* contentView();

  /// The field takes the keyboard; the bar itself never is the first responder.
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

  /// Keeps the width, takes the bar's height.
  qx::ui::Size sizeThatFits(qx::ui::Size size) const override;
  void layoutSubviews() override;

 private:
  void paintBackground();
  void cancelTapped();
  // TextFieldDelegate: the field's editing becomes the bar's.
  bool textFieldShouldBeginEditing(qx::ui::TextField& tf) override;
  void textFieldDidBeginEditing(qx::ui::TextField& tf) override;
  void textFieldDidEndEditing(qx::ui::TextField& tf) override;
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;

  qx::ui::ViewPtr container_;  // null before 7.0
  qx::ui::ViewPtr background_;
  std::shared_ptr<qx::ui::TextField> field_;
  std::shared_ptr<qx::ui::Button> cancel_;
  PlatformSearchBarDelegate* delegate_ = nullptr;
  std::optional<qx::ui::Color> barTint_;
  SearchBarStyle style_ = SearchBarStyle::Default;
};
