// The answer card. Its listener replaces the answering screen's while the card is shown; the
// screen takes the handler back when it reappears. A hand-in always hears one answer from the
// handler (a busy session answers a failure), so the waiting overlay always ends.
#include "iphone/Classes/QXCardViewController.h"

#include <cstdio>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "libs/business_model/assessment/qxwrongquestion.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

/// Fills the strings table's "%d" and "%@" in order with `args`.
std::string CardFill(const std::string& format, const std::vector<std::string>& args) {
  // "%d of %d" with "3" and "10" gives "3 of 10". "%%" gives one percent sign, a mark with no
  // argument left gives nothing, and other marks are copied as they stand. Inserted text is not
  // scanned again, so an argument such as "75%" stays whole.
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char c = format[i + 1];
      if (c == '%') { out += '%'; ++i; continue; }
      if (c == 'd' || c == '@') {
        if (next < args.size()) out += args[next++];
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// The length of the number as printed, 2 for 42; the headers use it to find where a number starts
// and ends in the finished text.
size_t Digits(int n) { return std::to_string(n).size(); }

}  // namespace

void QXExamSimpleResultListener::OnRequestFinish(void* userData, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "QXExamSimpleResultListener OnRequestFinish Result = %d",
        result);
  // viewDidLoad registers a QXCardViewController pointer, so the cast back from void* must name
  // that same class and not a base. After viewWillDisappear the user data is null and the answer
  // is dropped.
  if (auto* card = static_cast<QXCardViewController*>(userData)) card->sendResult(result);
}

// ---- Texts -----------------------------------------------------------------------------------

std::string QXCardViewController::RateText(int done, int right) {
  // Also keeps the division below from dividing by zero.
  if (done < 1) return "0%";
  // Whole-number division cuts the fraction off: 2 right of 3 gives 200 / 3 = 66%.
  return std::to_string(right * 100 / done) + "%";
}

QXCardViewController::Header QXCardViewController::ExamHeader(int total, int done,
                                                               int passSeconds) {
  // 125 seconds become 2 and 5 in the minutes text; 60 itself still uses the seconds text.
  std::string time =
      passSeconds > 60
          ? CardFill(qx::LocalizedString("minutes_seconds"),
                 {std::to_string(passSeconds / 60), std::to_string(passSeconds % 60)})
          : CardFill(qx::LocalizedString("seconds"), {std::to_string(passSeconds)});
  Header h;
  h.text = CardFill(qx::LocalizedString("exam_card_notify"),
                    {std::to_string(total), std::to_string(done), time});
  // Start and length of the done count. With total 100 and done 42 this is 3 + 5 = 8 and 2. The 5
  // is tied to the wording of "exam_card_notify", so the two must be changed together.
  h.numbers.push_back({Digits(total) + 5, Digits(done)});
  return h;
}

QXCardViewController::Header QXCardViewController::PracticeHeader(int done, int right) {
  const std::string rate = RateText(done, right);
  const std::string sentence = CardFill(qx::LocalizedString("correct_rate"), {rate});
  Header h;
  h.text = CardFill(qx::LocalizedString("practice_notify"),
                    {std::to_string(done), std::to_string(right), sentence});
  // These offsets follow the wording of "practice_notify" and "correct_rate". With 12 done and 9
  // right the ranges are 6 and 2, 12 and 1, 18 and 2; the last leaves the percent sign of "75%"
  // uncoloured.
  h.numbers.push_back({6, Digits(done)});
  h.numbers.push_back({Digits(done) + 10, Digits(right)});
  h.numbers.push_back({Digits(done) + Digits(right) + 15, rate.size() - 1});
  return h;
}

// ---- Life ------------------------------------------------------------------------------------

QXCardViewController::~QXCardViewController() {
  // The table points back at the card without owning it; if something else keeps the table a
  // little longer, it must not call a card that is gone.
  if (table) {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
  // The handler is not touched here: its owner, the answering screen, may be gone already.
  // It took the handler back when it reappeared, or leaves with the card.
}

// Only stores the borrowed pointer. The listener is attached in viewDidLoad, so this has to be
// called before the view loads.
void QXCardViewController::setHandler(QXWrongQuestion* handler, const std::string& questionType,
                                      const std::string& questionId) {
  mWrongQuestion = handler;
  mType = questionType;
  mQestionID = questionId;
}

void QXCardViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  m_pSimpleListener = std::make_unique<QXExamSimpleResultListener>();
  if (mWrongQuestion) {
    mWrongQuestion->SetListener(nullptr, m_pSimpleListener.get());
    mWrongQuestion->SetUserData(this);
    // Remembers that the card attached itself, so that viewWillDisappear detaches it exactly once.
    m_listening = true;
  }
  if (titleLabel) titleLabel->setText(title());
  view()->setBackgroundColor(Color::rgb255(250, 250, 250));
  const bool pad = Device::isPad();
  const double W = pad ? 1024 : 320;
  const double H = pad ? 768 : tool::screenHeight();

  auto container = View::make<View>(Rect(0, 0, 80, 44));
  container->setBackgroundColor(Color::clear());
  rightButton = View::make<Button>(Rect(0, 0, 80, 44));
  rightButton->setTitleColor(Color::rgb255(200, 20, 46));
  if (Device::systemVersionNumber() < 7) {
    auto sep = View::make<ImageView>(Rect(0, 0, 2, 44));
    sep->setImage(Image::named("navsep"));
    container->addSubview(sep);
  }
  if (isExam()) {
    rightButton->setTitle(qx::LocalizedString("confirm_commitexam"));
    // The card keeps the button, so a shared reference captured here would make the two keep each
    // other alive.
    rightButton->addTarget(this, TouchUpInside, [this](Control&) { commit(); });
    // An exam opened only for viewing cannot be handed in from here.
    if (_oper == "view") {
      rightButton->setEnabled(false);
      rightButton->setHidden(true);
    }
  } else {
    rightButton->setTitle(qx::LocalizedString("restart"));
    rightButton->addTarget(this, TouchUpInside, [this](Control&) { redoExercise(); });
  }
  container->addSubview(rightButton);
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(container));

  headerLabel = View::make<QXLabel>(Rect(0, 10, W, 30));
  headerLabel->setBackgroundColor(Color::clear());
  headerLabel->setTextAlignment(TextAlignment::Center);
  headerLabel->setFont(Font::systemFont(14));
  view()->addSubview(headerLabel);
  applyHeader();

  // With H at 480 the area is 366 high and the table 334, which leaves 16 above and 16 below the
  // table.
  auto area = View::make<View>(Rect(0, 50, 320, H - 114));
  area->setBackgroundColor(Color::rgb255(236, 236, 236));
  table = View::make<TableView>(Rect(0, 16, 320, H - 114 - 32));
  table->setBackgroundColor(Color::clear());
  table->setSeparatorStyle(TableViewSeparatorStyle::None);
  table->setTag(kTableTag);
  table->setDataSource(this);
  table->setDelegate(this);
  area->addSubview(table);
  view()->addSubview(area);
}

void QXCardViewController::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  if (!mWrongQuestion || !m_listening) return;
  // Cleared first so that a later disappearance returns early and does not cancel a request or
  // remove a listener that by then belongs to the answering screen.
  m_listening = false;
  mWrongQuestion->Cancel();
  mWrongQuestion->SetUserData(nullptr);
  mWrongQuestion->SetListener(nullptr, nullptr);
}

void QXCardViewController::applyHeader() {
  // Without a handler there are no counts to show, and the label stays empty.
  if (!mWrongQuestion) return;
  const Font plain = Font::systemFont(13);
  Header h = isExam()
                 ? ExamHeader(mWrongQuestion->GetItemCount(), mWrongQuestion->GetDoneCount(),
                              nPassTime)
                 : PracticeHeader(mWrongQuestion->GetDoneCount(),
                                  mWrongQuestion->GetRightCount(mQestionID.c_str()));
  headerLabel->setText(h.text, plain, Color::rgb255(82, 82, 82));
  for (const QXTextRange& r : h.numbers)
    headerLabel->setKeyWordRange(r, plain, Color::rgb255(255, 126, 0));
  const double W = Device::isPad() ? 1024 : 320;
  const double w = plain.sizeOf(h.text).width;
  // A text narrower than the screen gets a label of its own width, centred by its frame: 200 wide
  // on 320 starts at 60. A wider text keeps the full-width frame from viewDidLoad.
  if (w < W) {
    Rect f = headerLabel->frame();
    f.size.width = w;
    f.origin.x = (W - w) / 2;
    headerLabel->setFrame(f);
  }
}

// ---- Grid ------------------------------------------------------------------------------------

QXCardViewController::Look QXCardViewController::lookFor(int index) {
  // Chooses the pictures and the title colour from two facts, whether the question is complete and
  // whether it is checked; outside exams the type and the correctness of the answer count too.
  const Color grey = Color::gray();
  const Color white = Color::whiteColor();
  const Look unanswered{"examnotanswer@2x", "examnotanser_p@2x", grey};
  const Look answered{"examanswerd_n@2x", "examanswerd_p@2x", grey};
  const Look right{"exerciseright_n@2x", "exerciseright_p@2x", white};
  const Look wrong{"exercisewrong_n@2x", "exercisewrong_p@2x", white};
  if (!mWrongQuestion) return unanswered;
  const bool complete = mWrongQuestion->IsQuestionComplete(index);
  // An exam shows only answered or not; whether an answer is right is asked for the other kinds
  // alone.
  if (isExam()) return complete ? answered : unanswered;
  TQuestionItem q;
  mWrongQuestion->GetQuestionItem(index, q);
  // A text question is not judged right or wrong here: complete and checked it gets the answered
  // pictures with a black number, complete but unchecked it falls through to the unanswered look.
  if (complete && q.type != QUESTION_TEXT)
    return mWrongQuestion->isOptionAnswerRight(index) ? right : wrong;
  if (complete && q.checked) return {answered.normal, answered.pressed, Color::black()};
  // Checked without a complete answer counts as wrong, for text questions too.
  if (!complete && q.checked) return wrong;
  return unanswered;
}

int QXCardViewController::numberOfRowsInSection(TableView&, int) {
  const int n = mWrongQuestion ? mWrongQuestion->GetItemCount() : 0;
  // Rounds up, so a partly filled last row is counted: at five per row 12 questions give 2 + 1 = 3
  // rows, 10 give 2, and none give 0.
  return n / kPerRow + (n % kPerRow ? 1 : 0);
}

double QXCardViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return 62; }

TableViewCellPtr QXCardViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier("cardcell");
  if (!cell) {
    cell = View::make<TableViewCell>(TableViewCellStyle::Default, "cardcell");
    cell->setAccessoryType(TableViewCellAccessory::None);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(Color::clear());
    // The buttons are made once per cell and found again by tag; everything that depends on the
    // row is set further down, on each use.
    for (int i = 0; i < kPerRow; ++i) {
      auto b = View::make<QXCardButton>(Rect(15.5 + 61.75 * i, 0, 42, 42));
      b->setBackgroundColor(Color::clear());
      b->setTag(kButtonTag + i);
      // No index is captured, because the cell is reused for other rows; enterDetail reads it from
      // the title the button has when touched.
      b->addTarget(this, TouchUpInside, [this](Control& c) {
        enterDetail(static_cast<Button&>(c));
      });
      cell->contentView()->addSubview(b);
    }
  }
  const int total = mWrongQuestion ? mWrongQuestion->GetItemCount() : 0;
  for (int i = 0; i < kPerRow; ++i) {
    auto* b = static_cast<QXCardButton*>(cell->contentView()->viewWithTag(kButtonTag + i));
    if (!b) continue;
    // At five per row, row 2 and place 3 give index 13, shown as "14".
    const int index = kPerRow * ip.row + i;
    // The places after the last question in the last row.
    if (index + 1 > total) {
      b->setHidden(true);
      continue;
    }
    // A reused cell may come from the last row with some buttons hidden, so they have to be shown
    // again.
    b->setHidden(false);
    b->setTitle(std::to_string(index + 1));
    const Look look = lookFor(index);
    b->look = look.normal;
    b->setBackgroundImage(Image::named(look.normal));
    b->setBackgroundImage(Image::named(look.pressed), StateHighlighted);
    b->setTitleColor(look.title);
  }
  return cell;
}

void QXCardViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
}

// ---- Actions ---------------------------------------------------------------------------------

void QXCardViewController::commit() {
  if (!isExam() || !mWrongQuestion) return;
  // The box may outlast the card, so its callback holds the card weakly and tests it first.
  auto weak = std::weak_ptr<ViewController>(shared_from_this());
  MessageBox::DoModalWithTitle(
      qx::LocalizedString("completehit"), qx::LocalizedString("commitexam_notify"), 3,
      [weak] {
        auto self = std::static_pointer_cast<QXCardViewController>(weak.lock());
        if (!self || !self->mWrongQuestion) return;
        // The overlay goes up before the hand-in: should the answer come within Commit itself,
        // sendResult would otherwise dismiss too early and the overlay would stay.
        tool::ShowBeforeBack();
        self->mWrongQuestion->Commit();
      },
      nullptr);
}

void QXCardViewController::redoExercise() {
  auto weak = std::weak_ptr<ViewController>(shared_from_this());
  MessageBox::DoModalWithTitle(
      qx::LocalizedString("restart"), qx::LocalizedString("restart_notify"), 3,
      [weak] {
        auto self = std::static_pointer_cast<QXCardViewController>(weak.lock());
        if (!self) return;
        // The answers are cleared before the jump, so whoever handles "gotoindex" finds question 0
        // already empty.
        if (self->mWrongQuestion) self->mWrongQuestion->ClearAnswer();
        self->gotoIndex(0);
      },
      nullptr);
}

void QXCardViewController::enterDetail(Button& sender) {
  // The title counts from 1 and the index from 0: "14" leads to 13. The title is the only place
  // the button carries its question, so it must stay a plain number.
  gotoIndex(std::atoi(sender.titleForState(StateNormal).c_str()) - 1);
}

void QXCardViewController::gotoIndex(int index) {
  // The index travels as text, and the post goes out before the pop, while the card is still on
  // the stack.
  qx::NotificationCenter::Default().Post("gotoindex", nullptr, {{"index", std::to_string(index)}});
  popSelf();
}

void QXCardViewController::popSelf() {
  NavigationController* nav = navigationController();
  // Pops only when the card is on top. A second touch after the card has left the top, or one with
  // another screen above it, would otherwise take away the wrong screen.
  if (!nav || nav->topViewController() != this) return;
  // The stack may hold the last reference; this one keeps the card alive until the method returns.
  auto keep = shared_from_this();
  nav->popViewController(true);
}

void QXCardViewController::sendResult(int result) {
  // Comes before the early returns, so that success and failure both end the overlay.
  tool::DismissAtEnd();
  // Keys into the strings table, not shown texts; any type other than "practice" and "wrong" is
  // named as an exam.
  const char* set = mType == "practice" ? "exam_exercise" : mType == "wrong" ? "wrongquestion"
                                                                             : "exam";
  // After a failure the card stays open with its handler attached, so the user can hand in again.
  if (result != RESULT_OK) {
    const char* key = result == RESULT_ID_NOT_SENDABLE ? "commitnotsent" : "commitfailed";
    lastResultTitle_ = CardFill(qx::LocalizedString(key), {qx::LocalizedString(set)});
    MessageBox::DoModalWithTitle(lastResultTitle_, "", 0, nullptr, nullptr);
    return;
  }
  // Success outside an exam ends here without a message.
  if (!isExam()) return;
  lastResultTitle_ = CardFill(qx::LocalizedString("commitsuccess"), {qx::LocalizedString(set)});
  auto weak = std::weak_ptr<ViewController>(shared_from_this());
  MessageBox::DoModalWithTitle(
      lastResultTitle_, "", 0,
      [weak] {
        if (auto self = std::static_pointer_cast<QXCardViewController>(weak.lock()))
          self->afterExamCommitted();
      },
      nullptr);
}

void QXCardViewController::afterExamCommitted() {
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  // Marks the push that led to the exam as used; readers such as TakePositionPush act only on "1".
  // This happens even when there is no navigation stack to go back on.
  if (d.GetString("OpenPush") == "1") {
    d.SetString("OpenPush", "0");
    d.Remove("exam");
    d.Synchronize();
  }
  NavigationController* nav = navigationController();
  if (!nav) return;
  // The pop below may drop the last reference to the card while this method is still running.
  auto keep = shared_from_this();
  // A copy of the stack, so its entries stay valid while the pop shortens the real one.
  const auto stack = nav->viewControllers();
  for (size_t i = 0; i < stack.size(); ++i) {
    // Searched from the root, so the lowest intro page decides. With home, list, intro, questions
    // and card, the intro is at 2 and the pop goes to the list at 1, taking the intro away too.
    if (!dynamic_cast<QXIntrodocutionViewController*>(stack[i].get())) continue;
    // Posted before the pop, while the intro page is still on the stack.
    qx::NotificationCenter::Default().Post("completeexam");
    // The intro page at the root has nothing below it: it is the farthest one can go.
    nav->popToViewController(stack[i == 0 ? 0 : i - 1].get(), true);
    return;
  }
  // With no intro page on the stack the card alone is popped, back to the screen below it.
  nav->popViewController(true);
}
