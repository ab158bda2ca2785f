// ReadingContentsViewController: the three lists are built once, when the view first loads,
// and only shown or hidden by the tabs, so each keeps its place between openings.
#include "iphone/Nuvra/Classes/BookViewer/ReadingContentsViewController.h"

#include <algorithm>
#include <cmath>

#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsHeader.h"
#include "platform/ui/application.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

ReadingContentsViewController::~ReadingContentsViewController() {
  qx::NotificationCenter::Default().RemoveObserver(this);
}

unsigned ReadingContentsViewController::supportedInterfaceOrientations() const {
  return contents::IsPad() ? OrientationAll : OrientationPortrait;
}

bool ReadingContentsViewController::shouldAutorotate() const { return contents::IsPad(); }

void ReadingContentsViewController::viewDidLoad() {
  View& v = *view();
  if (contents::IsPad()) {
    auto back = View::make<View>(Rect(0, 0, 290, 380));
    back->setBackgroundColor(Color::whiteColor());
    v.addSubview(back);
  } else {
    // The phone's parchment frame, in place of the interface file's three pieces.
    const double w = v.bounds().width(), h = v.bounds().height();
    auto piece = [&](const char* name, const Rect& frame) {
      auto iv = View::make<ImageView>(frame);
      if (ImagePtr img = Image::named(name)) iv->setImage(img->resizable(EdgeInsets(10, 10, 10, 10)));
      iv->setAutoresizingMask(FlexibleWidth);
      v.addSubview(iv);
      return iv;
    };
    const double top = contents::IsIOS7() ? 65 : 45;
    topView_ = piece("BookView_SettingTop.png", Rect(0, 0, w, top));
    middleView_ = piece("BookView_SettingMiddle.png", Rect(0, top, w, h - top - 45));
    bottomView_ = piece("BookView_SettingsBottom.png", Rect(0, h - 45, w, 45));
    qx::NotificationCenter::Default().AddObserver(
        this, "DISSMISSVIEWNOTIFICATION", [this](const qx::Notification&) { dismissAnnView(); });
  }
  initViewControllers();
  // A desktop's back key is the shown list's own back button: a catalogue level up, or the
  // contents closed at a list's first level.
  v.setKeyHandler([this](Key k) {
    if (k != Key::Escape) return false;
    escape();
    return true;
  });
}

void ReadingContentsViewController::escape() {
  auto shown = [](const ViewControllerPtr& c) { return c && c->isViewLoaded() && !c->view()->isHidden(); };
  if (shown(catalogNav_)) {
    if (auto* list = dynamic_cast<ReadingCatalogViewController*>(catalogNav_->topViewController())) {
      list->backToPrevious();
      return;
    }
  } else if (shown(bookMarkNav_)) {
    if (auto* list = dynamic_cast<BookMarkViewController*>(bookMarkNav_->topViewController())) {
      list->backToPrevious();
      return;
    }
  }
  close();
}

std::shared_ptr<Button> ReadingContentsViewController::makeTab(int tag, const char* image, const char* key) {
  auto b = View::make<Button>(Rect(0, 0, kTabWidth, kTabHeight));
  b->setTag(tag);
  std::string base = std::string("BookView_SegmentControl_") + image;
  b->setBackgroundImage(Image::named(base + ".png"));
  b->setBackgroundImage(Image::named(base + "_Highlight.png"), StateHighlighted);
  b->setBackgroundImage(Image::named(base + "_Highlight.png"), StateSelected);
  b->setTitle(contents::Text(key));
  b->setTitleColor(contents::Brown());
  b->setTitleColor(Color::whiteColor(), StateSelected);
  b->titleLabel()->setFont(Font::boldSystemFont(contents::IsJapanese() ? 13 : 15));
  view()->addSubview(b);
  view()->bringSubviewToFront(b.get());
  return b;
}

void ReadingContentsViewController::initViewControllers() {
  View& v = *view();
  if (hasAnnotations()) {
    if (auto* source = dynamic_cast<AnnotationListSource*>(delegate_))
      annViewController_ = source->getAnnotationTableViewController();
    if (annViewController_) {
      addChildViewController(annViewController_);
      annViewController_->view()->setHidden(true);
      annViewController_->view()->setFrame(v.bounds());
      v.addSubview(annViewController_->viewPtr());
    }
  }
  auto bookmarks = std::make_shared<BookMarkViewController>();
  bookmarks->setDocType(docType_);
  bookmarks->setTitle(contents::Text("STRING_BOOKMARKS"));
  bookmarks->setDelegate(this);
  bookMarkNav_ = std::make_shared<NavigationController>(bookmarks);
  bookMarkNav_->setNavigationBarHidden(true);
  addChildViewController(bookMarkNav_);
  bookMarkNav_->view()->setFrame(v.bounds());
  bookMarkNav_->view()->setHidden(true);
  v.addSubview(bookMarkNav_->viewPtr());

  auto catalog = std::make_shared<ReadingCatalogViewController>();
  catalog->setTitle(contents::Text("STRING_CATALOG"));
  catalog->setOutlinesArray(delegate_ ? delegate_->getOutline() : nullptr);
  catalog->setDelegate(this);
  catalogNav_ = std::make_shared<NavigationController>(catalog);
  catalogNav_->setNavigationBarHidden(true);
  addChildViewController(catalogNav_);
  catalogNav_->view()->setFrame(v.bounds());
  v.addSubview(catalogNav_->viewPtr());

  catalogButton_ = makeTab(kCatalogTag, "Left", "STRING_CATALOG");
  catalogButton_->setSelected(true);
  catalogButton_->addAction(TouchUpInside, [this](Control&) { showCatalogView(); });
  if (hasAnnotations()) {
    annButton_ = makeTab(kAnnotationTag, "Center", "STRING_ANNOTATION");
    annButton_->addAction(TouchUpInside, [this](Control&) { showAnnView(); });
  }
  bookMarkButton_ = makeTab(kBookMarkTag, "Right", "STRING_BOOKMARKS");
  bookMarkButton_->addAction(TouchUpInside, [this](Control&) { showBookMarkView(); });
  layoutTabs();
  v.setBackgroundColor(Color::clear());
}

void ReadingContentsViewController::layoutTabs() {
  const bool three = hasAnnotations();
  const double h = view()->bounds().height();
  double y = 350;
  double x[3];
  if (contents::IsPad()) {
    preferredContentSize_ = Size(290, 388);
    x[0] = three ? 8 : 54, x[1] = 97, x[2] = three ? 187 : 142;
  } else {
    x[0] = three ? 21 : 67, x[1] = 111, x[2] = three ? 201 : 156;
    // The bottom bar's band under the lists; taller screens and a shown status bar move it.
    const bool tall = std::abs(Screen::bounds().height() - 568) < 0.000001;
    const bool statusHidden = Application::shared().isStatusBarHidden();
    const double band = statusHidden ? (tall ? 20 : 105) : (tall ? 40 : 125);
    if (Device::systemVersionNumber() >= 8) y = h - 18;
    else if (contents::IsIOS7()) y = h - band + 20;
    else y = h - band;
    // Those rows were measured for a view that ends above the screen's bottom; in one that
    // reaches it the row would run off the screen, so it stays inside the bottom band.
    y = std::min(y, h - kBottomBand + (kBottomBand - kTabHeight) / 2);
    for (Button* b : {catalogButton_.get(), annButton_.get(), bookMarkButton_.get()})
      if (b) b->setAutoresizingMask(FlexibleTopMargin);
  }
  catalogButton_->setFrame(Rect(x[0], y, kTabWidth, kTabHeight));
  if (annButton_) annButton_->setFrame(Rect(x[1], y, kTabWidth, kTabHeight));
  bookMarkButton_->setFrame(Rect(x[2], y, kTabWidth, kTabHeight));
}

void ReadingContentsViewController::select(Button* tab, View* shown) {
  for (Button* b : {catalogButton_.get(), annButton_.get(), bookMarkButton_.get()})
    if (b) b->setSelected(b == tab);
  // The annotation list hears it goes when another tab hides it, so that it hears it comes
  // back (and reads the marks again) the next time its tab shows it.
  if (annViewController_ && !annViewController_->view()->isHidden() && annViewController_->view() != shown) {
    annViewController_->beginAppearanceTransition(false, false);
    annViewController_->endAppearanceTransition();
  }
  View* views[] = {catalogNav_ ? catalogNav_->view() : nullptr, bookMarkNav_ ? bookMarkNav_->view() : nullptr,
                   annViewController_ ? annViewController_->view() : nullptr};
  for (View* v : views)
    if (v) v->setHidden(v != shown);
}

void ReadingContentsViewController::showCatalogView() { select(catalogButton_.get(), catalogNav_->view()); }
void ReadingContentsViewController::showAnnView() {
  if (!hasAnnotations()) return;
  const bool wasHidden = annViewController_ && annViewController_->view()->isHidden();
  select(annButton_.get(), annViewController_ ? annViewController_->view() : nullptr);
  // Shown by the tab, not by a presentation: the list hears it appears, and reads the marks
  // made since it was last shown.
  if (wasHidden) {
    annViewController_->beginAppearanceTransition(true, false);
    annViewController_->endAppearanceTransition();
  }
}
void ReadingContentsViewController::showBookMarkView() {
  select(bookMarkButton_.get(), bookMarkNav_->view());
  // Shown by the tab, not by a presentation: the list hears it is about to appear.
  if (auto* list = dynamic_cast<BookMarkViewController*>(bookMarkNav_->topViewController())) list->refreshData();
}

std::vector<ViewController*> ReadingContentsViewController::childrenForAppearance() {
  std::vector<ViewController*> shown;
  for (const ViewControllerPtr& c : childViewControllers())
    if (c->isViewLoaded() && !c->view()->isHidden()) shown.push_back(c.get());
  return shown;
}

// The reading screen knows whether it shows us in a popover or modally; it closes either,
// once, so a notice and a choice arriving together never dismiss twice.
void ReadingContentsViewController::close() {
  if (delegate_) {
    delegate_->dismissReadingContents();
    return;
  }
  if (!contents::IsPad() && presentingViewController()) dismissViewController(true);
}

void ReadingContentsViewController::dismissAnnView() { close(); }

void ReadingContentsViewController::back() { close(); }
const QXKArray* ReadingContentsViewController::getOutline() { return delegate_ ? delegate_->getOutline() : nullptr; }
std::string ReadingContentsViewController::getCurrentCatalogTitle() {
  return delegate_ ? delegate_->getCurrentCatalogTitle() : std::string();
}
void ReadingContentsViewController::generateOutline() {
  if (delegate_) delegate_->generateOutline();
}
void ReadingContentsViewController::deleteOutline() {
  if (delegate_) delegate_->deleteOutline();
}
void ReadingContentsViewController::didSelectPage(const QXKDictionary& entry) {
  if (delegate_) delegate_->didSelectPage(entry);
  close();
}
std::vector<QXKDocAnnotation::Bookmark> ReadingContentsViewController::getBookMarks() {
  return delegate_ ? delegate_->getBookMarks() : std::vector<QXKDocAnnotation::Bookmark>();
}
void ReadingContentsViewController::didSelectBookmark(const QXKDictionary& record) { didSelectPage(record); }
void ReadingContentsViewController::deleteBookMark(int index) {
  if (delegate_) delegate_->deleteBookMark(index);
}
void ReadingContentsViewController::editingBookMarkOldTitle(const std::string& title, int index) {
  if (delegate_) delegate_->editingBookMarkOldTitle(title, index);
}
