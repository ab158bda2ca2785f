// LabelGrid: texts in rows and fixed columns, each row as high as its tallest wrapped text.
// The grid grows (or shrinks) to the height of its rows and reports a tap on a row that was
// added as tappable, the first row counting as 0. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace qx::ui {

class LabelGrid;

class LabelGridDelegate {
 public:
  virtual ~LabelGridDelegate() = default;
  virtual void didClickLabelAtIndex(LabelGrid& grid, int row) = 0;
};

class LabelGrid : public View {
 public:
  static constexpr double kMinRowHeight = 30;
  static constexpr double kPadding = 4;  // around a cell's text
  static constexpr double kFontSize = 12;

  LabelGrid(const Rect& frame, std::vector<double> columnWidths);
  const char* className() const override { return "LabelGrid"; }

  void setDelegate(LabelGridDelegate* d) { delegate_ = d; }  // borrowed
  /// Appends a row; missing texts leave their columns empty, extra ones are dropped.
  void addRow(const std::vector<std::string>& texts, bool tappable);
  /// Removes every row; the grid is then 0 high.
  void clear();
  int rowCount() const { return static_cast<int>(rows_.size()); }
  bool isTappable(int row) const;
  std::string text(int row, int column) const;
  /// The row under a point of the grid's bounds; -1 outside every row.
  int rowAt(Point p) const;

  void touchesBegan(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void draw(cairo_t* cr, const Rect& rect) override;

  static Color LineColor() { return Color::hex(0xDDDDDD); }
  static Color HeaderColor() { return Color::hex(0xF5F5F5); }
  static Color TextColor() { return Color::hex(0x585858); }
  static Color TappableColor() { return Color::hex(0x2A6EBB); }

 private:
  struct Row {
    std::vector<std::shared_ptr<Label>> labels;
    double y = 0, height = 0;
    bool tappable = false;
  };
  void Resize();

  std::vector<double> columns_;
  std::vector<Row> rows_;
  LabelGridDelegate* delegate_ = nullptr;
  int pressed_ = -1;
};

}  // namespace qx::ui
