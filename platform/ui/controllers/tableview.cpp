// Table layout and cell recycling. reloadData measures every section once (heights from the
// delegate, or the defaults) into a geometry table; tile() then keeps exactly the rows that
// intersect the bounds (the content offset and size) as cells, asking the data source only
// for rows coming into view and pooling those that leave. Plain tables pin the header of
// the section at the top while its rows scroll under it.
#include "platform/ui/controllers/tableview.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/ui/controllers/visiblecells.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

namespace qx::ui {

namespace {

const Color kGroupedBackground = Color::rgba(0.937, 0.937, 0.957);
const Color kSelectedGray = Color::rgba(0.85, 0.85, 0.85);
// Left room made while the edit control shows: the control sits at x 8 and is 22 wide, and 8 more
// points separate it from the content, 8 + 22 + 8 = 38.
const double kEditInset = 38;
const double kDeleteWidth = 82;

/// A section header's or footer's height: the delegate's, else the table's, else that of the
/// view the delegate would give (22 when it has none), else the standard one for the style.
template <typename ViewOf>
double SectionEdgeHeight(double asked, double tableDefault, ViewOf viewOf, double standard) {
  // A negative height means "not given", at the delegate's level and at the table's. Zero is a
  // real answer and hides the edge. The view is requested just for its height when both are
  // negative, so the delegate may be asked for a view that is then thrown away; makeHeaderView
  // asks again when the edge comes on screen.
  if (asked < 0) asked = tableDefault;
  if (asked >= 0) return asked;
  if (ViewPtr v = viewOf()) return v->frame().height() > 0 ? v->frame().height() : 22;
  return standard;
}

/// The disclosure chevron or the check mark at a cell's right edge.
class AccessoryIndicator : public View {
 public:
  explicit AccessoryIndicator(TableViewCellAccessory type) : View(Rect(0, 0, 20, 20)), type_(type) {
    setBackgroundColor(Color::clear());
    // Without interaction a touch on the mark belongs to the cell, so tapping the chevron selects
    // the row like a tap anywhere else on it.
    setUserInteractionEnabled(false);
  }
  const char* className() const override { return "AccessoryIndicator"; }
  void draw(cairo_t* cr, const Rect&) override {
    Rect b = bounds();
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // setAccessoryType handles None and the detail button itself, so whatever type arrives here
    // other than Checkmark is drawn as a chevron. In the 20-point box the chevron runs (7,4),
    // (13,10), (7,16).
    if (type_ == TableViewCellAccessory::Checkmark) {
      cairo_set_source_rgba(cr, 0, 0.48, 1, 1);
      cairo_move_to(cr, b.midX() - 6, b.midY());
      cairo_line_to(cr, b.midX() - 2, b.midY() + 5);
      cairo_line_to(cr, b.midX() + 6, b.midY() - 6);
    } else {
      cairo_set_source_rgba(cr, 0.78, 0.78, 0.8, 1);
      cairo_move_to(cr, b.midX() - 3, b.midY() - 6);
      cairo_line_to(cr, b.midX() + 3, b.midY());
      cairo_line_to(cr, b.midX() - 3, b.midY() + 6);
    }
    cairo_stroke(cr);
  }

 private:
  TableViewCellAccessory type_;
};

// A coloured view that takes no touches, used for the separator and the default selection
// background so that neither gets between a finger and the cell.
ViewPtr PlainView(const Color& c) {
  auto v = std::make_shared<View>();
  v->setBackgroundColor(c);
  v->setUserInteractionEnabled(false);
  return v;
}

}  // namespace

// ---- TableViewCell.

TableViewCell::TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), reuseId_(reuseIdentifier), style_(style) {
  setBackgroundColor(Color::whiteColor());
  // The content view holds the labels and the image, while the separator, accessories and buttons
  // are direct subviews of the cell. That lets layoutSubviews narrow the content without moving
  // the others.
  content_ = std::make_shared<View>(bounds());
  content_->setBackgroundColor(Color::clear());
  addSubview(content_);
  separator_ = PlainView(separatorColor_);
  // Stays hidden until layoutSubviews applies showsSeparator_, which the table sets in
  // configureCell.
  separator_->setHidden(true);
  addSubview(separator_);
}

TableViewCell::~TableViewCell() = default;

std::string TableViewCell::displayText() const { return textLabel_ ? textLabel_->text() : std::string(); }

// Created on first use, so a cell that shows no text carries no label. Calling this just to look
// therefore adds an empty label; displayText tests the member instead.
Label* TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setBackgroundColor(Color::clear());
    textLabel_->setFont(style_ == TableViewCellStyle::Value2 ? Font::boldSystemFont(12) : Font::systemFont(17));
    if (style_ == TableViewCellStyle::Value2) {
      textLabel_->setTextColor(Color::rgba(0, 0.48, 1));
      textLabel_->setTextAlignment(TextAlignment::Right);
    }
    content_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_.get();
}

Label* TableViewCell::detailTextLabel() {
  // The Default style has no detail label, so callers that don't know the style must check for
  // null.
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailLabel_) {
    detailLabel_ = std::make_shared<Label>();
    detailLabel_->setBackgroundColor(Color::clear());
    switch (style_) {
      case TableViewCellStyle::Value1:
        detailLabel_->setFont(Font::systemFont(17));
        detailLabel_->setTextColor(Color::rgba(0.56, 0.56, 0.58));
        detailLabel_->setTextAlignment(TextAlignment::Right);
        break;
      case TableViewCellStyle::Value2: detailLabel_->setFont(Font::boldSystemFont(15)); break;
      default: detailLabel_->setFont(Font::systemFont(12)); break;
    }
    content_->addSubview(detailLabel_);
    setNeedsLayout();
  }
  return detailLabel_.get();
}

ImageView* TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setBackgroundColor(Color::clear());
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    content_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_.get();
}

// Replaces the built-in indicator, whatever it was. It doesn't touch accessoryView_; when both
// exist, layoutSubviews shows the custom view and hides the indicator.
void TableViewCell::setAccessoryType(TableViewCellAccessory a) {
  accessory_ = a;
  if (accessoryIndicator_) accessoryIndicator_->removeFromSuperview();
  accessoryIndicator_.reset();
  if (a == TableViewCellAccessory::DetailDisclosureButton) {
    auto b = std::make_shared<Button>(Rect(0, 0, 22, 22), ButtonType::DetailDisclosure);
    b->setTitle("i");
    b->setTitleColor(Color::rgba(0, 0.48, 1));
    b->setBorderColor(Color::rgba(0, 0.48, 1));
    b->setBorderWidth(1);
    b->setCornerRadius(11);
    b->setBackgroundColor(Color::clear());
    // The button is owned by the cell, so a strong reference in its action would form a cycle. The
    // weak one needs the cell to be held by a shared_ptr already, which rules out calling this
    // from a constructor. table_ is checked at tap time because it is cleared when the table goes
    // away or lets the cell go.
    std::weak_ptr<View> weak = weak_from_this();
    b->addAction(TouchUpInside, [weak](Control&) {
      auto v = weak.lock();
      auto* c = static_cast<TableViewCell*>(v.get());
      if (c && c->table_) c->table_->accessoryTapped(c);
    });
    accessoryIndicator_ = b;
  } else if (a != TableViewCellAccessory::None) {
    accessoryIndicator_ = std::make_shared<AccessoryIndicator>(a);
  }
  if (accessoryIndicator_) addSubview(accessoryIndicator_);
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(ViewPtr v) {
  // The superview test matters because the view may have been moved to another parent since it was
  // set; it must not be pulled out of there.
  if (accessoryView_ && accessoryView_->superview() == this) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(v);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setBackgroundView(ViewPtr v) {
  if (backgroundView_ && backgroundView_->superview() == this) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  // Goes to the very bottom. updateSelectionViews counts on this position when it inserts the
  // selection background at index 1.
  if (backgroundView_) insertSubview(backgroundView_, 0);
  updateSelectionViews();
  setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(ViewPtr v) {
  if (selectedBackgroundView_ && selectedBackgroundView_->superview() == this) selectedBackgroundView_->removeFromSuperview();
  // The new view isn't added here unless the cell is selected or highlighted; updateSelectionViews
  // decides that.
  selectedBackgroundView_ = std::move(v);
  updateSelectionViews();
  setNeedsLayout();
}

void TableViewCell::setSelected(bool s, bool animated) {
  (void)animated;
  selected_ = s;
  updateSelectionViews();
}

void TableViewCell::setHighlighted(bool h, bool animated) {
  (void)animated;
  highlighted_ = h;
  updateSelectionViews();
}

// Brings the view tree in line with selected_, highlighted_ and selectionStyle_. Every setter that
// changes the flags or a background calls it, and calling it again with nothing changed does no
// harm.
void TableViewCell::updateSelectionViews() {
  bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  ViewPtr want = selectedBackgroundView_;
  if (!want) {
    if (!defaultSelectedView_) defaultSelectedView_ = PlainView(kSelectedGray);
    want = defaultSelectedView_;
  }
  // At most one of the two candidates may stay: the unwanted one goes, and when nothing is to be
  // shown both go. A view that has moved to another parent is left alone.
  for (ViewPtr v : {selectedBackgroundView_, defaultSelectedView_}) {
    if (v && (v != want || !show) && v->superview() == this) v->removeFromSuperview();
  }
  if (show && want->superview() != this) {
    // Above the background view if there is one, otherwise at the bottom, and in both cases under
    // the content so the labels stay readable.
    insertSubview(want, backgroundView_ ? 1 : 0);
    want->setFrame(bounds());
  }
  if (textLabel_) textLabel_->setHighlighted(show);
  if (detailLabel_) detailLabel_->setHighlighted(show);
}

// The minus button exists exactly while the cell is both editing and deletable, and is made or
// dropped only when that changes. configureCell can therefore call this repeatedly without
// stacking buttons. A row that can't be deleted still gets editing_, which hides its accessory.
void TableViewCell::setEditingState(bool editing, bool deletable) {
  editing_ = editing;
  bool wantControl = editing && deletable;
  if (wantControl && !editControl_) {
    editControl_ = std::make_shared<Button>(Rect(0, 0, 22, 22), ButtonType::Custom);
    editControl_->setTitle("\u2212");
    editControl_->setTitleColor(Color::whiteColor());
    editControl_->setBackgroundColor(Color::rgba(1, 0.23, 0.19));
    editControl_->setCornerRadius(11);
    std::weak_ptr<View> weak = weak_from_this();
    editControl_->addAction(TouchUpInside, [weak](Control&) {
      auto v = weak.lock();
      auto* c = static_cast<TableViewCell*>(v.get());
      if (c && c->table_) c->table_->editControlTapped(c);
    });
    addSubview(editControl_);
  } else if (!wantControl && editControl_) {
    editControl_->removeFromSuperview();
    editControl_.reset();
  }
  setNeedsLayout();
}

// Calling it again with the button already showing just changes the title, so a second
// configureCell adds nothing.
void TableViewCell::showDeleteButton(const std::string& title) {
  if (!deleteButton_) {
    deleteButton_ = std::make_shared<Button>(Rect(), ButtonType::Custom);
    deleteButton_->setBackgroundColor(Color::rgba(1, 0.23, 0.19));
    deleteButton_->setTitleColor(Color::whiteColor());
    std::weak_ptr<View> weak = weak_from_this();
    deleteButton_->addAction(TouchUpInside, [weak](Control&) {
      auto v = weak.lock();
      auto* c = static_cast<TableViewCell*>(v.get());
      if (c && c->table_) c->table_->deleteTapped(c);
    });
    addSubview(deleteButton_);
  }
  deleteButton_->setTitle(title);
  setNeedsLayout();
  // The button was created with an empty frame; laying out at once gives it its place without
  // waiting for the next layout pass.
  layoutSubviews();
}

void TableViewCell::hideDeleteButton() {
  if (!deleteButton_) return;
  deleteButton_->removeFromSuperview();
  deleteButton_.reset();
  setNeedsLayout();
}

// Clears only the selection, the highlight and the delete button. Texts, images and the accessory
// survive from the previous row, so a data source must set each of them on a dequeued cell,
// including those the new row leaves blank.
void TableViewCell::prepareForReuse() {
  setSelected(false);
  setHighlighted(false);
  hideDeleteButton();
}

// Works from the outside in: the controls at both edges claim left and right, the content view
// gets what remains, and the labels are placed within the content by style. A 320-wide cell with
// both the edit control and the delete button has 320 - 38 - 82 = 200 points of content.
void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  const double w = b.width(), h = b.height();
  double left = 0, right = 0;
  if (editControl_) {
    editControl_->setFrame(Rect(8, (h - 22) / 2, 22, 22));
    left = kEditInset;
  }
  if (deleteButton_) {
    deleteButton_->setFrame(Rect(w - kDeleteWidth, 0, kDeleteWidth, h));
    right = kDeleteWidth;
  }
  // A custom accessory view beats the built-in indicator. Whichever is chosen also hides while the
  // cell is editing or shows its delete button, since both use the right edge.
  View* acc = accessoryView_ ? accessoryView_.get() : accessoryIndicator_.get();
  for (View* v : {accessoryView_.get(), accessoryIndicator_.get()}) {
    if (v) v->setHidden(v != acc || deleteButton_ != nullptr || editing_);
  }
  if (acc && !acc->isHidden()) {
    Rect f = acc->frame();
    acc->setFrame(Rect(w - 15 - f.width(), (h - f.height()) / 2, f.width(), f.height()));
    // For a 20-wide chevron in a 320-wide cell, the chevron starts at 285 and the content ends at
    // 280: 15 points of margin on the right and 5 between the two.
    right = f.width() + 20;
  }
  // The content stops short of the separator, so a 44-point row with a separator has 43.5 points
  // for its labels.
  double sep = showsSeparator_ ? 0.5 : 0;
  content_->setFrame(Rect(left, 0, std::max(0.0, w - left - right), h - sep));
  if (backgroundView_) backgroundView_->setFrame(b);
  if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
  if (defaultSelectedView_) defaultSelectedView_->setFrame(b);
  separator_->setHidden(!showsSeparator_);
  separator_->setBackgroundColor(separatorColor_);
  separator_->setFrame(Rect(separatorInset_.left, h - 0.5,
                            std::max(0.0, w - separatorInset_.left - separatorInset_.right), 0.5));
  // Subviews added later, such as an accessory or the delete button, would otherwise cover the
  // line.
  bringSubviewToFront(separator_.get());

  // The standard labels inside the content.
  const double cw = content_->bounds().width(), ch = content_->bounds().height();
  double x = 15;
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    // Images are shrunk to the content height but not enlarged, and the width follows in
    // proportion. A 60 by 60 image in 43.5 points of height becomes 43.5 by 43.5, and the text
    // then starts at 15 + 43.5 + 15 = 73.5.
    double ih = std::min(s.height, ch);
    double iw = s.height > 0 ? s.width * ih / s.height : 0;
    imageView_->setFrame(Rect(15, (ch - ih) / 2, iw, ih));
    x = 15 + iw + 15;
  } else if (imageView_) {
    imageView_->setFrame(Rect());
  }
  double tw = std::max(0.0, cw - x - 15);
  switch (style_) {
    case TableViewCellStyle::Default:
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, tw, ch));
      break;
    case TableViewCellStyle::Subtitle: {
      double th = textLabel_ ? textLabel_->font().lineHeight() : 0;
      // An empty detail text counts as no line at all, which leaves the title vertically centred
      // alone. Otherwise the two lines are centred as one block.
      double dh = detailLabel_ && !detailLabel_->text().empty() ? detailLabel_->font().lineHeight() : 0;
      double y = (ch - th - dh) / 2;
      if (textLabel_) textLabel_->setFrame(Rect(x, y, tw, th));
      if (detailLabel_) detailLabel_->setFrame(Rect(x, y + th, tw, dh));
      break;
    }
    case TableViewCellStyle::Value1: {
      // The detail takes the width its text needs, up to all of it, and the title gets the rest
      // less a 6-point gap. With 250 points and a detail of 80, the title is 164 wide and the
      // detail starts 170 points after it.
      double dw = detailLabel_ ? std::min(tw, detailLabel_->font().widthOf(detailLabel_->text())) : 0;
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, std::max(0.0, tw - dw - 6), ch));
      if (detailLabel_) detailLabel_->setFrame(Rect(x + tw - dw, 0, dw, ch));
      break;
    }
    case TableViewCellStyle::Value2:
      // Fixed columns: a 67-point title, right-aligned by textLabel(), then a gap of 6, which puts
      // the detail 73 points in.
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, 67, ch));
      if (detailLabel_) detailLabel_->setFrame(Rect(x + 73, 0, std::max(0.0, tw - 73), ch));
      break;
  }
}

void TableViewCell::draw(cairo_t* cr, const Rect& rect) { View::draw(cr, rect); }

// Inside a table the cell leaves highlight and selection to the table, which knows the row and the
// delegate. Without a table it behaves as an ordinary view.
void TableViewCell::touchesBegan(const Touch& t) {
  if (table_) table_->cellHighlight(this, true);
  else View::touchesBegan(t);
}

void TableViewCell::touchesEnded(const Touch& t) {
  if (!table_) {
    View::touchesEnded(t);
    return;
  }
  TableView* table = table_;
  table->cellHighlight(this, false);
  // The highlight is gone by now whether or not the tap counts. A finger lifted outside the cell
  // selects nothing.
  if (bounds().contains(t.locationIn(this))) table->userTappedCell(this);
}

void TableViewCell::touchesCancelled(const Touch& t) {
  if (table_) table_->cellHighlight(this, false);
  else View::touchesCancelled(t);
}

// ---- TableView.

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setBackgroundColor(style == TableViewStyle::Grouped ? kGroupedBackground : Color::whiteColor());
  setAlwaysBounceVertical(true);
  swipe_ = std::make_shared<SwipeGestureRecognizer>([this](GestureRecognizer& g) {
    if (g.state() == GestureRecognizer::State::Ended) onSwipe();
  });
  swipe_->setDirection(SwipeLeft);
  // Refuses the swipe at the start unless it is over an editable row. Editing mode refuses it too,
  // since the minus buttons lead to the same confirmation there.
  swipe_->shouldBegin = [this](GestureRecognizer&) {
    if (!dataSource_ || editing_) return false;
    IndexPath ip = indexPathForRowAtPoint(swipe_->locationIn(this));
    return validRow(ip) && dataSource_->canEditRowAtIndexPath(*this, ip);
  };
  addGestureRecognizer(swipe_);
  // A sideways drag over a deletable row is a swipe, not a scroll.
  if (PanGestureRecognizer* pan = panGestureRecognizer()) {
    // The scroll view's own condition is kept and still decides every drag that isn't claimed as a
    // swipe; dropping it would change ordinary scrolling.
    auto previous = pan->shouldBegin;
    pan->shouldBegin = [this, previous](GestureRecognizer& g) {
      auto& p = static_cast<PanGestureRecognizer&>(g);
      Point tr = p.translationIn(this);
      // Only a mostly sideways drag qualifies, and only when the content is no wider than the
      // table, so that sideways scrolling isn't blocked. Over an editable row a movement of (-12,
      // 5) is refused here, while (-5, 12) goes on to the previous condition.
      if (std::fabs(tr.x) > std::fabs(tr.y) && contentSize().width <= bounds().width() && dataSource_ && !editing_) {
        IndexPath ip = indexPathForRowAtPoint(p.locationIn(this));
        if (validRow(ip) && dataSource_->canEditRowAtIndexPath(*this, ip)) return false;
      }
      return previous ? previous(g) : true;
    };
  }
}

// Cells are shared and may outlive the table if someone else holds them. Their table_ is a plain
// pointer, so it must be cleared on the displayed and the pooled ones alike.
TableView::~TableView() {
  for (auto& [ip, cell] : visible_) cell->table_ = nullptr;
  for (auto& [id, cells] : pool_)
    for (auto& c : cells) c->table_ = nullptr;
}

void TableView::setSeparatorStyle(TableViewSeparatorStyle s) {
  separatorStyle_ = s;
  // Only the cells on display need updating; a row scrolling in later is configured by tile().
  for (auto& [ip, cell] : visible_) configureCell(*cell, ip);
}

void TableView::setSeparatorColor(const Color& c) {
  separatorColor_ = c;
  for (auto& [ip, cell] : visible_) configureCell(*cell, ip);
}

void TableView::setTableHeaderView(ViewPtr v) {
  if (tableHeader_ && tableHeader_->superview() == this) tableHeader_->removeFromSuperview();
  tableHeader_ = std::move(v);
  if (tableHeader_) addSubview(tableHeader_);
  // The header's height shifts every section, so the geometry must be measured again. Going
  // through reloadData also drops the selection. Before the first load there is nothing to redo.
  if (loaded_) reloadData();
}

void TableView::setTableFooterView(ViewPtr v) {
  if (tableFooter_ && tableFooter_->superview() == this) tableFooter_->removeFromSuperview();
  tableFooter_ = std::move(v);
  if (tableFooter_) addSubview(tableFooter_);
  if (loaded_) reloadData();
}

void TableView::setBackgroundView(ViewPtr v) {
  if (backgroundView_ && backgroundView_->superview() == this) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    // Must stay at index 0, because tile() inserts cells at index 1 when a background view exists.
    insertSubview(backgroundView_, 0);
    backgroundView_->setFrame(bounds());
  }
}

// Answers from the measured geometry, not from the data source, so after the data changes it gives
// the old count until the table reloads. An out-of-range section has 0 rows.
int TableView::numberOfRowsInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(sections_[section].rowY.size());
}

// Also the test for "no row": selected_ and deleteRow_ hold (-1, -1) when unset, which fails here.
// Any row taken from indexPathForCell or a point must pass this before it is used as an index.
bool TableView::validRow(const IndexPath& ip) const {
  return ip.section >= 0 && ip.section < numberOfSections() && ip.row >= 0 &&
         ip.row < numberOfRowsInSection(ip.section);
}

// Walks the sections from top to bottom with y as the running edge. In a plain table, a titled
// section with no footer and two 44-point rows starting at 0 has its header at 0, rows at 22 and
// 66, and footerY and endY at 110, where the next section begins. It creates no cells; tile()
// reads the result.
void TableView::rebuildGeometry() {
  sections_.clear();
  // Remembered so that layoutSubviews can tell a change of width, which needs new geometry, from a
  // mere scroll.
  geometryWidth_ = bounds().width();
  double y = 0;
  if (tableHeader_) {
    Rect f = tableHeader_->frame();
    // The width is forced to the table's, but the height is the caller's: the view must have its
    // height set before the table is measured.
    tableHeader_->setFrame(Rect(0, 0, bounds().width(), f.height()));
    y = f.height();
  }
  int count = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView(*this)) : 0;
  const bool grouped = style_ == TableViewStyle::Grouped;
  for (int s = 0; s < count; ++s) {
    Section sec;
    // Titles are kept with the section, so makeHeaderView can build the label later without asking
    // the data source again.
    sec.headerTitle = dataSource_->titleForHeaderInSection(*this, s);
    sec.footerTitle = dataSource_->titleForFooterInSection(*this, s);
    const bool headed = !sec.headerTitle.empty(), footed = !sec.footerTitle.empty();
    double hh = SectionEdgeHeight(
        delegate_ ? delegate_->heightForHeaderInSection(*this, s) : TableViewDelegate::kAutomatic,
        headerHeight_, [&] { return delegate_ ? delegate_->viewForHeaderInSection(*this, s) : nullptr; },
        grouped ? (headed ? 38 : (s == 0 ? 35 : 18)) : (headed ? 22 : 0));
    double fh = SectionEdgeHeight(
        delegate_ ? delegate_->heightForFooterInSection(*this, s) : TableViewDelegate::kAutomatic,
        footerHeight_, [&] { return delegate_ ? delegate_->viewForFooterInSection(*this, s) : nullptr; },
        grouped ? (footed ? 30 : 18) : (footed ? 22 : 0));
    sec.headerY = y;
    sec.headerH = hh;
    y += hh;
    int rows = std::max(0, dataSource_->numberOfRowsInSection(*this, s));
    for (int r = 0; r < rows; ++r) {
      double rh = delegate_ ? delegate_->heightForRowAtIndexPath(*this, IndexPath(s, r)) : TableViewDelegate::kAutomatic;
      // A negative height falls back to the table's row height. Zero is kept: the row counts and
      // has an index, but tile() makes no cell for it.
      if (rh < 0) rh = rowHeight_;
      sec.rowY.push_back(y);
      sec.rowH.push_back(rh);
      y += rh;
    }
    sec.footerY = y;
    sec.footerH = fh;
    y += fh;
    sec.endY = y;
    sections_.push_back(std::move(sec));
  }
  if (tableFooter_) {
    Rect f = tableFooter_->frame();
    tableFooter_->setFrame(Rect(0, y, bounds().width(), f.height()));
    y += f.height();
  }
  setContentSize(Size(bounds().width(), y));
}

void TableView::reloadData() {
  if (tiling_) {
    // Asked from inside a data-source call: finish this pass, then reload.
    return;
  }
  loaded_ = true;
  // Iterates over a copy because the delegate is called in the loop and might reach code that
  // alters visible_.
  for (auto& [ip, cell] : std::map<IndexPath, TableViewCellPtr>(visible_)) {
    if (delegate_) delegate_->didEndDisplayingCell(*this, *cell, ip);
    enqueue(cell);
  }
  visible_.clear();
  for (auto& [s, v] : headers_) v->removeFromSuperview();
  for (auto& [s, v] : footers_) v->removeFromSuperview();
  headers_.clear();
  footers_.clear();
  // Index paths may mean different rows after a reload, so neither the selection nor the open
  // delete button is carried over.
  selected_ = IndexPath(-1, -1);
  deleteRow_ = IndexPath(-1, -1);
  rebuildGeometry();
  // If the content became shorter, the offset is pulled back to the new end. While a finger is on
  // the table the offset is left alone so as not to fight the drag.
  if (!isDragging() && !isTracking()) {
    Point off = contentOffset(), mx = maxContentOffset(), mn = minContentOffset();
    double y = std::max(mn.y, mx.y);
    if (off.y > y) setContentOffset(Point(off.x, y));
  }
  tile();
}

// The index paths and the animation are ignored here and in the next three methods: each edit is a
// full reload, so it clears the selection too. Within a batch the reload waits for endUpdates.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) { if (!updates_) reloadData(); }
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) { if (!updates_) reloadData(); }
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) { if (!updates_) reloadData(); }
void TableView::reloadSections(const std::vector<int>&, TableViewRowAnimation) { if (!updates_) reloadData(); }
void TableView::endUpdates() {
  // Batches nest: with two open, the first call lowers the count to 1 and the second reloads once.
  // An unmatched call finds 0 and does nothing.
  if (updates_ > 0 && --updates_ == 0) reloadData();
}

// The caller must have taken the cell out of visible_, or be about to clear it; a cell in both
// places could be handed out for a second row while still showing the first.
void TableView::enqueue(const TableViewCellPtr& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false);
  // Without an identifier nobody could ask for the cell again, so the table lets it go and cuts
  // the back pointer.
  if (cell->reuseIdentifier().empty()) {
    cell->table_ = nullptr;
    return;
  }
  pool_[cell->reuseIdentifier()].push_back(cell);
}

// Null when the pool has none; the caller then creates a cell itself. The cell is removed from the
// pool before it is returned, so it can't be given out twice.
TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
  auto it = pool_.find(identifier);
  if (it == pool_.end() || it->second.empty()) return nullptr;
  TableViewCellPtr c = it->second.back();
  it->second.pop_back();
  c->prepareForReuse();
  return c;
}

void TableView::registerCellFactory(const std::string& identifier, std::function<TableViewCellPtr()> factory) {
  factories_[identifier] = std::move(factory);
}

// Tries the pool, then the registered factory, then a plain default cell, so the result isn't
// null. A factory should build its cells with this same identifier: enqueue files a cell under its
// own identifier, and any other would never be found here.
TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier, const IndexPath& ip) {
  (void)ip;
  if (TableViewCellPtr c = dequeueReusableCellWithIdentifier(identifier)) return c;
  auto it = factories_.find(identifier);
  if (it != factories_.end() && it->second) {
    if (TableViewCellPtr c = it->second()) return c;
  }
  return std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
}

size_t TableView::pooledCellCount() const {
  size_t n = 0;
  for (auto& [id, cells] : pool_) n += cells.size();
  return n;
}

// Brings one cell in line with the table's state: separator, editing, selection and delete button.
// Because tile() runs it on every row coming into view, a selection or open confirmation survives
// the row scrolling out and back, even with another cell.
void TableView::configureCell(TableViewCell& cell, const IndexPath& ip) {
  cell.table_ = this;
  cell.showsSeparator_ = separatorStyle_ == TableViewSeparatorStyle::SingleLine;
  cell.separatorColor_ = separatorColor_;
  // Deletable needs the data source's consent and, if there is a delegate, the Delete style from
  // it as well.
  bool deletable = editing_ && dataSource_ && dataSource_->canEditRowAtIndexPath(*this, ip) &&
                   (!delegate_ || delegate_->editingStyleForRowAtIndexPath(*this, ip) == TableViewCellEditingStyle::Delete);
  cell.setEditingState(editing_, deletable);
  if (cell.isSelected() != (ip == selected_)) cell.setSelected(ip == selected_);
  if (ip == deleteRow_) {
    cell.showDeleteButton(delegate_ ? delegate_->titleForDeleteConfirmationButton(*this, ip) : "Delete");
  } else {
    cell.hideDeleteButton();
  }
  cell.setNeedsLayout();
}

// The section must be a valid index into sections_; it isn't checked. The delegate's view wins,
// otherwise a holder is built from the stored title.
ViewPtr TableView::makeHeaderView(int section, bool footer) {
  ViewPtr v;
  if (delegate_) v = footer ? delegate_->viewForFooterInSection(*this, section) : delegate_->viewForHeaderInSection(*this, section);
  if (v) return v;
  const Section& s = sections_[section];
  const std::string& title = footer ? s.footerTitle : s.headerTitle;
  auto holder = std::make_shared<View>();
  const bool grouped = style_ == TableViewStyle::Grouped;
  holder->setBackgroundColor(grouped ? Color::clear() : Color::rgba(0.97, 0.97, 0.97));
  if (!title.empty()) {
    auto l = std::make_shared<Label>();
    l->setText(title);
    l->setBackgroundColor(Color::clear());
    l->setFont(grouped ? Font::systemFont(14) : Font::boldSystemFont(15));
    l->setTextColor(grouped ? Color::rgba(0.43, 0.43, 0.45) : Color::black());
    // The tag is how tile() finds the label again to set its frame: 1 for a header, 2 for a
    // footer.
    l->setTag(footer ? 2 : 1);
    l->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    holder->addSubview(l);
  }
  return holder;
}

void TableView::tile() {
  // The calls below run data source and delegate code that can scroll or ask for visible cells,
  // both of which lead back here. The flag makes such a nested call return at once, so the loops
  // over visible_ aren't disturbed.
  if (tiling_ || !loaded_) return;
  tiling_ = true;
  // Holds the table for the whole pass, in case a delegate call drops the last outside reference
  // to it.
  auto keep = weak_from_this().lock();
  const Rect vis = bounds();
  const double w = vis.width();
  // The bounds' origin is the scroll offset, so following the bounds keeps the background still
  // while the rows move.
  if (backgroundView_) backgroundView_->setFrame(vis);

  std::set<IndexPath> want;
  std::set<int> wantHeaders, wantFooters;
  for (int s = 0; s < numberOfSections(); ++s) {
    const Section& sec = sections_[s];
    // Sections that only touch an edge of the visible area are skipped. A header is wanted
    // whenever any of its section shows, since a pinned one may be visible when its own place has
    // scrolled away.
    if (sec.endY <= vis.minY() || sec.headerY >= vis.maxY()) continue;
    if (sec.headerH > 0) wantHeaders.insert(s);
    if (sec.footerH > 0 && sec.footerY < vis.maxY() && sec.footerY + sec.footerH > vis.minY()) wantFooters.insert(s);
    // Rows are sorted by y: start at the first that ends below the top edge.
    auto first = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), vis.minY());
    // One step back from the first row that starts below the top edge gives the row lying across
    // it. With rows at 0, 44 and 88 and the edge at 50, upper_bound finds index 2 and the loop
    // starts at 1.
    size_t r = first == sec.rowY.begin() ? 0 : static_cast<size_t>(first - sec.rowY.begin()) - 1;
    for (; r < sec.rowY.size() && sec.rowY[r] < vis.maxY(); ++r) {
      if (sec.rowH[r] <= 0 || sec.rowY[r] + sec.rowH[r] <= vis.minY()) continue;
      want.insert(IndexPath(s, static_cast<int>(r)));
    }
  }

  // Leaving rows go first, so their cells are in the pool by the time the data source asks for
  // cells below. This is what keeps scrolling from creating new ones.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (want.count(it->first)) {
      ++it;
      continue;
    }
    TableViewCellPtr cell = it->second;
    IndexPath ip = it->first;
    it = visible_.erase(it);
    if (delegate_) delegate_->didEndDisplayingCell(*this, *cell, ip);
    enqueue(cell);
  }

  // Cells go in at the bottom, just above the background view, so that headers and footers stay
  // over them.
  size_t cellIndex = backgroundView_ ? 1 : 0;
  for (const IndexPath& ip : want) {
    if (visible_.count(ip)) continue;
    TableViewCellPtr cell = dataSource_ ? dataSource_->cellForRowAtIndexPath(*this, ip) : nullptr;
    if (!cell) cell = std::make_shared<TableViewCell>();  // a data source that gave nothing
    const Section& sec = sections_[ip.section];
    // The frame is set before configuring and inserting, so the cell already has its row's size
    // when the delegate hears of it.
    cell->setFrame(Rect(0, sec.rowY[ip.row], w, sec.rowH[ip.row]));
    configureCell(*cell, ip);
    insertSubview(cell, cellIndex);
    // Recorded before willDisplayCell, so the delegate can already look the cell up by index path
    // or the other way round.
    visible_[ip] = cell;
    if (delegate_) delegate_->willDisplayCell(*this, *cell, ip);
  }
  // Covers the cells that stayed as well: after a change of width or geometry their frames are out
  // of date.
  for (auto& [ip, cell] : visible_) {
    const Section& sec = sections_[ip.section];
    Rect f(0, sec.rowY[ip.row], w, sec.rowH[ip.row]);
    if (cell->frame() != f) cell->setFrame(f);
    cell->layoutIfNeeded();
  }

  // Shared by headers and footers: removes the views no longer wanted, creates the missing ones,
  // then places them all. Placing happens on each pass because a pinned header moves with every
  // scroll step.
  auto place = [&](std::map<int, ViewPtr>& shown, const std::set<int>& wanted, bool footer) {
    for (auto it = shown.begin(); it != shown.end();) {
      if (wanted.count(it->first)) {
        ++it;
        continue;
      }
      it->second->removeFromSuperview();
      it = shown.erase(it);
    }
    for (int s : wanted) {
      ViewPtr& v = shown[s];
      if (!v) {
        v = makeHeaderView(s, footer);
        addSubview(v);
      }
      const Section& sec = sections_[s];
      double y = footer ? sec.footerY : sec.headerY;
      double h = footer ? sec.footerH : sec.headerH;
      if (!footer && style_ == TableViewStyle::Plain) {
        // Pinned at the top edge while the section's rows pass under it.
        double top = vis.minY() + contentInset().top;
        // Not above its natural place, and not past the end of its rows. For a 22-point header at
        // 100 with rows ending at 500, a top edge of 50 gives 100, 300 gives 300, and 490 gives
        // 478, where the next section pushes it out.
        y = std::max(y, std::min(top, sec.footerY - h));
      }
      v->setFrame(Rect(0, y, w, h));
      if (View* l = v->viewWithTag(footer ? 2 : 1)) l->setFrame(Rect(15, 0, std::max(0.0, w - 30), h));
      bringSubviewToFront(v.get());
    }
  };
  place(headers_, wantHeaders, false);
  place(footers_, wantFooters, true);
  tiling_ = false;
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The first layout with a data source loads the table, so setting one and showing the view is
  // enough. reloadData ends in tile() itself.
  if (!loaded_ && dataSource_) {
    reloadData();
    return;
  }
  if (loaded_ && bounds().width() != geometryWidth_) rebuildGeometry();
  tile();
}

std::vector<TableViewCell*> TableView::visibleCells() {
  // Tiling first makes the answer match the current offset and bounds. The returned pointers are
  // borrowed and hold only while the cells remain on display or pooled.
  tile();
  std::vector<TableViewCell*> out;
  for (auto& [ip, cell] : visible_) out.push_back(cell.get());
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  tile();
  return visiblecells::IndexPaths(visible_);
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& ip) {
  tile();
  return visiblecells::Find(visible_, ip);
}

IndexPath TableView::indexPathForCell(const TableViewCell* cell) const {
  return visiblecells::IndexPathOf(visible_, cell);
}

// Only y counts. Ranges include their top and exclude their bottom, so a point on the line between
// two rows belongs to the lower one. Headers, footers and the space outside the sections give (-1,
// -1).
IndexPath TableView::indexPathForRowAtPoint(Point p) const {
  for (int s = 0; s < numberOfSections(); ++s) {
    const Section& sec = sections_[s];
    if (p.y < sec.headerY || p.y >= sec.endY) continue;
    for (size_t r = 0; r < sec.rowY.size(); ++r) {
      if (p.y >= sec.rowY[r] && p.y < sec.rowY[r] + sec.rowH[r]) return IndexPath(s, static_cast<int>(r));
    }
  }
  return IndexPath(-1, -1);
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
  if (!validRow(ip)) return Rect();
  const Section& sec = sections_[ip.section];
  return Rect(0, sec.rowY[ip.row], bounds().width(), sec.rowH[ip.row]);
}

Rect TableView::rectForSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect();
  const Section& sec = sections_[section];
  return Rect(0, sec.headerY, bounds().width(), sec.endY - sec.headerY);
}

Rect TableView::rectForHeaderInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect();
  return Rect(0, sections_[section].headerY, bounds().width(), sections_[section].headerH);
}

Rect TableView::rectForFooterInSection(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect();
  return Rect(0, sections_[section].footerY, bounds().width(), sections_[section].footerH);
}

// Null for a section whose header isn't currently shown. It doesn't tile first, so it reflects the
// last pass.
View* TableView::headerViewForSection(int section) const {
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second.get();
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
  if (!loaded_) reloadData();
  if (!validRow(ip)) return;
  Rect r = rectForRowAtIndexPath(ip);
  const double h = bounds().height();
  double y = contentOffset().y;
  switch (position) {
    case TableViewScrollPosition::Top: y = r.minY() - contentInset().top; break;
    case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - h + contentInset().bottom; break;
    // Scrolls by the least amount, and not at all if the row already lies wholly between the
    // insets.
    case TableViewScrollPosition::None:
      if (r.minY() < y + contentInset().top) y = r.minY() - contentInset().top;
      else if (r.maxY() > y + h - contentInset().bottom) y = r.maxY() - h + contentInset().bottom;
      break;
  }
  Point mn = minContentOffset(), mx = maxContentOffset();
  // Content shorter than the table can put the maximum offset below the minimum; the inner max
  // then makes both limits equal, and the table rests at its start.
  y = std::max(mn.y, std::min(y, std::max(mn.y, mx.y)));
  setContentOffset(Point(contentOffset().x, y), animated);
  tile();
}

// The programmatic way: it makes no selection calls to the delegate, unlike userTappedCell. An
// invalid path clears the selection.
void TableView::selectRowAtIndexPath(const IndexPath& ip, bool animated, TableViewScrollPosition position) {
  if (!loaded_) reloadData();
  if (selected_ != ip && validRow(selected_)) deselectRowAtIndexPath(selected_, animated);
  if (!validRow(ip)) {
    selected_ = IndexPath(-1, -1);
    return;
  }
  // Set before scrolling so that a row first coming into view through the scroll, perhaps during
  // its animation, is configured as selected. The last line below handles a row already showing.
  selected_ = ip;
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(ip, position, animated);
  if (TableViewCell* c = cellForRowAtIndexPath(ip)) c->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
  // Only the currently selected row can be deselected; any other path is ignored.
  if (ip != selected_) return;
  selected_ = IndexPath(-1, -1);
  auto it = visible_.find(ip);
  if (it != visible_.end()) it->second->setSelected(false, animated);
}

void TableView::setEditing(bool editing, bool animated) {
  (void)animated;
  editing_ = editing;
  // Done before the loop, so configureCell finds no confirmation open and removes the button.
  hideDeleteConfirmation();
  for (auto& [ip, cell] : visible_) configureCell(*cell, ip);
}

void TableView::showDeleteConfirmationForRowAtIndexPath(const IndexPath& ip) {
  if (!validRow(ip)) return;
  hideDeleteConfirmation();
  // Kept even when the row is off screen; its cell then gets the button when it scrolls in.
  deleteRow_ = ip;
  auto it = visible_.find(ip);
  if (it != visible_.end()) configureCell(*it->second, ip);
}

void TableView::hideDeleteConfirmation() {
  IndexPath old = deleteRow_;
  deleteRow_ = IndexPath(-1, -1);
  auto it = visible_.find(old);
  if (it != visible_.end()) it->second->hideDeleteButton();
}

void TableView::cellHighlight(TableViewCell* cell, bool on) {
  IndexPath ip = indexPathForCell(cell);
  if (!validRow(ip)) return;
  // The conditions guard only switching on. Switching off goes through regardless, so a highlight
  // can't get stuck when editing starts or selection is disabled during a touch.
  if (on) {
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_) || validRow(deleteRow_)) return;
    if (delegate_ && !delegate_->shouldHighlightRowAtIndexPath(*this, ip)) return;
  }
  cell->setHighlighted(on);
}

void TableView::userTappedCell(TableViewCell* cell) {
  // The row is looked up at tap time because cells move between rows. A cell no longer on display
  // yields no valid row and is ignored.
  IndexPath ip = indexPathForCell(cell);
  if (!validRow(ip)) return;
  if (validRow(deleteRow_)) {
    hideDeleteConfirmation();  // a tap elsewhere closes the delete button, selects nothing
    return;
  }
  if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
  auto keep = weak_from_this().lock();
  if (delegate_ && !delegate_->willSelectRowAtIndexPath(*this, ip)) return;
  // The old row is deselected and reported before the new one is selected. Tapping the row that is
  // already selected skips this but still reaches didSelectRowAtIndexPath.
  if (validRow(selected_) && selected_ != ip) {
    IndexPath old = selected_;
    deselectRowAtIndexPath(old, false);
    if (delegate_) delegate_->didDeselectRowAtIndexPath(*this, old);
  }
  selected_ = ip;
  // The cell is looked up again instead of using the argument: the delegate calls above may have
  // reloaded the table and given the row another cell.
  if (TableViewCell* c = cellForRowAtIndexPath(ip)) c->setSelected(true);
  if (delegate_) delegate_->didSelectRowAtIndexPath(*this, ip);
}

void TableView::deleteTapped(TableViewCell* cell) {
  IndexPath ip = indexPathForCell(cell);
  if (!validRow(ip) || !dataSource_) return;
  auto keep = weak_from_this().lock();
  // Closed before the commit, because the data source will usually remove the row there and
  // reload; ip was taken beforehand and stays usable.
  hideDeleteConfirmation();
  dataSource_->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
}

void TableView::editControlTapped(TableViewCell* cell) {
  IndexPath ip = indexPathForCell(cell);
  // The minus button is a toggle: a second tap on the same row closes the confirmation, and a tap
  // on another row moves it there.
  if (ip == deleteRow_) hideDeleteConfirmation();
  else showDeleteConfirmationForRowAtIndexPath(ip);
}

void TableView::accessoryTapped(TableViewCell* cell) {
  IndexPath ip = indexPathForCell(cell);
  if (validRow(ip) && delegate_) delegate_->accessoryButtonTappedForRowWithIndexPath(*this, ip);
}

void TableView::onSwipe() {
  if (!dataSource_ || editing_) return;
  IndexPath ip = indexPathForRowAtPoint(swipe_->locationIn(this));
  if (!validRow(ip) || !dataSource_->canEditRowAtIndexPath(*this, ip)) return;
  // The swipe began on the data source's word alone; the delegate's editing style is consulted
  // here, and anything but Delete shows no button.
  if (delegate_ && delegate_->editingStyleForRowAtIndexPath(*this, ip) != TableViewCellEditingStyle::Delete) return;
  showDeleteConfirmationForRowAtIndexPath(ip);
}

// Each change of the offset retiles at once, so new rows and pinned headers are in place without
// waiting for a layout pass.
void TableView::contentOffsetDidChange() { tile(); }
void TableView::willBeginDragging() { hideDeleteConfirmation(); }

}  // namespace qx::ui
