// KVViewController: screens are opened "by class name" through a fixed table of the links
// the item table holds, so a notice can only ever open one of those screens.
#include "iphone/Nuvra/Classes/Home/KVViewController.h"

#include <cctype>

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/Home/KVMyLibraryViewController.h"
#include "iphone/Nuvra/Classes/Home/KVQuestionViewController.h"
#include "iphone/Nuvra/Classes/Home/KVSystemSettingViewController.h"
#include "iphone/Nuvra/Classes/cms/XRAnonViewController.h"
#include "iphone/Nuvra/Classes/cms/XRNewBooksViewController.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// The notice's object travels through this slot while Post runs: the notification centre
// carries only a token.
const std::any* g_urlOpenObject = nullptr;

}  // namespace

// An entry without an "icon" key is treated like one whose icon is empty.
std::shared_ptr<KVButton> MakeMenuButton(const KVMenuItem& item, const Rect& frame) {
  auto b = std::make_shared<KVButton>(frame);
  auto icon = item.find("icon");
  if (icon == item.end() || icon->second.empty()) {
    b->setBackgroundColor(Color::orange());
  } else {
    b->setBackgroundImage(kvtheme::Image(icon->second));
  }
  // The whole entry travels with the button, and buttonClick reads it back with an any_cast to
  // KVMenuItem. Storing it as another type would make that cast fail and the tap do nothing.
  b->setUserInfo(item);
  return b;
}

// The observer added in viewDidAppear captures a bare this, so it must not outlive the controller,
// even when viewDidDisappear has not run.
KVViewController::~KVViewController() { qx::NotificationCenter::Default().RemoveObserver(this); }

// initVars has to run before layoutDefaultItems, which makes one button per entry of items_ and
// would otherwise find the table empty.
void KVViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::rgba(232 / 255.0, 227 / 255.0, 221 / 255.0));
  layoutNav();
  layoutDefaultView();
  initVars();
  layoutDefaultItems();
  // The overlay is built once and kept in helpView_, but is not yet part of the view tree:
  // showHelp attaches it and closeHelpView detaches it.
  helpView_ = std::make_shared<KVHelpView>(
      Rect(0, -24, 320, Screen::applicationFrame().height()), this);
  helpView_->setBackgroundColor(Color::black());
}

void KVViewController::layoutNav() {
  // The look is taken by reference from the navigation bar's defaults and edited in place, so
  // these settings are not confined to this controller's own bar.
  NavigationBarLook& look = NavigationBar::defaultLook();
  look.backgroundImage = kvtheme::Image("nav-bg.png");
  look.itemColor = Color::whiteColor();
  look.titleColor = Color::whiteColor();
  look.titleFont = Font::systemFont(18);
  setTitle("首 页");
}

void KVViewController::layoutDefaultView() {
  auto header = View::make<ImageView>(Rect(0, 0, 320, 225));
  header->setImage(kvtheme::Image("index-bg.png"));
  view()->addSubview(header);
}

// The first four links must match the names MakeScreen compares, while "setting" and "help" are
// caught earlier, in openViewsWithName. A new entry therefore needs a branch in one of the two.
// The table is assigned, not appended to, so running this again leaves the same six entries.
void KVViewController::initVars() {
  items_ = {
      {{"title", "我的图书馆"}, {"icon", "button-library"}, {"type", "png"}, {"link", "KVMyLibraryViewController"}},
      {{"title", "新书推荐"}, {"icon", "button-recommond"}, {"type", "png"}, {"link", "XRNewBooksViewController"}},
      {{"title", "公告"}, {"icon", "button-anno"}, {"type", "png"}, {"link", "XRAnonViewController"}},
      {{"title", "问题反馈"}, {"icon", "button-feekback"}, {"type", "png"}, {"link", "KVQuestionViewController"}},
      {{"title", "系统设置"}, {"icon", "button-setting"}, {"type", "png"}, {"link", "setting"}},
      {{"title", "使用帮助"}, {"icon", "button-help"}, {"type", "png"}, {"link", "help"}},
  };
}

// Lays the buttons out in rows of three below the 225-point header. The columns start at x = 2,
// 107 and 212; at i = 3 the test resets x to 2 and moves y from 225 to 319. The step of 105 is one
// point less than the button width of 106, so neighbours overlap by a point and a row ends at 318.
void KVViewController::layoutDefaultItems() {
  double x = 2, y = 225;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i > 0 && i % 3 == 0) {
      x = 2;
      y += 94;
    }
    auto b = MakeMenuButton(items_[i], Rect(x, y, 106, 94));
    // The downcast holds because this handler is attached only to the KVButton made just above.
    b->addTarget(this, TouchUpInside, [this](Control& c) { buttonClick(static_cast<KVButton&>(c)); });
    view()->addSubview(b);
    buttons_.push_back(b);
    x += 105;
  }
}

// Starts listening on each appearance; viewDidDisappear ends it, so the two have to stay paired.
void KVViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  qx::NotificationCenter::Default().AddObserver(this, kUrlOpenNotification,
                                                [this](const qx::Notification&) {
                                                  // The slot is filled only while PostUrlOpen runs. A
                                                  // "urlopen" notice posted in another way finds it
                                                  // null and is ignored.
                                                  if (g_urlOpenObject) handleUrlopener(*g_urlOpenObject);
                                                });
}

void KVViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  qx::NotificationCenter::Default().RemoveObserver(this);
}

// A missing "link" is passed on as an empty string, which matches no branch and no screen, so such
// a button opens nothing.
void KVViewController::buttonClick(KVButton& sender) {
  const auto* item = std::any_cast<KVMenuItem>(&sender.userInfo());
  if (!item) return;
  auto link = item->find("link");
  auto title = item->find("title");
  openViewsWithName(link == item->end() ? "" : link->second,
                    title == item->end() ? "" : title->second);
}

ViewControllerPtr KVViewController::MakeScreen(const std::string& link) {
  if (link == "KVMyLibraryViewController") return ViewController::make<KVMyLibraryViewController>();
  if (link == "XRNewBooksViewController") return ViewController::make<XRNewBooksViewController>();
  if (link == "XRAnonViewController") return ViewController::make<XRAnonViewController>();
  if (link == "KVQuestionViewController") return ViewController::make<KVQuestionViewController>();
  return nullptr;
}

// The two special links are tested first because MakeScreen does not know them and would answer
// null. Without a navigation controller the new screen is not shown.
void KVViewController::openViewsWithName(const std::string& link, const std::string& title) {
  if (link == "setting") {
    showSettingView(title);
    return;
  }
  if (link == "help") {
    showHelp();
    return;
  }
  ViewControllerPtr screen = MakeScreen(link);
  if (!screen) return;
  screen->setTitle(title);
  screen->view()->setFrame(Rect(0, 0, 320, 480));
  if (NavigationController* nav = navigationController()) nav->pushViewController(screen, false);
}

void KVViewController::showSettingView(const std::string& title) {
  auto settings = ViewController::make<KVSystemSettingViewController>();
  settings->setTitle(title);
  settings->view()->setFrame(Rect(0, 0, 320, 480));
  if (NavigationController* nav = navigationController()) nav->pushViewController(settings, false);
}

// Hides the navigation bar before covering the menu; closeHelpView undoes both steps. The overlay
// exists only after viewDidLoad.
void KVViewController::showHelp() {
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true);
  view()->addSubview(helpView_);
}

void KVViewController::closeHelpView() {
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  // Removal only detaches the overlay; helpView_ still owns it, so help can be opened again.
  helpView_->removeFromSuperview();
}

// Raises the first letter of each word and lowers the others. A digit does not start a new word,
// but any other non-letter does: "setting" gives "openSetting:", "a1b" gives "openA1b:" and
// "my-book" gives "openMy-Book:". Inner capitals are lost, so "KVMyLibraryViewController" gives
// "openKvmylibraryviewcontroller:".
std::string KVViewController::SelectorName(const std::string& link) {
  std::string cap = link;
  bool wordStart = true;
  for (char& c : cap) {
    // The character functions are undefined for negative values other than EOF, which a plain char
    // can hold for non-ASCII bytes.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
      wordStart = false;
    } else {
      wordStart = !std::isdigit(u);
    }
  }
  return "open" + cap + ":";
}

// Splits the notice into the link, taken from the "val" of the element whose "key" is "open", and
// the parameters, which are all other elements. With several "open" elements the last one decides,
// and if it has no "val" the link is empty and nothing happens.
void KVViewController::handleUrlopener(const std::any& object) {
  const auto* elements = std::any_cast<UrlOpenParams>(&object);
  if (!elements) return;
  std::string link;
  UrlOpenParams params;
  for (const KVMenuItem& e : *elements) {
    auto key = e.find("key");
    if (key != e.end() && key->second == "open") {
      auto val = e.find("val");
      link = val == e.end() ? "" : val->second;
    } else {
      params.push_back(e);
    }
  }
  if (link.empty()) return;
  // The link must also occur in the menu's table before a selector name is built from it. For
  // "setting" the name is "openSetting:", the one name that is acted on here.
  for (const KVMenuItem& item : items_) {
    auto l = item.find("link");
    if (l == item.end() || l->second != link) continue;
    const std::string sel = SelectorName(link);
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "selName=%s", sel.c_str());
    if (sel == "openSetting:") openSetting(params);
    break;
  }
}

void KVViewController::openSetting(const std::vector<KVMenuItem>& params) {
  (void)params;
  // A weak pointer keeps the queued task from prolonging the controller's life; if the menu is
  // gone when the task runs, nothing is opened.
  std::weak_ptr<ViewController> weak = weak_from_this();
  qx::RunLoop::Main().Post([weak] {
    if (auto self = std::static_pointer_cast<KVViewController>(weak.lock())) {
      self->showSettingView("设置");
    }
  });
}

// The object is only borrowed for the length of the call, so a handler that needs it later has to
// copy it.
void KVViewController::PostUrlOpen(const std::any& object) {
  const std::any* before = g_urlOpenObject;
  g_urlOpenObject = &object;
  qx::NotificationCenter::Default().Post(kUrlOpenNotification);
  // Putting the earlier pointer back, not null, lets a post made from inside a handler end without
  // taking the outer notice's object away.
  g_urlOpenObject = before;
}
