// The exam-area lists' shared rows over the pull table. A refresh is refused by the handler
// while its request runs; the flag then stays set until that request's answer ends it, so a
// pull never starts a second request.
#include "iphone/Classes/QXExamAreaList.h"

#include <cmath>

#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {
// Runs the refresh cycle and row drawing that the concrete lists build on. A pull or startFlash
// goes through pull_, which calls back into the subclass's requestList; the subclass hands the
// outcome to finish, which reloads the table before reporting a failure. During the reload the
// subclass supplies the row count through showCount and fills each row by taking a cell from
// statusCell and passing it to setStatus. Those two find the icon and labels by tag, so the tags
// must stay unique within a cell.
const Color kAreaGrey = Color::rgb255(127, 127, 127);
const Color kOrange = Color::rgb255(254, 136, 63);
}  // namespace

std::string QXExamAreaList::Format(const char* key, std::initializer_list<std::string> args) {
  return FormatLocalized(key, args);
}

// Ranges count characters, not bytes: a digit followed by two three-byte characters has a size()
// of 7 but counts as 3 here, so byte offsets would colour the wrong part of a status line.
size_t QXExamAreaList::Chars(const std::string& utf8) { return QXAttributedText(utf8).length(); }

// The callback reaches a pure virtual method, so no refresh may start until the subclass is fully
// constructed.
QXExamAreaList::QXExamAreaList(const Rect& frame) : View(frame), pull_(bounds(), [this] { requestList(); }) {
  QXTableView* table = pull_.tableView().get();
  // The list only scrolls up and down: a sideways drag is left to the host's swipes, which
  // switch between the lists.
  if (PanGestureRecognizer* pan = table->panGestureRecognizer()) {
    pan->shouldBegin = [table](GestureRecognizer& g) {
      const Point t = static_cast<PanGestureRecognizer&>(g).translationIn(table);
      // A first movement of (12, -5) is refused because 5 is less than 12, while (5, -12) scrolls
      // the table. A tie counts as vertical.
      return std::abs(t.y) >= std::abs(t.x);
    };
  }
  addSubview(pull_.tableView());
}

QXExamAreaList::~QXExamAreaList() = default;

void QXExamAreaList::startFlash() { pull_.Flash(); }

void QXExamAreaList::reloadTableViewDataSource() { pull_.Reload(); }

void QXExamAreaList::GetListTable() { pull_.Answered(*this, *this); }

void QXExamAreaList::doneLoadingTableViewData() { pull_.DoneLoading(); }

// Every result, failures included, closes the wait notice and ends the refresh first, so an error
// cannot leave the header loading. An empty list counts as success and raises no alert. `area` is
// a strings-table key, not display text.
void QXExamAreaList::finish(int result, const char* area) {
  tool::CancelWait();
  GetListTable();
  if (result == RESULT_OK || result == RESULT_EMPTY) return;
  if (result == RESULT_OFFLINE) tool::ShowAlert(Format("notsupportoffline", {qx::LocalizedString(area)}));
  else tool::ShowError(result);
}

int QXExamAreaList::showCount(TableView& tv, int count) { return pull_.ShowCount(tv, count); }

double QXExamAreaList::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

// This view is the table's delegate, so it has to pass scrolling and the end of a drag on to
// pull_, which could not follow the pull otherwise.
void QXExamAreaList::scrollViewDidScroll(ScrollView& sv) { pull_.DidScroll(sv); }

void QXExamAreaList::scrollViewDidEndDragging(ScrollView& sv, bool) { pull_.DidEndDragging(sv); }

// `layout` is applied only when a cell is created; a reused cell keeps the frames and font it was
// built with, so one table should pass the same layout for all its rows.
TableViewCellPtr QXExamAreaList::statusCell(TableView& tv, const CellLayout& layout) {
  static const std::string kId = "examareacell";
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kId);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, kId);
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    auto icon = View::make<ImageView>(layout.icon);
    icon->setBackgroundColor(Color::clear());
    if (layout.centreIcon) icon->setContentMode(ContentMode::Center);
    icon->setTag(kIconTag);
    auto title = View::make<Label>(Rect(layout.textX, 9, 230, 23));
    title->setFont(Font::systemFont(17));
    title->setTag(kTitleTag);
    auto status = View::make<QXLabel>(Rect(layout.textX, 32, 230, 19));
    status->setFont(Font::systemFont(layout.statusFont));
    status->setTag(kStatusTag);
    cell->contentView()->addSubview(icon);
    cell->contentView()->addSubview(title);
    cell->contentView()->addSubview(status);
  }
  if (auto* icon = dynamic_cast<ImageView*>(cell->contentView()->viewWithTag(kIconTag)))
    icon->setImage(nullptr);
  if (auto* title = dynamic_cast<Label*>(cell->contentView()->viewWithTag(kTitleTag)))
    title->setText("");
  if (auto* status = dynamic_cast<QXLabel*>(cell->contentView()->viewWithTag(kStatusTag)))
    status->setText("");
  return cell;
}

void QXExamAreaList::setStatus(TableViewCell& cell, const std::string& icon,
                               const std::string& title, const StatusLine& status,
                               double fontSize) {
  if (auto* v = dynamic_cast<ImageView*>(cell.contentView()->viewWithTag(kIconTag)))
    v->setImage(Image::named(icon));
  if (auto* v = dynamic_cast<Label*>(cell.contentView()->viewWithTag(kTitleTag)))
    v->setText(title);
  auto* line = dynamic_cast<QXLabel*>(cell.contentView()->viewWithTag(kStatusTag));
  if (!line) return;
  const Font font = Font::systemFont(fontSize);
  // The whole line is set in grey first, since the ranges index into that text. For "3 of 10" the
  // two numbers turn orange and " of " stays grey.
  line->setText(status.text, font, kAreaGrey);
  for (const QXTextRange& r : status.numbers) line->setKeyWordRange(r, font, kOrange);
}

// Climbs from this view towards the root. A controller that neither is a navigation controller nor
// has one does not stop the climb, so a list nested under a plain child controller can still find
// the outer one.
NavigationController* QXExamAreaList::hostNavigation() const {
  for (const View* v = this; v; v = v->superview()) {
    if (ViewController* c = v->viewController()) {
      if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
      if (NavigationController* nav = c->navigationController()) return nav;
    }
  }
  return nullptr;
}
