// ReadingContentsViewController: the contents of an open book under tab buttons: catalogue,
// bookmarks and, for KTVF and PDF books, the kit's annotation list. It holds no book data:
// every list comes through its delegate, the reading screen. Choosing an entry moves the book
// and closes the contents (the reading screen's popover on a pad, this modal screen on a phone).
// Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/BookViewer/Libs/BookMark/BookMarkViewController.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/Catalog/ReadingCatalogViewController.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/ReadingContentsDelegate.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/imageview.h"

/// Answered by a contents delegate that can make the kit's annotation list; one that does not
/// leaves the annotations tab empty.
class AnnotationListSource {
 public:
  virtual ~AnnotationListSource() = default;
  /// A new list of the open document, or null.
  virtual qx::ui::ViewControllerPtr getAnnotationTableViewController() = 0;
};

class ReadingContentsViewController : public qx::ui::ViewController,
                                      public CatalogDelegate,
                                      public BookmarkDelegate {
 public:
  static constexpr int kCatalogTag = 20001;
  static constexpr int kBookMarkTag = 20002;
  static constexpr int kAnnotationTag = 20003;
  static constexpr double kTabWidth = 91, kTabHeight = 34;
  static constexpr double kBottomBand = 45;  // the phone background's bottom piece

  ReadingContentsViewController() = default;
  ~ReadingContentsViewController() override;
  const char* className() const override { return "ReadingContentsViewController"; }

  void setDocType(int type) { docType_ = type; }
  int docType() const { return docType_; }
  void setDelegate(ReadingContentsDelegate* delegate) { delegate_ = delegate; }

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override;

  void showCatalogView();
  void showAnnView();
  void showBookMarkView();
  void dismissAnnView();

  // ---- CatalogDelegate and BookmarkDelegate.
  void back() override;
  const QXKArray* getOutline() override;
  std::string getCurrentCatalogTitle() override;
  int getDocType() override { return docType_; }
  void generateOutline() override;
  void deleteOutline() override;
  void didSelectPage(const QXKDictionary& entry) override;
  std::vector<QXKDocAnnotation::Bookmark> getBookMarks() override;
  void didSelectBookmark(const QXKDictionary& record) override;
  void deleteBookMark(int index) override;
  void editingBookMarkOldTitle(const std::string& title, int index) override;

  // ---- What the reading screen and tests look at.
  qx::ui::NavigationController* catalogViewController() const { return catalogNav_.get(); }
  qx::ui::NavigationController* bookMarkViewController() const { return bookMarkNav_.get(); }
  qx::ui::ViewController* annViewController() const { return annViewController_.get(); }
  qx::ui::Button* catalogButton() const { return catalogButton_.get(); }
  qx::ui::Button* annButton() const { return annButton_.get(); }
  qx::ui::Button* bookMarkButton() const { return bookMarkButton_.get(); }
  /// The popover's size on a pad; zero on a phone.
  qx::ui::Size preferredContentSize() const { return preferredContentSize_; }

 protected:
  std::vector<qx::ui::ViewController*> childrenForAppearance() override;

 private:
  bool hasAnnotations() const { return docType_ == 0 || docType_ == 1; }
  void initViewControllers();
  std::shared_ptr<qx::ui::Button> makeTab(int tag, const char* image, const char* key);
  void layoutTabs();
  void select(qx::ui::Button* tab, qx::ui::View* shown);
  void close();
  void escape();

  int docType_ = 0;
  ReadingContentsDelegate* delegate_ = nullptr;  // borrowed: the reading screen
  std::shared_ptr<qx::ui::NavigationController> catalogNav_, bookMarkNav_;
  qx::ui::ViewControllerPtr annViewController_;
  std::shared_ptr<qx::ui::Button> catalogButton_, annButton_, bookMarkButton_;
  std::shared_ptr<qx::ui::ImageView> topView_, middleView_, bottomView_;
  qx::ui::Size preferredContentSize_;
};
