// QXShakeListController: a reset is scheduled twice per shake (by the later curtain arrival
// and by the end of the gesture); the first that finds both curtains in sends out the curtains
// again, so the second does nothing. Delayed work holds a weak reference to the screen. Rows
// never point into the handler's list: each works on its own copy.
#include "iphone/Classes/QXShakeListController.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXClassTableViewCell.h"
#include "iphone/Classes/QXItemView.h"
#include "iphone/Classes/QXMarkViewController.h"
#include "iphone/Classes/QXNewsCell.h"
#include "iphone/Classes/QXShakeCurtains.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/network/qxwebimage.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Drives a shake from gesture to new list. motionBegan closes the curtains; scheduleReset later
// runs reset, which opens them again, shows the wait and sends the request, and OnShakeAnswer ends
// the wait and reloads the table. animationDone is false between reset and answer and keeps a new
// shake from starting. The handler is either the screen's own or a lent one, so code reaches it
// through Shake(), which gives null once the lender is gone. Table rows and button taps work on
// copies made by CopyItem, and taps lead to the router or the mark screen.
bool IsShakeNews(const TBrowserItem& item) { return std::strcmp(item.flag, "news") == 0; }

}  // namespace

QXShakeListController::QXShakeListController() = default;

QXShakeListController::~QXShakeListController() {
  // Null when the lender has gone, so a handler that may have gone with it is not touched.
  // Otherwise its listener and user data are cleared, because both refer to this screen.
  if (QXShake* shake = Shake()) {
    shake->SetListener(nullptr, nullptr);
    shake->SetUserData(nullptr);
    if (asked_) shake->Cancel();  // only our own request: a lender's stays its own
  }
  m_pShake = nullptr;
  if (tableviewlist_) {
    tableviewlist_->setDataSource(nullptr);
    tableviewlist_->setDelegate(nullptr);
  }
  QXSystemSound::Dispose(sysSoundID);
}

// Call before the view loads: viewDidLoad makes a handler of its own only when none is set.
// `lender` must be a live owner, as an empty weak pointer counts as expired and Shake() would then
// always give null.
void QXShakeListController::lendShake(QXShake* shake, std::weak_ptr<const void> lender) {
  m_pShake = shake;
  lender_ = std::move(lender);
  lent_ = true;
}

QXShake* QXShakeListController::Shake() const {
  // The check applies to lent handlers only; the screen's own one lives as long as the screen and
  // has no lender.
  if (lent_ && lender_.expired()) return nullptr;
  return m_pShake;
}

QXContenthandler* QXShakeListController::GetContenthandler() { return Shake(); }

void QXShakeListController::viewDidLoad() {
  QXViewController::viewDidLoad();
  sysSoundID = QXSystemSound::Create(qx::Bundle::Main().PathForResource("glass", "wav"));
  view()->setBackgroundColor(Color::whiteColor());
  if (titleLabel) titleLabel->setText(title());

  if (!m_pShakeListener) m_pShakeListener = std::make_unique<Answer>();
  if (!m_pShake) {
    ownShake_ = std::make_unique<QXShake>(m_pShakeListener.get());
    ownShake_->SetUserData(this);
    m_pShake = ownShake_.get();
  }
  m_pWebImage = std::make_unique<QXWebImage>(nullptr);
  m_pWebImage->SetUserData(this);

  // The list part: the empty-list picture lies on the table.
  const double w = QXShakeCurtains::Width(), h = QXShakeCurtains::Height();
  tableviewlist_ = View::make<TableView>(Rect(0, 0, w, h - 44 - 20));
  tableviewlist_->setDataSource(this);
  tableviewlist_->setDelegate(this);
  ImagePtr center = Image::named("shake_center");
  const Size s = center ? center->size() : Size();
  // Centres the picture and lifts it by 40 points. With w = 320, h = 568 and a picture of 200 by
  // 100, x is 60 and y is 194. A missing picture gives an empty size and so an empty view.
  bgview_ = View::make<ImageView>(Rect((w - s.width) / 2, (h - s.height) / 2 - 40, s.width, s.height));
  bgview_->setImage(center);
  bgview_->setUserInteractionEnabled(false);
  // Hidden until numberOfRowsInSection finds the list empty.
  bgview_->setHidden(true);
  bgview_->setBackgroundColor(Color::whiteColor());
  tableviewlist_->addSubview(bgview_);
  view()->addSubview(tableviewlist_);

  // Made here so that both curtains are already in the window, outside the screen, when the first
  // shake comes. motionBegan and reset do nothing while this pointer is null.
  curtains_ = std::make_unique<QXShakeCurtains>(Color::rgb255(38, 38, 38));
  animationDone = true;
}

void QXShakeListController::viewWillAppear(bool animated) {
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  QXViewController::viewWillAppear(animated);
}

void QXShakeListController::viewDidAppear(bool animated) {
  QXViewController::viewDidAppear(animated);
  // Shake events go to the motion responder, so the screen asks for that role each time it
  // appears.
  becomeMotionResponder();
}

// ---- Shake

void QXShakeListController::motionBegan(EventSubtype motion) {
  // Refused before the view has loaded, when offline, and while an earlier shake still waits for
  // its answer.
  if (!curtains_ || QXGlobal::TheOne()->IsOffline() || !animationDone || motion != EventSubtype::MotionShake)
    return;
  std::weak_ptr<ViewController> self = weak_from_this();
  curtains_->Close([this, self] {
    if (!self.expired()) scheduleReset();
  });
}

void QXShakeListController::motionEnded(EventSubtype motion) {
  if (motion == EventSubtype::MotionShake) scheduleReset();
}

// A cancelled gesture is treated like a finished one; the curtains may already be closing and have
// to go out again.
void QXShakeListController::motionCancelled(EventSubtype motion) {
  if (motion == EventSubtype::MotionShake) scheduleReset();
}

// Called for the curtains and for the gesture, whose order varies. If the gesture ends at 0.1 s,
// its timer fires at 0.4 s, before the curtains meet at 0.5 s, and does nothing; the timer set by
// the arrival then acts at 0.8 s. With a gesture ending at 1 s, the arrival's timer acts and the
// later one finds the curtains open.
void QXShakeListController::scheduleReset() {
  std::weak_ptr<ViewController> self = weak_from_this();
  qx::RunLoop::Main().AddTimer(QXShakeCurtains::kResetDelay, [this, self] {
    if (!self.expired()) reset();
  });
}

void QXShakeListController::reset() {
  // Also covers a gesture that motionBegan refused: its end still schedules a reset, but the
  // curtains never closed.
  if (!curtains_ || !curtains_->IsClosed()) return;
  QXSystemSound::Play(sysSoundID);
  QXSystemSound::Play(QXSystemSound::kVibrate);
  // Waiting before asking: an answer that comes at once must find the wait to end.
  tool::ShowActivityIndicator(view());
  // Set before the request, because OnShakeAnswer sets it back and may run inside loadShakeData.
  // Set afterwards, it would stay false and block further shakes.
  animationDone = false;
  curtains_->Open();
  const bool sent = loadShakeData();
  QXShake* shake = Shake();
  // Nothing went out and nothing runs: no answer will come to end the wait.
  if (!sent && !(shake && shake->IsRunning())) OnShakeAnswer(-1);
}

// Returns whether a request went out. The listener is installed even when Request refuses, which
// is why reset keeps waiting if the handler is already running.
bool QXShakeListController::loadShakeData() {
  QXShake* shake = Shake();
  if (!shake) return false;
  // A lent handler has not been pointed at this screen before, so both are set at each request
  // rather than only in viewDidLoad.
  shake->SetUserData(this);
  shake->SetListener(m_pShakeListener.get(), nullptr);
  // Set before Request, as an immediate answer clears it again. The destructor cancels only while
  // this is true.
  asked_ = true;
  const bool sent = shake->Request();
  if (!sent) asked_ = false;
  return sent;
}

// Ends the wait for success and failure alike, so the next shake is possible either way. After a
// failure the title and the rows on screen stay as they were. reset also calls this with -1 when
// no answer is to be expected.
void QXShakeListController::OnShakeAnswer(int result) {
  asked_ = false;
  animationDone = true;
  tool::DisimissActivityIndicator();
  if (result != RESULT_OK) return;
  refreshTitle();
  if (tableviewlist_) tableviewlist_->reloadData();
}

void QXShakeListController::refreshTitle() {
  setTitle(qx::LocalizedString("shakecourse"));
  if (titleLabel) titleLabel->setText(title());
}

// ---- Table

std::unique_ptr<TBrowserItem> QXShakeListController::CopyItem(int i) const {
  QXShake* shake = Shake();
  if (!shake || i < 0 || i >= shake->GetItemCount()) return nullptr;
  // The model decides the concrete type before the handler fills it in: 0 makes a TClassItem,
  // another value a TCoursewareItem. Null comes back for a missing handler, a row outside the list
  // or a failed GetItem, so callers check the result.
  std::unique_ptr<TBrowserItem> item;
  if (shake->GetItemModel(i) == 0)
    item = std::make_unique<TClassItem>();
  else
    item = std::make_unique<TCoursewareItem>();
  TBrowserItem* out = item.get();
  if (!shake->GetItem(i, out)) return nullptr;
  return item;
}

int QXShakeListController::numberOfSectionsInTableView(TableView&) { return 1; }

// Besides counting, this switches between list and empty picture, so a reload is enough to bring
// both up to date. A missing handler counts as an empty list.
int QXShakeListController::numberOfRowsInSection(TableView& tv, int) {
  QXShake* shake = Shake();
  const int n = shake ? shake->GetItemCount() : 0;
  if (n == 0) {
    if (bgview_) bgview_->setHidden(false);
    tv.setSeparatorStyle(TableViewSeparatorStyle::None);
    return 0;
  }
  tv.setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
  if (bgview_) bgview_->setHidden(true);
  return n;
}

double QXShakeListController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto item = CopyItem(ip.row);
  // A row that cannot be copied takes no height, and cellForRowAtIndexPath gives it an empty
  // course cell.
  if (!item) return 0;
  // The same test picks the cell class in cellForRowAtIndexPath, so height and cell kind agree.
  if (IsShakeNews(*item)) return kNewsHeight;
  return QXClassTableViewCell::GetCellHeight(item.get(), m_pWebImage.get(), view()->frame().width());
}

TableViewCellPtr QXShakeListController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  std::unique_ptr<TBrowserItem> item = CopyItem(ip.row);
  if (!item) item = std::make_unique<TClassItem>();  // a row the handler no longer has
  if (IsShakeNews(*item)) {
    // Each cell class has its own identifier: an answer mixing both kinds never gets a
    // cell of the other kind back.
    auto cell = std::dynamic_pointer_cast<QXNewsCell>(tv.dequeueReusableCellWithIdentifier(QXItemView::kNewsCellIdentifier));
    if (!cell) cell = std::make_shared<QXNewsCell>(TableViewCellStyle::Subtitle, QXItemView::kNewsCellIdentifier);
    // The copy is freed when this method returns, so the cell must not go on using the pointer it
    // is given.
    cell->setcellinfo(item.get());
    // A reused cell may still show the former row's picture, and an item without an image has none
    // to replace it.
    if (item->image[0] == '\0') cell->LeftImageView->setImage(nullptr);
    cell->lbltitle->setText(item->title, Font::systemFont(17), Color::black());
    cell->lbltitle->setIsLineFeed(false);
    cell->contentLabel->setText(item->brief, Font::systemFont(14), Color::rgb255(102, 102, 102));
    char views[32];
    // A count of 12 shows as 12浏览.
    std::snprintf(views, sizeof views, "%d浏览", item->vc);
    cell->viewCountLabel->setText(views);
    cell->setAccessoryType(TableViewCellAccessory::None);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    return cell;
  }
  item->Refresh();
  auto cell = std::dynamic_pointer_cast<QXClassTableViewCell>(
      tv.dequeueReusableCellWithIdentifier(QXItemView::kCourseCellIdentifier));
  if (!cell) {
    cell = std::make_shared<QXClassTableViewCell>(TableViewCellStyle::Subtitle, QXItemView::kCourseCellIdentifier);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Wraps a member function as a tap handler. The handler locks the weak pointer, so a tap after
    // the screen has gone does nothing and the screen stays alive while the function runs.
    auto act = [weak](void (QXShakeListController::*fn)(Control&)) {
      return [weak, fn](Control& sender) {
        if (auto self = std::static_pointer_cast<QXShakeListController>(weak.lock())) (self.get()->*fn)(sender);
      };
    };
    // Targets are added only when a cell is made; adding them on each reuse would run a tap
    // several times. They carry no row, which RowOf finds at the tap.
    cell->subtitleView->addTarget(this, TouchUpInside, act(&QXShakeListController::gotoDetail));
    cell->seriesView->addTarget(this, TouchUpInside, act(&QXShakeListController::gotoClassdetail));
    cell->btnproject->addTarget(this, TouchUpInside, act(&QXShakeListController::searchByMarkid));
  }
  tv.setBackgroundColor(Color::rgb255(216, 219, 220));
  // Overrides the line style set while counting rows, and does so for the whole table: once a
  // course cell is built, news rows lose their separators too, until the next count.
  tv.setSeparatorStyle(TableViewSeparatorStyle::None);
  cell->setcellinfo(item.get(), nullptr);
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  return cell;
}

void QXShakeListController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto item = CopyItem(ip.row);
  // Only news rows react as a whole; course rows act through the buttons inside their cell.
  if (item && IsShakeNews(*item)) selItem(item.get());
  tv.deselectRowAtIndexPath(ip, false);
}

// Climbs from the tapped view through its superviews to the enclosing cell and asks the table for
// that cell's row. Gives -1 when there is no cell or no table, which CopyItem turns into null.
int QXShakeListController::RowOf(const View* sender) const {
  const View* v = sender;
  while (v && !dynamic_cast<const TableViewCell*>(v)) v = v->superview();
  if (!v || !tableviewlist_) return -1;
  return tableviewlist_->indexPathForCell(static_cast<const TableViewCell*>(v)).row;
}

void QXShakeListController::gotoDetail(Control& sender) {
  if (auto item = CopyItem(RowOf(&sender))) selItem(item.get());
}

void QXShakeListController::gotoClassdetail(Control& sender) {
  const int row = RowOf(&sender);
  auto item = CopyItem(row);
  // Opens only items flagged as a course, in upper or lower case, whose model is 1; a tap on
  // another item's series view has no effect. The news test, by contrast, needs the exact
  // lower-case word.
  if (!item || strcasecmp(item->flag, "course") != 0 || item->model != 1) return;
  QXNavgateItem router;
  router.NavgateItem(this, item.get());
  if (tableviewlist_) tableviewlist_->deselectRowAtIndexPath(IndexPath(0, row), false);
}

void QXShakeListController::searchByMarkid(Control& sender) {
  auto item = CopyItem(RowOf(&sender));
  NavigationController* nav = navigationController();
  // Checked before the screen is made, as without a navigation controller there is nothing to push
  // it onto.
  if (!item || !nav) return;
  auto marks = ViewController::make<QXMarkViewController>();
  marks->setHidesBottomBarWhenPushed(true);
  marks->setTitle(item->markcontent);
  // Title and mark come from the local copy, so a list that changes later does not matter. Both
  // are set before the push.
  marks->setMarkID(item->markid);
  nav->pushViewController(marks, true);
}

// Shared by news rows and the subtitle button: the router gets this screen as its starting point
// and the item to open. The item belongs to the caller and is freed soon after the call.
void QXShakeListController::selItem(const TBrowserItem* item) {
  if (!item) return;
  QXNavgateItem router;
  router.NavgateItem(this, item);
}
