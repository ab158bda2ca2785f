// The learning tab painted to PNG and compared with the checked-in pictures: on a phone and
// on a pad with its first column's list, with the subscription panel open, and with the
// shake curtains closed. Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXBrowserControl.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/learningtest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace {

using learningtest::Columns;
using learningtest::LearningTest;
using learningtest::Tree;
using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

class LearningGoldenTest : public LearningTest {
 protected:
  /// The tab with its first list answered and every movement ended.
  bool ShowLoaded(int columns) {
    if (!Show(Tree(Columns(columns)))) return false;
    auto* page = dynamic_cast<QXBrowserControl*>(Strip()->viewArray()[0].get());
    if (!page || !page->browserview()) return false;
    bool ok = Wait([page] {
      return page->browserview()->tableviewlist()->numberOfRowsInSection(0) > 0 &&
             !page->browserview()->Contenthandler()->IsRunning();
    });
    UITestDriver::advance(2);
    Strip()->RestartMarqueeable();  // every title at rest for the picture
    UITestDriver::settle();
    return ok;
  }
};

TEST_F(LearningGoldenTest, PhoneAndPad) {
  struct Case { const char* name; bool pad; const char* golden; };
  const Case kCases[] = {
      {"phone", false, "learning_phone.png"},
      {"pad", true, "learning_pad.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pad) Screen::useTablet(2);  // the pictures are drawn at twice the points
    else Screen::usePhone();
    ASSERT_TRUE(ShowLoaded(c.pad ? 6 : 3));
    ExpectMatchesGolden(*window_, c.golden);
  }
}

TEST_F(LearningGoldenTest, PanelOpen) {
  ASSERT_TRUE(ShowLoaded(5));
  UITestDriver::tap(screen_->arrowButton());
  UITestDriver::advance(1);
  ExpectMatchesGolden(*window_, "learning_panel.png");
}

TEST_F(LearningGoldenTest, CurtainsClosed) {
  ASSERT_TRUE(ShowLoaded(3));
  browsetest::BrowseTest::Shake();
  UITestDriver::advance(QXShakeCurtains::kDuration + 0.05);
  ASSERT_TRUE(screen_->curtains()->IsClosed());
  ExpectMatchesGolden(*window_, "learning_curtains.png");
  UITestDriver::advance(2);
}

}  // namespace
