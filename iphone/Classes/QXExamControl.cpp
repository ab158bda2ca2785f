// The exam tab. The selection bar's tag remembers the segment last shown, so a tap on the
// shown segment does nothing while a swipe always moves relative to what is on screen.
#include "iphone/Classes/QXExamControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXMyExamControl.h"
#include "iphone/Classes/QXPracticeControl.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {
// Switches between two exam lists under a bar of two buttons with a sliding marker. Taps and
// swipes both turn into an index in selectedIndex and end in onselect, which recolours the
// buttons, moves the marker, creates the chosen list on first use, refreshes it and puts it on
// screen through attach. viewDidLoad builds the bar but shows no list; viewWillAppear does that,
// so the bar must exist by then. Once created, both lists are kept, and switching back reuses
// them.
constexpr const char* kEvent = "ExamTime";
constexpr double kListTop = 37;
}  // namespace

void QXExamControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
  const double width = view()->bounds().width();

  ImagePtr barImage = Image::named("comm_tab_background");
  // If the background image cannot be loaded, the bar falls back to the height at which the lists
  // begin.
  const double barHeight = barImage ? barImage->size().height : kListTop;
  bar_ = View::make<ImageView>(barImage);
  bar_->setFrame(Rect(0, 0, width, barHeight));
  bar_->setBackgroundColor(Color::clear());
  bar_->setUserInteractionEnabled(true);

  selview = View::make<ImageView>(Image::named("red_line_and_shadow"));
  selview->setFrame(Rect(0, 0, width / 2, barHeight));
  selview->setTag(kMyExams);

  // The helper captures locals by reference and is used only inside this method. The tap handler
  // it installs outlives the call, so it captures just `this`.
  auto segment = [&](int tag, const char* title, double x) {
    auto b = View::make<Button>(Rect(x, 0, width / 2, barHeight));
    b->setTag(tag);
    b->setTitle(qx::LocalizedString(title));
    b->setTitleColor(Color::lightGray(), StateHighlighted);
    b->addTarget(this, TouchUpInside, [this](Control& c) { gotoselect(static_cast<Button&>(c)); });
    return b;
  };
  firbtn = segment(kMyExams, "exam", 0);
  thrbtn = segment(kPractice, "exam_exercise", width / 2);
  bar_->addSubview(selview);
  bar_->addSubview(firbtn);
  bar_->addSubview(thrbtn);
  view()->addSubview(bar_);
  selectedIndex = kMyExams;
}

void QXExamControl::viewWillAppear(bool animated) {
  qx::analytics::Analytics::Shared().BeginEvent(kEvent);
  // Selecting the current index again on each appearance also refreshes its list, so returning to
  // the tab asks for new data.
  onselect(selectedIndex);
  QXViewController::viewWillAppear(animated);
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
}

void QXExamControl::viewWillDisappear(bool animated) {
  qx::analytics::Analytics::Shared().EndEvent(kEvent);
  QXViewController::viewWillDisappear(animated);
}

// An index below 0 or above kPractice returns before the bar or the lists are touched.
void QXExamControl::onselect(int index) {
  if (index < 0 || index > kPractice) return;
  const bool mine = index == kMyExams;
  const double width = view()->bounds().width();
  View::animate(0.3, [&] {
    const Color red = Color::rgb255(200, 20, 46), grey = Color::rgb255(119, 119, 119);
    firbtn->setTitleColor(mine ? red : grey);
    thrbtn->setTitleColor(mine ? grey : red);
    Rect f = selview->frame();
    f.origin.x = mine ? 0 : width / 2;
    selview->setFrame(f);
    selview->setTag(index);
  });
  // Used only when a list is created; later calls do not resize it. On a screen 480 high the list
  // gets 480 - 44 - 20 - 37 = 379.
  const Rect frame(0, kListTop, tool::screenWidth(), tool::screenHeight() - 44 - 20 - kListTop);
  if (mine) {
    if (!myExamControl) myExamControl = View::make<QXMyExamControl>(frame);
    myExamControl->startFlash();
    attach(*myExamControl);
  } else {
    if (!practiceControl) practiceControl = View::make<QXPracticeControl>(frame);
    practiceControl->startFlash();
    attach(*practiceControl);
  }
}

void QXExamControl::attach(View& list) {
  list.setUserInteractionEnabled(true);
  // This runs on every selection, so recognizers are added only while the list has none; otherwise
  // one swipe would be reported several times. Each direction has its own recognizer, letting the
  // handler tell them apart by direction().
  if (list.gestureRecognizers().empty()) {
    for (unsigned dir : {SwipeLeft, SwipeRight}) {
      auto swipe = std::make_shared<SwipeGestureRecognizer>(
          [this](GestureRecognizer& g) { reportHoriziontalSwipe(g); });
      swipe->setDirection(dir);
      list.addGestureRecognizer(swipe);
    }
  }
  view()->addSubview(list.self());
}

void QXExamControl::gotoselect(Button& button) {
  if (button.tag() == selview->tag()) return;
  selectedIndex = button.tag();
  onselect(selectedIndex);
}

void QXExamControl::reportHoriziontalSwipe(GestureRecognizer& g) {
  auto* swipe = dynamic_cast<SwipeGestureRecognizer*>(&g);
  if (!swipe) return;
  // A left swipe moves to the next segment and a right swipe to the previous one, counted from the
  // marker's tag.
  if (swipe->direction() & SwipeLeft) selectedIndex = selview->tag() + 1;
  else if (swipe->direction() & SwipeRight) selectedIndex = selview->tag() - 1;
  else return;
  onselect(selectedIndex);
}
