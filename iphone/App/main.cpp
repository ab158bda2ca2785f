// quorbel: the application as a program. With no display, the phone's screen is a picture:
// the program launches the application with its delegate, then plays a scripted session the
// way a user would (through the UI test driver's taps and typing) and writes a PNG of every
// screen it shows, so a run can be looked at afterwards.
//
// usage: quorbel --out DIR [--pass first|second] [--center URL] [--data-root DIR]
//                [--user NAME] [--password PASS] [--sms CODE] [--library URL --cms-port N]
//   first:  a fresh start: intro pages, log-in with an SMS code, the loading chain, the main
//           frame, its drawer menu, the IM and "我的" tabs, then a course from the home tab on
//           both of its tabs and its video playing, the training classes and the library tab
//           with a book downloaded and its detail, the other books (EPUB, plain text, PDF and
//           KTVF) downloaded too, and each read from the local bookshelf (first page, one page
//           turned, its catalogue and a chapter chosen there, the in-book search from a long
//           press; "reading FAILED" in the log when one of these fails); the account is kept
//           with auto log-in on.
//   --library names the e-book platform ("http://host:port"); its content-management
//   endpoint answers on the same host at --cms-port.
//   second: a later start: the advert of the last log-in, then auto log-in and the chain.
//
//        quorbel --window [--device iphone5|iphone4|ipad|ipad1] [--scale N] [--screenshot-dir DIR]
//                [--center URL] [--data-root DIR] [--library URL --cms-port N]
//   The application in a desktop window for a person to use: the mouse is the finger, the
//   wheel scrolls, Escape goes back, F12 saves the screen as PNG; closing the window leaves
//   the application as the phone did (background, then terminate).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "iphone/App/DemoTour.h"
#include "iphone/App/DemoTourSupport.h"
#include "iphone/App/QXLoadingControl.h"
#include "iphone/App/QuorbelAppDelegate.h"
#include "iphone/Classes/CheckBoxButton.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXAdvertController.h"
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXBrowserControl.h"
#include "iphone/Classes/QXClassInfoCell.h"
#include "iphone/Classes/QXClassInfoControl.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXGetRecommendControl.h"
#include "iphone/Classes/QXKmsQaViewController.h"
#include "iphone/Classes/QXLoginControl.h"
#include "iphone/Classes/QXMainControl.h"
#include "iphone/Classes/QXPersonController.h"
#include "iphone/Classes/QXPlayerControl.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainApplyController.h"
#include "iphone/Classes/QXTrainApplyView.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXImagePreviewViewController.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Nuvra/Classes/BookViewer/Libs/Catalog/ReadingCatalogViewController.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingContentsViewController.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"
#include "iphone/Nuvra/Classes/BookViewer/SearchTableViewController.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/Main/KVNuvraMainViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVNuvraNewListViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/KVZezizeRemondViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/ZezizeBookDetailViewController.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookItemCell.h"
#include "iphone/Nuvra/Classes/ZezizeSearch/ZezizeSearchViewController.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include <tinyxml.h>

#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxxmlguard.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/keychain/keychain.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/widgets/segmentedcontrol.h"
#include "platform/ui/ui.h"
#include "platform/ui/window/desktopscreen.h"

using namespace qx::ui;

// gloox's GnuTLS client never frees its certificate credentials and trust list (one set per
// connection attempt), nor SDL's D-Bus connection (input methods) its message buffer; sanitizer
// builds should not fail the run on those library leaks.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:gnutls_certificate_allocate_credentials\nleak:libgnutls.so\nleak:libtasn1.so\n"
         "leak:libdbus-1.so\n";
}

namespace {

struct Options {
  std::string out, pass = "first", center, dataRoot, user = "demo", password = "demo123",
              sms = "246810";
  bool window = false;
  std::string device = "iphone5", screenshotDir = ".";
  std::string library;
  int cmsPort = 0;
  double scale = 0;
};

// The centre server's address comes from the global settings file, made from the bundle's
// on first use; a deployment (this run) names its own there before the application starts.
bool PointSettingsAt(const std::string& center) {
  QXSettings* s = QXSettings::GetInstance();
  s->InstallGlobalFile();
  TiXmlDocument doc;
  std::string path = s->GlobalFilePath();
  std::string bytes;
  if (!qx::ReadWholeFile(path, &bytes, 1 << 20) || !qx::ParseXml(&doc, bytes.c_str())) return false;
  TiXmlElement* e = doc.RootElement()->FirstChildElement("centerserverurl");
  if (!e) {
    e = new TiXmlElement("centerserverurl");
    doc.RootElement()->LinkEndChild(e);
  }
  e->SetAttribute("value", center.c_str());
  // Beside and renamed, every step checked: the settings file is not cut by a full disk.
  TiXmlPrinter printer;
  doc.Accept(&printer);
  if (!qx::WriteFileAtomically(path, printer.CStr(), 0600)) return false;
  s->Load();
  return true;
}

class Run : public DemoTour::Host {
 public:
  explicit Run(const Options& o) : o_(o) {}

  int Main() {
    if (!qx::MakeDirs(o_.out)) return Fail("cannot make the output folder " + o_.out);
    log_ = std::fopen((o_.out + "/run.log").c_str(), o_.pass == "first" ? "w" : "a");
    if (!log_) return Fail("cannot write " + o_.out + "/run.log");
    qx::RunLoop::Main().BindToCurrentThread();
    Screen::usePhone(true, 2);
    Device::setSystemVersion("7.1");
    // Nobody listens to a scripted run: the player's sound goes nowhere unless told otherwise.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QXLogger::GetLogger()->SetModuleMask(0xFFFF);
    if (!o_.center.empty() && !PointAtCentre()) return Fail("cannot point the settings at " + o_.center);

    QuorbelAppDelegate delegate;
    delegate.window = std::make_shared<Window>();
    Application& app = Application::shared();
    app.setDelegate(&delegate);
    // No desktop to hand pages to: the run notes what a person's phone would have opened.
    app.setURLHandOff([this](const std::string& url) { Note("handed to the system: " + url); });
    Note("launch (" + o_.pass + " start), data root " + qx::DataRoot());
    // What a user would have read; scripts/run fails a demo run that showed any.
    tool::SetNoticeObserver([this](const std::string& text) {
      auto expected = std::find(expectedNotices_.begin(), expectedNotices_.end(), text);
      if (expected == expectedNotices_.end()) return Note("notice: " + text);
      expectedNotices_.erase(expected);
      Note("notice (expected): " + text);
    });
    app.launch();
    for (const std::string& step : delegate.startupTrace()) Note("  start-up step: " + step);
    app_ = &delegate;
    int rc = o_.pass == "first" ? FirstStart() : SecondStart();
    app.setDelegate(nullptr);
    tool::SetNoticeObserver(nullptr);
    Note(rc == 0 ? "done" : "stopped early");
    std::fclose(log_);
    return rc;
  }

 private:
  void ExpectNotice(const std::string& text) override { expectedNotices_.push_back(text); }
  int Fail(const std::string& why) {
    std::fprintf(stderr, "quorbel: %s\n", why.c_str());
    if (log_) std::fprintf(log_, "FAILED: %s\n", why.c_str());
    return 1;
  }
  void Note(const std::string& line) override {
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
  }
  bool PointAtCentre() {
    if (!PointSettingsAt(o_.center)) return false;
    Note("centre server: " + std::string(QXSettings::GetInstance()->GetCenterServerUrl()));
    return true;
  }
  void Shot(const std::string& name) override {
    UITestDriver::settle();
    std::string path = o_.out + "/" + (o_.pass == "first" ? "1" : "2") + "-" +
                       (shots_ < 10 ? "0" : "") + std::to_string(shots_) + "-" + name + ".png";
    ++shots_;
    ImagePtr screen = RenderScreen(2);
    lastShot_ = path;
    if (screen && screen->writePng(path)) {
      Note("screen: " + path);
    } else {
      Note("screen NOT written: " + path);
    }
  }
  template <class T>
  T* Top() {
    return app_->navigationController
               ? dynamic_cast<T*>(app_->navigationController->topViewController())
               : nullptr;
  }
  bool WaitTop(const char* what, const std::function<bool()>& done, double seconds) {
    bool ok = UITestDriver::waitUntil(done, seconds);
    Note(std::string(ok ? "reached: " : "timed out waiting for: ") + what);
    return ok;
  }
  void TypeInto(View* field, const std::string& text) {
    UITestDriver::tap(field);
    UITestDriver::type(text);
  }
  bool ThroughLoading() {
    if (!WaitTop("the loading screen", [this] { return Top<QXLoadingControl>() != nullptr; }, 5))
      return false;
    Shot("loading");
    if (!WaitTop("the main frame in its drawer",
                 [this] { return Top<DrawerController>() != nullptr; }, 20))
      return false;
    UITestDriver::advance(1);
    Shot("main");
    auto* drawer = Top<DrawerController>();
    drawer->openDrawerSide(DrawerSide::Left, true);
    UITestDriver::advance(1);
    Shot("menu");
    drawer->closeDrawer(true);
    UITestDriver::advance(1);
    ShowInteractTab(drawer);
    ShowLearningTab(drawer);
    ShowMyCentre(drawer);
    if (o_.pass == "first") {
      ShowCourse(drawer);
      ShowTrainApply(drawer);
      if (!o_.library.empty()) ShowLibrary(drawer);
      if (auto* tabs = dynamic_cast<QXMainControl*>(drawer->centerViewController()))
        DemoTour(*this, *tabs).Run();
    }
    return true;
  }
  // The training application screen as the menu item opens it (through the drawer menu, over
  // the centre's stack), over the demo's classes.
  void ShowTrainApply(DrawerController* drawer) {
    ViewController* centre = drawer->centerViewController();
    NavigationController* nav = centre ? centre->navigationController() : nullptr;
    ViewController* left = drawer->leftDrawerViewController();
    if (auto* leftNav = dynamic_cast<NavigationController*>(left)) left = leftNav->topViewController();
    auto* menu = dynamic_cast<QXApplicationControl*>(left);
    if (!nav || !menu) {
      Note("no drawer menu to open the training classes from");
      return;
    }
    auto apply = ViewController::make<QXTrainApplyController>();
    apply->setTitle(qx::LocalizedString("培训报名"));
    apply->setHidesBottomBarWhenPushed(true);
    menu->closeDrawerAndEnterViewController(apply);
    QXTrainApplyController* raw = apply.get();
    if (WaitTop("the training classes", [raw] {
          QXTrainApplyView* list = raw->trainlistView.get();
          return list && list->handler() && !list->handler()->IsRunning() && list->handler()->GetItemCount() > 0;
        }, 10)) {
      UITestDriver::advance(2);
      Shot("train-apply");
    }
    nav->popViewController(false);
    UITestDriver::advance(1);
  }
  // The home tab's first course in its detail screen, then its first courseware (the video)
  // playing for a few seconds; back to the home tab afterwards.
  void ShowCourse(DrawerController* drawer) {
    auto* tabs = dynamic_cast<QXMainControl*>(drawer->centerViewController());
    if (!tabs) return;
    NavigationController* nav = nullptr;
    QXGetRecommendControl* home = nullptr;
    for (const ViewControllerPtr& tab : tabs->viewControllers()) {
      auto* n = dynamic_cast<NavigationController*>(tab.get());
      if (!n || n->viewControllers().empty()) continue;
      if (auto* h = dynamic_cast<QXGetRecommendControl*>(n->viewControllers()[0].get())) {
        nav = n;
        home = h;
      }
    }
    if (!home) {
      Note("no home tab among the categories");
      return;
    }
    tabs->setSelectedViewController(nav);
    UITestDriver::advance(1);
    Control* cover = nullptr;
    for (const ViewPtr& v : home->scrollView()->subviews()) {
      const auto* target = home->coverTarget(v.get());
      if (target && target->kind == "course" && !cover) cover = dynamic_cast<Control*>(v.get());
    }
    if (!cover) {
      Note("no course on the home tab");
      return;
    }
    home->gotoPush(*cover);
    auto detailOf = [nav] { return dynamic_cast<QXCourseDetailControl*>(nav->topViewController()); };
    if (!WaitTop("the course detail", [&] {
          QXCourseDetailControl* d = detailOf();
          return d && d->curview && d->curview->getCourseInfo() &&
                 !d->curview->getCourseInfo()->IsRunning() &&
                 d->curview->TableViewList->numberOfRowsInSection(0) > 0;
        }, 20))
      return;
    QXCourseDetailControl* detail = detailOf();
    UITestDriver::advance(1);
    Note("course: " + std::string(detail->bitem->title));
    Shot("course");
    UITestDriver::tap(detail->curview->thrbtn.get());
    UITestDriver::advance(1);
    Shot("course-intro");
    UITestDriver::tap(detail->curview->firbtn.get());
    UITestDriver::advance(1);
    auto* row = dynamic_cast<QXClassInfoCell*>(
        detail->curview->TableViewList->cellForRowAtIndexPath(IndexPath(0, 0)));
    if (!row) return;
    UITestDriver::tap(row->backgroundBtn.get());
    if (!WaitTop("the player", [nav] { return dynamic_cast<QXPlayerControl*>(nav->topViewController()) != nullptr; }, 5))
      return;
    auto* player = dynamic_cast<QXPlayerControl*>(nav->topViewController());
    UITestDriver::waitUntil([player] {
      const std::string t = player->currentTimeLabel() ? player->currentTimeLabel()->text() : "";
      return !t.empty() && t != "00:00" && t != "00:00:00";
    }, 10);
    UITestDriver::advance(3);
    Note("played to " + (player->currentTimeLabel() ? player->currentTimeLabel()->text() : std::string("?")));
    Shot("player");
    nav->popToRootViewController(false);
    UITestDriver::advance(1);
  }
  // The learning tab with its category strip, once its first column's list has come.
  void ShowLearningTab(DrawerController* drawer) {
    auto* tabs = dynamic_cast<QXMainControl*>(drawer->centerViewController());
    NavigationController* nav = tabs ? tabs->learnNavigationController.get() : nullptr;
    if (!nav || nav->viewControllers().empty()) {
      Note("no learning tab among the categories");
      return;
    }
    tabs->setSelectedViewController(nav);
    auto* learn = dynamic_cast<QXSliderBrowseController*>(nav->viewControllers()[0].get());
    ZBSlideSwitchView* strip = learn ? learn->slideSwitchView() : nullptr;
    auto* page = strip && !strip->viewArray().empty()
                     ? dynamic_cast<QXBrowserControl*>(strip->viewArray()[0].get())
                     : nullptr;
    if (page && page->browserview())
      WaitTop("the learning tab's first list", [page] {
        return page->browserview()->tableviewlist()->numberOfRowsInSection(0) > 0;
      }, 10);
    UITestDriver::advance(1);
    Shot("learning");
  }
  // The IM tab, when the categories have one.
  void ShowInteractTab(DrawerController* drawer) {
    auto* tabs = dynamic_cast<QXMainControl*>(drawer->centerViewController());
    if (!tabs) return;
    for (const ViewControllerPtr& tab : tabs->viewControllers()) {
      auto* nav = dynamic_cast<NavigationController*>(tab.get());
      if (!nav || nav->viewControllers().empty() ||
          !dynamic_cast<QXInteractViewController*>(nav->viewControllers()[0].get()))
        continue;
      tabs->setSelectedViewController(nav);
      UITestDriver::advance(1);
      Shot("im");
      ShowDemoChat(nav);
      return;
    }
    Note("no IM tab among the categories");
  }

  // The first conversation (the demo colleague writes every few seconds) opened as a chat, then
  // left again.
  void ShowDemoChat(NavigationController* nav) {
    auto* im = dynamic_cast<QXInteractViewController*>(nav->viewControllers()[0].get());
    if (!im || !WaitTop("a conversation in the IM tab", [im] {
          return im->theTableView && im->theTableView->numberOfRowsInSection(0) > 0;
        }, 15))
      return;
    im->theTableView->layoutIfNeeded();
    UITestDriver::tap(im->theTableView->cellForRowAtIndexPath(IndexPath(0, 0)));
    UITestDriver::advance(1);
    if (!dynamic_cast<QXChatViewController*>(nav->topViewController())) {
      Note("the first conversation did not open a chat");
      return;
    }
    Shot("chat");
    if (o_.pass == "first") SendDemoPicture(static_cast<QXChatViewController*>(nav->topViewController()));
    nav->popToRootViewController(false);
    UITestDriver::advance(1.5);  // the chat's "stop send" has gone out
  }

  // A picture sent in the chat as a person sends one: the tools panel, its album, the album's
  // first picture (the run puts one there), the preview's 发送. The message then shows as sent,
  // with the links the platform gave the picture.
  void SendDemoPicture(QXChatViewController* chat) {
    auto fail = [this](const std::string& why) { Note("tour FAILED: chat picture: " + why); };
    TableView* list = chat->chatTableViewList.get();
    const int before = list ? list->numberOfRowsInSection(0) : 0;
    UITestDriver::tap(chat->addToolsButton.get());
    UITestDriver::advance(0.5);
    View* albumTool = chat->toolsView && !chat->toolsView->subviews().empty() ? chat->toolsView->subviews()[0].get() : nullptr;
    if (!albumTool || !UITestDriver::isVisible(albumTool)) return fail("the tools panel shows no album");
    UITestDriver::tap(albumTool);
    ImagePickerController* picker = nullptr;
    Window* window = chat->view()->window();
    UITestDriver::waitUntil([&] {
      ViewController* root = window ? window->rootViewController() : nullptr;
      auto* shown = dynamic_cast<NavigationController*>(root ? root->presentedViewController() : nullptr);
      picker = shown ? dynamic_cast<ImagePickerController*>(shown->viewControllers().empty() ? nullptr : shown->viewControllers()[0].get()) : nullptr;
      return picker != nullptr;
    }, 5);
    UITestDriver::advance(0.6);
    Button* first = nullptr;
    if (picker)
      demotour::Collect(picker->view(), [&](View* v) {
        auto* b = dynamic_cast<Button*>(v);
        if (!first && b && b->currentImage()) first = b;
      });
    if (!first) {
      if (picker) picker->cancel();
      UITestDriver::advance(0.6);
      return fail("the album shows no picture");
    }
    UITestDriver::tap(first);
    NavigationController* pickerNav = picker->navigationController();
    QXImagePreviewViewController* preview = nullptr;
    UITestDriver::waitUntil([&] {
      return (preview = pickerNav ? dynamic_cast<QXImagePreviewViewController*>(pickerNav->topViewController()) : nullptr) != nullptr;
    }, 5);
    UITestDriver::advance(0.6);
    if (!preview || !preview->sendButton) return fail("the picture chosen shows no preview");
    Shot("chat-picture-preview");
    UITestDriver::tap(preview->sendButton.get());
    QXMsgBlock& block = *QXMsgBlock::sharedInstance();
    auto last = [&]() -> const qx::store::Object* {
      const int rows = list ? list->numberOfRowsInSection(0) : 0;
      return rows > before ? chat->messageAtRow(rows - 1) : nullptr;
    };
    UITestDriver::waitUntil([&] {
      const qx::store::Object* m = last();
      return m && block.sent(m).value_or(0) != 0;
    }, 15);
    UITestDriver::advance(1.5);  // the bubble fetches its picture
    Shot("chat-picture-sent");
    const qx::store::Object* m = last();
    auto part = m ? block.imagemessage(m) : nullptr;
    if (!m || !part) return fail("no picture message is listed");
    Note("chat picture: sent " + std::to_string(block.sent(m).value_or(0)) + ", url " + part->url());
    if (block.sent(m).value_or(0) != 1) fail("the picture message is not sent");
    else if (part->url().rfind("http", 0) != 0 || part->thumb_url().empty()) fail("the message carries no links of the picture");
  }

  // The library tab: its textbook list once signed on, a book from the recommended list
  // downloaded, and that book's detail; the home tab is selected again afterwards.
  void ShowLibrary(DrawerController* drawer) {
    auto* tabs = dynamic_cast<QXMainControl*>(drawer->centerViewController());
    if (!tabs) return;
    NavigationController* nav = nullptr;
    KVNuvraMainViewController* root = nullptr;
    for (const ViewControllerPtr& tab : tabs->viewControllers()) {
      auto* n = dynamic_cast<NavigationController*>(tab.get());
      if (!n || n->viewControllers().empty()) continue;
      if (auto* r = dynamic_cast<KVNuvraMainViewController*>(n->viewControllers()[0].get())) nav = n, root = r;
    }
    if (!root) {
      Note("no library tab among the categories");
      return;
    }
    ViewController* before = tabs->selectedViewController();
    tabs->setSelectedViewController(nav);
    UITestDriver::advance(1);
    auto loaded = [](KVNuvraBaseTableViewController* list) {
      return list && !list->activityView()->isAnimating() && list->currentCount() > 0 &&
             list->innerTableView()->numberOfRowsInSection(0) == list->currentCount();
    };
    if (!WaitTop("the library's textbooks", [&] {
          return !NuvraPlatform::sharePlatform()->isSigningOn() && loaded(root->remondVC());
        }, 20))
      return;
    UITestDriver::advance(1.5);  // covers
    Shot("library");
    UITestDriver::tapAt(root->segment(), Point(64 * KVNuvraMainViewController::kNewList + 32, 17));
    UITestDriver::advance(1);
    KVNuvraNewListViewController* list = root->nlistVC();
    auto firstRow = [list] {
      return dynamic_cast<bookItemCell*>(list->innerTableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
    };
    if (!WaitTop("the library's recommended books", [&] { return loaded(list) && firstRow(); }, 20)) return;
    list->cellStartDownload(*firstRow());
    if (WaitTop("the first book downloaded", [&] {
          bookItemCell* row = firstRow();
          return row && row->getCellStatus() == bookItemCell::kDownloaded;
        }, 30)) {
      UITestDriver::advance(1);
      Shot("library-downloaded");
    }
    list->cellStartRead(*firstRow());
    if (WaitTop("the book's detail", [nav] {
          return dynamic_cast<ZezizeBookDetailViewController*>(nav->topViewController()) != nullptr;
        }, 10)) {
      UITestDriver::advance(2);
      Shot("library-detail");
      nav->popViewController(false);
      UITestDriver::advance(1);
    }
    // The other books too (one of each kind the reader opens), then all read from the local
    // bookshelf.
    TableView* table = list->innerTableView();
    for (int i = 1; i < table->numberOfRowsInSection(0); ++i) {
      table->scrollToRowAtIndexPath(IndexPath::forRow(i, 0), TableViewScrollPosition::None, false);
      auto rowAt = [&] { return dynamic_cast<bookItemCell*>(table->cellForRowAtIndexPath(IndexPath::forRow(i, 0))); };
      bookItemCell* row = rowAt();
      if (!row) continue;
      const std::string title = row->title();
      list->cellStartDownload(*row);
      if (!WaitTop(("\"" + title + "\" downloaded").c_str(), [&] {
            table->scrollToRowAtIndexPath(IndexPath::forRow(i, 0), TableViewScrollPosition::None, false);
            bookItemCell* r = rowAt();
            return r && r->getCellStatus() == bookItemCell::kDownloaded;
          }, 30))
        Note("reading FAILED: \"" + title + "\" did not download");
    }
    ReadFromShelf(root, nav);
    if (before) tabs->setSelectedViewController(before);
    UITestDriver::advance(0.5);
  }

  static std::string Bytes(const std::string& path) {
    std::string bytes;
    qx::ReadWholeFile(path, &bytes);
    return bytes;
  }

  // Dark pixels in the page area of the last screen written: a page shows its text.
  static int InkInPage(const std::string& png) {
    ImagePtr screen = Image::fromFile(png, 2);
    if (!screen) return -1;
    int ink = 0;
    const int w = screen->pixelWidth(), h = screen->pixelHeight();
    for (int y = h / 6; y < h * 5 / 6; ++y)
      for (int x = w / 10; x < w * 9 / 10; ++x) {
        const Color c = screen->pixelAt(x, y);
        ink += c.r() + c.g() + c.b() < 1.2;
      }
    return ink;
  }

  // The local bookshelf from the library's first segment; each downloaded book opened in the
  // reading screen: its first page, one page turned by a tap on the right edge, its catalogue
  // and the chapter one of its entries jumps to, and the in-book search of a word selected by
  // a long press. "reading: <title> (<kind>)" names each book read.
  void ReadFromShelf(KVNuvraMainViewController* root, NavigationController* nav) {
    UITestDriver::tapAt(root->segment(), Point(64 * KVNuvraMainViewController::kShelf + 32, 17));
    auto shelfOf = [nav] { return dynamic_cast<KVLocalBookStoreViewController*>(nav->topViewController()); };
    if (!WaitTop("the local bookshelf", [&] { return shelfOf() && shelfOf()->items().size() >= 4; }, 10)) {
      Note("reading FAILED: the bookshelf does not hold the books");
      return;
    }
    UITestDriver::advance(1);
    Shot("bookshelf");
    KVLocalBookStoreViewController* shelf = shelfOf();
    const std::vector<BookDbDictionary> books = shelf->items();
    for (size_t i = 0; i < books.size(); ++i) {
      const std::string title = ZezizeBookDatabase::stringValue(books[i], "title");
      const std::string file = ZezizeBookDatabase::stringValue(books[i], "filePath");
      const std::string kind = file.substr(file.rfind('.') + 1);
      CollectionView* cv = shelf->innerCollectionView();
      cv->scrollToItemAtIndexPath(IndexPath(0, static_cast<int>(i)), false);
      cv->layoutIfNeeded();
      View* cell = cv->cellForItemAtIndexPath(IndexPath(0, static_cast<int>(i)));
      if (!cell) {
        Note("reading FAILED: no shelf cell for " + title);
        continue;
      }
      UITestDriver::tap(cell);
      auto readerOf = [nav] { return dynamic_cast<ReadingViewController*>(nav->topViewController()); };
      if (!WaitTop("the reading screen", [&] {
            return readerOf() && !readerOf()->hasPendingOpen() && readerOf()->scene();
          }, 15)) {
        Note("reading FAILED: " + title + " did not open");
        if (readerOf()) nav->popViewController(false);
        UITestDriver::advance(1);
        continue;
      }
      ReadingViewController* reader = readerOf();
      const std::string name = "reading-" + std::to_string(i + 1) + "-" + kind;
      UITestDriver::advance(2);
      Shot(name);
      const std::string first = LastShot();
      const Rect bounds = reader->view()->bounds();
      UITestDriver::tapAt(reader->view(), Point(bounds.width() - 10, bounds.height() / 2));
      UITestDriver::advance(2);
      Shot(name + "-turned");
      const std::string turned = LastShot();
      const int inkFirst = InkInPage(first), inkTurned = InkInPage(turned);
      Note("reading: " + title + " (" + kind + ") ink " + std::to_string(inkFirst) + " then " +
           std::to_string(inkTurned));
      if (inkFirst < 500 || inkTurned < 500)
        Note("reading FAILED: " + title + " shows no text in its page");
      else if (Bytes(first) == Bytes(turned))
        Note("reading FAILED: " + title + " did not turn its page");
      ShowCatalogue(reader, name, title);
      ShowSearch(reader, name, title);
      reader->baseBackButton();
      UITestDriver::advance(1.5);
    }
    nav->popToRootViewController(false);
    UITestDriver::advance(1);
  }

  // The bars, the catalogue from their contents button (a plain-text book builds its own
  // first), then its second entry chosen: the page and the panel under the bars follow.
  void ShowCatalogue(ReadingViewController* reader, const std::string& name, const std::string& title) {
    const Rect bounds = reader->view()->bounds();
    reader->singleTap(Point(bounds.width() / 2, bounds.height() / 2));
    UITestDriver::tap(reader->catalogButton());
    UITestDriver::advance(1);
    auto* contents = dynamic_cast<ReadingContentsViewController*>(reader->readingContentsViewController());
    NavigationController* levels = contents ? contents->catalogViewController() : nullptr;
    auto* catalogue = levels ? dynamic_cast<ReadingCatalogViewController*>(levels->topViewController()) : nullptr;
    if (!catalogue) {
      Note("reading FAILED: " + title + " shows no catalogue");
      return;
    }
    CheckContentsTexts(*contents, *catalogue, title);
    if (!catalogue->hasOutline() && !catalogue->generationButton()->isHidden()) {
      // A text book before its catalogue is built: a button that builds it and a row that
      // says there is none yet.
      UITestDriver::advance(1);
      Shot(name + "-catalogue-unbuilt");
      TableViewCell* none = catalogue->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
      if (catalogue->generationButton()->currentTitle().empty() || !none ||
          none->textLabel()->text().empty())
        Note("reading FAILED: " + title + ": the unbuilt catalogue shows no button title or row text");
      UITestDriver::tap(catalogue->generationButton());
      WaitTop("the catalogue built", [catalogue] { return catalogue->hasOutline(); }, 30);
    }
    UITestDriver::advance(1);
    Shot(name + "-catalogue");
    CheckCataloguePages(*catalogue, title, name.size() > 4 && name.compare(name.size() - 4, 4, "-txt") == 0);
    const int entries = catalogue->hasOutline() ? catalogue->tableView()->numberOfRowsInSection(0) : 0;
    if (entries < 2) {
      Note("reading FAILED: " + title + " has " + std::to_string(entries) + " catalogue entries");
      contents->dismissViewController(false);
      return;
    }
    catalogue->tableView()->layoutIfNeeded();
    UITestDriver::tap(catalogue->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
    UITestDriver::advance(2);
    Shot(name + "-chapter");
    Note("catalogue: " + title + " " + std::to_string(entries) + " entries, at \"" +
         reader->getCurrentCatalogTitle() + "\"");
    reader->singleTap(Point(bounds.width() / 2, bounds.height() / 2));  // the bars go
    UITestDriver::advance(0.5);
  }

  // The contents as a reader meets them: the list's title and the tabs' titles in their
  // texts, the tabs inside the screen.
  void CheckContentsTexts(ReadingContentsViewController& contents, ReadingCatalogViewController& catalogue,
                          const std::string& title) {
    const double bottom = contents.view()->window() ? contents.view()->window()->bounds().maxY() : 0;
    std::string missing;
    if (catalogue.titleLabel()->text().empty()) missing += " title";
    for (Button* tab : {contents.catalogButton(), contents.annButton(), contents.bookMarkButton()}) {
      if (!tab) continue;
      if (tab->currentTitle().empty()) missing += " tab-title";
      const Rect at = tab->convertRectTo(tab->bounds(), nullptr);
      if (bottom > 0 && at.maxY() > bottom + 0.5) missing += " tab-off-screen";
    }
    if (!missing.empty()) Note("reading FAILED: " + title + ": the contents lack" + missing);
  }

  // A catalogue row's page is a page: a text book's entries move to file offsets, which its
  // rows show only as the page they fall on once pages are counted.
  void CheckCataloguePages(ReadingCatalogViewController& catalogue, const std::string& title, bool text) {
    const QXKArray& entries = catalogue.outlinesArray();
    TableView* table = catalogue.tableView();
    for (const IndexPath& ip : table->indexPathsForVisibleRows()) {
      TableViewCell* row = table->cellForRowAtIndexPath(ip);
      if (!row || ip.row >= static_cast<int>(entries.size())) continue;
      const QXKDictionary& e = entries[static_cast<size_t>(ip.row)];
      auto counted = e.find("currentPageNumber");
      auto offset = e.find("page");
      const std::string detail = row->detailTextLabel()->text();
      if (text && counted == e.end() && !detail.empty())
        Note("reading FAILED: " + title + ": a text book's catalogue shows \"" + detail + "\" before pages are counted");
      if (!text && offset != e.end() && offset->second.integer() >= 1 && detail.empty())
        Note("reading FAILED: " + title + ": a catalogue row shows no page");
    }
  }

  // A long press on the page's text selects a word and shows the edit menu; its search item
  // (the kit's "搜索") lists the word's places in the book.
  void ShowSearch(ReadingViewController* reader, const std::string& name, const std::string& title) {
    // Pressed around the middle of the page until a press lands on a word, not between lines.
    const Rect bounds = reader->view()->bounds();
    View* search = nullptr;
    for (double dy : {0.0, -12.0, 12.0, -24.0, 24.0}) {
      UITestDriver::drag(reader->view(), Point(bounds.width() / 2, bounds.height() / 2 + dy), 0, 0, 0.05, 0.8);
      UITestDriver::advance(0.5);
      if ((search = UITestDriver::find("Button", "搜索"))) break;
    }
    if (!search) {
      Note("reading FAILED: " + title + ": a long press shows no search item");
      return;
    }
    Shot(name + "-menu");
    UITestDriver::tap(search);
    // Presented over the whole window, from the window's root.
    ViewController* host = reader->view()->window() ? reader->view()->window()->rootViewController() : nullptr;
    auto listOf = [host] {
      auto* shown = host ? dynamic_cast<NavigationController*>(host->presentedViewController()) : nullptr;
      return shown ? dynamic_cast<SearchTableViewController*>(shown->topViewController()) : nullptr;
    };
    if (!WaitTop("the in-book search", [&] { return listOf() != nullptr; }, 10)) {
      Note("reading FAILED: " + title + ": the search item opens no search");
      return;
    }
    UITestDriver::advance(1.5);
    const int hits = listOf()->tableView()->numberOfRowsInSection(0);
    Shot(name + "-search");
    CheckSearchRows(*listOf(), title);
    Note("search: " + title + " " + std::to_string(hits) + " hits");
    if (hits < 1) Note("reading FAILED: " + title + ": the search found nothing");
    host->dismissViewController(false);
    UITestDriver::advance(1);
  }

  // Every row of the search list below the bar, its context inside its row.
  void CheckSearchRows(SearchTableViewController& list, const std::string& title) {
    TableView* table = list.tableView();
    NavigationController* nav = list.navigationController();
    const double barBottom = nav ? nav->navigationBar()->convertRectTo(nav->navigationBar()->bounds(), nullptr).maxY() : 0;
    for (const IndexPath& ip : table->indexPathsForVisibleRows()) {
      TableViewCell* row = table->cellForRowAtIndexPath(ip);
      auto* label = row ? dynamic_cast<SearchResultLabel*>(row->contentView()->viewWithTag(1)) : nullptr;
      if (!label) continue;
      const TextLayout laid = label->layoutForBounds();
      if (laid.truncated || laid.height > SearchTableViewController::kRowHeight)
        Note("reading FAILED: " + title + ": search row " + std::to_string(ip.row + 1) + " runs past its row");
      if (ip.row == 0 && row->convertRectTo(row->bounds(), nullptr).y() < barBottom - 0.5)
        Note("reading FAILED: " + title + ": the first search row lies under the bar");
    }
  }

  // The "我的" tab once the profile has come; the home tab is selected again afterwards.
  void ShowMyCentre(DrawerController* drawer) {
    auto* tabs = dynamic_cast<QXMainControl*>(drawer->centerViewController());
    if (!tabs || !tabs->mycenterController) return;
    ViewController* before = tabs->selectedViewController();
    tabs->setSelectedViewController(tabs->mycenterController.get());
    UITestDriver::advance(1);
    auto* centre = tabs->mycenterController->viewControllers().empty()
                       ? nullptr
                       : dynamic_cast<QXPersonController*>(tabs->mycenterController->viewControllers()[0].get());
    if (centre && WaitTop("the personal centre", [centre] {
          return !centre->isUpdating() && !QXMyInfo::GetInstance()->IsRunning();
        }, 10)) {
      UITestDriver::advance(1);
      Shot("my-centre");
    }
    if (before) tabs->setSelectedViewController(before);
    UITestDriver::advance(0.5);
  }

  int FirstStart() {
    // No advert before the first log-in: the advert screen opens the log-in screen at once, and
    // the launch picture fades over the intro, so the first picture worth taking is the intro.
    UITestDriver::advance(0.3);
    if (!WaitTop("the log-in screen", [this] { return Top<QXLoginControl>() != nullptr; }, 10))
      return 1;
    UITestDriver::advance(1.6);  // the launch picture fades
    Shot("intro");
    for (int i = 0; i < 6; ++i) {
      if (i == 5) Shot("intro-last");  // the last page says how to go on
      UITestDriver::swipe(Top<QXLoginControl>()->view(), SwipeLeft);
      UITestDriver::advance(0.8);
    }
    UITestDriver::advance(1);
    auto* login = Top<QXLoginControl>();
    Shot("login");
    TypeInto(login->textFieldUserName.get(), o_.user);
    TypeInto(login->textFieldPasswd.get(), o_.password);
    Note("SMS row shown: " + std::string(login->m_pSmsCodeView->isHidden() ? "no" : "yes"));
    UITestDriver::tap(login->btnSms.get());
    UITestDriver::advance(2.2);
    Note("SMS button: " + login->btnSms->currentTitle());
    TypeInto(login->textFieldSmsNum.get(), o_.sms);
    if (!login->mySwitch->Check()) UITestDriver::tap(login->mySwitch.get());
    Shot("login-filled");
    UITestDriver::tap(login->loginButton.get());
    return ThroughLoading() ? 0 : 1;
  }

  int SecondStart() {
    UITestDriver::advance(1.8);  // past the launch picture
    if (auto* advert = Top<QXAdvertController>())
      Note("advert: " + (advert->advertUrl().empty() ? std::string("none") : advert->advertUrl()));
    Shot("advert");
    if (!WaitTop("the log-in screen",
                 [this] { return Top<QXLoginControl>() || Top<QXLoadingControl>(); }, 10))
      return 1;
    if (Top<QXLoginControl>()) Shot("login");
    return ThroughLoading() ? 0 : 1;
  }

  const std::string& LastShot() const { return lastShot_; }

  Options o_;
  std::vector<std::string> expectedNotices_;
  std::string lastShot_;
  FILE* log_ = nullptr;
  QuorbelAppDelegate* app_ = nullptr;
  int shots_ = 1;
};

int Usage() {
  std::fprintf(stderr,
               "usage: quorbel --out DIR [--pass first|second] [--center URL] [--data-root DIR]\n"
               "               [--user NAME] [--password PASS] [--sms CODE]\n"
               "               [--library URL --cms-port N]\n"
               "       quorbel --window [--device iphone5|iphone4|ipad|ipad1] [--scale N]\n"
               "               [--screenshot-dir DIR] [--center URL] [--data-root DIR]\n"
               "               [--library URL --cms-port N]\n");
  return 2;
}

// The e-book platform's address as the library reads it from the user defaults; false when
// the address is not "http(s)://host:port" or the port is not one.
bool PointLibraryAt(const std::string& url, int cmsPort) {
  const size_t scheme = url.find("://");
  const size_t colon = url.rfind(':');
  if (scheme == std::string::npos || colon == std::string::npos || colon <= scheme + 3) return false;
  const std::string proto = url.substr(0, scheme), host = url.substr(scheme + 3, colon - scheme - 3);
  const int port = std::atoi(url.c_str() + colon + 1);
  if ((proto != "http" && proto != "https") || port <= 0 || port > 65535 || cmsPort <= 0 ||
      cmsPort > 65535)
    return false;
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  d.SetString("NuvraPlatformScheme", proto);
  d.SetString("NuvraPlatformHost", host);
  d.SetInt("NuvraPlatformPort", port);
  d.SetString("NuvraCMSScheme", proto);
  d.SetInt("NuvraCMSPort", cmsPort);
  return true;
}

// Deployment values a run may name in its environment: the knowledge base's address and
// sign-on suffix (QX_KMS_BASE_URL, QX_KMS_SUFFIX) and the companion application's install page
// (QX_COMPANION_INSTALL_PAGE); false when one of them cannot be kept.
bool DeploymentFromEnvironment() {
  const char* kms = std::getenv("QX_KMS_BASE_URL");
  const char* suffix = std::getenv("QX_KMS_SUFFIX");
  if (kms && *kms) qx::UserDefaults::Standard().SetString(QXKmsQaViewController::kBaseKey, kms);
  if (suffix && *suffix &&
      qx::Keychain::Default().Set(QXKmsQaViewController::kSuffixService, QXKmsQaViewController::kSuffixAccount,
                                  suffix) != qx::Keychain::kOk)
    return false;
  if (const char* page = std::getenv("QX_COMPANION_INSTALL_PAGE"); page && *page)
    QXApplicationControl::CompanionInstallPage() = page;
  return true;
}

// The devices the window plays: each one's screen and the machine identifier it reports (the
// first iPad holds a smaller page in memory than the pads after it).
struct WindowDevice {
  const char* option;
  bool pad;
  bool tall;
  const char* machine;
};
const WindowDevice kWindowDevices[] = {
    {"iphone5", false, true, "iPhone5,2"},
    {"iphone4", false, false, "iPhone3,1"},
    {"ipad", true, false, "iPad2,1"},
    {"ipad1", true, false, "iPad1,1"},
};
const WindowDevice* FindWindowDevice(const std::string& option) {
  for (const WindowDevice& d : kWindowDevices)
    if (option == d.option) return &d;
  return nullptr;
}

// The application on a desktop window until the user closes it.
int RunWindow(const Options& o) {
  qx::RunLoop::Main().BindToCurrentThread();
  const WindowDevice& device = *FindWindowDevice(o.device);
  DesktopScreen::Options so;
  so.points = device.pad ? Size(768, 1024) : Size(320, device.tall ? 568 : 480);
  so.scale = o.scale;
  so.screenshotDir = o.screenshotDir;
  std::string error;
  std::unique_ptr<DesktopScreen> screen = DesktopScreen::Open(so, &error);
  if (!screen) {
    std::fprintf(stderr, "quorbel: %s\n", error.c_str());
    return 1;
  }
  if (device.pad) Screen::useTablet(screen->scale());
  else Screen::usePhone(device.tall, screen->scale());
  Device::setMachine(device.machine);
  Device::setSystemVersion("7.1");
  if (!o.center.empty() && !PointSettingsAt(o.center)) {
    std::fprintf(stderr, "quorbel: cannot point the settings at %s\n", o.center.c_str());
    return 1;
  }
  QuorbelAppDelegate delegate;
  delegate.window = std::make_shared<Window>();
  Application& app = Application::shared();
  app.setDelegate(&delegate);
  // A page or number the desktop cannot open (no browser, no dialler, another app's scheme)
  // is said so, not silently dropped.
  app.setURLHandOff([](const std::string& url) {
    auto cannot = [url] { tool::ShowAlert("无法打开：" + url); };
    if (!Application::OpenInDesktopBrowser(url, cannot)) cannot();
  });
  app.setURLUnopened([](const std::string& url) { tool::ShowAlert("无法打开：" + url); });
  app.launch();
  screen->Run();
  bool saved = QXSettings::GetInstance()->Save();
  app.setDelegate(nullptr);
  if (!saved) std::fprintf(stderr, "quorbel: the settings could not be saved\n");
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // The library's search screen sits above the library's root, which cannot name it.
  KVNuvraMainViewController::setSearchScreenMaker(
      [] { return qx::ui::ViewController::make<ZezizeSearchViewController>(); });
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--window") {
      o.window = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--out") o.out = v;
    else if (a == "--pass") o.pass = v;
    else if (a == "--center") o.center = v;
    else if (a == "--data-root") o.dataRoot = v;
    else if (a == "--user") o.user = v;
    else if (a == "--password") o.password = v;
    else if (a == "--sms") o.sms = v;
    else if (a == "--device") o.device = v;
    else if (a == "--scale") o.scale = std::atof(v.c_str());
    else if (a == "--screenshot-dir") o.screenshotDir = v;
    else if (a == "--library") o.library = v;
    else if (a == "--cms-port") o.cmsPort = std::atoi(v.c_str());
    else return Usage();
  }
  if (o.window) {
    if (!FindWindowDevice(o.device) || o.scale < 0 ||
        o.scale > 4 || o.screenshotDir.empty())
      return Usage();
  } else if (o.out.empty() || (o.pass != "first" && o.pass != "second")) {
    return Usage();
  }
  if (!o.dataRoot.empty()) qx::SetDataRoot(o.dataRoot);
  if (!o.library.empty() && !PointLibraryAt(o.library, o.cmsPort)) {
    std::fprintf(stderr, "quorbel: cannot point the library at %s (CMS port %d)\n", o.library.c_str(), o.cmsPort);
    return 2;
  }
  if (!DeploymentFromEnvironment()) {
    std::fprintf(stderr, "quorbel: the knowledge base's sign-on suffix cannot be kept\n");
    return 2;
  }
  if (const char* centre = std::getenv("QX_CENTER_SERVER_URL"); centre && o.center.empty())
    o.center = centre;
  // The phone's photo album: a folder of the user's pictures, in the window and for the tour.
  const char* album = std::getenv("QX_ALBUM_DIR");
  const char* home = std::getenv("HOME");
  ImagePickerController::setAlbumFolder(album && *album ? album : home ? std::string(home) + "/Pictures" : "");
  return o.window ? RunWindow(o) : Run(o).Main();
}
