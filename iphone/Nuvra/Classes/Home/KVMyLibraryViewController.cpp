// KVMyLibraryViewController: fixed positions on a 320-point screen.
#include "iphone/Nuvra/Classes/Home/KVMyLibraryViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Home/UserViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/imageview.h"

using namespace qx::ui;

// Stacks a header picture over two rows that pair a picture button with a filler image, and turns
// a tap into a push on the navigation stack. viewDidLoad asks for the shared book database before
// it builds the views. Both buttons report to buttonClick, which reads the "link" entry of the
// KVMenuItem in the button's user info to pick the next screen, so the link strings in
// layoutDefaultItems and buttonClick have to stay equal.
void KVMyLibraryViewController::viewDidLoad() {
  KVBaseViewController::viewDidLoad();
  ZezizeBookDatabase::shareZezizeBookDatabase();
  layoutDefaultView();
  layoutDefaultItems();
  layoutFootView();
}

void KVMyLibraryViewController::layoutDefaultView() {
  auto top = View::make<ImageView>(Rect(0, 0, 320, 175));
  top->setImage(kvtheme::Image("library-index-bg.png"));
  view()->addSubview(top);
}

void KVMyLibraryViewController::layoutDefaultItems() {
  auto addButton = [this](const KVMenuItem& item, const Rect& frame) {
    auto b = MakeMenuButton(item, frame);
    b->addTarget(this, TouchUpInside, [this](Control& c) { buttonClick(static_cast<KVButton&>(c)); });
    view()->addSubview(b);
    buttons_.push_back(b);
  };
  addButton({{"title", "书架"}, {"icon", "button-bookself"}, {"type", "png"}, {"link", "localbookstore"}},
            Rect(1, 175, 106, 94));
  auto right = View::make<ImageView>(Rect(108, 175, 213, 94));
  right->setImage(kvtheme::Image("library-right-bg3"));
  view()->addSubview(right);
  // The second row starts where the first ends, 175 + 94 = 269, and mirrors it: the filler spans 1
  // to 214 and the button 214 to 320.
  auto left = View::make<ImageView>(Rect(1, 269, 213, 94));
  left->setImage(kvtheme::Image("library-left-bg3"));
  view()->addSubview(left);
  addButton({{"title", "澜川书苑"}, {"icon", "button-xrbookself"}, {"type", "png"}, {"link", "onlinestore"}},
            Rect(214, 269, 106, 94));
}

void KVMyLibraryViewController::buttonClick(KVButton& sender) {
  // The pointer form of any_cast gives null instead of throwing, so a button with other user info
  // is ignored.
  const auto* item = std::any_cast<KVMenuItem>(&sender.userInfo());
  NavigationController* nav = navigationController();
  if (!item || !nav) return;
  auto link = item->find("link");
  if (link == item->end()) return;
  if (link->second == "onlinestore") {
    auto form = ViewController::make<UserViewController>();
    form->setTitle("用户登录");
    nav->pushViewController(form, true);
  } else if (link->second == "localbookstore") {
    auto shelf = ViewController::make<KVLocalBookStoreViewController>();
    shelf->setTitle("书架");
    nav->pushViewController(shelf, true);
  }
}
