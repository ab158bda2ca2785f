// KVViewController: the library's home menu: a header picture and six buttons opening my
// library, the new books, the announcements, feedback, settings and the help overlay; it
// also opens a menu entry named by the "urlopen" notice.
#pragma once
#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVButton.h"
#include "iphone/Nuvra/Classes/Base/KVHelpView.h"
#include "platform/ui/controllers/viewcontroller.h"

/// One row of the menu's item table ("title", "icon", "type", "link").
using KVMenuItem = std::map<std::string, std::string>;

/// Main thread. "urlopen" is observed only while the menu is shown.
class KVViewController : public qx::ui::ViewController, public KVHelpViewDelegate {
 public:
  static constexpr const char* kUrlOpenNotification = "urlopen";

  ~KVViewController() override;
  const char* className() const override { return "KVViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void initVars();
  void layoutNav();
  void layoutDefaultView();
  void layoutDefaultItems();

  void buttonClick(KVButton& sender);
  /// A class name from the item table, or "setting" or "help". A name outside the table
  /// opens nothing.
  void openViewsWithName(const std::string& link, const std::string& title);
  void showSettingView(const std::string& title);
  void showHelp();
  void closeHelpView() override;
  /// The notice's object is a vector of parameter maps (`UrlOpenParams`); anything else
  /// is ignored.
  void handleUrlopener(const std::any& object);
  /// Opens the settings titled "设置" on a later turn of the main loop.
  void openSetting(const std::vector<KVMenuItem>& params);

  /// What a "urlopen" notice carries: elements with "key" and "val".
  using UrlOpenParams = std::vector<KVMenuItem>;
  /// Posts "urlopen" with the object; the menu reads it while the call runs.
  static void PostUrlOpen(const std::any& object);

  const std::vector<KVMenuItem>& items() const { return items_; }
  KVHelpView* helpView() const { return helpView_.get(); }
  const std::vector<std::shared_ptr<KVButton>>& buttons() const { return buttons_; }

  /// The screen a link of the item table opens, made with its default constructor; null
  /// for a link that names no screen.
  static qx::ui::ViewControllerPtr MakeScreen(const std::string& link);
  /// "open" + the link capitalised + ":" ("openSetting:").
  static std::string SelectorName(const std::string& link);

 private:
  std::vector<KVMenuItem> items_;
  std::vector<std::shared_ptr<KVButton>> buttons_;
  std::shared_ptr<KVHelpView> helpView_;
};

/// Makes a menu button of 106 x 94 points for the entry: an orange face for an empty
/// "icon", else the theme picture of the icon; the entry is its userInfo.
std::shared_ptr<KVButton> MakeMenuButton(const KVMenuItem& item, const qx::ui::Rect& frame);
