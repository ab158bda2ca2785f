// The menu shows exactly its six entries, whatever the category tree holds. Log-out goes
// through the drawer menu's routine, which also takes the chat connection offline. The profile
// singleton outlives every menu: the menu hands it back a null listener when it goes.
#include "iphone/Classes/LeftVC.h"

#include <cmath>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXDownLoadControl.h"
#include "iphone/Classes/QXFavoriteControl.h"
#include "iphone/Classes/QXKmsQaViewController.h"
#include "iphone/Classes/QXLevelPictures.h"
#include "iphone/Classes/QXPositionCourseControl.h"
#include "iphone/Classes/QXRecentControl.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Builds a profile header and a six-row menu, keeps both in step with the shared QXMyInfo, and
// opens the chosen screen in the drawer's centre. Loading shows the cached profile; each
// appearance then asks for a refresh, and the listener's answer comes back through replaceData,
// which rewrites the header and reloads the rows. The updating flag lets one request run at a
// time. The row number ties together the table of entries, countForRow and
// didSelectRowAtIndexPath, so a change of order must be made in all three.
struct MenuRow { const char* icon; const char* title; };
// The titles are keys for LocalizedString, not the text shown. An entry beyond kRowCount fails to
// compile, but a missing one would leave null pointers in its row.
const MenuRow kRows[LeftVC::kRowCount] = {
    {"positioncourse_icon2", "positioncourse"}, {"learnrecord2", "learnrecord"},
    {"mydownload2", "mydownload"},              {"favorites2", "favorites"},
    {"myquesanswer2", "myquesanswer"},          {"logout2", "logout"},
};

// A phone is laid out 320 points wide whatever its screen, with only the height measured; an iPad
// gets a fixed 1024 x 768.
double MenuScreenW() { return Device::isPad() ? 1024 : 320; }
double MenuScreenH() { return Device::isPad() ? 768 : Screen::bounds().size.height; }

}  // namespace

void QXLeftMyInfoUpdateLister::OnUpdateDataFinish(void* userData, int result) {
  // This cast relies on refreshMyInfo handing over a LeftVC pointer as the user data; a pointer to
  // one of its base classes could point elsewhere in the object.
  auto* menu = static_cast<LeftVC*>(userData);
  if (!menu || tool::GetIsBack()) return;
  if (result == RESULT_OK) {
    menu->isDataLoad = true;
    menu->replaceData();
  } else {
    menu->replaceData();  // clears the request mark; the header keeps its values
    tool::ShowError(result);
  }
}

QXLeftVCTableViewCell::QXLeftVCTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  LeftImageView = View::make<ImageView>(Rect(40, 14, 22, 22));
  LeftTitle = View::make<Label>(Rect(86, 14, 100, 22));
  LeftTitle->setTextColor(Color::black());
  LeftTitle->setBackgroundColor(Color::clear());
  contentView()->addSubview(LeftImageView);
  contentView()->addSubview(LeftTitle);
  auto selected = View::make<ImageView>(Rect(0, 0, 320, 50));
  selected->setImage(Image::named("leftselect"));
  setSelectedBackgroundView(selected);
}

LeftVC::LeftVC() = default;

LeftVC::~LeftVC() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  // The listener exists only once refreshMyInfo has got past its check, so a menu that never asked
  // for data leaves the shared profile's listener alone.
  if (m_pMyinfoListener) {
    QXMyInfo* info = QXMyInfo::GetInstance();
    if (updating) info->Cancel();
    info->SetListener(nullptr, nullptr);
    info->SetUserData(nullptr);
  }
  // The table is a public shared pointer and may outlive the menu, so its plain pointers back to
  // the menu are cleared.
  if (tableviewlist) {
    tableviewlist->setDataSource(nullptr);
    tableviewlist->setDelegate(nullptr);
  }
}

std::shared_ptr<Label> LeftVC::GetLabel(const std::string& text, const Color& c, int fontSize) {
  auto l = View::make<Label>();
  l->setBackgroundColor(Color::clear());
  l->setTextAlignment(TextAlignment::Left);
  l->setFont(Font::boldSystemFont(fontSize));
  l->setTextColor(c);
  l->setText(text);
  return l;
}

void LeftVC::viewDidLoad() {
  QXViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  const double w0 = MenuScreenW(), h = MenuScreenH();
  auto bg = View::make<ImageView>(Rect(0, 0, 1.5 * w0, h));
  bg->setImage(Image::named("personcenter_widen"));
  bg->setBackgroundColor(Color::rgb255(52, 58, 72));  // when the bundle has no picture
  view()->addSubview(bg);
  // From system 7 on, views run under the status bar, so 20 more points are left free: top is 25
  // there and 5 before.
  double top = 5 + (Device::systemVersionNumber() >= 7 ? 20 : 0);
  headView = View::make<View>(Rect(7, top, 280, 186));
  headView->setBackgroundColor(Color::clear());
  // On a 568-point phone with top 25, the table starts at 276 and is 297 high, enough for six rows
  // of 44 (264).
  tableviewlist = View::make<TableView>(Rect(20, top + 251, 200, h - 271), TableViewStyle::Plain);
  tableviewlist->setBackgroundColor(Color::clear());
  tableviewlist->setSeparatorStyle(TableViewSeparatorStyle::None);
  tableviewlist->setDelegate(this);
  tableviewlist->setDataSource(this);
  auto scroll = View::make<ScrollView>(Rect(0, 0, w0, h));
  scroll->setContentSize(Size(w0, tableviewlist->frame().maxY() + 20));
  scroll->setScrollEnabled(false);
  scroll->setBackgroundColor(Color::clear());
  scroll->addSubview(headView);
  scroll->addSubview(tableviewlist);
  scrollView = scroll;
  view()->addSubview(scrollView);
  // Must follow the creation of headView, since updateView returns at once without it.
  updateView();
  qx::NotificationCenter::Default().AddObserver(this, "resetsliderviewcontroller",
                                                [this](const qx::Notification&) { reset(); });
}

void LeftVC::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  refreshMyInfo(false);
}

void LeftVC::viewDidAppear(bool animated) {
  // replaceData clears updating. Without saving it, refreshMyInfo could start a second request
  // beside the one begun in viewWillAppear.
  const bool wasUpdating = updating;
  replaceData();
  updating = wasUpdating;  // the cached values show; the request still runs
  QXViewController::viewDidAppear(animated);
}

// Rebuilds the header from the cached profile. The old views are removed first so that a second
// call does not stack a new set over them, and the members then point to the new views. The stars
// are made without pictures; replaceData supplies them.
void LeftVC::updateView() {
  if (!headView) return;
  headView->removeAllSubviews();
  QXMyInfo* info = QXMyInfo::GetInstance();
  const Color white = Color::whiteColor();

  headimageview = View::make<ImageView>(Rect(85, 30, 70, 70));
  QXImageLoader::Shared().SetImage(headimageview, info->GetHeadimage(), Image::named("user_img_big"));
  // Enlarges the photo from 70 to 105 points around the same centre, (120, 65). The radius of 45
  // is less than half of 105, so the corners are round but the shape is not a full circle.
  headimageview->setFrame(Rect(120 - 52.5, 65 - 52.5, 105, 105));
  headimageview->setCornerRadius(45);
  headimageview->setClipsToBounds(true);
  const double cx = headimageview->center().x;

  lblName = GetLabel(info->GetFullName(), white, 18);
  lblName->setFrame(Rect(cx - 35, 130, 70, 20));
  lblName->setTextAlignment(TextAlignment::Center);
  lblName->setAdjustsFontSizeToFitWidth(true);
  auto levelCaption = GetLabel("等级:", white, 14);
  levelCaption->setFrame(Rect(25, 170, 50, 20));
  value = GetLabel(info->GetTitle(), white, 14);
  value->setFrame(Rect(55, 170, 50, 20));
  value->setTextAlignment(TextAlignment::Center);
  value->setAdjustsFontSizeToFitWidth(true);
  // Lets the 14-point title shrink to 12 points at the least; a longer one is then cut at its
  // tail.
  value->setMinimumScaleFactor(12.0 / 14);
  value->setLineBreakMode(LineBreakMode::TruncateTail);
  levelImageView = View::make<View>(Rect(105, 170, 125, 21));
  levelImageView->setBackgroundColor(Color::clear());
  for (int i = 0; i < 5; ++i) {
    auto star = View::make<ImageView>(Rect(23 * i, 0, 21, 21));
    // replaceData finds the stars by these tags, 101 to 105, so both loops must use the same
    // range.
    star->setTag(101 + i);
    levelImageView->addSubview(star);
  }
  auto positionCaption = GetLabel(qx::LocalizedString("position"), white, 14);
  positionCaption->setFrame(Rect(25, 200, 50, 20));
  jobnumber = GetLabel(std::string(info->GetPosition()) + "(" + info->GetDep() + ")", white, 14);
  jobnumber->setFrame(Rect(65, 200, 80, 40));
  jobnumber->setNumberOfLines(2);
  jobnumber->setAdjustsFontSizeToFitWidth(true);
  jobnumber->setLineBreakMode(LineBreakMode::TruncateTail);
  auto creditCaption = GetLabel(qx::LocalizedString("credit"), white, 14);
  creditCaption->setFrame(Rect(145, 200, 50, 20));
  credit = GetLabel(std::to_string(info->GetCredit()), white, 14);
  credit->setFrame(Rect(185, 200, 80, 20));
  // The ring is 110 points wide around the photo's centre, so it reaches 2.5 points beyond the
  // photo on each side.
  auto ring = View::make<ImageView>(Rect(headimageview->center().x - 55, headimageview->center().y - 55, 110, 110));
  ring->setImage(Image::named("user_image_bg"));

  // List order is stacking order: the ring goes in first, so the photo lies over it and only the
  // rim shows.
  for (const ViewPtr& v : std::vector<ViewPtr>{ring, headimageview, lblName, positionCaption, jobnumber,
                                              creditCaption, credit, levelCaption, value, levelImageView})
    headView->addSubview(v);
}

// Starts a profile request unless one is running. Listener, user data and request type are set
// before UpdateData, because the profile is shared and may hold values from another user of it.
void LeftVC::refreshMyInfo(bool force) {
  if (updating) return;
  // Set before UpdateData, so an answer delivered inside that call can clear it for good. A false
  // return clears it too, and the next appearance can ask again.
  updating = true;
  if (!m_pMyinfoListener) m_pMyinfoListener = std::make_unique<QXLeftMyInfoUpdateLister>();
  QXMyInfo* info = QXMyInfo::GetInstance();
  info->SetListener(m_pMyinfoListener.get(), nullptr);
  info->SetUserData(this);
  info->SetRequestType(force ? 1 : 0);
  if (!info->UpdateData()) updating = false;
}

// Copies the profile's current values into the existing header views and ends the request mark, so
// it serves a success, a failure and a plain redraw alike. The checks let labels that are not
// built yet be passed over.
void LeftVC::replaceData() {
  updating = false;
  QXMyInfo* info = QXMyInfo::GetInstance();
  QXImageLoader::Shared().SetImage(headimageview, info->GetHeadimage(), Image::named("user_img_big"));
  if (credit) credit->setText(std::to_string(info->GetCredit()));
  std::string position = info->GetPosition();
  // An empty position with department "Sales" reads as the localized "none" followed by "(Sales)".
  if (position.empty()) position = qx::LocalizedString("none");
  if (jobnumber) jobnumber->setText(position + "(" + info->GetDep() + ")");
  if (lblName) {
    lblName->setText(info->GetFullName());
    lblName->setTextColor(Color::whiteColor());
  }
  if (value) value->setText(info->GetTitle());
  const int level = info->GetLevel();
  // When the level has no picture for its first star, all five stars keep what they showed before.
  if (levelImageView && qx_level::ImageName(level, 1)) {
    for (int t = 101; t <= 105; ++t) {
      // Tag 103 is star 3 and is stored at index 2.
      stars_[t - 101] = qx_level::ImageName(level, t - 100);
      if (auto* star = dynamic_cast<ImageView*>(levelImageView->viewWithTag(t)))
        star->setImage(Image::named(stars_[t - 101]));
    }
  }
  // The badge counts are read while cells are built, so new numbers show only after a reload.
  if (tableviewlist) tableviewlist->reloadData();
}

int LeftVC::numberOfRowsInSection(TableView&, int) { return kRowCount; }

int LeftVC::countForRow(int row) const {
  switch (row) {
    case 0: return QXMyInfo::GetInstance()->GetPositionCourseCount();
    case 1: return QXMyInfo::GetInstance()->GetStudyrecord();
    case 2: return QXCourseDownload::GetInstance()->GetItemCount();
    case 3: return QXFavorites::GetInstance()->GetItemCount();
    // Rows 4 and 5 carry no count; -1 fails the test for a positive count just as 0 does, so no
    // badge appears.
    default: return -1;
  }
}

std::string LeftVC::badgeText(int row) {
  auto it = lbdict.find(row);
  // Labels stay in lbdict after leaving the screen, so the superview tells whether a badge is
  // showing. Using find avoids adding a null entry for a row that has none.
  if (it == lbdict.end() || !it->second->superview()) return "";
  return it->second->text();
}

TableViewCellPtr LeftVC::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier("personcell");
  if (!cell) {
    cell = View::make<TableViewCell>(TableViewCellStyle::Default, "personcell");
    cell->setBackgroundColor(Color::clear());
  }
  const int row = ip.row;
  // A reused cell may carry another row's badge.
  for (int other = 0; other < kRowCount; ++other)
    if (View* old = cell->viewWithTag(other + 1000)) old->removeFromSuperview();
  const int count = countForRow(row);
  if (count > 0) {
    // A reference into the map: on first use the entry is null, and the label made below is stored
    // through it. Each row then keeps one label for later reloads.
    auto& badge = lbdict[row];
    if (!badge) {
      badge = View::make<Label>(Rect(123, 5, 17, 17));
      badge->setTextAlignment(TextAlignment::Center);
      badge->setFont(Font::systemFont(12));
      badge->setBackgroundColor(Color::rgba(1, 0.4, 0, 1));
      badge->setTextColor(Color::whiteColor());
      // Half of the 17-point side, which makes the badge a circle.
      badge->setCornerRadius(8.5);
      badge->setClipsToBounds(true);
      badge->setTag(row + 1000);
    }
    badge->setText(qx_level::BadgeText(count));
    cell->addSubview(badge);
  } else if (auto it = lbdict.find(row); it != lbdict.end()) {
    // The count has dropped to zero. The row's label may still sit on a different cell that showed
    // this row earlier, which the loop above does not reach.
    it->second->removeFromSuperview();
  }
  cell->imageView()->setImage(Image::named(kRows[row].icon));
  cell->textLabel()->setFont(Font::systemFont(18));
  cell->textLabel()->setText(qx::LocalizedString(kRows[row].title));
  cell->textLabel()->setTextColor(Color::whiteColor());
  auto selected = View::make<ImageView>(Rect(0, 0, 320, 50));
  selected->setImage(Image::named("leftselect2"));
  cell->setSelectedBackgroundView(selected);
  cell->setAccessoryType(TableViewCellAccessory::None);
  return cell;
}

// Each case only creates its screen; the common end removes the highlight and opens it. Where open
// stays null, as for the offline notice, the drawer remains as it is.
void LeftVC::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  ViewControllerPtr open;
  switch (ip.row) {
    case 0:
      open = ViewController::make<QXPositionCourseControl>();
      break;
    case 1:
      if (QXGlobal::TheOne()->IsOffline()) {
        std::string format = qx::LocalizedString("notsupportoffline"),
                    arg = qx::LocalizedString("learnrecord");
        size_t at = format.find("%@");
        // Puts the entry's name in place of the two characters "%@": "%@ is unavailable" becomes
        // "Records is unavailable" if the name is "Records". A text without the mark is shown
        // unchanged.
        tool::ShowAlert(at == std::string::npos ? format : format.replace(at, 2, arg));
        break;
      }
      open = ViewController::make<QXRecentControl>();
      open->setTitle(qx::LocalizedString("learnrecord"));
      break;
    case 2:
      open = ViewController::make<QXDownLoadControl>();
      open->setTitle(qx::LocalizedString("mydownload"));
      break;
    case 3:
      open = ViewController::make<QXFavoriteControl>();
      open->setTitle(qx::LocalizedString("favorites"));
      break;
    case 4: {
      auto qa = ViewController::make<QXKmsQaViewController>();
      qa->setTitle("我的问答");
      qa->loadMyQuestion();
      qa->setTitle(qx::LocalizedString("myanswer"));
      qa->setHidesBottomBarWhenPushed(true);
      open = qa;
      break;
    }
    case 5:
      // The highlight is removed here and not at the common end, because the table belongs to this
      // menu and may go with it.
      tv.deselectRowAtIndexPath(ip, false);
      QXApplicationControl::logout();  // may release this menu: touch nothing after it
      return;
    default:
      break;
  }
  tv.deselectRowAtIndexPath(ip, false);
  if (open) closeDrawerAndEnterViewController(open);
}

void LeftVC::closeDrawerAndEnterViewController(const ViewControllerPtr& vc) {
  DrawerController* drawer = dynamic_cast<DrawerController*>(parentViewController());
  if (!drawer && navigationController())
    for (const auto& c : navigationController()->viewControllers())
      if ((drawer = dynamic_cast<DrawerController*>(c.get()))) break;
  if (!drawer) return;
  // The completion holds the drawer weakly, so it neither keeps it alive nor uses it once gone. It
  // holds the new screen strongly until the push, and does not touch the menu at all.
  std::weak_ptr<ViewController> weakDrawer = drawer->shared_from_this();
  drawer->closeDrawer(true, [weakDrawer, vc](bool finished) {
    auto d = std::dynamic_pointer_cast<DrawerController>(weakDrawer.lock());
    if (!finished || !d) return;
    ViewController* center = d->centerViewController();
    NavigationController* nav = dynamic_cast<NavigationController*>(center);
    // The centre may be a navigation controller itself or a page inside one; with neither, the
    // screen is dropped.
    if (!nav && center) nav = center->navigationController();
    if (!nav) return;
    // Opaque as the tabs' bars are: the screen lays out below the bar, not under it.
    nav->navigationBar()->setTranslucent(false);
    nav->pushViewController(vc, false);
  });
}

// Runs on the "resetsliderviewcontroller" notice. The rows are reloaded even without a drawer;
// with one, a new learning screen in its own navigation controller replaces the centre, so pages
// pushed on the old centre no longer show. Only the direct parent counts as the drawer here.
void LeftVC::reset() {
  if (tableviewlist) tableviewlist->reloadData();
  DrawerController* drawer = dynamic_cast<DrawerController*>(parentViewController());
  if (!drawer) return;
  auto learn = ViewController::make<QXSliderBrowseController>();
  learn->setTitle("学习");
  learn->setFlag("course");
  auto nav = std::make_shared<QXNavigationController>(learn);
  drawer->setCenterViewController(nav, false, nullptr);
}
