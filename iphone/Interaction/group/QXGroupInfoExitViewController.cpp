// QXGroupInfoExitViewController: the list is drawn from the room's cache entry, which the
// detail answer updates (the joined flag stays the room's own); the record the management
// screens get is the server's answer, or the entry's ids and role before it came. The entry is
// a borrowed store object: it is looked up again after every write and dropped before the room
// is removed.
#include "iphone/Interaction/group/QXGroupInfoExitViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/QXButton.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/UIViewFrame.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXChatShell.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/group/QXGroupManagementMenuViewController.h"
#include "iphone/Interaction/group/QXGroupManagementViewController.h"
#include "iphone/Interaction/group/QXGroupNameViewController.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Shows one joined room as a three-section list and carries out what the viewer may do with it:
// refresh, edit, change the picture, open member and management screens, leave. Rows are drawn
// from the chat store's entry for roomJid, while requests go through QXGroupManager, whose answers
// are written to the store before the list is reloaded. The viewer's role is read from the same
// entry, so a detail answer can change both the rows and the permitted taps. Replies to detail
// requests hold the screen weakly; leaving and picture uploads hold it strongly, because their
// store updates must still run after the screen is closed.
std::shared_ptr<QXGroupInfoExitViewController> StrongInfoExit(
    const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXGroupInfoExitViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

std::shared_ptr<Label> RowTitle(const std::string& text, const Rect& frame) {
  auto l = View::make<Label>(frame);
  l->setText(text);
  l->setFont(Font::systemFont(17));
  l->setTextColor(Color::black());
  l->setBackgroundColor(Color::clear());
  return l;
}

// A failed save is only logged, so callers carry on with the changes still in the context. A null
// context is skipped.
void SaveStore() {
  qx::store::Context* ctx =
      XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  std::string error;
  if (ctx && !ctx->Save(&error))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s, %s", error.c_str(), "{}");
}

bool NoCamera() { return false; }

const Color kBarTint = Color::rgb255(26, 108, 195);

}  // namespace

// The default answers false, so choosing the camera shows the alert until another function is
// assigned here. The pointer is static and shared by all instances.
bool (*QXGroupInfoExitViewController::cameraAvailable)() = NoCamera;

// The table and the sheet hold plain pointers to this object and are shared, so something else may
// keep them alive longer. Clearing the pointers stops later callbacks into a destroyed screen.
QXGroupInfoExitViewController::~QXGroupInfoExitViewController() {
  stopObserving();
  if (thetableView) {
    thetableView->setDataSource(nullptr);
    thetableView->setDelegate(nullptr);
  }
  if (sheet) sheet->setDelegate(nullptr);
}

void QXGroupInfoExitViewController::stopObserving() {
  qx::NotificationCenter::Default().RemoveObserver(this);
}

// The key is roomJid, not roomID, so roomJid must be set before the view loads. The result is null
// when the store has no such room, and callers must handle that.
QXGroupItem* QXGroupInfoExitViewController::lookUpEntry() const {
  return static_cast<QXGroupItem*>(
      QXCoreDataUtils::fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {roomJid}));
}

// A missing entry and an entry without a role both give 0, which is neither kOwner nor kAdmin, so
// the management options stay hidden.
int QXGroupInfoExitViewController::occupant() const {
  QXGroupItem* g = lookUpEntry();
  return g ? static_cast<int>(g->occupant().value_or(0)) : 0;
}

// An entry that exists but has an empty room id also falls back to the id given by the opener.
std::string QXGroupInfoExitViewController::requestRoomID() const {
  QXGroupItem* g = lookUpEntry();
  if (g && !g->roomID().empty()) return g->roomID();
  return roomID;
}

void QXGroupInfoExitViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  View* root = view();
  root->setBackgroundColor(Color::rgb255(236, 238, 238));
  const Rect b = root->bounds();
  // The table is inset by 10 on both sides: a root 320 wide gives a table 300 wide. The fixed x
  // positions in the cells are relative to this narrower width.
  thetableView = View::make<TableView>(Rect(10, 0, b.width() - 20, Screen::bounds().height() - 64),
                                       TableViewStyle::Plain);
  thetableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  thetableView->setShowsVerticalScrollIndicator(false);
  thetableView->setBackgroundColor(Color::clear());
  thetableView->setDataSource(this);
  thetableView->setDelegate(this);
  root->addSubview(thetableView);

  currGroupItem = lookUpEntry();
  // The table is already in place, so cached values can be drawn while the request runs.
  refreshGroupInfo();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The management menu posts this name after a permission change, which makes this screen fetch
  // the record again. The weak capture lets the screen be destroyed while still registered; the
  // destructor then removes the registration.
  qx::NotificationCenter::Default().AddObserver(this, kRoomChanged, [weak](const qx::Notification&) {
    if (auto self = std::static_pointer_cast<QXGroupInfoExitViewController>(weak.lock()))
      self->refreshGroupInfo();
  });
}

void QXGroupInfoExitViewController::gotoBack() {
  // A pending reply can keep the screen alive after it is left, so observing ends here rather than
  // waiting for the destructor.
  stopObserving();
  QXViewController::gotoBack();
}

// ---- Details.

void QXGroupInfoExitViewController::showActivityIndicator() {
  // The spinner takes the refresh button's place in the bar, so the user cannot tap for a second
  // request while one is running.
  refreshButton.reset();
  auto box = View::make<View>(Rect(0, 0, 40, 44));
  spinner = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  spinner->setFrame(Rect(20, 12, 20, 20));
  // Before iOS 7 the spinner is moved left, from x 20 to x -10 inside its 40-wide box.
  if (Device::systemVersionNumber() < 7) setFrameX(*spinner, -10);
  spinner->setHidesWhenStopped(true);
  spinner->startAnimating();
  box->addSubview(spinner);
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(box));
}

void QXGroupInfoExitViewController::showRefreshButton() {
  spinner.reset();
  refreshButton = View::make<Button>(Rect(0, 0, 40, 44));
  refreshButton->setImage(Image::named("refresh_icon.png"));
  refreshButton->setImageEdgeInsets(itemFitDifferentVersion(false));
  // The screen owns the button and the button owns this action, so a strong capture would form a
  // cycle and neither would be freed.
  std::weak_ptr<ViewController> weak = weak_from_this();
  refreshButton->addAction(TouchUpInside, [weak](Control&) {
    if (auto self = StrongInfoExit(weak)) self->refreshGroupInfo();
  });
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(refreshButton));
}

// Every path ends in showRefreshButton while the screen lives: no id, an answer or an error. A new
// exit path must do the same or the spinner keeps turning.
void QXGroupInfoExitViewController::refreshGroupInfo() {
  showActivityIndicator();
  if (roomID.empty()) return showRefreshButton();  // nothing to ask for
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXGroupManager::manager()->doDetailyGroup(
      roomID.c_str(),
      [weak](TGroupInfoItem& room) {
        auto self = StrongInfoExit(weak);
        if (!self) return;
        // The whole record is replaced, including one that didSelectRowAtIndexPath filled from the
        // cache, so screens pushed later receive the server's values.
        self->m_TGroupInfoItem = room;
        const TGroupInfoItem copy(room);
        QXCoreDataUtils::saveGruopCacheFromTGroupInfoItem(copy, false);
        // The lookup comes after the cache save, so it finds the entry as that save left it.
        // Without an entry these fields are skipped, but the record above is still kept.
        if (QXGroupItem* entry = self->lookUpEntry()) {
          entry->setRoomOwner(room.orginator);
          entry->setRoomNumber(room.roomnumber);
          entry->setUserCount(room.userCount);
          entry->setFlag(room.JoinType);
          // isManager reads this value, so the reload below may add or remove the management row
          // and change the last row between leaving and dissolving.
          entry->setOccupant(room.isOccupant);
        }
        SaveStore();
        self->currGroupItem = self->lookUpEntry();
        if (self->thetableView) self->thetableView->reloadData();
        self->showRefreshButton();
      },
      [weak](int) {
        // The error code is dropped and the list keeps its cached values; the returning button
        // lets the user try again.
        if (auto self = StrongInfoExit(weak)) self->showRefreshButton();
      });
}

// ---- List.

int QXGroupInfoExitViewController::numberOfRowsInSection(TableView&, int section) {
  // The pointer is renewed before the rows are counted. Section 1 has the member row for everyone
  // and a second row for roles 5 and 2 only.
  currGroupItem = lookUpEntry();
  if (section == 0) return 3;
  if (section == 1) return isManager() ? 2 : 1;
  return 1;
}

// Section 0 has rows of 80, 44 and 130. The last one must hold the description label, which starts
// at 43 and may be 80 high, so it ends at 123 at most.
double QXGroupInfoExitViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.section == 0 && ip.row == 0) return 80;
  if (ip.section == 0 && ip.row == 2) return 130;
  return 44;
}

double QXGroupInfoExitViewController::heightForHeaderInSection(TableView&, int section) {
  return section == 0 ? 10 : 24;
}

ViewPtr QXGroupInfoExitViewController::viewForHeaderInSection(TableView&, int) {
  auto v = View::make<View>(Rect());
  v->setBackgroundColor(Color::clear());
  return v;
}

// Only the last section has a footer, which leaves space below the leave button when the list is
// scrolled to its end.
double QXGroupInfoExitViewController::heightForFooterInSection(TableView&, int section) {
  return section == 2 ? 24 : 0;
}

ViewPtr QXGroupInfoExitViewController::viewForFooterInSection(TableView&, int) {
  auto v = View::make<View>(Rect());
  v->setBackgroundColor(Color::clear());
  return v;
}

TableViewCellPtr QXGroupInfoExitViewController::cellForRowAtIndexPath(TableView& tv,
                                                                      const IndexPath& ip) {
  currGroupItem = lookUpEntry();  // the room list may have dropped it meanwhile
  // These two rows write to detailTextLabel, which needs the Value1 style to appear at the right.
  // A new row with a value must be added to this condition.
  const bool valueStyle = (ip.section == 0 && ip.row == 1) || (ip.section == 1 && ip.row == 0);
  // Each call builds a new cell, so subviews added below cannot pile up from an earlier use.
  auto cell = View::make<TableViewCell>(valueStyle ? TableViewCellStyle::Value1
                                                   : TableViewCellStyle::Default, "GroupInfoCell");
  cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
  View* content = cell->contentView();
  QXGroupItem* g = currGroupItem;
  const bool manager = isManager();
  auto plain = [&] {
    cell->setAccessoryType(TableViewCellAccessory::None);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  };
  // Managers keep the arrow and get a grey highlight; other viewers get neither. This only changes
  // the look, and didSelectRowAtIndexPath checks the role again.
  auto editable = [&] {
    if (manager) cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    else plain();
  };

  if (ip.section == 0 && ip.row == 0) {
    auto head = View::make<QXButton>(Rect(10, 10, 60, 60));
    head->setIsRound(true);
    head->setImage(Image::named("interact_group_default_head.png"));
    const std::string url = g ? g->icon() : "";
    if (!url.empty()) {
      // The cell may be gone when the download ends, so the button is held weakly. A null image
      // leaves the default picture in place.
      std::weak_ptr<View> weakHead = head;
      QXImageLoader::Shared().Download(url, [weakHead](ImagePtr image) {
        if (auto b = std::static_pointer_cast<QXButton>(weakHead.lock()))
          if (image) b->setImage(image);
      }, true);
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    head->setOnClickListener([weak](QXButton&) {
      auto self = StrongInfoExit(weak);
      // The role is read at the tap, not when the cell was built, so a viewer who has since lost
      // the role gets no sheet.
      if (self && self->isManager()) self->showActionSheet();
    });
    content->addSubview(head);
    auto name = View::make<Label>(Rect(85, 10, 175, 23));
    name->setText(g ? g->roomName() : "");
    name->setNumberOfLines(1);
    name->setFont(Font::systemFont(17));
    name->setBackgroundColor(Color::clear());
    content->addSubview(name);
    auto owner = View::make<QXLabel>(Rect(85, 50, 175, 19));
    owner->setText("群主:" + (g ? g->roomOwner() : std::string()), Font::systemFont(14),
                   Color::lightGray());
    owner->setBackgroundColor(Color::clear());
    content->addSubview(owner);
    editable();
  } else if (ip.section == 0 && ip.row == 1) {
    content->addSubview(RowTitle("群编号", Rect(10, 0, 100, 44)));
    cell->detailTextLabel()->setText(g ? g->roomNumber() : "");
    cell->detailTextLabel()->setTextColor(Color::lightGray());
    plain();
  } else if (ip.section == 0) {
    content->addSubview(RowTitle("群简介", Rect(10, 10, 180, 23)));
    auto desc = View::make<QXLabel>(Rect(10, 43, 260, 80));
    desc->setText(g ? g->desc() : "", Font::systemFont(15), Color::rgb255(51, 51, 51));
    desc->setNumberOfLines(0);
    desc->setLineBreakMode(LineBreakMode::TruncateTail);
    // The label is measured within 260 x 80 and then shrunk to its text, so a short description
    // sits at the top instead of floating in the middle of the full box. Longer text is cut with
    // an ellipsis.
    const Size fit = desc->sizeThatFits(Size(260, 80));
    desc->setFrame(Rect(10, 43, std::min(260.0, fit.width), std::min(80.0, fit.height)));
    desc->setBackgroundColor(Color::clear());
    content->addSubview(desc);
    editable();
  } else if (ip.section == 1 && ip.row == 0) {
    content->addSubview(RowTitle("群成员", Rect(10, 0, 100, 44)));
    char count[32];
    // A missing entry or count is shown as 0人; a count of 12 gives 12人.
    std::snprintf(count, sizeof count, "%d人", g ? static_cast<int>(g->userCount().value_or(0)) : 0);
    cell->detailTextLabel()->setText(count);
    cell->detailTextLabel()->setTextColor(Color::lightGray());
  } else if (ip.section == 1) {
    content->addSubview(RowTitle("群管理", Rect(10, 0, 100, 44)));
  } else {
    auto action = View::make<Label>(Rect(100, 0, 100, 44));
    // The same role test is made in showLeaveConfirmation, so the label and the action agree as
    // long as the entry does not change in between.
    action->setText(occupant() == kOwner ? "解散群" : "退出群");
    action->setFont(Font::systemFont(18));
    action->setTextColor(Color::red());
    action->setTextAlignment(TextAlignment::Center);
    action->setBackgroundColor(Color::clear());
    content->addSubview(action);
    cell->setAccessoryType(TableViewCellAccessory::None);
  }
  // The row count and height come from the list's own methods so that they match what the table
  // was told. For the management row they are 2 rows, row 1, height 44. The count call also renews
  // currGroupItem.
  setRoundSection(*cell, numberOfRowsInSection(tv, ip.section), ip.row,
                  heightForRowAtIndexPath(tv, ip));
  return cell;
}

void QXGroupInfoExitViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  NavigationController* nav = navigationController();
  QXGroupItem* g = currGroupItem = lookUpEntry();
  if (ip.section == 0) {
    // The room number row is never editable. The other two need a manager and an entry, since the
    // editor starts from the entry's text.
    if (ip.row == 1 || !isManager() || !g) return;
    auto editor = QXGroupNameViewController::initWithGroupItem(ip.row == 0 ? g->roomName() : g->desc());
    editor->setTitle(ip.row == 0 ? "群名称" : "群简介");
    // Row 0 opens the editor with type 0 for the name, row 2 with type 1 for the description.
    editor->setEditType(ip.row == 0 ? 0 : 1);
    editor->setRoomID(g->roomID());
    if (nav) nav->pushViewController(editor, true);
    return;
  }
  if (ip.section == 1) {
    // An empty jid marks a record no answer has filled. Once filled here it is reused on later
    // taps until a detail answer replaces it.
    if (m_TGroupInfoItem.jid.empty()) {
      // The details have not come yet: the screens below work from the cache.
      m_TGroupInfoItem.id = requestRoomID();
      m_TGroupInfoItem.jid = g ? g->roomJID() : roomJid;
      m_TGroupInfoItem.JoinType = g ? static_cast<int>(g->flag().value_or(0)) : 0;
      m_TGroupInfoItem.isOccupant = occupant();
    }
    if (ip.row == 0) {
      auto members = ViewController::make<QXGroupManagementViewController>();
      members->setTitle("群成员");
      members->setItem(m_TGroupInfoItem);
      members->setEditType(QXGroupManagementViewController::kMembersMode);
      if (nav) nav->pushViewController(members, true);
    } else {
      auto menu = ViewController::make<QXGroupManagementMenuViewController>();
      menu->setTitle("群管理");
      menu->setItem(m_TGroupInfoItem);
      if (nav) nav->pushViewController(menu, true);
    }
    return;
  }
  showLeaveConfirmation();
}

// ---- Exit and dissolve.

void QXGroupInfoExitViewController::showLeaveConfirmation() {
  currGroupItem = lookUpEntry();
  // The role is fixed when the alert is built and captured by its handler, so the request sent
  // matches the warning the user read, even if the entry changes while the alert is open.
  const bool owner = occupant() == kOwner;
  const std::string message =
      owner ? "您是群主，退出后此群将解散！" : "退出 " + (currGroupItem ? currGroupItem->roomName() : "") + "?";
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto alert = View::make<QXAlertView>("", message, "取消", "确定", [weak, owner](int tag, QXAlertView&) {
    if (tag == QXAlertView::kCancelTag) return;
    auto self = StrongInfoExit(weak);
    if (!self) return;
    tool::ShowActivityIndicator(self->view());
    // The screen stays alive until the clean-up has run, even if it was left meanwhile.
    auto done = [self] { self->doneLeaveGroup(); };
    if (owner)
      QXGroupManager::manager()->doDisblanGroup(self->requestRoomID(), done);
    else
      QXGroupManager::manager()->doExitGroup(self->requestRoomID(), done);
  });
  alert->show();
}

void QXGroupInfoExitViewController::doneLeaveGroup() {
  currGroupItem = lookUpEntry();
  // The jid is copied before the deletes below, because the entry's own string goes away with the
  // entry.
  const std::string jid = currGroupItem && !currGroupItem->roomJID().empty() ? currGroupItem->roomJID()
                                                                             : roomJid;
  // Observing stops first, so a room change posted during the clean-up cannot start a new detail
  // request for a room being removed.
  stopObserving();
  currGroupItem = nullptr;  // about to be deleted
  QXCoreDataUtils::clearManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {jid});
  QXCoreDataUtils::clearManagedObject(QXDialogueItem::Desc().name, "roomJID == %@", {jid});
  // Popping may release the navigation stack's reference to this screen; this one keeps it alive
  // to the end of the method.
  std::shared_ptr<ViewController> keep = shared_from_this();
  if (NavigationController* nav = navigationController()) {
    const ViewController* target = nullptr;
    for (const ViewControllerPtr& vc : nav->viewControllers())
      if (std::string(vc->className()) == "QXInteractViewController") {
        target = vc.get();
        break;
      }
    if (target) nav->popToViewController(target, true);
    else nav->popToRootViewController(true);
  }
  // The jid is passed from the local copy, as the entry no longer exists at this point.
  QXGroupManager::managerDelegate()->leaveWithJid(jid);
}

// ---- Picture.

void QXGroupInfoExitViewController::showActionSheet() {
  // An earlier sheet may still be alive; without its delegate it can no longer report a choice
  // here. The new sheet's titles fix the indexes: 0 is the album, 1 the camera.
  if (sheet) sheet->setDelegate(nullptr);
  sheet = ActionSheet::create("", "取消", "", {"相册", "相机"});
  sheet->setDelegate(this);
  sheet->showInView(view()->superview() ? view()->superview() : view());
}

void QXGroupInfoExitViewController::setMainTint(bool picking) {
  // Window tint colours exist from iOS 7 on, so older systems are left alone.
  if (Device::systemVersionNumber() < 7) return;
  Window* window = QXChatShell::Window();
  if (!window) window = view()->window();  // no shell: the window that shows us
  if (window) window->setTintColor(picking ? Color::whiteColor() : kBarTint);
}

void QXGroupInfoExitViewController::actionSheetClickedButtonAtIndex(ActionSheet& s, int index) {
  if (index == s.cancelButtonIndex()) return;
  if (index == 0) {
    // The tint turns white for the album, and both picker callbacks must set it back, or the whole
    // window would keep the white tint.
    setMainTint(true);
    pickerSource_ = "album";
  } else if (index == 1) {
    if (cameraAvailable()) {
      pickerSource_ = "camera";
    } else {
      cameraAlert = AlertView::create("Error accessing photo library",
                                      "Device does not support a photo library", "ok!", {});
      cameraAlert->show();
    }
  }
}

Size QXGroupInfoExitViewController::fittedHeaderSize(Size size) {
  const double w = size.width, h = size.height;
  // Sizes with a zero or negative side, or already within 110 on both sides, come back unchanged.
  if (w <= 0 || h <= 0 || (w <= kHeaderSide && h <= kHeaderSide)) return size;
  // Exact quotients, so a half pixel rounds the same everywhere (90 x 120 gives 83 x 110).
  if (w >= h) return Size(kHeaderSide, std::max(1.0, std::round(h * kHeaderSide / w)));
  return Size(std::max(1.0, std::round(w * kHeaderSide / h)), kHeaderSide);
}

ImagePtr QXGroupInfoExitViewController::scaleFromImage(const Image& image, Size size) {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  // An image with another scale is encoded and decoded again at scale 1, so that points equal
  // pixels when it is resized. If decoding fails, the original image is used.
  ImagePtr flat = image.scale() == 1 ? nullptr : Image::fromData(image.pngData(), 1);
  const Image& source = flat ? *flat : image;
  return source.scaledTo(size);
}

std::string QXGroupInfoExitViewController::headerPath() {
  return QXPath(QXPath::PATH_CACHES).String().Utf8() + kHeaderFile;
}

void QXGroupInfoExitViewController::imagePickerDidFinishPicking(const ImagePtr& image) {
  // The picker state and tint are reset before the null check, so an empty result also leaves the
  // screen in its normal state.
  pickerSource_.clear();
  setMainTint(false);
  if (!image) return;
  // The fit is computed from pixels, not points: a 100 x 100 point image at scale 2 counts as 200
  // x 200 and is reduced to 110 x 110.
  const Size pixels(image->pixelWidth(), image->pixelHeight());
  ImagePtr scaled = scaleFromImage(*image, fittedHeaderSize(pixels));
  const std::string path = headerPath();
  // A file left by an earlier pick (perhaps of another room) must never go up instead.
  if (!scaled || !scaled->writePng(path)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "save file failed :err%s", "not written");
    tool::ShowError(RESULT_FAILED);
    return;
  }
  uploadHeader(path);
}

void QXGroupInfoExitViewController::imagePickerControllerDidCancel() {
  pickerSource_.clear();
  setMainTint(false);
}

void QXGroupInfoExitViewController::uploadHeader(const std::string& path) {
  // The strong reference lets the store receive the new address even if the screen is closed
  // during the upload.
  std::shared_ptr<QXGroupInfoExitViewController> self =
      std::static_pointer_cast<QXGroupInfoExitViewController>(shared_from_this());
  QXGroupManager::manager()->doUploadGroupHeaderWithRoomid(
      requestRoomID(), path,
      [self](const std::string& url) {
        self->currGroupItem = self->lookUpEntry();  // one object: the entry is the cached room
        if (self->currGroupItem) self->currGroupItem->setIcon(url);
        // The conversation keeps its own icon, so it is updated along with the room. It may not
        // exist, and then only the room entry changes.
        if (auto* d = static_cast<QXDialogueItem*>(QXCoreDataUtils::fetchManagedObject(
                QXDialogueItem::Desc().name, "roomJID == %@", {self->roomJid})))
          d->setIcon(url);
        SaveStore();
        // Only the head row shows the picture, so only that row is rebuilt; its cell then
        // downloads the new address.
        if (self->thetableView)
          self->thetableView->reloadRowsAtIndexPaths({IndexPath(0, 0)}, TableViewRowAnimation::None);
      },
      [](int code) { tool::ShowError(code); });
}
