// The survey answering screen. A text answer goes to the handler on every change, so a move,
// a swipe or a commit made while typing never loses it or files it under another question;
// once the server has the answers nothing is saved again, so "survey.xml" never gets a
// committed survey back.
#include "iphone/Classes/QXSurveyControl.h"

#include <cmath>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "iphone/Classes/QXToolbarButton.h"
#include "libs/business_model/assessment/qxsurvey.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// The type that is answered in a text box. It decides the shape of the table: one fixed row with
// the box, against one row per option for the other types.
constexpr int kTextType = 4;
// Used both to measure text and to draw it. A label given another font would no longer fit the
// height computed for its row or header.
const Font kSurveyQuestionFont = Font::systemFont(15);

/// `key`'s text with its one "%d" or "%@" filled in.
std::string SurveyFormat1(const char* key, const std::string& arg) {
  // A failed find gives npos, the largest value, so the minimum picks whichever placeholder is
  // there. With "%d" at 3 and no "%@", at is 3. A text with neither comes back unchanged.
  std::string out = qx::LocalizedString(key);
  size_t at = std::min(out.find("%d"), out.find("%@"));
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

// Rounded up so that the last line is not cut: 17.9 becomes 18. The width must be the one the
// label will really have, or the lines wrap differently from what was measured.
double SurveyTextHeight(const std::string& text, double width) {
  return std::ceil(
      kSurveyQuestionFont.sizeOf(text, Size(width, 0), LineBreakMode::WordWrap).height);
}

// Picks the round icons over the square ones, nothing more. A tap is passed to the handler in the
// same way for all choice types.
bool Exclusive(int type) { return type == 1 || type == 3; }

}  // namespace

// ---- Listeners -------------------------------------------------------------------------------

void QXSurveySimpleResultListener::OnRequestFinish(void* userData, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "QXSurveySimpleResultListener OnRequestFinish Result = %d", result);
  // The user data is the pointer OpenSurvey stored, and must be exactly a QXSurveyControl pointer:
  // the class has several bases, so a pointer to one of them could hold a different address.
  if (auto* screen = static_cast<QXSurveyControl*>(userData)) screen->onCommitted(result);
}

// ---- Life ------------------------------------------------------------------------------------

QXSurveyControl::QXSurveyControl() = default;

// The table and the text box are shared and may outlive the screen, so their raw pointers back to
// it are cleared first. The handler goes last, while the listeners it reports to still exist.
QXSurveyControl::~QXSurveyControl() {
  if (textViewGesture && isViewLoaded()) view()->removeGestureRecognizer(textViewGesture.get());
  if (answerView) answerView->setTextViewDelegate(nullptr);
  if (tableView) {
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
  }
  m_survey.reset();
}

// The handler doubles as the mark of a first call: a later call changes the title and returns, so
// an open survey is never replaced. Before the view is loaded there may be no title label yet;
// viewDidLoad then copies the title into it.
void QXSurveyControl::OpenSurvey(const std::string& title, const char* surveyid) {
  setTitle(title);
  if (titleLabel) titleLabel->setText(title);
  if (m_survey) return;
  // The listeners come first because the handler is given their raw pointers.
  m_pUpdateDataListener = std::make_unique<Answer>();
  m_pSimpleResultListener = std::make_unique<QXSurveySimpleResultListener>();
  m_survey = std::make_unique<QXSurvey>(m_pUpdateDataListener.get(), m_pSimpleResultListener.get());
  // Must precede the request: both listeners find this screen through the user data.
  m_survey->SetUserData(this);
  m_survey->GetSurvey(surveyid ? surveyid : "");
  tool::ShowActivityIndicator(view());
}

void QXSurveyControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  const double W = tool::screenWidth();
  const double H = tool::screenHeight();
  // Until onQuestions sets this, prevQ and nextQ do nothing.
  isDataReady = false;
  view()->setBackgroundColor(Color::rgb255(247, 247, 247));

  tableView = View::make<TableView>(Rect(0, 0, W, H - 64 - 44), TableViewStyle::Grouped);
  tableView->setBackgroundColor(Color::clear());
  tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  auto back = View::make<View>(tableView->bounds());
  back->setBackgroundColor(Color::rgb255(247, 247, 247));
  tableView->setBackgroundView(back);
  tableView->setDataSource(this);
  tableView->setDelegate(this);
  view()->addSubview(tableView);

  // On a 568-point screen the table ends at 460 and this bar runs from 456 to 504. They overlap by
  // 4 points, and the bar is added later so that it lies on top.
  toolbar = View::make<View>(Rect(0, H - 44 - 48 - 20, W, 48));
  toolbar->setBackgroundColor(Color::clear());
  if (Device::systemVersionNumber() < 7) {
    auto bk = View::make<ImageView>(Image::named("bottombk"));
    // Starts 3.5 points above the bar and ends level with its bottom edge: -3.5 + 51.5 = 48.
    bk->setFrame(Rect(0, -3.5, W, 51.5));
    toolbar->addSubview(bk);
  }
  prebtn = MakeToolbarButton(Rect(0, 0, 80, 44), "survey_prev", "pre_n", "pre_p");
  prebtn->addTarget(this, TouchUpInside, [this](Control&) { prevQ(); });
  nextbtn = MakeToolbarButton(Rect(0, 0, 80, 44), "survey_next", "next_n", "next_p");
  nextbtn->addTarget(this, TouchUpInside, [this](Control&) { nextQ(); });
  // Previous at the left edge, a flexible space, next at the right edge.
  prebtn->setFrame(Rect(0, 2, 80, 44));
  nextbtn->setFrame(Rect(W - 80, 2, 80, 44));
  toolbar->addSubview(prebtn);
  toolbar->addSubview(nextbtn);
  // Shown by UpdateView, once there is a question to move from.
  toolbar->setHidden(true);
  view()->addSubview(toolbar);

  // One recognizer for each direction, so that the shared handler can tell the two apart by asking
  // the recognizer for its direction.
  for (unsigned dir : {SwipeLeft, SwipeRight}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>(
        [this](GestureRecognizer& g) { reportHoriziontalSwipe(g); });
    swipe->setDirection(dir);
    tableView->addGestureRecognizer(swipe);
  }
}

void QXSurveyControl::viewWillDisappear(bool animated) {
  if (m_survey && !committed_) m_survey->SaveStatus();
  QXViewController::viewWillDisappear(animated);
}

// ---- Loading and showing ---------------------------------------------------------------------

void QXSurveyControl::onQuestions(int result) {
  // The indicator started by OpenSurvey is taken down for every result. On anything but RESULT_OK
  // the data stays not ready, so the bar remains hidden and moves are ignored.
  tool::DisimissActivityIndicator();
  if (result == RESULT_OK) {
    isDataReady = true;
    UpdateView();
  } else if (result == RESULT_EMPTY) {
    tool::ShowAlert("调研未开始");
  } else {
    tool::ShowError(result);
  }
}

// Shows the handler's current question. The table callbacks ask the handler for that question
// themselves, so a move only has to change the handler's index and then call this.
void QXSurveyControl::UpdateView() {
  // The bar and its buttons are made in the same viewDidLoad as the table, so this one test covers
  // them as well.
  if (!tableView) return;
  toolbar->setHidden(false);
  TSurveyItem q;
  if (m_survey && m_survey->GetCurItem(q)) tableView->setAllowsSelection(q.type != kTextType);
  const int count = m_survey ? m_survey->GetItemCount() : 0;
  // With five questions, index 4 gives the button its finishing title and indexes 0 to 3 the
  // ordinary one.
  if (count > 0)
    nextbtn->setTitle(
        qx::LocalizedString(m_survey->GetCurIndex() == count - 1 ? "finsh" : "survey_next"));
  // The text row, when there is one, counts its text again.
  isBeyond = false;
  input_words_num = 0;
  // Without this, a question opened after scrolling down a long one would start part way down.
  tableView->setContentOffset(Point(0, 0), false);
  tableView->reloadData();
}

// Type 4, the text answer, has no tag and gets an empty string like any unknown type.
std::string QXSurveyControl::surveyTypeString(int type) {
  switch (type) {
    case 1: return "[单选]";
    case 2: return "[多选]";
    case 3: return "[判断]";
    default: return "";
  }
}

// Both the header's height and its label use this text, so what is measured is what is drawn.
// Category "A", type 1 and question "Q" give "A", a line break, then "[单选]Q".
std::string QXSurveyControl::headerText() const {
  TSurveyItem q;
  if (!m_survey || !m_survey->GetCurItem(q)) return "";
  std::string text = q.category.empty() ? "" : q.category + "\n";
  return text + surveyTypeString(q.type) + q.question;
}

// The result must match the view built by viewForHeaderInSection: text measured 20 points narrower
// than the table plus 20 points of height, or a bare 10 when there is no question.
double QXSurveyControl::heightForHeaderInSection(TableView& tv, int) {
  TSurveyItem q;
  if (!m_survey || !m_survey->GetCurItem(q)) return 10;
  return SurveyTextHeight(headerText(), tv.frame().width() - 20) + 20;
}

ViewPtr QXSurveyControl::viewForHeaderInSection(TableView& tv, int) {
  const double width = tv.frame().width();
  auto header = View::make<View>(Rect(0, 0, width, 10));
  header->setBackgroundColor(Color::clear());
  TSurveyItem q;
  if (!m_survey || !m_survey->GetCurItem(q)) return header;
  const std::string text = headerText();
  const double h = SurveyTextHeight(text, width - 20);
  header->setFrame(Rect(0, 0, width, h + 20));
  // Starts 10 points down and is h + 10 high, so it ends at the header's bottom edge, h + 20.
  auto label = View::make<Label>(Rect(10, 10, width - 20, h + 10));
  label->setFont(kSurveyQuestionFont);
  label->setTextColor(Color::rgb255(46, 46, 46));
  label->setBackgroundColor(Color::clear());
  label->setNumberOfLines(0);
  label->setText(text);
  header->addSubview(label);
  // Choices get a rule under the question, in the header's last point.
  if (q.type != kTextType) {
    auto line = View::make<View>(Rect(0, h + 20 - 1, width, 1));
    line->setBackgroundColor(Color::rgb255(136, 136, 136));
    header->addSubview(line);
  }
  return header;
}

int QXSurveyControl::numberOfRowsInSection(TableView&, int) {
  TSurveyItem q;
  if (!m_survey || !m_survey->GetCurItem(q)) return 0;
  return q.type == kTextType ? 1 : m_survey->GetItemOptionCount();
}

// Must agree with the layout in cellForRowAtIndexPath. The 50 is 40 points left of the text and 10
// right of it; the 40 is 20 above and 20 below. Text 18 points high gives a row of 58. An option
// that cannot be read gives a row of no height.
double QXSurveyControl::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TSurveyItem q;
  if (!m_survey || !m_survey->GetCurItem(q)) return 0;
  if (q.type == kTextType) return kTextRowHeight;
  TSurveyOption o;
  if (!m_survey->GetItemOption(ip.row, o)) return 0;
  return SurveyTextHeight(o.description, tv.frame().width() - 50) + 40;
}

bool QXSurveyControl::shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return false; }

TableViewCellPtr QXSurveyControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // A new cell each time, with no reuse identifier, so a text box or icons from another question
  // can never turn up in a reused row.
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(Color::clear());
  TSurveyItem q;
  if (!m_survey || !m_survey->GetCurItem(q)) return cell;
  const double width = tv.frame().width();

  if (q.type == kTextType) {
    const bool seven = Device::systemVersionNumber() >= 7;
    // Fixed by device, not taken from the table: 320 on a phone, 300 before system 7. The older
    // systems also get a white bordered frame drawn one point outside that width on each side.
    const double TW = (Device::isPad() ? 1024 : 320) - (seven ? 0 : 20);
    if (!seven) {
      auto frame = View::make<View>(Rect(-1, -1, TW + 2, 142));
      frame->setBackgroundColor(Color::whiteColor());
      frame->setCornerRadius(2);
      frame->setBorderWidth(1);
      frame->setBorderColor(Color::rgb255(195, 195, 195));
      cell->contentView()->addSubview(frame);
    }
    // If the old box ended its editing after a move, it would otherwise write its text into the
    // question now current.
    if (answerView) answerView->setTextViewDelegate(nullptr);  // the old row's box is done
    answerView = View::make<TextView>(Rect(0, 5, TW, 110));
    answerView->setFont(Font::systemFont(12));
    answerView->setTextColor(Color::black());
    answerView->setKeyboardType(KeyboardType::Default);
    answerView->setReturnKeyType(ReturnKeyType::Done);
    answerView->setCornerRadius(2);
    // The stored answer is put in before the delegate is set, so that filling the box is not
    // reported as typing.
    answerView->setText(q.answer);
    answerView->setTextViewDelegate(this);
    // Starts at 120 and is 20 high, which fills the row up to kTextRowHeight, 140.
    words_Num = View::make<Label>(Rect(0, 120, TW, 20));
    words_Num->setFont(Font::systemFont(12));
    words_Num->setTextAlignment(TextAlignment::Right);
    words_Num->setBackgroundColor(Color::clear());
    cell->contentView()->addSubview(answerView);
    cell->contentView()->addSubview(words_Num);
    // Needs the label made above. It also sets isBeyond again, which UpdateView cleared, so a
    // restored answer over the limit still blocks a move.
    remindWordLabel(answerView->text());
    return cell;
  }

  TSurveyOption o;
  if (!m_survey->GetItemOption(ip.row, o)) return cell;
  const double h = SurveyTextHeight(o.description, width - 50);
  const double rowH = h + 40;
  const bool radio = Exclusive(q.type);
  const char* icon = radio ? (o.selected ? "examradio" : "examunradio")
                           : (o.selected ? "examcheck" : "examuncheck");
  auto mark = View::make<ImageView>(Image::named(icon));
  // Centred and rounded down to a whole point: a row of 59 gives (59 - 24) / 2 = 17.5, so 17.
  mark->setFrame(Rect(10, std::floor((rowH - 24) / 2), 24, 24));
  auto label = View::make<Label>(Rect(40, 20, width - 50, h));
  label->setFont(kSurveyQuestionFont);
  label->setTextColor(Color::black());
  label->setBackgroundColor(Color::clear());
  label->setNumberOfLines(0);
  label->setText(o.description);
  auto sep = View::make<ImageView>(Image::named("examsep"));
  sep->setFrame(Rect(10, rowH - 1, width - 20, 1));
  cell->contentView()->addSubview(mark);
  cell->contentView()->addSubview(label);
  cell->contentView()->addSubview(sep);
  return cell;
}

void QXSurveyControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TSurveyItem q;
  TSurveyOption o;
  if (m_survey && m_survey->GetCurItem(q) && q.type != kTextType &&
      m_survey->GetItemOption(ip.row, o)) {
    // A tap flips the option: a selected one is sent as 0, any other as 1. The table is then
    // reloaded as a whole, since the icons are drawn from the handler's flags. UpdateView is not
    // used, so the scroll position is left alone.
    m_survey->SetAnswer(ip.row, static_cast<signed char>(o.selected ? 0 : 1));
    tv.reloadData();
  }
}

// ---- The text answer -------------------------------------------------------------------------

void QXSurveyControl::remindWordLabel(const std::string& text) {
  // Counts UTF-16 units, not bytes: a Chinese character is three bytes in UTF-8 but one unit, and
  // most emoji are two units.
  const int n = static_cast<int>(Utf16Length(text));
  input_words_num = n;
  // Exactly 200 is still allowed; 201 is the first length over.
  isBeyond = n > kMaxWords;
  // The count and the flag are set before this return because beyondRefuses depends on them even
  // when there is no label.
  if (!words_Num) return;
  if (isBeyond) {
    words_Num->setTextColor(Color::red());
    // At 205 units the label gives the excess, 5. Within the limit it gives what is left: 150
    // units leave 50.
    words_Num->setText(SurveyFormat1("beyond_words", std::to_string(n - kMaxWords)));
  } else {
    words_Num->setTextColor(Color::rgb255(167, 167, 167));
    words_Num->setText(SurveyFormat1("remaining_words", std::to_string(kMaxWords - n)));
  }
}

// While the keyboard is up, a tap on the screen's view closes it. A recognizer left from an
// earlier edit is removed first, so there is at most one.
void QXSurveyControl::textViewDidBeginEditing(TextView&) {
  if (textViewGesture) view()->removeGestureRecognizer(textViewGesture.get());
  textViewGesture = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
    hidenKeyboard();
  });
  view()->addGestureRecognizer(textViewGesture);
}

bool QXSurveyControl::shouldChangeTextInRange(TextView& tv, TextRange, const std::string& r) {
  // The Done key arrives as a lone line break; it ends the editing and is not inserted. Pasted
  // text that merely contains a line break is let through.
  if (r == "\n") {
    tv.resignFirstResponder();
    return false;
  }
  return true;
}

// The type test keeps text from being stored under a choice question. The count is refreshed after
// each change, so isBeyond is current when the user tries to move.
void QXSurveyControl::textViewDidChange(TextView& tv) {
  TSurveyItem q;
  if (m_survey && m_survey->GetCurItem(q) && q.type == kTextType)
    m_survey->SetAnswer(tv.text().c_str());
  remindWordLabel(tv.text());
}

void QXSurveyControl::textViewDidEndEditing(TextView& tv) {
  TSurveyItem q;
  if (m_survey && m_survey->GetCurItem(q) && q.type == kTextType)
    m_survey->SetAnswer(tv.text().c_str());
  // The member is emptied by the move, so neither the destructor nor hidenKeyboard will handle
  // this recognizer again.
  if (textViewGesture && isViewLoaded()) {
    // The recognizer may be the caller: it leaves the view once its action has returned.
    std::shared_ptr<GestureRecognizer> g = std::move(textViewGesture);
    // The task may run after the screen has gone, so it holds the view weakly and does not capture
    // the screen. It holds the recognizer strongly, to keep it alive until it is removed.
    std::weak_ptr<View> host = view()->self();
    qx::RunLoop::Main().Post([host, g] {
      if (auto v = host.lock()) v->removeGestureRecognizer(g.get());
    });
  }
}

// Giving up focus normally leads to textViewDidEndEditing. If the box has already lost focus but
// the recognizer is still there, that method is called by hand so the recognizer is removed too.
void QXSurveyControl::hidenKeyboard() {
  if (answerView && answerView->isFirstResponder()) answerView->resignFirstResponder();
  else if (answerView && textViewGesture && isViewLoaded()) textViewDidEndEditing(*answerView);
}

// ---- Moving and committing -------------------------------------------------------------------

bool QXSurveyControl::beyondRefuses() {
  // Shared by prevQ, nextQ and Commit, so an answer over the limit can be neither left behind nor
  // sent. The alert names the excess: 203 units give 3.
  if (!isBeyond) return false;
  tool::ShowAlert(SurveyFormat1("beyond_words", std::to_string(input_words_num - kMaxWords)));
  return true;
}

void QXSurveyControl::prevQ() {
  if (!isDataReady) return;
  if (beyondRefuses()) return;
  // On the first question Prev fails; the alert is shown and the same question is drawn again.
  if (!m_survey->Prev()) tool::ShowAlert(qx::LocalizedString("arrivefirstpage"));
  UpdateView();
}

// The checks run in order: questions loaded, text within the limit, question answered. Only then
// does the handler move, so an unanswered question cannot be passed going forward, though prevQ
// allows going back from one.
void QXSurveyControl::nextQ() {
  if (!isDataReady) return;
  if (beyondRefuses()) return;
  if (!m_survey->GetCurIsAchieve()) {
    tool::ShowAlert(qx::LocalizedString("survey_noempty"));
    return;
  }
  // Next fails on the last question, and that is what leads to the commit: the user is asked to
  // confirm first.
  if (!m_survey->Next()) {
    // The dialog may outlive the screen, so its action holds the screen weakly and does nothing
    // once it has gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    MessageBox::DoModalWithTitle(
        qx::LocalizedString("completehit"), qx::LocalizedString("comfirmuploadsurvey"), 3,
        [weak] {
          if (auto self = weak.lock()) static_cast<QXSurveyControl*>(self.get())->Commit();
        },
        nullptr);
  }
  UpdateView();
}

// The length is checked again here because this can be called without going through nextQ. The
// notice put up before sending is taken down in onCommitted, whatever the result.
void QXSurveyControl::Commit() {
  if (!m_survey) return;
  if (beyondRefuses()) return;
  tool::ShowBeforeBack();
  m_survey->CommitAnswer();
}

// Swipes go through the same methods as the buttons, so the same refusals apply. Left moves
// forward and right moves back; without questions a swipe is ignored.
void QXSurveyControl::reportHoriziontalSwipe(GestureRecognizer& g) {
  if (!m_survey || m_survey->GetItemCount() < 1) return;
  auto* swipe = dynamic_cast<SwipeGestureRecognizer*>(&g);
  if (!swipe) return;
  if (swipe->direction() == SwipeLeft) nextQ();
  else if (swipe->direction() == SwipeRight) prevQ();
}

void QXSurveyControl::onCommitted(int result) {
  tool::DismissAtEnd();
  const std::string area = qx::LocalizedString("survey");
  // An empty reply counts as success too. Any other result leaves committed_ false, so the answers
  // are still saved on leaving and the user can commit again.
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    // Set before the notice, because leaving the screen afterwards runs viewWillDisappear, which
    // would otherwise save the answers.
    committed_ = true;
    std::weak_ptr<ViewController> weak = weak_from_this();
    MessageBox::DoModalWithTitle(SurveyFormat1("commitsuccess", area), "", 0, [weak] {
      if (auto self = weak.lock()) static_cast<QXSurveyControl*>(self.get())->leaveAfterCommit();
    }, nullptr);
  } else {
    MessageBox::DoModalWithTitle(SurveyFormat1("commitfailed", area), "", 0);
  }
}

void QXSurveyControl::leaveAfterCommit() {
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  if (d.GetString("OpenPush") == "1") {
    d.SetString("OpenPush", "0");
    d.Synchronize();
  }
  // Keeps this screen alive until the pops below have run.
  auto keep = shared_from_this();
  NavigationController* nav = navigationController();
  if (!nav) return;
  // A copy, so the indexes stay valid while the pop below changes the navigation stack.
  const auto stack = nav->viewControllers();
  for (size_t i = 0; i < stack.size(); ++i) {
    // With list, intro and survey on the stack, the intro is at index 1 and the pop goes to index
    // 0, the list. An intro at the very bottom has nothing below it, so no pop is made, but the
    // notice is still posted.
    if (dynamic_cast<QXIntrodocutionViewController*>(stack[i].get())) {
      if (i > 0) nav->popToViewController(stack[i - 1].get(), true);
      // QXSurveyListControl listens for this to count the commit and refresh its rows.
      qx::NotificationCenter::Default().Post("finishsurvey");
      return;
    }
  }
  // No intro page on the stack: a different notice is posted, and only this screen is popped.
  qx::NotificationCenter::Default().Post("QXTrainContentNotificationCenter");
  nav->popViewController(true);
}
