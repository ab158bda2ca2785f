// TableView: a scroll view of rows in sections, asking its data source for counts and cells
// and its delegate for heights, headers and what a tap means; only the rows in view have
// cells, which go back to a pool by reuse identifier as they scroll out. TableViewCell: a
// row's view with the standard labels, image, accessory, selection and delete controls.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scrollview.h"

namespace qx::ui {

class Button;
class ImageView;
class Label;
class SwipeGestureRecognizer;
class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
  IndexPath() = default;
  IndexPath(int s, int r) : section(s), row(r) {}
  /// The phone's argument order: row first.
  static IndexPath forRow(int row, int section) { return IndexPath(section, row); }
  bool operator==(const IndexPath& o) const { return section == o.section && row == o.row; }
  bool operator!=(const IndexPath& o) const { return !(*this == o); }
  bool operator<(const IndexPath& o) const { return section != o.section ? section < o.section : row < o.row; }
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewSeparatorStyle { None, SingleLine };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                         const std::string& reuseIdentifier = "");
  ~TableViewCell() override;
  const char* className() const override { return "TableViewCell"; }
  /// The text label's text (for dumps and finding rows by text).
  std::string displayText() const override;

  const std::string& reuseIdentifier() const { return reuseId_; }
  TableViewCellStyle style() const { return style_; }
  /// Where a cell's own views go; laid out clear of the accessory and editing controls.
  View* contentView() const { return content_.get(); }
  /// Made on first use; Value1/Value2/Subtitle cells have a detail label, Default cells none.
  Label* textLabel();
  Label* detailTextLabel();
  ImageView* imageView();

  TableViewCellAccessory accessoryType() const { return accessory_; }
  void setAccessoryType(TableViewCellAccessory a);
  const ViewPtr& accessoryView() const { return accessoryView_; }
  void setAccessoryView(ViewPtr v);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h, bool animated = false);
  const ViewPtr& backgroundView() const { return backgroundView_; }
  void setBackgroundView(ViewPtr v);
  const ViewPtr& selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(ViewPtr v);
  /// Where the separator line starts and ends.
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(const EdgeInsets& e) { separatorInset_ = e; setNeedsLayout(); }
  bool isEditing() const { return editing_; }
  bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
  /// The delete confirmation button while shown.
  Button* deleteConfirmationButton() const { return deleteButton_.get(); }
  /// The editing control (red minus) while the table edits.
  Button* editingControl() const { return editControl_.get(); }

  /// Called by the table before a pooled cell is handed out again.
  virtual void prepareForReuse();

  void layoutSubviews() override;
  void draw(cairo_t* cr, const Rect& rect) override;
  void touchesBegan(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;

 private:
  friend class TableView;
  void updateSelectionViews();
  void setEditingState(bool editing, bool deletable);
  void showDeleteButton(const std::string& title);
  void hideDeleteButton();

  TableView* table_ = nullptr;  // the table showing the cell, borrowed
  std::string reuseId_;
  TableViewCellStyle style_;
  ViewPtr content_;
  std::shared_ptr<Label> textLabel_, detailLabel_;
  std::shared_ptr<ImageView> imageView_;
  ViewPtr accessoryView_, accessoryIndicator_;
  ViewPtr backgroundView_, selectedBackgroundView_, defaultSelectedView_;
  ViewPtr separator_;
  std::shared_ptr<Button> deleteButton_, editControl_;
  EdgeInsets separatorInset_{0, 15, 0, 0};
  Color separatorColor_ = Color::rgba(0.78, 0.78, 0.8);
  TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
  bool selected_ = false;
  bool highlighted_ = false;
  bool editing_ = false;
  bool showsSeparator_ = false;
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

/// The two pure calls are required; the rest answer a table of one section with no titles.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfRowsInSection(TableView& tv, int section) = 0;
  virtual TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) = 0;
  virtual int numberOfSectionsInTableView(TableView& tv) { (void)tv; return 1; }
  virtual std::string titleForHeaderInSection(TableView& tv, int section) { (void)tv; (void)section; return ""; }
  virtual std::string titleForFooterInSection(TableView& tv, int section) { (void)tv; (void)section; return ""; }
  /// Rows the user may delete (swipe, or the editing control) answer true.
  virtual bool canEditRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; (void)ip; return false; }
  /// The user confirmed a deletion: remove the row's data, then tell the table
  /// (deleteRowsAtIndexPaths or reloadData).
  virtual void commitEditingStyle(TableView& tv, TableViewCellEditingStyle style, const IndexPath& ip) {
    (void)tv; (void)style; (void)ip;
  }
};

/// Every call is optional. It also hears the scroll view's calls.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  static constexpr double kAutomatic = -1;
  virtual double heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; (void)ip; return kAutomatic; }
  virtual double heightForHeaderInSection(TableView& tv, int section) { (void)tv; (void)section; return kAutomatic; }
  virtual double heightForFooterInSection(TableView& tv, int section) { (void)tv; (void)section; return kAutomatic; }
  virtual ViewPtr viewForHeaderInSection(TableView& tv, int section) { (void)tv; (void)section; return nullptr; }
  virtual ViewPtr viewForFooterInSection(TableView& tv, int section) { (void)tv; (void)section; return nullptr; }
  virtual bool shouldHighlightRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; (void)ip; return true; }
  /// False keeps the tap from selecting.
  virtual bool willSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; (void)ip; return true; }
  virtual void didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; (void)ip; }
  virtual void didDeselectRowAtIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; (void)ip; }
  virtual void willDisplayCell(TableView& tv, TableViewCell& cell, const IndexPath& ip) { (void)tv; (void)cell; (void)ip; }
  virtual void didEndDisplayingCell(TableView& tv, TableViewCell& cell, const IndexPath& ip) { (void)tv; (void)cell; (void)ip; }
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    (void)tv; (void)ip; return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmationButton(TableView& tv, const IndexPath& ip) { (void)tv; (void)ip; return "Delete"; }
  virtual void accessoryButtonTappedForRowWithIndexPath(TableView& tv, const IndexPath& ip) { (void)tv; (void)ip; }
};

class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;
  const char* className() const override { return "TableView"; }
  TableViewStyle style() const { return style_; }

  /// Both borrowed. The delegate is also the scroll view's delegate. The table keeps its
  /// cells current through the scroll view's own hooks, so ScrollView::setDelegate (on any
  /// pointer) only changes who hears the scroll calls.
  void setDataSource(TableViewDataSource* ds) { dataSource_ = ds; }
  TableViewDataSource* dataSource() const { return dataSource_; }
  void setDelegate(TableViewDelegate* d) { delegate_ = d; ScrollView::setDelegate(d); }
  TableViewDelegate* delegate() const { return delegate_; }

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h) { rowHeight_ = h; }
  double sectionHeaderHeight() const { return headerHeight_; }
  void setSectionHeaderHeight(double h) { headerHeight_ = h; }
  double sectionFooterHeight() const { return footerHeight_; }
  void setSectionFooterHeight(double h) { footerHeight_ = h; }
  TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewSeparatorStyle s);
  Color separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& c);
  const ViewPtr& tableHeaderView() const { return tableHeader_; }
  void setTableHeaderView(ViewPtr v);
  const ViewPtr& tableFooterView() const { return tableFooter_; }
  void setTableFooterView(ViewPtr v);
  /// Fills the table behind the rows, fixed while the rows scroll.
  const ViewPtr& backgroundView() const { return backgroundView_; }
  void setBackgroundView(ViewPtr v);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a) { allowsSelection_ = a; }
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool a) { allowsSelectionDuringEditing_ = a; }

  // ---- Data.
  /// Asks the data source again for everything; visible cells go to the pool; the selection
  /// is cleared; the offset is kept (pulled back inside the content when it shrank).
  void reloadData();
  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  /// 0 for a section that does not exist.
  int numberOfRowsInSection(int section) const;
  /// Row changes: the data source already holds the new data; the table reloads and keeps
  /// its offset (no row animations here).
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation a = TableViewRowAnimation::Automatic);
  void beginUpdates() { ++updates_; }
  void endUpdates();

  // ---- Cells.
  /// A pooled cell of that identifier (prepareForReuse already called), or null.
  TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier);
  /// With a registered factory the cell is made when the pool is empty, never null.
  void registerCellFactory(const std::string& identifier, std::function<TableViewCellPtr()> factory);
  TableViewCellPtr dequeueReusableCell(const std::string& identifier, const IndexPath& ip);
  /// How many cells wait in the pool (tests).
  size_t pooledCellCount() const;

  /// Visible rows, in order; brought up to date with the offset first.
  std::vector<TableViewCell*> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  /// The visible cell of a row, else null.
  TableViewCell* cellForRowAtIndexPath(const IndexPath& ip);
  /// The row a visible cell shows; {-1, -1} for a cell that is not one.
  IndexPath indexPathForCell(const TableViewCell* cell) const;
  /// Content coordinates; {-1, -1} outside every row.
  IndexPath indexPathForRowAtPoint(Point p) const;
  Rect rectForRowAtIndexPath(const IndexPath& ip) const;
  Rect rectForSection(int section) const;
  Rect rectForHeaderInSection(int section) const;
  Rect rectForFooterInSection(int section) const;
  /// The header / footer view shown for a section (null when none or not in view).
  View* headerViewForSection(int section) const;

  void scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated);

  // ---- Selection (single).
  /// {-1, -1} when nothing is selected.
  IndexPath indexPathForSelectedRow() const { return selected_; }
  /// From code: no delegate calls.
  void selectRowAtIndexPath(const IndexPath& ip, bool animated, TableViewScrollPosition position);
  void deselectRowAtIndexPath(const IndexPath& ip, bool animated);

  // ---- Editing.
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);
  /// Shows the delete button on a row (what a swipe does); hides any other one.
  void showDeleteConfirmationForRowAtIndexPath(const IndexPath& ip);
  void hideDeleteConfirmation();
  /// {-1, -1} when none is shown.
  IndexPath indexPathShowingDeleteConfirmation() const { return deleteRow_; }

  void layoutSubviews() override;

 private:
  friend class TableViewCell;
  struct Section {
    double headerY = 0, headerH = 0, footerY = 0, footerH = 0, endY = 0;
    std::vector<double> rowY, rowH;
    std::string headerTitle, footerTitle;
  };
  void rebuildGeometry();
  void tile();
  void enqueue(const TableViewCellPtr& cell);
  void configureCell(TableViewCell& cell, const IndexPath& ip);
  ViewPtr makeHeaderView(int section, bool footer);
  bool validRow(const IndexPath& ip) const;
  void userTappedCell(TableViewCell* cell);
  void cellHighlight(TableViewCell* cell, bool on);
  void deleteTapped(TableViewCell* cell);
  void editControlTapped(TableViewCell* cell);
  void accessoryTapped(TableViewCell* cell);
  void onSwipe();

  void contentOffsetDidChange() override;
  void willBeginDragging() override;

  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  TableViewStyle style_;
  std::vector<Section> sections_;
  std::map<IndexPath, TableViewCellPtr> visible_;
  std::map<int, ViewPtr> headers_, footers_;
  std::map<std::string, std::vector<TableViewCellPtr>> pool_;
  std::map<std::string, std::function<TableViewCellPtr()>> factories_;
  ViewPtr tableHeader_, tableFooter_, backgroundView_;
  std::shared_ptr<SwipeGestureRecognizer> swipe_;
  Color separatorColor_ = Color::rgba(0.78, 0.78, 0.8);
  IndexPath selected_{-1, -1};
  IndexPath deleteRow_{-1, -1};
  double rowHeight_ = 44;
  double headerHeight_ = TableViewDelegate::kAutomatic;
  double footerHeight_ = TableViewDelegate::kAutomatic;
  double geometryWidth_ = -1;
  int updates_ = 0;
  TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
  bool allowsSelection_ = true;
  bool allowsSelectionDuringEditing_ = false;
  bool editing_ = false;
  bool tiling_ = false;
  bool loaded_ = false;
};

}  // namespace qx::ui
