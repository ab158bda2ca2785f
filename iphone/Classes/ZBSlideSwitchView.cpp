// ZBSlideSwitchView: title buttons carry tag 100 + index and userSelectedChannelID holds the
// selected tag, so "which tab" is always read from the buttons, never from a second index
// that could disagree. The page area is the only scroll view whose drag is vetted here; the
// title bar scrolls freely.
#include "iphone/Classes/ZBSlideSwitchView.h"

#include <cmath>
#include <cstdlib>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXBrowserControl.h"
#include "libs/business_model/content/qxcategory.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/widgets/scrolllabel.h"

using namespace qx::ui;

namespace {

// Observed from initValues until the destructor: the first notice ends in RestartMarqueeable, the
// second in enableScrollview.
constexpr const char* kRestartNotice = "RestartScrollLabel";
constexpr const char* kFinishMoveNotice = "LeftVcFinishMove";

}  // namespace

ZBSlideSwitchView::ZBSlideSwitchView(const Rect& frame) : View(frame) { initValues(); }

// The observers, the delegate link and the pan hook all hold a bare `this`, so each is cut here;
// the scroll view is shared and may outlive the strip. alive_ goes with the members, which is how
// a late shadow animation learns that the strip is gone.
ZBSlideSwitchView::~ZBSlideSwitchView() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (rootScrollView) {
    rootScrollView->setDelegate(nullptr);
    rootScrollView->panGestureRecognizer()->shouldBegin = nullptr;
  }
}

// i counts down on shown children only, because the short-circuit leaves it untouched for a null
// child or a non-zero flag. With flags 0, 1, 0 and i = 1, the first child takes i to 0, the second
// is passed over and the third is returned.
QXCategoryItem* ZBSlideSwitchView::ShownColumn(const QXCategoryItem* category, int i) {
  if (!category || i < 0) return nullptr;
  for (int k = 0; k < category->AllChildItemCount(); ++k) {
    QXCategoryItem* child = category->GetAllChildItem(k);
    if (child && child->m_subscribe == 0 && i-- == 0) return child;
  }
  return nullptr;
}

// Runs once, from the constructor. _isBuildUI stays false at the end, so layoutSubviews does
// nothing until buildUI has made titles and slots.
void ZBSlideSwitchView::initValues() {
  qx::NotificationCenter& centre = qx::NotificationCenter::Default();
  centre.AddObserver(this, kRestartNotice, [this](const qx::Notification&) { RestartMarqueeable(); });
  centre.AddObserver(this, kFinishMoveNotice, [this](const qx::Notification&) { enableScrollview(); });

  const double w = frame().width(), h = frame().height();
  auto background = View::make<ImageView>(Rect(0, 0, w, kHeightOfTopScrollView));
  background->setBackgroundColor(Color::clear());
  background->setImage(Image::named("comm_tab_background"));
  addSubview(background);

  topScrollView_ = View::make<ScrollView>(Rect(0, 0, w, kHeightOfTopScrollView));
  topScrollView_->setBackgroundColor(Color::clear());
  topScrollView_->setPagingEnabled(false);
  topScrollView_->setShowsHorizontalScrollIndicator(false);
  topScrollView_->setShowsVerticalScrollIndicator(false);
  topScrollView_->setScrollEnabled(true);
  topScrollView_->setScrollsToTop(false);
  topScrollView_->setAutoresizingMask(FlexibleWidth);
  addSubview(topScrollView_);

  userSelectedChannelID = kTagOfFirstTab;

  rootScrollView = View::make<ScrollView>(Rect(0, kHeightOfTopScrollView, w, h - kHeightOfTopScrollView));
  rootScrollView->setDelegate(this);
  rootScrollView->setPagingEnabled(true);
  rootScrollView->setUserInteractionEnabled(true);
  // Without bounce a drag cannot pull past the first or last page, where the shadow would have no
  // neighbouring title to move towards.
  rootScrollView->setBounces(false);
  rootScrollView->setShowsHorizontalScrollIndicator(false);
  rootScrollView->setShowsVerticalScrollIndicator(false);
  rootScrollView->setAutoresizingMask(FlexibleHeight | FlexibleBottomMargin | FlexibleWidth);
  rootScrollView->panGestureRecognizer()->shouldBegin = [this](GestureRecognizer& g) {
    return shouldBeginPan(g);
  };
  userContentOffsetX = 0;
  addSubview(rootScrollView);
  _isBuildUI = false;
}

// Vets drags on the first tab only; on the others paging works both ways. The sign of the
// horizontal velocity decides: negative is a leftward drag to the next page, positive a rightward
// one, and zero is let through.
bool ZBSlideSwitchView::shouldBeginPan(GestureRecognizer& g) {
  auto* pan = dynamic_cast<PanGestureRecognizer*>(&g);
  if (!pan || !isRightChannel()) return true;
  const double vx = pan->velocityIn(rootScrollView.get()).x;
  if (vx < 0) {
    rootScrollView->setScrollEnabled(true);
    return true;
  }
  if (vx > 0) {
    // Refused: the drawer's pan takes this drag; its "LeftVcFinishMove" turns us back on.
    rootScrollView->setScrollEnabled(false);
    return false;
  }
  return true;
}

// The old button is found by its tag, and the walk uses a copy because removal changes the list. A
// null button just removes the old one.
void ZBSlideSwitchView::setRigthSideButton(const std::shared_ptr<Button>& button) {
  for (ViewPtr v : std::vector<ViewPtr>(subviews()))
    if (v->tag() == kTagOfRightSideButton) v->removeFromSuperview();
  rigthSideButton_ = button;
  if (!button) return;
  button->setTag(kTagOfRightSideButton);
  auto background = View::make<ImageView>(Rect(tool::screenWidth() - 37, 0, 37, 36));
  background->setImage(Image::named("learn_subscribe_rightbtn_bg"));
  addSubview(background);
  addSubview(button);
}

void ZBSlideSwitchView::initViewArray() {
  viewArray_.assign(_totalViewCount, nullptr);
  tabItemArray_.clear();
}

// The order matters: the count sizes viewArray_, setCurrentIndex(0) then fills slots 0 and 1, and
// only after that can the delegate be given slot 0. The delegate is called directly because
// createNameButtons marks button 0 as selected, and selectNameButton returns early for a selected
// button.
void ZBSlideSwitchView::buildUI() {
  _totalViewCount = dataSource_ ? static_cast<int>(dataSource_->numberOfTab(*this)) : 0;
  initViewArray();
  // Copies: removing a view changes the list being walked.
  for (ViewPtr v : std::vector<ViewPtr>(topScrollView_->subviews())) v->removeFromSuperview();
  for (ViewPtr v : std::vector<ViewPtr>(rootScrollView->subviews())) v->removeFromSuperview();
  userSelectedChannelID = kTagOfFirstTab;
  _curSlideView = 0;
  setCurrentIndex(0);
  createNameButtons();
  if (_totalViewCount > 0 && delegate_) delegate_->slideSwitchViewDidselectTab(viewArray_[0].get(), 0);
  _isBuildUI = true;
  setNeedsLayout();
}

void ZBSlideSwitchView::reloadData() {
  userSelectedChannelID = kTagOfFirstTab;
  buildUI();
}

// Null for an index without a button, so callers must check. The tag is matched first and the type
// second, which keeps the shadow image and other subviews of the bar out.
Button* ZBSlideSwitchView::titleButton(int index) const {
  for (const ViewPtr& v : topScrollView_->subviews())
    if (v->tag() == kTagOfFirstTab + index)
      if (auto* b = dynamic_cast<Button*>(v.get())) return b;
  return nullptr;
}

void ZBSlideSwitchView::createNameButtons() {
  // The shadow view is made once and kept; buildUI has just taken it off the bar with everything
  // else, so each build adds it again, ahead of the buttons.
  if (!_shadowImageView) _shadowImageView = View::make<ImageView>();
  _shadowImageView->setImage(shadowImage);
  topScrollView_->addSubview(_shadowImageView);

  const int n = _totalViewCount;
  const Font font = Font::systemFont(kFontSizeOfTabButton);
  const double shadowHeight = shadowImage ? shadowImage->size().height : 0;
  // Both start at the left margin and grow by w + 10 per tab. Five tabs of 68 start at 10, 88,
  // 166, 244 and 322, and the content ends at 400.
  double x = kWidthOfButtonMargin, content = kWidthOfButtonMargin;
  for (int i = 0; i < n; ++i) {
    // A tab without a column still gets a button with an empty title, so tags, labels and page
    // slots keep the same index.
    const QXCategoryItem* column = ShownColumn(m_pCategoryItem, i);
    const std::string title = column ? column->m_title : std::string();
    auto button = Button::withType(ButtonType::Custom);
    const Color colour = i == 0 ? tabItemSelectedColor : tabItemNormalColor;
    // From four tabs on the width is fixed and the bar scrolls if needed; fewer share the screen
    // less the margins and 37 points. Three tabs on a 320-point screen get (320 - 30 - 37) / 3,
    // about 84.3 each.
    const double w = n >= 4 ? 68.0
                            : static_cast<float>(tool::screenWidth() - kWidthOfButtonMargin * n - 37) /
                                  static_cast<float>(n);
    const double t = font.sizeOf(title, Size(topScrollView_->bounds().width(), kHeightOfTopScrollView),
                                 LineBreakMode::TruncateTail).width;
    content += w + kWidthOfButtonMargin;
    std::shared_ptr<View> label;
    if (t > w) {
      auto running = View::make<ScrollLabel>(Rect(0, 0, w, kHeightOfTopScrollView), kScrollSeconds, 0);
      running->setBackgroundColor(Color::clear());
      running->setText(title);
      running->setTextAlignment(TextAlignment::Center);
      running->setFont(font);
      running->setTextColor(colour);
      running->setAnimationCurve(Curve::Linear);
      label = running;
    } else {
      // The label is only as wide as its text and is centred below: a 48-point title in a 68-point
      // button runs from 10 to 58.
      auto plain = View::make<Label>(Rect(0, 0, t, kHeightOfTopScrollView));
      plain->setBackgroundColor(Color::clear());
      plain->setTextAlignment(TextAlignment::Center);
      plain->setText(title);
      plain->setFont(font);
      plain->setTextColor(colour);
      label = plain;
    }
    label->setCenter(Point(w / 2, kHeightOfTopScrollView / 2));
    label->setUserInteractionEnabled(false);  // taps belong to the button
    button->addSubview(label);
    // selectNameButton recolours by position in this list, so labels must go in by tab order.
    tabItemArray_.push_back(label);
    button->setFrame(Rect(x, 0, w, kHeightOfTopScrollView));
    x += w + kWidthOfButtonMargin;
    button->setTag(kTagOfFirstTab + i);
    if (i == 0) {
      _shadowImageView->setFrame(Rect(kWidthOfButtonMargin, 0, w, shadowHeight));
      button->setSelected(true);
    }
    button->setBackgroundColor(Color::clear());
    // The action is stored in the button itself; capturing the shared pointer instead would make
    // the button own itself and never be freed.
    Button* raw = button.get();
    button->addAction(TouchUpInside, [this, raw](Control&) { selectNameButton(raw); });
    topScrollView_->addSubview(button);
  }
  topScrollView_->setContentSize(Size(content, kHeightOfTopScrollView));
}

// Makes the neighbours along with the page, so a swipe finds them in place. Index 2 of five tabs
// asks for 1, 2 and 3; at either end addSlideSwitchView ignores the index that falls outside.
void ZBSlideSwitchView::setCurrentIndex(int index) {
  _curSlideView = index;
  if (_totalViewCount == 1) {
    addSlideSwitchView(0);
    return;
  }
  for (int i = index - 1; i <= index + 1; ++i) addSlideSwitchView(i);
}

void ZBSlideSwitchView::addSlideSwitchView(int index) {
  if (index < 0 || index >= _totalViewCount) return;
  if (dynamic_cast<QXBrowserControl*>(viewArray_[index].get())) return;
  if (!dataSource_) return;
  ViewControllerPtr page = dataSource_->slideSwitchViewViewOfTab(*this, static_cast<unsigned>(index));
  if (!page) return;
  viewArray_[index] = page;
  const Size area = rootScrollView->bounds().size;
  // Pages sit side by side at index times the width, 640 for page 2 at 320 points; the offsets set
  // on selection and layout rely on this.
  page->view()->setFrame(Rect(index * area.width, 0, area.width, area.height));
  rootScrollView->addSubview(page->viewPtr());
}

// Puts the page area back on the selected tab without animation, so a layout pass during a drag
// snaps it back. The zero content height leaves only sideways scrolling.
void ZBSlideSwitchView::layoutSubviews() {
  if (!_isBuildUI) return;
  const double w = bounds().width();
  if (rigthSideButton_ && rigthSideButton_->bounds().width() > 0) {
    const double bw = rigthSideButton_->bounds().width();
    rigthSideButton_->setFrame(Rect(w - bw, 0, bw, topScrollView_->bounds().height()));
    // The bar reaches 5 points under the button: with a 320-point strip and a 37-point button it
    // is 288 wide while the button starts at 283.
    topScrollView_->setFrame(Rect(0, 0, w - bw + 5, kHeightOfTopScrollView));
  }
  rootScrollView->setContentSize(Size(w * _totalViewCount, 0));
  _curSlideView = selectedIndex();
  rootScrollView->setContentOffset(Point(selectedIndex() * w, 0), false);
  if (Button* b = titleButton(selectedIndex())) adjustScrollViewContentX(b);
}

// Brings a title fully into view with a margin beside it. With a 320-point strip, a 288-point bar
// and a 68-point button at 322, r = 322 exceeds 320 - 78 = 242, so the bar scrolls to 322 - (288 -
// 78) = 112 and the button shows from 210 to 278. A title hidden on the left is handled by the
// second test.
void ZBSlideSwitchView::adjustScrollViewContentX(Button* sender) {
  const double bw = sender->frame().width() + kWidthOfButtonMargin;
  const double r = sender->frame().x() - topScrollView_->contentOffset().x;
  // The test reads the strip's width, the target the title bar's: they differ by the arrow.
  if (bounds().width() - bw < r)
    topScrollView_->setContentOffset(Point(sender->frame().x() - (topScrollView_->bounds().width() - bw), 0), true);
  if (sender->frame().x() - topScrollView_->contentOffset().x < kWidthOfButtonMargin)
    topScrollView_->setContentOffset(Point(sender->frame().x() - kWidthOfButtonMargin, 0), true);
}

// Both taps and finished swipes end here; null is ignored. Pages are made before the shadow moves,
// and the page area and the delegate follow when it arrives.
void ZBSlideSwitchView::selectNameButton(Button* sender) {
  if (!sender) return;
  adjustScrollViewContentX(sender);
  if (sender->tag() != userSelectedChannelID) {
    // The old button must be looked up before the tag changes, since selectedIndex is derived from
    // that tag.
    if (Button* old = titleButton(selectedIndex())) old->setSelected(false);
    userSelectedChannelID = sender->tag();
  }
  // The tab already selected stops here: its title is scrolled into view, but the delegate is not
  // told again.
  if (sender->isSelected()) return;
  sender->setSelected(true);
  const int selected = selectedIndex();
  setCurrentIndex(selected);
  for (size_t i = 0; i < tabItemArray_.size(); ++i) {
    const Color c = static_cast<int>(i) == selected ? tabItemSelectedColor : tabItemNormalColor;
    if (auto* plain = dynamic_cast<Label*>(tabItemArray_[i].get())) plain->setTextColor(c);
    if (auto* running = dynamic_cast<ScrollLabel*>(tabItemArray_[i].get())) running->setTextColor(c);
  }
  const Rect target(sender->frame().x(), 0, sender->frame().width(),
                    shadowImage ? shadowImage->size().height : 0);
  std::weak_ptr<bool> alive = alive_;
  View::animate(kShadowSeconds, [this, target] { _shadowImageView->setFrame(target); },
                [this, alive, selected](bool finished) {
                  // No member may be touched before the alive check, as the strip can be gone by
                  // now. An unfinished animation moves no page and tells nobody.
                  if (!finished || alive.expired()) return;
                  rootScrollView->setContentOffset(Point(selected * bounds().width(), 0), false);
                  // A rebuild during the animation may have left fewer slots than the captured
                  // index needs.
                  if (delegate_ && selected < static_cast<int>(viewArray_.size()))
                    delegate_->slideSwitchViewDidselectTab(viewArray_[selected].get(), selected);
                });
}

// The start offset tells scrollViewDidScroll which way the drag goes; clearing the flag makes it
// measure the distance to the neighbour afresh.
void ZBSlideSwitchView::scrollViewWillBeginDragging(ScrollView& sv) {
  if (&sv != rootScrollView.get()) return;
  haveSetDistance = false;
  userContentOffsetX = sv.contentOffset().x;
}

void ZBSlideSwitchView::scrollViewDidScroll(ScrollView& sv) {
  if (&sv != rootScrollView.get() || !_shadowImageView) return;
  const double offset = sv.contentOffset().x;
  const int neighbourTag = offset <= userContentOffsetX ? userSelectedChannelID - 1 : userSelectedChannelID + 1;
  // Measured once per drag, while the shadow still rests under its title; later calls would
  // measure from a shadow already moved.
  if (!haveSetDistance) {
    Button* neighbour = titleButton(neighbourTag - kTagOfFirstTab);
    distanceToNextButton = std::fabs((neighbour ? neighbour->frame().x() : 0) - _shadowImageView->frame().x());
    haveSetDistance = true;
  }
  const double pageWidth = sv.frame().width();
  if (pageWidth <= 0) return;
  // The signed share of a page moved from the selected one. With titles at 10, 88 and 166, tab 1
  // selected and 320-point pages, offset 480 gives 0.5 and the shadow goes to 88 + 39 = 127;
  // offset 160 gives -0.5 and 49.
  const float p = static_cast<float>((offset - selectedIndex() * pageWidth) / pageWidth);
  Button* selected = titleButton(selectedIndex());
  if (!selected) return;
  Rect f = _shadowImageView->frame();
  f.origin.x = selected->frame().x() + distanceToNextButton * p;
  _shadowImageView->setFrame(f);
}

void ZBSlideSwitchView::scrollViewDidEndDecelerating(ScrollView& sv) {
  if (&sv != rootScrollView.get()) return;
  haveSetDistance = false;
  const double w = bounds().width();
  if (w <= 0) return;
  // The cast drops the fraction: offset 640 over 320 gives tag 102, tab 2. A swipe that falls back
  // to its own page finds its button still selected and changes nothing.
  const int tag = static_cast<int>(std::floor(sv.contentOffset().x) / w + kTagOfFirstTab);
  selectNameButton(titleButton(tag - kTagOfFirstTab));
}

// Does nothing for an empty slot or a page that is not a QXBrowserControl, as the cast then gives
// null.
void ZBSlideSwitchView::scrollToTop() {
  if (_totalViewCount <= 0) return;
  const int selected = selectedIndex();
  if (selected < 0 || selected >= static_cast<int>(viewArray_.size())) return;
  if (auto* page = dynamic_cast<QXBrowserControl*>(viewArray_[selected].get())) page->scrollToTop();
}

// Running titles are children of the buttons, hence the two levels; plain labels fail the cast and
// are left alone.
void ZBSlideSwitchView::RestartMarqueeable() {
  for (const ViewPtr& b : topScrollView_->subviews())
    for (const ViewPtr& v : b->subviews())
      if (auto* running = dynamic_cast<ScrollLabel*>(v.get())) running->restartLabel();
}

void ZBSlideSwitchView::enableScrollview() { rootScrollView->setScrollEnabled(true); }

// "FF8000" gives 255, 128 and 0, each divided by 255, with full opacity. Parsing stops at the
// first non-hexadecimal character, so a leading "#" yields black, and "fff" is read as 000fff, not
// as white.
Color ZBSlideSwitchView::colorFromHexRGB(const char* text) {
  unsigned long v = text ? std::strtoul(text, nullptr, 16) : 0;
  return Color::rgba(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1.0);
}
