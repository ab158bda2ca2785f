// QXSubscribeView: the column subscription panel the learning tab drops under its strip:
// one 80 x 28 button per column offered for subscription, red while the strip shows it and
// grey while it does not. A tap stores the choice at once; the last shown column cannot be
// turned off. The panel never touches the strip: its owner rebuilds that on closing.
// Main thread only.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/imageview.h"
#include "platform/ui/scrollview.h"

class QXCategoryItem;

class QXSubscribeView : public qx::ui::View {
 public:
  /// Builds the buttons once from the category's children (borrowed; must outlive the panel).
  QXSubscribeView(const qx::ui::Rect& frame, QXCategoryItem* category);
  /// An empty panel.
  explicit QXSubscribeView(const qx::ui::Rect& frame);
  const char* className() const override { return "QXSubscribeView"; }

  /// The panel's frame, with the content area filling it (the owner animates this).
  void setQXSubscribeViewFrame(const qx::ui::Rect& frame);
  /// Turns the button's column on or off and stores it; refuses to leave no column shown.
  void seletCategory(qx::ui::Button& sender);

  /// The children that get buttons: those offered for subscription, in order, up to and
  /// including the first divider. The count and the buttons come from this one list.
  static std::vector<QXCategoryItem*> OfferedColumns(const QXCategoryItem& category);
  static qx::ui::Color SubscribedColor();
  static qx::ui::Color UnsubscribedColor();

  qx::ui::ScrollView* blankView() const { return _blankView.get(); }
  qx::ui::ImageView* background() const { return background_.get(); }
  const std::vector<qx::ui::Button*>& buttons() const { return buttons_; }
  QXCategoryItem* columnOf(const qx::ui::Button& b) const;

  static constexpr double kButtonWidth = 80, kButtonHeight = 28;
  static constexpr double kMargin = 20;  // at the sides and between buttons
  static constexpr double kRowGap = 10;

 private:
  void createUI(QXCategoryItem* category);
  std::shared_ptr<qx::ui::Button> getbtn(const std::string& title, QXCategoryItem* child,
                                         signed char subscribe);

  std::shared_ptr<qx::ui::ScrollView> _blankView;
  QXCategoryItem* categoryItem = nullptr;
  std::shared_ptr<qx::ui::ImageView> background_;
  std::vector<qx::ui::Button*> buttons_;
  std::map<const qx::ui::Button*, QXCategoryItem*> columns_;
};
