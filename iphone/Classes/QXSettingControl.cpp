// The settings list. The screen keeps no copy of a setting: every cell reads QXSettings when
// it is built. A switch that could not be written back to the file flips back, so the screen
// never shows a value that the next start would not have.
#include "iphone/Classes/QXSettingControl.h"

#include <cstdio>
#include <string>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXAboutController.h"
#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXPasswdControl.h"
#include "iphone/Classes/QXSettingCommControl.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Lists the settings in four sections and turns each section and row into one flat number, which
// cellForRowAtIndexPath and didSelectRowAtIndexPath both switch on. The three switches belong to
// the screen and are moved into whichever cell is built last for their row; their handlers change
// QXSettings and pass SaveOrUndo a step that restores both value and switch. Other rows open a
// further screen or clear the cache. viewWillAppear reloads the table, which is how a choice made
// in the pushed chooser gets into the detail texts.
const int kFirstIndex[] = {0, 3, 6, 9};
// A section's start plus its rows must not pass the next section's start. Section 2 starts at 6
// with 2 rows, so it uses 6 and 7, and number 8 stays free before section 3 at 9.
const int kSettingRows[] = {3, 3, 2, 1};

const Color kTitle = Color::white(0.2);
const Color kDetail = Color::rgb255(136, 136, 136);
const Color kSettingBackground = Color::rgb255(226, 226, 226);

// Puts `arg` in place of the first "%@" only; a format without one comes back unchanged. For
// example, "%@ is off" with "Sound" gives "Sound is off".
std::string Fill(std::string format, const std::string& arg) {
  size_t at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, arg);
  return format;
}

std::shared_ptr<Label> MakeSettingLabel(const Rect& r, double size, const Color& c) {
  auto l = View::make<Label>(r);
  l->setBackgroundColor(Color::clear());
  l->setTextColor(c);
  l->setFont(Font::systemFont(size));
  return l;
}

// The text pairs must match the chooser's rows, where row 0 stores 1 and row 1 stores 2. Another
// stored value gives an empty detail, just as the chooser then checks no row.
std::string ModeDetail(int value, const char* one, const char* two) {
  if (value == 1) return qx::LocalizedString(one);
  if (value == 2) return qx::LocalizedString(two);
  return "";
}

}  // namespace

QXSettingControl::QXSettingControl() = default;

// The table is a public shared pointer and may live longer than the screen, so it must not keep
// pointers to a destroyed data source and delegate.
QXSettingControl::~QXSettingControl() {
  if (tableViews) {
    tableViews->setDataSource(nullptr);
    tableViews->setDelegate(nullptr);
  }
}

void QXSettingControl::logout() { QXApplicationControl::logout(); }

// `undo` runs before this returns, or not at all, so callers may let it capture their local
// variables by reference. An empty `undo` is allowed and skipped.
bool QXSettingControl::SaveOrUndo(const std::function<void()>& undo) {
  if (QXSettings::GetInstance()->Save()) return true;
  if (undo) undo();
  tool::ShowAlert(qx::LocalizedString("settingsavefailed"));
  return false;
}

double QXSettingControl::TopBarsHeight(ViewController& vc) {
  NavigationController* nav = vc.navigationController();
  if (!nav || nav->isNavigationBarHidden() || !nav->navigationBar()->isTranslucent()) return 0;
  // A bar at 20 with a height of 44 gives 64.
  return nav->navigationBar()->frame().maxY();
}

// Section 1, row 2 gives 3 + 2 = 5. A section outside 0 to 3 gives -1, but the row is not checked:
// the result is only as good as the row passed in.
int QXSettingControl::FlatIndex(const IndexPath& ip) {
  if (ip.section < 0 || ip.section > 3) return -1;
  return kFirstIndex[ip.section] + ip.row;
}

// Both viewDidLoad and the cell for row 1 call this, so the switch and its one handler are made by
// whichever comes first.
Switch* QXSettingControl::mySwitch() {
  if (!mySwitch_) {
    mySwitch_ = View::make<Switch>(Rect(210, 12, 100, 25));
    mySwitch_->addTarget(this, ValueChanged, [this](Control& c) {
      autologinChanged(static_cast<Switch&>(c));
    });
  }
  return mySwitch_.get();
}

void QXSettingControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  // Must come before the loop below, which uses the mySwitch_ pointer without a check.
  mySwitch();
  shakeSwitch = View::make<Switch>(Rect(210, 12, 0, 0));
  shakeSwitch->addTarget(this, ValueChanged, [this](Control& c) {
    shakeChanged(static_cast<Switch&>(c));
  });
  autoloadSwitch = View::make<Switch>(Rect(210, 12, 0, 0));
  autoloadSwitch->addTarget(this, ValueChanged, [this](Control& c) {
    autoloadChanged(static_cast<Switch&>(c));
  });
  for (Switch* s : {mySwitch_.get(), shakeSwitch.get(), autoloadSwitch.get()}) {
    Rect f = s->frame();
    // Leaves 30 points to the right on a 320-point row, whatever the switch's width: a width of 50
    // gives x = 240 and a right edge at 290.
    f.origin.x = 320 - f.size.width - 30;
    f.origin.y = 12;
    s->setFrame(f);
  }

  tableViews = View::make<TableView>(view()->bounds(), TableViewStyle::Grouped);
  tableViews->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  tableViews->setBackgroundColor(kSettingBackground);
  tableViews->setDataSource(this);
  tableViews->setDelegate(this);
  view()->addSubview(tableViews);

  lbAbout = MakeSettingLabel(Rect(220, 5, 50, 40), 12, kDetail);
  lbAbout->setText(std::string("V") + QuorbelShortVersionString());
}

void QXSettingControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // The bar is shown before it is measured, since TopBarsHeight gives 0 for a hidden one and the
  // first rows would then lie under a translucent bar.
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
  if (tableViews) {
    const double top = TopBarsHeight(*this);
    const Rect b = view()->bounds();
    tableViews->setFrame(Rect(0, top, b.size.width, b.size.height - top));
    tableViews->reloadData();
  }
}

int QXSettingControl::numberOfSectionsInTableView(TableView&) { return 4; }

int QXSettingControl::numberOfRowsInSection(TableView&, int section) {
  return section >= 0 && section < 4 ? kSettingRows[section] : 0;
}

double QXSettingControl::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

// Builds a new cell each time instead of reusing one. The labels, switch or version text are added
// as subviews, so a reused cell would bring those of its former row along.
TableViewCellPtr QXSettingControl::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  QXSettings* s = QXSettings::GetInstance();
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Subtitle, "");
  cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
  cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
  auto title = MakeSettingLabel(Rect(15, 8, 260, 15), 15, kTitle);
  auto detail = MakeSettingLabel(Rect(15, 31, 260, 15), 12, kDetail);
  cell->contentView()->addSubview(title);
  cell->contentView()->addSubview(detail);

  // Turns the cell into a switch row: no arrow and no selection, as the switch itself does the
  // work. The shared switch may still sit in the cell of an earlier load, so it is taken out there
  // before it joins this one.
  auto switchRow = [&](const char* key, const std::shared_ptr<Switch>& sw, bool on) {
    title->setText(qx::LocalizedString(key));
    cell->setAccessoryType(TableViewCellAccessory::None);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    sw->setOn(on);
    sw->removeFromSuperview();
    cell->contentView()->addSubview(sw);
  };
  const int index = FlatIndex(ip);
  switch (index) {
    case 0: switchRow("shake", shakeSwitch, s->GetShake() != 0); break;
    case 1:
      mySwitch();
      switchRow("autologin", mySwitch_, s->GetAutoLogin() != 0);
      detail->setHidden(true);
      break;
    case 2: switchRow("autoloadmore", autoloadSwitch, s->GetAutoLoadMore() != 0); break;
    case 3: {
      title->setText(qx::LocalizedString("buffertime"));
      char text[32];
      // A stored 60 shows as <60秒>. The buffer has room for the longest int with the characters
      // around it.
      std::snprintf(text, sizeof text, "<%d秒>", s->GetBufTime());
      detail->setText(text);
      break;
    }
    case 4:
      title->setText(qx::LocalizedString("playmode"));
      detail->setText(ModeDetail(s->GetPlayMode(), "full", "common"));
      break;
    case 5:
      title->setText(qx::LocalizedString("fullscreenmode"));
      detail->setText(ModeDetail(s->GetFullScreenMode(), "keepscale", "fillfull"));
      break;
    case 6: title->setText(qx::LocalizedString("menupwdchange")); break;
    case 7:
      title->setText(qx::LocalizedString("clearcache"));
      detail->setText(qx::LocalizedString("cleardetail"));
      break;
    case 9:
      title->setText(qx::LocalizedString("about"));
      detail->setHidden(true);
      // The label is made at the end of viewDidLoad, after the table, so a cell built earlier goes
      // without it.
      if (lbAbout) {
        lbAbout->removeFromSuperview();
        cell->contentView()->addSubview(lbAbout);
      }
      break;
    // Number 8 and the -1 of an unknown section end here and give a cell with empty labels.
    default: break;
  }
  // Rows without a detail line get their title in the middle of the 50-point row: (50 - 15) / 2 is
  // 17.5, rounded to 18. The other rows keep the title at 8 with the detail below it at 31.
  if (index <= 2 || index == 6 || index == 9) title->setFrame(Rect(15, 18, 260, 15));
  return cell;
}

bool QXSettingControl::shouldHighlightRowAtIndexPath(TableView&, const IndexPath& ip) {
  // Numbers 0 to 2 are the switch rows; only the rows after them react to a touch.
  return FlatIndex(ip) > 2;
}

void QXSettingControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // Done before the action, so the row is no longer marked when a pushed screen is left again.
  tv.deselectRowAtIndexPath(ip, true);
  switch (FlatIndex(ip)) {
    case 3: openChooser("buffertime"); break;
    case 4: openChooser("playmode"); break;
    case 5: openChooser("fullscreenmode"); break;
    case 6: openPassword(); break;
    case 7: clearCache(); break;
    case 9:
      if (NavigationController* nav = navigationController())
        nav->pushViewController(ViewController::make<QXAboutController>(), true);
      break;
    default: break;  // the switches act on their own
  }
}

void QXSettingControl::shakeChanged(Switch& sw) {
  QXSettings* s = QXSettings::GetInstance();
  // Kept as the stored number rather than as on or off, so a failed save restores exactly what was
  // there.
  const signed char before = s->GetShake();
  s->SetShake(sw.isOn() ? 1 : 0);
  // Capturing by reference is sound here because SaveOrUndo calls the step before it returns.
  SaveOrUndo([&] {
    s->SetShake(before);
    sw.setOn(before != 0);
  });
}

void QXSettingControl::autologinChanged(Switch& sw) {
  QXSettings* s = QXSettings::GetInstance();
  const signed char before = s->GetAutoLogin();
  s->SetAutoLogin(sw.isOn() ? 1 : 0);
  // On failure both the value in memory and the visible switch go back; restoring one alone would
  // leave them disagreeing.
  SaveOrUndo([&] {
    s->SetAutoLogin(before);
    sw.setOn(before != 0);
  });
}

void QXSettingControl::autoloadChanged(Switch& sw) {
  QXSettings* s = QXSettings::GetInstance();
  const signed char before = s->GetAutoLoadMore();
  // The handler stores only 1 or 0, while the cell takes any value other than 0 as on.
  s->SetAutoLoadMore(sw.isOn() ? 1 : 0);
  SaveOrUndo([&] {
    s->SetAutoLoadMore(before);
    sw.setOn(before != 0);
  });
}

// `type` serves twice, as the chooser's setting type and as the key of its title text, so a new
// type needs a text of the same name. Both are set before the push, ahead of the view's loading.
void QXSettingControl::openChooser(const char* type) {
  auto chooser = ViewController::make<QXSettingCommControl>();
  chooser->setSettingType(type);
  chooser->setTitle(qx::LocalizedString(type));
  if (NavigationController* nav = navigationController()) nav->pushViewController(chooser, true);
}

// Offline, a notice naming the menu entry takes the place of the password screen, and nothing is
// pushed.
void QXSettingControl::openPassword() {
  if (QXGlobal::TheOne()->IsOffline()) {
    tool::ShowAlert(
        Fill(qx::LocalizedString("notsupportoffline"), qx::LocalizedString("menupwdchange")));
    return;
  }
  auto passwd = ViewController::make<QXPasswdControl>();
  passwd->setTitle(qx::LocalizedString("menupwdchange"));
  if (NavigationController* nav = navigationController()) nav->pushViewController(passwd, true);
}

// Changes no setting, so SaveOrUndo is not involved; the result of DeleteCache only picks the
// notice.
void QXSettingControl::clearCache() {
  const bool cleared = QXSettings::GetInstance()->DeleteCache();
  tool::ShowAlert(qx::LocalizedString(cleared ? "clearcache_success" : "clearcache_failed"));
}
