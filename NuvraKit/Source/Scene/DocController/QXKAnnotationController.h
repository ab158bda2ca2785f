// QXKAnnotationController: makes and keeps the views that show annotations over the page
// images (note bubbles, highlights, underlines, strike-throughs, freehand strokes), one view
// per annotation and page view, and passes the views' requests to its delegate, the document
// controller, which stores them. It never talks to the engine. Main thread.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationView.h"

/// What the annotation controller asks of the document controller. The defaults answer as an
/// absent delegate would.
class QXKAnnotationControllerDelegate {
 public:
  virtual ~QXKAnnotationControllerDelegate() = default;
  /// Where a note sits in `view` (its closed icon's anchor); false: nowhere, no view is made.
  virtual bool getNotePosition(const QXKAnnotationObject& note, qx::ui::View* view,
                               qx::ui::Point* point) = 0;
  virtual qx::ui::Rect getInitNoteRect(qx::ui::View* view) = 0;
  virtual qx::ui::Rect openNoteBegin(AnnotationView*) { return {}; }
  virtual void openNoteEnd(AnnotationView*) {}
  virtual void closingNoteBegin(AnnotationView*) {}
  virtual void deleteNote(AnnotationView*) {}
  virtual void deleteAnnObject(AnnotationView*) {}
  virtual void updateAnnObject(AnnotationView*) {}
  virtual void doneAnnOjectWithView(AnnotationView*) {}
  virtual void touchPencilBegan(AnnotationView*) {}
  virtual void touchPencilEnd(AnnotationView*) {}
  virtual void cancelEditMenu(bool) {}
  virtual bool isShowEditMenu() { return true; }
  virtual void didShowEditMenu(AnnotationView*) {}
  virtual void shareMenu(AnnotationView*) {}
  virtual qx::ui::Rect getEditMenuRect(const std::vector<qx::ui::Rect>&, bool*) { return {}; }
  virtual qx::ui::View* getShowMenuView() { return nullptr; }
  virtual bool isShowShareMenu() { return false; }
  /// True for KTVF documents, whose annotations may span two pages under one nID.
  virtual bool isNeedHandleCrossPageAnnot() { return false; }
};

class QXKAnnotationController : public AnnViewDelegate {
 public:
  static constexpr double kRemoveDelay = 0.2;  // lets the menu's own hiding finish first

  QXKAnnotationController();
  ~QXKAnnotationController() override;
  QXKAnnotationController(const QXKAnnotationController&) = delete;
  QXKAnnotationController& operator=(const QXKAnnotationController&) = delete;

  QXKAnnotationControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(QXKAnnotationControllerDelegate* d) { delegate_ = d; }

  /// Makes the view of `a` (copied) in `container`, over the page image at `pageRect`, and
  /// keeps it under `key`. `layer` is the page content a highlight paints again.
  void showAnnotationInView(qx::ui::View* container, qx::ui::Point origin, qx::ui::View* layer,
                            const qx::ui::Rect& pageRect, float scale,
                            const QXKAnnotationObject* a, const std::string& key);
  bool alreadyDrawed(const QXKAnnotationObject& a, const std::string& key) const;
  void clearAnnotaionsView();
  void removeAnnfromArray(AnnotationView* v);
  void removeAnnotationViewsInView(qx::ui::View* v);
  void removeAnnotAtIndex(int index, int page);
  void deleteAnnObjectInController(AnnotationView* v);
  /// The views kept under `key` (tests and the document controller's redraws).
  std::vector<AnnotationView*> viewsForKey(const std::string& key) const;

  static qx::ui::Rect getBoundaryBoxfromArray(const std::vector<qx::ui::Rect>& rects);
  /// Points are zero-size rectangles: none gives the zero rectangle, one a 1 x 1 box.
  static qx::ui::Rect getBoundaryBoxfromPointsArray(const std::vector<qx::ui::Rect>& points);

  // AnnViewDelegate
  void touchPencilBegan(AnnotationView* v) override;
  void touchPencilEnd(AnnotationView* v) override;
  void closeView(AnnotationView* v) override;
  void doneAnnotation(AnnotationView* v) override;
  void closingNotebegin(AnnotationView* v) override;
  qx::ui::Rect openingNote(AnnotationView* v) override;
  void openedNote(AnnotationView* v) override;
  void deleteNote(AnnotationView* v) override;
  void deleteAnnObject(AnnotationView* v) override;
  void updateAnnObject(AnnotationView* v) override;
  bool isShowEditMenu() override;
  void cancelEditMenu(bool cancelled) override;
  void didShowEditMenu(AnnotationView* v) override;
  void shareMenu(AnnotationView* v) override;
  qx::ui::Rect getEditMenuRect(const std::vector<qx::ui::Rect>& rects, bool* down) override;
  qx::ui::View* getShowMenuView() override;
  bool isShowShareMenu() override;

 private:
  using List = std::vector<std::shared_ptr<AnnotationView>>;
  std::map<std::string, List> annViewDictionary_;
  QXKAnnotationControllerDelegate* delegate_ = nullptr;  // borrowed
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
