// Rows are laid out as they are added; a tap counts only when the finger is lifted on the
// row it went down on, so a drag across the grid taps nothing.
#include "platform/ui/widgets/labelgrid.h"

#include <cairo.h>

#include <algorithm>

namespace qx::ui {

// Builds a table of text labels and paints its header band and rules. addRow measures the cells,
// places the labels and appends a Row, whose y and height then serve hit testing, drawing and the
// view's own height. Column widths are set once here, so a later change of the frame's width moves
// no cell. pressed_ carries the touched row from touchesBegan to touchesEnded.
LabelGrid::LabelGrid(const Rect& frame, std::vector<double> columnWidths)
    : View(frame), columns_(std::move(columnWidths)) {
  setBackgroundColor(Color::whiteColor());
  setClipsToBounds(true);
}

void LabelGrid::addRow(const std::vector<std::string>& texts, bool tappable) {
  Row row;
  row.tappable = tappable;
  row.y = rows_.empty() ? 0 : rows_.back().y + rows_.back().height;
  const Font font = Font::systemFont(kFontSize);
  double h = kMinRowHeight;
  // This pass only measures: the labels of a row share one height, so the tallest cell must be
  // known before the first label is placed.
  for (size_t c = 0; c < columns_.size(); ++c) {
    const std::string text = c < texts.size() ? texts[c] : std::string();
    // A 60 wide column leaves 52 for text; the floor of 1 keeps the width positive in columns of 8
    // or less.
    const double inner = std::max(1.0, columns_[c] - 2 * kPadding);
    h = std::max(h, font.sizeOf(text, Size(inner, 0)).height + 2 * kPadding);
  }
  double x = 0;
  for (size_t c = 0; c < columns_.size(); ++c) {
    auto l = View::make<Label>(Rect(x + kPadding, row.y + kPadding, std::max(1.0, columns_[c] - 2 * kPadding),
                                    h - 2 * kPadding));
    l->setFont(font);
    l->setNumberOfLines(0);
    l->setTextAlignment(TextAlignment::Center);
    l->setTextColor(tappable ? TappableColor() : TextColor());
    l->setText(c < texts.size() ? texts[c] : std::string());
    addSubview(l);
    row.labels.push_back(l);
    x += columns_[c];
  }
  row.height = h;
  rows_.push_back(std::move(row));
  Resize();
}

void LabelGrid::clear() {
  // The labels are also subviews, so dropping the rows alone would leave them on screen.
  for (Row& r : rows_)
    for (auto& l : r.labels) l->removeFromSuperview();
  rows_.clear();
  // A finger still down must not match a row added after the clear.
  pressed_ = -1;
  Resize();
}

bool LabelGrid::isTappable(int row) const {
  return row >= 0 && row < rowCount() && rows_[row].tappable;
}

std::string LabelGrid::text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= static_cast<int>(rows_[row].labels.size()))
    return std::string();
  return rows_[row].labels[column]->text();
}

int LabelGrid::rowAt(Point p) const {
  if (p.x < 0 || p.x >= frame().width()) return -1;
  // A row owns its top edge but not its bottom: with two rows 30 high, y = 30 is row 1.
  for (int i = 0; i < rowCount(); ++i)
    if (p.y >= rows_[i].y && p.y < rows_[i].y + rows_[i].height) return i;
  return -1;
}

void LabelGrid::touchesBegan(const Touch& t) { pressed_ = rowAt(t.locationIn(this)); }

void LabelGrid::touchesEnded(const Touch& t) {
  const int row = rowAt(t.locationIn(this));
  // Down and up outside the rows both give -1, so equality alone would not do.
  const bool same = row >= 0 && row == pressed_;
  // Reset before the delegate runs, as it may clear or refill the grid.
  pressed_ = -1;
  if (same && isTappable(row) && delegate_) delegate_->didClickLabelAtIndex(*this, row);
}

void LabelGrid::Resize() {
  Rect f = frame();
  f.size.height = rows_.empty() ? 0 : rows_.back().y + rows_.back().height;
  setFrame(f);
}

void LabelGrid::draw(cairo_t* cr, const Rect& rect) {
  View::draw(cr, rect);
  if (rows_.empty()) return;
  const double w = frame().width(), h = frame().height();
  cairo_save(cr);
  const Color header = HeaderColor();
  cairo_set_source_rgba(cr, header.r(), header.g(), header.b(), header.a());
  cairo_rectangle(cr, 0, 0, w, rows_[0].height);
  cairo_fill(cr);
  const Color line = LineColor();
  cairo_set_source_rgba(cr, line.r(), line.g(), line.b(), line.a());
  cairo_set_line_width(cr, 1);
  for (const Row& r : rows_) {
    cairo_move_to(cr, 0, r.y + 0.5);
    cairo_line_to(cr, w, r.y + 0.5);
  }
  cairo_move_to(cr, 0, h - 0.5);
  cairo_line_to(cr, w, h - 0.5);
  double x = 0;
  for (size_t c = 0; c <= columns_.size(); ++c) {
    // Keeps the outer lines whole inside the frame: columns of 100 and 100 in a width of 200 give
    // lines at 0.5, 100 and 199.5.
    const double at = std::min(std::max(x, 0.5), w - 0.5);
    cairo_move_to(cr, at, 0);
    cairo_line_to(cr, at, h);
    if (c < columns_.size()) x += columns_[c];
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace qx::ui
