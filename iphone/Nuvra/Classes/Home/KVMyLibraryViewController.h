// KVMyLibraryViewController: my library: the local bookshelf and the online library's
// sign-in, two buttons on the older base screen.
#pragma once
#include <memory>
#include <vector>

#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/Home/KVViewController.h"

/// Main thread.
class KVMyLibraryViewController : public KVBaseViewController {
 public:
  const char* className() const override { return "KVMyLibraryViewController"; }

  void viewDidLoad() override;
  void layoutDefaultView();
  void layoutDefaultItems();
  /// "localbookstore" pushes the bookshelf, "onlinestore" the sign-in form, both animated.
  void buttonClick(KVButton& sender) override;

  const std::vector<std::shared_ptr<KVButton>>& buttons() const { return buttons_; }

 private:
  std::vector<std::shared_ptr<KVButton>> buttons_;
};
