// UACellBackgroundView: the warm grouped-table background of the contents lists' cells, its
// corners rounded by the cell's place in its group.
#pragma once
#include "platform/ui/view.h"

class UACellBackgroundView : public qx::ui::View {
 public:
  /// Place of the cell in its group.
  enum Position { kNone = -1, kSingle = 0, kTop = 1, kBottom = 2, kMiddle = 3 };
  static constexpr double kCornerRadius = 10;

  explicit UACellBackgroundView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "UACellBackgroundView"; }

  int position() const { return position_; }
  void setPosition(int position);
  bool isSelectBackgroundView() const { return selectBackground_; }
  void setIsSelectBackgroundView(bool selected) { selectBackground_ = selected; }
  bool isOpaque() const { return false; }

  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;
  /// Adds the outline drawn for `position` in `bounds` to cr's path; false (nothing added) for
  /// a position without one.
  static bool AddOutline(cairo_t* cr, int position, const qx::ui::Rect& bounds);

 private:
  int position_ = kNone;
  bool selectBackground_ = false;
};
