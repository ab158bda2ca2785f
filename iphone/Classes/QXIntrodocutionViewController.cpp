// The introduction page. Layout is measured top down: every row is placed below the content
// height so far, and the content size follows each row. Texts come from the localized table
// and are filled here in order ("%@", "%d" and "%i" alike), since the values are already
// strings. The exam's remaining time comes from the list record when the page has one and
// from the dictionary's "remaintime" otherwise, so an unfinished exam opened without a list
// keeps its time.
#include "iphone/Classes/QXIntrodocutionViewController.h"

#include <cstdlib>
#include <vector>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXExamControl.h"
#include "iphone/Classes/QXExamInfoControl.h"
#include "iphone/Classes/QXExamRankViewController.h"
#include "iphone/Classes/QXSurveyControl.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "libs/business_model/assessment/qxexercise.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/scrollview.h"

using namespace qx::ui;

namespace {

/// Fills "%@", "%d" and "%i" of a localized format in order.
std::string IntroFill(std::string format, const std::vector<std::string>& args) {
  // The search resumes behind the text just inserted, so a value that itself contains a
  // placeholder is not filled again. "%@: %@" with "a%d" and "b" first becomes "a%d: %@" with from
  // at 3, and then "a%d: b".
  size_t from = 0;
  for (const std::string& a : args) {
    size_t at = from;
    while ((at = format.find('%', at)) != std::string::npos && at + 1 < format.size()) {
      const char c = format[at + 1];
      if (c == '@' || c == 'd' || c == 'i') break;
      // Any other pair, "%%" for example, is stepped over as a whole and stays in the text as
      // written.
      at += 2;
    }
    // Values without a placeholder left are dropped; placeholders without a value stay as they
    // are.
    if (at == std::string::npos || at + 1 >= format.size()) break;
    format.replace(at, 2, a);
    from = at + a.size();
  }
  return format;
}

/// Characters (not bytes) of a UTF-8 text: highlight ranges count characters.
size_t Chars(const std::string& s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "简介" is six bytes but
  // counts as 2.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string D(long long v) { return std::to_string(v); }

const Color kTextGrey = Color::rgb255(127, 127, 127);
const Color kFigureOrange = Color::rgb255(254, 136, 63);
const Color kValueGrey = Color::rgb255(47, 47, 47);
const Color kBarRed = Color::rgb255(200, 20, 46);
const Color kLineGrey = Color::rgb255(216, 216, 216);
const Color kDisabledGreen = Color::rgb255(162, 241, 146);

// On systems before 7 the bar buttons get a separator image of their own.
bool BeforeSeven() { return Device::systemVersionNumber() < 7; }

/// The clear 45 x 44 bar container with a red titled button.
std::shared_ptr<View> BarButton(const std::string& title, Control::Action action) {
  auto box = View::make<View>(Rect(0, 0, 45, 44));
  box->setBackgroundColor(Color::clear());
  auto b = View::make<Button>(Rect(0, 0, 45, 44));
  b->setTitle(title);
  b->setTitleColor(kBarRed);
  b->addAction(TouchUpInside, std::move(action));
  box->addSubview(b);
  return box;
}

}  // namespace

// ---- Dictionaries.

QXIntrodocutionViewController::ItemDic QXIntrodocutionViewController::ExamDictionary(
    const TExamListItem& e) {
  // The values are kept as strings, and number() turns them back where a figure is needed. The
  // completed count is derived: 3 required and 1 not completed gives "2". The subtraction is done
  // in long long so that it can't overflow an int.
  return {{"type", "exam"},
          {"title", e.title},
          {"sortes", D(e.testscores)},
          {"id", e.id},
          {"desc", e.desc},
          {"category", e.category},
          {"pubdate", e.pubdate},
          {"requirecount", D(e.requirecount)},
          {"completecount", D(static_cast<long long>(e.requirecount) - e.uncompletecount)},
          {"questioncount", D(e.questioncount)},
          {"duration", D(e.duration)},
          {"remaintime", D(e.remaintime)},
          {"fullmark", D(e.fullmark)},
          {"passmark", D(e.passmark)},
          {"rank", e.rankurl},
          {"complete", D(e.iscomplete)},
          {"viewanswer", D(e.viewanswer)}};
}

// "totalcount" holds the question count and "completecount" the answered ones, so 50 questions
// with 20 open give "30". refreshExerciseList later works out the same figure again from a fresh
// record.
QXIntrodocutionViewController::ItemDic QXIntrodocutionViewController::PracticeDictionary(
    const TExerciseListItem& x) {
  return {{"type", "practice"},
          {"title", x.title},
          {"id", x.id},
          {"desc", x.desc},
          {"category", x.category},
          {"pubdate", x.pubdate},
          {"totalcount", D(x.questioncount)},
          {"completecount", D(static_cast<long long>(x.questioncount) - x.uncompletecount)},
          {"completeuser", D(x.usercompletecount)}};
}

// In a survey "requirecount" is the number of people invited, not a number of attempts as in an
// exam.
QXIntrodocutionViewController::ItemDic QXIntrodocutionViewController::SurveyDictionary(
    const TSurveyListItem& s) {
  return {{"type", "survey"},
          {"title", s.title},
          {"id", s.id},
          {"desc", s.desc},
          {"expiredate", s.expiredate},
          {"requirecount", D(s.invitecount)},
          {"completecount", D(s.completecount)}};
}

// ---- The page.

QXIntrodocutionViewController::QXIntrodocutionViewController() = default;

// The observers' callbacks hold a bare `this`, so they are dropped before anything else of the
// page goes.
QXIntrodocutionViewController::~QXIntrodocutionViewController() { observations_.clear(); }

// This form does not own the list: the caller must keep it alive as long as the page may use it.
// Any list held from an earlier call is let go.
void QXIntrodocutionViewController::setHanlder(QXExamList* handler, int row) {
  examListRef_.reset();
  m_pExamList = handler;
  nRow = row;
}

// Here the page shares ownership, and m_pExamList is just a view of examListRef_. The two must be
// changed together.
void QXIntrodocutionViewController::setHanlder(std::shared_ptr<QXExamList> handler, int row) {
  examListRef_ = std::move(handler);
  m_pExamList = examListRef_.get();
  nRow = row;
}

// The row is not set here; refreshExerciseList uses nRow to find its record in this list.
void QXIntrodocutionViewController::setExerciseList(std::shared_ptr<QXExerciseList> list) {
  exerciseListRef_ = std::move(list);
  m_pExerciseList = exerciseListRef_.get();
}

// A missing key reads as an empty string, so callers need not test for it, but they can't tell it
// from an empty value either.
std::string QXIntrodocutionViewController::item(const char* key) const {
  auto it = itemDic.find(key);
  return it == itemDic.end() ? "" : it->second;
}

// A missing or non-numeric value becomes 0.
int QXIntrodocutionViewController::number(const char* key) const {
  return std::atoi(item(key).c_str());
}

double QXIntrodocutionViewController::pageWidth() const { return Device::isPad() ? 1024 : 320; }

// The whole page is built from itemDic, which must be filled before the view loads. "type" picks
// the rows, the captions and the notifications listened to.
void QXIntrodocutionViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  // The practice branch below asks this object for the wrong and right counts, so it has to exist
  // first.
  m_pExercise = std::make_unique<QXExercise>();
  const double W = pageWidth();
  const double full = W - 40;
  const double H = Device::isPad() ? 768 : tool::screenHeight();
  const Font f14 = Font::systemFont(14);

  mScrollView = View::make<ScrollView>(Rect(0, 0, W, H - 64));
  mScrollView->setBackgroundColor(Color::whiteColor());
  view()->addSubview(mScrollView);

  auto titleRow = View::make<Label>(Rect(20, 20, full, 30));
  titleRow->setFont(Font::systemFont(20));
  titleRow->setText(item("title"));
  mScrollView->addSubview(titleRow);
  mScrollView->setContentSize(Size(W, titleRow->frame().maxY()));

  const std::string type = item("type");
  std::string caption, pageTitle;
  if (type == "practice") {
    observations_.add("continuepractice",
                      [this](const qx::Notification& n) { continuePractice(&n); });
    // The record is read again before any label is written, since the answered count, the rate and
    // the button's caption all depend on "completecount".
    refreshExerciseList();
    refreshWrongCount(nullptr);
    observations_.add("refreshwrongcount",
                      [this](const qx::Notification& n) { refreshWrongCount(&n); });

    auto answered = View::make<QXLabel>(Rect(20, 60, 90, 20));
    // The label is found again by its tag, so it must have the tag and be in the scroll view
    // before writeAnsweredLabel runs.
    answered->setTag(kAnsweredTag);
    mScrollView->addSubview(answered);
    writeAnsweredLabel();

    auto rate = View::make<QXLabel>();
    rate->setTag(kRateTag);
    mScrollView->addSubview(rate);
    writeRateLabel(m_pExercise->GetRightCount(item("id").c_str()), false);

    caption = qx::LocalizedString(number("completecount") != 0 ? "continue" : "start") +
              qx::LocalizedString("exam_exercise");
    pageTitle = qx::LocalizedString("exam_exercise") + qx::LocalizedString("detail");
  } else if (type == "exam") {
    observations_.add("examback", [this](const qx::Notification& n) { examback(n); });
    observations_.add("completeexam", [this](const qx::Notification& n) { completeexam(n); });
    // The duration is in minutes and the remaining time in seconds. With a duration of 30 the
    // limit is 1800: 1800 seconds left means the exam has not begun and the caption says start,
    // while 1200 says continue.
    if (item("complete") == "1") caption = qx::LocalizedString("see_answer");
    else if (number("remaintime") >= number("duration") * 60)
      caption = qx::LocalizedString("start") + qx::LocalizedString("exam");
    else caption = qx::LocalizedString("continue") + qx::LocalizedString("exam");
    // Without a list record the dictionary carries the time left, as the lists keep it.
    nLastTime = itemDic.count("remaintime") ? number("remaintime") : number("duration") * 60;
    // ExamDictionary writes no "index", so a page opened from it begins at 0 until examback brings
    // a position.
    nCurindex = number("index");
    pageTitle = qx::LocalizedString("exam") + qx::LocalizedString("detail");

    auto box = BarButton(qx::LocalizedString("examrank"), [this](Control& c) { gotoRank(&c); });
    if (BeforeSeven()) {
      auto sep = View::make<ImageView>(Rect(0, 0, 2, 44));
      sep->setImage(Image::named("navsep"));
      // Index 0 puts the separator beneath the button.
      box->insertSubview(sep, 0);
    }
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(box));

    auto count = View::make<QXLabel>(Rect(20, 60, full, 20));
    count->setTag(kExamCountTag);
    mScrollView->addSubview(count);
    writeExamCountLabel();
  } else if (type == "survey") {
    pageTitle = qx::LocalizedString("survey") + qx::LocalizedString("detail");
    caption = qx::LocalizedString("start");
    const std::string req = item("requirecount"), done = item("completecount");
    auto line = View::make<QXLabel>(Rect(20, 60, full, 20));
    line->setText(IntroFill(qx::LocalizedString("survey_invite_info"), {req, done}), f14,
                  kTextGrey);
    // The highlighted figure follows the invited count, so its start moves with that number's
    // length. For "120" and "45" the range starts at 10 and is 2 long. The 7 stands for the fixed
    // characters ahead of the second figure, so a changed localized text needs a changed offset.
    line->setKeyWordRange({Chars(req) + 7, Chars(done)}, f14, kFigureOrange);
    mScrollView->addSubview(line);
  }
  setTitle(pageTitle);
  if (titleLabel) titleLabel->setText(pageTitle);

  // The button's place is fixed at 100 to 146, and the rows below start at 170.
  auto start = View::make<Button>(Rect(20, 100, full, 46));
  start->setTag(kStartTag);
  start->setBackgroundImage(Image::named("introductionstart_n"));
  start->setBackgroundImage(Image::named("introductionstart_p"), StateHighlighted);
  start->setTitle(caption);
  start->setTitleColor(Color::whiteColor());
  start->setTitleColor(kDisabledGreen, StateDisabled);
  start->titleLabel()->setFont(Font::systemFont(18));
  start->addAction(TouchUpInside, [this](Control& c) { startBtnPressed(&c); });
  mScrollView->addSubview(start);
  mScrollView->setContentSize(Size(W, start->frame().maxY()));

  double d = 0;
  // A completed exam whose answers can't be viewed has nothing to start. The values are compared
  // as text, so a missing "viewanswer" does not hide the button.
  if (type == "exam" && item("viewanswer") == "0" && item("complete") == "1") {
    hideStartForCompletedExam();
    // The rows placed below add d to their fixed positions and so close the gap left by the
    // button.
    d = -kHiddenStartShift;
  }

  if (type == "exam" || type == "practice") {
    const std::string category = item("category");
    auto cat = View::make<QXLabel>(Rect(20, 170 + d, full, 20));
    cat->setTag(kCategoryTag);
    const std::string catText = IntroFill("%@: %@", {qx::LocalizedString("category"), category});
    cat->setText(catText, f14, kTextGrey);
    cat->setKeyWordTextArray({category}, f14, kValueGrey);
    mScrollView->addSubview(cat);
    // The measured width of the category text decides where the date goes: beside it if it fits in
    // kCategoryRowWidth, otherwise on a line of its own 30 lower.
    const double c = f14.sizeOf(catText, Size(full, 0)).width;

    const std::string pub = item("pubdate");
    const std::string pubText = IntroFill("%@: %@", {qx::LocalizedString("releasedate"), pub});
    auto date = View::make<QXLabel>();
    // The tags from kCategoryTag upwards are consecutive so that refreshFrameLabel can move these
    // rows in one loop. A new row here needs a tag within that range.
    date->setTag(kCategoryTag + 1);
    date->setText(pubText, f14, kTextGrey);
    date->setKeyWordTextArray({pub}, f14, kValueGrey);
    if (c > kCategoryRowWidth) {
      date->setFrame(Rect(20, 200 + d, full, 20));
      mScrollView->setContentSize(Size(W, date->frame().maxY()));
    } else {
      if (type == "practice") {
        // In a practice the date ends at x = 300, so a text 130 wide starts at 170. The shift d is
        // left out because it is 0 for anything but an exam.
        const double w = f14.sizeOf(pubText, Size(kCategoryRowWidth, 0)).width;
        date->setFrame(Rect(300 - w, 170, w, 20));
      } else {
        date->setFrame(Rect(160, 170 + d, kCategoryRowWidth, 20));
      }
      // The date shares the category's line, so the bottom of either one ends the content.
      mScrollView->setContentSize(Size(W, cat->frame().maxY()));
    }
    mScrollView->addSubview(date);

    if (type == "exam") {
      // Besides its text, a cell keeps the value apart, unit included, because the highlight looks
      // for that exact piece of the text.
      struct Cell { int tag; double x; std::string text; std::string value; };
      const Cell rows[2][2] = {
          {{kCategoryTag + 2, 20,
            IntroFill("%@: %@", {qx::LocalizedString("questioncount"), item("questioncount")}),
            item("questioncount")},
           {kCategoryTag + 3, 160,
            IntroFill("%@: %@%@", {qx::LocalizedString("duration"), item("duration"),
                                   qx::LocalizedString("minutes")}),
            item("duration") + qx::LocalizedString("minutes")}},
          {{kCategoryTag + 4, 20,
            IntroFill("%@: %@%@", {qx::LocalizedString("totalscore"), item("fullmark"),
                                   qx::LocalizedString("score")}),
            item("fullmark") + qx::LocalizedString("score")},
           {kCategoryTag + 5, 160,
            IntroFill("%@: %@%@", {qx::LocalizedString("passscore"), item("passmark"),
                                   qx::LocalizedString("score")}),
            item("passmark") + qx::LocalizedString("score")}},
      };
      for (const auto& row : rows) {
        // The height is read once per row so that both cells stand on the same line. From a
        // content height of 190 the first row is placed at 200 and ends the content at 220; the
        // second goes to 230 and ends it at 250.
        const double h = mScrollView->contentSize().height;
        for (const Cell& cell : row) {
          auto l = View::make<QXLabel>(Rect(cell.x, h + 10, kCategoryRowWidth, 20));
          l->setTag(cell.tag);
          l->setText(cell.text, f14, kTextGrey);
          l->setKeyWordTextArray({cell.value}, f14, kValueGrey);
          mScrollView->addSubview(l);
        }
        mScrollView->setContentSize(Size(W, h + 30));
      }
    }
  }

  if (type == "survey") {
    // A survey has no category row, so its deadline takes that place.
    auto deadline = View::make<QXLabel>(Rect(20, 170, full, 20));
    deadline->setText(IntroFill(qx::LocalizedString("deadline"), {item("expiredate")}), f14,
                      kTextGrey);
    mScrollView->addSubview(deadline);
    mScrollView->setContentSize(Size(W, deadline->frame().maxY()));
  }

  auto desc = View::make<Label>();
  // This tag closes the range that refreshFrameLabel walks, so it has to be higher than the tags
  // of the rows above.
  desc->setTag(kDescriptionTag);
  desc->setFont(f14);
  desc->setTextColor(kTextGrey);
  desc->setLineBreakMode(LineBreakMode::WordWrap);
  desc->setNumberOfLines(0);
  desc->setText(item("desc").empty() ? "" : IntroFill("简介: %@", {item("desc")}));
  // The text is measured at the same width the label gets, so the wrapped lines fit its frame. An
  // empty description is not measured and takes no height.
  const double t = desc->text().empty() ? 0 : f14.sizeOf(desc->text(), Size(full, 0)).height;
  const double h = mScrollView->contentSize().height;
  desc->setFrame(Rect(20, h + 10, full, t));
  mScrollView->addSubview(desc);
  // A margin of 10 is kept above and below the text: with 250 used so far and a text 34 high, the
  // label starts at 260 and the content ends at 304.
  mScrollView->setContentSize(Size(W, h + 10 + t + 10));
}

// The label is looked up by tag at each call, so this can run when the page is built and again
// after practice. It does nothing before the view has loaded or on a page of another type.
void QXIntrodocutionViewController::writeAnsweredLabel() {
  auto* l = dynamic_cast<QXLabel*>(mScrollView ? mScrollView->viewWithTag(kAnsweredTag) : nullptr);
  if (!l) return;
  const Font f14 = Font::systemFont(14);
  l->setText(
      IntroFill(qx::LocalizedString("have_answer"), {item("completecount"), item("totalcount")}),
      f14, kTextGrey);
  l->setKeyWordTextArray({item("completecount")}, f14, kFigureOrange);
}

void QXIntrodocutionViewController::writeRateLabel(int right, bool wholeRateHighlighted) {
  auto* l = dynamic_cast<QXLabel*>(mScrollView ? mScrollView->viewWithTag(kRateTag) : nullptr);
  if (!l) return;
  const Font f14 = Font::systemFont(14);
  // With nothing answered the rate is "0%", which also avoids a division by zero. Otherwise the
  // fraction is cut off: 2 right out of 3 gives 200 / 3, shown as "66%".
  const int done = number("completecount");
  // An integer percentage: formatted as one, never through a floating-point format.
  const std::string rate = done < 1 ? "0%" : D(static_cast<long long>(right) * 100 / done) + "%";
  const std::string text = IntroFill(qx::LocalizedString("correct_rate"), {rate});
  l->setText(text, f14, kTextGrey);
  // Either the whole rate is coloured, sign included, or the digits alone. For "66%" the second
  // form gives a range of 2 characters from position 3, which relies on the localized text having
  // three characters before the rate.
  if (wholeRateHighlighted) l->setKeyWordTextArray({rate}, f14, kFigureOrange);
  else l->setKeyWordRange({3, Chars(rate) - 1}, f14, kFigureOrange);
  const Size s = f14.sizeOf(text, Size(90, 0));
  l->setFrame(Rect(0, 0, s.width, 20));
  // The centre is set after the frame because it keeps the size and moves the origin. A height of
  // 20 around y = 70 puts the label at 60 to 80, level with the answered count.
  l->setCenter(Point(pageWidth() / 2, 70));
}

void QXIntrodocutionViewController::writeExamCountLabel() {
  auto* l = dynamic_cast<QXLabel*>(mScrollView ? mScrollView->viewWithTag(kExamCountTag) : nullptr);
  if (!l) return;
  const Font f14 = Font::systemFont(14);
  // Going through number() makes a missing count show as 0 instead of leaving a gap in the
  // sentence.
  const std::string done = D(number("completecount")), allowed = D(number("requirecount"));
  l->setText(IntroFill(qx::LocalizedString("exam_examlist_detail1"), {done, allowed}), f14,
             kTextGrey);
  l->setKeyWordTextArray({done, allowed}, f14, kFigureOrange);
}

void QXIntrodocutionViewController::hideStartForCompletedExam() {
  // The scroll view is used unchecked: viewDidLoad has already built it, and completeexam has
  // already found the button in it.
  auto* start = dynamic_cast<Button*>(mScrollView->viewWithTag(kStartTag));
  if (!start) return;
  // The button is hidden, not removed, so it can still be found by its tag. completeexam relies on
  // that to see whether this has been done.
  start->setHidden(true);
  auto line = View::make<View>(Rect(20, 100, 280, 1));  // 280 on an iPad too
  line->setBackgroundColor(kLineGrey);
  mScrollView->addSubview(line);
  mScrollView->setContentSize(Size(pageWidth(), start->frame().maxY() - kHiddenStartShift));
}

void QXIntrodocutionViewController::refreshExerciseList() {
  // Without a list, or with a row the list doesn't have, the dictionary's figures stay as they
  // were.
  if (!m_pExerciseList) return;
  TExerciseListItem record;
  if (!m_pExerciseList->GetItem(nRow, record)) return;
  m_pExerciseList->Refresh(record);
  nCurindex = record.curindex;
  // The answered count is derived from the total in the dictionary: 50 questions with 12 open give
  // "38".
  itemDic["completecount"] = D(static_cast<long long>(number("totalcount")) - record.uncompletecount);
}

// If the page is in no navigation controller, nothing is shown and the new screen is released when
// the caller returns.
void QXIntrodocutionViewController::push(const std::shared_ptr<ViewController>& vc) {
  if (NavigationController* nav = navigationController()) nav->pushViewController(vc, true);
}

void QXIntrodocutionViewController::startBtnPressed(Control*) {
  const std::string type = item("type");
  if (type == "practice") {
    // A practice without questions is stopped with a message before any screen is made.
    if (number("totalcount") < 1) {
      tool::ShowAlert(qx::LocalizedString("no_question"));
      return;
    }
    auto s = ViewController::make<QXExamInfoControl>();
    s->setTitle(item("title"));
    // The practice resumes at the position refreshExerciseList last read from the record.
    s->setNCurIndex(nCurindex);
    s->setNCompleteNum(number("completeuser"));
    s->setbtn(0);
    s->OpenSurvey("practice", item("id").c_str(), "start");
    push(s);
  } else if (type == "exam") {
    if (number("requirecount") < 0) {
      tool::ShowAlert(qx::LocalizedString("no_question"));
      return;
    }
    auto s = ViewController::make<QXExamInfoControl>();
    s->setTitle(item("title"));
    s->setbtn(1);
    TExamListItem record;
    // The list's record comes before the page's own values because examback writes the time and
    // position into it when there is a list. Without a record, nLastTime and nCurindex carry them.
    const bool listed = m_pExamList && m_pExamList->GetItem(nRow, record);
    std::string oper = "start";
    if (number("complete") == 1) {
      oper = "view";
      // Viewing a completed exam begins at position 0, whatever position was stored.
      s->setDuration(number("duration"), listed ? record.remaintime : nLastTime, 0);
    } else if (listed) {
      s->setDuration(number("duration"), record.remaintime, record.nindex);
    } else {
      s->setDuration(number("duration"), nLastTime, nCurindex);
    }
    s->OpenSurvey("exam", item("id").c_str(), oper);
    push(s);
  } else if (type == "survey") {
    auto s = ViewController::make<QXSurveyControl>();
    s->OpenSurvey(item("title"), item("id").c_str());
    push(s);
  }
}

void QXIntrodocutionViewController::gotoRank(Control*) {
  auto rank = ViewController::make<QXExamRankViewController>();
  rank->setTitle(qx::LocalizedString("viewrank"));
  rank->setStrURL(item("rank"));
  push(rank);
}

// The notification is not read, so viewDidLoad can pass null. The bar button is built anew at each
// call, which keeps an old badge from staying behind.
void QXIntrodocutionViewController::refreshWrongCount(const qx::Notification*) {
  auto box = BarButton(qx::LocalizedString("wrongquestion"), [this](Control& c) { gotoWrong(&c); });
  // gotoWrong relies on this stored count and does not ask again.
  nWrongCount = m_pExercise ? m_pExercise->GetWrongCountExcise(item("id").c_str()) : 0;
  if (nWrongCount > 0) {
    auto badge = View::make<ImageView>(Rect(27, 2, 20, 20));
    badge->setImage(Image::named("wrongTips"));
    auto n = View::make<Label>(Rect(0, 0, 20, 20));
    n->setBackgroundColor(Color::clear());
    n->setTextColor(Color::whiteColor());
    n->setText(D(nWrongCount));
    n->setTextAlignment(tool::TextAlignment(1));
    n->setFont(Font::systemFont(12));
    badge->addSubview(n);
    box->addSubview(badge);
  }
  if (BeforeSeven()) {
    auto sep = View::make<ImageView>(Rect(0, 0, 2, 44));
    sep->setImage(Image::named("navsep"));
    box->addSubview(sep);
  }
  // With no wrong answers the bar item is set to null, which takes away a button shown earlier.
  navigationItem().setRightBarButtonItem(
      nWrongCount >= 1 ? BarButtonItem::withCustomView(box) : nullptr);
}

void QXIntrodocutionViewController::gotoWrong(Control*) {
  if (nWrongCount <= 0) {
    tool::ShowAlert(qx::LocalizedString("no_question"));
    return;
  }
  auto s = ViewController::make<QXExamInfoControl>();
  s->setTitle(item("title"));
  s->setHidesBottomBarWhenPushed(true);
  // The wrong questions are gone through from the first one; the position kept in nCurindex
  // belongs to the full practice.
  s->setNCurIndex(0);
  s->setNCompleteNum(number("completeuser"));
  s->setbtn(0);
  s->OpenSurvey("wrong", item("id").c_str(), "start");
  push(s);
}

void QXIntrodocutionViewController::continuePractice(const qx::Notification*) {
  // The record must be read first: the caption and both labels below take their figures from the
  // dictionary it updates.
  refreshExerciseList();
  if (auto* start = dynamic_cast<Button*>(mScrollView ? mScrollView->viewWithTag(kStartTag) : nullptr))
    start->setTitle(qx::LocalizedString(number("completecount") == 0 ? "start" : "continue") +
                    qx::LocalizedString("exam_exercise"));
  writeAnsweredLabel();
  writeRateLabel(m_pExercise ? m_pExercise->GetRightCountExcise(item("id").c_str()) : 0, true);
}

void QXIntrodocutionViewController::examback(const qx::Notification& n) {
  if (auto* start = dynamic_cast<Button*>(mScrollView ? mScrollView->viewWithTag(kStartTag) : nullptr))
    start->setTitle(qx::LocalizedString("continue") + qx::LocalizedString("exam"));
  // A value missing from the notification reads as 0.
  auto get = [&](const char* k) {
    auto it = n.userInfo.find(k);
    return it == n.userInfo.end() ? 0 : std::atoi(it->second.c_str());
  };
  const int remain = get("remaintime"), index = get("index");
  // With a list, the time and position go into its record, where startBtnPressed looks first. The
  // page's own fields are used when it was opened without a list.
  if (m_pExamList) {
    TExamListItem record;
    if (m_pExamList->GetItem(nRow, record)) {
      record.remaintime = remain;
      record.nindex = index;
      m_pExamList->UpdateItem(record);
    }
    return;
  }
  nLastTime = remain;
  nCurindex = index;
}

void QXIntrodocutionViewController::completeexam(const qx::Notification&) {
  auto* start = dynamic_cast<Button*>(mScrollView ? mScrollView->viewWithTag(kStartTag) : nullptr);
  if (start) start->setTitle(qx::LocalizedString("see_answer"));
  // The dictionary is changed before the tests below and before the count label is written, as
  // both read it. One completed attempt becomes "2" on the next line.
  itemDic["complete"] = "1";
  itemDic["completecount"] = D(static_cast<long long>(number("completecount")) + 1);
  // The hidden button marks that the rows have already moved. Without this test a second
  // notification would draw another line and shift everything up again.
  if (start && item("viewanswer") == "0" && !start->isHidden()) {
    hideStartForCompletedExam();
    refreshFrameLabel();
  }
  writeExamCountLabel();
}

// The rows move up by the same amount viewDidLoad takes off when the exam was already completed on
// opening, so both ways lead to the same positions. A second call would move them again;
// completeexam guards against that.
void QXIntrodocutionViewController::refreshFrameLabel() {
  for (int tag = kCategoryTag; tag <= kDescriptionTag; ++tag) {
    View* v = view()->viewWithTag(tag);
    // Some tags in the range may belong to no view and are passed over.
    if (!v) continue;
    Rect f = v->frame();
    f.origin.y -= kHiddenStartShift;
    v->setFrame(f);
  }
}

void QXIntrodocutionViewController::gotoBack() {
  NavigationController* nav = navigationController();
  if (nav && item("type") != "survey") {
    std::vector<ViewControllerPtr> stack = nav->viewControllers();
    const size_t n = stack.size();
    // This applies when the page lies directly on the drawer, with no exam list between them. The
    // size is tested first because the next condition looks at the second to last entry.
    if (n >= 2 && stack[n - 1].get() == this &&
        dynamic_cast<DrawerController*>(stack[n - 2].get())) {
      auto tab = ViewController::make<QXExamControl>();
      tab->setTitle("测验");
      // The exam screen goes just under this page: drawer, page becomes drawer, exam screen, page.
      // The stack is replaced without animation before the step back, so the screen is in place by
      // then.
      stack.insert(stack.end() - 1, tab);
      nav->setViewControllers(stack, false);
    }
  }
  QXViewController::gotoBack();
}
