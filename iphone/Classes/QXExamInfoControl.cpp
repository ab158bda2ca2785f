// The answering screen's build, navigation, checking, saving and leaving. Every read of the
// answers goes through the handler, so a text still in the editor is stored first (the
// editor only hands its text over when editing ends), and the leaving steps run exactly once
// whether the back button or another pop takes the screen away.
#include "iphone/Classes/QXExamInfoControl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXCardViewController.h"
#include "iphone/Classes/QXExamControlDelegate.h"
#include "iphone/Classes/QXGuide.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXToolbarButton.h"
#include "libs/business_model/assessment/qxexam.h"
#include "libs/business_model/assessment/qxexercise.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

// Subtracted from Unix seconds by ReferenceNow. A wall time of 1700000000 becomes 721692800.
constexpr int64_t kReferenceDateOffset = 978307200;  // 2001-01-01 in Unix seconds

}  // namespace

// ---- Listeners -------------------------------------------------------------------------------

std::string QXExamInfoControl::LocalizedFormat(const char* key, const std::string& value) {
  // The strings table's one-argument formats take "%@" for text and "%d" for numbers.
  std::string out = qx::LocalizedString(key);
  // Text formats are tried before number formats, and one placeholder is replaced. Both
  // placeholders are two characters long, hence the fixed length in the replace. A string with
  // neither comes back unchanged and the value is dropped.
  size_t at = out.find("%@");
  if (at == std::string::npos) at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Takes back the "exam" mark that viewWillAppear sets. leave() calls it once, before the save.
void QXExamInfoControl::ClearExamDefaults() {
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  d.Remove("exam");
  d.SetString("OpenPush", "0");
  d.Synchronize();
}

// ---- Preparation -----------------------------------------------------------------------------

QXExamInfoControl::QXExamInfoControl() = default;

// The timer, the notification centre, the table and the text view may all outlive this object
// while holding a plain pointer to it or a callback that captures it. Each is detached here before
// the members go.
QXExamInfoControl::~QXExamInfoControl() {
  if (examTimer) qx::RunLoop::Main().CancelTimer(examTimer);
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (answerView) answerView->setTextViewDelegate(nullptr);
  if (TableViewList) {
    TableViewList->setDataSource(nullptr);
    TableViewList->setDelegate(nullptr);
  }
  // The handler goes first: its session is dropped before the listeners it points at.
  m_pExercise.reset();
}

// Only stores the values; the overload without arguments starts the run. viewDidLoad hands
// nCurIndex to the handler, so the opener has to call this before the view loads.
void QXExamInfoControl::setDuration(int minutes, int remainSeconds, int index) {
  nDuration = minutes;
  nExamRemainTime = remainSeconds;
  nCurIndex = index;
}

// Stores what viewDidLoad later uses to choose the handler and its request, so it must run before
// the view loads. A null id becomes an empty string, and a longer one is cut at 63 bytes plus the
// terminator.
void QXExamInfoControl::OpenSurvey(const std::string& mode, const char* surveyid,
                                   const std::string& oper) {
  m_model = mode;
  m_oper = oper;
  std::snprintf(m_surveyid, sizeof m_surveyid, "%s", surveyid ? surveyid : "");
}

// ---- Build -----------------------------------------------------------------------------------

void QXExamInfoControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  const double W = tool::screenWidth();
  const double H = tool::screenHeight();
  const bool seven = Device::systemVersionNumber() >= 7;

  // Stays false until a refresh finds at least one question. prevQ, nextQ and the restart in
  // viewWillAppear all depend on it.
  isDataReady = false;
  view()->setBackgroundColor(Color::rgb255(247, 247, 247));
  GuideDisplay = !QXGuide::isFirstTimeToDisplay(QXGuide::kExam);
  hit = false;

  // Right bar button: the card, or nothing while looking at a finished exam.
  auto container = View::make<View>(Rect(0, 0, 60, 44));
  container->setBackgroundColor(Color::clear());
  // The button is created in every mode, even where it ends up in no view, because the refresh
  // methods enable it without a null check.
  rightButton = View::make<Button>(Rect(3, 0, 55, 44));
  rightButton->setTitle(qx::LocalizedString(m_type == 1 ? "commitexam" : "answer_card"));
  rightButton->setTitleColor(Color::rgb255(200, 20, 46));
  rightButton->addTarget(this, TouchUpInside, [this](Control&) { Commit(); });
  // For "view" the container stays empty, so the bar item exists but offers nothing to touch.
  if (m_oper != "view") {
    if (seven) {
      rightButton->setFrame(Rect(0, 0, 55, 45));
      container->addSubview(rightButton);
    } else {
      container->addSubview(rightButton);
      container->addSubview(View::make<ImageView>(Image::named("navsep")));
      container->subviews().back()->setFrame(Rect(0, 0, 2, 44));
    }
  }
  // A wrong-question review gets no bar item at all, which is why later code tests
  // rightBarButtonItem() before enabling it.
  if (m_model != "wrong")
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(container));

  TableViewList = View::make<QXTableView>(Rect(0, 0, W, H - 64 - 44), TableViewStyle::Grouped);
  auto back = View::make<View>(TableViewList->bounds());
  back->setBackgroundColor(Color::rgb255(247, 247, 247));
  TableViewList->setBackgroundView(back);
  TableViewList->setBackgroundColor(Color::rgb255(247, 247, 247));
  TableViewList->setSeparatorStyle(TableViewSeparatorStyle::None);
  TableViewList->setDataSource(this);
  TableViewList->setDelegate(this);
  view()->addSubview(TableViewList);

  // With H at 568 the strip runs from 456 to 504 while the table ends at 460. It is added after
  // the table, so it lies on top where the two overlap by 4 points.
  toolbar = View::make<View>(Rect(0, H - 20 - 44 - 48, W, 48));
  toolbar->setContentMode(ContentMode::ScaleAspectFill);
  toolbarBackground = View::make<ImageView>(Image::named("bottombk1"));
  toolbarBackground->setFrame(seven ? Rect(0, 0, W, 48) : Rect(0, -3.5, W, 51.5));
  toolbar->addSubview(toolbarBackground);
  view()->addSubview(toolbar);

  prebtn = MakeToolbarButton(Rect(0, 0, 80, 44), "survey_prev", "pre_n", "pre_p");
  prebtn->addTarget(this, TouchUpInside, [this](Control&) { prevQ(); });
  nextbtn = MakeToolbarButton(Rect(0, 0, 100, 44), "survey_next", "next_n", "next_p");
  nextbtn->addTarget(this, TouchUpInside, [this](Control&) { nextQ(); });
  knowbtn = MakeToolbarButton(Rect(0, 0, 100, 44), "seeanswer", "answer_n", "answer_p");
  // The target is registered once and looks up m_knowAction at touch time. setAction can therefore
  // change what the button does without removing or adding targets.
  knowbtn->addTarget(this, TouchUpInside, [this](Control&) {
    switch (m_knowAction) {
      case KnowAction::kAnswer: btnanser(); break;
      case KnowAction::kAddWrong: addWrong(); break;
      case KnowAction::kKnow: btnknow(); break;
    }
  });
  m_knowAction = KnowAction::kAnswer;

  // Both listeners must exist before the handler is set up, since the handler is given plain
  // pointers to them while this screen keeps ownership.
  m_pUpdateListener = std::make_unique<Answer>();
  m_pSimpleListener = std::make_unique<QXExamInfoSimpleResultListener>();

  tool::ShowActivityIndicator(view());
  prebtn->setEnabled(true);
  nextbtn->setEnabled(true);
  // Toolbar and right button are out of reach while the questions load; UpdateView brings them
  // back. If loading fails they stay that way, and the user can only go back.
  toolbar->setHidden(true);
  if (auto& item = navigationItem().rightBarButtonItem()) item->setEnabled(false);
  rightButton->setEnabled(false);

  // One recognizer per direction, both ending in the same method, which reads the direction back
  // from the recognizer it receives.
  for (unsigned dir : {SwipeLeft, SwipeRight}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>(
        [this](GestureRecognizer& g) { reportHoriziontalSwipe(g); });
    swipe->setDirection(dir);
    TableViewList->addGestureRecognizer(swipe);
  }

  lbltimer = View::make<Label>(Rect(0, 0, 80, 30));
  lbltimer->setCenter(Point(W / 2 + 10, H - 90));
  lbltimer->setBackgroundColor(Color::clear());
  lbltimer->setTextColor(Color::rgb255(27, 109, 179));
  view()->addSubview(lbltimer);

  if (GuideDisplay) {
    QXAppShell* app = QXAppShell::Shared();
    if (app && app->guideWindow) {
      app->guideWindow->setWindowLevel(Window::kLevelStatusBar + 1);
      app->guideWindow->addSubview(QXGuide::generateGuideView(QXGuide::kExam));
      app->guideWindow->makeKeyAndVisible();
    } else {
      GuideDisplay = false;  // nothing would ever close it
    }
  }

  // Practice and review share one handler class and differ in the request they make. Listener and
  // user data are set before the request, so an answer can find its way back to this screen.
  if (m_model == "practice" || m_model == "wrong") {
    auto exercise = std::make_unique<QXExercise>();
    QXExercise* ex = exercise.get();
    m_pExercise = std::move(exercise);
    ex->SetUserData(this);
    ex->SetListener(m_pUpdateListener.get(), nullptr);
    // `ex` and m_pExercise are the same object; the typed pointer serves this block, and ownership
    // sits in the member.
    setToolbarItems({prebtn.get(), knowbtn.get(), nextbtn.get()});
    if (m_model == "practice") {
      ex->SetCurIndex(nCurIndex);
      ex->SetCompleteNumber(nCompleteNum);
      ex->GetExerciseQuestion(m_surveyid);
    } else {
      ex->GetWrongQuestion(m_surveyid);
      ex->SetCompleteNumber(nCompleteNum);
    }
  } else if (isExam()) {
    // The pause and continue notices concern the exam clock, so the other modes do not subscribe.
    // The destructor removes these observers together with the "gotoindex" one.
    qx::NotificationCenter& nc = qx::NotificationCenter::Default();
    nc.AddObserver(this, "ExamTimePause", [this](const qx::Notification&) { pauseExam(); });
    nc.AddObserver(this, "ExamTimeContinue", [this](const qx::Notification&) { continueExam(); });
    auto e = std::make_unique<QXExam>();
    // `exam` borrows the object that m_pExercise owns and gives access to the exam-specific calls.
    // It stays null in the other modes, so its uses sit behind an exam check.
    exam = e.get();
    m_pExercise = std::move(e);
    setHandlerListeners();
    exam->SetCurIndex(nCurIndex);
    // While an exam is being taken the toolbar has no answer button, so btnanser cannot be reached
    // from it. Looking at a finished exam adds the button.
    if (isStart()) {
      hit = false;
      setToolbarItems({prebtn.get(), nextbtn.get()});
      exam->StartExam(m_surveyid);
    } else {
      hit = true;
      setToolbarItems({prebtn.get(), knowbtn.get(), nextbtn.get()});
      exam->ViewExamQuestion(m_surveyid);
    }
  }

  // A review is drawn right after its request instead of waiting for onQuestions. With no
  // questions yet, UpdateView leaves isDataReady false and moving does nothing.
  if (m_model == "wrong") {
    UpdateView();
    tool::DisimissActivityIndicator();
  }

  qx::NotificationCenter::Default().AddObserver(
      this, "gotoindex", [this](const qx::Notification& n) { gotoIndex(n); });
}

// Called when an exam is set up and again when the screen reappears. The simple result listener is
// passed for exams only; practice and review register null in its place.
void QXExamInfoControl::setHandlerListeners() {
  if (!m_pExercise) return;
  m_pExercise->SetUserData(this);
  m_pExercise->SetListener(m_pUpdateListener.get(), isExam() ? m_pSimpleListener.get() : nullptr);
}

void QXExamInfoControl::setToolbarItems(std::initializer_list<ComplexButton*> items) {
  // All three are taken out first, so a button left out of the new list does not linger from an
  // earlier layout.
  for (ComplexButton* b : {prebtn.get(), knowbtn.get(), nextbtn.get()}) b->removeFromSuperview();
  const double W = toolbar->frame().width();
  std::vector<ComplexButton*> list(items);
  // The middle button is centred 10 points right of the true middle. With W at 320 and a button
  // 100 wide, the middle one starts at 120 and the last at 220. A single item goes to the left
  // edge.
  for (size_t i = 0; i < list.size(); ++i) {
    ComplexButton* b = list[i];
    Rect f = b->frame();
    // Flexible spaces between the items: first at the left edge, last at the right, the
    // middle one centred.
    if (i == 0) f.origin.x = 0;
    else if (i + 1 == list.size()) f.origin.x = W - f.width();
    else f.origin.x = W / 2 + 10 - f.width() / 2;
    f.origin.y = 2;
    b->setFrame(f);
    toolbar->addSubview(b->self());
  }
}

// The title is a strings-table key. Changing title, images and action in one call keeps the label
// and the effect of a touch from drifting apart.
void QXExamInfoControl::setAction(const char* title, KnowAction action,
                                  const char* normal, const char* pressed) {
  // One action at a time: a touch runs exactly what the title says.
  m_knowAction = action;
  knowbtn->setTitle(qx::LocalizedString(title));
  knowbtn->setImage(Image::named(normal));
  knowbtn->setImage(Image::named(pressed), StateHighlighted);
}

// ---- Questions arrive ------------------------------------------------------------------------

void QXExamInfoControl::onQuestions(int result) {
  tool::DisimissActivityIndicator();
  // An empty result is treated as a successful load: the user gets the "noquestion" message and
  // the screen is still refreshed. For an exam this is also where the first run of the clock
  // starts.
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    if (m_pExercise->GetItemCount() == 0) tool::ShowAlert(qx::LocalizedString("noquestion"));
    setDuration();
    UpdateView();
  } else {
    tool::ShowError(result);
  }
}

// ---- Refresh ---------------------------------------------------------------------------------

void QXExamInfoControl::UpdateView() {
  // The full redraw after loading or moving to another question. It resets the word counter and
  // scrolls to the top, so use UpdateMultipleView when the same question stays on screen.
  if (!m_pExercise) return;
  const int count = m_pExercise->GetItemCount();
  isDataReady = count > 0;
  toolbar->setHidden(false);
  if (auto& item = navigationItem().rightBarButtonItem()) item->setEnabled(true);
  rightButton->setEnabled(true);

  TQuestionItem q;
  const bool has = m_pExercise->GetCurItem(q);
  // Rows of a text question cannot be selected. With no current question, selection stays allowed.
  TableViewList->setAllowsSelection(!(has && q.type == QUESTION_TEXT));
  // With 10 questions, index 9 gives the "finsh" title and indexes 0 to 8 give "survey_next". The
  // same button then leads to the answer card.
  if (count > 0)
    nextbtn->setTitle(
        qx::LocalizedString(m_pExercise->GetCurIndex() == count - 1 ? "finsh" : "survey_next"));

  refreshActionButton(has ? &q : nullptr);
  // Practice is absent here because its callers set `hit` themselves before refreshing.
  if (m_model == "wrong") hit = false;
  else if (isExam()) hit = !isStart();
  // The text row, when there is one, sets the counter again.
  isBeyond = false;
  input_words_num = 0;
  TableViewList->setContentOffset(Point(0, 0));
  TableViewList->reloadData();
}

// Redraws the current question after a multiple-choice answer was checked. Unlike UpdateView it
// leaves scroll position, `hit` and the word counter alone, so the user stays where the verdict
// appears.
void QXExamInfoControl::UpdateMultipleView() {
  if (!m_pExercise) return;
  const int count = m_pExercise->GetItemCount();
  isDataReady = count > 0;
  if (count == 0) tool::ShowAlert(qx::LocalizedString("noquestion"));
  toolbar->setHidden(false);
  if (auto& item = navigationItem().rightBarButtonItem()) item->setEnabled(true);
  rightButton->setEnabled(true);
  TQuestionItem q;
  const bool has = m_pExercise->GetCurItem(q);
  TableViewList->setAllowsSelection(true);
  if (count > 0)
    nextbtn->setTitle(
        qx::LocalizedString(m_pExercise->GetCurIndex() == count - 1 ? "finsh" : "survey_next"));
  refreshActionButton(has ? &q : nullptr);
  TableViewList->reloadData();
}

// A null question counts as unchecked. Exams match neither branch, so their action button keeps
// the setup from viewDidLoad.
void QXExamInfoControl::refreshActionButton(const TQuestionItem* q) {
  const bool checked = q && q->checked;
  if (m_model == "practice") {
    setAction("seeanswer", KnowAction::kAnswer, "answer_n", "answer_p");
    knowbtn->setHidden(checked);
  } else if (m_model == "wrong") {
    knowbtn->setHidden(false);
    // In a review, a checked question still filed as wrong offers removal, a checked one no longer
    // filed offers to put it back, and an unchecked one offers its answer.
    if (checked && q->iswrong) setAction("delwrong", KnowAction::kKnow, "know_n", "know_p");
    else if (checked) setAction("nounderstand", KnowAction::kAddWrong, "unknow_n", "unknow_p");
    else setAction("seeanswer", KnowAction::kAnswer, "answer_n", "answer_p");
  }
}

// ---- Moving ----------------------------------------------------------------------------------

void QXExamInfoControl::endEditing() {
  // The guard keeps a save on a screen whose view was not loaded from touching view().
  if (isViewLoaded()) view()->endEditing(true);
}

// Callers run endEditing() first and stop when this returns true. The message gives the excess,
// not the length: 215 units against the limit of 200 shows 15.
bool QXExamInfoControl::beyondRefuses() {
  if (!isBeyond) return false;
  tool::ShowAlert(LocalizedFormat("beyond_words", std::to_string(input_words_num - kMaxAnswerChars)));
  return true;
}

// Scans the options and stops at the first selected one. A missing handler or a question without
// options gives false, which callers read as unanswered.
bool QXExamInfoControl::IsChecked() {
  if (!m_pExercise) return false;
  const int n = m_pExercise->GetItemOptionCount();
  for (int i = 0; i < n; ++i) {
    TOption o;
    if (m_pExercise->GetItemOption(i, o) && o.bcheck) return true;
  }
  return false;
}

// The offset comes off before the narrowing to int, which keeps the result within 32 bits until
// 2069.
static int ReferenceNow() {
  return static_cast<int>(qx::Clock::WallSeconds() - kReferenceDateOffset);
}

// Unlike nextQ, going back does not judge the answer as right or wrong. A review only records the
// time, and only when an option is selected.
void QXExamInfoControl::prevQ() {
  if (!isDataReady) return;
  endEditing();
  if (beyondRefuses()) return;
  if (m_model == "practice") {
    hit = false;
  } else if (m_model == "wrong") {
    hit = !isStart();
    if (IsChecked()) m_pExercise->UpdateWrongTime(ReferenceNow());
  } else if (isExam()) {
    hit = !isStart();
  }
  // At the first question the alert appears, and the refresh below still redraws that same
  // question.
  if (!m_pExercise->Prev()) tool::ShowAlert(qx::LocalizedString("arrivefirstquestion"));
  UpdateView();
}

void QXExamInfoControl::nextQ() {
  if (!isDataReady) return;
  endEditing();
  if (beyondRefuses()) return;
  TQuestionItem q;
  m_pExercise->GetCurItem(q);
  const bool selected = IsChecked();
  // True for a multiple-choice question that has a selection but no verdict yet. It is worked out
  // before any handler call below can change the checked state, and it plays no part in exams.
  const bool multipleToCheck = q.type == QUESTION_MULTIPLE && selected && !q.checked;
  if (m_model == "practice") {
    hit = false;
    // An unanswered question is passed over without being filed either way, since both calls
    // require a selection.
    const bool right = m_pExercise->isOptionAnswerRight();
    if (!right && selected) m_pExercise->SetWrong(1);
    if (right && selected) m_pExercise->setRight();
    if (multipleToCheck) {
      // The user sees the verdict first; the next press moves on.
      m_pExercise->SetExerciseAnswer(1);
      UpdateMultipleView();
      return;
    }
  } else if (m_model == "wrong") {
    if (isStart()) {
      hit = false;
      // A text answer cannot be judged here: it leaves the book only by "delwrong".
      if (q.type != QUESTION_TEXT) {
        const bool right = m_pExercise->isOptionAnswerRight();
        if (!right && selected) m_pExercise->SetWrong(1);
        else if (right) m_pExercise->SetWrong(0);
      }
    } else {
      hit = true;
    }
    if (multipleToCheck) {
      m_pExercise->SetExerciseAnswer(1);
      UpdateMultipleView();
      return;
    }
    // Reached only when the press really moves on; a press that merely checks a multiple-choice
    // answer has returned above and leaves the time unrecorded.
    if (selected) m_pExercise->UpdateWrongTime(ReferenceNow());
  } else if (isExam()) {
    hit = !isStart();
  }
  // Past the last question a viewed exam shows a message and redraws. Every other mode goes to the
  // answer card and returns, because the question on screen has not changed.
  if (!m_pExercise->Next()) {
    if (isExam() && !isStart()) {
      tool::ShowAlert(qx::LocalizedString("arrivelastquestion"));
    } else {
      Commit();
      return;
    }
  }
  UpdateView();
}

// ---- Showing answers and the wrong-question book ---------------------------------------------

void QXExamInfoControl::btnanser() {
  if (!m_pExercise) return;
  hit = true;
  isShowAnswer = true;
  // Practice and review record that the answer was seen. An exam skips this, so revealing an
  // answer there does not alter the stored result.
  if (!isExam()) {
    m_pExercise->SetIsChecked(1);
    // Looking at the answer of an unanswered question files it as wrong.
    if (!IsChecked()) m_pExercise->SetWrong(1);
  }
  // The button changes at once without a full UpdateView, which would scroll to the top. A hidden
  // practice button returns when refreshActionButton meets an unchecked question.
  if (m_model == "wrong") setAction("delwrong", KnowAction::kKnow, "know_n", "know_p");
  else if (m_model == "practice") knowbtn->setHidden(true);
  TableViewList->reloadData();
}

// Counterpart of btnknow: each files or unfiles the current question and sets up the button for
// the other action, so repeated touches can toggle it.
void QXExamInfoControl::addWrong() {
  if (!m_pExercise) return;
  setAction("delwrong", KnowAction::kKnow, "know_n", "know_p");
  m_pExercise->SetWrong(1);
}

void QXExamInfoControl::btnknow() {
  if (!m_pExercise) return;
  m_pExercise->SetWrong(0);
  if (m_pExercise->isWrong() && m_model == "wrong")
    setAction("delwrong", KnowAction::kKnow, "know_n", "know_p");
  else
    setAction("nounderstand", KnowAction::kAddWrong, "unknow_n", "unknow_p");
}

void QXExamInfoControl::reportHoriziontalSwipe(GestureRecognizer& g) {
  // Swipes end in nextQ and prevQ and so go through the same length check and judging as the
  // buttons.
  if (!m_pExercise || m_pExercise->GetItemCount() == 0) return;
  auto* swipe = dynamic_cast<SwipeGestureRecognizer*>(&g);
  if (!swipe) return;
  if (swipe->direction() & SwipeLeft) nextQ();
  else if (swipe->direction() & SwipeRight) prevQ();
}

void QXExamInfoControl::gotoIndex(const qx::Notification& n) {
  if (!m_pExercise) return;
  auto it = n.userInfo.find("index");
  if (it == n.userInfo.end()) return;
  // The whole text must be a number inside the list. With 10 questions "7" is accepted, while an
  // empty text, "7a", "-1" and "10" are ignored without a message.
  char* end = nullptr;
  const long index = std::strtol(it->second.c_str(), &end, 10);
  if (end == it->second.c_str() || *end || index < 0 || index >= m_pExercise->GetItemCount())
    return;
  if (m_model == "practice") hit = false;
  m_pExercise->SetCurIndex(static_cast<int>(index));
  UpdateView();
}

// ---- The answer card -------------------------------------------------------------------------

void QXExamInfoControl::Commit() {
  // The order matters: the typed text is stored, an overlong one is refused, and only then are the
  // answers saved and the card opened on them.
  endEditing();
  if (beyondRefuses()) return;
  saveQuestion();
  auto card = ViewController::make<QXCardViewController>();
  card->setTitle(qx::LocalizedString("answer_card"));
  // The card works on the same handler through a plain pointer. Ownership stays here, so this
  // screen has to outlive the card's use of it.
  card->setHandler(m_pExercise.get(), m_model, m_surveyid);
  card->setOper(m_oper);
  // Time used is the full length minus what remains. For a 60-minute exam resumed with 3000
  // seconds left, 120 seconds into the run, it is 3600 + 120 - 3000 = 720.
  if (isExam()) card->setPassTime(nDuration * 60 + timePast - examDuration);
  if (NavigationController* nav = navigationController()) nav->pushViewController(card, true);
}

// ---- Saving and leaving ----------------------------------------------------------------------

void QXExamInfoControl::saveQuestion() {
  // Runs both when the card opens and when the screen is left, so it must tolerate repetition.
  // After a successful commit the status saves are skipped, but the notices still go out.
  if (!m_pExercise) return;
  endEditing();
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  if (isExam()) {
    if (!finished) m_pExercise->SaveStatus();
    const int remaining = remainingSeconds();
    // The remaining time is kept and announced only for an exam being taken whose run has started
    // and has not gone below zero. Otherwise the opener receives no "examback".
    if (isStart() && examDuration != -1 && remaining >= 0) {
      exam->SetDuration(remaining);
      nc.Post("examback", nullptr,
              {{"remaintime", std::to_string(remaining)},
               {"index", std::to_string(m_pExercise->GetCurIndex())}});
      nExamRemainTime = remaining;
    }
  } else if (m_model == "practice") {
    // Judges the question on screen, which nextQ has not yet done if the user leaves from it. A
    // selected but wrong answer is filed unless it is a text question.
    if (m_pExercise->GetItemCount() > 0) {
      TQuestionItem q;
      m_pExercise->GetCurItem(q);
      const bool selected = IsChecked();
      if (m_pExercise->isOptionAnswerRight() && selected) m_pExercise->setRight();
      else if (q.type != QUESTION_TEXT && selected) m_pExercise->SetWrong(1);
      if (selected) m_pExercise->SetExerciseAnswer(1);
    }
    if (!finished) m_pExercise->SaveExerciseStatus();
    nc.Post("continuepractice");
    nc.Post("refreshwrongcount");
  } else if (m_model == "wrong") {
    if (!finished) m_pExercise->SaveWrongStatus();
    nc.Post("refreshwrongcount");
  }
}

void QXExamInfoControl::leave() {
  // gotoBack runs this and then pops, which brings viewWillDisappear here again. The flag makes
  // that second call do nothing, so notices and saves are not repeated.
  if (m_bLeft) return;
  m_bLeft = true;
  ClearExamDefaults();
  if (examTaking() && examDuration != -1 && remainingSeconds() >= 0) stopTimer();
  saveQuestion();
}

void QXExamInfoControl::gotoBack() {
  auto self = shared_from_this();  // the pop may drop the last owner
  // Saving comes before the base class pops, while the screen and its editor are still in place.
  leave();
  QXViewController::gotoBack();
}

void QXExamInfoControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // On the first appearance of an exam the questions are normally still loading, and onQuestions
  // starts the clock instead. This branch serves the return from the answer card.
  if (isDataReady) {
    // The answer card took the handler's listeners while it was shown.
    setHandlerListeners();
    if (isExam()) {
      // saveQuestion has already taken the elapsed seconds off nExamRemainTime, so the new run
      // counts from zero. After 120 of 3600 seconds it continues from 3480.
      timePast = 0;
      setDuration();
    }
  }
  qx::UserDefaults::Standard().SetString("exam", "exam");
}

void QXExamInfoControl::viewWillDisappear(bool animated) {
  // Tells being covered from being removed. Under the answer card the screen is still in the
  // stack, so only the clock stops; once popped, or with no navigation controller, the leaving
  // steps run too.
  NavigationController* nav = navigationController();
  bool inStack = false;
  if (nav)
    for (const auto& vc : nav->viewControllers()) inStack = inStack || vc.get() == this;
  if (!inStack) leave();
  // Comes after leave(), whose save reads the remaining time, and runs in both cases so that no
  // timer ticks for a screen that is not showing.
  stopTimer();
  QXViewController::viewWillDisappear(animated);
}
