// Rows are counted and read from one list, the children before the first "div" minus those
// the user's subscription hides, so a hidden child never leaves an empty row.
#include "iphone/Classes/QXApplicationControl.h"

#include <strings.h>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXAddressControl.h"
#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXDownLoadControl.h"
#include "iphone/Classes/QXExamControl.h"
#include "iphone/Classes/QXFavoriteControl.h"
#include "iphone/Classes/QXGetRecommendControl.h"
#include "iphone/Classes/QXKmsQaViewController.h"
#include "iphone/Classes/QXMyTrainListViewController.h"
#include "iphone/Classes/QXQaControl.h"
#include "iphone/Classes/QXRecentControl.h"
#include "iphone/Classes/QXSettingControl.h"
#include "iphone/Classes/QXShakeListController.h"
#include "iphone/Classes/QXSurveyListControl.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainApplyController.h"
#include "iphone/Classes/QXTrainSignController.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/content/qxcategory.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/tabbarcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

struct KeyIcon {
  const char* key;
  const char* icon;
};
// Searched from the top by IconForKey, the first match winning. Icon names often differ from the
// keys, as with "learnfile" and "studyrecord", so a new kind of row needs an entry here as well as
// a branch in actOnKey.
const KeyIcon kIcons[] = {
    {"down", "down"},           {"contacts", "contacts"},       {"learnfile", "studyrecord"},
    {"favorites", "favorite"},  {"survey", "survey"},           {"setting", "setting"},
    {"qa", "qa_more"},          {"feedback", "feedback"},       {"courseshake", "shake_icon"},
    {"coursejqtools", "jq_icon"}, {"exam", "TabExam_n"},        {"Interaction", "TabInteract"},
    {"train_apply", "train_apply"}, {"train_signin", "train_signin"}, {"train", "train"},
    {"logout", "logout"},
};

// Compares whole keys without regard to case: "Train" matches "train", but "train_apply" does not.
bool Is(const std::string& key, const char* name) { return strcasecmp(key.c_str(), name) == 0; }

// Returns the last drawer in the stack, or null when there is none or no stack. The pointer is
// borrowed from the stack and is good only while the drawer stays there.
DrawerController* FindDrawer(NavigationController* nav) {
  if (!nav) return nullptr;
  DrawerController* found = nullptr;
  for (const auto& vc : nav->viewControllers())
    if (auto* d = dynamic_cast<DrawerController*>(vc.get())) found = d;
  return found;
}

const char* kCellId = "com.apple.QXApplicationControl.CellIdentifier";

}  // namespace

QXApplicationControl::QXApplicationControl() {
  tabBarItem().setTitle("更多");
  tabBarItem().setImage(Image::named("TabMore_p"));
  tabBarItem().setTag(4);
}

// The observer block and the table both hold a bare pointer to this menu. The table is shared and
// could outlive it, so both links are cut here.
QXApplicationControl::~QXApplicationControl() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (TableViewList) {
    TableViewList->setDataSource(nullptr);
    TableViewList->setDelegate(nullptr);
  }
}

// Returns a reference to one static string, so a caller can replace the address for the whole
// process. An empty value makes OpenCompanionApp go straight to the install page.
std::string& QXApplicationControl::CompanionScheme() {
  static std::string scheme = "quorbeljq://open";
  return scheme;
}

std::string& QXApplicationControl::CompanionInstallPage() {
  static std::string page = "https://quorbel.example.com/jq/install.html";
  return page;
}

std::string QXApplicationControl::IconForKey(const std::string& key) {
  for (const KeyIcon& k : kIcons)
    if (Is(key, k.key)) return k.icon;
  // A key not in the table still gets an icon, so its row can be drawn; tapping it is for actOnKey
  // to judge.
  return "logout2";
}

// A tablet counts as 768 high whatever the screen reports. The table's frame and the row heights
// both come from this value and have to agree.
double QXApplicationControl::screenHeight() const {
  return Device::isPad() ? 768 : Screen::bounds().size.height;
}

void QXApplicationControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  double width = Device::isPad() ? 1024 : 320;
  auto widen = View::make<ImageView>(Image::named("personcenter_widen"));
  widen->setFrame(Rect(0, 0, width * 1.5, screenHeight()));
  view()->addSubview(widen);
  // From system 7 on, views extend under the status bar, hence 20 points more: the table starts at
  // 30 there and at 10 before.
  double top = 5 + (Device::systemVersionNumber() >= 7.0 ? 20 : 0);
  auto menuButton = std::make_shared<Button>(Rect(0, 0, 44, 44), ButtonType::Custom);
  menuButton->setImage(Image::named("button_icon"), StateNormal);
  menuButton->setImageEdgeInsets(itemFitDifferentVersion(true));
  menuButton->setTitleColor(Color::black(), StateNormal);
  menuButton->addTarget(this, TouchUpInside, [this](Control&) { leftClickAction(); });
  navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(menuButton));
  view()->setBackgroundColor(Color::rgb255(226, 226, 226));
  // -99 marks a count not read yet; the survey row reads it when its cell is first built.
  nSurveyCount = -99;
  if (titleLabel) titleLabel->setText(navigationItem().title());

  // Emptied first, so loading the view again doesn't double the rows.
  rows_.clear();
  m_pCategoryItem = QXCategory::GetInstance()->GetTopItem(parentId_);
  if (m_pCategoryItem) {
    for (int i = 0; i < m_pCategoryItem->FrontChildItemCount(); ++i) {
      QXCategoryItem* child = m_pCategoryItem->GetAllChildItem(i);
      // A subscription of 0 hides the child. It is left out here, once, so that the row count, the
      // cells and the taps all use the same indexes.
      if (!child || child->m_subscription == 0) continue;
      std::string title = Is(child->m_type, "train") ? qx::LocalizedString("我的培训班")
                                                    : child->m_title;
      rows_.push_back({child->m_type, title});
    }
  }
  // Log-out doesn't come from the category. It is added last in every case, so with no category
  // found the menu still has this one row.
  rows_.push_back({"logout", qx::LocalizedString("logout")});

  TableViewList = View::make<QXTableView>(Rect(20, top + 5, 200, screenHeight() - 40));
  TableViewList->setBackgroundColor(Color::clear());
  TableViewList->setSeparatorStyle(TableViewSeparatorStyle::None);
  TableViewList->setShowsVerticalScrollIndicator(false);
  TableViewList->setShowsHorizontalScrollIndicator(false);
  TableViewList->setDataSource(this);
  TableViewList->setDelegate(this);
  view()->addSubview(TableViewList);
  qx::NotificationCenter::Default().AddObserver(
      this, "surveycountchange", [this](const qx::Notification&) { surveycountchanged(); });
}

int QXApplicationControl::numberOfRowsInSection(TableView&, int) {
  return static_cast<int>(rows_.size());
}

double QXApplicationControl::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return rows_.empty() ? 0 : (screenHeight() - 60) / static_cast<double>(rows_.size());
}

// A dequeued cell still carries its former row's content, so icon, title, font and colours are set
// on every call, and only the arrow mark is kept from the cell's creation.
TableViewCellPtr QXApplicationControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = View::make<TableViewCell>(TableViewCellStyle::Default, kCellId);
    cell->setBackgroundColor(Color::clear());
    auto mark = View::make<ImageView>(Image::named("left_point"));
    // The tag is how the mark is found again when the cell is reused.
    mark->setTag(22);
    cell->contentView()->addSubview(mark);
  }
  // Centred in the row as tall as it is: rows share the menu's height, so a 71-point row (a
  // menu of seven on the phone) is one case among others, and the title is centred alike.
  if (auto* mark = dynamic_cast<ImageView*>(cell->viewWithTag(22))) {
    if (ImagePtr point = mark->image()) {
      const Size s = point->size();
      // Two widths in from the right edge leaves one width of margin: in a table 200 wide, a
      // 10-point mark starts at 180.
      mark->setFrame(Rect(tv.bounds().size.width - 2 * s.width, (heightForRowAtIndexPath(tv, ip) - s.height) / 2,
                          s.width, s.height));
    }
    mark->setHidden(false);
  }
  const Row& row = rows_[static_cast<size_t>(ip.row)];
  // The same font measures the title and draws it, so the survey badge, placed from titleWidth,
  // follows the text shown.
  Font font = Font::systemFont(18);
  double titleWidth = font.sizeOf(row.title, Size(200, 12)).width;

  // Makes a small orange label on the cell. An earlier label with the same tag is removed first,
  // or badges would pile up on a reused cell. The label is returned so the caller can decide
  // whether it shows.
  auto badge = [&](int tag, const std::string& text, double x, double width) {
    if (View* old = cell->viewWithTag(tag)) old->removeFromSuperview();
    auto label = View::make<Label>(Rect(x, 17, width, 16));
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font::systemFont(12));
    label->setTextColor(Color::whiteColor());
    label->setBackgroundColor(Color::rgb255(255, 102, 0));
    label->setCornerRadius(5);
    label->setTag(tag);
    label->setText(text);
    cell->addSubview(label);
    return label;
  };
  if (Is(row.key, "survey")) {
    // Reads the count once, from the first survey among all the children, including those past the
    // first "div". Later changes come from surveycountchanged, and with no such child the mark
    // stays at -99.
    if (nSurveyCount == -99) {
      for (int i = 0; m_pCategoryItem && i < m_pCategoryItem->AllChildItemCount(); ++i) {
        QXCategoryItem* c = m_pCategoryItem->GetAllChildItem(i);
        if (c && Is(c->m_type, "survey")) {
          nSurveyCount = c->m_itemCount;
          break;
        }
      }
    }
    std::string text = std::to_string(nSurveyCount);
    // The 10 extra points leave 5 on each side of the centred digits.
    double w = Font::systemFont(12).sizeOf(text, Size(200, 12)).width + 10;
    auto label = badge(kSurveyBadgeTag, text, titleWidth + 76, w);
    // Besides a count of zero, -1 and the unread mark -99 keep the badge out of sight.
    label->setHidden(nSurveyCount == 0 || nSurveyCount == -1 || nSurveyCount == -99);
  }
  if (Is(row.key, "coursejqtools")) {
    double w = Font::systemFont(12).sizeOf("NEW", Size(200, 12)).width;
    auto label = badge(kNewBadgeTag, "NEW", 170, w);
    // Shown until the row has been used: openCompanion calls clickedJQ and reloads the table,
    // which brings this test round again.
    label->setHidden(tool::hasClickedJQ());
  }
  cell->imageView()->setImage(Image::named(IconForKey(row.key)));
  cell->textLabel()->setText("  " + row.title);
  cell->textLabel()->setFont(font);
  cell->textLabel()->setTextColor(Color::rgb255(51, 51, 51));
  cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
  cell->setAccessoryType(TableViewCellAccessory::None);
  return cell;
}

void QXApplicationControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  // An index outside the list is dropped before it is used to read rows_.
  if (ip.row < 0 || ip.row >= static_cast<int>(rows_.size())) return;
  Row row = rows_[static_cast<size_t>(ip.row)];  // a log-out destroys this menu
  actOnKey(row.key, row.title);
}

// Maps a row's key to its action. A branch either deals with the tap itself and returns, or sets
// `open` for the common end, which closes the drawer and pushes the screen. The title is the row's
// own text, used by some of the screens.
void QXApplicationControl::actOnKey(const std::string& key, const std::string& title) {
  // Returns true when the user is offline, after showing an alert, and the caller must then stop.
  // The first "%@" in the text is replaced by the localized name: "no %@ offline" with "survey"
  // becomes "no survey offline". A text without the mark is shown as it is.
  auto refuseOffline = [&](const char* what) {
    if (!QXGlobal::TheOne()->IsOffline()) return false;
    std::string format = qx::LocalizedString("notsupportoffline");
    std::string name = qx::LocalizedString(what);
    size_t at = format.find("%@");
    if (at != std::string::npos) format.replace(at, 2, name);
    tool::ShowAlert(format);
    return true;
  };
  ViewControllerPtr open;
  if (Is(key, "logout")) {
    logout();
    return;
  } else if (Is(key, "down")) {
    // Downloads go onto the menu's own navigation stack, animated, and the drawer isn't closed,
    // unlike the screens that reach the end of this method.
    auto down = ViewController::make<QXDownLoadControl>();
    down->setTitle(title);
    down->setHidesBottomBarWhenPushed(true);
    if (NavigationController* nav = navigationController()) nav->pushViewController(down, true);
    return;
  } else if (Is(key, "contacts")) {
    if (refuseOffline("contacts")) return;
    open = ViewController::make<QXAddressControl>();
    open->setTitle(title);
  } else if (Is(key, "learnfile")) {
    open = ViewController::make<QXRecentControl>();
    open->setTitle(title);
    open->view()->setBackgroundColor(Color::clear());
  } else if (Is(key, "favorites")) {
    open = ViewController::make<QXFavoriteControl>();
    open->setTitle(title);
    open->view()->setBackgroundColor(Color::clear());
  } else if (Is(key, "survey")) {
    if (refuseOffline("survey")) return;
    open = ViewController::make<QXSurveyListControl>();
    open->setTitle(title);
    open->view()->setBackgroundColor(Color::clear());
  } else if (Is(key, "setting")) {
    open = ViewController::make<QXSettingControl>();
    open->setTitle(title);
  } else if (Is(key, "qa")) {
    auto qa = ViewController::make<QXKmsQaViewController>();
    qa->setTitle("问答");
    qa->loadAllQuestion();
    open = qa;
  } else if (Is(key, "feedback")) {
    open = ViewController::make<QXQaControl>();
    open->setTitle(qx::LocalizedString("全部"));
  } else if (Is(key, "courseshake")) {
    open = ViewController::make<QXShakeListController>();
    open->setTitle(qx::LocalizedString("shake"));
  } else if (Is(key, "coursejqtools")) {
    openCompanion();
    return;
  } else if (Is(key, "exam")) {
    open = ViewController::make<QXExamControl>();
    open->setTitle(qx::LocalizedString("exam"));
  } else if (Is(key, "Interaction")) {
    return;  // only the deselection
  } else if (Is(key, "train_apply")) {
    open = ViewController::make<QXTrainApplyController>();
    open->setTitle(qx::LocalizedString("培训报名"));
  } else if (Is(key, "train_signin")) {
    open = ViewController::make<QXTrainSignController>();
    open->setTitle(qx::LocalizedString("我的签到"));
  } else if (Is(key, "train")) {
    open = ViewController::make<QXMyTrainListViewController>();
    open->setTitle(qx::LocalizedString("我的培训班"));
  } else {
    // The keys come from the category data, so one that no branch knows can turn up; the user gets
    // an alert and no screen opens.
    tool::ShowAlert(qx::LocalizedString("configerror"));
    return;
  }
  // `open` is set by now, since the branches that leave it null have returned.
  open->setHidesBottomBarWhenPushed(true);
  closeDrawerAndEnterViewController(open);
}

// Pushes the screen only once the drawer has finished closing. Until then the block keeps the
// screen alive but holds the drawer weakly, so a log-out in between can still release it. With no
// drawer in the stack, or a close that doesn't finish, the screen is dropped.
void QXApplicationControl::closeDrawerAndEnterViewController(const ViewControllerPtr& vc) {
  DrawerController* drawer = FindDrawer(navigationController());
  if (!drawer) return;
  std::weak_ptr<ViewController> weakDrawer = drawer->weak_from_this();
  drawer->closeDrawer(true, [weakDrawer, vc](bool finished) {
    auto d = std::static_pointer_cast<DrawerController>(weakDrawer.lock());
    if (!finished || !d || !d->centerViewController()) return;
    if (NavigationController* nav = d->centerViewController()->navigationController()) {
      // The stack that holds the drawer encloses the tabs' stacks: its bar is opaque as
      // theirs are, so the screen lays out below it rather than under it.
      nav->navigationBar()->setTranslucent(false);
      nav->pushViewController(vc, false);
    }
  });
}

void QXApplicationControl::surveycountchanged() {
  // Stops at zero: 1 becomes 0 and the badge hides, while the unread mark -99 is left alone, so
  // the reload can still read the real count.
  if (nSurveyCount >= 1) --nSurveyCount;
  if (TableViewList) TableViewList->reloadData();
}

void QXApplicationControl::openCompanion() {
  // The click is recorded before the reload, because the rebuilt row asks hasClickedJQ() whether
  // to hide "NEW".
  tool::clickedJQ();
  if (TableViewList) TableViewList->reloadData();
  OpenCompanionApp();
}

bool QXApplicationControl::OpenCompanionApp() {
  Application& app = Application::shared();
  const std::string& scheme = CompanionScheme();
  // Once the system says it can open the scheme, the result of openURL is final; the install page
  // is for an empty scheme or one that nothing handles.
  if (!scheme.empty() && app.canOpenURL(scheme)) return app.openURL(scheme);
  const std::string& page = CompanionInstallPage();
  // Only a page starting with one of these two prefixes, in lower case, is opened. compare()
  // clamps to the string's length, so a short or empty page just doesn't match and the method
  // returns false.
  const bool web = page.compare(0, 8, "https://") == 0 || page.compare(0, 7, "http://") == 0;
  return web && app.openURL(page);
}

// Clears the stored session first and the screens last. Popping the stack can destroy this menu,
// so nothing after the pop may use a member; the notification post needs none.
void QXApplicationControl::logout() {
  QXSettings::GetInstance()->Logout();
  QXSettings::GetInstance()->LogoutWithClearSid();
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  // The stored push entries go with the session, so the next user to log in doesn't inherit them.
  d.Remove("OpenPush");
  d.Remove("PushID");
  d.Remove("PushType");
  QXAppShell* app = QXAppShell::Shared();
  // Without a shell there is no stack to unwind. The session and push entries are already cleared,
  // but "loginstate" isn't posted.
  if (!app) return;
  if (app->xmppHandler()) app->xmppHandler()->goOffline();
  // May be null; FindDrawer accepts that, and the pop below tests for it.
  NavigationController* root = app->navigationController.get();
  // The home tab's conversation list leaves the stream wherever the home tab sits.
  if (DrawerController* drawer = FindDrawer(root))
    if (auto* tabs = dynamic_cast<TabBarController*>(drawer->centerViewController()))
      for (const auto& tab : tabs->viewControllers())
        if (auto* nav = dynamic_cast<NavigationController*>(tab.get()))
          if (!nav->viewControllers().empty())
            if (auto* home = dynamic_cast<QXGetRecommendControl*>(nav->viewControllers()[0].get()))
              if (home->interactController) home->interactController->setXmppStream(nullptr);
  // The root stack holds the advert at 0 and the log-in at 1, so this returns to the log-in and
  // drops the drawer with all its tabs. The size test guards the index when fewer screens are
  // present.
  if (root && root->viewControllers().size() >= 2)
    root->popToViewController(root->viewControllers()[1].get(), false);
  // Posted after the pop, so observers run with the main frame already off the stack.
  qx::NotificationCenter::Default().Post("loginstate", nullptr, {{"name", "2"}});
}
