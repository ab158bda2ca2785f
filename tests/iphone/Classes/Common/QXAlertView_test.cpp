// The alert view with input: the card's frames for one and two buttons, custom content, the
// outside tap, the completion block's single call, the Done key, the emoji bar and board,
// the share card's picture through the image loader, and the golden picture. Set
// QX_UPDATE_GOLDEN=1 to rewrite the goldens.
#include "iphone/Classes/Common/QXAlertView.h"

#include <cstdlib>

#include "iphone/Classes/Common/FaceView/FaceBoard.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/imageview.h"
#include "tests/iphone/Classes/liststest.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// The fixture records what the completion block receives, so a case can check how often it ran,
// with which tag and what text it saw. UITest::SetUp runs before the rest. The usual path is Make,
// show, advancing the test clock past the animation, one input, advancing again, then a look at
// calls_ and at the windows.
class AlertTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    qx::SetBundleDir(qx::test::SourceDir() + "/iphone/Resources");
    Image::clearCache();
    main_ = ShowWindow();
  }
  // The block captures this, so an alert made here must not call back after the fixture is gone.
  // It reads the text field while the block runs, and an alert without a field leaves typed_
  // empty. An empty cancel text means an alert with the confirm button alone.
  std::shared_ptr<QXAlertView> Make(const std::string& title, const std::string& message,
                                    const std::string& cancel) {
    auto a = View::make<QXAlertView>(title, message, cancel, "确定",
                                     [this](int tag, QXAlertView& alert) {
                                       calls_.push_back(tag);
                                       typed_ = alert.textfield() ? alert.textfield()->text() : "";
                                     });
    return a;
  }
  // Holds only after the closing animation has run, so callers advance the clock first. Besides
  // leaving its superview, the alert must give the window back its normal level and hand key
  // status to the main window, or later taps and typing would go to the wrong window.
  void ExpectGone(QXAlertView& a) {
    EXPECT_EQ(nullptr, a.superview());
    EXPECT_EQ(Window::kLevelNormal, a.alertLevelWindow()->windowLevel());
    EXPECT_TRUE(main_->isKeyWindow());
  }
  std::shared_ptr<Window> main_;
  // Tags in the order the block got them. Comparing the whole vector catches a second call as well
  // as a wrong tag.
  std::vector<int> calls_;
  std::string typed_;
};

// A lone button spans x 0 to 282, two points past the 280 wide card. With two, cancel covers -1 to
// 141 and confirm 140 to 281. The card ends with the buttons, so its height is 40 + 44 = 84.
TEST_F(AlertTest, CardFramesForOneAndTwoButtons) {
  struct Case {
    const char* name;
    const char* title;
    const char* message;
    const char* cancel;
    Rect cancelFrame;   // empty: no cancel button
    Rect confirmFrame;
  };
  // Without texts the buttons start at y 40 (20 + 20); the card is 280 wide.
  const Case kCases[] = {
      {"one button", "", "", "", Rect(), Rect(0, 40, 282, 44)},
      {"two buttons overlap by a point", "", "", "取消", Rect(-1, 40, 142, 44), Rect(140, 40, 141, 44)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto a = Make(c.title, c.message, c.cancel);
    // The empty rectangle in the table stands for a button that must not exist, so the pointer is
    // checked instead of a frame.
    if (c.cancelFrame.isEmpty()) {
      EXPECT_EQ(nullptr, a->cancelButton());
    } else {
      ASSERT_NE(nullptr, a->cancelButton());
      EXPECT_EQ(c.cancelFrame, a->cancelButton()->frame());
      EXPECT_EQ(QXAlertView::kCancelTag, a->cancelButton()->tag());
    }
    EXPECT_EQ(c.confirmFrame, a->confirmButton()->frame());
    EXPECT_EQ(QXAlertView::kConfirmTag, a->confirmButton()->tag());
    Rect card = a->contentView()->frame();
    EXPECT_EQ(280, card.width());
    EXPECT_EQ(84, card.height());
    EXPECT_EQ(a->bounds().center(), card.center());
  }
}

// The column is a 20 margin, title, 10 gap, message, 20 gap, then the 44 high buttons. If the
// title measured 18 and the message 17, the buttons would start at 85 and the card would be 129
// high.
TEST_F(AlertTest, TitleAndMessageStackAboveTheButtons) {
  auto a = Make("提示", "确定要删除这条记录吗？", "取消");
  // The expected heights are measured rather than written down, so they follow the font in use.
  // Fonts, sizes and the 240 width must stay equal to those the alert lays out with.
  Font tf = Font::boldSystemFont(15), mf = Font::systemFont(14);
  double th = tf.sizeOf("提示", Size(240, 100)).height;
  double mh = mf.sizeOf("确定要删除这条记录吗？", Size(240, 200)).height;
  double buttonsY = 20 + th + 10 + mh + 20;
  EXPECT_EQ(buttonsY, a->confirmButton()->frame().y());
  EXPECT_EQ(buttonsY + 44, a->contentView()->frame().height());
}

// A customY of -1 means that the view takes the place where the buttons stood before. Without
// texts it starts at 20, not at the buttons' old 40, which puts the buttons at 20 + 50 + 20 = 90
// and makes the card 134 high. The x of 40 centres 200 points in 280.
TEST_F(AlertTest, CustomViewGoesBetweenTextsAndButtons) {
  struct Case { const char* name; const char* title; double customY; };
  const Case kCases[] = {
      {"no title and no message: at the top margin", "", 20},
      {"after a title", "提示", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto a = Make(c.title, "", "取消");
    // Has to be read before setCustomView, which moves the buttons down.
    double buttonsY = a->confirmButton()->frame().y();
    auto custom = View::make<View>(Rect(0, 0, 200, 50));
    a->setCustomView(custom);
    double expectY = c.customY >= 0 ? c.customY : buttonsY;
    EXPECT_EQ(Rect(40, expectY, 200, 50), custom->frame());
    EXPECT_EQ(expectY + 50 + 20, a->confirmButton()->frame().y());
    EXPECT_EQ(expectY + 50 + 20, a->cancelButton()->frame().y());
    EXPECT_EQ(a->confirmButton()->frame().maxY(), a->contentView()->frame().height());
    EXPECT_EQ(a->bounds().center(), a->contentView()->frame().center());
  }
}

TEST_F(AlertTest, OutsideTapClosesWithoutCallingTheBlock) {
  auto a = Make("提示", "", "取消");
  a->show();
  // Lets the opening animation end, so that the tap meets an alert at rest whose window is already
  // key.
  UITestDriver::advance(0.5);
  ASSERT_TRUE(a->alertLevelWindow()->isKeyWindow());
  // The point lies near the window's corner, above the centred card.
  UITestDriver::tapWindowAt(a->alertLevelWindow(), Point(20, 20));
  UITestDriver::advance(0.5);
  EXPECT_TRUE(calls_.empty());
  ExpectGone(*a);
}

TEST_F(AlertTest, OutsideTapDoesNothingWhenDisabled) {
  auto a = Make("提示", "", "取消");
  // Disabling is one-way: passing false afterwards leaves the outside tap off.
  a->setDisabledOutSide(true);
  a->setDisabledOutSide(false);  // does not turn it back on
  a->show();
  UITestDriver::advance(0.5);
  UITestDriver::tapWindowAt(a->alertLevelWindow(), Point(20, 20));
  UITestDriver::advance(0.5);
  EXPECT_EQ(a->alertLevelWindow(), a->superview());
  EXPECT_FALSE(a->isDismissing());
  // The buttons still close an alert that ignores outside taps, and the single 100 also shows that
  // the earlier tap reported nothing.
  UITestDriver::tap(a->cancelButton());
  UITestDriver::advance(0.5);
  EXPECT_EQ((std::vector<int>{100}), calls_);
}

TEST_F(AlertTest, ButtonCallsTheBlockOnceWithItsTag) {
  struct Case { const char* name; bool cancel; int tag; };
  const Case kCases[] = {{"cancel", true, 100}, {"confirm", false, 101}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    // Watches the alert's lifetime without extending it. The inner scope drops the only strong
    // reference held here, so what is locked later was kept by the window.
    std::weak_ptr<QXAlertView> weak;
    {
      auto a = Make("", "消息", "取消");
      weak = a;
      a->show();
    }
    UITestDriver::advance(0.5);
    auto a = weak.lock();
    ASSERT_TRUE(a) << "the window keeps a shown alert alive";
    Button* b = c.cancel ? a->cancelButton() : a->confirmButton();
    UITestDriver::tap(b);
    // A second press during the fade-out finds no block.
    a->buttonPressed(*b);
    UITestDriver::advance(0.5);
    // Two presses were made, yet exactly one tag may be recorded.
    EXPECT_EQ((std::vector<int>{c.tag}), calls_);
    ExpectGone(*a);
    // The last strong reference here has to go before the expiry check, and b must not be used
    // after it.
    a.reset();
    EXPECT_TRUE(weak.expired()) << "a gone alert is not kept";
  }
}

TEST_F(AlertTest, TextFieldIsReadInsideTheBlockAndDoneKeepsTheAlert) {
  auto a = Make("请输入", "", "取消");
  ViewPtr box = a->customTextFieldWithPlaceholder("名称");
  a->setCustomView(box);
  a->show();
  UITestDriver::advance(0.5);
  ASSERT_NE(nullptr, a->textfield());
  // Only the size is compared, because setCustomView decides the position.
  EXPECT_EQ(Rect(10, 0, 260, 34).size, box->frame().size);
  UITestDriver::tap(a->textfield());
  EXPECT_TRUE(UITestDriver::type("新分组"));
  // Stands in for the platform's keyboard notice, with the height passed as text. The card's
  // bottom then has to rest 10 points above the keyboard: on a screen 568 high that is 568 - 216 -
  // 10 = 342.
  qx::NotificationCenter::Default().Post(QXAlertView::kKeyboardWillShow, nullptr, {{"height", "216"}});
  UITestDriver::advance(0.5);
  double H = QXAlertView::ScreenHeight();
  EXPECT_EQ(H - 216 - 10, a->contentView()->frame().maxY());
  // Done gives up the keyboard and lets the card return to the centre, but it is no confirmation:
  // the block stays uncalled until the confirm button is tapped.
  UITestDriver::pressReturn();
  UITestDriver::advance(0.5);
  EXPECT_EQ(a->bounds().center(), a->contentView()->frame().center());
  EXPECT_FALSE(a->textfield()->isFirstResponder());
  EXPECT_EQ(a->alertLevelWindow(), a->superview());
  EXPECT_TRUE(calls_.empty());
  UITestDriver::tap(a->confirmButton());
  UITestDriver::advance(0.5);
  EXPECT_EQ((std::vector<int>{101}), calls_);
  EXPECT_EQ("新分组", typed_);
}

TEST_F(AlertTest, EmojiBarAndBoardKeepTheCardAboveThem) {
  auto a = Make("", "", "取消");
  a->setIsAddFaceView(true);
  a->setCustomView(a->customTextFieldWithPlaceholder(""));
  a->show();
  UITestDriver::advance(0.5);
  double H = QXAlertView::ScreenHeight();
  ASSERT_NE(nullptr, a->barView());
  // Bar and board both wait just below the screen edge at y H until the keyboard or the button
  // brings them in.
  EXPECT_EQ(Rect(0, H, 320, 35), a->barView()->frame());
  EXPECT_EQ(Rect(0, H, 320, 216), a->faceBoardView()->frame());

  qx::NotificationCenter::Default().Post(QXAlertView::kKeyboardWillShow, nullptr, {{"height", "252"}});
  UITestDriver::advance(0.5);
  // The 35 high bar sits on top of the keyboard, at H - 287, and the card ends 10 points above the
  // bar, at H - 297.
  EXPECT_EQ(H - 252 - 35, a->barView()->frame().y());
  EXPECT_EQ(a->barView()->frame().y() - 10, a->contentView()->frame().maxY());
  // Hiding the keyboard leaves the card: the board may be taking its place.
  Rect before = a->contentView()->frame();
  qx::NotificationCenter::Default().Post(QXAlertView::kKeyboardWillHide);
  UITestDriver::advance(0.5);
  EXPECT_EQ(before, a->contentView()->frame());

  // Swaps the keyboard for the board. The board is 216 high, so the bar drops from H - 287 to H -
  // 251. The card is only required not to reach below the bar's top.
  a->avatarBtnPressed();
  UITestDriver::advance(0.5);
  EXPECT_EQ(H - 216, a->faceBoardView()->frame().y());
  EXPECT_EQ(H - 216 - 35, a->barView()->frame().y());
  EXPECT_LE(a->contentView()->frame().maxY(), a->barView()->frame().y());
  // A key of the board types into the field; delete takes the whole code back.
  FaceBoard* board = dynamic_cast<FaceBoard*>(a->faceBoardView()->subviews()[0].get());
  ASSERT_NE(nullptr, board);
  a->textfield()->setText("好");
  board->insertFace("[微笑]");
  EXPECT_EQ("好[微笑]", a->textfield()->text());
  board->deleteBackward();
  EXPECT_EQ("好", a->textfield()->text());

  // Back to the keyboard: the field takes it again and the platform posts its own height.
  a->avatarBtnPressed();
  UITestDriver::advance(0.5);
  EXPECT_EQ(H, a->faceBoardView()->frame().y());
  // The offset is now 216 and no longer the 252 posted by hand earlier, so the bar has to follow
  // the latest notice instead of a remembered height.
  EXPECT_EQ(H - 216 - 35, a->barView()->frame().y());
  EXPECT_LE(a->contentView()->frame().maxY(), a->barView()->frame().y());
}

TEST_F(AlertTest, MatchesItsGoldens) {
  struct Case { const char* name; const char* file; const char* cancel; };
  const Case kCases[] = {
      {"one button", "widgets_alert_one.png", ""},
      {"two buttons", "widgets_alert_two.png", "取消"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto a = Make("提示", "确定要退出当前账号吗？", c.cancel);
    a->show();
    // The picture is taken after the opening animation, since a half-faded card would not match.
    UITestDriver::advance(0.5);
    ImagePtr img = RenderView(*a, 2);
    ASSERT_TRUE(img);
    qx::ui::test::ExpectMatchesGolden(*img, c.file);
    // Closes this alert before the next case shows its own, so that no window state carries over.
    a->tappedCancel();
    UITestDriver::advance(0.5);
  }
}

// The share card's picture, fetched from the loopback server by the app's image loader.
class ShareCardTest : public liststest::ListsTest {
 protected:
  // Finds the picture by its exact frame among the card's direct subviews, so a change of that
  // layout yields null here. The pointer is borrowed from the card and valid only while the card
  // lives.
  static ImageView* Picture(View& card) {
    for (const ViewPtr& v : card.subviews())
      if (auto* iv = dynamic_cast<ImageView*>(v.get()); iv && iv->frame() == Rect(10, 0, 70, 70)) return iv;
    return nullptr;
  }
};

// A picture card shows "rvq" first and keeps it if the fetch fails, while a question card shows
// "qashare" even though its address is served. Each round uses a new file name, so no earlier
// round can answer from the cache.
TEST_F(ShareCardTest, PictureComesFromTheAddressBehindItsPlaceholder) {
  struct Case { const char* name; bool isQa; bool served; const char* shown; };
  const Case kCases[] = {
      {"course picture", false, true, "served"},
      {"picture that fails", false, false, "rvq"},
      {"question keeps its own picture", true, true, "qashare"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = "card" + std::to_string(++n) + ".png";
    std::string url = Png(name, Color::rgb255(0, 200, 0), Size(64, 48));
    if (!c.served) url += ".missing";
    auto alert = View::make<QXAlertView>("分享", "", "取消", "确定", nullptr);
    // Taken before the card is built, because building it starts the request. An answer counted in
    // between would otherwise be missed.
    const size_t before = QXImageLoader::Shared().answeredCount();
    ViewPtr card = alert->customShareViewWithTitle("课程", "说明", url, c.isQa);
    ImageView* picture = Picture(*card);
    ASSERT_NE(nullptr, picture);
    ASSERT_NE(nullptr, picture->image());
    if (!c.isQa) {
      EXPECT_EQ(Image::named("rvq"), picture->image()) << "the placeholder while it loads";
      // A failed fetch has to count as answered too, or the second case would wait in vain.
      ASSERT_TRUE(Wait([&] { return QXImageLoader::Shared().answeredCount() > before; }));
      Settle();
    }
    // The served file is 64 pixels wide, which identifies it. The bundled pictures are compared
    // with what Image::named returns for their name.
    if (std::string(c.shown) == "served") EXPECT_EQ(64, picture->image()->pixelWidth());
    else EXPECT_EQ(Image::named(c.shown), picture->image());
  }
}

}  // namespace
