// QXTrainSignController: the sign-in list: the tabs "未签到" and "已签到" across the top (tap
// or swipe the list to change), the list of the selected tab, and the scan button that opens
// the QR-code scanner. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/widgets/tabstrip.h"

class QXTrainSignView;
namespace qx::ui { class ImageView; class SwipeGestureRecognizer; }

class QXTrainSignController : public QXViewController, public qx::ui::TabStripDelegate {
 public:
  const char* className() const override { return "QXTrainSignController"; }
  void viewDidLoad() override;

  /// The scan button: opens the scanner over this screen.
  void gotoSweep();
  /// A tab's button: the underline slides under it, then the list follows.
  void btnPressed(int index);
  /// Right goes to the tab before the selected one, left to the one after; none past the ends.
  void swipeResult(unsigned direction);
  /// Points the list at the tab and asks the server again; other indexes change nothing.
  void tabChange(int index);
  void tabStripDidSelect(qx::ui::TabStrip& strip, int index) override;

  static constexpr double kStripHeight = 40;

  std::shared_ptr<qx::ui::TabStrip> m_pTableView;
  std::shared_ptr<qx::ui::ImageView> stripBackground;
  std::shared_ptr<qx::ui::Button> scanButton;
  int nSelectRow = 0;
  std::vector<std::string> m_pData;
  std::shared_ptr<QXTrainSignView> listView;
};
