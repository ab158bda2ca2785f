// ZezizeTabViewController: the footer lies 120 points above the main window's bottom.
#include "iphone/Nuvra/Classes/Home/ZezizeTabViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"

using namespace qx::ui;

void ZezizeTabViewController::viewDidLoad() {
  ZezizeTableViewController::viewDidLoad();
  view()->setBackgroundColor(Color::whiteColor());
  navigationItem().setLeftBarButtonItem(nullptr);
  navigationItem().setHidesBackButton(true, true);
  // With a window height of 480 the footer starts at 360 and, being 60 high, ends 60 points above
  // the window's bottom.
  auto foot = View::make<View>(Rect(0, kvtheme::MainWindowHeight() - 120, 320, 60));
  foot->setBackgroundColor(kvtheme::OlderBackground());
  const char* const kNames[] = {"book", "recommond", "home", "search", "back"};
  for (int i = 0; i < 5; ++i) {
    // The buttons start at x = 3, 66, 129, 192 and 255, leaving gaps of 3 points; the last ends at
    // 315. Their tags run from 100 to 104 in the order of kNames.
    auto b = std::make_shared<Button>(Rect(3 + 63 * i, 0, 60, 60), ButtonType::Custom);
    b->setTag(kFirstButtonTag + i);
    b->setBackgroundColor(Color::clear());
    b->setBackgroundImage(kvtheme::Image(std::string("tab-") + kNames[i] + ".png"));
    foot->addSubview(b);
  }
  view()->addSubview(foot);
}

// The inset and frame are set after the base class has handled the appearance, so these values
// have the last word over anything it sets there.
void ZezizeTabViewController::viewDidAppear(bool animated) {
  ZezizeTableViewController::viewDidAppear(animated);
  if (TableView* table = innerTableView()) {
    table->setContentInset(EdgeInsets());
    table->setFrame(Rect(0, 0, view()->bounds().width(), view()->bounds().height() - 55));
  }
}
