// The option chooser. Values are never cached here: the check mark is worked out from
// QXSettings in every cell, so a value outside the list checks nothing.
#include "iphone/Classes/QXSettingCommControl.h"

#include "iphone/Classes/QXSettingControl.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Shows the choices of one player setting and stores the tapped one. The setting type picks the
// branch in each table method: how many rows there are, what they say, which stored value is
// compared and which setter a tap calls. A tap changes QXSettings in memory, lets
// QXSettingControl::SaveOrUndo write the file or take the change back, and then reloads the table,
// so the check mark is worked out from whichever value remained. The length 5 of the seconds list
// is written out in several methods and must follow this array.
const int kBufferSeconds[] = {30, 60, 90, 120, 180};
const char* const kSettingCommCellId = "settingcomm";

// Compares the characters, not the pointers, since std::string is on the left side.
bool IsType(const std::string& type, const char* name) { return type == name; }

}  // namespace

QXSettingCommControl::QXSettingCommControl() = default;

// The table is held by a public shared pointer and may outlive the screen, so its plain pointers
// back to the screen are cleared first.
QXSettingCommControl::~QXSettingCommControl() {
  if (tableViews) {
    tableViews->setDataSource(nullptr);
    tableViews->setDelegate(nullptr);
  }
}

void QXSettingCommControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  tableViews = View::make<TableView>(view()->bounds(), TableViewStyle::Grouped);
  tableViews->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  tableViews->setBackgroundColor(Color::rgb255(226, 226, 226));
  tableViews->setDataSource(this);
  tableViews->setDelegate(this);
  view()->addSubview(tableViews);
}

void QXSettingCommControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  if (!tableViews) return;
  // Measured at each appearance, because the navigation bar may differ from when the view loaded.
  // With a bar ending at 64 and a 568-point view, the table starts at 64 and is 504 high.
  const double top = QXSettingControl::TopBarsHeight(*this);
  const Rect b = view()->bounds();
  tableViews->setFrame(Rect(0, top, b.size.width, b.size.height - top));
}

// Turns the stored value back into a row. For the buffer time, 90 gives row 2, while 45 is not in
// the list and gives -1. For the two modes, 1 gives row 0 and 2 gives row 1; an unknown type
// counts as mode 0 and so gives -1.
int QXSettingCommControl::checkedRow() const {
  QXSettings* s = QXSettings::GetInstance();
  if (IsType(settingType_, "buffertime")) {
    for (int i = 0; i < 5; ++i)
      if (kBufferSeconds[i] == s->GetBufTime()) return i;
    return -1;
  }
  int mode = IsType(settingType_, "playmode")         ? s->GetPlayMode()
             : IsType(settingType_, "fullscreenmode") ? s->GetFullScreenMode()
                                                  : 0;
  return mode == 1 ? 0 : mode == 2 ? 1 : -1;
}

int QXSettingCommControl::numberOfRowsInSection(TableView&, int section) {
  if (section != 0) return 0;
  if (IsType(settingType_, "buffertime")) return 5;
  if (IsType(settingType_, "playmode") || IsType(settingType_, "fullscreenmode")) return 2;
  return 0;
}

double QXSettingCommControl::heightForHeaderInSection(TableView&, int) { return 40; }
double QXSettingCommControl::heightForFooterInSection(TableView&, int) { return 0; }

TableViewCellPtr QXSettingCommControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kSettingCommCellId);
  if (!cell) cell = View::make<TableViewCell>(TableViewCellStyle::Subtitle, kSettingCommCellId);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  Label* label = cell->textLabel();
  label->setTextAlignment(TextAlignment::Left);
  label->setTextColor(Color::black());
  label->setHighlightedTextColor(Color::black());
  label->setFont(Font::systemFont(15));
  // Stays empty for an unknown type or a buffer row outside the list; a reused cell then loses its
  // old text too.
  std::string text;
  if (IsType(settingType_, "buffertime")) {
    if (ip.row >= 0 && ip.row < 5)
      text = std::to_string(kBufferSeconds[ip.row]) + qx::LocalizedString("second");
  } else if (IsType(settingType_, "playmode")) {
    text = qx::LocalizedString(ip.row == 0 ? "full" : "common");
  } else if (IsType(settingType_, "fullscreenmode")) {
    text = qx::LocalizedString(ip.row == 0 ? "keepscale" : "fillfull");
  }
  label->setText(text);
  cell->setAccessoryType(ip.row == checkedRow() ? TableViewCellAccessory::Checkmark
                                                : TableViewCellAccessory::None);
  return cell;
}

bool QXSettingCommControl::shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) {
  return false;
}

void QXSettingCommControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  if (ip.section != 0) return;
  QXSettings* s = QXSettings::GetInstance();
  std::function<void()> undo;
  if (IsType(settingType_, "buffertime")) {
    // Checked before the array is read; the two mode branches need no such check, as a row other
    // than 1 stores 1.
    if (ip.row < 0 || ip.row >= 5) return;
    // The old value is copied into the undo step, because the setter on the next line overwrites
    // it.
    const int before = s->GetBufTime();
    s->SetBufTime(kBufferSeconds[ip.row]);
    undo = [s, before] { s->SetBufTime(before); };
  } else if (IsType(settingType_, "playmode")) {
    const int before = s->GetPlayMode();
    s->SetPlayMode(ip.row == 1 ? 2 : 1);
    undo = [s, before] { s->SetPlayMode(before); };
  } else if (IsType(settingType_, "fullscreenmode")) {
    const int before = s->GetFullScreenMode();
    s->SetFullScreenMode(ip.row == 1 ? 2 : 1);
    undo = [s, before] { s->SetFullScreenMode(before); };
  } else {
    // An unknown type leaves here, so the settings file is not written without a change.
    return;
  }
  QXSettingControl::SaveOrUndo(undo);
  // Comes after SaveOrUndo: when saving failed, the mark goes back to the old row.
  tv.reloadData();
  tv.deselectRowAtIndexPath(ip, false);
}
