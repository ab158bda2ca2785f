// AnnotationViewController: the list of an open book's annotations, one section per page in
// page order, each row with an icon in the annotation's colour, its time and its text. A row
// jumps to its annotation; in edit mode rows are deleted. The document controller makes it,
// answers its delegate calls and hands it to the reading screen. Main thread.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/viewcontroller.h"

class AnnotationViewController;
namespace qx::ui {
class Button;
class ImageView;
class Label;
}  // namespace qx::ui

/// The document controller's side of the list. Borrowed by the list.
class GotoAnnotationDelegate {
 public:
  virtual ~GotoAnnotationDelegate() = default;
  /// Back was pressed.
  virtual void popAnnotationViewController(AnnotationViewController* list) = 0;
  /// A new collection of the page's annotations, or null when it has none.
  virtual std::unique_ptr<QXKAnnotationObjects> getAnnotationsByPageNumber(int page) = 0;
  /// Delete it from the book's store and from the page views.
  virtual void deleteAnnotation(QXKAnnotationObject* object) = 0;
  /// Go to the annotation's page and position.
  virtual void annotationViewController(AnnotationViewController* list,
                                        QXKAnnotationObject* object) = 0;
};

/// What the list asks of the open book (the scene answers from its document engine).
class AnnotationListSceneDelegate {
 public:
  virtual ~AnnotationListSceneDelegate() = default;
  /// The page count of the document information ("number").
  virtual int numberOfPages() = 0;
  /// The text a text-range annotation covers, or none.
  virtual std::optional<std::string> getContentTextforAnnObject(QXKAnnotationObject* object) = 0;
};

/// One section: a page and its annotations in the kit's order.
struct AnnotationList {
  int pagenumber = 0;
  std::unique_ptr<QXKAnnotationObjects> objs;
};

/// A row's rounded background: 0 a section's only row, 1 its first, 2 its last, 3 a middle
/// one; any other position draws nothing.
class QXKCellBackgroundView : public qx::ui::View {
 public:
  QXKCellBackgroundView();
  const char* className() const override { return "QXKCellBackgroundView"; }
  int position() const { return position_; }
  void setPosition(int position);
  bool isSelectedBackgroundView = false;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

 private:
  int position_ = 0;
};

class AnnotationViewCell : public qx::ui::TableViewCell {
 public:
  AnnotationViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "AnnotationViewCell"; }
  std::string displayText() const override;
  QXKCellBackgroundView* background() const;
  QXKCellBackgroundView* selectedBackground() const;

  std::shared_ptr<qx::ui::ImageView> annImage;
  std::shared_ptr<qx::ui::Label> labelTime, labelAuthor, labelContent;
};

class AnnotationViewController : public qx::ui::ViewController,
                                 public qx::ui::TableViewDataSource,
                                 public qx::ui::TableViewDelegate {
 public:
  static constexpr int kBackTag = 31310;
  static constexpr int kEditTag = 21210;

  AnnotationViewController();
  ~AnnotationViewController() override;
  const char* className() const override { return "AnnotationViewController"; }

  GotoAnnotationDelegate* delegate = nullptr;          // borrowed: the document controller
  AnnotationListSceneDelegate* sceneDelegate = nullptr;  // borrowed: the scene

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationAll; }
  /// On a phone the table takes the turned view's size below the bar.
  void didRotateFromInterfaceOrientation(int from) override;

  /// Builds the sections after the current run-loop pass.
  void refreshData();
  /// Builds the sections and reloads the table.
  void showAnnotation();
  void getAnnotation();
  /// The icon of the annotation's kind filled in its colour, or null.
  qx::ui::ImagePtr getAnnotationImage(const QXKAnnotationObject* object) const;
  void backToRead();
  void actionEdit();

  /// "yyyy-MM-dd'T'HH:mm:ss" shown as "yyyy-MM-dd HH:mm:ss"; any other text unchanged.
  static std::string displayTime(const std::string& created);

  const std::vector<AnnotationList>& arrayAnnotation() const { return arrayAnnotation_; }
  bool bGetAnnotationFinished() const { return bGetAnnotationFinished_; }
  qx::ui::TableView* tableView() const { return tableView_.get(); }

  // Table data source and delegate.
  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  std::string titleForHeaderInSection(qx::ui::TableView& tv, int section) override;
  std::string titleForFooterInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  bool canEditRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void commitEditingStyle(qx::ui::TableView& tv, qx::ui::TableViewCellEditingStyle style,
                          const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

 private:
  QXKAnnotationObject* objectAt(const qx::ui::IndexPath& ip) const;
  bool noSections() const { return arrayAnnotation_.empty(); }

  std::vector<AnnotationList> arrayAnnotation_;
  bool bGetAnnotationFinished_ = false;
  int nTotalPageNumber_ = 0;
  std::shared_ptr<qx::ui::TableView> tableView_;
  std::shared_ptr<qx::ui::Label> titleLabel_;
  std::shared_ptr<qx::ui::Button> backButton_, editButton_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the posted rebuild
};
