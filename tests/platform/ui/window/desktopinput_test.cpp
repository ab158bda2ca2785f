// Mouse and keyboard events, made as SDL would make them, drive the same views the test
// driver does and must end in the same state: taps, drags that scroll, pulls that refresh,
// the wheel, typed text and keys, Escape as the back button.
#include "platform/ui/window/desktopinput.h"

#include <cmath>
#include <cstring>

#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/refreshheaderview.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"
#include "tests/platform/ui/controllers/ctltest.h"

namespace qx::ui::test {
namespace {

// Builds SDL events by hand, passes them to a DesktopInput one at a time, and checks what the
// views, scroll offsets and controllers did. Points are turned into window pixels by the event
// builders, while expectations stay in points. Where a gesture has a test-driver twin, both are
// run from the same start and must end alike. Time moves only when a test advances the driver, so
// animations and holds are stepped explicitly between events. The return value of the handler
// tells whether an event was used.
constexpr double kScale = 2;  // window pixels per point, as the default window

// SDL_Event is a union, so just the part that belongs to the type is filled. The point (160, 222)
// becomes pixel (320, 444). The button argument has no effect on a motion event.
SDL_Event Mouse(Uint32 type, Point p, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  int x = static_cast<int>(std::lround(p.x * kScale)), y = static_cast<int>(std::lround(p.y * kScale));
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    // Motion is reported with the left button held, which makes it a drag; a test that wants
    // hovering clears this field.
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = 1;
  }
  return e;
}

// Fills both the precise and the whole-notch amounts, so the two agree for the whole notches used
// here; a fraction such as 0.5 would give 0 in the whole-notch fields. Negative dy moves a list
// towards its end, as the wheel cases show.
SDL_Event Wheel(Point p, float dx, float dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseX = dx;
  e.wheel.preciseY = dy;
  e.wheel.x = static_cast<int>(dx);
  e.wheel.y = static_cast<int>(dy);
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouseX = static_cast<int>(p.x * kScale);
  e.wheel.mouseY = static_cast<int>(p.y * kScale);
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The copy stops one byte short of the buffer, and the event was zeroed, so the text always ends
  // in a null byte.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  return e;
}

// The repeat count stays 0, which stands for a fresh press; tests of a held key set it to 1
// themselves.
SDL_Event Key(SDL_Keycode k) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = k;
  return e;
}

// Receives what the keyboard sends the first responder.
class Field : public View {
 public:
  using View::View;
  bool canBecomeFirstResponder() const override { return true; }
  void insertText(const std::string& utf8) override { log += utf8; }
  // Keys that are not text leave a marker in the same log, so one string comparison checks both
  // what arrived and in which order.
  void deleteBackward() override { log += "<bs>"; }
  void returnKey() override { log += "<ret>"; }
  std::string log;
};

// Serves as the table's data source and delegate and as the refresh header's delegate at once. The
// table's scroll callbacks are passed on to the header; when the header decides to refresh, it
// calls back here, which counts the trigger and marks the list as loading. The flag stays set
// until a test clears it. The header must be assigned before the table can scroll, since the
// callbacks use it without a check.
class List : public TableViewDataSource, public TableViewDelegate, public RefreshHeaderDelegate {
 public:
  std::shared_ptr<RefreshHeaderView> header;
  bool loading = false;
  int triggers = 0;
  // Enough rows to overflow the 500-point table, so there is something to scroll.
  int numberOfRowsInSection(TableView&, int) override { return 40; }
  TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath&) override {
    return tv.dequeueReusableCell("c", IndexPath());
  }
  void scrollViewDidScroll(ScrollView& sv) override { header->refreshScrollViewDidScroll(sv); }
  void scrollViewDidEndDragging(ScrollView& sv, bool) override {
    header->refreshScrollViewDidEndDragging(sv);
  }
  void refreshHeaderDidTriggerRefresh(RefreshHeaderView&) override {
    ++triggers;
    loading = true;
  }
  bool refreshHeaderDataSourceIsLoading(RefreshHeaderView&) override { return loading; }
};

class DesktopInputTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // A new input for each test, so no half-finished touch is carried over.
    input = std::make_unique<DesktopInput>(kScale);
  }
  void TearDown() override {
    input.reset();
    ControllerTest::TearDown();
  }

  // The mouse version of UITestDriver::drag: the same steps at the same times.
  void MouseDrag(Point from, double dx, double dy, double duration, double hold) {
    input->handle(Mouse(SDL_MOUSEBUTTONDOWN, from));
    // Sixty moves a second: 0.5 seconds give 30 steps and 0.1 give 6. At least one step is made,
    // which also keeps a zero duration from dividing by zero.
    int steps = std::max(1, static_cast<int>(std::lround(duration * 60)));
    for (int i = 1; i <= steps; ++i) {
      // The clock moves before the event, so the moves are spread over the duration and the drag
      // has a real speed.
      UITestDriver::advance(duration / steps);
      // Worked out from the start point each time, so rounding does not add up and the last move
      // lands exactly where the button is released.
      input->handle(Mouse(SDL_MOUSEMOTION, Point(from.x + dx * i / steps, from.y + dy * i / steps)));
    }
    // With a hold the pointer rests before the release; without one the button goes up straight
    // after the last move, as in a flick.
    if (hold > 0) UITestDriver::advance(hold);
    input->handle(Mouse(SDL_MOUSEBUTTONUP, Point(from.x + dx, from.y + dy)));
  }

  // Returns a settled table whose top is 20 points down the window. The list is registered by
  // plain pointer, so the caller keeps it alive while the table is in use.
  std::shared_ptr<TableView> AddList(List* list) {
    auto table = std::make_shared<TableView>(Rect(0, 20, 320, 500));
    // The header sits right above the content, from -500 to 0, so it comes into sight only when
    // the list is pulled down.
    list->header = std::make_shared<RefreshHeaderView>(Rect(0, -500, 320, 500));
    list->header->setDelegate(list);
    table->addSubview(list->header);
    table->setDataSource(list);
    table->setDelegate(list);
    window->addSubview(table);
    table->reloadData();
    UITestDriver::settle();
    return table;
  }

  std::unique_ptr<DesktopInput> input;
};

TEST_F(DesktopInputTest, LeftClickIsATapOtherButtonsAndHoverAreNot) {
  auto button = View::make<Button>(Rect(100, 200, 120, 44));
  int taps = 0;
  button->addAction(TouchUpInside, [&](Control&) { ++taps; });
  window->addSubview(button);
  UITestDriver::settle();
  // The first point is the button's centre, 100 + 60 and 200 + 22; the second is clear of it on
  // both axes.
  Point inside(160, 222), outside(10, 500);

  struct Case {
    const char* name;
    Uint8 button;
    Point down, up;
    int taps;
  };
  const Case kCases[] = {
      {"left click on the button", SDL_BUTTON_LEFT, inside, inside, 1},
      {"right click", SDL_BUTTON_RIGHT, inside, inside, 0},
      {"middle click", SDL_BUTTON_MIDDLE, inside, inside, 0},
      {"pressed on it, released far away", SDL_BUTTON_LEFT, inside, outside, 0},
      {"pressed elsewhere, released on it", SDL_BUTTON_LEFT, outside, inside, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    taps = 0;
    input->handle(Mouse(SDL_MOUSEBUTTONDOWN, c.down, c.button));
    // Only left presses get a move, because the builder marks motion as made with the left button
    // held, which would not match a right or middle click.
    if (c.button == SDL_BUTTON_LEFT) input->handle(Mouse(SDL_MOUSEMOTION, c.up));
    input->handle(Mouse(SDL_MOUSEBUTTONUP, c.up, c.button));
    EXPECT_EQ(taps, c.taps);
    // Both ends of the path must be free again, the input's own touch and the window's, or the
    // next case would start with one still down.
    EXPECT_FALSE(input->hasTouch());
    EXPECT_FALSE(window->hasActiveTouch());
  }
  SDL_Event hover = Mouse(SDL_MOUSEMOTION, inside);
  hover.motion.state = 0;
  EXPECT_FALSE(input->handle(hover)) << "moving without the button changes nothing";

  Application::shared().beginIgnoringInteractionEvents();
  input->handle(Mouse(SDL_MOUSEBUTTONDOWN, inside));
  input->handle(Mouse(SDL_MOUSEBUTTONUP, inside));
  Application::shared().endIgnoringInteractionEvents();
  // The last table case left the count at 0, so a tap let through here would show.
  EXPECT_EQ(taps, 0) << "touches are dropped while the application ignores them";
}

// A window turned for a sideways screen: its corners are the upright screen's, a quarter
// round, and a click lands on the view the turned picture shows there.
TEST_F(DesktopInputTest, ATurnedWindowMapsClicksOntoTheUprightScreen) {
  const Size screen(320, 568);
  struct Case {
    const char* name;
    ScreenTurn turn;
    Point upright, turned;
  };
  // Left turns (x, y) into (y, 320 - x), so (60, 40) becomes (40, 260). Right turns it into (568 -
  // y, x), so the same point becomes (528, 60).
  const Case kCases[] = {
      {"upright", ScreenTurn::Upright, Point(10, 20), Point(10, 20)},
      {"left: the top right corner goes to the top left", ScreenTurn::Left, Point(320, 0), Point(0, 0)},
      {"left: the top left corner goes to the bottom left", ScreenTurn::Left, Point(0, 0), Point(0, 320)},
      {"left: a point", ScreenTurn::Left, Point(60, 40), Point(40, 260)},
      {"right: the top left corner goes to the top right", ScreenTurn::Right, Point(0, 0), Point(568, 0)},
      {"right: the bottom left corner goes to the top left", ScreenTurn::Right, Point(0, 568), Point(0, 0)},
      {"right: a point", ScreenTurn::Right, Point(60, 40), Point(528, 60)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Point t = TurnPoint(c.upright, c.turn, screen);
    EXPECT_DOUBLE_EQ(c.turned.x, t.x);
    EXPECT_DOUBLE_EQ(c.turned.y, t.y);
    // Turning back must give the starting point, since clicks arrive in turned coordinates and
    // views are laid out in upright ones.
    Point back = UnturnPoint(t, c.turn, screen);
    EXPECT_DOUBLE_EQ(c.upright.x, back.x);
    EXPECT_DOUBLE_EQ(c.upright.y, back.y);
  }
  // A rectangle swaps its sides as well: x becomes the old y, 114, and y becomes 320 - 10 - 300 =
  // 10, with size 20 by 300.
  Rect r = TurnRect(Rect(10, 114, 300, 20), ScreenTurn::Left, screen);
  EXPECT_EQ(Rect(114, 10, 20, 300), r);

  auto button = View::make<Button>(Rect(10, 20, 100, 40));
  int taps = 0;
  button->addAction(TouchUpInside, [&](Control&) { ++taps; });
  window->addSubview(button);
  UITestDriver::settle();
  for (ScreenTurn turn : {ScreenTurn::Left, ScreenTurn::Right}) {
    // The input has to know the turn before the click arrives. The click is sent at the turned
    // place of (60, 40), the button's centre, so one tap per direction gives 2.
    input->setTurn(turn, screen);
    const Point at = TurnPoint(Point(60, 40), turn, screen);
    input->handle(Mouse(SDL_MOUSEBUTTONDOWN, at));
    input->handle(Mouse(SDL_MOUSEBUTTONUP, at));
  }
  EXPECT_EQ(2, taps);
  input->setTurn(ScreenTurn::Upright, screen);
}

// An overlay window over the screen (a first-use guide, a help page) that a tap closes: once
// it is gone, clicks and the wheel reach the screen beneath again, whether the overlay's
// window was handed back below the main one, left empty where it was, or hidden.
TEST_F(DesktopInputTest, AfterAnOverlayWindowClosesClicksReachTheScreenBeneath) {
  List list;
  auto table = AddList(&list);
  // The table ends at 520, so the button below it has (160, 545) as its centre and the list does
  // not cover it.
  auto button = View::make<Button>(Rect(100, 530, 120, 30));
  int taps = 0;
  button->addAction(TouchUpInside, [&](Control&) { ++taps; });
  window->addSubview(button);
  auto guide = View::make<Window>();
  enum class Close { HandBack, LeaveEmpty, Hide };
  struct Case {
    const char* name;
    Close close;
  };
  const Case kCases[] = {
      {"handed back: normal level, the main window made key and visible", Close::HandBack},
      {"emptied, still above the status bar", Close::LeaveEmpty},
      {"hidden", Close::Hide},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The same window serves the three cases, so its level is raised again after the hand-back
    // case lowered it, and making it key and visible below brings it back after being hidden.
    guide->setWindowLevel(Window::kLevelStatusBar + 1);
    // A new overlay each round, because the tap removes the old one. It fills the window and so
    // lies over the button.
    auto overlay = View::make<Button>(guide->bounds());
    overlay->setBackgroundColor(Color::black());
    overlay->setAlpha(0.7);
    overlay->addAction(TouchUpInside, [&](Control& o) {
      // The overlay goes in every case; what differs is what becomes of its window afterwards. The
      // local pointer keeps the view alive while its own action runs.
      o.removeFromSuperview();
      if (c.close == Close::HandBack) {
        guide->setWindowLevel(Window::kLevelNormal);
        window->makeKeyAndVisible();
      } else if (c.close == Close::Hide) {
        guide->setHidden(true);
      }
    });
    guide->addSubview(overlay);
    guide->makeKeyAndVisible();
    UITestDriver::settle();
    taps = 0;
    input->handle(Mouse(SDL_MOUSEBUTTONDOWN, Point(160, 545)));
    input->handle(Mouse(SDL_MOUSEBUTTONUP, Point(160, 545)));
    EXPECT_EQ(0, taps) << "the overlay takes the first tap";
    // The next click means nothing with the overlay still there, so the test stops here if it is.
    ASSERT_EQ(nullptr, overlay->superview());

    input->handle(Mouse(SDL_MOUSEBUTTONDOWN, Point(160, 545)));
    input->handle(Mouse(SDL_MOUSEBUTTONUP, Point(160, 545)));
    EXPECT_EQ(1, taps) << "the screen beneath takes the next";
    // Starting from the top makes one notch down equal exactly one wheel step.
    table->setContentOffset(Point(0, 0));
    input->handle(Wheel(Point(160, 200), 0, -1));
    EXPECT_DOUBLE_EQ(DesktopInput::kWheelStep, table->contentOffset().y);
  }
}

TEST_F(DesktopInputTest, LosingFocusMidDragCancelsTheTouch) {
  auto button = View::make<Button>(Rect(100, 200, 120, 44));
  int taps = 0;
  button->addAction(TouchUpInside, [&](Control&) { ++taps; });
  window->addSubview(button);
  UITestDriver::settle();
  input->handle(Mouse(SDL_MOUSEBUTTONDOWN, Point(160, 222)));
  EXPECT_TRUE(window->hasActiveTouch());
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // Comes between press and release, as when another program takes the focus; the touch must end
  // without counting as a tap.
  input->handle(focus);
  EXPECT_FALSE(window->hasActiveTouch());
  // The late release finds no touch to finish, so it must not tap the button either.
  input->handle(Mouse(SDL_MOUSEBUTTONUP, Point(160, 222)));
  EXPECT_EQ(taps, 0);
}

TEST_F(DesktopInputTest, DraggingScrollsAListAsTheDriverDoes) {
  List list;
  auto table = AddList(&list);
  struct Case {
    const char* name;
    double dy, duration;
  };
  const Case kCases[] = {
      {"slow drag up", -150, 0.5},
      {"quick flick up", -120, 0.1},
      {"drag down at the top bounces back", 40, 0.3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    table->setContentOffset(Point(0, 0));
    // The driver takes points within the table and the mouse takes points within the window, hence
    // 300 here and 320 below for a table that starts at 20.
    UITestDriver::drag(table.get(), Point(160, 300), 0, c.dy, c.duration);
    // Three seconds let the list coast or spring back to rest before the offset is read.
    UITestDriver::advance(3);
    double byDriver = table->contentOffset().y;

    table->setContentOffset(Point(0, 0));
    MouseDrag(Point(160, 320), 0, c.dy, c.duration, 0);  // the same point in the window
    UITestDriver::advance(3);
    // Exact equality is meant: same steps, same times and same path must give the same offset.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, byDriver);
    if (c.dy < 0) {
      // Without this, two lists that never moved would agree with each other and pass.
      EXPECT_GT(table->contentOffset().y, 0);
    }
  }
  EXPECT_EQ(list.triggers, 0);
}

TEST_F(DesktopInputTest, ReleasingPastThePullThresholdRefreshes) {
  List list;
  auto table = AddList(&list);
  struct Case {
    const char* name;
    double pull;
    bool refreshes;
  };
  const Case kCases[] = {
      {"short pull", 50, false},
      {"pull past the threshold", 120, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (bool mouse : {false, true}) {
      SCOPED_TRACE(mouse ? "mouse" : "driver");
      list.triggers = 0;
      list.loading = false;
      // Each round starts at the top with nothing loading and no triggers, so the driver and the
      // mouse meet the same list.
      table->setContentOffset(Point(0, 0));
      // Window y 120 is table y 100, the driver's start. The short hold lets the pull rest before
      // the release.
      if (mouse) MouseDrag(Point(160, 120), 0, c.pull, 0.3, 0.1);
      else UITestDriver::drag(table.get(), Point(160, 100), 0, c.pull, 0.3, 0.1);
      EXPECT_EQ(list.triggers, c.refreshes ? 1 : 0);
      EXPECT_EQ(list.header->state(),
                c.refreshes ? RefreshHeaderView::State::Loading : RefreshHeaderView::State::Normal);
      // The flag is cleared before the header is told, since the list answers the header's loading
      // question from it. The second that follows gives the list time to settle for the next
      // round.
      list.loading = false;
      list.header->refreshScrollViewDataSourceDidFinishedLoading(*table);
      UITestDriver::advance(1);
    }
  }
}

TEST_F(DesktopInputTest, WheelScrollsTheScrollViewUnderThePointerWithinItsRange) {
  List list;
  auto table = AddList(&list);
  // Has range sideways only: the content is 1000 wide in a 320-point view but no taller than its
  // 38 points.
  auto side = View::make<ScrollView>(Rect(0, 530, 320, 38));
  side->setContentSize(Size(1000, 38));
  window->addSubview(side);
  UITestDriver::settle();
  double maxY = table->maxContentOffset().y;
  ASSERT_GT(maxY, 200);

  struct Case {
    const char* name;
    Point at;
    float dx, dy;
    double tableY, sideX;
  };
  // The cases build on one another, as the offsets are not reset: three steps down and one back
  // leave two, and 50 notches up stop at 0. The last two leave the table at its end, which shows
  // that the wheel over the lower view does not leak into the list.
  const Case kCases[] = {
      {"three notches down", Point(160, 200), 0, -3, 3 * DesktopInput::kWheelStep, 0},
      {"one notch back up", Point(160, 200), 0, 1, 2 * DesktopInput::kWheelStep, 0},
      {"far up stops at the top", Point(160, 200), 0, 50, 0, 0},
      {"far down stops at the end", Point(160, 200), 0, -500, maxY, 0},
      {"over the other view it scrolls", Point(160, 550), 2, 0, maxY, 2 * DesktopInput::kWheelStep},
      {"a vertical wheel over a sideways view does nothing", Point(160, 550), 0, -2, maxY,
       2 * DesktopInput::kWheelStep},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    input->handle(Wheel(c.at, c.dx, c.dy));
    EXPECT_DOUBLE_EQ(table->contentOffset().y, c.tableY);
    EXPECT_DOUBLE_EQ(side->contentOffset().x, c.sideX);
  }
  // This includes the case that turned far beyond the top, where a finger would have pulled the
  // header into view.
  EXPECT_EQ(list.triggers, 0) << "the wheel never pulls to refresh";
}

TEST_F(DesktopInputTest, KeyboardGoesToTheFirstResponder) {
  auto field = View::make<Field>(Rect(10, 100, 300, 30));
  window->addSubview(field);
  int shots = 0;
  input->setOnScreenshot([&] { ++shots; });

  struct Case {
    const char* name;
    SDL_Event event;
    const char* log;  // what the field heard so far
  };
  // The field is never cleared, so each expected log is the previous one plus this event's part.
  const Case kCases[] = {
      {"text", Text("demo"), "demo"},
      {"text from an input method", Text("你好"), "demo你好"},
      {"backspace", Key(SDLK_BACKSPACE), "demo你好<bs>"},
      {"return", Key(SDLK_RETURN), "demo你好<bs><ret>"},
      {"keypad enter", Key(SDLK_KP_ENTER), "demo你好<bs><ret><ret>"},
      {"other keys", Key(SDLK_a), "demo你好<bs><ret><ret>"},
  };
  // The text is dropped, not kept for later: the first case expects the log to hold its own text
  // alone.
  EXPECT_FALSE(input->handle(Text("lost"))) << "no first responder yet";
  ASSERT_TRUE(field->becomeFirstResponder());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    input->handle(c.event);
    EXPECT_EQ(field->log, c.log);
  }
  // Sent while the field still has the keyboard; the log compared at the end shows that the field
  // heard nothing of it.
  input->handle(Key(SDLK_F12));
  EXPECT_EQ(shots, 1);
  field->resignFirstResponder();
  // After the field has resigned, text no longer reaches it and the log stays as it was.
  input->handle(Text("x"));
  EXPECT_EQ(field->log, "demo你好<bs><ret><ret>");
}

// The arrow and page keys type nothing: they go to what the screen shows (the view at its
// centre and up), or, while a field is being typed into, to the field's chain only.
TEST_F(DesktopInputTest, ArrowAndPageKeysGoToTheViewTheScreenShows) {
  std::string heard;
  auto page = View::make<View>(window->bounds());
  page->setKeyHandler([&](ui::Key k) {
    // Written down before answering, so a refused key still shows in the log: Up adds its 2
    // although the input reports it as unused.
    heard += std::to_string(static_cast<int>(k));
    return k != ui::Key::Up;
  });
  window->addSubview(page);
  // On a 320 by 568 screen the centre is (160, 284), inside this view. It has no handler, so the
  // keys must climb to the page to be heard.
  page->addSubview(View::make<View>(Rect(100, 200, 120, 200)));  // the centre's view, no handler
  auto field = View::make<Field>(Rect(10, 20, 300, 30));
  window->addSubview(field);
  struct Case {
    const char* name;
    SDL_Keycode key;
    bool used;
    const char* heard;
  };
  const Case kCases[] = {
      {"left", SDLK_LEFT, true, "0"},          {"right", SDLK_RIGHT, true, "01"},
      {"up, refused", SDLK_UP, false, "012"},  {"down", SDLK_DOWN, true, "0123"},
      {"page up", SDLK_PAGEUP, true, "01234"}, {"page down", SDLK_PAGEDOWN, true, "012345"},
      {"a letter", SDLK_a, false, "012345"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.used, input->handle(Key(c.key)));
    EXPECT_EQ(c.heard, heard);
  }
  ASSERT_TRUE(field->becomeFirstResponder());
  // The page is the field's sibling and not its ancestor, so it is not asked, and its log must
  // stay the same.
  EXPECT_FALSE(input->handle(Key(SDLK_PAGEDOWN))) << "the field's chain has no use for it";
  EXPECT_EQ("012345", heard);
  field->resignFirstResponder();
}

TEST_F(DesktopInputTest, EscapeIsTheBackButtonOfTheTopNavigationBar) {
  auto nav = std::make_shared<NavigationController>(Make("root"));
  window->setRootViewController(nav);
  UITestDriver::settle();
  // With one screen in the stack the key is reported as unused.
  EXPECT_FALSE(input->handle(Key(SDLK_ESCAPE))) << "nothing to go back to";
  nav->pushViewController(Make("second"), false);
  nav->pushViewController(Make("third"), false);
  // Time for the pushes to finish before the stack is read, as after each Escape below.
  UITestDriver::advance(1);
  ASSERT_EQ(nav->viewControllers().size(), 3u);

  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  UITestDriver::advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  SDL_Event held = Key(SDLK_ESCAPE);
  // The stack still has two screens here, so a held key that counted would leave one.
  held.key.repeat = 1;
  input->handle(held);
  UITestDriver::advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 2u) << "a held key goes back once";
  input->handle(Key(SDLK_ESCAPE));
  UITestDriver::advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // Detaches the controllers from the window before the test's own references go.
  window->setRootViewController(nullptr);
}

// A stack presented over a screen (a search list over a book) closes by the left item of its
// first screen; a screen with no navigation bar to go back by (a full-screen player) takes
// the key itself, through the views the arrow keys reach.
TEST_F(DesktopInputTest, EscapeClosesAPresentedStackAndReachesAScreenWithoutABar) {
  auto nav = std::make_shared<NavigationController>(Make("book"));
  window->setRootViewController(nav);
  UITestDriver::settle();
  auto list = Make("list");
  bool closed = false;
  // Closing happens only in this action, so the flag proves that Escape went through the bar item
  // and did not dismiss the stack by another way.
  list->navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle("Close", [&](BarButtonItem&) {
    closed = true;
    nav->dismissViewController(false);
  }));
  // The list is wrapped in a navigation controller of its own and is that stack's first screen, so
  // there is nothing to pop.
  nav->presentViewController(std::make_shared<NavigationController>(list), false);
  UITestDriver::advance(1);
  ASSERT_NE(nav->presentedViewController(), nullptr);
  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  UITestDriver::advance(1);
  EXPECT_TRUE(closed);
  EXPECT_EQ(nav->presentedViewController(), nullptr);

  // With the bar hidden and one screen in the stack, the key has no back button to use and is left
  // for the views.
  nav->setNavigationBarHidden(true);
  UITestDriver::settle();
  std::string heard;
  auto player = View::make<View>(window->bounds());
  player->setKeyHandler([&](ui::Key k) {
    heard += k == ui::Key::Escape ? "back" : "other";
    // The answer is what the input returns, so the handler must say yes for Escape to count as
    // used.
    return k == ui::Key::Escape;
  });
  window->addSubview(player);
  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  EXPECT_EQ("back", heard);
  SDL_Event held = Key(SDLK_ESCAPE);
  held.key.repeat = 1;
  // Not used, although the handler would accept it: a repeat is stopped before it gets to the
  // view.
  EXPECT_FALSE(input->handle(held));
  EXPECT_EQ("back", heard) << "a held key goes back once";
  player->removeFromSuperview();
  window->setRootViewController(nullptr);
}

// An open drawer is what the screen shows over its centre: Escape closes it, and only then
// goes back in the centre's stack.
TEST_F(DesktopInputTest, EscapeClosesAnOpenDrawerFirst) {
  auto nav = std::make_shared<NavigationController>(Make("home"));
  // The navigation stack is the drawer's centre and the menu its left side.
  auto drawer = std::make_shared<DrawerController>(nav, Make("menu"));
  drawer->setMaximumLeftDrawerWidth(220);
  window->setRootViewController(drawer);
  UITestDriver::settle();
  EXPECT_FALSE(input->handle(Key(SDLK_ESCAPE))) << "closed, at the first screen: nothing to do";
  drawer->openDrawerSide(DrawerSide::Left, false);
  UITestDriver::advance(1);
  ASSERT_EQ(DrawerSide::Left, drawer->openSide());
  // The centre still has its single screen, so the key can be used here only by closing the
  // drawer.
  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  UITestDriver::advance(1);
  EXPECT_EQ(DrawerSide::None, drawer->openSide());
  nav->pushViewController(Make("second"), false);
  UITestDriver::advance(1);
  // The drawer is shut now, so the same key pops the pushed screen and leaves one.
  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  UITestDriver::advance(1);
  EXPECT_EQ(1u, nav->viewControllers().size());
  window->setRootViewController(nullptr);
}

// A window over the whole screen (a help overlay) hides the bar beneath it: Escape is the
// overlay's, not the back button's under it.
TEST_F(DesktopInputTest, EscapeOverAnOverlayWindowIsTheOverlays) {
  auto nav = std::make_shared<NavigationController>(Make("root"));
  window->setRootViewController(nav);
  nav->pushViewController(Make("second"), false);
  UITestDriver::advance(1);
  auto guide = View::make<Window>();
  guide->setWindowLevel(Window::kLevelStatusBar + 1);
  auto overlay = View::make<View>(guide->bounds());
  overlay->setBackgroundColor(Color::black());
  int heard = 0;
  // Removes the overlay itself while handling the key; the local pointer keeps the view alive
  // until the handler returns.
  overlay->setKeyHandler([&](ui::Key k) {
    if (k != ui::Key::Escape) return false;
    ++heard;
    overlay->removeFromSuperview();
    return true;
  });
  guide->addSubview(overlay);
  guide->makeKeyAndVisible();
  UITestDriver::settle();
  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  UITestDriver::advance(1);
  EXPECT_EQ(1, heard);
  EXPECT_EQ(2u, nav->viewControllers().size()) << "the screen beneath did not go back";
  // The guide window is still shown above the status bar, but it is empty, so the key passes it by
  // and the stack goes from two screens to one.
  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  UITestDriver::advance(1);
  EXPECT_EQ(1u, nav->viewControllers().size()) << "with the overlay gone it does";
  // Hidden at the end so that the raised window does not stay over the main one.
  guide->setHidden(true);
  window->setRootViewController(nullptr);
}

// Something open over a pushed screen's content (a note being written) takes Escape before
// the bar's back button does, whether its text has the keyboard or not; once it has nothing
// open it lets the key go to the back button.
TEST_F(DesktopInputTest, EscapeIsFirstForWhatIsOpenOverTheScreen) {
  auto nav = std::make_shared<NavigationController>(Make("root"));
  window->setRootViewController(nav);
  auto book = Make("book");
  nav->pushViewController(book, false);
  UITestDriver::advance(1);
  auto bubble = View::make<View>(book->view()->bounds());
  bubble->setBackgroundColor(Color::whiteColor());
  auto text = View::make<TextView>(Rect(20, 20, 200, 100));
  bubble->addSubview(text);
  // The bubble covers the book's view and holds the text, so the key can reach its handler from
  // the text while typing and from the centre of the screen otherwise.
  book->view()->addSubview(bubble);
  bool open = true;
  int closed = 0;
  bubble->setKeyHandler([&](ui::Key k) {
    // Refusing when nothing is open is what lets the key travel on to the back button. The bubble
    // itself stays in place, so the last part of the test depends on this answer alone.
    if (k != ui::Key::Escape || !open) return false;
    ++closed;
    return true;
  });
  for (bool typing : {true, false}) {
    SCOPED_TRACE(typing ? "typing" : "not typing");
    if (typing) text->becomeFirstResponder();
    else text->resignFirstResponder();
    EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
    UITestDriver::advance(1);
    EXPECT_EQ(2u, nav->viewControllers().size()) << "the book stays";
  }
  // One for typing and one for not typing, so neither way was missed or heard twice.
  EXPECT_EQ(2, closed);
  open = false;
  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  UITestDriver::advance(1);
  EXPECT_EQ(1u, nav->viewControllers().size()) << "then the back button goes back";
  window->setRootViewController(nullptr);
}

// A screen presented over one whose text field keeps the keyboard (a picture over a chat)
// hides that screen: the keys are the presented screen's.
TEST_F(DesktopInputTest, KeysGoToThePresentedScreenNotACoveredFirstResponder) {
  auto nav = std::make_shared<NavigationController>(Make("chat"));
  window->setRootViewController(nav);
  UITestDriver::settle();
  auto field = View::make<TextField>(Rect(10, 400, 200, 30));
  nav->topViewController()->view()->addSubview(field);
  // Never resigned, so the field may still hold the keyboard when the picture covers it.
  field->becomeFirstResponder();
  auto picture = Make("picture");
  int heard = 0;
  picture->view()->setKeyHandler([&](ui::Key k) {
    if (k != ui::Key::Escape) return false;
    ++heard;
    // The picture closes itself, and the check below for no presented screen shows that the key
    // did its work.
    nav->dismissViewController(false);
    return true;
  });
  nav->presentViewController(picture, false);
  UITestDriver::settle();
  EXPECT_TRUE(input->handle(Key(SDLK_ESCAPE)));
  UITestDriver::settle();
  // A key sent to the covered field instead would have left this at 0.
  EXPECT_EQ(1, heard);
  EXPECT_EQ(nullptr, nav->presentedViewController());
  window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace qx::ui::test
