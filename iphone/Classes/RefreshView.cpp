// RefreshView: the refresh cycle used to hop through two background threads only to set a
// flag that the main thread then polled without a lock. It now runs as posted steps on the
// main loop (CallWS, then UpdateUI), and isFinished is atomic for owners that set it from a
// worker; the delegate still hears exactly one reload call per cycle, on the main thread.
#include "iphone/Classes/RefreshView.h"

#include <cmath>

#include "iphone/Classes/Common/QXIndicators.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"

using namespace qx::ui;

// Scroll events move the strip and turn the arrow until a release past the pull distance locks the
// header through isShoudRefresh_. From there control runs BeginGetData, a posted CallWS and
// UpdateUI, the delegate's reload, BindData's delay and hiddenview, which unlocks it.
// AnimationDidStop then collapses the frame. Posted work and timers hold weak references, so a
// destroyed header is skipped.
RefreshView::RefreshView(const Rect& frame)
    : View(Rect(frame.x(), -frame.height(), frame.width(), frame.height())) {
  // Stays fixed as the base of later strip positions, even though the header's own frame moves and
  // changes height. A height of 40 gives -40.
  yorigin_ = static_cast<int>(-frame.height());
  cview_ = View::make<View>(Rect(frame.x(), -frame.height(), frame.width(), frame.height()));
  cview_->setBackgroundColor(Color::clear());
  imgview_ = View::make<ImageView>(Rect(0, 6, 20, 20));
  imgview_->setImage(Image::named("loadimg.png"));
  activeView_ = QXMakeSpinner(QXSpinnerStyle::Gray, Rect(0, 6, 20, 20));
  statusLabel_ = View::make<Label>(Rect(22, 0, 220, 28));
  statusLabel_->setFont(Font::systemFont(18));
  statusLabel_->setBackgroundColor(Color::clear());
  statusLabel_->setText(qx::LocalizedString("downrefresh"));
  cview_->addSubview(imgview_);
  cview_->addSubview(activeView_);
  cview_->addSubview(statusLabel_);
  setBackgroundColor(Color::clear());
  addSubview(cview_);
  // Clipping is what hides the strip: at height 0 nothing shows, and a pull reveals as much as the
  // height allows.
  setClipsToBounds(true);
}

RefreshView::~RefreshView() {
  qx::RunLoop::Main().CancelTimer(pollTimer_);
  qx::RunLoop::Main().CancelTimer(closeTimer_);
}

void RefreshView::setTableViewList(QXTableView* table) {
  table_ = table;
  if (table) {
    Rect t = table->frame();
    setFrame(Rect(t.x(), t.y(), t.width(), 0));
  }
}

// Centres the strip on the table, or on the header itself before a table is set: a 320 wide table
// gives (320 - 140) / 2 = 90.
double RefreshView::stripX() const {
  double tw = table_ ? table_->frame().width() : frame().width();
  return (tw - kStripWidth) / 2;
}

void RefreshView::setHeight(double h) {
  Rect f = frame();
  setFrame(Rect(f.x(), f.y(), f.width(), h));
}

double RefreshView::arrowAngle() const {
  AffineTransform t = imgview_->transform();
  return std::atan2(t.b, t.a);
}

void RefreshView::turnArrow(double radians, double duration, std::function<void(bool)> done) {
  // The block captures by reference, so it must run before View::animate returns.
  std::shared_ptr<ImageView> arrow = imgview_;
  View::animate(duration, [&] { arrow->setTransform(AffineTransform::rotation(radians)); },
                std::move(done));
}

void RefreshView::scrollViewDidScroll(ScrollView& sv, bool hidden, bool comment) {
  (void)hidden;
  (void)comment;
  // The variant is the owner's choice (setIsHidden); a scroll never resets it.
  if (isShoudRefresh_) return;
  double y = sv.contentOffset().y, p = pullValue_;
  // The strip's lower edge follows the pull. With yorigin_ -40, p 40 and y -30 it sits at -10 in a
  // header 30 high, so its bottom 30 points show. The hidden variant sits p higher.
  cview_->setFrame(Rect(stripX(), isHiddenVariant_ ? yorigin_ - y - p : yorigin_ - y, kStripWidth, p));
  if (y < 0) setHeight(-y);
  if (y < -p) {
    statusLabel_->setText(qx::LocalizedString("releaserefreshnow"));
    turnArrow(-3.14, 0.2);
  } else {
    imgview_->setHidden(false);
    statusLabel_->setText(qx::LocalizedString("downrefresh"));
    // The angle grows with the pull and meets the released state's -3.14 at y = -p: y = -20 with p
    // = 40 gives -1.57, a quarter turn.
    turnArrow(y / p * 3.14, 0.2);
  }
}

void RefreshView::scrollViewDidEndDragging(ScrollView& sv, bool decelerate) {
  (void)decelerate;
  double y = sv.contentOffset().y, p = pullValue_;
  isShoudRefresh_ = y < -p;
  if (y < 0) setHeight(-y);
  // A cycle starts only if isFinished is already set, so a release during a running reload starts
  // no second one.
  if (!isShoudRefresh_ || !isFinished_.load()) return;
  imgview_->setHidden(true);
  QXStartSpinner(activeView_.get());
  statusLabel_->setText(qx::LocalizedString("refreshing"));
  if (table_) table_->setScrollEnabled(false);
  // Rests the strip fully in view: -40 plus a height of 40 gives 0, the header's top.
  Rect strip = isHiddenVariant_ ? Rect(stripX(), yorigin_, kStripWidth, p)
                                : Rect(stripX(), yorigin_ + cview_->frame().height(), kStripWidth, p);
  std::shared_ptr<View> c = cview_;
  View::animate(0.5, [&] { c->setFrame(strip); });
  BeginGetData();
}

void RefreshView::BeginGetData() {
  isFinished_.store(false);
  std::weak_ptr<View> weak = weak_from_this();
  // Posting lets the drag handler return before the owner reloads. CallWS must come first, because
  // UpdateUI polls while the flag is clear.
  qx::RunLoop::Main().Post([weak] {
    auto self = std::static_pointer_cast<RefreshView>(weak.lock());
    if (!self) return;
    self->CallWS();
    self->UpdateUI();
  });
}

void RefreshView::CallWS() { isFinished_.store(true); }

void RefreshView::UpdateUI() {
  pollTimer_ = 0;
  if (isFinished_.load()) {
    if (delegate_) delegate_->willRershTableListView();
    BindData();
    return;
  }
  IPHLog("waiting.....");
  std::weak_ptr<View> weak = weak_from_this();
  pollTimer_ = qx::RunLoop::Main().AddTimer(0.2, [weak] {
    if (auto self = std::static_pointer_cast<RefreshView>(weak.lock())) self->UpdateUI();
  });
}

void RefreshView::BindData() {
  std::weak_ptr<View> weak = weak_from_this();
  closeTimer_ = qx::RunLoop::Main().AddTimer(0.5, [weak] {
    if (auto self = std::static_pointer_cast<RefreshView>(weak.lock())) {
      self->closeTimer_ = 0;
      self->hiddenview();
    }
  });
}

void RefreshView::hiddenview() {
  // Lets scrollViewDidScroll move the strip again.
  isShoudRefresh_ = false;
  statusLabel_->setText(qx::LocalizedString("downrefresh"));
  imgview_->setHidden(false);
  QXStopSpinner(activeView_.get());
  std::weak_ptr<View> weak = weak_from_this();
  // The arrow and the strip both take 0.5 s, so the arrow's completion also marks the end of the
  // slide. Collapsing sooner would clip the strip while it is still moving.
  turnArrow(0, 0.5, [weak](bool) {
    if (auto self = std::static_pointer_cast<RefreshView>(weak.lock())) self->AnimationDidStop();
  });
  if (table_) table_->setScrollEnabled(true);
  double p = pullValue_;
  Rect strip = isHiddenVariant_ ? Rect(stripX(), yorigin_ - p, kStripWidth, p)
                                : Rect(stripX(), yorigin_, kStripWidth, cview_->frame().height());
  std::shared_ptr<View> c = cview_;
  View::animate(0.5, [&] { c->setFrame(strip); });
}

void RefreshView::AnimationDidStop() { setHeight(0); }
