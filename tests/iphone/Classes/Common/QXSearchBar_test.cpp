// The search bar's flat grey look: the platform background removed by its class name and a
// grey view put in its place (in the content container from 7.0 on, in the bar before), the
// tint where the platform has one, the localized placeholder, the height, and the golden.
// Set QX_UPDATE_GOLDEN=1 to rewrite the golden.
#include "iphone/Classes/Common/QXSearchBar.h"

#include <cstdlib>

#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/renderer.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Points the process-wide bundle directory at a temporary one holding a small string table, so
// placeholders don't depend on the app's own strings. The old directory is remembered and put back
// after each test.
class QXSearchBarTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    oldBundle_ = qx::BundleDir();
    UseStrings("\"search\" = \"搜索\";\n\"nodata\" = \"暂无数据\";\n");
  }
  void TearDown() override {
    qx::SetBundleDir(oldBundle_);
    // Without this, a later test could still be given strings cached from this temporary bundle.
    qx::Bundle::Main().ClearCache();
    UITest::TearDown();
  }
  // May be called again inside a test to replace the table, but must run before the bar under test
  // is made. A failed ASSERT_TRUE leaves only this helper, not the test that called it.
  void UseStrings(const std::string& table) {
    ASSERT_TRUE(qx::test::WriteFile(bundle_.path() + "/Localizable.strings", table));
    qx::SetBundleDir(bundle_.path());
    qx::Bundle::Main().ClearCache();
  }
  qx::test::TempDir bundle_;
  std::string oldBundle_;
};

// Counts the root itself as well as its whole subtree, by exact class name, so 0 means that no
// view of that class is left at any depth.
int CountClass(const View& root, const std::string& cls) {
  int n = root.className() == cls ? 1 : 0;
  for (const auto& s : root.subviews()) n += CountClass(*s, cls);
  return n;
}

// The channels run from 0 to 1, so 0.02 allows about 5 steps of 255 for rounding in drawing. Alpha
// is not compared.
bool Near(const Color& a, const Color& b) {
  return std::abs(a.r() - b.r()) < 0.02 && std::abs(a.g() - b.g()) < 0.02 &&
         std::abs(a.b() - b.b()) < 0.02;
}

TEST_F(QXSearchBarTest, ReplacesThePlatformBackgroundWithFlatGrey) {
  struct Case { const char* version; bool container; Rect grey; bool tinted; };
  // Before 7.0 the grey view sits directly in the bar and sticks out one point on either side:
  // from -1, a width of 322 reaches 321 in a bar 320 wide.
  const Case kCases[] = {
      {"7.0", true, Rect(0, 0, 320, 44), true},
      {"7.1.2", true, Rect(0, 0, 320, 44), true},
      {"6.1", false, Rect(-1, 0, 322, 44), false},
      {"4.3", false, Rect(-1, 0, 322, 44), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    Device::setSystemVersion(c.version);
    // A platform bar of the same version still has its background: it is ours that goes.
    auto plain = View::make<PlatformSearchBar>(Rect(0, 0, 320, 44));
    EXPECT_EQ(1, CountClass(*plain, PlatformSearchBar::kBackgroundClassName));

    // Made 30 high on purpose: the frame of 44 expected next shows that the bar corrects its own
    // height.
    auto bar = View::make<QXSearchBar>(Rect(0, 0, 320, 30));
    EXPECT_EQ(Rect(0, 0, 320, 44), bar->frame()) << "sized to fit";
    EXPECT_EQ(0, CountClass(*bar, PlatformSearchBar::kBackgroundClassName));
    // Fatal, like the check on the host below, because front() on an empty list is undefined.
    ASSERT_FALSE(bar->subviews().empty());
    // From 7.0 on the bar's first subview is the content container, and the grey view is looked
    // for as the first child in there.
    View* host = c.container ? bar->subviews().front().get() : bar.get();
    ASSERT_FALSE(host->subviews().empty());
    View* grey = host->subviews().front().get();
    EXPECT_STREQ("View", grey->className());
    EXPECT_EQ(c.grey, grey->frame());
    EXPECT_EQ(QXSearchBar::BackgroundGrey(), grey->backgroundColor());
    EXPECT_TRUE(grey->isOpaque());
    EXPECT_EQ(c.container, bar->contentView() != bar.get());
    EXPECT_EQ(c.tinted, bar->barTintColor().has_value());
    if (c.tinted) {
      EXPECT_EQ(Color::rgb255(223, 46, 227, 0.8), *bar->barTintColor());
    }
    EXPECT_TRUE(bar->backgroundColor().isClear());
    EXPECT_EQ(SearchBarStyle::Default, bar->barStyle());
    EXPECT_EQ("搜索", bar->placeholder());
  }
}

TEST_F(QXSearchBarTest, PlaceholderWithoutAnEntryIsTheKey) {
  // Replaces the table that SetUp wrote with one lacking "search", so the lookup falls back to the
  // key itself.
  UseStrings("\"nodata\" = \"暂无数据\";\n");
  auto bar = View::make<QXSearchBar>(Rect(0, 0, 320, 44));
  EXPECT_EQ("search", bar->placeholder());
}

TEST_F(QXSearchBarTest, DrawsGreyAroundAWhiteFieldAndMatchesItsGolden) {
  auto root = View::make<View>(Rect(0, 0, 320, 44));
  // A strong blue behind the bar makes gaps visible: where the grey did not cover, the blue would
  // show and fail the colour check.
  root->setBackgroundColor(Color::rgb255(0, 0, 255));
  auto bar = View::make<QXSearchBar>(Rect(0, 0, 320, 44));
  root->addSubview(bar);
  // At scale 1 a point is a pixel, so the positions below can be used directly as pixel
  // coordinates. The golden is drawn separately at scale 2.
  ImagePtr img = RenderView(*root, 1);
  ASSERT_TRUE(img);
  const Color grey = QXSearchBar::BackgroundGrey();
  for (Point p : {Point(1, 1), Point(318, 2), Point(2, 42), Point(160, 3), Point(160, 41)}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_TRUE(Near(grey, img->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y))));
  }
  EXPECT_TRUE(Near(Color::whiteColor(), img->pixelAt(300, 22))) << "inside the field";

  ImagePtr img2 = RenderView(*root, 2);
  qx::ui::test::ExpectMatchesGolden(*img2, "widgets2_searchbar.png");
}

TEST_F(QXSearchBarTest, TypingReachesTheDelegate) {
  struct Recorder : PlatformSearchBarDelegate {
    void searchBarTextDidBeginEditing(PlatformSearchBar&) override { events.push_back("begin"); }
    void searchBarTextDidChange(PlatformSearchBar&, const std::string& t) override {
      events.push_back("change:" + t);
    }
    void searchBarSearchButtonClicked(PlatformSearchBar&) override { events.push_back("search"); }
    void searchBarTextDidEndEditing(PlatformSearchBar&) override { events.push_back("end"); }
    std::vector<std::string> events;
  } rec;
  auto w = ShowWindow();
  auto bar = View::make<QXSearchBar>(Rect(0, 20, 320, 44));
  w->addSubview(bar);
  bar->setDelegate(&rec);
  UITestDriver::tap(bar->searchField());
  UITestDriver::type("王");
  UITestDriver::pressReturn();
  // Text set by code must not be reported: the expected events hold no second "change" between
  // "search" and "end".
  bar->setText("code does not tell");
  bar->resignFirstResponder();
  EXPECT_EQ((std::vector<std::string>{"begin", "change:王", "search", "end"}), rec.events);
  // The recorder lives on this test's stack and the bar was given its bare address, so the bar is
  // detached before the recorder goes.
  bar->setDelegate(nullptr);
}

}  // namespace
