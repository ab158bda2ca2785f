// SuggestionsList: a history entry is offered once however many of its words match; the scan
// is linear in the history, which the search handler keeps short.
#include "iphone/Classes/SuggestionsList.h"

#include "platform/foundation/text.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// The table was handed this object as data source and delegate in loadView, so both links are
// cleared before it goes; a table still held elsewhere would otherwise call into a destroyed
// object. Asking isViewLoaded first means view() is not called when there is nothing to detach.
SuggestionsList::~SuggestionsList() {
  if (auto* table = dynamic_cast<TableView*>(isViewLoaded() ? view() : nullptr)) {
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
  }
}

void SuggestionsList::loadView() {
  // Zero height: nothing in this class sizes the table later, so the code that shows the list has
  // to set its frame.
  auto table = View::make<TableView>(Rect(0, 0, 320, 0));
  table->setDataSource(this);
  table->setDelegate(this);
  setView(table);
}

void SuggestionsList::viewDidLoad() {
  TableView* table = tableView();
  table->setBorderWidth(0.3);
  table->setBorderColor(Color::rgb255(180, 180, 180));
  table->setHidden(true);
}

// Null if the view is not a TableView. viewDidLoad and ChangeText use the result untested, so
// loadView must keep installing one.
TableView* SuggestionsList::tableView() { return dynamic_cast<TableView*>(view()); }

std::vector<std::string> SuggestionsList::Matches(const std::vector<std::string>& candidates,
                                                  const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  const std::string typed = qx::AsciiLower(text);
  for (const std::string& candidate : candidates) {
    const std::string lower = qx::AsciiLower(candidate);
    size_t start = 0;
    // Each pass tests one word. For "new york" and "yo", "new" fails, start moves to 4, and "york"
    // matches. The length test keeps a comparison inside its word, so typed text containing a
    // space matches nothing. After a trailing space start equals the size, and the empty last word
    // fails that test.
    while (start <= lower.size()) {
      size_t space = lower.find(' ', start);
      size_t end = space == std::string::npos ? lower.size() : space;
      if (end - start >= typed.size() && lower.compare(start, typed.size(), typed) == 0) {
        out.push_back(candidate);
        break;
      }
      if (space == std::string::npos) break;
      start = space + 1;
    }
  }
  return out;
}

bool SuggestionsList::ChangeText(const std::string& text) {
  // Replaced before reloadData, because the row count and the cell texts are read from
  // matchedStrings.
  matchedStrings = Matches(stringsArray, text);
  TableView* table = tableView();
  if (!matchedStrings.empty()) table->setHidden(false);
  table->reloadData();
  return !matchedStrings.empty();
}

int SuggestionsList::numberOfRowsInSection(TableView&, int) { return static_cast<int>(matchedStrings.size()); }

double SuggestionsList::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

TableViewCellPtr SuggestionsList::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier("Cell");
  // Only a new cell gets a label; a reused one already carries it and is found by its tag, so
  // labels never pile up.
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
    auto label = View::make<Label>(Rect(3, 5, cell->frame().width(), 20));
    label->setTag(kLabelTag);
    label->setFont(Font::systemFont(16));
    cell->contentView()->addSubview(label);
  }
  if (auto* label = dynamic_cast<Label*>(cell->viewWithTag(kLabelTag))) {
    size_t row = static_cast<size_t>(ip.row);
    // A row outside the matches shows empty text; a negative row becomes a huge size_t and lands
    // here too.
    label->setText(row < matchedStrings.size() ? matchedStrings[row] : "");
  }
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
  return cell;
}

void SuggestionsList::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= matchedStrings.size()) return;
  // A copy, since the delegate may call ChangeText while handling the value, which replaces
  // matchedStrings and would leave a reference dangling.
  std::string value = matchedStrings[static_cast<size_t>(ip.row)];
  if (delegate) delegate->passValue(value);
}
