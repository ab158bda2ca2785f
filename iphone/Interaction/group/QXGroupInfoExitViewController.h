// QXGroupInfoExitViewController: a joined room's information: cached values at once, then the
// server's details (801) into the list and the cache; managers change picture (804), name and
// description and reach the management menu; everyone may leave (813), the owner dissolves
// (814). After either the room, its conversation and the XMPP membership go and the IM tab is
// back on top. Roles only shape what is offered; the server decides. Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/group/qxgroup.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/image.h"

class QXGroupItem;
namespace qx::ui { class ActivityIndicatorView; }

class QXGroupInfoExitViewController : public QXViewController,
                                      public qx::ui::TableViewDataSource,
                                      public qx::ui::TableViewDelegate,
                                      public qx::ui::ActionSheetDelegate {
 public:
  ~QXGroupInfoExitViewController() override;
  const char* className() const override { return "QXGroupInfoExitViewController"; }

  void setRoomID(const std::string& id) { roomID = id; }
  void setRoomJid(const std::string& jid) { roomJid = jid; }

  /// Asks for the details; the spinner shows until the answer, the refresh button after.
  void refreshGroupInfo();
  void showActivityIndicator();
  void showRefreshButton();
  /// The picture sources ("相册", "相机"); managers only.
  void showActionSheet();
  /// The exit (dissolve for the owner) confirmation.
  void showLeaveConfirmation();
  /// Local clean-up after the server let the user go: cache entry, conversation, the stack
  /// down to the IM tab, the XMPP room.
  void doneLeaveGroup();
  void gotoBack() override;

  // The picker stand-in: showActionSheet's choice opens it ("album", "camera"); the platform
  // (or a test) answers with a picked image or a cancel.
  const std::string& presentedPicker() const { return pickerSource_; }
  void imagePickerDidFinishPicking(const qx::ui::ImagePtr& image);
  void imagePickerControllerDidCancel();
  static bool (*cameraAvailable)();

  /// `image` drawn into exactly `size` pixels (scale 1), proportions not kept.
  static qx::ui::ImagePtr scaleFromImage(const qx::ui::Image& image, qx::ui::Size size);
  /// Inside 110 x 110, proportions kept, never enlarged; whole pixels, at least 1.
  static qx::ui::Size fittedHeaderSize(qx::ui::Size size);
  /// Where the picture waits for its upload: "grouptemp.png" in the caches folder.
  static std::string headerPath();

  /// 5 owner, 2 administrator, else a member; from the cache entry (0 without one).
  int occupant() const;
  bool isManager() const { return occupant() == kOwner || occupant() == kAdmin; }
  /// The room id requests use: the entry's, or the opener's when there is no entry.
  std::string requestRoomID() const;

  void viewDidLoad() override;
  int numberOfSectionsInTableView(qx::ui::TableView& tv) override { (void)tv; return 3; }
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForFooterInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForFooterInSection(qx::ui::TableView& tv, int section) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void actionSheetClickedButtonAtIndex(qx::ui::ActionSheet& sheet, int index) override;

  static constexpr int kOwner = 5;
  static constexpr int kAdmin = 2;
  static constexpr double kHeaderSide = 110;
  static constexpr const char* kRoomChanged = "QXGroupInfoExitViewController";
  static constexpr const char* kHeaderFile = "grouptemp.png";

  std::string roomID;
  std::string roomJid;
  // Borrowed from the chat store, null without an entry; looked up again before each use,
  // since the room list may drop the room while this screen is shown.
  QXGroupItem* currGroupItem = nullptr;
  TGroupInfoItem m_TGroupInfoItem;
  std::shared_ptr<qx::ui::TableView> thetableView;
  std::shared_ptr<qx::ui::ActivityIndicatorView> spinner;
  std::shared_ptr<qx::ui::Button> refreshButton;
  std::shared_ptr<qx::ui::ActionSheet> sheet;
  std::shared_ptr<qx::ui::AlertView> cameraAlert;

 private:
  QXGroupItem* lookUpEntry() const;
  void uploadHeader(const std::string& path);
  void setMainTint(bool picking);
  void stopObserving();
  std::string pickerSource_;
};
