// QXSettingControl: the settings list: shake, automatic log-in and automatic loading as
// switches, the player's buffer time, play mode and full-screen mode through the option
// chooser, the password change, cache clearing and the version. Every change is written to
// the user's settings file at once. Main thread only.
#pragma once
#include <functional>
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/controllers/tableview.h"

namespace qx::ui { class Label; class Switch; }

class QXSettingControl : public QXViewController,
                         public qx::ui::TableViewDataSource,
                         public qx::ui::TableViewDelegate {
 public:
  QXSettingControl();
  ~QXSettingControl() override;
  const char* className() const override { return "QXSettingControl"; }

  void viewDidLoad() override;
  /// Rebuilds every row, so a value chosen in the option chooser shows on return.
  void viewWillAppear(bool animated) override;

  /// Kept for older callers: runs the drawer menu's one log-out routine.
  static void logout();

  /// Writes the settings file. When it cannot be written, `undo` puts the in-memory value
  /// back (so nothing shows that a restart would lose) and a notice says so; false then.
  static bool SaveOrUndo(const std::function<void()>& undo);

  /// Where a screen's content starts so that a translucent navigation bar lying over the
  /// view hides none of it: the bar's bottom edge, or 0 when the bar is opaque or hidden.
  static double TopBarsHeight(qx::ui::ViewController& vc);

  /// The row a cell shows as one number: sections start at 0, 3, 6 and 9 (8 is no row).
  static int FlatIndex(const qx::ui::IndexPath& ip);
  static constexpr int kRowHeight = 50;

  /// The "autologin" switch, made on first use.
  qx::ui::Switch* mySwitch();

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  bool shouldHighlightRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  std::shared_ptr<qx::ui::TableView> tableViews;
  std::shared_ptr<qx::ui::Switch> shakeSwitch;
  std::shared_ptr<qx::ui::Switch> autoloadSwitch;
  std::shared_ptr<qx::ui::Label> lbAbout;

 private:
  void shakeChanged(qx::ui::Switch& sw);
  void autologinChanged(qx::ui::Switch& sw);
  void autoloadChanged(qx::ui::Switch& sw);
  void openChooser(const char* type);
  void openPassword();
  void clearCache();

  std::shared_ptr<qx::ui::Switch> mySwitch_;
};
