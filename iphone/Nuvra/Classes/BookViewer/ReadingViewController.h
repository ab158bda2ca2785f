// ReadingViewController: the screen on which one downloaded book is read. It opens the book in a
// public scene of the reader kit 0.1 s after its view loads (so the waiting indicator shows
// first), returns to the position kept in the book database, lays its bars, page slider and
// information panel over the kit's view, applies the stored theme and brightness, and on
// leaving stores the position (every type, PDF included) and closes the scene.
//
//   loaded --0.1 s--> openBook --> open (holds a scene) --backToBookMgr--> closed
//                       |       `-> failed (no scene: bars built, every action does nothing)
//                       `-> a password is needed --> askPassword: the alert's answer opens
//                           again (a wrong one asks again); its cancel button fails the open
//
// Main thread, except processingCatalog/completedCatalog (the kit's outline thread), which
// only post notices to the main loop.
#pragma once
#include <memory>
#include <string>

#include "NuvraKit/Source/NuvraKitScene.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/CustomChapterInfoView.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/KitAnnotationListScene.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/ReadingContentsDelegate.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingContentsViewController.h"
#include "iphone/Nuvra/Classes/BookViewer/SearchTableViewController.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/popovercontroller.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/editmenu.h"

namespace qx::ui {
class ActivityIndicatorView;
class AlertView;
class Button;
class ImageView;
class Label;
class ProgressView;
class Slider;
}  // namespace qx::ui

class ReadingViewController : public qx::ui::ViewController,
                              public NuvraKitSceneDelegate,
                              public CustomChapterInfoDelegate,
                              public ReadingContentsDelegate,
                              public SearchTextDelegate,
                              public AnnotationListSource,
                              public qx::ui::EditMenuResponder {
 public:
  /// Document kinds by extension: the kit's, or unknown.
  enum DocType {
    kDocUnknown = -1,
    kDocKTVF = QXKDocKTVF,
    kDocPDF = QXKDocPDF,
    kDocTXT = QXKDocTXT,
    kDocEPUB = QXKDocEPUB,
  };
  /// Themes kept under "custom_themebg".
  enum Theme { kThemeWhite = 1, kThemeParchment = 2, kThemeGreen = 3, kThemeNight = 4 };
  static constexpr const char* kThemeKey = "custom_themebg";
  static constexpr const char* kDegreeKey = "custom_degree";
  static constexpr int kStatusStripTag = 101;
  static constexpr double kOpenDelay = 0.1;  // lets the indicator show before the open blocks

  ReadingViewController(const std::string& nibName, const std::string& bundle);
  ~ReadingViewController() override;
  const char* className() const override { return "ReadingViewController"; }

  void setFileID(int id) { fileID_ = id; }
  void setBookPath(const std::string& path) { bookPath_ = path; }
  void setBookTitle(const std::string& title);
  const std::string& nibName() const { return nibName_; }
  int fileID() const { return fileID_; }
  const std::string& bookPath() const { return bookPath_; }
  const std::string& bookTitle() const { return bookTitle_; }

  /// Type by the path's extension in lower case; -1 for any other (a backup "a.txt.bak").
  static int getDocTypefromPath(const std::string& path);

  // ---- Life.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void openBook();
  void openBookForHistory();
  /// Stores the position and closes the scene; nothing without a scene.
  void backToBookMgr();
  void baseBackButton();
  void updateBookView();

  // ---- Rotation: every orientation unless locked.
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationAll; }
  bool shouldAutorotate() const override { return !isLocked_; }
  void willAnimateRotationToInterfaceOrientation(int to, double duration) override;

  // ---- Bars and controls.
  void setToolbarStatus();
  void toolBarAnimition();
  void endAnimation();
  void setInfoView();
  void setBookMarkForPageNum(int page, int para);
  void updateBookMarkIcon(bool marked);
  void changeCatalog();
  void changeLockScreen();
  void changeFixedFlow();
  void changeTheme() { initThemeBgView(); }
  void addBookMark();
  void changingSlider();
  void didChangedSlider();

  // ---- Themes and brightness.
  void initThemeBgView();
  void toogleThemBgViewButton();
  void parchmentButtonTriger(qx::ui::Button& button);
  void themeDegreeChange(qx::ui::Slider& slider);
  void initDefaultTheme();

  // ---- The kit's calls.
  void singleTap(qx::ui::Point p) override;
  void changedStrategy() override { setInfoView(); }
  void processingCatalog(float progress) override;
  void completedCatalog() override;
  void popAnnotationViewController() override { closeContents(); }
  void didSelectedAnnotationViewController() override { closeContents(); }
  void clickCustomChapterInfoView() override;

  // ---- The contents screens' requests.
  const QXKArray* getOutline() override;
  void generateOutline() override;
  void deleteOutline() override;
  std::string getCurrentCatalogTitle() override;
  std::vector<QXKDocAnnotation::Bookmark> getBookMarks() override;
  void deleteBookMark(int index) override;
  void editingBookMarkOldTitle(const std::string& title, int index) override;
  void didSelectPage(const QXKDictionary& position) override;
  void dismissReadingContents() override;
  qx::ui::ViewControllerPtr getAnnotationTableViewController() override;

  // ---- The edit menus over the page answer to this screen: the search item opens the
  // in-book search here, the others go to the kit's document controller.
  bool canPerformAction(const std::string& action) override;
  void performAction(const std::string& action) override;

  // ---- In-book search of the selected text; the list is presented when the search ends.
  void selectSearchItem();
  void didSelectResult(const QXKDictionary& hit) override;
  void handleSelectResult(const QXKDictionary& hit);

  // ---- What tests and the contents screens look at.
  NuvraKitScene* scene() const { return scene_.get(); }
  bool isLocked() const { return isLocked_; }
  qx::ui::ActivityIndicatorView* activityIndicator() const { return activityIndicator_.get(); }
  bool hasPendingOpen() const { return openTimer_ != 0; }
  qx::ui::Label* bookTitleLabel() const { return bookTitleLabel_.get(); }
  qx::ui::View* navigationView() const { return navigationView_.get(); }
  qx::ui::View* bottomView() const { return bottomView_.get(); }
  qx::ui::View* sliderView() const { return sliderView_.get(); }
  qx::ui::Slider* slider() const { return slider_.get(); }
  qx::ui::ProgressView* progressView() const { return progressView_.get(); }
  CustomChapterInfoView* currentInfoView() const { return currentInfoView_.get(); }
  qx::ui::Button* catalogButton() const { return catalogButton_.get(); }
  qx::ui::Button* lockButton() const { return lockButton_.get(); }
  qx::ui::Button* fixedFlowButton() const { return fixedFlowButton_.get(); }
  qx::ui::Button* themButton() const { return themButton_.get(); }
  qx::ui::Button* bookMarkButton() const { return bookMarkButton_.get(); }
  qx::ui::View* themeBgView() const { return themeBgView_.get(); }
  qx::ui::Button* themeBgViewButton() const { return themeBgViewButton_.get(); }
  qx::ui::ViewController* readingContentsViewController() const { return contents_.get(); }
  int currentPopView() const { return currentPopView_; }
  qx::ui::PopoverController* contentsPopover() const { return popover_.get(); }
  /// The alert asking for the book's password while it shows, else null.
  qx::ui::AlertView* passwordAlert() const { return passwordAlert_.get(); }

 private:
  /// One attempt at opening the book; `password` null for none. Keeps the scene on success.
  QXKOpenResult openScene(const std::string* password);
  /// Shows the password alert; `again` after a wrong password.
  void askPassword(bool again);
  /// `password` null: the reader cancelled.
  void answerPassword(const std::string* password);
  /// What follows every open, whether it held or failed.
  void finishOpening();
  void configBackItem();
  void createWaitingView();
  void startWaitingForLoading();
  void stopWaitingForLoading();
  void buildLayout();
  void initNavigationView();
  void initBottomView();
  void initSliderView();
  void initCurrentInfoView();
  void setBookViewFrame();
  void handleViewRotation();
  void showPositionTexts(const QXKDictionary& position);
  void setFixedFlowImageByStrategy();
  void applyPaging(bool reflow);
  /// Closes the contents popover if it shows; the screen then has nothing open over the book.
  void closeContentsPopover(bool animated);
  void closeContents();
  void closeScene();
  qx::ui::View* statusStrip();
  static bool isPad();
  static bool isIOS7();
  bool isPortraitView() const;

  std::string nibName_, bookPath_, bookTitle_;
  int fileID_ = 0;
  std::unique_ptr<NuvraKitScene> scene_;
  bool isLocked_ = false;
  int currentPopView_ = 0;
  qx::RunLoop::TimerId openTimer_ = 0;

  std::shared_ptr<qx::ui::ActivityIndicatorView> activityIndicator_;
  std::shared_ptr<qx::ui::View> navigationView_;
  std::shared_ptr<qx::ui::ImageView> backgroundImageView_;
  std::shared_ptr<qx::ui::Label> bookTitleLabel_;
  std::shared_ptr<qx::ui::Button> backToShelfButton_;
  std::shared_ptr<qx::ui::View> bottomView_;
  std::shared_ptr<qx::ui::ImageView> bottomImageView_;
  std::shared_ptr<qx::ui::Button> catalogButton_, lockButton_, fixedFlowButton_, themButton_,
      bookMarkButton_;
  std::shared_ptr<qx::ui::View> sliderView_;
  std::shared_ptr<qx::ui::ImageView> sliderBackgroundView_;
  std::shared_ptr<qx::ui::Slider> slider_;
  std::shared_ptr<qx::ui::ProgressView> progressView_;
  std::shared_ptr<CustomChapterInfoView> currentInfoView_;
  std::shared_ptr<qx::ui::View> themeBgView_;
  std::shared_ptr<qx::ui::Button> themeBgViewButton_;
  qx::ui::ViewControllerPtr contents_;
  std::unique_ptr<qx::ui::PopoverController> popover_;  // the contents on a pad
  std::unique_ptr<KitAnnotationListScene> annScene_;    // answers the annotation list
  std::shared_ptr<qx::ui::AlertView> passwordAlert_;
};
