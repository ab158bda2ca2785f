// QXNewGroupViewController: the description's placeholder is tracked by a flag of the view,
// never by comparing texts, and the name's limit is checked on the text an edit would leave.
#include "iphone/Interaction/group/QXNewGroupViewController.h"

#include <cstdio>

#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/group/PlaceholderTextView.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Shows a two-section form table, collects what the user enters and sends it as a request to
// create a group. Building the cells creates the inputs and stores them in members that the
// delegate callbacks then work on: name edits go to nameText, description edits drive the counter,
// and the action sheet's choice goes to poisition. createNewGroup checks these values, locks the
// save button and calls QXGroupManager, whose callbacks find the controller again through a weak
// pointer. Widgets get the controller as their delegate, so the destructor detaches them.
std::string NewGroupFormat(const char* key, long n) {
  const std::string format = qx::LocalizedString(key);
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == '@')) {
      // Both "%d" and "%@" take the number, so "%d left" with n = 150 gives "150 left". Any other
      // percent sequence is copied unchanged, as is a lone '%' at the end.
      out += std::to_string(n);
      ++i;
    } else {
      out += format[i];
    }
  }
  // An empty format still yields the bare number, so the counter does not go blank.
  return format.empty() ? std::to_string(n) : out;
}

std::shared_ptr<QXNewGroupViewController> StrongNewGroup(
    const std::weak_ptr<ViewController>& weak) {
  // The cast is unchecked; it holds because the weak pointers passed in come from this class's own
  // weak_from_this(). The returned shared pointer keeps the controller alive while the caller's
  // block runs.
  auto self = std::static_pointer_cast<QXNewGroupViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

const Color kNewGroupCounterGrey = Color::rgb255(167, 167, 167);

}  // namespace

std::string QXNewGroupViewController::TrimName(const std::string& s) {
  const char* ws = " \t\n\r";
  const size_t b = s.find_first_not_of(ws);
  // Needed before substr, which throws when its start is npos; a name made only of blanks comes
  // back empty.
  if (b == std::string::npos) return "";
  // For "  ab " b is 2 and the last non-blank is at 3, so the length is 3 - 2 + 1 = 2.
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The widgets are shared and may outlive the controller, so each one that has it as delegate or
// data source is detached first; a later callback would otherwise reach a destroyed object.
QXNewGroupViewController::~QXNewGroupViewController() {
  if (thetableView) {
    thetableView->setDataSource(nullptr);
    thetableView->setDelegate(nullptr);
  }
  if (nameTextfield) nameTextfield->setDelegate(nullptr);
  if (descTextView) descTextView->setTextViewDelegate(nullptr);
  if (sheet) sheet->setDelegate(nullptr);
}

void QXNewGroupViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  // An index into verArray: the form starts with the third entry, which requires verification.
  poisition = 2;
  const bool pad = Device::isPad();
  thetableView = View::make<TableView>(
      Rect(10, 0, pad ? 1004 : 300, pad ? 768 : Screen::bounds().height()), TableViewStyle::Plain);
  thetableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  thetableView->setBackgroundColor(Color::rgb255(236, 238, 238));
  thetableView->setDataSource(this);
  thetableView->setDelegate(this);
  view()->setBackgroundColor(Color::rgb255(236, 238, 238));
  view()->addSubview(thetableView);
}

int QXNewGroupViewController::numberOfRowsInSection(TableView&, int section) {
  // Section 0 holds the name, description and permission rows, section 1 the save button. The row
  // numbers are repeated in cellForRowAtIndexPath, didSelectRowAtIndexPath and the reload after
  // the sheet, so they must change together.
  return section == 0 ? 3 : 1;
}

double QXNewGroupViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  // The description row has to hold the text view, which ends at 120, and the counter below it,
  // which ends at 145.
  return ip.section == 0 && ip.row == 1 ? 150 : 44;
}

double QXNewGroupViewController::heightForHeaderInSection(TableView&, int section) {
  return section == 0 ? 10 : 30;
}

ViewPtr QXNewGroupViewController::viewForHeaderInSection(TableView&, int) {
  auto v = View::make<View>(Rect());
  v->setBackgroundColor(Color::clear());
  return v;
}

TableViewCellPtr QXNewGroupViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // Cells are built anew rather than dequeued, so the input members point at the widgets of the
  // latest build.
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Default, "");
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  setRoundSection(*cell, numberOfRowsInSection(tv, ip.section), ip.row,
                  heightForRowAtIndexPath(tv, ip));
  View* content = cell->contentView();
  // The controller owns the widgets and the widgets own their actions; a strong pointer captured
  // in an action would close that cycle and keep the controller alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  if (ip.section == 1) {
    saveButton = View::make<Button>(Rect(0, 0, 300, 44));
    saveButton->setTag(1);
    saveButton->setTitle("保存");
    saveButton->setTitleColor(Color::whiteColor());
    saveButton->setBackgroundColor(Color::rgb255(200, 20, 46));  // under the images, if missing
    saveButton->setBackgroundImage(Image::named("interact_agree_btn_bg"));
    saveButton->setBackgroundImage(Image::named("interact_agree_btn_bg_sel"), StateHighlighted);
    saveButton->addAction(TouchUpInside, [weak](Control&) {
      if (auto self = StrongNewGroup(weak)) self->createNewGroup();
    });
    content->addSubview(saveButton);
    return cell;
  }
  switch (ip.row) {
    case 0:
      // When the row is rebuilt the old field is detached first, or edits still arriving from it
      // would overwrite nameText.
      if (nameTextfield) nameTextfield->setDelegate(nullptr);
      nameTextfield = View::make<TextField>(Rect(10, 5, 273, 34));
      nameTextfield->setFont(Font::systemFont(18));
      nameTextfield->setBackgroundColor(Color::clear());
      nameTextfield->setClearButtonMode(TextFieldViewMode::WhileEditing);
      nameTextfield->setReturnKeyType(ReturnKeyType::Done);
      nameTextfield->setPlaceholder("群组名称");
      // Puts the name typed so far into the new field, so rebuilding the row does not lose it.
      nameTextfield->setText(nameText);
      nameTextfield->setDelegate(this);
      nameTextfield->addAction(EditingDidEndOnExit, [weak](Control&) {
        if (auto self = StrongNewGroup(weak)) self->textFieldDone();
      });
      content->addSubview(nameTextfield);
      break;
    case 1:
      if (descTextView) descTextView->setTextViewDelegate(nullptr);
      descTextView = View::make<PlaceholderTextView>(Rect(3, 5, 290, 115));
      descTextView->setFont(Font::systemFont(18));
      descTextView->setBackgroundColor(Color::clear());
      descTextView->setPlaceholder("群组简介（不能超过150个字）");
      descTextView->setReturnKeyType(ReturnKeyType::Done);
      descTextView->setTextViewDelegate(this);
      content->addSubview(descTextView);
      words_Num = View::make<Label>(Rect(90, 125, 200, 20));
      words_Num->setFont(Font::systemFont(12));
      words_Num->setTextColor(kNewGroupCounterGrey);
      words_Num->setTextAlignment(TextAlignment::Right);
      // The new text view has been given no text, so the counter starts at the full 150.
      words_Num->setText(NewGroupFormat("remaining_words", static_cast<long>(kDescLimit)));
      content->addSubview(words_Num);
      break;
    default: {
      auto title = View::make<Label>(Rect(10, 0, 100, 44));
      title->setText("身份验证");
      title->setFont(Font::systemFont(18));
      title->setTextColor(Color::black());
      content->addSubview(title);
      auto value = View::make<Label>(Rect(110, 10, 160, 24));
      value->setTextAlignment(TextAlignment::Right);
      value->setFont(Font::systemFont(18));
      value->setTextColor(Color::lightGray());
      // Read when the cell is built, so a changed choice shows only after this row is reloaded.
      value->setText(verArray[poisition]);
      content->addSubview(value);
      cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
      cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
      break;
    }
  }
  return cell;
}

void QXNewGroupViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  hideKeyBoard();
  if (ip.section != 0 || ip.row != 2) return;
  // Detaches an earlier sheet, so that a late click on it cannot change the permission.
  if (sheet) sheet->setDelegate(nullptr);
  // The choices are passed in verArray's order because the click handler uses the button index
  // directly as an index into that array.
  sheet = ActionSheet::create("", "取消", "", verArray);
  sheet->setTag(101);
  sheet->setDelegate(this);
  sheet->showInView(view());
}

void QXNewGroupViewController::actionSheetClickedButtonAtIndex(ActionSheet& s, int index) {
  // Keeps poisition a valid index into verArray, which the permission cell relies on; cancelling
  // leaves the earlier choice in place.
  if (index < 0 || index >= static_cast<int>(verArray.size()) || index == s.cancelButtonIndex()) return;
  poisition = index;
  // Reloads the permission row alone, so the name and description inputs are not rebuilt and keep
  // their text.
  if (thetableView) thetableView->reloadRowsAtIndexPaths({IndexPath(0, 2)}, TableViewRowAnimation::Fade);
}

void QXNewGroupViewController::hideKeyBoard() {
  if (!thetableView) return;
  // Undoes the shift and the scroll lock set by textViewDidBeginEditing; without this the table
  // would stay locked after a tap on a row.
  thetableView->setContentOffset(Point(0, 0), true);
  thetableView->setScrollEnabled(true);
  if (nameTextfield) nameTextfield->resignFirstResponder();
  if (descTextView) descTextView->resignFirstResponder();
}

// ---- Name.

bool QXNewGroupViewController::textFieldShouldReturn(TextField& tf) {
  tf.resignFirstResponder();
  return true;
}

void QXNewGroupViewController::textFieldDone() {
  if (!nameTextfield) return;
  // Taken from the field itself, so nameText matches what is shown when editing ends.
  nameText = nameTextfield->text();
  nameTextfield->resignFirstResponder();
}

bool QXNewGroupViewController::shouldChangeCharactersInRange(TextField& tf, TextRange range,
                                                             const std::string& replacement) {
  // The field still holds the old text here. With 19 units, pasting 3 over a selection of 2 leaves
  // 20 and passes; pasting them without a selection would leave 22 and is refused.
  const std::string result = ReplaceUtf16Range(tf.text(), range, replacement);
  // An empty replacement is a deletion and passes even above the limit, so a text that is too long
  // can still be shortened.
  if (!replacement.empty() && Utf16Length(result) > kNameLimit) return false;
  // Stored only once the edit is accepted, so a refused edit leaves nameText as it was.
  nameText = result;
  return true;
}

// ---- Description.

void QXNewGroupViewController::textViewDidBeginEditing(TextView&) {
  if (descTextView && descTextView->showingPlaceholder) descTextView->hidePlaceholder();
  endEdit = false;
  if (descTextView) descTextView->setTextColor(Color::black());
  if (thetableView) {
    // Moves the description up by 50 points and locks scrolling while it is edited; the Done key
    // and hideKeyBoard both reverse this.
    thetableView->setContentOffset(Point(0, 50), true);
    thetableView->setScrollEnabled(false);
  }
}

bool QXNewGroupViewController::shouldChangeTextInRange(TextView& tv, TextRange range,
                                                       const std::string& replacement) {
  // The Done key arrives as a single newline and ends editing. Pasted text that merely contains
  // newlines is not caught here.
  if (replacement == "\n") {
    tv.resignFirstResponder();
    if (thetableView) {
      thetableView->setContentOffset(Point(0, 0), true);
      thetableView->setScrollEnabled(true);
    }
    return false;
  }
  (void)range;
  if (descTextView && &tv == descTextView.get() && descTextView->showingPlaceholder) {
    // Typing over the shown placeholder replaces it; deleting it deletes nothing.
    if (replacement.empty()) return false;
    descTextView->hidePlaceholder();
    // The qualified call uses the base class's setText rather than any override in
    // PlaceholderTextView. It comes after hidePlaceholder, so the text lands in a view that no
    // longer counts as showing its placeholder.
    descTextView->TextView::setText(replacement);
    // The edit is applied by hand and refused to the platform by the return below, so the change
    // handler is called directly to bring the counter up to date.
    textViewDidChange(tv);
    return false;
  }
  return true;
}

void QXNewGroupViewController::textViewDidChange(TextView&) {
  if (!descTextView) return;
  // Deleting the last character brings the placeholder back during editing. The caret goes to the
  // start, and the next insertion takes the placeholder branch of shouldChangeTextInRange.
  if (!descTextView->showingPlaceholder && descTextView->text().empty()) {
    descTextView->showPlaceholder();
    descTextView->setSelectedRange(TextRange(0, 0));
  }
  updateCounter();
}

void QXNewGroupViewController::updateCounter() {
  input_words_num = Utf16Length(descTextView->content());
  if (!words_Num) return;
  // Typing past the limit is allowed and only shown: 153 units give a red 3, exactly 150 a grey 0.
  // createNewGroup is what refuses the longer text. Each branch subtracts the smaller value from
  // the larger, so the unsigned difference cannot wrap.
  if (input_words_num > kDescLimit) {
    words_Num->setTextColor(Color::red());
    words_Num->setText(
        NewGroupFormat("beyond_words", static_cast<long>(input_words_num - kDescLimit)));
  } else {
    words_Num->setTextColor(kNewGroupCounterGrey);
    words_Num->setText(
        NewGroupFormat("remaining_words", static_cast<long>(kDescLimit - input_words_num)));
  }
}

void QXNewGroupViewController::textViewDidEndEditing(TextView&) {
  if (descTextView && descTextView->content().empty()) {
    endEdit = true;
    descTextView->showPlaceholder();
  }
}

// ---- Saving.

void QXNewGroupViewController::createNewGroup() {
  // nameText stands in when the name row has not been built. Trimming comes before the checks, so
  // outer blanks neither count as a name nor use up its limit.
  const std::string name = TrimName(nameTextfield ? nameTextfield->text() : nameText);
  const std::string desc = descTextView ? descTextView->content() : std::string();
  if (name.empty()) {
    tool::ShowAlert("群组名称不能为空");
    // Clears both copies, or rebuilding the row would bring the blanks back from nameText.
    nameText.clear();
    if (nameTextfield) nameTextfield->setText("");
    return;
  }
  if (desc.empty()) return tool::ShowAlert("群组简介名称不能为空");
  if (Utf16Length(desc) > kDescLimit) return tool::ShowAlert("群组简介不能超过150个字");
  if (Utf16Length(name) > kNameLimit) return tool::ShowAlert("群组名称不能超过20字");

  tool::ShowActivityIndicator(view());
  // Blocks a second tap from sending the same request again while one is under way; both callbacks
  // lift the block.
  if (saveButton) saveButton->setUserInteractionEnabled(false);
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXGroupManager::managerDelegate()->doCreateGroupWithName(
      name, desc, poisition,
      [weak](TGroupInfoItem&) {
        auto self = StrongNewGroup(weak);
        if (!self) return;
        if (self->saveButton) self->saveButton->setUserInteractionEnabled(true);
        // Popping may drop the navigation stack's hold on the controller; the local strong pointer
        // keeps it alive until the callback ends.
        if (NavigationController* nav = self->navigationController()) nav->popViewController(true);
        qx::NotificationCenter::Default().Post(kRefreshGroupList);
        tool::ShowAlert("创建成功");
      },
      [weak](int) {
        // A failure leaves the form open with its contents, so the user can try again.
        if (auto self = StrongNewGroup(weak))
          if (self->saveButton) self->saveButton->setUserInteractionEnabled(true);
      });
}
