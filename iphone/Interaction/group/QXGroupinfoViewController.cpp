// QXGroupinfoViewController: details through a group manager per request; the screen keeps
// no request state beyond whether details have arrived. Joining is two steps: the server
// admits the user (811), then the room is cached and joined over XMPP.
#include "iphone/Interaction/group/QXGroupinfoViewController.h"

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Shows one room with a single action that depends on the local store: a stored room opens its
// chat, any other goes the way its JoinType allows. getItem supplies the id and a few fields
// before the view loads; refreshGroupInfo then replaces the whole item, sets loaded and unlocks
// the table. A join saves the room and quietly fetches again, so the redrawn action row finds it
// stored and changes its label. The right side of the bar follows the request: spinner, refresh
// button or nothing.
std::shared_ptr<QXGroupinfoViewController> StrongGroupInfo(
    const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXGroupinfoViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

// Makes the black caption on the left of a detail row; the caller adds it to the cell and sets the
// value beside it.
std::shared_ptr<Label> Title(const std::string& text, const Rect& frame) {
  auto l = View::make<Label>(frame);
  l->setText(text);
  l->setFont(Font::systemFont(18));
  l->setTextColor(Color::black());
  l->setBackgroundColor(Color::clear());
  return l;
}

}  // namespace

// The table was given a bare pointer to this object for both roles and may outlive it, so both are
// cleared.
QXGroupinfoViewController::~QXGroupinfoViewController() {
  if (tableView) {
    tableView->setDataSource(nullptr);
    tableView->setDelegate(nullptr);
  }
}

// Copies the caller's item into this screen. Only these five fields are taken, and the others,
// JoinType among them, wait for the server's answer; a null item changes nothing.
void QXGroupinfoViewController::getItem(const TGroupInfoItem* item) {
  if (!item) return;
  m_TGroupInfoItem.id = item->id;
  m_TGroupInfoItem.icon = item->icon;
  m_TGroupInfoItem.jid = item->jid;
  m_TGroupInfoItem.name = item->name;
  m_TGroupInfoItem.pwd = item->pwd;
}

void QXGroupinfoViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  View* root = view();
  const bool pad = Device::isPad();
  const double height = pad ? 768 : Screen::bounds().height();
  auto backdrop = View::make<View>(Rect(0, 0, pad ? 1024 : 320, height));
  backdrop->setBackgroundColor(Color::rgb255(231, 231, 231));
  root->addSubview(backdrop);
  root->setBackgroundColor(Color::rgb255(236, 238, 238));

  // Leaves 10 points on each side of the backdrop: 1024 - 20 = 1004 on a pad, 320 - 20 = 300
  // elsewhere.
  tableView = View::make<TableView>(Rect(10, 0, pad ? 1004 : 300, height), TableViewStyle::Plain);
  tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  tableView->setBackgroundColor(Color::clear());
  tableView->setScrollEnabled(true);
  // Touches stay off until the details arrive, because the action row needs the room's JoinType.
  // This also holds back scrolling, although it is enabled above.
  tableView->setUserInteractionEnabled(false);
  tableView->setDataSource(this);
  tableView->setDelegate(this);
  root->addSubview(tableView);

  // Comes last, since the answer reloads the table made above.
  refreshGroupInfo();
}

void QXGroupinfoViewController::viewWillDisappear(bool animated) {
  qx::NotificationCenter::Default().RemoveObserver(this, kKeyboardWillShowNotification);
  QXViewController::viewWillDisappear(animated);
}

// Takes the right bar place from whatever was there. The spinner is never stopped by a call; it
// goes when the bar item is replaced or cleared.
void QXGroupinfoViewController::showSpinner() {
  auto box = View::make<View>(Rect(0, 0, 30, 30));
  spinner = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  spinner->setHidesWhenStopped(true);
  spinner->startAnimating();
  box->addSubview(spinner);
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(box));
}

void QXGroupinfoViewController::showRefreshButton() {
  spinner.reset();
  refreshButton = View::make<Button>(Rect(0, 0, 40, 30));
  refreshButton->setTitle("刷新");
  refreshButton->setTitleColor(TitleRed());
  std::weak_ptr<ViewController> weak = weak_from_this();
  refreshButton->addAction(TouchUpInside, [weak](Control&) {
    if (auto self = StrongGroupInfo(weak)) self->refreshGroupInfo();
  });
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(refreshButton));
}

// A quiet refresh leaves the bar alone while it runs, and if it fails after details have once
// arrived it leaves no refresh button either. A loud one swaps the button for the spinner, so
// there is nothing to tap a second time during the request.
void QXGroupinfoViewController::refreshGroupInfo(bool quiet) {
  if (!quiet) {
    refreshButton.reset();
    showSpinner();
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXGroupManager::manager()->doDetailyGroup(
      m_TGroupInfoItem.id.c_str(),
      [weak](TGroupInfoItem& room) {
        auto self = StrongGroupInfo(weak);
        if (!self) return;
        self->m_TGroupInfoItem = room;
        // Not cleared by a later failure, so details once fetched stay usable.
        self->loaded = true;
        self->spinner.reset();
        self->refreshButton.reset();
        self->navigationItem().setRightBarButtonItem(nullptr);
        if (self->tableView) {
          self->tableView->reloadData();
          // Unlocked after the reload, so the first possible tap meets rows drawn from the fetched
          // item.
          self->tableView->setUserInteractionEnabled(true);
        }
      },
      [weak, quiet](int code) {
        auto self = StrongGroupInfo(weak);
        if (!self) return;
        // A dissolved room has nothing left to retry, so even a quiet request clears the bar here,
        // and closing the alert leaves the screen.
        if (code == kDissolved) {
          self->spinner.reset();
          self->navigationItem().setRightBarButtonItem(nullptr);
          auto alert = View::make<QXAlertView>("", "该群组已解散", "", "确定",
                                               [weak](int, QXAlertView&) {
            if (auto s = StrongGroupInfo(weak))
              if (NavigationController* nav = s->navigationController()) nav->popViewController(true);
          });
          alert->show();
          return;
        }
        // The manager has shown the code's text; a later tap can ask again.
        if (!quiet || !self->loaded) self->showRefreshButton();
      });
}

// Looks the room up by jid, the same test enterGroup makes at tap time, so the label and the
// action follow one rule.
bool QXGroupinfoViewController::isStored() const {
  return QXCoreDataUtils::existManagedObject(QXGroupItem::Desc().name, "roomJID == %@",
                                             {m_TGroupInfoItem.jid});
}

// Runs after the server has admitted the user. The room is saved before the quiet refresh, because
// the redraw at its end asks isStored and must find the record to show the message label.
void QXGroupinfoViewController::joined() {
  QXCoreDataUtils::saveGruopCacheFromTGroupInfoItem(TGroupInfoItem(m_TGroupInfoItem), true);
  tool::ShowAlert("加群成功");
  QXGroupManager::managerDelegate()->joinWithJid(m_TGroupInfoItem.jid, m_TGroupInfoItem.pwd,
                                                 [](const std::string&) {});
  refreshGroupInfo(true);
}

// The store is asked first and JoinType counts only for a room not found there. For such a room 0
// refuses, 1 joins at once, 2 sends an application with a message, and any other value does
// nothing.
void QXGroupinfoViewController::enterGroup() {
  auto* stored = static_cast<QXGroupItem*>(QXCoreDataUtils::fetchManagedObject(
      QXGroupItem::Desc().name, "roomJID == %@", {m_TGroupInfoItem.jid}));
  if (stored) {
    auto chat = ViewController::make<QXChatViewController>();
    chat->setHidesBottomBarWhenPushed(true);
    // Type 1 marks a room chat; QXGroupManagementViewController passes 0 for a chat with one
    // person. The name and ids come from the stored record, not from the item on screen.
    chat->setChatType(1);
    chat->setToName(stored->roomName());
    chat->setToUid(stored->roomID());
    chat->setToJid(stored->roomJID());
    chat->setTitle(chat->toName);
    if (NavigationController* nav = navigationController()) nav->pushViewController(chat, true);
    return;
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  switch (m_TGroupInfoItem.JoinType) {
    case 0:
      View::make<QXAlertView>("", "此群没有开放入群权限！", "", "确定", nullptr)->show();
      break;
    case 1:
      tool::ShowActivityIndicator(view());
      // Success goes on to joined, which does the local half of joining; an error is shown only
      // while the screen still exists.
      QXGroupManager::manager()->doRequestEnterGroup(
          m_TGroupInfoItem.id, nullptr,
          [weak] { if (auto self = StrongGroupInfo(weak)) self->joined(); },
          [weak](int code) { if (StrongGroupInfo(weak)) tool::ShowError(code); });
      break;
    case 2: {
      auto alert = View::make<QXAlertView>("", "", "取消", "发送", nullptr);
      alert->setCustomView(alert->customTextFieldWithPlaceholder("验证信息"));
      // Set after the alert is made, since the text field has to be built by the alert itself. The
      // block reads the field from the alert it is handed, so it need not capture the alert and
      // keep it alive.
      alert->setCompletionBlock([weak](int tag, QXAlertView& a) {
        // Any button but confirm ends here, and no application is sent.
        if (tag != QXAlertView::kConfirmTag) return;
        auto self = StrongGroupInfo(weak);
        if (!self) return;
        const std::string text = a.textfield() ? a.textfield()->text() : std::string();
        // An application stores nothing, so the action row goes on offering to join until a record
        // for the room exists.
        tool::ShowActivityIndicator(self->view());
        QXGroupManager::manager()->doApplyEnterGroup(self->m_TGroupInfoItem.id, text.c_str(),
                                                     [] { tool::ShowAlert("发送成功"); });
      });
      alert->show();
      break;
    }
    default:
      break;
  }
}

// ---- Table.

int QXGroupinfoViewController::numberOfRowsInSection(TableView&, int section) {
  return section == 0 ? 5 : 1;
}

double QXGroupinfoViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  // The description row is taller to hold its caption and up to 80 points of text: 45 + 80 = 125,
  // which leaves 5 below.
  return ip.section == 0 && ip.row == 2 ? 130 : 44;
}

double QXGroupinfoViewController::heightForHeaderInSection(TableView&, int section) {
  return section == 0 ? 10 : 24;
}

// A clear view, so the gaps of 10 and 24 points set by heightForHeaderInSection show the backdrop.
ViewPtr QXGroupinfoViewController::viewForHeaderInSection(TableView&, int) {
  auto v = View::make<View>(Rect());
  v->setBackgroundColor(Color::clear());
  return v;
}

// Makes a new cell for each call instead of reusing one, so the subviews added below cannot pile
// up on an old row; with six rows in all this costs little.
TableViewCellPtr QXGroupinfoViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  const TGroupInfoItem& g = m_TGroupInfoItem;
  auto cell = View::make<TableViewCell>(
      ip.section == 0 ? TableViewCellStyle::Value1 : TableViewCellStyle::Default, "");
  cell->setAccessoryType(TableViewCellAccessory::None);
  const double h = heightForRowAtIndexPath(tv, ip);
  setRoundSection(*cell, numberOfRowsInSection(tv, ip.section), ip.row, h);
  View* content = cell->contentView();
  // The action row returns early, so the code below, which uses the detail label, runs only for
  // section 0.
  if (ip.section == 1) {
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    auto action = View::make<Label>(Rect(100, 0, 100, 44));
    action->setFont(Font::systemFont(18));
    action->setTextColor(Color::rgb255(200, 20, 46));
    action->setBackgroundColor(Color::clear());
    action->setTextAlignment(TextAlignment::Center);
    action->setText(isStored() ? "发消息" : "加入该群");
    content->addSubview(action);
    return cell;
  }
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  Label* detail = cell->detailTextLabel();
  detail->setTextColor(Color::lightGray());
  switch (ip.row) {
    case 0: {
      content->addSubview(Title("群名称", Rect(10, 0, 60, 44)));
      // The name gets a label of its own, 215 points wide and cut off at the end, so a long name
      // cannot run over the caption. It borrows the detail label's font to match the other rows.
      auto name = View::make<Label>(Rect(70, 0, 215, 44));
      name->setFont(detail->font());
      name->setTextAlignment(TextAlignment::Right);
      name->setLineBreakMode(LineBreakMode::TruncateTail);
      name->setTextColor(Color::lightGray());
      name->setBackgroundColor(Color::clear());
      name->setText(g.name);
      content->addSubview(name);
      break;
    }
    case 1:
      content->addSubview(Title("群编号", Rect(10, 0, 100, 44)));
      detail->setText(g.roomnumber);
      break;
    case 2: {
      content->addSubview(Title("群简介", Rect(10, 10, 180, 23)));
      const Font font = Font::systemFont(15);
      auto desc = View::make<QXLabel>(Rect(10, 45, 280, 80));
      desc->setNumberOfLines(0);
      desc->setLineBreakMode(LineBreakMode::TruncateTail);
      desc->setText(g.desc, font, Color::rgb255(51, 51, 51));
      // The text is measured first and the frame cut to fit: one that needs 120 by 18 gets just
      // that, while one that needs 280 by 140 is held to 280 by 80 and ends in dots.
      Size fit = desc->sizeThatFits(Size(280, 80));
      desc->setFrame(Rect(10, 45, std::min(fit.width, 280.0), std::min(fit.height, 80.0)));
      content->addSubview(desc);
      break;
    }
    case 3:
      content->addSubview(Title("群主", Rect(10, 0, 100, 44)));
      detail->setText(g.orginator);
      break;
    default: {
      content->addSubview(Title("群成员", Rect(10, 0, 100, 44)));
      // Large enough for any count: at most 11 characters for a 32-bit int, 3 bytes for the UTF-8
      // sign and the closing zero make 15.
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d人", g.userCount);
      detail->setText(buf);
      break;
    }
  }
  return cell;
}

void QXGroupinfoViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  // loaded is tested besides the table's touch lock, because before the details arrive JoinType
  // has not come from the server and enterGroup would choose by it.
  if (ip.section == 1 && ip.row == 0 && loaded) enterGroup();
}
