// Touches through the window: controls, gesture recognizers and their rivalry, driven by the
// test driver on virtual time.
#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Touches sent through a window reach one titled button, whose actions append a word to a shared
// list that the tests compare with the expected outcome. Most gestures come from UITestDriver, and
// the pauses between them are made with its advance call, so no test waits for real time. The
// recognizer tests attach a recognizer to the window or to a separate view and count its
// callbacks, to show who wins when several could claim one touch. The layout test at the end needs
// neither window nor touches and only computes image rectangles.
class InputTest : public UITest {
 public:
  void SetUp() override {
    UITest::SetUp();
    window = ShowWindow();
    // In window coordinates the button covers x 20 to 120 and y 100 to 144. The extra views that
    // tests add for their own gestures stay clear of it, apart from the one that covers it on
    // purpose.
    button = std::make_shared<Button>(Rect(20, 100, 100, 44));
    button->setTitle("确定");
    // The three actions write into the fixture's list, which SetUp does not clear. A test that
    // runs SetUp again therefore keeps the entries of the earlier round.
    button->addAction(TouchUpInside, [this](Control&) { events.push_back("up-inside"); });
    button->addAction(TouchUpOutside, [this](Control&) { events.push_back("up-outside"); });
    button->addAction(TouchCancel, [this](Control&) { events.push_back("cancel"); });
    window->addSubview(button);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<Button> button;
  std::vector<std::string> events;
};

TEST_F(InputTest, TapSendsTouchUpInsideOnce) {
  EXPECT_EQ(UITestDriver::tap(button.get()), button.get());
  EXPECT_EQ(events, std::vector<std::string>{"up-inside"});
  EXPECT_FALSE(button->isHighlighted());
}

TEST_F(InputTest, ButtonValuesPerStateFallBackToNormalAndFollowTheFinger) {
  auto red = Image::withColor(Color::red(), Size(4, 4));
  auto blue = Image::withColor(Color::blue(), Size(4, 4));
  button->setTitle("按下", StateHighlighted);
  button->setTitle("不可用", StateDisabled);
  button->setTitleColor(Color::red(), StateNormal);
  // Without a state the image is stored for Normal, so highlighted and disabled inherit red while
  // selected gets its own blue.
  button->setImage(red);
  button->setImage(blue, StateSelected);
  button->setBackgroundImage(blue, StateHighlighted);
  struct Case {
    const char* name;
    unsigned state;
    const char* title;
    // The background is set for highlighted only. Normal has none to lend, so the other rows
    // expect null.
    ImagePtr image, background;
  };
  const Case kCases[] = {
      {"normal", StateNormal, "确定", red, nullptr},
      {"highlighted", StateHighlighted, "按下", red, blue},
      {"disabled", StateDisabled, "不可用", red, nullptr},
      {"selected has no title of its own", StateSelected, "确定", blue, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(button->titleForState(c.state), c.title);
    EXPECT_EQ(button->imageForState(c.state), c.image);
    EXPECT_EQ(button->backgroundImageForState(c.state), c.background);
    EXPECT_EQ(button->titleColorForState(c.state), Color::red());
  }
  // The current values follow the state the finger and the code put the button in.
  std::vector<std::string> seen;
  // Reading the title inside the actions pins the order: the highlight is set before TouchDown is
  // sent and already dropped when TouchUpInside arrives.
  button->addAction(TouchDown, [&](Control&) { seen.push_back(button->currentTitle()); });
  button->addAction(TouchUpInside, [&](Control&) { seen.push_back(button->currentTitle()); });
  UITestDriver::tap(button.get());
  EXPECT_EQ(seen, (std::vector<std::string>{"按下", "确定"}));
  button->setSelected(true);
  EXPECT_EQ(button->currentImage(), blue);
  // The button is now selected and disabled at once. The title stored for disabled alone does not
  // match that combination, so Normal's is used until the selection is cleared.
  button->setEnabled(false);
  EXPECT_EQ(button->currentTitle(), "确定") << "a combined state without its own value uses Normal's";
  button->setSelected(false);
  EXPECT_EQ(button->currentTitle(), "不可用");
  EXPECT_EQ(UITestDriver::find("Button", "不可用"), button.get()) << "the dump and finder see the current title";
}

TEST_F(InputTest, NothingReachesHiddenDisabledOrCoveredButtons) {
  struct Case {
    const char* name;
    std::function<void(InputTest&)> change;
  };
  const Case kCases[] = {
      {"hidden", [](InputTest& t) { t.button->setHidden(true); }},
      {"disabled", [](InputTest& t) { t.button->setEnabled(false); }},
      {"covered", [](InputTest& t) { t.window->addSubview(View::make<View>(Rect(0, 0, 320, 568))); }},
      {"ignoring", [](InputTest& t) { (void)t; Application::shared().beginIgnoringInteractionEvents(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh window and button for each row keep one row's change, such as hiding, from making
    // the next row pass for the wrong reason.
    SetUp();
    c.change(*this);
    UITestDriver::tap(button.get());
    EXPECT_TRUE(events.empty());
    // Ignoring is switched on for the whole application, so it must end here or later tests would
    // receive no touches. Only the last row begins it; for the other rows this call has no
    // partner.
    Application::shared().endIgnoringInteractionEvents();
  }
}

TEST_F(InputTest, DraggingFarOutsideEndsAsTouchUpOutside) {
  // The finger starts at the button's centre, window point (70, 122), and lifts 200 points lower
  // at y 322, far below the bottom edge at 144.
  UITestDriver::drag(button.get(), Point(50, 22), 0, 200);
  EXPECT_EQ(events, std::vector<std::string>{"up-outside"});
}

TEST_F(InputTest, HandlersMayRemoveThemselvesAndDropTheButton) {
  // The handler empties the shared pointer, so the tap is aimed through a raw one. It must not be
  // dereferenced once the tap has returned.
  Button* raw = button.get();
  Control::ActionId id = 0;
  int calls = 0;
  // The id is captured by reference because addAction returns it only after the lambda has been
  // built. The handler then changes the action list and gives up owners while the control is still
  // sending the event, so sending has to survive both.
  id = raw->addAction(TouchUpInside, [&](Control& c) {
    ++calls;
    c.removeAction(id);
    c.removeFromSuperview();
    button.reset();  // the last owner besides the window's touch
  });
  UITestDriver::tap(raw);
  EXPECT_EQ(calls, 1);
  // The fixture's own action was registered first and still reports, exactly once.
  EXPECT_EQ(events, std::vector<std::string>{"up-inside"});
}

TEST_F(InputTest, RemoveTargetRemovesOnlyThatTargetsEvents) {
  int mine = 0, other = 0;
  // These integers are never read; their addresses merely serve as two distinct target identities.
  int me = 0, them = 0;
  button->addTarget(&me, TouchUpInside | TouchDown, [&](Control&) { ++mine; });
  button->addTarget(&them, TouchUpInside, [&](Control&) { ++other; });
  // Only one bit of the mask is taken away. The tap then counts 1 for the first target through
  // TouchDown, and 1 for the second, whose TouchUpInside is untouched.
  button->removeTarget(&me, TouchUpInside);
  UITestDriver::tap(button.get());
  EXPECT_EQ(mine, 1);  // TouchDown stays
  EXPECT_EQ(other, 1);
}

TEST_F(InputTest, ButtonWinsOverAnAncestorsTap) {
  int taps = 0;
  window->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
  UITestDriver::tap(button.get());
  EXPECT_EQ(events, std::vector<std::string>{"up-inside"});
  EXPECT_EQ(taps, 0);
  // This tap proves that the recognizer works at all, so the zero before it is due to the button
  // and not to a dead recognizer.
  UITestDriver::tapWindowAt(window.get(), Point(300, 400));  // outside the button
  EXPECT_EQ(taps, 1);
}

TEST_F(InputTest, PanOnAnAncestorCancelsTheButton) {
  std::vector<GestureRecognizer::State> states;
  auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
  window->addGestureRecognizer(pan);
  Point translation;
  // A second action on the same recognizer overwrites the value at each callback, so the last
  // report remains. It must equal the full 40 points: the distance needed to recognise the pan is
  // not subtracted.
  pan->addAction([&](GestureRecognizer& g) { translation = static_cast<PanGestureRecognizer&>(g).translationIn(nullptr); });
  UITestDriver::drag(button.get(), Point(50, 22), 40, 0, 0.2);
  EXPECT_EQ(events, std::vector<std::string>{"cancel"});
  // Three reports mean a beginning, an end and at least one step between them.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), GestureRecognizer::State::Began);
  EXPECT_EQ(states.back(), GestureRecognizer::State::Ended);
  EXPECT_EQ(translation, Point(40, 0));
}

TEST_F(InputTest, LongPressNeedsItsDurationAndStillness) {
  auto target = View::make<View>(Rect(0, 300, 100, 100));
  window->addSubview(target);
  int began = 0;
  auto lp = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
    // Counting only Began keeps later states of the same press from inflating the number. The two
    // presses place the required hold between 0.3 and 0.6 seconds.
    if (g.state() == GestureRecognizer::State::Began) ++began;
  });
  target->addGestureRecognizer(lp);
  UITestDriver::longPress(target.get(), 0.3);
  EXPECT_EQ(began, 0);
  UITestDriver::longPress(target.get(), 0.6);
  EXPECT_EQ(began, 1);
  UITestDriver::drag(target.get(), Point(50, 50), 30, 0, 0.2, 1.0);  // moved before the time
  EXPECT_EQ(began, 1);
}

TEST_F(InputTest, SwipeRecognisesOnlyItsDirection) {
  auto target = View::make<View>(Rect(0, 200, 320, 200));
  window->addSubview(target);
  int left = 0;
  auto sw = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++left; });
  sw->setDirection(SwipeLeft);
  target->addGestureRecognizer(sw);
  UITestDriver::swipe(target.get(), SwipeRight);
  EXPECT_EQ(left, 0);
  UITestDriver::swipe(target.get(), SwipeLeft);
  EXPECT_EQ(left, 1);
  // The direction is right and the distance is 120 points, but over 2 seconds that is just 60
  // points per second, so speed alone must rule it out.
  UITestDriver::pan(target.get(), -120, 0, 2.0);  // too slow for a swipe
  EXPECT_EQ(left, 1);
}

TEST_F(InputTest, DoubleTapNeedsTwoQuickTaps) {
  auto target = View::make<View>(Rect(0, 300, 100, 100));
  window->addSubview(target);
  int doubles = 0;
  auto tap2 = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
  tap2->setNumberOfTapsRequired(2);
  target->addGestureRecognizer(tap2);
  UITestDriver::tap(target.get());
  UITestDriver::advance(1.0);
  UITestDriver::tap(target.get());
  EXPECT_EQ(doubles, 0);
  // The second tap came too late to complete a pair, yet it counts as the first of a new one. The
  // third follows 0.1 seconds later and completes it.
  UITestDriver::advance(0.1);
  UITestDriver::tap(target.get());
  EXPECT_EQ(doubles, 1);
}

TEST_F(InputTest, FindByClassTextAndTag) {
  auto label = View::make<Label>(Rect(0, 0, 100, 20));
  label->setText("你好");
  label->setTag(42);
  window->addSubview(label);
  EXPECT_EQ(UITestDriver::find("Button", "确定"), button.get());
  // Without the flag the whole text has to match, and this is only the first half of the label's;
  // passing true accepts a part.
  EXPECT_EQ(UITestDriver::findText("你"), nullptr);
  EXPECT_EQ(UITestDriver::findText("你", true), label.get());
  EXPECT_EQ(UITestDriver::findTag(42), label.get());
  // The button shows a title too, but its inner label is not counted as a Label of the tree.
  EXPECT_EQ(UITestDriver::findAll("Label").size(), 1u);
}

TEST(ButtonLayout, ImageInsetsMoveThePictureWithoutStretchingIt) {
  struct Case {
    const char* name;
    // Insets are given as top, left, bottom, right, and the picture is centred in what they leave.
    // Left -20 widens the room to 76, so x = -20 + (76 - 16) / 2 = 10. Left 46 leaves 10 points,
    // less than 16, so the width shrinks to 10 while the height stays 16.
    EdgeInsets insets;
    Rect expect;
  };
  // A 16 x 16 picture centred in a 56 x 24 button sits at (20, 4).
  const Case kCases[] = {
      {"no insets", EdgeInsets(), Rect(20, 4, 16, 16)},
      {"negative left moves it left by half", EdgeInsets(0, -20, 0, 0), Rect(10, 4, 16, 16)},
      {"negative right moves it right by half", EdgeInsets(0, 0, 0, -20), Rect(30, 4, 16, 16)},
      {"positive left moves it right by half, keeping its size", EdgeInsets(0, 6, 0, 0),
       Rect(23, 4, 16, 16)},
      {"insets leaving less room than the picture shrink it into that room",
       EdgeInsets(0, 46, 0, 0), Rect(46, 4, 10, 16)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Button b(Rect(0, 0, 56, 24));
    b.setImage(Image::withColor(Color::red(), Size(16, 16)), StateNormal);
    b.setImageEdgeInsets(c.insets);
    EXPECT_EQ(c.expect, b.imageRect());
  }
}

}  // namespace
}  // namespace qx::ui::test
