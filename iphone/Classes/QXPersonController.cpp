// The personal centre. A refresh runs from refreshMyInfo: to stopRefresh; the shared profile
// handler is also the side menu's, so the screen detaches from it only while it holds the
// screen as its user data. A picked photo is shown in place of the server's only once its
// upload has succeeded, and only until the profile brings the photo's new address.
#include "iphone/Classes/QXPersonController.h"

#include <cmath>
#include <filesystem>

#include "iphone/Classes/Common/QXImage.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/GlobalAlertCenter.h"
#include "iphone/Classes/QXDownLoadControl.h"
#include "iphone/Classes/QXFavoriteControl.h"
#include "iphone/Classes/QXKmsQaViewController.h"
#include "iphone/Classes/QXLevelPictures.h"
#include "iphone/Classes/QXMyTrainListViewController.h"
#include "iphone/Classes/QXPositionCourseControl.h"
#include "iphone/Classes/QXRecentControl.h"
#include "iphone/Classes/QXTitleController.h"
#include "libs/business_model/account/qxfileinfo.h"
#include "libs/business_model/account/qxfileupload.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/fileio.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/animation.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Shows the user's profile with photo, title stars and six entry buttons, and keeps it fresh from
// shared singletons. updateView() builds the header once; updateInfo() then refills it and
// rebuilds the buttons on each appearance and at the end of a refresh. A refresh sets updating,
// swaps the refresh button for a turning picture and asks QXMyInfo, whose listener calls
// stopRefresh(). A picked photo is scaled, written to a file and queued for upload, and the
// "uploadheadphoto" notice puts it on screen. Tags 1 to 6 tie each button to its texts, place,
// count and target.
std::string OfflineNotice(const char* what) {
  std::string format = qx::LocalizedString("notsupportoffline");
  const size_t at = format.find("%@");
  // A translation without the "%@" mark is shown as it stands, since replacing at npos would
  // throw.
  return at == std::string::npos ? format : format.replace(at, 2, qx::LocalizedString(what));
}

struct Entry { const char* icon; const char* title; };
// Indexed by tag - 1: tag 3 is "mydownload". The order has to match kEntryOrigins below and the
// cases in EntryCount() and Enter(); moving one entry alone would give a button another's count or
// target.
const Entry kEntries[6] = {
    {"positioncourse_icon2", "positioncourse"}, {"learnrecord2", "learnrecord"},
    {"mydownload2", "mydownload"},              {"favorites2", "favorites"},
    {"myquesanswer2", "myquesanswer"},          {"mytrain", "train"},
};
// Two columns of buttons 158 wide: the left one covers 1 to 159 and the right one starts at 161,
// leaving a gap of 2. Rows are 49 apart for a height of 44, and the last ends at 422, inside the
// scroll view's content height of 430.
const Point kEntryOrigins[6] = {{1, 280}, {161, 280}, {1, 329}, {161, 329}, {1, 378}, {161, 378}};

int EntryCount(int tag) {
  switch (tag) {
    case 1: return QXMyInfo::GetInstance()->GetPositionCourseCount();
    case 2: return QXMyInfo::GetInstance()->GetStudyrecord();
    case 3: return QXCourseDownload::GetInstance()->GetItemCount();
    case 4: return QXFavorites::GetInstance()->GetItemCount();
    // Tags 5 and 6 have no count and give 0.
    default: return 0;
  }
}

bool PlatformCamera() { return ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera); }

// Each pick gets a file of its own, so a photo still queued is never overwritten by the next.
std::string NewPhotoPath() {
  static unsigned serial = 0;
  QXPath caches(QXPath::PATH_CACHES);
  return caches.String().Utf8() + "headphoto-" + std::to_string(++serial) + "-temp.png";
}

void RemovePhotoFile(const std::string& path) {
  std::error_code ec;
  // The error_code form does not throw, so a file that is already gone or cannot be removed does
  // not disturb the caller.
  if (!path.empty()) std::filesystem::remove(path, ec);
}

}  // namespace

// Kept as a function pointer so that the check can be replaced without touching the action sheet's
// code, which calls through it.
bool (*QXPersonController::cameraAvailable)() = PlatformCamera;

void QXMyInfoUpdateLister::OnUpdateDataFinish(void* userData, int result) {
  auto* screen = static_cast<QXPersonController*>(userData);
  // The user data is null once the screen has detached, and the answer is then dropped. The
  // refresh is ended before any error is shown, so the button is usable again whatever the result.
  if (!screen || tool::GetIsBack()) return;
  screen->stopRefresh();
  if (result != RESULT_OK) tool::ShowError(result);
}

void QXPersonGetImageListener::OnFinish(void* userData, int result, int) {
  auto* screen = static_cast<QXPersonController*>(userData);
  if (screen && (result == RESULT_OK || result == RESULT_EMPTY)) screen->refreshimage();
}

QXPersonController::QXPersonController() = default;

QXPersonController::~QXPersonController() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  QXMyInfo* info = QXMyInfo::GetInstance();
  // The handler may meanwhile serve another screen, and clearing it then would cut that one off.
  // Listener and user data go before Cancel(), so that nothing the cancelling sets off can reach
  // this half-destroyed object.
  if (info->GetUserData() == this) {
    info->SetListener(nullptr, nullptr);
    info->SetUserData(nullptr);
    info->Cancel();
  }
  // The turning picture sits in the navigation bar, not in this screen's view, so it would stay
  // there after the screen is gone.
  if (_circleImageView) _circleImageView->removeFromSuperview();
  // The animation's callbacks capture this and must not run after the destructor.
  CancelAnimation(rotation_);
}

void QXPersonController::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle("我的");
  navigationItem().setTitle("我的");
  if (titleLabel) titleLabel->setText("我的");
  bIsShowTabbar = true;

  auto left = View::make<Button>(Rect(0, 0, 44, 44));
  left->setImage(Image::named("button_icon"));
  left->setImageEdgeInsets(itemFitDifferentVersion(true));
  left->addTarget(this, TouchUpInside, [this](Control&) { leftClickAction(); });
  navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(left));
  btnRefresh = View::make<Button>(Rect(0, 0, 44, 44));
  btnRefresh->setImageEdgeInsets(itemFitDifferentVersion(false));
  setRefreshButton(true);
  view()->setBackgroundColor(Color::whiteColor());

  const double w = Device::isPad() ? 1024 : 320;
  const double h = Device::isPad() ? 768 : Screen::bounds().size.height;
  // The height leaves out 112 points: a 480-point screen gives 368, so the 430 points of content
  // scroll, while a 568-point one gives 456 and shows them all.
  scrollView = View::make<ScrollView>(Rect(0, 0, w, h - 112));
  scrollView->setContentSize(Size(w, 430));
  scrollView->setScrollEnabled(true);
  auto back = View::make<ImageView>(Rect(0, 0, w, 265));
  back->setImage(Image::named("personcenter"));
  scrollView->addSubview(back);
  view()->addSubview(scrollView);

  // The order counts: QXWebImage is given the listener's pointer, and updateView() calls
  // showPhoto(), which already asks m_pWebImage for the photo and needs the user data set for the
  // answer.
  m_pGetImageListener = std::make_unique<QXPersonGetImageListener>();
  m_pWebImage = std::make_unique<QXWebImage>(m_pGetImageListener.get());
  m_pWebImage->SetUserData(this);
  updateView();
  qx::NotificationCenter::Default().AddObserver(this, "uploadheadphoto", [this](const qx::Notification&) {
    // The notice is shared with other uploads: only a head photo of ours counts.
    if (GlobalAlertCenter::sharedAlertCenter()->type() == "headphoto" && !strImageName.empty()) {
      // The file shown until now is no longer needed, unless the notice came twice for the same
      // photo; then removing it would delete the very picture about to be shown.
      if (shownPhoto_ != strImageName) RemovePhotoFile(shownPhoto_);
      shownPhoto_ = strImageName;
      // Remembers the address known at the time of the upload. showPhoto() compares it with the
      // current one to see when the profile has moved on.
      shownPhotoUrl_ = QXMyInfo::GetInstance()->GetHeadimage();
    }
    refreshMyInfo();
  });
}

// Looks up the chain of parents for the nearest drawer and sets its gestures there. A screen that
// is not inside a drawer is left alone.
void QXPersonController::setDrawerMasks(unsigned open, unsigned close) {
  for (ViewController* p = parentViewController(); p; p = p->parentViewController()) {
    if (auto* drawer = dynamic_cast<DrawerController*>(p)) {
      drawer->setOpenDrawerGestureModeMask(open);
      drawer->setCloseDrawerGestureModeMask(close);
      return;
    }
  }
}

void QXPersonController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // Goes with the call in viewWillDisappear(), which sets both masks to 0, so the drawer's
  // gestures set here hold just while this screen is in front.
  setDrawerMasks(30, 254);
  // Coming back from the camera skips one refresh; the flag is spent by that appearance.
  if (isPushFromCamera) {
    isPushFromCamera = false;
  } else {
    refreshMyInfo(true);
  }
}

void QXPersonController::viewDidAppear(bool animated) {
  QXViewController::viewDidAppear(animated);
  // From now on stopRefresh() may call updateInfo() as well. Before the first appearance it skips
  // that, and the content is filled by the line below instead.
  appeared_ = true;
  updateInfo();
}

void QXPersonController::viewWillDisappear(bool animated) {
  // Clears updating although an answer may be outstanding. Otherwise refreshMyInfo() would return
  // at once on the next appearance and the picture in the navigation bar would go on turning over
  // another screen.
  stopRefresh();
  setDrawerMasks(0, 0);
  QXViewController::viewWillDisappear(animated);
}

// Makes a label with an empty frame; the caller must set the frame, and may then tighten or loosen
// the scale that FitIntoFrame() chose.
std::shared_ptr<Label> QXPersonController::GetLabel(const std::string& text, const Color& textcolor,
                                                    int fontsize) {
  auto label = View::make<Label>(Rect(0, 0, 0, 0));
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(TextAlignment::Left);
  label->setFont(Font::boldSystemFont(fontsize));
  label->setTextColor(textcolor);
  label->setText(text);
  FitIntoFrame(*label);
  return label;
}

void QXPersonController::FitIntoFrame(Label& label) {
  // The frames were made for the phone's fonts, in which a line is lower than in ours.
  label.setShrinksToFitHeight(true);
  label.setAdjustsFontSizeToFitWidth(true);
  // Fills in a scale only where none is set, so a label that already has its own limit keeps it.
  if (label.minimumScaleFactor() <= 0) label.setMinimumScaleFactor(0.75);
}

// Tries three sources in turn: the uploaded file, the file QXWebImage holds for the profile's
// address, and the picture "headbig". A file that cannot be read gives a null picture and falls
// through to the next source, so the button is not left blank.
void QXPersonController::showPhoto() {
  if (!headimageview) return;
  QXMyInfo* info = QXMyInfo::GetInstance();
  const std::string url = info->GetHeadimage();
  // If the upload was noted at address A, the file stays while the profile still says A. When it
  // says B, the file is removed and the name cleared, and the photo is looked up under B.
  if (!shownPhoto_.empty() && url != shownPhotoUrl_) {
    RemovePhotoFile(shownPhoto_);  // the server's new photo replaces the uploaded file
    shownPhoto_.clear();
  }
  ImagePtr photo;
  if (!shownPhoto_.empty()) photo = QXImage::imageWithContentsOfResolutionIndependentFile(shownPhoto_);
  if (!photo && m_pWebImage && m_pWebImage->GetFromUrl(0, url.c_str())) {
    if (const char* file = m_pWebImage->GetFilePath(url.c_str()))
      photo = QXImage::imageWithContentsOfResolutionIndependentFile(file);
  }
  headimageview->setBackgroundImage(photo ? photo : Image::named("headbig"));
}

void QXPersonController::updateView() {
  // headview doubles as the mark that the header exists; a second call must not stack another
  // header on the first.
  if (headview) return;
  const Color white = Color::whiteColor();
  QXMyInfo* info = QXMyInfo::GetInstance();
  headview = View::make<View>(Rect(0, 0, 320, 280));
  headview->setBackgroundColor(Color::clear());
  headview->setUserInteractionEnabled(true);
  auto ring = View::make<ImageView>(Rect(98, 9, 124, 124));
  ring->setImage(Image::named("user_image_bg2"));
  headview->addSubview(ring);
  headimageview = View::make<Button>(Rect(107, 18, 106, 106));
  // Half of the side of 106, which makes the button a circle; clipping is needed for the photo to
  // follow it. The circle lies in the middle of the ring, 9 points in from each side: 98 + 9 = 107
  // and 9 + 9 = 18.
  headimageview->setCornerRadius(53);
  headimageview->setClipsToBounds(true);
  headimageview->addTarget(this, TouchUpInside, [this](Control&) { changeHeadImage(); });
  headview->addSubview(headimageview);
  showPhoto();

  lblName = GetLabel(info->GetFullName(), white, 16);
  lblName->setFrame(Rect(0, 140, 320, 18));
  lblName->setTextAlignment(TextAlignment::Center);
  lblName->setAdjustsFontSizeToFitWidth(true);
  // The name may shrink from 16 points to 14; a longer one is cut at its end. The position label
  // below does the same from 13 to 12.
  lblName->setMinimumScaleFactor(14.0 / 16.0);
  lblName->setLineBreakMode(LineBreakMode::TruncateTail);
  headview->addSubview(lblName);

  auto caption = [&](const char* key, double y) {
    auto c = GetLabel(qx::LocalizedString(key), white, 13);
    c->setFrame(Rect(75, y, 35, 13));
    headview->addSubview(c);
  };
  caption("rank", 172);
  value = GetLabel(info->GetTitle(), white, 13);
  value->setFrame(Rect(110, 172, 35, 13));
  value->setMinimumScaleFactor(0.6);  // a title of four characters still fits before the level
  value->setLineBreakMode(LineBreakMode::TruncateTail);
  headview->addSubview(value);
  levelImageView = View::make<View>(Rect(150, 168, 125, 21));
  // Stars are 21 wide at steps of 23, so the fifth covers 92 to 113 inside the 125-wide strip.
  // Their tags 101 to 105 are how updateInfo() finds them again as 100 + slot.
  for (int i = 0; i < 5; ++i) {
    auto star = View::make<ImageView>(Rect(23 * i, 0, 21, 21));
    star->setTag(101 + i);
    levelImageView->addSubview(star);
  }
  headview->addSubview(levelImageView);
  caption("position", 204);
  jobnumber = GetLabel("", white, 13);
  jobnumber->setFrame(Rect(110, 204, 200, 13));
  jobnumber->setAdjustsFontSizeToFitWidth(true);
  jobnumber->setMinimumScaleFactor(12.0 / 13.0);
  jobnumber->setLineBreakMode(LineBreakMode::TruncateTail);
  headview->addSubview(jobnumber);
  caption("credit", 236);
  credit = GetLabel(std::to_string(info->GetCredit()), white, 13);
  credit->setFrame(Rect(110, 236, 60, 13));
  headview->addSubview(credit);
  scrollView->addSubview(headview);

  // A clear button over the row of title and stars, from x = 70 to 250. It is added to the scroll
  // view after headview and so lies on top of it and takes the taps.
  rankBtn = View::make<Button>(Rect(70, 172, 180, 13));
  rankBtn->setBackgroundColor(Color::clear());
  rankBtn->addTarget(this, TouchUpInside, [this](Control&) { gotoTitleInfo(); });
  scrollView->addSubview(rankBtn);
}

// Refills the labels in place but makes the six entry buttons anew, because a count may have
// changed since the last call. It needs the header from updateView() and does nothing without it.
void QXPersonController::updateInfo() {
  if (!headview) return;
  QXMyInfo* info = QXMyInfo::GetInstance();
  showPhoto();
  credit->setText(std::to_string(info->GetCredit()));
  const std::string position = info->GetPosition();
  // With an empty position and a department "Sales" this gives the word for "none" followed by
  // "(Sales)".
  jobnumber->setText((position.empty() ? qx::LocalizedString("none") : position) + "(" +
                     info->GetDep() + ")");
  lblName->setText(info->GetFullName());
  lblName->setTextColor(Color::whiteColor());
  value->setText(info->GetTitle());
  const int level = info->GetLevel();
  for (int slot = 1; slot <= 5; ++slot) {
    const char* name = qx_level::ImageName(level, slot);
    if (!name) break;  // out of range: the pictures stay as they were
    // The picture's name is kept beside the view so that levelImage() can report what a slot
    // shows.
    levelImages_[slot - 1] = name;
    if (auto* star = dynamic_cast<ImageView*>(levelImageView->viewWithTag(100 + slot)))
      star->setImage(Image::named(name));
  }
  std::shared_ptr<Button> buttons[6];
  // GetButton() takes the old button of the same tag out of the scroll view, so after the loop
  // below there is one button for each tag and not a growing pile.
  for (int tag = 1; tag <= 6; ++tag)
    buttons[tag - 1] = GetButton(Rect(kEntryOrigins[tag - 1].x, kEntryOrigins[tag - 1].y, 158, 44), tag);
  for (auto& b : buttons) scrollView->addSubview(b);
}

std::shared_ptr<Button> QXPersonController::GetButton(const Rect& frame, int tag) {
  // The previous build's button; the header's level pictures use tags above 100.
  for (const auto& v : scrollView->subviews())
    if (v->tag() == tag) {
      v->removeFromSuperview();
      // The loop stops right after the removal: the list of subviews has changed, and there is no
      // second button with this tag.
      break;
    }
  auto button = View::make<Button>(frame);
  button->setTag(tag);
  const Entry& entry = kEntries[tag - 1];
  const std::string badge = qx_level::BadgeText(EntryCount(tag));
  // With no text the new button gets no badge, and a label from an earlier build is not carried
  // over to it.
  if (!badge.empty()) {
    // The lookup puts a null entry into the map the first time and the lines below fill it at
    // once. badgeText() relies on this, as it uses a found entry without testing it for null.
    auto& label = lbdict[tag];
    if (!label) {
      label = View::make<Label>(Rect(124, 3, 17, 17));
      // Badge labels get 11 to 16, clear of the buttons' own 1 to 6, so a search by tag cannot
      // take one for the other.
      label->setTag(tag + 10);
      label->setTextAlignment(TextAlignment::Center);
      label->setFont(Font::systemFont(12));
      label->setBackgroundColor(Color::rgba(1, 0.4, 0, 1));
      label->setTextColor(Color::whiteColor());
      label->setCornerRadius(8.5);
      label->setClipsToBounds(true);
    }
    label->setText(badge);
    // The label is made once per tag and moves to the new button with each rebuild.
    button->addSubview(label);
  }
  auto icon = View::make<ImageView>(Rect(30, 12, 20, 20));
  icon->setImage(Image::named(entry.icon));
  button->addSubview(icon);
  auto title = View::make<Label>(Rect(60, 15, 70, 15));
  title->setBackgroundColor(Color::clear());
  title->setFont(Font::boldSystemFont(16));
  title->setTextColor(Color::rgb255(0x33, 0x33, 0x33));
  title->setText(qx::LocalizedString(entry.title));
  FitIntoFrame(*title);
  button->addSubview(title);
  // The tag is read from the button at the time of the tap, so one handler serves all six entries.
  button->addTarget(this, TouchUpInside, [this](Control& sender) { Enter(sender.tag()); });
  return button;
}

// Makes the screen for the tag and pushes it at the end, in one place for all cases. A case must
// either set open or return, because the code after the switch uses it without a test.
void QXPersonController::Enter(int tag) {
  ViewControllerPtr open;
  switch (tag) {
    case 1:
      open = ViewController::make<QXPositionCourseControl>();
      break;
    case 2:
      // Checked before the screen is made: offline, the user gets a notice and stays here.
      if (QXGlobal::TheOne()->IsOffline()) {
        tool::ShowAlert(OfflineNotice("learnrecord"));
        return;
      }
      open = ViewController::make<QXRecentControl>();
      open->setTitle(qx::LocalizedString("learnrecord"));
      break;
    case 3:
      open = ViewController::make<QXDownLoadControl>();
      open->setTitle(qx::LocalizedString("mydownload"));
      break;
    case 4:
      open = ViewController::make<QXFavoriteControl>();
      open->setTitle(qx::LocalizedString("favorites"));
      open->view()->setBackgroundColor(Color::clear());
      break;
    case 5: {
      auto qa = ViewController::make<QXKmsQaViewController>();
      qa->loadMyQuestion();
      qa->setTitle(qx::LocalizedString("myanswer"));
      open = qa;
      break;
    }
    case 6:
      open = ViewController::make<QXMyTrainListViewController>();
      open->setTitle(qx::LocalizedString("我的培训班"));
      break;
    default:
      return;
  }
  open->setHidesBottomBarWhenPushed(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(open, true);
}

void QXPersonController::gotoTitleInfo() {
  if (QXGlobal::TheOne()->IsOffline()) {
    tool::ShowAlert(OfflineNotice("mytitle"));
    return;
  }
  auto page = ViewController::make<QXTitleController>();
  page->setHidesBottomBarWhenPushed(true);
  if (NavigationController* nav = navigationController()) nav->pushViewController(page, true);
}

void QXPersonController::setRefreshButton(bool active) {
  // Each call starts from a button without targets. stopRefresh() may ask for the active state
  // several times in a row, and without this line every call would add one more handler to the
  // tap. In the other state no target is added, so taps do nothing.
  btnRefresh->removeTarget(this);
  if (active) {
    btnRefresh->setImage(Image::named("refresh_icon"));
    btnRefresh->addTarget(this, TouchUpInside, [this](Control&) { refreshMyInfo(); });
  } else {
    btnRefresh->setImage(Image::named("person_refresh_placeholder"));
  }
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(btnRefresh));
}

void QXPersonController::refreshMyInfo() {
  // The photo is drawn first, since the call below returns at once when a refresh is running; a
  // photo just uploaded is then shown without waiting for it.
  showPhoto();
  refreshMyInfo(false);
}

void QXPersonController::refreshMyInfo(bool useCache) {
  // One refresh at a time: updating stays set until stopRefresh(), and calls in between are
  // ignored.
  if (updating) return;
  updating = true;
  // Made on the first refresh and kept for later ones, which only show and hide it. It covers x =
  // 270 to 314 in the navigation bar.
  if (!_circleImageView) {
    _circleImageView = View::make<ImageView>(Rect(270, 0, 44, 44));
    _circleImageView->setImage(Image::named("refreshmyinf"));
    _circleImageView->setContentMode(ContentMode::Center);
    if (NavigationController* nav = navigationController()) nav->navigationBar()->addSubview(_circleImageView);
  }
  if (btnRefresh) setRefreshButton(false);
  startAnimating();
  if (!m_pMyinfoListener) m_pMyinfoListener = std::make_unique<QXMyInfoUpdateLister>();
  QXMyInfo* info = QXMyInfo::GetInstance();
  // Set on every refresh and not just once, because the handler is shared and may have been
  // pointed at another listener since. Both are in place before UpdateData(), so an answer that
  // comes at once finds them.
  info->SetListener(m_pMyinfoListener.get(), nullptr);
  info->SetUserData(this);
  info->SetRequestType(useCache ? 1 : 0);
  if (!info->UpdateData()) updating = false;
}

// Undoes what refreshMyInfo() set up and redraws the content. It also runs when the screen leaves,
// with or without a refresh under way, so each step must hold in both cases.
void QXPersonController::stopRefresh() {
  updating = false;
  stopAnimating();
  if (btnRefresh) setRefreshButton(true);
  if (appeared_) updateInfo();
}

void QXPersonController::startAnimating() {
  if (!_circleImageView) return;
  _circleImageView->setHidden(false);
  // A chain already running is left as it is; a second one would turn the same picture twice and
  // only the later could be cancelled through rotation_.
  if (!IsAnimating(rotation_)) turnIndicator();
}

// A quarter turn every 0.25 s, chained for as long as the refresh runs.
void QXPersonController::turnIndicator() {
  // rotation_ takes the handle of each new quarter, so cancelling always meets the one now
  // running.
  rotation_ = Animate(
      0.25,
      [this](double t) {
        // turns_ counts finished quarters and t goes from 0 to 1 within the current one: with
        // turns_ = 1 and t = 0.5 the angle is 1.5 * 90 = 135 degrees.
        if (_circleImageView)
          _circleImageView->setTransform(AffineTransform::rotation((turns_ + t) * M_PI / 2));
      },
      [this](bool finished) {
        if (!finished) return;  // stopped, or the screen is going
        // Keeps the count from 0 to 3. After the fourth quarter 3 + 1 becomes 0, which is the same
        // angle as a full turn, so no jump is seen.
        turns_ = std::fmod(turns_ + 1, 4);
        turnIndicator();
      },
      Curve::Linear);
}

void QXPersonController::stopAnimating() {
  if (!_circleImageView) return;
  // Cancelled before the picture is hidden and set straight, so that no further step can turn it
  // again. turns_ is kept, and the next run starts from the quarter it holds.
  CancelAnimation(rotation_);
  rotation_ = 0;
  _circleImageView->setHidden(true);
  _circleImageView->setTransform(AffineTransform::identity());
}

void QXPersonController::changeHeadImage() {
  auto sheet =
      ActionSheet::create(qx::LocalizedString("choose_icon"), qx::LocalizedString("cancel"), "",
                          {qx::LocalizedString("album"), qx::LocalizedString("take_photo")});
  sheet->setDelegate(this);
  sheet->showInView(view()->superview() ? view()->superview() : view());
}

void QXPersonController::actionSheetClickedButtonAtIndex(ActionSheet&, int index) {
  if (index == 0) {
    presentPicker(ImagePickerSourceType::PhotoLibrary);
  } else if (index == 1) {
    if (cameraAvailable()) {
      // Set before the picker is shown, so that the flag is already there when this screen appears
      // again. It is not set for the album, after which the profile is refreshed as usual.
      isPushFromCamera = true;
      presentPicker(ImagePickerSourceType::Camera);
    } else {
      auto alert = AlertView::create("Error accessing photo library",
                                     "Device does not support a photo library", "ok!", {});
      alert->show();
    }
  }
}

// Shrinks so that the longer side becomes kPhotoSide and the proportions stay; smaller photos are
// not enlarged. With S for kPhotoSide, 2S by S gives k = 0.5 and S by S / 2. The lower limit of 1
// is for thin strips: 4S by 1 would otherwise round to a height of 0.
Size QXPersonController::FittedPhotoSize(Size size) {
  const double longer = std::max(size.width, size.height);
  if (longer <= kPhotoSide || size.width <= 0 || size.height <= 0) return size;
  const double k = kPhotoSide / longer;
  return Size(std::max(1.0, std::round(size.width * k)), std::max(1.0, std::round(size.height * k)));
}

// Returns null for no image or when the picture cannot be read back from its data; the caller
// treats both as a failed save.
ImagePtr QXPersonController::scaleFromImage(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  // Pixels at scale 1: the uploaded file has exactly the target's pixel size.
  ImagePtr flat = image->scale() == 1 ? image : Image::fromData(image->pngData(), 1);
  return flat ? flat->scaledTo(size) : nullptr;
}

void QXPersonController::imagePickerDidFinishPicking(const ImagePtr& image) {
  pickerSource_.clear();
  if (!image) return;
  // The size is in points, so it is multiplied by the scale to get pixels: 100 by 80 at scale 2
  // counts as 200 by 160. Without this a sharp picture would pass for a small one and miss the
  // limit.
  const Size pixels(image->size().width * image->scale(), image->size().height * image->scale());
  ImagePtr scaled = scaleFromImage(image, FittedPhotoSize(pixels));
  const std::string path = NewPhotoPath();
  const std::string png = scaled ? scaled->pngData() : std::string();
  // A failed scaling and a failed write end the same way, before strImageName is touched, so the
  // earlier photo stays valid.
  if (png.empty() || !qx::WriteFileAtomically(path, png)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "save file failed :err%s", "not written");
    GlobalAlertCenter::sharedAlertCenter()->Warn();
    return;
  }
  if (!strImageName.empty() && strImageName != shownPhoto_) RemovePhotoFile(strImageName);
  // Only noted here. The observer set up in viewDidLoad() copies it to shownPhoto_ when the
  // upload's notice arrives.
  strImageName = path;
  QXFileInfo job;
  GlobalAlertCenter* centre = GlobalAlertCenter::sharedAlertCenter();
  job.SetListener(centre->CallBackFor("headphoto"));
  // The alert centre, not this screen, is the job's user data, so the upload does not depend on
  // the screen still being there when it ends.
  job.SetUserData(centre);
  job.UpheadPhoto(path.c_str());
  QXFileUpload::GetInstance()->Append(job);
}

void QXPersonController::imagePickerControllerDidCancel() { pickerSource_.clear(); }

void QXPersonController::presentPicker(ImagePickerSourceType source) {
  auto picker = ViewController::make<ImagePickerController>(source);
  picker->setDelegate(this);
  picker->setAllowsEditing(true);
  pickerSource_ = source == ImagePickerSourceType::Camera ? "camera" : "album";
  Window* window = view()->window();
  // The tint belongs to the whole window and not just to the picker, so pickerClosed() has to set
  // it back. Windows have a tint colour from system version 7.0 on, hence the test.
  if (source == ImagePickerSourceType::PhotoLibrary && window && Device::systemVersionNumber() >= 7.0)
    window->setTintColor(Color::whiteColor());
  presentViewController(picker, true);
}

void QXPersonController::pickerClosed(ImagePickerController& picker) {
  // The delegate is let go first, so the picker cannot report a second time while it is being
  // dismissed.
  picker.setDelegate(nullptr);
  if (picker.presentingViewController()) picker.dismissViewController(true);
  Window* window = view()->window();
  if (window && Device::systemVersionNumber() >= 7.0) window->setTintColor(Color::rgb255(26, 108, 195));
}

void QXPersonController::imagePickerDidFinishPicking(ImagePickerController& picker, const ImagePtr& original) {
  // The picker is closed before the photo is worked on, so a failure on the way cannot leave it
  // open. The overload without a picker does the scaling and the upload.
  pickerClosed(picker);
  imagePickerDidFinishPicking(original);
}

void QXPersonController::imagePickerControllerDidCancel(ImagePickerController& picker) {
  pickerClosed(picker);
  imagePickerControllerDidCancel();
}

std::string QXPersonController::levelImage(int slot) const {
  // Slots count from 1. One outside 1 to 5, or one that has not been filled yet, gives an empty
  // string.
  return slot >= 1 && slot <= 5 ? levelImages_[slot - 1] : std::string();
}

// Reports the badge as it is on screen and not just as stored. After a rebuild without a badge,
// the label in lbdict can still hang on the old button, which is no longer in the scroll view; the
// test of the owner's parent and tag then gives "".
std::string QXPersonController::badgeText(int tag) {
  auto it = lbdict.find(tag);
  if (it == lbdict.end() || !it->second->superview()) return "";
  View* owner = it->second->superview();
  return owner->superview() == scrollView.get() && owner->tag() == tag ? it->second->text() : "";
}
