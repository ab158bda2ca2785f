// The block-reporting controls: QXButton's listener and round look, the check box's state and
// pictures, the segmented control's selection and block, and the layout rules of the check
// box, the complex button and the image-right button.
#include "iphone/Classes/Common/QXButton.h"

#include "iphone/Classes/CheckBoxButton.h"
#include "iphone/Classes/Common/QXSegmentedControl.h"
#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/ImageRightButton.h"
#include "platform/foundation/dataroot.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Taps buttons in a shown window and compares their state, pictures and reported events, while the
// layout tests read the computed picture and title frames of controls that are in no window. Event
// tests add the control to the window before tapping it and collect what its block receives.
// Expected frames are worked out from the control's size and the measured title, so they do not
// depend on the font's exact widths.
class ButtonsTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    qx::SetBundleDir(qx::test::SourceDir() + "/iphone/Resources");
    // Emptied once the bundle folder is set, so that a picture cached from another folder cannot
    // be returned under the same name.
    Image::clearCache();
    window_ = ShowWindow();
  }
  std::shared_ptr<Window> window_;
};

TEST_F(ButtonsTest, QXButtonRunsItsBlockWithTheSender) {
  auto b = View::make<QXButton>(Rect(10, 10, 80, 40));
  window_->addSubview(b);
  EXPECT_NE(nullptr, UITestDriver::tap(b.get())) << "a tap without a listener is harmless";
  std::vector<QXButton*> senders;
  b->setOnClickListener([&](QXButton& sender) { senders.push_back(&sender); });
  UITestDriver::tap(b.get());
  UITestDriver::tap(b.get());
  EXPECT_EQ((std::vector<QXButton*>{b.get(), b.get()}), senders);
  // A listener may release the button.
  std::weak_ptr<QXButton> weak = b;
  b->setOnClickListener([](QXButton& sender) { sender.removeFromSuperview(); });
  QXButton* raw = b.get();
  // From here the window holds the only reference, so the listener's removeFromSuperview ends the
  // button while its own tap is being handled. The raw pointer is valid up to that tap and not
  // after it.
  b.reset();
  UITestDriver::tap(raw);
  EXPECT_TRUE(weak.expired());
}

TEST_F(ButtonsTest, QXButtonStaysRoundAndNeverTakesTheKeyboard) {
  auto b = View::make<QXButton>(Rect(10, 10, 80, 40));
  window_->addSubview(b);
  b->setIsRound(true);
  // Passing false does not undo the round look: clipping, the radius of 2 and the 0.3 border all
  // stay.
  b->setIsRound(false);
  EXPECT_TRUE(b->isRound());
  EXPECT_TRUE(b->clipsToBounds());
  EXPECT_EQ(2.0, b->cornerRadius());
  EXPECT_EQ(0.3, b->borderWidth());
  // The call answers true although the button does not become the responder, so its result says
  // nothing about who has the keyboard.
  EXPECT_TRUE(b->becomeFirstResponder());
  EXPECT_FALSE(b->isFirstResponder());
}

TEST_F(ButtonsTest, CheckBoxTogglesItsPicture) {
  // Pictures are compared by pointer below, which relies on Image::named giving the same object
  // for a repeated name.
  ImagePtr on0 = Image::named("check_n"), off0 = Image::named("uncheck_n");
  ImagePtr on1 = Image::named("check_n1"), off1 = Image::named("uncheck_n1");
  ASSERT_TRUE(on0 && off0 && on1 && off1) << "widget pictures missing from the bundle";
  auto box = View::make<CheckBoxButton>(Rect(10, 10, 120, 30));
  box->setTitle("匿名");
  window_->addSubview(box);
  struct Step { const char* name; bool check; ImagePtr image; };
  const Step kSteps[] = {{"starts unchecked", false, off0},
                         {"first tap checks", true, on0},
                         {"second tap unchecks", false, off0}};
  bool first = true;
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    // The first step looks at the starting state, so it is not preceded by a tap.
    if (!first) UITestDriver::tap(box.get());
    first = false;
    EXPECT_EQ(s.check, box->Check());
    EXPECT_EQ(s.check ? 1 : 0, box->tag());
    EXPECT_EQ(s.image, box->imageForState(StateNormal));
  }
  // The style applies from the next change on.
  box->setCheckType(1);
  // Setting the type leaves the shown picture alone. The box is unchecked at this point, so the
  // next tap checks it and brings in the type 1 picture.
  EXPECT_EQ(off0, box->imageForState(StateNormal));
  UITestDriver::tap(box.get());
  EXPECT_EQ(on1, box->imageForState(StateNormal));
  // The state is the tag.
  box->setTag(0);
  // The box was checked by the last tap. Writing the tag alone unchecks it, so callers must not
  // use the tag for anything else.
  EXPECT_FALSE(box->Check());
}

TEST_F(ButtonsTest, CheckBoxPutsThePictureLeftAndTheTitleAfterIt) {
  auto box = View::make<CheckBoxButton>(Rect(10, 10, 160, 30));
  box->setTitle("匿名提问");
  Rect img = box->imageFrame(), title = box->titleFrame();
  EXPECT_EQ(0, img.x());
  EXPECT_EQ(18, img.width());
  // The picture is 18 wide and the gap is 4, so the title starts at 22.
  EXPECT_EQ(img.width() + 4, title.x());
  EXPECT_EQ(box->titleRect().size, title.size);
}

TEST_F(ButtonsTest, ComplexAndImageRightButtonLayouts) {
  auto complex = View::make<ComplexButton>(Rect(0, 0, 80, 60));
  complex->setImage(Image::named("check_n"), StateNormal);
  complex->setTitle("目录", StateNormal);
  Rect ci = complex->imageFrame(), ct = complex->titleFrame();
  // The picture is centred: (80 - 18) / 2 = 31. It sits 6 below the top.
  EXPECT_EQ(Rect(31, 6, 18, 18), ci);
  // The title's y is the picture's height plus 5, which is 23. The picture's own offset of 6 is
  // not part of the sum.
  EXPECT_EQ(18 + 5, ct.y());
  EXPECT_DOUBLE_EQ((80 - ct.width()) / 2, ct.x());

  struct Case { const char* name; double x; };
  const Case kCases[] = {{"at x 0", 0}, {"at x 10", 10}};
  double firstTitleX = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto b = View::make<ImageRightButton>(Rect(c.x, 0, 120, 30));
    b->setTitle("分类", StateNormal);
    Rect t = b->titleFrame(), i = b->imageFrame();
    // The centre is in the parent's coordinates while the title frame is in the button's own, so
    // the button's x enters its layout. The centre is 60 at x 0 and 70 at x 10, which moves the
    // title by 10 inside the button.
    EXPECT_DOUBLE_EQ(b->center().x - t.width() / 2 - 13 - 6, t.x());
    EXPECT_EQ(Rect(t.x() + t.width(), 6, 13, 13), i);
    if (c.x == 0) firstTitleX = t.x();
    else EXPECT_DOUBLE_EQ(firstTitleX + 10, t.x());
  }
}

TEST_F(ButtonsTest, SegmentedControlReportsTheTappedIndex) {
  std::vector<int> got;
  auto seg = View::make<QXSegmentedControl>(Rect(60, 100, 200, 30), "消息", "通讯录",
                                            [&](int index) { got.push_back(index); });
  window_->addSubview(seg);
  Button* left = seg->leftButton();
  Button* right = seg->rightButton();
  EXPECT_EQ(Rect(0, 0, 100, 30), left->frame());
  EXPECT_EQ(Rect(100, 0, 100, 30), right->frame());
  EXPECT_TRUE(left->isSelected());
  EXPECT_FALSE(left->isUserInteractionEnabled());

  UITestDriver::tap(right);
  // Only the tap is in the list: selecting the left segment at creation is not reported.
  EXPECT_EQ((std::vector<int>{1}), got);
  EXPECT_TRUE(right->isSelected());
  EXPECT_FALSE(left->isSelected());
  EXPECT_TRUE(left->isUserInteractionEnabled());
  EXPECT_FALSE(right->isUserInteractionEnabled());
  // The selected segment takes no touches: tapping it again reports nothing.
  UITestDriver::tap(right);
  EXPECT_EQ((std::vector<int>{1}), got);
  UITestDriver::tap(left);
  EXPECT_EQ((std::vector<int>{1, 0}), got);
  // A press from code on the selected one still reports.
  seg->leftButtonPressed();
  // Calling the handler directly bypasses the touch block on the selected segment, so index 0 is
  // reported a second time.
  EXPECT_EQ((std::vector<int>{1, 0, 0}), got);
  EXPECT_TRUE(left->isSelected());
}

}  // namespace
