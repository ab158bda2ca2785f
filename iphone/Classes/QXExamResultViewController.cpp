// The exam result page. The ring and the count-up step together on one run-loop timer (the
// platform applies view animations at once): each tick adds a point and the arc follows.
#include "iphone/Classes/QXExamResultViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/ringview.h"
#include "platform/ui/screen.h"
#include "platform/ui/scrollview.h"

using namespace qx::ui;

namespace {

// Shows an exam's result from the strings in itemDic and counts the score up beside its ring.
// viewDidLoad lays the page out from top to bottom, carrying the height reached into the rows, the
// description and the button. viewDidAppear then shows the score at once, restores a finished arc,
// or starts the timer that drives scoresChangeAnimate. The "examback" and "completeexam"
// notifications later update the loaded page, finding its views again by tag. A `sortes` of -1
// stands for an exam not yet marked.
std::string ResultFill(std::string format, const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // npos is the largest size_t, so min picks whichever placeholder comes first and yields npos
    // only when neither is left. Arguments go in by order: "%d of %@" with 2 and 3 gives "2 of 3".
    // Surplus arguments are dropped and surplus placeholders stay.
    size_t at = std::min(format.find("%d"), format.find("%@"));
    if (at == std::string::npos) break;
    format.replace(at, 2, a);
  }
  return format;
}

const Color kResultGrey = Color::rgb255(127, 127, 127);
const Color kResultOrange = Color::rgb255(254, 136, 63);

}  // namespace

QXExamResultViewController::~QXExamResultViewController() {
  // The timer's callback holds a bare `this`, so it must not tick after the page is gone.
  if (timer) qx::RunLoop::Main().CancelTimer(timer);
}

// A missing key reads the same as an empty value.
std::string QXExamResultViewController::item(const char* key) const {
  auto it = itemDic.find(key);
  return it == itemDic.end() ? "" : it->second;
}

// Missing or non-numeric text gives 0 and decimals are cut, so "85.5" counts as 85. A missing
// `sortes` is therefore a score of 0, not the unmarked -1.
int QXExamResultViewController::number(const char* key) const {
  return std::atoi(item(key).c_str());
}

std::string QXExamResultViewController::mainButtonText() const {
  if (item("complete") == "1") return qx::LocalizedString("see_answer");
  // `remaintime` is in seconds and `duration` in minutes. For 60 minutes, 3600 seconds left still
  // means "start", while 3599 means "continue".
  if (number("remaintime") >= number("duration") * 60)
    return qx::LocalizedString("start") + qx::LocalizedString("exam");
  return qx::LocalizedString("continue") + qx::LocalizedString("exam");
}

// Called while the page loads and again by completeexam; it rewrites the existing label from
// itemDic, and does nothing if the label is not found.
void QXExamResultViewController::writeAttempts() {
  auto* line = dynamic_cast<QXLabel*>(mScrollView->viewWithTag(kAttemptsTag));
  if (!line) return;
  const std::string done = std::to_string(number("completecount"));
  const std::string allowed = std::to_string(number("requirecount"));
  line->setText(ResultFill(qx::LocalizedString("exam_examlist_detail5"), {done, allowed}),
                Font::systemFont(18), kResultGrey);
  line->setKeyWordTextArray({std::to_string(number("sortes")), done, allowed},
                            Font::systemFont(18), kResultOrange);
}

void QXExamResultViewController::viewDidLoad() {
  // Goes straight to QXViewController, passing over any viewDidLoad of
  // QXIntrodocutionViewController, although viewDidAppear does call that class.
  QXViewController::viewDidLoad();
  nowScore = 0;
  view()->setBackgroundColor(Color::whiteColor());
  const bool pad = Device::isPad();
  const double W = pad ? 1024 : 320;
  // The width less a margin of 20 on both sides: 320 gives 280, 1024 gives 984.
  const double full = pad ? 984 : 280;
  const double centreX = pad ? 512 : 160;
  // On an iPad the ring follows the labels' centre so the number stands inside it.
  const double ringX = pad ? 511 : 159;

  mScrollView = View::make<ScrollView>(Rect(0, 0, W, (pad ? 768 : tool::screenHeight()) - 64));
  mScrollView->setBackgroundColor(Color::rgb255(236, 236, 236));
  view()->addSubview(mScrollView);

  auto titleRow = View::make<Label>(Rect(20, 10, full, 30));
  titleRow->setFont(Font::systemFont(16));
  titleRow->setText(item("title"));
  mScrollView->addSubview(titleRow);

  observations_.add("examback", [this](const qx::Notification& n) { examback(n); });
  observations_.add("completeexam", [this](const qx::Notification& n) { completeexam(n); });

  // Minutes to seconds, the unit examback later stores here: 90 becomes 5400.
  nLastTime = number("duration") * 60;
  nCurindex = number("index");

  // The ranking and main buttons take the introduction page's actions.
  auto rankBox = View::make<View>(Rect(0, 0, 45, 44));
  rankBox->setBackgroundColor(Color::clear());
  rankButton = View::make<Button>(Rect(0, 0, 45, 44));
  rankButton->setTitle(qx::LocalizedString("examrank"));
  rankButton->setTitleColor(Color::rgb255(200, 20, 46));
  rankButton->setTitleColor(Color::lightGray(), StateHighlighted);
  // An unmarked exam has no ranking to open.
  rankButton->setHidden(number("sortes") == -1);
  rankButton->addTarget(this, TouchUpInside, [this](Control& c) { gotoRank(&c); });
  rankBox->addSubview(rankButton);
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(rankBox));

  auto attempts = View::make<QXLabel>(Rect(20, 290, full, 20));
  attempts->setTag(kAttemptsTag);
  attempts->setTextAlignment(TextAlignment::Center);
  mScrollView->addSubview(attempts);
  // The label must already be in the scroll view, where writeAttempts looks it up by tag.
  writeAttempts();

  setTitle(qx::LocalizedString("exam") + qx::LocalizedString("detail"));
  if (titleLabel) titleLabel->setText(title());

  // Detail rows: two columns; a row too wide for its column takes a line of its own.
  struct Row { const char* label; std::string value; };
  // The order matters: the index gives the row its tag and its column, and rows 0 and 1 have
  // placement rules of their own.
  const Row rows[6] = {
      {"category", item("category")},
      {"releasedate", item("pubdate")},
      {"questioncount", item("questioncount")},
      {"duration", item("duration") + qx::LocalizedString("minutes")},
      {"totalscore", item("fullmark") + qx::LocalizedString("score")},
      {"passscore", item("passmark") + qx::LocalizedString("score")},
  };
  const Font f14 = Font::systemFont(14);
  // `y` is where the next row starts, `bottom` where the last one ended. With a short category the
  // pairs sit at 320, 350 and 380 and end at 400. With a long one the category takes 320, the date
  // 350, and the other pairs 380 and 410, ending at 430.
  double y = 320, bottom = 320;
  for (int i = 0; i < 6; ++i) {
    const std::string text = qx::LocalizedString(rows[i].label) + ":  " + rows[i].value;
    auto row = View::make<QXLabel>(Rect(20, y, 140, 20));
    row->setTag(kFirstRowTag + i);
    row->setText(text, f14, kResultGrey);
    row->setKeyWordTextArray({rows[i].value}, f14, Color::rgb255(47, 47, 47));
    if (i == 0) {
      row->setFrame(Rect(20, y, full, 20));
      bottom = y + 20;
      // Measured against the 140-point column, although the row itself gets the full width. If the
      // text fits, `y` stays and the date goes beside it.
      const bool fits = f14.sizeOf(text, Size(full, 0)).width <= 140;
      if (!fits) y = bottom + 10;  // the date goes below, on its own line
    } else if (i == 1 && y > 320) {
      row->setFrame(Rect(20, y, full, 20));
      bottom = y + 20;
      y = bottom + 10;
    } else if (i % 2 == 1) {
      // Odd rows fill the right column and close the line; even rows leave `y` alone so that their
      // partner lands beside them.
      row->setFrame(Rect(160, y, 140, 20));
      bottom = y + 20;
      y = bottom + 10;
    } else {
      row->setFrame(Rect(20, y, 140, 20));
      bottom = y + 20;
    }
    mScrollView->addSubview(row);
    mScrollView->setContentSize(Size(W, bottom));
  }

  auto desc = View::make<Label>();
  desc->setTag(kDescriptionTag);
  desc->setFont(f14);
  desc->setTextColor(kResultGrey);
  desc->setLineBreakMode(LineBreakMode::WordWrap);
  desc->setNumberOfLines(0);
  desc->setText(item("desc").empty() ? "" : "简介: " + item("desc"));
  // Without a description the label stays in place, tagged but with no height.
  const double descH = desc->text().empty() ? 0 : f14.sizeOf(desc->text(), Size(full, 0)).height;
  desc->setFrame(Rect(20, bottom + 10, full, descH));
  mScrollView->addSubview(desc);
  const double rowsBottom = bottom + 10 + descH;

  // The button keeps its place unless the rows reach it; then it goes 20 points below them.
  const double buttonY = rowsBottom > 440 ? rowsBottom + 20 : 440;
  auto start = View::make<Button>(Rect(20, buttonY, full, 46));
  start->setTag(kMainButtonTag);
  start->setBackgroundImage(Image::named("introductionstart_n"));
  start->setBackgroundImage(Image::named("introductionstart_p"), StateHighlighted);
  start->setTitle(mainButtonText());
  start->setTitleColor(Color::whiteColor());
  start->setTitleColor(Color::rgb255(162, 241, 146), StateDisabled);
  start->addTarget(this, TouchUpInside, [this](Control& c) { startBtnPressed(&c); });
  mScrollView->addSubview(start);

  // Half of 235 is taken off so the circle is centred on (ringX, 162). The order of adding counts:
  // ring over this image, centre disc over the ring, and the labels last so they stay readable.
  auto bottomImage = View::make<ImageView>(Rect(ringX - 117.5, 162 - 117.5, 235, 235));
  bottomImage->setImage(Image::named("circleBottom"));
  mScrollView->addSubview(bottomImage);
  progressLayer = View::make<RingView>(Rect(ringX - 118, 45, 235, 235));
  progressLayer->setImage(Image::named("gradientCircle"));
  progressLayer->setStrokeEnd(0);
  mScrollView->addSubview(progressLayer);

  mScrollView->setContentSize(Size(W, buttonY + 46 + 20));
  // A completed exam whose answers may not be seen leaves the button nothing to open. It is
  // hidden, not removed, so lookups by tag still find it, and the content ends below the divider:
  // 461 instead of 506 for a button at 440.
  if (item("viewanswer") == "0" && item("complete") == "1") {
    start->setHidden(true);
    auto divider = View::make<View>(Rect(20, buttonY, 280, 1));
    divider->setBackgroundColor(Color::rgb255(216, 216, 216));
    mScrollView->addSubview(divider);
    mScrollView->setContentSize(Size(W, buttonY + 1 + 20));
  }

  auto centre = View::make<ImageView>(Rect(ringX - 89, 162 - 89, 178, 178));
  centre->setImage(Image::named("circleCenter"));
  mScrollView->addSubview(centre);
  auto got = View::make<Label>(Rect(centreX - 20, 120, 40, 20));
  got->setText(qx::LocalizedString("getscore"));
  got->setTextAlignment(TextAlignment::Center);
  got->setTextColor(Color::gray());
  mScrollView->addSubview(got);
  scores = View::make<Label>(Rect(centreX - 50, 160, 100, 30));
  scores->setTextAlignment(TextAlignment::Center);
  scores->setFont(Font::boldSystemFont(30));
  scores->setTextColor(Color::black());
  scores->setBackgroundColor(Color::clear());
  // viewDidAppear returns early on a negative score, so the unmarked text stays.
  scores->setText(number("sortes") == -1 ? "未阅卷" : "0");
  mScrollView->addSubview(scores);
  auto fullLabel = View::make<Label>(Rect(centreX - 100, 200, 200, 30));
  fullLabel->setTextAlignment(TextAlignment::Center);
  fullLabel->setTextColor(Color::gray());
  fullLabel->setText(qx::LocalizedString("fullmark") + "  " + item("fullmark"));
  mScrollView->addSubview(fullLabel);
}

void QXExamResultViewController::viewDidAppear(bool animated) {
  QXIntrodocutionViewController::viewDidAppear(animated);
  const float score = static_cast<float>(number("sortes"));
  const float full = static_cast<float>(number("fullmark"));
  if (score < 0) return;
  // Also catches a missing full mark, which reads as 0 and would otherwise be a divisor below.
  if (!(full > 0)) {
    // No share of nothing: the score at once, no arc, no timer.
    nowScore = score;
    scores->setText(std::to_string(static_cast<int>(std::floor(score))));
    return;
  }
  // The page came back after the count had finished, or the score is 0: the arc is set directly
  // and nothing is counted again.
  if (nowScore >= score) {
    progressLayer->setStrokeEnd(score / full);
    return;
  }
  // The count goes on while the page is covered; a second timer would double its speed.
  if (!timer) {
    // Paced so that a full score takes three seconds: out of 100, one point every 0.03 seconds,
    // and a score of 60 is reached after 1.8.
    const double period = score > 0 ? 3.0 / full : 0.1;
    timer = qx::RunLoop::Main().AddTimer(period, [this] { scoresChangeAnimate(); }, period);
  }
}

void QXExamResultViewController::scoresChangeAnimate() {
  const float score = static_cast<float>(number("sortes"));
  const float full = static_cast<float>(number("fullmark"));
  // The end is noticed one tick late: a score of 2 steps on two ticks and cancels on the third.
  // Clearing `timer` shows viewDidAppear that no count is running.
  if (nowScore >= score) {
    if (timer) qx::RunLoop::Main().CancelTimer(timer);
    timer = 0;
    return;
  }
  nowScore += 1;
  scores->setText(std::to_string(static_cast<int>(std::floor(nowScore))));
  // The arc is the share of the full mark, not of the score: 60 out of 100 stops at 0.6.
  if (full > 0) progressLayer->setStrokeEnd(std::min(nowScore, score) / full);
}

void QXExamResultViewController::examback(const qx::Notification& n) {
  if (auto* b = dynamic_cast<Button*>(mScrollView->viewWithTag(kMainButtonTag)))
    b->setTitle(qx::LocalizedString("continue") + qx::LocalizedString("exam"));
  // A key missing from the notification counts as 0, as in number().
  auto get = [&](const char* k) {
    auto it = n.userInfo.find(k);
    return it == n.userInfo.end() ? 0 : std::atoi(it->second.c_str());
  };
  nLastTime = get("remaintime");
  nCurindex = get("index");
}

// The answering screen posts this from judgeBack before it pops back. The button and the attempts
// line change in place, without building the page again.
void QXExamResultViewController::completeexam(const qx::Notification&) {
  auto* b = dynamic_cast<Button*>(mScrollView->viewWithTag(kMainButtonTag));
  if (b) b->setTitle(qx::LocalizedString("see_answer"));
  itemDic["complete"] = "1";
  // The new attempt is added to the local copy, so "2" becomes "3". This has to come before
  // writeAttempts, which reads it.
  itemDic["completecount"] = std::to_string(number("completecount") + 1);
  if (b && item("viewanswer") == "0") {
    b->setHidden(true);
    // Takes the hidden button's own position, which depends on how long the rows were.
    auto divider = View::make<View>(Rect(20, b->frame().origin.y, 280, 1));
    divider->setBackgroundColor(Color::rgb255(216, 216, 216));
    mScrollView->addSubview(divider);
  }
  writeAttempts();
}
