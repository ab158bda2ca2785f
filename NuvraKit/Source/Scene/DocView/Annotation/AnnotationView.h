// AnnotationView: the base of the views that show one annotation over its page (highlight,
// underline, strike-through, freehand drawing, note). A tap on the annotation opens its edit
// menu (colour, line style, line width, share, delete); every change goes to the delegate,
// which stores it. Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"
#include "platform/ui/editmenu.h"
#include "platform/ui/view.h"

class AnnotationView;

/// What an annotation view asks and tells. Every operation is optional: the defaults do
/// nothing, allow menus and give empty rectangles.
class AnnViewDelegate {
 public:
  virtual ~AnnViewDelegate() = default;
  virtual void touchPencilBegan(AnnotationView*) {}
  virtual void touchPencilEnd(AnnotationView*) {}
  virtual void closeView(AnnotationView*) {}
  virtual void doneAnnotation(AnnotationView*) {}
  virtual void closingNotebegin(AnnotationView*) {}
  virtual qx::ui::Rect openingNote(AnnotationView*) { return {}; }
  virtual void openedNote(AnnotationView*) {}
  virtual void deleteNote(AnnotationView*) {}
  virtual void deleteAnnObject(AnnotationView*) {}
  virtual void updateAnnObject(AnnotationView*) {}
  virtual bool isShowEditMenu() { return true; }
  /// `cancelled` is true when the touch did not open a menu.
  virtual void cancelEditMenu(bool cancelled) { (void)cancelled; }
  virtual void didShowEditMenu(AnnotationView*) {}
  virtual void shareMenu(AnnotationView*) {}
  /// The menu's target for `rects`; `down` comes in true and says where the arrow points.
  virtual qx::ui::Rect getEditMenuRect(const std::vector<qx::ui::Rect>& rects, bool* down) {
    (void)rects; (void)down;
    return {};
  }
  virtual qx::ui::View* getShowMenuView() { return nullptr; }
  virtual bool isShowShareMenu() { return false; }
};

class AnnotationView : public qx::ui::View, public qx::ui::EditMenuResponder {
 public:
  static constexpr double kTapSlop = 20;  // a touch that moved this far is no tap

  explicit AnnotationView(const qx::ui::Rect& frame = qx::ui::Rect());
  ~AnnotationView() override;
  const char* className() const override { return "AnnotationView"; }

  QXKAnnotationObject* dataObject() const { return dataObject_.get(); }
  void setDataObject(std::unique_ptr<QXKAnnotationObject> object) { dataObject_ = std::move(object); }
  AnnViewDelegate* annotationDelegate() const { return delegate_; }
  void setAnnotationDelegate(AnnViewDelegate* d) { delegate_ = d; }
  qx::ui::Rect rcParentView() const { return rcParentView_; }
  void setRcParentView(const qx::ui::Rect& r) { rcParentView_ = r; }
  qx::ui::Rect rcView() const { return rcView_; }
  float scale() const { return scale_; }
  void setScale(float s) { scale_ = s; }
  bool isInCurrentRect() const { return isInCurrentRect_; }

  /// Whether `p` (view coordinates) hits the annotation; the base tests the frame.
  virtual bool isPicked(qx::ui::Point p) const;
  int getObjectType() const { return dataObject_ ? dataObject_->nType : 0; }
  /// A line-width level (points of 1/72 inch) in pixels for this device and zoom; at least 1.
  double lineWidth2Pixel(double width) const;

  void showEditTextMenu();
  void showColorMenu();
  /// The items of the main menu for this annotation's kind.
  std::vector<qx::ui::MenuItem> mainMenuItems();
  std::vector<qx::ui::MenuItem> colorMenuItems() const;

  // EditMenuResponder
  bool canPerformAction(const std::string& action) override;
  void performAction(const std::string& action) override;
  bool canBecomeFirstResponder() const override { return true; }

 protected:
  /// The tap rules of the highlight, underline and strike-through views.
  void tapBegan(const qx::ui::Touch& t);
  void tapMoved(const qx::ui::Touch& t);
  void tapEnded(const qx::ui::Touch& t);
  void tapCancelled(const qx::ui::Touch& t);
  /// The rectangles the menu points at: the text's, or the frame for a drawing.
  virtual std::vector<qx::ui::Rect> menuRects() const;
  void showMenu(std::vector<qx::ui::MenuItem> items, const std::vector<qx::ui::Rect>& rects);
  void setColor(int r, int g, int b);
  void setLineStyle(int style);
  void setLineWidth(int width);

  std::unique_ptr<QXKAnnotationObject> dataObject_;
  AnnViewDelegate* delegate_ = nullptr;  // borrowed
  qx::ui::Rect rcView_;
  qx::ui::Rect rcParentView_;  // the page, in the superview's coordinates
  qx::ui::Point ptStart_;
  float scale_ = 1.0f;
  bool isInCurrentRect_ = false;
};
