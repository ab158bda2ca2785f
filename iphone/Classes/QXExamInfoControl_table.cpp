// The answering screen's question table: the question header, one row per option or the
// text-answer row, the answer area, and the text answer with its 200-character counter.
// The right answer enters the view tree only while answers are shown, so an exam being
// taken never carries it, not even invisibly.
#include <cmath>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXExamInfoControl.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/assessment/qxwrongquestion.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Answers the table's callbacks from the exercise's current item, fetched afresh through
// GetCurItem when a callback needs it. Section 0 has the question as its header and the options or
// the text row below it; section 1 has no rows once there is an item and carries the answer area
// as its header. Heights are measured apart from the views, so a font, width or margin changed in
// one place must be changed in the other. `hit` decides whether the answer is built, and option
// taps and finished text edits go back through SetAnswer.
double TextHeight(const std::string& text, const Font& font, double width,
                  LineBreakMode mode = LineBreakMode::WordWrap) {
  // Rounded up to whole points so the last line is not clipped: 35.2 becomes 36.
  return std::ceil(font.sizeOf(text, Size(width, 0), mode).height);
}

const Font kQuestionFont = Font::systemFont(15);
const Font kAnswerFont = Font::boldSystemFont(13);
// Shared by heightForHeaderInSection and answerArea. It does not follow the table's width, so both
// must keep using this one value.
constexpr double kAnswerTextWidth = 300;

}  // namespace

// A text question, like an unknown type, falls to the default and gets no prefix.
std::string QXExamInfoControl::questionTypeString(int type) {
  switch (type) {
    case QUESTION_SINGLE: return "[单选]";
    case QUESTION_MULTIPLE: return "[多选]";
    case QUESTION_TRUEFALSE: return "[判断]";
    default: return "";
  }
}

// Used both to measure and to draw the header, so the two cannot differ. Category "Safety" with a
// single-choice "Which?" gives "Safety", a line break, then "[单选]Which?".
std::string QXExamInfoControl::HeaderText(const TQuestionItem& q) {
  std::string text;
  if (!q.category.empty()) text = q.category + "\n";
  return text + questionTypeString(q.type) + q.question;
}

// Outside an exam the item's `checked` flag overwrites `hit`; in an exam `hit` stays as other code
// set it. answerArea and optionCell call this just before they read `hit`, so moving to another
// question cannot carry over the previous one's state.
void QXExamInfoControl::syncHitWithChecked() {
  if (isExam() || !m_pExercise) return;
  TQuestionItem q;
  if (m_pExercise->GetCurItem(q)) hit = q.checked != 0;
}

int QXExamInfoControl::numberOfSectionsInTableView(TableView&) { return 2; }

int QXExamInfoControl::numberOfRowsInSection(TableView&, int section) {
  TQuestionItem q;
  // Without an item both sections report one row. heightForRowAtIndexPath makes it 0 high and
  // cellForRowAtIndexPath fills it with "nilcell".
  if (!m_pExercise || !m_pExercise->GetCurItem(q)) return 1;
  if (section == 1) return 0;
  return q.type == QUESTION_TEXT ? 1 : m_pExercise->GetItemOptionCount();
}

double QXExamInfoControl::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TQuestionItem q;
  if (!m_pExercise || !m_pExercise->GetCurItem(q)) return 0;
  if (q.type == QUESTION_TEXT) return kTextRowHeight;
  TOption o;
  if (!m_pExercise->GetItemOption(ip.row, o)) return 0;
  // Has to match optionCell: the label is `width - 50` wide with 20 points above and below it. In
  // a 320-point table the text wraps at 270, and text 36 high gives a row of 76.
  return TextHeight(o.GetOptionItemText(), kQuestionFont, tv.frame().width() - 50) + 40;
}

double QXExamInfoControl::heightForHeaderInSection(TableView& tv, int section) {
  TQuestionItem q;
  if (!m_pExercise || !m_pExercise->GetCurItem(q)) return 10;
  // The same sum as the frame in questionHeader: text height plus 20.
  if (section == 0) return TextHeight(HeaderText(q), kQuestionFont, tv.frame().width() - 20) + 20;
  // Must be the break mode answerArea uses, or the text would wrap differently from what is
  // measured here. The height is worked out even while the answer is hidden, so it does not depend
  // on `hit`.
  const LineBreakMode mode = tool::TextBreakMode(0);
  const std::string right = LocalizedFormat("rightanswer", m_pExercise->GetRightAnswer());
  const std::string desc =
      qx::LocalizedString("question_description") +
      (q.description.empty() ? qx::LocalizedString("no_description") : q.description);
  return TextHeight(right, kAnswerFont, kAnswerTextWidth, mode) +
         TextHeight(desc, kAnswerFont, kAnswerTextWidth, mode) + 40;
}

ViewPtr QXExamInfoControl::viewForHeaderInSection(TableView& tv, int section) {
  const double width = tv.frame().width();
  return section == 0 ? questionHeader(width) : answerArea(width);
}

ViewPtr QXExamInfoControl::questionHeader(double width) {
  auto header = View::make<View>(Rect(0, 0, width, 10));
  header->setBackgroundColor(Color::clear());
  TQuestionItem q;
  // The empty header keeps its height of 10, the value heightForHeaderInSection returns without an
  // item.
  if (!m_pExercise || !m_pExercise->GetCurItem(q)) return header;
  const std::string text = HeaderText(q);
  const double h = TextHeight(text, kQuestionFont, width - 20);
  header->setFrame(Rect(0, 0, width, h + 20));
  auto label = View::make<Label>(Rect(10, 10, width - 20, h + 10));
  label->setFont(kQuestionFont);
  label->setTextColor(Color::rgb255(46, 46, 46));
  label->setHighlightedTextColor(Color::whiteColor());
  label->setNumberOfLines(0);
  label->setLineBreakMode(LineBreakMode::CharWrap);
  label->setBackgroundColor(Color::clear());
  label->setText(text);
  header->addSubview(label);
  // The line takes the header's last point and parts the question from its options. A text
  // question goes without, since its answer box has a border of its own.
  if (q.type != QUESTION_TEXT) {
    auto line = View::make<View>(Rect(0, h + 20 - 1, width, 1));
    line->setBackgroundColor(Color::rgb255(136, 136, 136));
    header->addSubview(line);
  }
  return header;
}

ViewPtr QXExamInfoControl::answerArea(double width) {
  auto holder = View::make<View>(Rect(0, 0, width, 170));
  holder->setBackgroundColor(Color::clear());
  auto area = View::make<View>(Rect(10, 10, width - 20, 150));
  area->setBackgroundColor(Color::clear());
  holder->addSubview(area);
  // Must run before `hit` is read below, or the area would follow the previous question's state.
  syncHitWithChecked();
  area->setAlpha(hit ? 1 : 0);
  TQuestionItem q;
  if (!hit || !m_pExercise || !m_pExercise->GetCurItem(q)) return holder;

  auto right = View::make<Label>(Rect(10, 32, kAnswerTextWidth, 0));
  right->setFont(kAnswerFont);
  right->setTextColor(Color::rgb255(51, 51, 51));
  right->setNumberOfLines(0);
  right->setLineBreakMode(tool::TextBreakMode(0));
  right->setBackgroundColor(Color::clear());
  const std::string rightAnswer = m_pExercise->GetRightAnswer();
  right->setText(LocalizedFormat("rightanswer", rightAnswer));
  // Measured after the text is set, with the label's own font, width and break mode. The resulting
  // frame matters further down, because the description is placed from its bottom edge.
  Size s = kAnswerFont.sizeOf(right->text(), Size(kAnswerTextWidth, 0), tool::TextBreakMode(0));
  right->setFrame(Rect(10, 32, std::ceil(s.width), std::ceil(s.height)));
  area->addSubview(right);

  // True when an exam is looked at rather than taken. The verdict then comes from isMyAnswerRight,
  // otherwise from isOptionAnswerRight.
  const bool viewing = isExam() && !isStart();
  std::string mark;
  if (q.type != QUESTION_TEXT) {
    const bool ok = viewing ? m_pExercise->isMyAnswerRight() : m_pExercise->isOptionAnswerRight();
    mark = ok ? "examright" : "examwrong";
  } else if (viewing) {
    // An exact comparison: "Paris" against "paris" counts as wrong. Outside viewing a text
    // question gets no verdict, so `mark` stays empty and no image is added.
    mark = q.myanswer == rightAnswer ? "examright" : "examwrong";
  }
  if (!mark.empty()) {
    auto image = Image::named(mark);
    auto iv = View::make<ImageView>(image);
    // If the picture is not found the frame shrinks to zero size instead of reading the size of a
    // null image.
    iv->setFrame(Rect(244, 6, image ? image->size().width : 0, image ? image->size().height : 0));
    area->addSubview(iv);
  }

  auto desc = View::make<Label>();
  desc->setFont(kAnswerFont);
  desc->setTextColor(Color::rgb255(51, 51, 51));
  desc->setNumberOfLines(0);
  desc->setBackgroundColor(Color::clear());
  desc->setText(qx::LocalizedString("question_description") +
                (q.description.empty() ? qx::LocalizedString("no_description") : q.description));
  const double dh = TextHeight(desc->text(), kAnswerFont, kAnswerTextWidth, tool::TextBreakMode(0));
  // Follows the right answer's real height: with 16 points of text it ends at 48 and the
  // description starts at 54.
  desc->setFrame(Rect(10, right->frame().maxY() + 6, kAnswerTextWidth, dh));
  area->addSubview(desc);
  return holder;
}

// The plain cell at the end covers a lacking item, a section other than 0 and an option that
// cannot be read, so the table gets a cell in each case.
TableViewCellPtr QXExamInfoControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TQuestionItem q;
  if (m_pExercise && m_pExercise->GetCurItem(q) && ip.section == 0) {
    if (q.type == QUESTION_TEXT) return textCell();
    if (auto cell = optionCell(ip.row, tv.frame().width())) return cell;
  }
  return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "nilcell");
}

// Needs m_pExercise to be set, which cellForRowAtIndexPath checks first. The cell is built anew on
// every call and takes its tick from the option at that moment, so a changed answer shows once the
// rows are built again.
TableViewCellPtr QXExamInfoControl::optionCell(int row, double width) {
  TQuestionItem q;
  TOption o;
  if (!m_pExercise->GetCurItem(q) || !m_pExercise->GetItemOption(row, o)) return nullptr;
  syncHitWithChecked();
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cellIdCheck");
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(Color::clear());

  const std::string text = o.GetOptionItemText();
  const double h = TextHeight(text, kQuestionFont, width - 50);
  auto label = View::make<Label>(Rect(40, 20, width - 50, h));
  label->setFont(kQuestionFont);
  // The right option turns blue only while `hit` is set; before that it looks like the others.
  label->setTextColor(hit && o.rightanswer ? Color::rgb255(27, 109, 179) : Color::black());
  label->setHighlightedTextColor(Color::black());
  label->setNumberOfLines(0);
  label->setBackgroundColor(Color::clear());
  label->setText(text);

  // Viewing shows the stored `myanswer`; otherwise the row shows `bcheck`, the value
  // didSelectRowAtIndexPath toggles.
  const bool shown = m_oper == "view" ? o.myanswer != 0 : o.bcheck != 0;
  const bool exclusive = q.type == QUESTION_SINGLE || q.type == QUESTION_TRUEFALSE;
  const char* markName = exclusive ? (shown ? "examradio" : "examunradio")
                                   : (shown ? "examcheck" : "examuncheck");
  auto mark = View::make<ImageView>(Image::named(markName));
  // Centred in the row of `h + 40`, rounded down to a whole point: text 37 high gives (77 - 24) /
  // 2 = 26.5, so 26.
  mark->setFrame(Rect(10, std::floor(((h + 40) - 24) / 2), 24, 24));

  auto sep = View::make<ImageView>(Image::named("examsep"));
  sep->setFrame(Rect(10, h + 40 - 1, width - 20, 1));

  cell->contentView()->addSubview(mark);
  cell->contentView()->addSubview(label);
  cell->contentView()->addSubview(sep);
  return cell;
}

// Needs m_pExercise and a current item, both checked by the caller. Each call replaces answerView
// and words_Num, so those members refer to the newest row.
TableViewCellPtr QXExamInfoControl::textCell() {
  const double W = tool::screenWidth();
  TQuestionItem q;
  m_pExercise->GetCurItem(q);
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cellIdEdit");
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(Color::clear());

  // The box holds both parts: the editor spans 5 to 115 and the counter 120 to 140 of its 142
  // points.
  auto box = View::make<View>(Rect(-1, -1, W - 18, 142));
  box->setBackgroundColor(Color::whiteColor());
  box->setCornerRadius(2);
  box->setBorderWidth(1);
  box->setBorderColor(Color::rgb255(195, 195, 195));

  // Otherwise an end-of-editing call from the replaced editor could still store its text through
  // textViewDidEndEditing.
  if (answerView) answerView->setTextViewDelegate(nullptr);  // the old row's editor is done
  answerView = View::make<TextView>(Rect(0, 5, W - 18, 110));
  answerView->setFont(Font::systemFont(12));
  answerView->setTextColor(Color::black());
  answerView->setBackgroundColor(Color::clear());
  answerView->setKeyboardType(KeyboardType::Default);
  answerView->setReturnKeyType(ReturnKeyType::Done);
  answerView->setCornerRadius(2);
  std::string text;
  // Viewing shows the submitted `myanswer`, read-only. The "wrong" model fills in `answer` only
  // when isShowAnswer is set; the remaining cases show `answer`, and practice locks it once the
  // item is checked.
  if (isExam() && !isStart()) {
    text = q.myanswer;
    answerView->setEditable(false);
  } else if (m_model == "wrong") {
    text = isShowAnswer ? q.answer : "";
  } else {
    text = q.answer;
    if (m_model == "practice" && q.checked) answerView->setEditable(false);
  }
  answerView->setText(text);
  // Attached after setText, so filling in the stored text cannot reach the delegate as if the user
  // had typed it.
  answerView->setTextViewDelegate(this);

  words_Num = View::make<Label>(Rect(0, 120, W - 18 - 5, 20));
  words_Num->setFont(Font::systemFont(12));
  words_Num->setTextAlignment(TextAlignment::Right);
  words_Num->setBackgroundColor(Color::clear());
  // Needs words_Num to exist already. It also sets isBeyond for the text loaded, before anything
  // is typed.
  remindWordLabel(text);

  box->addSubview(answerView);
  box->addSubview(words_Num);
  cell->contentView()->addSubview(box);
  return cell;
}

void QXExamInfoControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TQuestionItem q;
  if (m_pExercise && m_pExercise->GetCurItem(q)) {
    // An exam is locked by the "view" operation, the other models by the item's `checked` flag. A
    // locked tap changes nothing but still reaches the deselect at the end.
    const bool locked = isExam() ? m_oper == "view" : q.checked != 0;
    if (!locked && q.type != QUESTION_TEXT) {
      TOption o;
      if (m_pExercise->GetItemOption(ip.row, o)) {
        m_pExercise->SetAnswer(ip.row, static_cast<signed char>(o.bcheck ? 0 : 1));
        const bool exclusive = q.type == QUESTION_SINGLE || q.type == QUESTION_TRUEFALSE;
        // One tap settles an exclusive question, so practice, and "wrong" once started, go
        // straight on to btnanser. Multiple choice needs further taps and an exam shows no verdict
        // yet, so those just redraw the ticks.
        if (exclusive && (m_model == "practice" || (m_model == "wrong" && isStart()))) btnanser();
        else tv.reloadData();
      }
    }
  }
  tv.deselectRowAtIndexPath(ip, false);
}

// ---- The text answer -------------------------------------------------------------------------

void QXExamInfoControl::remindWordLabel(const std::string& text) {
  input_words_num = static_cast<int>(Utf16Length(text));
  if (!words_Num) return;
  if (input_words_num > kMaxAnswerChars) {
    words_Num->setTextColor(Color::red());
    isBeyond = true;
    words_Num->setText(LocalizedFormat("beyond_words", std::to_string(input_words_num - kMaxAnswerChars)));
  } else {
    words_Num->setTextColor(Color::rgb255(167, 167, 167));
    isBeyond = false;
    words_Num->setText(
        LocalizedFormat("remaining_words", std::to_string(kMaxAnswerChars - input_words_num)));
  }
}

void QXExamInfoControl::textViewDidBeginEditing(TextView&) {
  // Removes the recognizer of an earlier edit first, so that one at most is attached and a tap
  // closes the keyboard once.
  if (textViewGesture) view()->removeGestureRecognizer(textViewGesture.get());
  textViewGesture = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
    hideKeyboard();
  });
  view()->addGestureRecognizer(textViewGesture);
}

void QXExamInfoControl::textViewDidChange(TextView& tv) { remindWordLabel(tv.text()); }

bool QXExamInfoControl::shouldChangeTextInRange(TextView& tv, TextRange, const std::string& r) {
  // The Done key arrives as a lone line break: it ends editing and is not inserted. Pasted text
  // that merely contains a line break passes.
  if (r == "\n") {
    tv.resignFirstResponder();
    return false;
  }
  return true;
}

// The typed text reaches the exercise here, not at each keystroke, so a commit must end editing
// first, as CommitWihtoutAsk does. The type is checked because the current item may no longer be a
// text question.
void QXExamInfoControl::textViewDidEndEditing(TextView& tv) {
  TQuestionItem q;
  if (m_pExercise && m_pExercise->GetCurItem(q) && q.type == QUESTION_TEXT)
    m_pExercise->SetAnswer(tv.text().c_str());
  hideKeyboard();
}

// Reached from the tap and from textViewDidEndEditing, which resigning can call in turn. Moving
// textViewGesture out empties the member, so a nested call does not queue the removal twice.
void QXExamInfoControl::hideKeyboard() {
  if (textViewGesture && isViewLoaded()) {
    // The recognizer may be the caller: it leaves the view once its action has returned.
    std::shared_ptr<GestureRecognizer> g = std::move(textViewGesture);
    // Held weakly, since the view may be gone when the queued task runs; `g` keeps the recognizer
    // alive until then.
    std::weak_ptr<View> host = view()->self();
    qx::RunLoop::Main().Post([host, g] {
      if (auto v = host.lock()) v->removeGestureRecognizer(g.get());
    });
  }
  if (answerView && answerView->isFirstResponder()) answerView->resignFirstResponder();
}
