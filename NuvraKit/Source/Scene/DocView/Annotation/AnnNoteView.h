// AnnNoteView: a note on its page, closed as a 29 x 25 icon whose lower left corner sits on
// the note's anchor, or open as a bubble with the note's text, author and time over the page.
// The two interface files of the kit ("AnnNoteView" for the pad, "AnnNoteViewforiPhone") are
// built here in code with the same controls. AnnRemarkView is a plain remark panel.
#pragma once
#include <memory>
#include <string>

#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"

class AnnNoteView : public AnnotationView {
 public:
  static constexpr double kClosedWidth = 29;
  static constexpr double kClosedHeight = 25;
  static constexpr double kBubbleWidth = 424;   // pad
  static constexpr double kBubbleHeight = 426;
  static constexpr double kBubbleLift = 20;
  static constexpr double kShadowAlpha = 0.36;
  static constexpr double kFlipSeconds = 0.5;
  static constexpr double kShadowSeconds = 0.2;

  /// The view of an interface file by its name; null for a name the kit does not have.
  static std::shared_ptr<AnnNoteView> loadFromNib(const std::string& name);
  explicit AnnNoteView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "AnnNoteView"; }

  bool bOpened() const { return bOpened_; }
  void setBOpened(bool opened);
  qx::ui::Point ptClosed() const { return ptClosed_; }
  qx::ui::View* parentView() const { return parentView_; }
  void setParentView(qx::ui::View* v) { parentView_ = v; }
  qx::ui::Label* authorlabel() const { return authorlabel_.get(); }
  qx::ui::Label* timelabel() const { return timelabel_.get(); }
  qx::ui::TextView* textViewRemarkContent() const { return textViewRemarkContent_.get(); }
  qx::ui::Button* confirmButtonforiPhone() const { return confirmButtonforiPhone_.get(); }
  qx::ui::View* contentView() const { return contentView_.get(); }
  qx::ui::Button* closedView() const { return closedView_.get(); }
  qx::ui::View* shadowforiPad() const { return shadowforiPad_.get(); }

  /// With a sender (the closed icon's tap) opens the bubble with its animation; without one
  /// completes a note that is shown open from the start.
  void openNote(const void* sender);
  void onClickCloseButton();
  void onDeleteNote();
  void setControlsPosition();
  void setClosedNoteWithNoAnimation(qx::ui::Point p);
  void setClosedNotefromPoint(qx::ui::Point p);

  void layoutSubviews() override;
  void touchesBegan(const qx::ui::Touch& t) override { (void)t; }
  void touchesMoved(const qx::ui::Touch& t) override { (void)t; }
  void touchesEnded(const qx::ui::Touch& t) override;
  void touchesCancelled(const qx::ui::Touch& t) override { touchesEnded(t); }

 private:
  void build(bool pad);
  void keepText();
  void flipClosed(qx::ui::Point p);

  bool bOpened_ = false;
  bool pad_ = false;
  qx::ui::Point ptClosed_;
  std::shared_ptr<qx::ui::Button> buttonCloseRemark_;
  std::shared_ptr<qx::ui::Button> deleteButton_;
  std::shared_ptr<qx::ui::TextView> textViewRemarkContent_;
  std::shared_ptr<qx::ui::View> contentView_;
  std::shared_ptr<qx::ui::View> openedView_;
  std::shared_ptr<qx::ui::Button> closedView_;
  std::shared_ptr<qx::ui::Label> authorlabel_, timelabel_;
  std::shared_ptr<qx::ui::View> shadowforiPad_;
  std::shared_ptr<qx::ui::Button> confirmButtonforiPhone_;
  qx::ui::View* parentView_ = nullptr;  // borrowed
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AnnRemarkView;
class AnnRemarkViewDelegate {
 public:
  virtual ~AnnRemarkViewDelegate() = default;
  virtual void closeRemark(AnnRemarkView* view) = 0;
};

class AnnRemarkView : public qx::ui::View {
 public:
  explicit AnnRemarkView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "AnnRemarkView"; }
  void setRemarkDelegate(AnnRemarkViewDelegate* d) { remarkDelegate_ = d; }
  qx::ui::TextView* textViewRemarkContent() const { return textViewRemarkContent_.get(); }
  void onClickCloseButton() {
    if (remarkDelegate_) remarkDelegate_->closeRemark(this);
  }

 private:
  std::shared_ptr<qx::ui::Button> buttonCloseRemark_;
  std::shared_ptr<qx::ui::TextView> textViewRemarkContent_;
  AnnRemarkViewDelegate* remarkDelegate_ = nullptr;  // borrowed
};
