// QXPersonController: the personal centre, the "mycenter" tab: the profile header (photo,
// name, title with five level pictures, position, credit), six entries with count badges, a
// refresh button, and the photo replaced from the album or the camera and uploaded.
// Main thread only.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "libs/network/qxwebimage.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/image.h"

namespace qx::ui { class Button; class Image; class ImageView; class Label; class ScrollView; }

/// Profile answers; the user data is the screen.
class QXMyInfoUpdateLister final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override;
};

/// Head picture downloads; the user data is the screen.
class QXPersonGetImageListener final : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int id) override;
};

class QXPersonController : public QXViewController,
                           public qx::ui::ActionSheetDelegate,
                           public qx::ui::ImagePickerControllerDelegate {
 public:
  QXPersonController();
  ~QXPersonController() override;
  const char* className() const override { return "QXPersonController"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void updateView();
  void updateInfo();
  void refreshimage() { updateInfo(); }
  /// The refresh button and a finished photo upload: the server is asked, never the cache.
  void refreshMyInfo();
  /// Starts a profile refresh unless one runs; useCache lets the handler answer from its
  /// cached profile while that is fresh.
  void refreshMyInfo(bool useCache);
  /// Ends the refresh state (indicator stopped, button restored) and refills the header.
  void stopRefresh();
  void startAnimating();
  void stopAnimating();

  static std::shared_ptr<qx::ui::Label> GetLabel(const std::string& text,
                                                 const qx::ui::Color& textcolor, int fontsize);
  /// Shrinks the label's text into its frame rather than cutting it (at most by a quarter).
  static void FitIntoFrame(qx::ui::Label& label);
  std::shared_ptr<qx::ui::Button> GetButton(const qx::ui::Rect& frame, int tag);
  void Enter(int tag);
  void gotoTitleInfo();
  void changeHeadImage();
  void actionSheetClickedButtonAtIndex(qx::ui::ActionSheet& sheet, int index) override;
  /// A picked photo: scaled to fit 400 points on its longer side, written to a file of its
  /// own and uploaded. When the file cannot be written nothing is sent and "提交失败!" shows.
  void imagePickerDidFinishPicking(const qx::ui::ImagePtr& image);
  void imagePickerControllerDidCancel();
  /// The presented picker's answers: it is dismissed, then as above.
  void imagePickerDidFinishPicking(qx::ui::ImagePickerController& picker, const qx::ui::ImagePtr& original) override;
  void imagePickerControllerDidCancel(qx::ui::ImagePickerController& picker) override;
  /// One factor for both sides keeps the ratio; sides of 400 or less are kept.
  static qx::ui::Size FittedPhotoSize(qx::ui::Size size);
  static qx::ui::ImagePtr scaleFromImage(const qx::ui::ImagePtr& image, qx::ui::Size size);

  /// Whether a camera can be opened: the platform's camera source, unless a test says otherwise.
  static bool (*cameraAvailable)();

  bool isUpdating() const { return updating; }
  /// The picker the photo action sheet presented and is still shown ("album", "camera") or "".
  const std::string& presentedPicker() const { return pickerSource_; }
  /// The photo file shown in place of the server's one, "" when none.
  const std::string& shownPhotoFile() const { return shownPhoto_; }
  /// The image names the five level pictures show now ("" for none).
  std::string levelImage(int slot) const;
  /// The badge text of an entry, "" when it shows none.
  std::string badgeText(int tag);

  std::shared_ptr<qx::ui::View> headview;
  std::shared_ptr<qx::ui::Button> headimageview;
  std::shared_ptr<qx::ui::Label> lblName, value, jobnumber, credit;
  std::shared_ptr<qx::ui::View> levelImageView;
  std::shared_ptr<qx::ui::Button> rankBtn;
  std::shared_ptr<qx::ui::ScrollView> scrollView;
  std::shared_ptr<qx::ui::Button> btnRefresh;
  std::shared_ptr<qx::ui::ImageView> _circleImageView;
  std::string strImageName;
  bool isPushFromCamera = false;

  static constexpr double kPhotoSide = 400;

 private:
  void showPhoto();
  void setDrawerMasks(unsigned open, unsigned close);
  void setRefreshButton(bool active);
  void turnIndicator();

  std::map<int, std::shared_ptr<qx::ui::Label>> lbdict;
  bool updating = false;
  bool appeared_ = false;
  void presentPicker(qx::ui::ImagePickerSourceType source);
  void pickerClosed(qx::ui::ImagePickerController& picker);
  std::string pickerSource_;
  std::string shownPhoto_;      // uploaded file shown until the profile brings a new address
  std::string shownPhotoUrl_;   // the profile's photo address when that file was uploaded
  std::string levelImages_[5];
  uint64_t rotation_ = 0;       // the indicator's running animation
  double turns_ = 0;
  // Declared after its listener, the fetcher is deleted first: its downloads stop before
  // the listener goes.
  std::unique_ptr<QXPersonGetImageListener> m_pGetImageListener;
  std::unique_ptr<QXWebImage> m_pWebImage;
  std::unique_ptr<QXMyInfoUpdateLister> m_pMyinfoListener;
};
