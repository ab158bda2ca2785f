// The Q&A home. The category tree is shared by the process; this screen points it at itself
// only while the drop-down waits for it. The drop-down's loading view goes with every answer,
// a failure included, so it never stays over the list.
#include "iphone/Classes/QXQaControl.h"

#include <algorithm>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/LPanelTableview.h"
#include "iphone/Classes/QXQListControl.h"
#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXQuestionControl.h"
#include "iphone/Classes/QXSearchHotControl.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/popupmenu.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/font.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

Color DropGrey() { return Color::rgb255(66, 66, 64, 0.7); }
// The layout works with a fixed width of 1024 points on the iPad and 320 elsewhere. Only the
// height of other devices is taken from the screen itself.
double NominalWidth() { return Device::isPad() ? 1024 : 320; }
double NominalHeight() { return Device::isPad() ? 768 : Screen::bounds().height(); }

}  // namespace

void QXQAListCategoryUpdateDataListener::OnUpdateDataProgress(void*, int) {}

void QXQAListCategoryUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* screen = static_cast<QXQaControl*>(userData);
  // The destructor clears the user data, so an answer without a screen is dropped.
  if (!screen) return;
  // An empty tree counts as success: the drop-down then still offers its "all" row.
  if (result == RESULT_OK || result == RESULT_EMPTY) screen->refreshCategoryLit();
  else screen->ShowCategoryError(result);
}

// 512 on the iPad and 160 elsewhere; the title button, the arrow and the drop-down are all placed
// from it.
double QXQaControl::Centre() { return NominalWidth() / 2; }

// Creates the drop-down and the title bar pieces before the view is loaded; viewDidLoad puts them
// into the list and the bar. The shared tree is only looked up here and gets no listener until the
// drop-down opens.
QXQaControl::QXQaControl() {
  const double c = Centre();
  // On the phone this spans x 95 to 225. The height of 220 holds only until refreshCategoryLit
  // fits it to the number of categories.
  categoryList_ = View::make<QXTableView>(Rect(c - 65, 6, 130, 220));
  categoryList_->setBackgroundColor(DropGrey());
  categoryList_->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
  categoryList_->setSeparatorColor(Color::black());
  categoryList_->setDataSource(this);
  categoryList_->setDelegate(this);
  categoryList_->setHidden(true);

  // A clear button laid over the title, so that tapping the title opens or closes the drop-down.
  lblCategoryList_ = std::make_shared<Button>(Rect(c - 50, 12, 100, 26), ButtonType::Custom);
  lblCategoryList_->setBackgroundColor(Color::clear());
  lblCategoryList_->addAction(TouchUpInside, [this](Control&) { UpdateCategoryList(); });

  // A clear button behind the drop-down that catches taps beside it and closes it. It starts
  // hidden, since it would otherwise swallow the touches meant for the list.
  lblBack_ = std::make_shared<Button>(Rect(0, 0, NominalWidth(), NominalHeight()), ButtonType::Custom);
  lblBack_->setBackgroundColor(Color::clear());
  lblBack_->setOpaque(false);
  lblBack_->setHidden(true);
  lblBack_->addAction(TouchUpInside, [this](Control&) { UpdateCategoryList(); });

  downListIndicator_ = View::make<ImageView>(Rect(c + 22, 16, 12, 12));
  downListIndicator_->setImage(Image::named("qalistArrow_down"));

  m_pQcategory = QXQACategory::GetInstance();
}

QXQaControl::~QXQaControl() {
  // The tree outlives the screen. The running update is cancelled first, then the tree drops the
  // listener owned by this screen and the pointer to it.
  if (m_pQcategory) {
    m_pQcategory->CancelUpdate();
    m_pQcategory->SetListener(nullptr);
    m_pQcategory->SetUserData(nullptr);
  }
  categoryList_->setDataSource(nullptr);
  categoryList_->setDelegate(nullptr);
  // The bar outlives this screen.
  lblCategoryList_->removeFromSuperview();
  downListIndicator_->removeFromSuperview();
}

void QXQaControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());

  auto holder = View::make<View>(Rect(0, 0, 60, 44));
  // Offline there is no menu button, yet the empty holder still becomes the right bar item and
  // keeps its 60 points.
  if (!QXGlobal::TheOne()->IsOffline()) {
    menuButton_ = std::make_shared<Button>(Rect(20, 0, 40, 44), ButtonType::Custom);
    menuButton_->setImage(Image::named("pull_down"), StateNormal);
    menuButton_->setTitleColor(Color::whiteColor(), StateNormal);
    menuButton_->setTitleColor(Color::lightGray(), StateHighlighted);
    menuButton_->addAction(TouchUpInside, [this](Control&) { showChoiceList(); });
    holder->addSubview(menuButton_);
    rightButtton = menuButton_;
  }
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(holder));

  // The 64 points taken off the height leave room for the bars above the list.
  qlistview_ = View::make<QXQListView>(Rect(0, 0, 320, NominalHeight() - 64), true);
  view()->addSubview(qlistview_);
  qlistview_->automaticRefresh();
  // The order matters: the drop-down is added after the backdrop and so lies above it. Taps on a
  // category reach the table, and taps elsewhere reach the backdrop.
  qlistview_->addSubview(lblBack_);
  qlistview_->addSubview(categoryList_);
  if (NavigationController* nav = navigationController()) {
    // The arrow goes in before the title button, which therefore lies on top and also receives
    // taps on the part of the arrow it covers.
    nav->navigationBar()->addSubview(downListIndicator_);
    nav->navigationBar()->addSubview(lblCategoryList_);
  }
}

void QXQaControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) {
    // Another screen may have been shown in between; the bar is shared.
    if (lblCategoryList_->superview() != nav->navigationBar()) {
      nav->navigationBar()->addSubview(downListIndicator_);
      nav->navigationBar()->addSubview(lblCategoryList_);
    }
    nav->setNavigationBarHidden(false, false);
  }
  lblCategoryList_->setHidden(false);
  downListIndicator_->setHidden(false);
  // Opens the timed event that viewWillDisappear closes, so the two calls have to stay paired.
  qx::analytics::Analytics::Shared().BeginEvent(kTimedEvent);
  // A new list starts in the mode for the user's own questions; this turns it to all questions
  // each time the screen appears.
  if (qlistview_) qlistview_->setCurpos(QXQListView::kAll);
  LPanelTableview::sharedLpanel()->setHidden(true);
}

void QXQaControl::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  // Other screens of the stack use the same bar, so both pieces are hidden while this screen is
  // covered and shown again by viewWillAppear.
  lblCategoryList_->setHidden(true);
  downListIndicator_->setHidden(true);
  qx::analytics::Analytics::Shared().EndEvent(kTimedEvent);
}

// ---- The drop-down.

void QXQaControl::UpdateCategoryList() {
  // The table's hidden flag is the only record of whether the drop-down is open, so each call
  // simply toggles it.
  if (categoryList_->isHidden()) {
    lblBack_->setHidden(false);
    downListIndicator_->setImage(Image::named("qalistArrow_up"));
    categoryList_->setHidden(false);
    tool::ShowActivityIndicator(categoryList_.get());
    if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXQAListCategoryUpdateDataListener>();
    m_pQcategory->SetListener(m_pUpdataDataListerner.get());
    m_pQcategory->SetUserData(this);
    // False: a request of another screen runs (its answer comes here now), or the tree
    // answered at once from memory.
    if (!m_pQcategory->UpdateData() && !m_pQcategory->IsRunning()) tool::DisimissActivityIndicator();
    // Shows what the tree holds at this moment, at least the "all" row, while an update may still
    // be running.
    categoryList_->reloadData();
    return;
  }
  // Closing cancels the update, so the loading view is taken down here and does not wait for an
  // answer.
  m_pQcategory->CancelUpdate();
  tool::DisimissActivityIndicator();
  categoryList_->setHidden(true);
  lblBack_->setHidden(true);
  downListIndicator_->setImage(Image::named("qalistArrow_down"));
  // The title may have changed while the drop-down was open, so the arrow is moved to fit its
  // length.
  placeArrow();
}

void QXQaControl::placeArrow() {
  // Length is counted in UTF-16 units, so a character outside the basic plane counts as two.
  // Without a title label it is 0.
  const size_t n = titleLabel ? Utf16Length(titleLabel->text()) : 0;
  // Estimates half the title's width instead of measuring it, with 6 points per unit below six
  // units and 8 from six on. On the phone 4 units give 160 + 10 + 24 = 194, and 8 units give 160 +
  // 10 + 64 = 234.
  const double x = Centre() + 10 + (n < 6 ? 6.0 : 8.0) * static_cast<double>(n);
  downListIndicator_->setFrame(Rect(x, 16, 12, 12));
}

void QXQaControl::refreshCategoryLit() {
  tool::DisimissActivityIndicator();
  // One row is added for "all": three categories make four rows. The cap limits only the height of
  // the table, and the rows beyond it are reached by scrolling.
  const int rows = std::min(m_pQcategory->TopItemCount() + 1, kMaxRowsShown);
  Rect f = categoryList_->frame();
  f.size.height = kRowHeight * rows;
  categoryList_->setFrame(f);
  categoryList_->reloadData();
}

void QXQaControl::ShowCategoryError(int result) {
  // The drop-down stays open after a failure, with its size and rows unchanged.
  tool::DisimissActivityIndicator();
  tool::ShowError(result);
}

// Row 0 is "all", so row i stands for top category i - 1. The cell and selection code use the same
// shift and must change together with this count.
int QXQaControl::numberOfRowsInSection(TableView&, int) { return m_pQcategory->TopItemCount() + 1; }

double QXQaControl::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

TableViewCellPtr QXQaControl::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Default, "");
  std::string text = qx::LocalizedString("all");
  if (ip.row > 0) {
    const QXQACategoryItem* item = m_pQcategory->GetTopItem(ip.row - 1);
    // A category the tree no longer returns gives a blank row.
    text = item ? item->title : "";
  }
  Label* label = cell->textLabel();
  label->setText(text);
  label->setFont(Font::boldSystemFont(14));
  label->setTextColor(Color::whiteColor());
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(TextAlignment::Center);
  cell->setBackgroundColor(DropGrey());
  auto selected = View::make<View>(Rect(0, 0, 130, kRowHeight));
  selected->setBackgroundColor(Color::rgba(0, 0, 0, 0.7));
  cell->setSelectedBackgroundView(selected);
  return cell;
}

void QXQaControl::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.row == 0) {
    // The category must be set before the refresh starts, because the list reads it when it builds
    // the request.
    qlistview_->setCategoryId(std::string());
    qlistview_->automaticRefresh();
    if (titleLabel) titleLabel->setText(qx::LocalizedString("all"));
  } else if (const QXQACategoryItem* item = m_pQcategory->GetTopItem(ip.row - 1)) {
    qlistview_->setCategoryId(std::string(item->id));
    qlistview_->automaticRefresh();
    if (titleLabel) titleLabel->setText(item->title);
  }
  // The drop-down is open when a row is tapped, so this call closes it. It comes last because
  // closing places the arrow by the new title, and because it cancels the tree's update after the
  // item has been read.
  UpdateCategoryList();
}

// ---- The menu.

void QXQaControl::showChoiceList() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  // Each entry carries its own action, which runs on this screen when the entry is chosen.
  std::vector<PopupMenuItem> items = {
      {qx::LocalizedString("askquestion"), Image::named("pop_qa"), [this] { gotoquestion(); }},
      {qx::LocalizedString("myquesanswer"), Image::named("pop_answer"), [this] { gotomy(); }},
      {qx::LocalizedString("search"), Image::named("pop_search"), [this] { gotosearch(); }},
  };
  // Shown in the navigation controller's view, not in the list's, with an anchor from x 280 to 310
  // near the right edge of the 320-point layout.
  PopupMenu::show(nav->view(), Rect(280, 0, 30, 62), view()->transform(), std::move(items));
}

void QXQaControl::gotoquestion() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto ask = ViewController::make<QXQuestionControl>();
  // Set before the push, since the bottom bar's visibility is decided when the screen is pushed.
  ask->setHidesBottomBarWhenPushed(true);
  ask->view()->setBackgroundColor(Color::clear());
  nav->pushViewController(ask, true);
}

void QXQaControl::gotomy() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto mine = ViewController::make<QXQListControl>();
  mine->setHidesBottomBarWhenPushed(true);
  mine->view()->setBackgroundColor(Color::clear());
  nav->pushViewController(mine, true);
}

void QXQaControl::gotosearch() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto search = ViewController::make<QXSearchHotControl>();
  search->setTitle(qx::LocalizedString("search"));
  // Title and flag are set before the push, so the search screen has both when it appears.
  search->setFlag("qa");
  search->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(search, true);
}
