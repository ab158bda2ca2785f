// LPanelTableview: one panel for the process; its rows are buttons so a tap selects at once.
#include "iphone/Classes/LPanelTableview.h"

#include <mutex>

#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

// Shows a list of titles as buttons in a table that the panel itself feeds. Setting the titles or
// pressing a row changes the stored state and reloads the table, and the reload builds the buttons
// anew with the selected look taken from selected_. A tap runs through pressCell, which ends by
// posting the notice.
LPanelTableview* LPanelTableview::sharedLpanel() {
  static std::once_flag once;
  static std::shared_ptr<LPanelTableview>* panel = nullptr;
  std::call_once(once, [] {
    const Rect screen = Screen::bounds();
    panel = new std::shared_ptr<LPanelTableview>(View::make<LPanelTableview>(Rect(0, 10, screen.width(), screen.height())));
  });
  return panel->get();
}

LPanelTableview::LPanelTableview(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::pattern(Image::named("back_nodata")));
  table_ = View::make<TableView>(Rect(0, 0, frame.width(), frame.height()));
  table_->setBackgroundColor(Color::pattern(Image::named("back_nodata")));
  table_->setSeparatorColor(Color::clear());
  table_->setDataSource(this);
  table_->setDelegate(this);
  addSubview(table_);
}

// The selected row number is kept: with row 4 selected, a new list of three titles shows no row as
// selected until one is pressed.
void LPanelTableview::setDataArray(std::vector<std::string> titles) {
  dataArray_ = std::move(titles);
  table_->reloadData();
}

void LPanelTableview::pressCell(int row) {
  if (row < 0 || row >= static_cast<int>(dataArray_.size())) return;
  // State and table change before the post, so an observer that calls selected() already gets the
  // new row.
  selected_ = row;
  table_->reloadData();
  qx::NotificationCenter::Default().Post(kNotice, this, {{kRowKey, std::to_string(row)}});
}

int LPanelTableview::numberOfRowsInSection(TableView&, int) { return static_cast<int>(dataArray_.size()); }

double LPanelTableview::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

TableViewCellPtr LPanelTableview::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  static constexpr const char* kId = "CustomCellIdentifier";
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kId);
  if (!cell) cell = View::make<TableViewCell>(TableViewCellStyle::Default, kId);
  // A reused cell still holds its earlier button, which would stay under the new one. The loop
  // walks a copy because each removal changes the cell's own list.
  for (const ViewPtr& v : std::vector<ViewPtr>(cell->contentView()->subviews())) v->removeFromSuperview();
  auto b = std::make_shared<Button>(Rect(0, 0, 320, kRowHeight), ButtonType::Custom);
  b->setContentHorizontalAlignment(ContentHAlign::Left);
  b->setContentEdgeInsets(EdgeInsets(0, 10, 0, 0));
  b->setBackgroundImage(Image::named("back_normal"), StateNormal);
  b->setBackgroundImage(Image::named("back_sel"), StateSelected);
  b->setBackgroundImage(Image::named("back_sel"), StateHighlighted);
  b->setTitleColor(Color::black(), StateNormal);
  b->setTitleColor(Color::black(), StateHighlighted);
  b->setTitleColor(Color::rgb255(27, 109, 179), StateSelected);
  b->titleLabel()->setFont(Font::systemFont(17));
  const int row = ip.row;
  b->setTitle(row < static_cast<int>(dataArray_.size()) ? dataArray_[row] : "", StateNormal);
  b->setSelected(row == selected_);
  // The row is captured by value, so the button keeps reporting the row it was built for.
  b->addAction(TouchUpInside, [this, row](Control&) { pressCell(row); });
  cell->contentView()->addSubview(b);
  return cell;
}
