/*
 * Shows a note either as a small icon or as an open bubble with its text, and animates between the
 * two. build() makes both forms and bOpened_ says which is visible. A tap on the icon runs
 * openNote, which fills the superview and then reports to the delegate. Close requests go to the
 * delegate, while setClosedNotefromPoint stores the text and shrinks the view back to the icon.
 * The pad has a fixed bubble over a shadow; the phone's fills the view.
 */
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnNoteView.h"

#include <cmath>

#include "platform/foundation/bundle.h"
#include "platform/ui/screen.h"

using qx::ui::Point;
using qx::ui::Rect;

namespace {
const qx::ui::Color kPaper = qx::ui::Color::rgb255(255, 249, 196);
const qx::ui::Color kIcon = qx::ui::Color::rgb255(255, 214, 64);
const qx::ui::Color kEdge = qx::ui::Color::rgb255(196, 160, 40);
}  // namespace

std::shared_ptr<AnnNoteView> AnnNoteView::loadFromNib(const std::string& name) {
  if (name != "AnnNoteView" && name != "AnnNoteViewforiPhone") return nullptr;
  auto v = qx::ui::View::make<AnnNoteView>(Rect(0, 0, kClosedWidth, kClosedHeight));
  // The constructor has already built the controls for the device; this second build replaces them
  // with the layout the name asks for, whatever the device. It also shows the open form, so the
  // closed state has to be set after it.
  v->build(name == "AnnNoteView");
  // As the interface files have it: closed until told otherwise.
  v->bOpened_ = false;
  v->openedView_->setHidden(true);
  v->closedView_->setHidden(false);
  return v;
}

AnnNoteView::AnnNoteView(const Rect& frame) : AnnotationView(frame) {
  // Made in code (not from an interface file): open, with the phone's controls hidden.
  bOpened_ = true;
  // bOpened_ has to be set before this call, since build() shows or hides the two forms by it.
  build(qx::ui::Device::isPad());
  if (!qx::ui::Device::isPad()) {
    textViewRemarkContent_->setAlpha(0);
    confirmButtonforiPhone_->setTitle(qx::LocalizedStringOrEmpty("STRING_DONE"));
  }
}

void AnnNoteView::build(bool pad) {
  if (openedView_) openedView_->removeFromSuperview();
  if (closedView_) closedView_->removeFromSuperview();
  if (shadowforiPad_) shadowforiPad_->removeFromSuperview();
  // The button actions capture a bare this, so they first check this handle and do nothing once it
  // has expired.
  std::weak_ptr<bool> alive = alive_;

  shadowforiPad_ = View::make<qx::ui::View>(bounds());
  shadowforiPad_->setBackgroundColor(qx::ui::Color::black());
  shadowforiPad_->setAlpha(0);
  shadowforiPad_->setHidden(true);
  shadowforiPad_->setAutoresizingMask(qx::ui::FlexibleWidth | qx::ui::FlexibleHeight);
  // The shadow covers the whole view, so it must not take the touches meant for the note.
  shadowforiPad_->setUserInteractionEnabled(false);
  addSubview(shadowforiPad_);

  openedView_ = View::make<qx::ui::View>(bounds());
  openedView_->setBackgroundColor(qx::ui::Color::clear());
  openedView_->setOpaque(false);
  openedView_->setAutoresizingMask(qx::ui::FlexibleWidth | qx::ui::FlexibleHeight);
  addSubview(openedView_);

  pad_ = pad;
  const Rect bubble = pad ? Rect(0, 0, kBubbleWidth, kBubbleHeight) : bounds();
  contentView_ = View::make<qx::ui::View>(bubble);
  contentView_->setBackgroundColor(kPaper);
  contentView_->setBorderWidth(1);
  contentView_->setBorderColor(kEdge);
  contentView_->setCornerRadius(pad ? 8 : 0);
  openedView_->addSubview(contentView_);
  const double w = bubble.width();

  // The label ends at w - 140, which leaves 10 points before the delete button at w - 130.
  authorlabel_ = View::make<qx::ui::Label>(Rect(20, 14, w - 160, 22));
  authorlabel_->setFont(qx::ui::Font::boldSystemFont(15));
  contentView_->addSubview(authorlabel_);
  timelabel_ = View::make<qx::ui::Label>(Rect(20, 36, w - 160, 18));
  timelabel_->setFont(qx::ui::Font::systemFont(12));
  timelabel_->setTextColor(qx::ui::Color::darkGray());
  contentView_->addSubview(timelabel_);

  deleteButton_ = View::make<qx::ui::Button>(Rect(w - 130, 14, 56, 30));
  deleteButton_->setTitle("删除");
  deleteButton_->setTitleColor(kEdge);
  deleteButton_->addAction(qx::ui::TouchUpInside, [alive, this](qx::ui::Control&) {
    if (!alive.expired()) onDeleteNote();
  });
  contentView_->addSubview(deleteButton_);
  buttonCloseRemark_ = View::make<qx::ui::Button>(Rect(w - 66, 14, 46, 30));
  buttonCloseRemark_->setTitle("×");
  buttonCloseRemark_->setTitleColor(kEdge);
  buttonCloseRemark_->addAction(qx::ui::TouchUpInside, [alive, this](qx::ui::Control&) {
    if (!alive.expired()) onClickCloseButton();
  });
  contentView_->addSubview(buttonCloseRemark_);

  // The pad's text leaves 20 points at the sides and bottom of the bubble; the phone's leaves 28
  // on the left, 31 on the right and 46 at the bottom.
  const Rect text = pad ? Rect(20, 66, w - 40, kBubbleHeight - 86) : Rect(28, 66, w - 59, bubble.height() - 112);
  textViewRemarkContent_ = View::make<qx::ui::TextView>(text);
  textViewRemarkContent_->setBackgroundColor(qx::ui::Color::clear());
  openedView_->addSubview(textViewRemarkContent_);
  // Inside contentView_ the pad's text moves along when setControlsPosition centres the bubble.
  // The phone's stays directly in openedView_.
  if (pad) {
    textViewRemarkContent_->removeFromSuperview();
    contentView_->addSubview(textViewRemarkContent_);
  }

  confirmButtonforiPhone_ = View::make<qx::ui::Button>(Rect(w - 80, 20, 60, 30));
  confirmButtonforiPhone_->setHidden(pad);
  confirmButtonforiPhone_->setTitleColor(kEdge);
  confirmButtonforiPhone_->addAction(qx::ui::TouchUpInside, [alive, this](qx::ui::Control&) {
    if (!alive.expired()) onClickCloseButton();
  });
  openedView_->addSubview(confirmButtonforiPhone_);

  closedView_ = View::make<qx::ui::Button>(Rect(0, 0, kClosedWidth, kClosedHeight));
  closedView_->setBackgroundColor(kIcon);
  closedView_->setBorderWidth(1);
  closedView_->setBorderColor(kEdge);
  closedView_->setCornerRadius(3);
  closedView_->setTitle("✎");
  closedView_->setTitleColor(qx::ui::Color::black());
  closedView_->addAction(qx::ui::TouchUpInside, [alive, this](qx::ui::Control&) {
    // A sender that is not null selects the animated opening; openNote(nullptr) is for a note
    // already shown open.
    if (!alive.expired()) openNote(this);
  });
  addSubview(closedView_);
  openedView_->setHidden(!bOpened_);
  closedView_->setHidden(bOpened_);
  // A desktop's back key over the open bubble is its 完成 (on a pad, the tap beside it): the
  // note closes and keeps its text, where the screen's own back would drop both.
  setKeyHandler([this](qx::ui::Key k) {
    // Returning false leaves the key unhandled. The text has to be kept before closeView, as the
    // delegate may act on the note at once.
    if (k != qx::ui::Key::Escape || !bOpened_ || !delegate_) return false;
    keepText();
    delegate_->closeView(this);
    return true;
  });
}

void AnnNoteView::layoutSubviews() {
  // The pad's bubble has a fixed size and is placed by setControlsPosition instead.
  if (pad_) return;
  // The phone's bubble is the whole view; its text view is placed when the note opens.
  const Rect b = bounds();
  contentView_->setFrame(b);
  authorlabel_->setFrame(Rect(20, 14, b.width() - 170, 22));
  timelabel_->setFrame(Rect(20, 36, b.width() - 170, 18));
  deleteButton_->setFrame(Rect(b.width() - 145, 20, 56, 30));
  buttonCloseRemark_->setHidden(true);  // the confirm button closes the phone's note
  confirmButtonforiPhone_->setFrame(Rect(b.width() - 80, 20, 60, 30));
}

void AnnNoteView::setBOpened(bool opened) {
  // The delegate is asked while bOpened_ still has its old value. Without a delegate the rectangle
  // is empty, and closing leaves the stored one as it was.
  if (opened) rcView_ = delegate_ ? delegate_->openingNote(this) : Rect();
  bOpened_ = opened;
  openedView_->setHidden(!opened);
  closedView_->setHidden(opened);
}

void AnnNoteView::setControlsPosition() {
  if (!qx::ui::Device::isPad()) return;
  const Rect b = bounds();
  // Centred in the view, then raised by kBubbleLift. It reads bounds(), so the view's frame must
  // be set first.
  contentView_->setFrame(Rect((b.width() - kBubbleWidth) / 2,
                              (b.height() - kBubbleHeight) / 2 - kBubbleLift, kBubbleWidth,
                              kBubbleHeight));
}

void AnnNoteView::openNote(const void* sender) {
  if (!sender) {
    // Shown open from the start, the bubble never ran the opening that places the phone's
    // text view: place it as that opening ends, or there is nothing to type into.
    if (!qx::ui::Device::isPad()) {
      const Rect b = bounds();
      textViewRemarkContent_->setFrame(Rect(28, 66, b.width() - 59, b.height() - 112));
      textViewRemarkContent_->setAlpha(1.0);
    }
    textViewRemarkContent_->becomeFirstResponder();
    if (delegate_) delegate_->openedNote(this);
    return;
  }
  // The state changes before the animation starts, so the open form is already visible while the
  // frame grows.
  setBOpened(true);
  if (superview()) superview()->bringSubviewToFront(this);
  std::weak_ptr<bool> alive = alive_;
  View::animate(kFlipSeconds, [this] {
    // The frame comes first because both the bubble and the icon below are centred in the new
    // bounds. Without a superview the view keeps its size.
    if (superview()) setFrame(superview()->bounds());
    setControlsPosition();
    const Rect b = bounds();
    closedView_->setFrame(Rect((b.width() - kClosedWidth) / 2, (b.height() - kClosedHeight) / 2,
                               kClosedWidth, kClosedHeight));
  }, [this, alive](bool) {
    // The animation may end after the note has gone, so the handle is checked before any member is
    // touched.
    if (alive.expired()) return;
    if (qx::ui::Device::isPad()) {
      // On the pad openedNote waits for the shadow to finish fading in, while the text view gets
      // the focus as soon as the fade has been started.
      View::animate(kShadowSeconds, [this] {
        shadowforiPad_->setAlpha(kShadowAlpha);
        shadowforiPad_->setHidden(false);
      }, [this, alive](bool) {
        if (!alive.expired() && delegate_) delegate_->openedNote(this);
      });
      textViewRemarkContent_->becomeFirstResponder();
    } else {
      const Rect b = bounds();
      // layoutSubviews does not place the phone's text view, so it gets its frame here, from the
      // grown bounds, and is made visible after the delegate has been told.
      textViewRemarkContent_->setFrame(Rect(28, 66, b.width() - 59, b.height() - 112));
      if (delegate_) delegate_->openedNote(this);
      textViewRemarkContent_->setAlpha(1.0);
      textViewRemarkContent_->becomeFirstResponder();
    }
  });
}

void AnnNoteView::keepText() {
  // With no data object, or one of another type, nothing is stored.
  if (auto* note = dynamic_cast<QXKAnnSimpleTextObject*>(dataObject_.get()))
    note->strContent = textViewRemarkContent_->text();
}

void AnnNoteView::onClickCloseButton() {
  // This is a request: the note does not change its own state, and the text is stored once
  // setClosedNotefromPoint runs.
  if (delegate_) delegate_->closeView(this);
}

void AnnNoteView::onDeleteNote() {
  if (!delegate_) return;
  // The local copy means that the second call does not read delegate_ again after the first has
  // run. The annotation object goes before its view.
  AnnViewDelegate* d = delegate_;
  d->deleteAnnObject(this);
  d->deleteNote(this);
}

void AnnNoteView::touchesEnded(const qx::ui::Touch& t) {
  if (!bOpened_) return;
  // On the phone a tap ends editing but leaves the note open; the confirm button closes it.
  if (!qx::ui::Device::isPad()) {
    endEditing(true);
    return;
  }
  const Point p = t.locationIn(this);
  const Rect s = superview() ? superview()->bounds() : bounds();
  const double x0 = std::trunc((s.width() - kBubbleWidth) / 2);
  const double y0 = std::trunc((s.height() - kBubbleHeight) / 2);
  const bool inside = p.x > x0 && p.y > y0 && p.x < x0 + kBubbleWidth && p.y < y0 + kBubbleHeight;
  if (inside) {
    endEditing(true);
    return;
  }
  // The text is stored before the delegate hears of the close, as in the key handler.
  keepText();
  if (delegate_) delegate_->closeView(this);
}

void AnnNoteView::flipClosed(Point p) {
  std::weak_ptr<bool> alive = alive_;
  View::animate(kFlipSeconds, [this, p] {
    // p is the bottom left corner of the icon: with a closed height of 30, a point at y 200 puts
    // the top at 170.
    setFrame(Rect(p.x, p.y - kClosedHeight, kClosedWidth, kClosedHeight));
    // openNote moved the icon to the middle of the open view, so it has to return to the corner of
    // the small frame.
    closedView_->setFrame(Rect(0, 0, kClosedWidth, kClosedHeight));
    setBOpened(false);
  });
}

void AnnNoteView::setClosedNotefromPoint(Point p) {
  const bool pad = qx::ui::Device::isPad();
  if (!pad) textViewRemarkContent_->setAlpha(0);
  ptClosed_ = p;
  // Stored before closingNotebegin, so that the delegate finds the current text in the data
  // object.
  keepText();
  if (delegate_) delegate_->closingNotebegin(this);
  endEditing(true);
  if (!pad) {
    flipClosed(p);
    return;
  }
  // The pad closes in two steps: the shadow fades out first, and the view shrinks when that has
  // ended, provided it is still there. The phone has no shadow step and shrinks at once.
  std::weak_ptr<bool> alive = alive_;
  View::animate(kShadowSeconds, [this] { shadowforiPad_->setAlpha(0); },
                [this, alive, p](bool) {
                  if (!alive.expired()) flipClosed(p);
                });
}

// Places the view at its icon size in one step, with the same corner rule as flipClosed. bOpened_
// and the stored text are not touched, and the delegate is not called.
void AnnNoteView::setClosedNoteWithNoAnimation(Point p) {
  if (!qx::ui::Device::isPad()) textViewRemarkContent_->setAlpha(0);
  shadowforiPad_->setHidden(true);
  setFrame(Rect(p.x, p.y - kClosedHeight, kClosedWidth, kClosedHeight));
  closedView_->setFrame(Rect(0, 0, kClosedWidth, kClosedHeight));
}

AnnRemarkView::AnnRemarkView(const Rect& frame) : View(frame) {
  // Leaves 10 points at the sides and bottom and starts at 40, below the close button, which ends
  // at 35. The sizes come from the frame given here.
  textViewRemarkContent_ = View::make<qx::ui::TextView>(Rect(10, 40, frame.width() - 20, frame.height() - 50));
  addSubview(textViewRemarkContent_);
  buttonCloseRemark_ = View::make<qx::ui::Button>(Rect(frame.width() - 40, 5, 30, 30));
  buttonCloseRemark_->setTitle("×");
  buttonCloseRemark_->addAction(qx::ui::TouchUpInside, [this](qx::ui::Control&) { onClickCloseButton(); });
  addSubview(buttonCloseRemark_);
}
