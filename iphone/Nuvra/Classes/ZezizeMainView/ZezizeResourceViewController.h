// ZezizeResourceViewController: a page of large icons, the own resources and the platform's
// online groups; the online icon opens the resource-group list.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVButton.h"
#include "platform/ui/controllers/viewcontroller.h"

class ZezizeResourceViewController : public qx::ui::ViewController {
 public:
  /// "title", "icon", "type" and "link".
  using Item = std::map<std::string, std::string>;
  static constexpr const char* kOnlineLink = "onlinegroup";
  static constexpr const char* kGroupListTitle = "电子资源库";
  static constexpr const char* kBrandIcon = "icon_lanchuan";  // the library brand's icon

  ~ZezizeResourceViewController() override;
  const char* className() const override { return "ZezizeResourceViewController"; }
  void viewDidAppear(bool animated) override;

  /// The icons, three to a row; built once.
  void layoutDefaultItems();
  /// Follows the icon's link.
  void buttonClick(KVButton& sender);

  bool isFirstLoad() const { return isFirstLoad_; }
  static std::vector<Item> DefaultItems();

 private:
  std::vector<std::shared_ptr<KVButton>> buttons_;
  bool isFirstLoad_ = false;
};
