// ReadingCatalogViewController: each level keeps its own copy of its entries; children are read
// only when a level is pushed, so depth costs nothing until it is opened.
#include "iphone/Nuvra/Classes/BookViewer/Libs/Catalog/ReadingCatalogViewController.h"

#include <cstdlib>

#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsHeader.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsList.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/PublicSettingsCell.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"

using namespace qx::ui;

namespace {

// Shows one level of an outline as a table and opens a deeper level by pushing another controller
// of the same class with the entry's children. setOutlinesArray copies the entries, and the table
// methods read that copy. Building starts in generateOutline through the delegate; progress and
// completion come back as notifications, and completion fetches the new outline.
// switchCatalogStatus derives the status and the visible header button from the copy, so the copy
// must be updated first. Reloads after a notification are queued and check alive_, since the
// controller may be gone by then.
bool HasChild(const QXKDictionary& e) {
  auto it = e.find("hasChild");
  return it != e.end() && it->second.number() != 0;
}

// A missing title reads as empty. scrolltoRow leaves early on an empty current title, so such
// entries are never taken for the one being read.
std::string TitleOf(const QXKDictionary& e) {
  auto it = e.find("title");
  return it == e.end() ? std::string() : it->second.string();
}

// Picks the background piece for a row: of three rows, 0 is top, 1 middle and 2 bottom. The single
// case must be tested first, because a lone row 0 would otherwise count as top.
int BackgroundPosition(int row, int count) {
  if (count <= 1) return UACellBackgroundView::kSingle;
  if (row == 0) return UACellBackgroundView::kTop;
  if (row == count - 1) return UACellBackgroundView::kBottom;
  return UACellBackgroundView::kMiddle;
}

}  // namespace

// Ends the two ways back into this object: queued reloads find the flag false or released, and the
// observers, which capture this, are removed.
ReadingCatalogViewController::~ReadingCatalogViewController() {
  *alive_ = false;
  qx::NotificationCenter::Default().RemoveObserver(this);
}

void ReadingCatalogViewController::setOutlinesArray(const QXKArray* entries) {
  // Null and an empty array both leave entries_ empty and show one placeholder row; hasList_ is
  // what tells them apart.
  hasList_ = entries != nullptr;
  entries_ = entries ? *entries : QXKArray();
}

void ReadingCatalogViewController::viewDidLoad() {
  View& v = *view();
  const bool pad = contents::IsPad();
  if (contents::IsIOS7()) {
    if (pad) {
      backgroundView_ = View::make<View>(Rect(0, 0, 290, 388));
    } else {
      backgroundView_ = View::make<View>(v.bounds());
      const double h = v.bounds().height();
      auto piece = [&](const char* name, const Rect& frame) {
        auto iv = View::make<ImageView>(frame);
        // The 10-point edges keep their size while the rest of the image stretches to the frame.
        // If the image is not found, the view is still added, without a picture.
        if (ImagePtr img = Image::named(name)) iv->setImage(img->resizable(EdgeInsets(10, 10, 10, 10)));
        backgroundView_->addSubview(iv);
        return iv;
      };
      auto top = piece("BookView_SettingTop.png", Rect(0, 0, 320, 65));
      // The middle piece ends at h - 25 and the bottom one starts at h - 45, so they overlap by 20
      // points. With h = 568 that is 523 to 543, where the bottom piece lies on top because it is
      // added later.
      piece("BookView_SettingMiddle.png", Rect(0, 65, 320, h - 90));
      piece("BookView_SettingsBottom.png", Rect(0, h - 45, 320, 45));
      backgroundView_->sendSubviewToBack(top.get());
    }
    v.addSubview(backgroundView_);
    v.sendSubviewToBack(backgroundView_.get());
  }
  v.setBackgroundColor(Color::clear());
  titleLabel_ = contents::AddHeaderTitle(v, title());
  backButton_ = contents::AddBackButton(v);
  backButton_->addAction(TouchUpInside, [this](Control&) { backToPrevious(); });
  // Both status buttons start with an empty frame and no title. They get them from
  // switchCatalogStatus, so for document types that do not call it they stay that way.
  generationButton_ = contents::AddHeaderButton(v, Rect(), "");
  generationButton_->addAction(TouchUpInside, [this](Control&) { generateOutline(); });
  clearButton_ = contents::AddHeaderButton(v, Rect(), "");
  clearButton_->addAction(TouchUpInside, [this](Control&) { clearOutline(); });

  tableView_ = contents::AddListTable(v, this, this);

  auto& center = qx::NotificationCenter::Default();
  center.AddObserver(this, "PROCESSINGCATALOGNOTIFICATION", [this](const qx::Notification& n) {
    auto it = n.userInfo.find("CATALOG_PROCESS");
    // Progress arrives as text; a missing value, or one that is not a number, counts as 0.
    processingOutline(it == n.userInfo.end() ? 0.f : std::strtof(it->second.c_str(), nullptr));
  });
  center.AddObserver(this, "COMPLETINGCATALOGNOTIFICATION",
                     [this](const qx::Notification&) { completeGeneratingOutline(); });
  // This has to come after both buttons are made, as it shows one and hides the other.
  if (delegate_ && delegate_->getDocType() == 2) switchCatalogStatus();
}

void ReadingCatalogViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Runs on each appearance, so coming back from a deeper level also scrolls to the entry being
  // read.
  scrolltoRow();
}

void ReadingCatalogViewController::willAnimateRotationToInterfaceOrientation(int to, double duration) {
  (void)to;
  (void)duration;
  contents::FitListTableAfterTurn(*this, tableView_.get());
}

// The posted block keeps only a weak pointer to the flag and touches this after checking it. The
// check and the reload run in one piece on the main loop, so the controller cannot be destroyed
// there in between.
void ReadingCatalogViewController::reloadQueued() {
  std::weak_ptr<bool> alive = alive_;
  qx::RunLoop::Main().Post([alive, this] {
    if (auto a = alive.lock(); a && *a && tableView_) tableView_->reloadData();
  });
}

void ReadingCatalogViewController::backToPrevious() {
  contents::PopOrLeave(*this, [this] {
    if (delegate_) delegate_->back();
  });
}

void ReadingCatalogViewController::layoutStatusButton(Button& b) {
  const bool ja = contents::IsJapanese();
  // The Japanese button is 20 points wider and starts 20 points further left, so the right edge
  // stays put: 204 + 73 and 224 + 53 are both 277 on a pad, 237 + 73 and 257 + 53 both 310 on a
  // phone.
  const double x = contents::IsPad() ? (ja ? 204 : 224) : (ja ? 237 : 257);
  const double y = !contents::IsPad() && contents::IsIOS7() ? 28 : 8;
  b.setFrame(Rect(x, y, ja ? 73 : 53, 31));
  b.setTitleColor(contents::Brown());
  b.titleLabel()->setFont(Font::boldSystemFont(12));
  if (!contents::IsPad()) b.setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
}

void ReadingCatalogViewController::switchCatalogStatus() {
  // Before viewDidLoad there are no buttons. They are made together, so testing one covers both.
  if (!generationButton_) return;
  if (entries_.empty()) {
    generationButton_->setHidden(false);
    clearButton_->setHidden(true);
    status_ = kNoCatalog;
    generationButton_->setTitle(contents::Text("STRING_GETBOOKCATALOG"));
    layoutStatusButton(*generationButton_);
  } else {
    generationButton_->setHidden(true);
    clearButton_->setHidden(false);
    status_ = kHasCatalog;
    clearButton_->setTitle(contents::Text("STRING_CLEARBOOKCATALOG"));
    layoutStatusButton(*clearButton_);
  }
}

void ReadingCatalogViewController::generateOutline() {
  if (status_ == kGenerating) return;
  // The status is set before the delegate is called. If the build completes within that call, the
  // completion's kHasCatalog is not overwritten afterwards.
  status_ = kGenerating;
  if (delegate_) delegate_->generateOutline();
  if (tableView_) tableView_->reloadData();
}

void ReadingCatalogViewController::clearOutline() {
  if (status_ == kGenerating) return;
  status_ = kNoCatalog;
  if (delegate_) delegate_->deleteOutline();
  // The entries must be emptied before switchCatalogStatus, which looks at them to choose the
  // button. hasList_ stays true: the list is now empty, not nil.
  entries_.clear();
  hasList_ = true;
  switchCatalogStatus();
  if (tableView_) tableView_->reloadData();
}

void ReadingCatalogViewController::processingOutline(float progress) {
  process_ = progress;
  reloadQueued();
}

void ReadingCatalogViewController::completeGeneratingOutline() {
  // Leaving kGenerating is what lets the row count follow the entries again; until then it is
  // fixed at 1.
  status_ = kHasCatalog;
  setOutlinesArray(delegate_ ? delegate_->getOutline() : nullptr);
  if (!entries_.empty()) {
    switchCatalogStatus();
  } else if (generationButton_) {
    // The build gave no entries, so neither button is offered and the table falls back to the
    // placeholder row.
    generationButton_->setHidden(true);
    clearButton_->setHidden(true);
  }
  reloadQueued();
}

void ReadingCatalogViewController::scrolltoRow() {
  if (!delegate_ || !tableView_) return;
  const std::string current = delegate_->getCurrentCatalogTitle();
  if (current.empty() || entries_.empty()) return;
  // Row 0 is the fallback when no title matches. With equal titles the first one wins, as the
  // comparison uses nothing but the text.
  int row = 0;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (TitleOf(entries_[i]) == current) {
      row = static_cast<int>(i);
      break;
    }
  // The table must know its current rows before it is asked to scroll to one of them.
  tableView_->reloadData();
  tableView_->scrollToRowAtIndexPath(IndexPath::forRow(row, 0), TableViewScrollPosition::Top, false);
}

int ReadingCatalogViewController::numberOfRowsInSection(TableView& tv, int section) {
  (void)tv;
  (void)section;
  // A build in progress and a nil list take one row, and so does an empty list below, because the
  // placeholder text needs a cell to stand in.
  if (status_ == kGenerating || !hasList_) return 1;
  return entries_.empty() ? 1 : static_cast<int>(entries_.size());
}

TableViewCellPtr ReadingCatalogViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<PublicSettingsCell>(tv.dequeueReusableCellWithIdentifier(kCellId));
  if (!cell) cell = View::make<PublicSettingsCell>(TableViewCellStyle::Subtitle, kCellId);
  cell->setBackgroundColor(Color::clear());
  UACellBackgroundView* bg = cell->cellBackground();
  UACellBackgroundView* selected = cell->cellSelectedBackground();
  // Placeholder and entries share one reuse identifier, so each branch sets the accessory,
  // selection style, colour and texts anew; otherwise a reused cell would show what the other
  // left.
  if (entries_.empty() || ip.row >= static_cast<int>(entries_.size())) {
    if (bg) bg->setPosition(UACellBackgroundView::kSingle);
    cell->setAccssoryView(0);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->textLabel()->setTextColor(Color::lightGray());
    cell->textLabel()->setText(contents::Text("STRING_NO_OUTLINE_INFO"));
    cell->detailTextLabel()->setText("");
    return cell;
  }
  const QXKDictionary& entry = entries_[ip.row];
  cell->setSelectionStyle(TableViewCellSelectionStyle::Blue);
  cell->textLabel()->setTextColor(contents::Brown());
  if (HasChild(entry)) {
    auto open = View::make<Button>(Rect(0, 0, 45, 45));
    open->setImage(Image::named("BookView_CatalogSection.png"));
    open->setImage(Image::named("BookView_CatalogSectionClick.png"), StateHighlighted);
    open->addAction(TouchUpInside, [this, &tv](Control& c) {
      // The row is the one under the button, wherever the cell was reused.
      Point p = c.convertPointTo(Point(c.bounds().width() / 2, c.bounds().height() / 2), &tv);
      // Both p and the row frames are in the table's coordinates. The loop returns after the first
      // hit, so one tap opens one level.
      for (const IndexPath& path : tv.indexPathsForVisibleRows())
        if (TableViewCell* row = tv.cellForRowAtIndexPath(path);
            row && row->frame().contains(p)) {
          accessoryButtonTappedForRowWithIndexPath(tv, path);
          return;
        }
    });
    cell->setAccessoryView(open);
  } else {
    cell->setAccssoryView(0);
  }
  cell->textLabel()->setText(TitleOf(entry));
  const int position = BackgroundPosition(ip.row, static_cast<int>(entries_.size()));
  if (bg) bg->setPosition(position);
  if (selected) {
    // The selected background takes the same position as the normal one, so a highlighted top or
    // bottom row keeps its shape.
    selected->setPosition(position);
    selected->setIsSelectBackgroundView(true);
  }
  // A plain-text entry's "page" is the file offset it moves to; the page it falls on is
  // known only once pages are counted.
  const bool text = delegate_ && delegate_->getDocType() == 2;
  auto page = entry.find(text ? "currentPageNumber" : "page");
  long long n = page == entry.end() ? 0 : page->second.integer();
  // A missing number reads as 0 and leaves the label blank, so a plain-text entry shows no page
  // until it has been given one.
  cell->detailTextLabel()->setText(n >= 1 ? contents::PageText(n) : "");
  if (!contents::IsPad() && bg) bg->setNeedsDisplay();
  return cell;
}

void ReadingCatalogViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  // The placeholder is a row too; a tap on it ends here because no entry stands behind it.
  if (entries_.empty() || ip.row < 0 || ip.row >= static_cast<int>(entries_.size())) return;
  QXKDictionary entry = entries_[ip.row];  // the delegate may close and free us
  if (delegate_) delegate_->didSelectPage(entry);
}

void ReadingCatalogViewController::accessoryButtonTappedForRowWithIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  if (ip.row < 0 || ip.row >= static_cast<int>(entries_.size())) return;
  const QXKDictionary& entry = entries_[ip.row];
  NavigationController* nav = navigationController();
  if (!HasChild(entry) || !nav) return;
  auto next = std::make_shared<ReadingCatalogViewController>();
  // Each level gets the same delegate, so a tap at any depth reaches the same receiver.
  next->setDelegate(delegate_);
  next->setTitle(TitleOf(entry));
  auto children = entry.find("children");
  const QXKArray* list = children == entry.end() ? nullptr : std::get_if<QXKArray>(&children->second.v);
  QXKArray none;
  // Children that are missing or not an array become an empty list, not a nil one. The local array
  // may end with this method because setOutlinesArray copies it.
  next->setOutlinesArray(list ? list : &none);
  nav->pushViewController(next, true);
}
