// KVSystemSettingViewController: the mobile-network switch shows the opposite of the stored
// permission. The permission is stored when the question is answered, never while it is
// open, and every change is announced to the download queue, which holds transfers back on
// a mobile network until it is allowed.
#include "iphone/Nuvra/Classes/Home/KVSystemSettingViewController.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Serves two levels of a settings table with one class: the first lists a single row that pushes a
// second instance, whose isDetail_ flag gives it the network switch and the cache row. The row
// titles below are both the text shown and, for the cache row, the key that
// didSelectRowAtIndexPath compares. A change of the switch goes through switchValueChanged, which
// stores a ban at once but asks before it stores a permission. Both answers end in storeAllowed,
// the one place that writes the setting.
constexpr const char* kTrafficRow = "流量控制";
constexpr const char* kMobileRow = "2G/3G网络禁止";
constexpr const char* kClearRow = "清理缓存";

bool MobileAllowed() {
  // With nothing stored yet the default is false, so mobile transfers start out forbidden and the
  // switch shows on.
  return qx::UserDefaults::Standard().GetBool(PLOV_DownloadManager::kMobileNetworkKey, false);
}

}  // namespace

KVSystemSettingViewController::~KVSystemSettingViewController() {
  if (innerTableView_) {
    innerTableView_->setDataSource(nullptr);
    innerTableView_->setDelegate(nullptr);
  }
}

void KVSystemSettingViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  navigationItem().setHidesBackButton(true, false);
  view()->setBackgroundColor(Color::gray());
  innerTableView_ = View::make<TableView>(view()->bounds(), TableViewStyle::Grouped);
  innerTableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  innerTableView_->setDataSource(this);
  innerTableView_->setDelegate(this);
  view()->addSubview(innerTableView_);
  if (isDetail_) {
    // The switch is tied to row 0 by position in cellForRowAtIndexPath, while the cache row is
    // found by its title, so kMobileRow has to stay first.
    items_ = {kMobileRow, kClearRow};
  } else {
    items_ = {kTrafficRow};
  }
  layoutFootView();
}

void KVSystemSettingViewController::layoutFootView() {
  // On a 480-point window the bar's y is 480 - 104 = 376.
  auto foot = View::make<View>(Rect(0, std::floor(kvtheme::MainWindowHeight() - 104), 320, 44));
  foot->setBackgroundColor(Color::clear());
  auto back = std::make_shared<Button>(Rect(260, 6, 50, 27), ButtonType::Custom);
  back->setBackgroundImage(kvtheme::Image("nav-button-back-blue.png"), StateNormal);
  back->addTarget(this, TouchUpInside, [this](Control&) { baseBackButton(); });
  foot->addSubview(back);
  view()->addSubview(foot);
}

void KVSystemSettingViewController::baseBackButton() {
  if (NavigationController* nav = navigationController()) nav->popViewController(false);
}

int KVSystemSettingViewController::numberOfRowsInSection(TableView& tv, int section) {
  (void)tv;
  (void)section;
  return static_cast<int>(items_.size());
}

TableViewCellPtr KVSystemSettingViewController::cellForRowAtIndexPath(TableView& tv,
                                                                       const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kCellId);
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  }
  // A reused cell may still carry the switch from an earlier use. Without this, switches would
  // pile up in row 0 or turn up in another row.
  if (View* old = cell->contentView()->viewWithTag(kSwitchTag)) old->removeFromSuperview();
  if (isDetail_) {
    cell->setAccessoryType(TableViewCellAccessory::None);
    if (ip.row == 0) {
      auto sw = View::make<Switch>(Rect(260, 6, 38, 31));
      sw->setOn(!MobileAllowed());
      sw->setTag(kSwitchTag);
      sw->addTarget(this, ValueChanged, [this](Control& c) {
        switchValueChanged(static_cast<Switch&>(c));
      });
      cell->contentView()->addSubview(sw);
    }
  }
  if (ip.row >= 0 && ip.row < static_cast<int>(items_.size())) {
    cell->textLabel()->setText(items_[ip.row]);
  }
  return cell;
}

void KVSystemSettingViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  (void)tv;
  if (ip.row < 0 || ip.row >= static_cast<int>(items_.size())) return;
  if (isDetail_) {
    if (items_[ip.row] == kClearRow) clearCache();
    return;
  }
  auto detail = ViewController::make<KVSystemSettingViewController>();
  // Set before view() is touched below, since loading the view runs viewDidLoad, where the flag
  // picks the rows.
  detail->setIsDetail(true);
  detail->setTitle(items_[ip.row]);
  detail->view()->setFrame(Rect(0, 0, 320, 480));
  if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
}

void KVSystemSettingViewController::switchValueChanged(Switch& sw) {
  if (sw.isOn()) {
    storeAllowed(false);
    return;
  }
  // Off asks first; the value stays as it was until the answer.
  std::weak_ptr<Switch> weakSwitch = std::static_pointer_cast<Switch>(sw.self());
  // The alert can outlast this screen, so its completion holds weak references and stores nothing
  // once the screen is gone.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  auto alert = AlertView::create("提示", "您将允许在2G/3G情况下进行数据下载？", "",
                                 {"允许", "按错了"});
  alert->setCompletion([weakSelf, weakSwitch](AlertView&, int index) {
    auto self = std::static_pointer_cast<KVSystemSettingViewController>(weakSelf.lock());
    if (!self) return;
    // Index 0 is the first title in the list above, the one that allows. Any other index keeps the
    // ban and puts the switch back to on.
    if (index == 0) {
      self->storeAllowed(true);
      return;
    }
    self->storeAllowed(false);
    if (auto s = weakSwitch.lock()) s->setOn(true, true);
  });
  alert->show();
}

// The value is written before the notice goes out, so an observer that reads the key in response
// finds the new one.
void KVSystemSettingViewController::storeAllowed(bool allowed) {
  qx::UserDefaults::Standard().SetBool(PLOV_DownloadManager::kMobileNetworkKey, allowed);
  qx::UserDefaults::Standard().Synchronize();
  qx::NotificationCenter::Default().Post(PLOV_DownloadManager::kNetworkPolicyChangedNotification);
}

// Returns how many files were really removed; 0 also stands for a folder that can't be opened.
int KVSystemSettingViewController::clearCache() {
  // Plain files directly in the cover folder; links and folders are left alone.
  const std::string folder = BookCoverFolder();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* e = readdir(dir)) {
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    // lstat looks at the entry itself, so a link to a plain file is seen as a link and skipped.
    // The entries "." and ".." are folders and fail the same test.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}
