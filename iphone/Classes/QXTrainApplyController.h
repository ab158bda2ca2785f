// QXTrainApplyController: the training classes on offer, in three tabs (not applied for,
// applied for, ended) over one class list whose flag follows the selected tab, with a search
// button that opens the class search. Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/widgets/tabstrip.h"

class QXTrainApplyView;
namespace qx::ui { class ImageView; }

class QXTrainApplyController : public QXViewController, public qx::ui::TabStripDelegate {
 public:
  const char* className() const override { return "QXTrainApplyController"; }
  void viewDidLoad() override;

  void configSearchItem();
  /// Opens the class search.
  void baseSearchButton();
  void setupUI();
  /// Only the width is used: a third of the screen less 2.
  qx::ui::Size getTabCategoryTitleSizeAtIndex(int index) const;
  /// Points the list at the tab's flag and reloads it.
  void segmentClick(int index);
  /// A tab's button: the bar slides under it, then the list follows.
  void btnPressed(int index);
  void tabStripDidSelect(qx::ui::TabStrip& strip, int index) override;

  /// "train_noapply", "train_apply", or "train_over" for any other index.
  static const char* FlagOfTab(int index);
  static constexpr double kStripHeight = 37;

  std::shared_ptr<QXTrainApplyView> trainlistView;
  std::shared_ptr<qx::ui::TabStrip> m_pTableView;
  std::shared_ptr<qx::ui::ImageView> stripBackground;
  int nSelectRow = 1;
  std::vector<std::string> segmentedArray;
};
