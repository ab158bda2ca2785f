// QXItemView: rows never point into the handler's list; each row, tap and height works on a
// copy read under the handler's lock. Row r is item r - b, b being the banner row's count.
#include "iphone/Classes/QXItemView.h"

#include <cstring>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXClassTableViewCell.h"
#include "iphone/Classes/QXMarkViewController.h"
#include "iphone/Classes/QXNavgateItem.h"
#include "iphone/Classes/QXNewsCell.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcontenthandler.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

const char* const QXItemView::kNewsCellIdentifier = "com.apple.QXItemView.NewsCellIdentifier";
const char* const QXItemView::kCourseCellIdentifier = "com.apple.QXItemView.CellIdentifier";

namespace {

const char* const kBannerIdentifier = "com.apple.QXItemView.BannerIdentifier";

// This one test picks the cell class and the row height, and decides whether a tap on the row
// itself opens the item.
bool IsNews(const TBrowserItem& item) { return std::strcmp(item.flag, "news") == 0; }

// Model 0 gets a class record and every other model a courseware record. The concrete type matters
// later: gotoClassdetail finds the setid by a dynamic_cast on the copy.
std::unique_ptr<TBrowserItem> NewRecord(int model) {
  if (model == 0) return std::make_unique<TClassItem>();
  return std::make_unique<TCoursewareItem>();
}

}  // namespace

void QXItemGetImageListener::OnFinish(void* userData, int result, int) {
  // An empty result rebuilds the list just as a good one does; any other result leaves the rows as
  // they are. userData is the view handed over by SetUserData in the constructor.
  if (result != RESULT_OK && result != RESULT_EMPTY) return;
  if (auto* view = static_cast<QXItemView*>(userData)) view->GetBrowserList();
}

QXItemView::QXItemView(const Rect& frame, bool refresh) : QXRefreshMoreView(frame, refresh) {
  // The listener must exist before webImage_, which is given its raw pointer.
  m_pGetImageListener = std::make_unique<QXItemGetImageListener>();
  webImage_ = std::make_unique<QXWebImage>(m_pGetImageListener.get());
  webImage_->SetUserData(this);
}

// The banner is shared with the table cell it was added to and may outlive this view, so its
// pointers back to the view are cleared here.
QXItemView::~QXItemView() {
  if (headCell_) {
    headCell_->setDataource(nullptr);
    headCell_->setDelegate(nullptr);
  }
}

// The cast applies to the doubled width before the division, so this is integer arithmetic: a
// width of 320 gives 640 / 5 = 128, and 414 gives 828 / 5 = 165, not 165.6.
double QXItemView::BannerHeight() { return static_cast<int>(2 * tool::screenWidth()) / 5; }

ViewController* QXItemView::navigationControllerDelegate() const { return navDelegate_.lock().get(); }

// Held weakly, so the list does not keep the screen alive. The getter hands out a borrowed
// pointer, null once the screen is gone or when none was set.
void QXItemView::setNavigationControllerDelegate(ViewController* screen) {
  navDelegate_ = screen ? screen->weak_from_this() : std::weak_ptr<ViewController>();
}

// The search starts at the parent, so a controller attached to this view itself is not considered.
// Null means the view does not sit under any controller, which the tap handlers take as a reason
// to do nothing.
ViewController* QXItemView::viewController() const {
  for (View* v = superview(); v; v = v->superview())
    if (ViewController* vc = v->viewController()) return vc;
  return nullptr;
}

// A view outside any controller yields null even when a navigation screen was set; otherwise that
// screen is preferred to the controller found above the view.
ViewController* QXItemView::Opener() const {
  if (!viewController()) return nullptr;
  ViewController* screen = navigationControllerDelegate();
  return screen ? screen : viewController();
}

// At most one row however many head items there are, since they are all pages of the same scroll
// view. Every conversion between rows and items goes through this count.
int QXItemView::BannerRows() {
  return m_pContenthandler && m_pContenthandler->GetHeadItemCount() >= 1 ? 1 : 0;
}

// Returns null for a missing handler, for an index out of range (including the -1 of ItemIndexOf)
// and for a failed read. Count, model and record come from separate calls, so GetItem may still
// fail after the range check, and callers must test the result.
std::unique_ptr<TBrowserItem> QXItemView::CopyItem(int i) {
  if (!m_pContenthandler || i < 0 || i >= m_pContenthandler->GetItemCount()) return nullptr;
  auto item = NewRecord(m_pContenthandler->GetItemModel(i));
  TBrowserItem* out = item.get();
  if (!m_pContenthandler->GetItem(i, out)) return nullptr;
  return item;
}

std::unique_ptr<TBrowserItem> QXItemView::CopyHeadItem(int i) {
  if (!m_pContenthandler || i < 0 || i >= m_pContenthandler->GetHeadItemCount()) return nullptr;
  auto item = NewRecord(m_pContenthandler->GetHeadItemModel(i));
  TBrowserItem* out = item.get();
  if (!m_pContenthandler->GetHeadItem(i, out)) return nullptr;
  return item;
}

void QXItemView::MakeHeadCell() {
  if (headCell_) return;
  headCell_ = View::make<XLCycleScrollView>(Rect(0, 0, tableviewlist()->frame().width(), BannerHeight()));
  headCell_->setDelegate(this);
  headCell_->setDataource(this);
}

void QXItemView::GetBrowserList() {
  if (m_pContenthandler && m_pContenthandler->GetHeadItemCount() >= 1) {
    MakeHeadCell();
    // Set before the reload because pageAtIndex sizes its pages from headheight_. The banner is
    // brought up to date first, then the base class handles the rest of the list.
    headheight_ = BannerHeight();
    headCell_->reloadData();
  }
  QXRefreshMoreView::GetBrowserList();
}

bool QXItemView::RefreshMore() { return false; }

int QXItemView::numberOfSectionsInTableView(TableView&) { return 1; }

int QXItemView::numberOfRowsInSection(TableView& tv, int) {
  if (!m_pContenthandler) {
    tv.setSeparatorStyle(TableViewSeparatorStyle::None);
    return 0;
  }
  // With 3 head items, 10 items and more to fetch this is 1 + 10 + 1 = 12: row 0 is the banner,
  // rows 1 to 10 are items 0 to 9, and row 11 is load-more.
  return BannerRows() + m_pContenthandler->GetItemCount() + (HasMore() ? 1 : 0);
}

double QXItemView::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  int b = BannerRows();
  if (b == 1 && ip.row == 0) {
    headheight_ = BannerHeight();
    return headheight_;
  }
  int i = ip.row - b;
  // An index at or past the item count is the load-more row. An item whose copy fails below gets
  // the same height.
  if (!m_pContenthandler || i >= m_pContenthandler->GetItemCount()) return kLoadMoreHeight;
  auto item = CopyItem(i);
  if (!item) return kLoadMoreHeight;
  if (IsNews(*item)) return kNewsHeight;
  return QXClassTableViewCell::GetCellHeight(item.get(), nullptr, frame().width());
}

// In search mode the screen's title serves as the keyword to highlight. Outside it the call is
// still made with an empty list, so that a reused label is not left with the keywords of its
// previous row.
void QXItemView::Colour(QXLabel& label, const Font& font) {
  std::vector<std::string> keys;
  ViewController* vc = viewController();
  if (isSearchMode_ && vc && !vc->title().empty()) keys.push_back(vc->title());
  label.setAllKeyWordTextArray(keys, font, Color::rgb255(255, 120, 0));
}

TableViewCellPtr QXItemView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  int b = BannerRows();
  if (b == 1 && ip.row == 0) {
    MakeHeadCell();
    headheight_ = BannerHeight();
    TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kBannerIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kBannerIdentifier);
    // There is a single headCell_ for whichever banner cell the table hands back, so it is added
    // only when that cell does not already contain it.
    if (!headCell_->isDescendantOf(cell.get())) cell->contentView()->addSubview(headCell_);
    headCell_->loadData();
    cell->setAccessoryType(TableViewCellAccessory::None);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    return cell;
  }
  int n = m_pContenthandler ? m_pContenthandler->GetItemCount() : 0;
  int i = ip.row - b;
  // With 10 items under a banner, row 11 gives i = 10 and goes to the base class. When there are
  // no items at all, the row falls through and is drawn from a blank class record, as is an item
  // whose copy fails.
  if (i >= n && n != 0) return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
  std::unique_ptr<TBrowserItem> item = CopyItem(i);
  if (!item) item = std::make_unique<TClassItem>();  // a load-more row over no items
  else item->Refresh();
  if (IsNews(*item)) {
    // The cast gives null both when nothing can be reused and when the cell is of another class;
    // either way a new one is made.
    auto cell = std::dynamic_pointer_cast<QXNewsCell>(tv.dequeueReusableCellWithIdentifier(kNewsCellIdentifier));
    if (!cell) cell = std::make_shared<QXNewsCell>(TableViewCellStyle::Subtitle, kNewsCellIdentifier);
    cell->setcellinfo(item.get());
    Colour(*cell->lbltitle, Font::systemFont(17));
    Colour(*cell->contentLabel, Font::systemFont(14));
    cell->setAccessoryType(TableViewCellAccessory::None);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    tv.setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QXClassTableViewCell>(tv.dequeueReusableCellWithIdentifier(kCourseCellIdentifier));
  if (!cell) {
    cell = std::make_shared<QXClassTableViewCell>(TableViewCellStyle::Subtitle, kCourseCellIdentifier);
    // Registered once per cell; the row is found from the button when it fires.
    std::weak_ptr<View> weak = weak_from_this();
    // Turns a member function into a button handler that holds the view weakly: a tap arriving
    // after the view is gone does nothing, and the cells do not keep their own list alive.
    auto act = [weak](void (QXItemView::*fn)(Control&)) {
      return [weak, fn](Control& sender) {
        if (auto self = std::static_pointer_cast<QXItemView>(weak.lock())) (self.get()->*fn)(sender);
      };
    };
    cell->btnproject->addTarget(this, TouchUpInside, act(&QXItemView::searchByMarkid));
    cell->subtitleView->addTarget(this, TouchUpInside, act(&QXItemView::gotoDetail));
    cell->seriesView->addTarget(this, TouchUpInside, act(&QXItemView::gotoClassdetail));
  }
  tv.setBackgroundColor(Color::rgb255(232, 232, 232));
  tv.setSeparatorStyle(TableViewSeparatorStyle::None);
  cell->setcellinfo(item.get(), nullptr);
  Colour(*cell->lbltitle, Font::systemFont(20));
  Colour(*cell->lbsubtitle, Font::systemFont(16));
  // Both branches set the accessory because a reused cell still carries its last one. The
  // publication date is written only where rows cannot be deleted; a deletable list shows the
  // arrow instead.
  if (!m_bHasDelete) {
    cell->lbltime->setText(item->pubdate);
    cell->setAccessoryType(TableViewCellAccessory::None);
  } else {
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
  }
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  return cell;
}

void QXItemView::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  int b = BannerRows();
  if (b == 1 && ip.row == 0) return;
  auto item = CopyItem(ip.row - b);
  if (!item) return;
  // Only news opens from a tap on the row; course rows open through the buttons wired in
  // cellForRowAtIndexPath. The load-more row has already returned, as CopyItem finds no item for
  // it.
  if (IsNews(*item)) selItem(item.get());
  tv.deselectRowAtIndexPath(ip, false);
}

// Climbs from the tapped button to its cell and asks the table for the row at that moment, so the
// answer holds after cells were reused or rows removed. Gives -1 when there is no enclosing cell
// or the table does not know it.
int QXItemView::ItemIndexOf(const View* sender) {
  const View* v = sender;
  while (v && !dynamic_cast<const TableViewCell*>(v)) v = v->superview();
  if (!v) return -1;
  IndexPath ip = tableviewlist()->indexPathForCell(static_cast<const TableViewCell*>(v));
  if (ip.row < 0) return -1;
  return ip.row - BannerRows();
}

void QXItemView::gotoDetail(Control& sender) {
  auto item = CopyItem(ItemIndexOf(&sender));
  if (item) selItem(item.get());
}

void QXItemView::searchByMarkid(Control& sender) {
  auto item = CopyItem(ItemIndexOf(&sender));
  if (!item || !viewController()) return;
  ViewController* opener = Opener();
  NavigationController* nav = opener ? opener->navigationController() : nullptr;
  if (!nav) return;
  auto marks = ViewController::make<QXMarkViewController>();
  marks->setTitle(item->markcontent);
  marks->setMarkID(item->markid);
  marks->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(marks, true);
  // Reached only once a page was pushed; the early returns above leave the flag alone.
  willRefreshList_ = false;
}

void QXItemView::gotoClassdetail(Control& sender) {
  int i = ItemIndexOf(&sender);
  auto item = CopyItem(i);
  if (!item || !viewController()) return;
  // A stand-alone class record that carries the courseware's setid as its id, so the router is
  // asked for the set the item belongs to and not for the item. It lives only for this call, as
  // does the router.
  TBrowserItem course;
  course.model = 0;
  const auto* ware = dynamic_cast<const TCoursewareItem*>(item.get());
  qxcontent::CopyText(course.id, sizeof course.id, ware ? ware->setid : "");
  qxcontent::CopyText(course.flag, sizeof course.flag, item->flag);
  QXNavgateItem router;
  router.NavgateItem(Opener(), &course);
  willRefreshList_ = false;
  // Turns the item index back into a table row: item 0 under a banner is row 1.
  tableviewlist()->deselectRowAtIndexPath(IndexPath(0, i + BannerRows()), false);
}

// Shared by news rows, the subtitle button and the banner pages. The item is the caller's copy and
// is valid only during the call.
void QXItemView::selItem(const TBrowserItem* item) {
  if (!item || !viewController()) return;
  QXNavgateItem router;
  router.NavgateItem(Opener(), item);
  willRefreshList_ = false;
}

bool QXItemView::canEditRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  return editingStyleForRowAtIndexPath(tv, ip) == TableViewCellEditingStyle::Delete;
}

TableViewCellEditingStyle QXItemView::editingStyleForRowAtIndexPath(TableView&, const IndexPath& ip) {
  // Only favourites can be removed from a list; the banner and load-more rows never.
  if (!m_bHasDelete || !dynamic_cast<QXFavorites*>(m_pContenthandler)) return TableViewCellEditingStyle::None;
  // The banner row gives -1 here and the load-more row gives the item count, so both fail the
  // range check.
  int i = ip.row - BannerRows();
  if (i < 0 || i >= m_pContenthandler->GetItemCount()) return TableViewCellEditingStyle::None;
  return TableViewCellEditingStyle::Delete;
}

std::string QXItemView::titleForDeleteConfirmationButton(TableView&, const IndexPath&) {
  return qx::Bundle::Main().LocalizedString("delete", "");
}

void QXItemView::commitEditingStyle(TableView& tv, TableViewCellEditingStyle style, const IndexPath& ip) {
  if (style != TableViewCellEditingStyle::Delete) return;
  // Asked again because the list may have changed since the delete button appeared. Passing it
  // also guarantees that the cast below is not null and that the row is a real item.
  if (editingStyleForRowAtIndexPath(tv, ip) != TableViewCellEditingStyle::Delete) return;
  auto* favourites = dynamic_cast<QXFavorites*>(m_pContenthandler);
  favourites->RemoveItem(ip.row - BannerRows());
  // Must follow the removal, so that the rows are rebuilt from the shortened list.
  GetBrowserList();
}

int QXItemView::numberOfPages() { return m_pContenthandler ? m_pContenthandler->GetHeadItemCount() : 0; }

// Builds a new page on each call. When the head item cannot be read, the page still appears, with
// the placeholder picture and a blank caption.
ViewPtr QXItemView::pageAtIndex(int index) {
  auto item = CopyHeadItem(index);
  const double w = tableviewlist()->frame().width();
  if (headheight_ <= 0) headheight_ = BannerHeight();
  const Rect r(0, 0, w, headheight_);
  auto page = View::make<View>(r);
  curView_ = page;
  if (headCell_) headCell_->setFrame(r);
  auto picture = View::make<ImageView>(r);
  QXImageLoader::Shared().SetImage(picture, item ? item->image : "", Image::named("headbg"));
  ImagePtr stripImage = Image::named("recommend_cover_bg");
  // The edges, 1 at top and bottom and 2 at the sides, keep their size while the middle stretches
  // across the page.
  if (stripImage) stripImage = stripImage->resizable(EdgeInsets(1, 2, 1, 2));
  // Without the strip picture the height is 0, and strip and caption collapse onto the bottom
  // edge.
  double stripH = stripImage ? stripImage->size().height : 0;
  auto strip = View::make<ImageView>(Rect(0, headheight_ - stripH, w, stripH));
  strip->setImage(stripImage);
  // Each page takes 20 off the caption's width: 3 pages leave 320 - 60 = 260.
  auto caption = View::make<Label>(Rect(5, headheight_ - stripH, 320 - 20 * numberOfPages(), stripH));
  caption->setText(item ? item->title : "");
  caption->setFont(Font::systemFont(13));
  caption->setTextColor(Color::whiteColor());
  caption->setBackgroundColor(Color::clear());
  caption->setNumberOfLines(0);
  caption->setLineBreakMode(LineBreakMode::TruncateTail);
  page->addSubview(picture);
  page->addSubview(strip);
  page->addSubview(caption);
  return page;
}

// The index counts head items, not table rows, so it goes to CopyHeadItem without any banner
// offset. Any kind of item opens from here, not just news.
void QXItemView::didClickPage(XLCycleScrollView&, int index) {
  auto item = CopyHeadItem(index);
  if (item) selItem(item.get());
}

// The order of the tests decides: the first two titles win over id 500, while id 500 wins over the
// last title. A null pair means there are no pictures for this mark.
std::pair<const char*, const char*> QXItemView::MarkImages(const std::string& title, int markId) {
  if (markId == 0 || title.empty()) return {nullptr, nullptr};
  if (title == "精品") return {"learn_Boutique_normal", "learn_Boutique_select"};
  if (title == "热点") return {"learn_hot_normal", "learn_hot_select"};
  if (markId == 500) return {"learn_teacher_normal", "learn_teacher_select"};
  if (title == "默认") return {"learn_project_normal", "learn_project_select"};
  return {nullptr, nullptr};
}

void QXItemView::setMarkTitle(const std::string& title, int markId, QXClassTableViewCell& cell) {
  Button& b = *cell.btnproject;
  auto images = MarkImages(title, markId);
  if (markId == 0 || title.empty()) {
    b.setBackgroundImage(nullptr, StateNormal);
    b.setBackgroundImage(nullptr, StateHighlighted);
  } else if (images.first) {
    b.setBackgroundImage(Image::named(images.first), StateNormal);
    b.setBackgroundImage(Image::named(images.second), StateHighlighted);
  }
  // Visibility hangs on the title alone, so a titled mark with id 0 is still shown, just without
  // background pictures.
  cell.setIsShowMark(!title.empty());
  b.setTag(markId);
  b.setTitle(title, StateNormal);
}
