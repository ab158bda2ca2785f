// LeftVC: a side menu for the left of a drawer: the signed-in user's profile header (photo,
// name, title with five level stars, position, credit) over six fixed entries with count
// badges. Detaches from the shared profile and the notification centre when it goes, so a
// late profile reply never reaches it. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"

class LeftVC;
namespace qx::ui { class ImageView; class ScrollView; }

/// Profile answers; the user data is the menu.
class QXLeftMyInfoUpdateLister final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// A menu cell of the same family: icon and title at fixed places, "leftselect" when chosen.
class QXLeftVCTableViewCell : public qx::ui::TableViewCell {
 public:
  QXLeftVCTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXLeftVCTableViewCell"; }
  std::shared_ptr<qx::ui::ImageView> LeftImageView;
  std::shared_ptr<qx::ui::Label> LeftTitle;
};

class LeftVC : public QXViewController,
               public qx::ui::TableViewDataSource,
               public qx::ui::TableViewDelegate {
 public:
  LeftVC();
  ~LeftVC() override;
  const char* className() const override { return "LeftVC"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  void refreshMyInfo(bool force);
  void replaceData();
  void updateView();
  void reset();
  /// Closes the drawer holding this menu; once closed, pushes `vc` without animation onto
  /// the navigation controller of the drawer's centre. Nothing when the closing fails.
  void closeDrawerAndEnterViewController(const qx::ui::ViewControllerPtr& vc);
  static std::shared_ptr<qx::ui::Label> GetLabel(const std::string& text, const qx::ui::Color& c,
                                                 int fontSize);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView&, const qx::ui::IndexPath&) override { return 44; }
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  /// The count badge of a row ("" when none shows).
  std::string badgeText(int row);
  /// The image names the five stars show now ("" for an empty star).
  const std::vector<std::string>& starImages() const { return stars_; }
  bool isUpdating() const { return updating; }
  bool isDataLoad = false;

  static constexpr int kRowCount = 6;

  std::shared_ptr<qx::ui::View> headView;
  std::shared_ptr<qx::ui::ImageView> headimageview;
  std::shared_ptr<qx::ui::Label> lblName, value, jobnumber, credit;
  std::shared_ptr<qx::ui::View> levelImageView;
  std::shared_ptr<qx::ui::TableView> tableviewlist;
  std::shared_ptr<qx::ui::View> scrollView;

 private:
  int countForRow(int row) const;

  std::unique_ptr<QXLeftMyInfoUpdateLister> m_pMyinfoListener;
  std::map<int, std::shared_ptr<qx::ui::Label>> lbdict;
  std::vector<std::string> stars_ = std::vector<std::string>(5);
  bool updating = false;
};
