// ReadingViewController: the bars laid over the book (bottom bar, page slider, information
// panel), the rotation lock, the fixed/reflow switch, bookmarks, the contents entry and the
// catalogue notices. The slider bar's hidden flag is the bars' shown/hidden state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingContentsViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/widgets/slider.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Builds the controls that float over the page and keeps them in step with the scene, which holds
// the reading position. buildLayout has to run first, because setToolbarStatus fills in the
// images, limits and delegate of the views made there and leaves the bars hidden. A tap then
// refreshes the texts through setInfoView and flips the bars, while slider moves, contents choices
// and search hits reach the scene as position dictionaries. scene_ may be null, in which case the
// controls show empty values or do nothing.
constexpr double kNavigationHeight = 44;
constexpr double kBottomHeight = 49;
constexpr double kSliderBarHeight = 44;
constexpr double kInfoHeight = 44;
const Color kBrown = Color::rgb255(122, 83, 45);

// Splits the bar into count equal slots and centres a 44-point button in the slot at index. In a
// bar 320 wide with 5 slots, index 1 gives a slot of 64 and x = 64 + 10 = 74; with a height of 49,
// y is 2.5.
std::shared_ptr<Button> BarButton(View& bar, int index, int count, double height,
                                  std::function<void()> action) {
  const double w = bar.bounds().width() / count;
  auto b = std::make_shared<Button>(Rect(w * index + (w - 44) / 2, (height - 44) / 2, 44, 44));
  // Both side margins flex, so the button moves with its slot when the bar changes width and keeps
  // its own size.
  b->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
  // The action is captured by value because the button calls it long after this function has
  // returned.
  b->addAction(TouchUpInside, [action](Control&) { action(); });
  bar.addSubview(b);
  return b;
}

// The phone's stretchable image: one column after the left cap and one row after the top cap
// are stretched, everything else keeps its size.
ImagePtr Stretchable(const ImagePtr& image, double left, double top) {
  if (!image) return nullptr;
  const Size size = image->size();
  // A 20 x 44 image with caps of 10 and 10 gets a right inset of 9 and a bottom inset of 33. The
  // max keeps an image no larger than its caps from producing an inset of -1.
  return image->resizable(EdgeInsets(top, left, std::max(0.0, size.height - top - 1),
                                     std::max(0.0, size.width - left - 1)));
}

// A page count of 0 means the book has none known: the panel shows its layout without one.
struct PositionTexts {
  std::string chapter;
  float percent = 0;
  int page = 0, total = 0, para = 0;
};

// Each key is optional and a missing one leaves its default, so an empty dictionary yields an
// empty chapter, zero percent and a total of 0. Callers rely on this when there is no scene to
// fill the dictionary.
PositionTexts ReadPosition(const QXKDictionary& position) {
  auto get = [&position](const char* key) -> const QXKValue* {
    auto it = position.find(key);
    return it == position.end() ? nullptr : &it->second;
  };
  PositionTexts t;
  if (const QXKValue* v = get("catalogInfo")) t.chapter = v->string();
  if (const QXKValue* v = get("percent")) t.percent = static_cast<float>(v->number());
  if (const QXKValue* v = get("page")) t.page = static_cast<int>(v->integer());
  if (const QXKValue* v = get("totalNumber")) t.total = static_cast<int>(v->integer());
  if (const QXKValue* v = get("para")) t.para = static_cast<int>(v->integer());
  return t;
}

}  // namespace

// Creates the views bare; their images and colours come later from the init methods. The frames
// are computed from the root's size at this moment, and the autoresizing masks carry them through
// later size changes.
void ReadingViewController::buildLayout() {
  View* root = view();
  const double w = root->bounds().width(), h = root->bounds().height();
  navigationView_ = View::make<View>(Rect(0, 0, w, kNavigationHeight));
  navigationView_->setAutoresizingMask(FlexibleWidth);
  bookTitleLabel_ = View::make<Label>(Rect(60, 0, w - 120, kNavigationHeight));
  bookTitleLabel_->setTextAlignment(TextAlignment::Center);
  bookTitleLabel_->setFont(Font::boldSystemFont(18));
  bookTitleLabel_->setBackgroundColor(Color::clear());
  bookTitleLabel_->setAutoresizingMask(FlexibleWidth);
  bookTitleLabel_->setText(bookTitle_);
  navigationView_->addSubview(bookTitleLabel_);
  backToShelfButton_ = std::make_shared<Button>(Rect(5, 0, 44, 44));
  // The handlers in this method hold a bare this, so the buttons and the slider must not outlive
  // the controller.
  backToShelfButton_->addAction(TouchUpInside, [this](Control&) { baseBackButton(); });
  navigationView_->addSubview(backToShelfButton_);
  root->addSubview(navigationView_);

  bottomView_ = View::make<View>(Rect(0, h - kBottomHeight, w, kBottomHeight));
  // The flexible top margin keeps the bar on the bottom edge when the root's height changes, as it
  // does on rotation.
  bottomView_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
  catalogButton_ = BarButton(*bottomView_, 0, 5, kBottomHeight, [this] { changeCatalog(); });
  lockButton_ = BarButton(*bottomView_, 1, 5, kBottomHeight, [this] { changeLockScreen(); });
  fixedFlowButton_ = BarButton(*bottomView_, 2, 5, kBottomHeight, [this] { changeFixedFlow(); });
  themButton_ = BarButton(*bottomView_, 3, 5, kBottomHeight, [this] { changeTheme(); });
  bookMarkButton_ = BarButton(*bottomView_, 4, 5, kBottomHeight, [this] { addBookMark(); });
  root->addSubview(bottomView_);

  sliderView_ = View::make<View>(
      Rect(0, h - kBottomHeight - kSliderBarHeight, w, kSliderBarHeight));
  sliderView_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
  slider_ = std::make_shared<Slider>(Rect(20, 7, w - 40, 30));
  slider_->setAutoresizingMask(FlexibleWidth);
  slider_->addAction(ValueChanged, [this](Control&) { changingSlider(); });
  // Dragging only previews a position, and letting go commits it. TouchUpOutside is included so
  // that a drag ending off the slider still moves the book.
  slider_->addAction(TouchUpInside | TouchUpOutside, [this](Control&) { didChangedSlider(); });
  sliderView_->addSubview(slider_);
  progressView_ = View::make<ProgressView>(Rect(20, 40, w - 40, 2));
  progressView_->setAutoresizingMask(FlexibleWidth);
  progressView_->setHidden(true);  // the bars hide it with them and nothing shows it again
  sliderView_->addSubview(progressView_);
  root->addSubview(sliderView_);

  // The panel is placed from the bottom up. With a root height of 480 the bottom bar starts at
  // 431, the slider bar at 387 and the panel at 337, which leaves a gap of 6 between the panel and
  // the slider bar.
  currentInfoView_ = std::make_shared<CustomChapterInfoView>(
      Rect(10, h - kBottomHeight - kSliderBarHeight - kInfoHeight - 6, w - 20, kInfoHeight));
  currentInfoView_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
  root->addSubview(currentInfoView_);
}

// Resets the bars to hidden and then fits the fixed/reflow button to the document type. The switch
// must come after initBottomView, which sets the fixed image whatever the type is; in the default
// case that image stays and the enabled state is left alone.
void ReadingViewController::setToolbarStatus() {
  initNavigationView();
  initBottomView();
  initSliderView();
  initCurrentInfoView();
  switch (getDocTypefromPath(bookPath_)) {
    case kDocKTVF:
      // For this type the button depends on the scene: without one, or when the scene cannot
      // switch, it is disabled.
      fixedFlowButton_->setEnabled(scene_ && scene_->canSwitchStrategy());
      setFixedFlowImageByStrategy();
      break;
    case kDocPDF:
      fixedFlowButton_->setEnabled(false);
      fixedFlowButton_->setImage(Image::named("BookView_FixedFlow.png"));
      break;
    case kDocTXT:
    case kDocEPUB:
      fixedFlowButton_->setEnabled(false);
      fixedFlowButton_->setImage(Image::named("BookView_Flow.png"));
      break;
    default:
      break;
  }
}

// The image names the strategy now in force. Without a scene, or with a strategy other than
// reflow, the fixed image is shown.
void ReadingViewController::setFixedFlowImageByStrategy() {
  const bool reflow = scene_ && scene_->getDocStrategy() == QXKStrategyReflow;
  fixedFlowButton_->setImage(Image::named(reflow ? "BookView_Flow.png" : "BookView_FixedFlow.png"));
}

void ReadingViewController::initNavigationView() {
  bookTitleLabel_->setTextColor(kBrown);
  // The picture is created once, so calling this again does not stack another one.
  if (!backgroundImageView_) {
    ImagePtr image = Image::named("BookView_NaviagtionView.png");
    backgroundImageView_ = View::make<ImageView>(
        Rect(0, 0, view()->bounds().width(), navigationView_->bounds().height()));
    backgroundImageView_->setImage(Stretchable(image, 10, 10));
    backgroundImageView_->setBackgroundColor(Color::black());
    // Index 0 puts the picture behind the title and the back button already in the bar.
    navigationView_->insertSubview(backgroundImageView_, 0);
  }
  backToShelfButton_->setImage(Image::named("BookView_BackButton.png"));
  // The header is hidden here, and toolBarAnimition does not show it with the other bars.
  navigationView_->setHidden(true);
}

void ReadingViewController::initBottomView() {
  if (!bottomImageView_) {
    ImagePtr image = Image::named("BookView_NaviagtionBottomView.png");
    bottomImageView_ = View::make<ImageView>(
        Rect(0, 0, view()->bounds().width(), bottomView_->bounds().height()));
    bottomImageView_->setImage(Stretchable(image, 2, 10));
    bottomView_->insertSubview(bottomImageView_, 0);
  }
  catalogButton_->setImage(Image::named("BookView_Outline.png"));
  // The image shows what the next press will do, so a locked screen gets the unlock picture.
  // changeLockScreen follows the same rule.
  lockButton_->setImage(Image::named(isLocked_ ? "BookView_unLockScreen.png" : "BookView_LockScreen.png"));
  fixedFlowButton_->setImage(Image::named("BookView_FixedFlow.png"));
  themButton_->setImage(Image::named("BookView_BackGroundSetting.png"));
  bookMarkButton_->setImage(Image::named("BookView_BookMark.png"));
  // The checked picture belongs to the selected state, so the bookmark code just sets the button's
  // selected flag and never swaps images.
  bookMarkButton_->setImage(Image::named("BookView_BookMarkChecked.png"), StateSelected);
  bottomView_->setHidden(true);
}

void ReadingViewController::initSliderView() {
  if (!sliderBackgroundView_) {
    ImagePtr image = Image::named("BookView_NaviagtionView.png");
    sliderBackgroundView_ = View::make<ImageView>(
        Rect(0, 0, view()->bounds().width(), sliderView_->bounds().height()));
    sliderBackgroundView_->setImage(Stretchable(image, 10, 10));
    sliderBackgroundView_->setBackgroundColor(Color::black());
    // The header's picture serves here too, turned by half a turn so that its top edge faces down.
    // The frame keeps its size under this rotation.
    sliderBackgroundView_->setTransform(AffineTransform::rotation(M_PI));
    sliderView_->insertSubview(sliderBackgroundView_, 0);
  }
  ImagePtr thumb = Image::named("BookView_SliderThumbImage.png");
  slider_->setThumbImage(thumb, StateNormal);
  slider_->setThumbImage(thumb, StateHighlighted);
  // The slider runs from 0 to 1, the same scale as the "percent" of a position, so setInfoView can
  // assign that value without converting it.
  slider_->setMinimumValue(0);
  slider_->setMaximumValue(1);
  slider_->setMinimumTrackTintColor(Color::rgba(0.91, 0.48, 0.14));
  slider_->setMaximumTrackTintColor(Color::rgba(0.90, 0.85, 0.81));
  slider_->setValue(0);
  sliderView_->setHidden(true);
  sliderView_->setExclusiveTouch(true);
}

void ReadingViewController::initCurrentInfoView() {
  currentInfoView_->setDelegate(this);
  View* back = currentInfoView_->customBackgroundView();
  // An empty background view means the picture has not been added yet; this test does the work of
  // the null checks in the other init methods.
  if (back->subviews().empty()) {
    ImagePtr image = Image::named("BookView_SettingScreen.png");
    auto picture = View::make<ImageView>(Rect(0, 0, back->bounds().width(), back->bounds().height()));
    picture->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    picture->setImage(Stretchable(image, 7, 9));
    back->insertSubview(picture, 0);
  }
  for (Label* l : {currentInfoView_->chapterInfo(), currentInfoView_->percentageInfo(),
                   currentInfoView_->pageNoInfo(), currentInfoView_->noChapPercentageInfo(),
                   currentInfoView_->noChapPageNoInfo()})
    l->setTextColor(kBrown);
  currentInfoView_->setHidden(true);
}

// ---- Showing and hiding.

void ReadingViewController::singleTap(Point) {
  // The texts are refreshed before the bars are flipped, so the panel appears with the current
  // position in it. The refresh also runs on the tap that hides them.
  setInfoView();
  toolBarAnimition();
}

// Shows the bars itself but leaves the hiding to endAnimation. The state is read once at the top,
// because showing the slider bar changes the flag and a second read would hide the bars again at
// once.
void ReadingViewController::toolBarAnimition() {
  const bool wasHidden = sliderView_->isHidden();
  if (wasHidden) {
    view()->bringSubviewToFront(bottomView_.get());
    view()->bringSubviewToFront(sliderView_.get());
    // Each call puts its view on top of the ones before, so the panel ends up above both bars.
    view()->bringSubviewToFront(currentInfoView_.get());
    currentInfoView_->setHidden(false);
    bottomView_->setHidden(false);
    sliderView_->setHidden(false);
    slider_->setHidden(false);
  }
  if (isIOS7()) {
    // The strip is raised after the bars so that they cannot cover it.
    if (View* strip = statusStrip()) {
      view()->bringSubviewToFront(strip);
      strip->setHidden(false);
    }
  }
  if (!wasHidden) endAnimation();
}

// Flips by the slider bar's flag: visible bars are hidden and hidden ones shown. toolBarAnimition
// therefore calls this only when the bars were visible on entry.
void ReadingViewController::endAnimation() {
  // The target is fixed before the loop, since the loop changes the very flag it is derived from.
  const bool hide = !sliderView_->isHidden();
  for (View* v : {static_cast<View*>(bottomView_.get()), static_cast<View*>(sliderView_.get()),
                  static_cast<View*>(currentInfoView_.get()), static_cast<View*>(slider_.get()),
                  static_cast<View*>(progressView_.get())})
    v->setHidden(hide);
  if (isIOS7()) {
    if (View* strip = statusStrip()) view()->bringSubviewToFront(strip);
  }
}

// A tap on the panel can close the bars but never open them, hence the test before the toggle.
void ReadingViewController::clickCustomChapterInfoView() {
  if (!sliderView_->isHidden()) toolBarAnimition();
}

// ---- Information texts.

void ReadingViewController::showPositionTexts(const QXKDictionary& position) {
  const PositionTexts t = ReadPosition(position);
  if (t.total != 0)
    currentInfoView_->setChapterPageDocText(t.chapter, t.percent * 100, t.page, t.total);
  else
    currentInfoView_->setChapterNoPageDocText(t.chapter, t.percent * 100);
}

// Brings the slider, the panel and the bookmark icon to the scene's current position. Anything
// that moves the book or changes its paging needs this afterwards, as didSelectPage and
// changeFixedFlow show.
void ReadingViewController::setInfoView() {
  QXKDictionary position;
  if (scene_) scene_->getCurrentPosition(&position);
  const PositionTexts t = ReadPosition(position);
  slider_->setValue(t.percent);
  showPositionTexts(position);
  setBookMarkForPageNum(t.page, t.para);
}

// Previews the chapter and page under the thumb without moving the book. The bookmark icon is
// untouched, because it still belongs to the page on screen.
void ReadingViewController::changingSlider() {
  QXKDictionary position;
  if (scene_) scene_->getPosfromPercent(slider_->value(), &position);
  showPositionTexts(position);
}

void ReadingViewController::didChangedSlider() {
  QXKDictionary position;
  if (scene_) {
    // The position is worked out again from the final slider value, so the jump does not depend on
    // a preview having run first.
    scene_->getPosfromPercent(slider_->value(), &position);
    scene_->gotoPosition(position);
  }
  showPositionTexts(position);
}

// ---- Bookmarks.

void ReadingViewController::setBookMarkForPageNum(int page, int para) {
  std::vector<QXKDocAnnotation::Bookmark> marks;
  if (scene_) marks = scene_->getBookMarks();
  // The weak pointer lets the controller go away while a post is waiting; the task then does
  // nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto queue = [weak](bool marked) {
    qx::RunLoop::Main().Post([weak, marked] {
      if (auto self = std::static_pointer_cast<ReadingViewController>(weak.lock()))
        self->updateBookMarkIcon(marked);
    });
  };
  // The icon is cleared first and set again if a match turns up. The two posts must keep this
  // order, or a marked page would end up unmarked.
  queue(false);
  for (const QXKDocAnnotation::Bookmark& m : marks) {
    const qx::PlistValue* pageNo = m.Find("pageNo");
    const qx::PlistValue* paraIndex = m.Find("paraIndex");
    // A mark lacking either key is skipped, and the first match is enough.
    if (pageNo && paraIndex && pageNo->integer == page && paraIndex->integer == para) {
      queue(true);
      break;
    }
  }
}

void ReadingViewController::updateBookMarkIcon(bool marked) { bookMarkButton_->setSelected(marked); }

void ReadingViewController::addBookMark() {
  if (!scene_) return;
  // The icon's state decides between removing and adding, so it has to be current; setInfoView
  // keeps it so.
  if (bookMarkButton_->isSelected()) {
    scene_->deleteBookMark(-1);
    bookMarkButton_->setSelected(false);
    return;
  }
  // The kit's answer decides: a bookmark it refused (one there already, a list it could not
  // write) must not show as set.
  const bool added = scene_->addBookMark();
  bookMarkButton_->setSelected(added);
  if (added && isPad()) qx::NotificationCenter::Default().Post("REFRESHBOOKMARK");
}

// ---- Rotation lock and fixed/reflow switch.

void ReadingViewController::closeContentsPopover(bool animated) {
  if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(animated);
  currentPopView_ = 0;
}

// The flag is flipped first, because the rest of the method works from the new state.
void ReadingViewController::changeLockScreen() {
  isLocked_ = !isLocked_;
  closeContentsPopover(true);
  if (isLocked_) {
    currentInfoView_->setLockText();
    lockButton_->setImage(Image::named("BookView_unLockScreen.png"));
  } else {
    currentInfoView_->setUnLockText();
    lockButton_->setImage(Image::named("BookView_LockScreen.png"));
    // The device may have been turned while the lock was on, so unlocking asks for the rotation
    // that was held back.
    ViewController::attemptRotationToDeviceOrientation();
  }
}

// Both modes page horizontally, not vertically; they differ in the layout. Reflow sets it in
// either orientation, with 2 reserved for a landscape pad, while fixed sets 0 in portrait and
// leaves the present layout alone in landscape.
void ReadingViewController::applyPaging(bool reflow) {
  const Rect b = view()->bounds();
  const bool portrait = b.width() < b.height();
  if (reflow) {
    NuvraKitSetting::setViewVerticalEnabled(false);
    NuvraKitSetting::setViewHorizontalEnabled(true);
    NuvraKitSetting::setViewLayout(portrait ? 0 : (isPad() ? 2 : 0));
    return;
  }
  if (portrait) NuvraKitSetting::setViewLayout(0);
  NuvraKitSetting::setViewVerticalEnabled(false);
  NuvraKitSetting::setViewHorizontalEnabled(true);
}

void ReadingViewController::changeFixedFlow() {
  closeContentsPopover(true);
  if (!scene_) return;
  // The strategy is switched before anything else reads it, since the button image and the paging
  // below are both taken from the scene's new strategy.
  scene_->switchStrategy();
  if (getDocTypefromPath(bookPath_) == kDocKTVF) {
    fixedFlowButton_->setEnabled(scene_->canSwitchStrategy());
    setFixedFlowImageByStrategy();
  }
  applyPaging(scene_->getDocStrategy() != QXKStrategyFixed);
  // The book is redrawn with the new paging before setInfoView asks for the position, so the panel
  // and slider describe the layout now shown.
  updateBookView();
  setInfoView();
}

// ---- Contents.

void ReadingViewController::changeCatalog() {
  // The contents controller is built at the first press and kept, so later presses present the
  // same one.
  if (!contents_) {
    auto contents = std::make_shared<ReadingContentsViewController>();
    contents->setDocType(getDocTypefromPath(bookPath_));
    contents->setDelegate(this);
    contents_ = contents;
  }
  // A value of 1 in currentPopView_ means the contents are open, which makes a second press close
  // them.
  if (currentPopView_ == 1) {
    dismissReadingContents();
    return;
  }
  currentPopView_ = 1;
  if (isPad()) {
    if (!popover_) {
      popover_ = std::make_unique<PopoverController>(contents_);
      popover_->setPopoverContentSize(Size(290, 388));
      // The popover can also close without dismissReadingContents being called. The handler clears
      // the flag then; otherwise the next press would try to close contents that are already gone.
      popover_->setDismissHandler([this] { currentPopView_ = 0; });
    }
    popover_->presentPopoverFromView(catalogButton_.get(), true);
    return;
  }
  presentViewController(contents_, true);
}

// Closes whichever form of the contents is up, popover or presented controller. The flag is
// cleared before the dismissal, so a call arriving during it returns at once.
void ReadingViewController::dismissReadingContents() {
  if (currentPopView_ != 1) return;
  currentPopView_ = 0;
  if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(true);
  else if (contents_ && contents_->presentingViewController()) contents_->dismissViewController(true);
}

// The annotation scene is made at the first request and reused, while the list is asked for anew
// each time. The result is null without a book.
qx::ui::ViewControllerPtr ReadingViewController::getAnnotationTableViewController() {
  if (!scene_) return nullptr;
  if (!annScene_) annScene_ = std::make_unique<KitAnnotationListScene>(scene_);
  return annScene_->makeList();
}

void ReadingViewController::closeContents() {
  if (isPad()) {
    dismissReadingContents();
    return;
  }
  qx::NotificationCenter::Default().Post("DISSMISSVIEWNOTIFICATION");
  dismissReadingContents();
}

const QXKArray* ReadingViewController::getOutline() { return scene_ ? scene_->getCatalog() : nullptr; }
void ReadingViewController::generateOutline() {
  if (scene_) scene_->startGenerateCatalog();
}
void ReadingViewController::deleteOutline() {
  if (scene_) scene_->deleteCatalog();
}
// Returns an empty string when there is no scene or the position names no chapter.
std::string ReadingViewController::getCurrentCatalogTitle() {
  QXKDictionary position;
  if (scene_) scene_->getCurrentPosition(&position);
  return ReadPosition(position).chapter;
}
std::vector<QXKDocAnnotation::Bookmark> ReadingViewController::getBookMarks() {
  return scene_ ? scene_->getBookMarks() : std::vector<QXKDocAnnotation::Bookmark>();
}
void ReadingViewController::deleteBookMark(int index) {
  if (scene_) scene_->deleteBookMark(index);
}
void ReadingViewController::editingBookMarkOldTitle(const std::string& title, int index) {
  if (scene_) scene_->editingBookMarkOldTitle(title, index);
}
void ReadingViewController::didSelectPage(const QXKDictionary& position) {
  // The jump comes before the contents close, so the book is already at the new place when it is
  // uncovered.
  if (scene_) scene_->gotoPosition(position);
  dismissReadingContents();
  // The panel under the bars names the chapter and page jumped to, not the ones left.
  setInfoView();
}

// ---- In-book search.

bool ReadingViewController::canPerformAction(const std::string& action) {
  // The scene is asked about every action, including the search one that performAction then
  // handles here instead of passing on.
  return scene_ && scene_->canPerformAction(action);
}

void ReadingViewController::performAction(const std::string& action) {
  if (action == "selectSearchItem:") {
    selectSearchItem();
    return;
  }
  if (scene_) scene_->performMenuAction(action);
}

void ReadingViewController::selectSearchItem() {
  const std::string text = scene_ ? scene_->getSelectText() : std::string();
  auto list = std::make_shared<SearchTableViewController>();
  // The whole book is searched before the list appears. Without a scene, or with an empty
  // selection, the list is still presented but has no rows.
  if (scene_) list->setDatas(SearchTableViewController::searchBook(*scene_, text));
  list->setDelegate(this);
  // The navigation controller gives the list a bar for its back button, and it is the one
  // backToRead dismisses.
  presentViewController(std::make_shared<NavigationController>(list), true);
}

void ReadingViewController::didSelectResult(const QXKDictionary& hit) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The list dismisses itself right after this call returns, so the jump is posted to run later.
  // The hit is captured by value because the list that owns it may be gone by then.
  qx::RunLoop::Main().Post([weak, hit] {
    if (auto self = std::static_pointer_cast<ReadingViewController>(weak.lock())) self->handleSelectResult(hit);
  });
}

void ReadingViewController::handleSelectResult(const QXKDictionary& hit) {
  // Tested again here because this runs from the main loop, some time after the row was chosen.
  if (!scene_) return;
  QXKDictionary position = hit;  // the kit may add keys while it marks the hit
  scene_->gotoPosition(position);
  scene_->highlightPosition(&position);
}

// ---- Catalogue progress, heard on the outline thread and told on the main loop.

void ReadingViewController::processingCatalog(float progress) {
  char text[32];
  // The %g form drops trailing zeros, so 0.5 travels as "0.5", and its six significant digits fit
  // easily in 32 characters.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(progress));
  qx::NotificationCenter::Default().PostOnMain("PROCESSINGCATALOGNOTIFICATION", nullptr,
                                              {{"CATALOG_PROCESS", text}});
}

void ReadingViewController::completedCatalog() {
  qx::NotificationCenter::Default().PostOnMain("COMPLETINGCATALOGNOTIFICATION");
}
