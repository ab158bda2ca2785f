// The content is asked for when the view loads and again on any appearance while no reply has
// been read, since leaving for a course or the chat cancels a request still outstanding. The
// sign-up goes out from the arrangement card through this screen's handler, so its answer
// comes back here.
#include "iphone/Classes/QXTrainContentViewController.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXTrainApplyView.h"
#include "iphone/Classes/QXTrainContentTableViewCell.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/business_model/content/qxtraincommon.h"
#include "libs/business_model/content/qxtraincontent.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

const char* const kTextCell = "QXTrainContentTableViewCell";
const char* const kCardCell = "QXTrainTableCell";
const char* const kEvaluated = "QXTrainContentNotificationCenter";

}  // namespace

void QXTrainContentViewUpdateDataListener::OnUpdateDataProgress(void*, int) {}

// The indicator goes first, even when there is no screen to tell. An empty result counts as an
// answer like a full one and marks the content as read; an error leaves the mark unset, so the
// next appearance asks again.
void QXTrainContentViewUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* screen = static_cast<QXTrainContentViewController*>(userData);
  tool::DisimissActivityIndicator();
  if (!screen) return;
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    screen->contentAnswered();
    if (screen->table()) screen->table()->reloadData();
  } else {
    tool::ShowError(result);
  }
}

void QXTrainContentViewSimpleResultListener::OnRequestFinish(void* userData, int result) {
  auto* screen = static_cast<QXTrainContentViewController*>(userData);
  if (!screen) return;
  // A place on the waiting list is treated as a success and ends in didSignUp, which leads back to
  // the list; the failures below show an alert and leave the screen open.
  if (result == RESULT_OK || result == RESULT_EMPTY || result == qxtrain::RESULT_WAITING_LIST) screen->didSignUp(result);
  else if (result == qxtrain::RESULT_NO_ONLINE_SIGNUP) tool::ShowAlert("不允许在线报名");
  else tool::ShowAlert("报名失败");
}

// The handler is shared, so a copy locked elsewhere could keep it alive past this screen. It is
// therefore stopped and stripped of its user data and listeners while the listeners, members of
// this object, still exist.
QXTrainContentViewController::~QXTrainContentViewController() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (m_pHandler) {
    m_pHandler->Cancel();
    m_pHandler->SetUserData(nullptr);
    m_pHandler->SetListener(nullptr, nullptr);
  }
  m_pHandler.reset();
}

void QXTrainContentViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  // An ended class with a room keeps the chat button; only "train_noapply" or a missing room
  // address leaves it out.
  if (!item.roomJid.empty() && item.state != "train_noapply") {
    chatButton = std::make_shared<Button>(Rect(0, 0, 40, 44), ButtonType::Custom);
    chatButton->setImage(Image::named("train_interact_fg"), StateNormal);
    chatButton->setImageEdgeInsets(itemFitDifferentVersion(false));
    chatButton->addTarget(this, TouchUpInside, [this](Control&) { gotoCommunicationBtn(); });
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(chatButton));
  }
  if (!m_pUpdateListener) m_pUpdateListener = std::make_unique<QXTrainContentViewUpdateDataListener>();
  if (!m_pSimpleListener) m_pSimpleListener = std::make_unique<QXTrainContentViewSimpleResultListener>();
  if (!m_pHandler) m_pHandler = std::make_shared<QXTrainContenthandler>();
  // The handler gets bare pointers to listeners that this screen owns. Both calls must come before
  // LoadData below, or its answer would have nobody to go to.
  m_pHandler->SetListener(m_pUpdateListener.get(), m_pSimpleListener.get());
  m_pHandler->SetUserData(this);

  trainContentTableView = View::make<TableView>(Rect(0, 0, tool::screenWidth(), tool::screenHeight() - 64),
                                                TableViewStyle::Plain);
  trainContentTableView->setDelegate(this);
  trainContentTableView->setDataSource(this);
  trainContentTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  trainContentTableView->setSeparatorColor(Color::clear());
  trainContentTableView->setBackgroundColor(Color::hex(0xEEEEEE));
  view()->addSubview(trainContentTableView);

  LoadData(item.sID.c_str());
  // The observer captures this as a bare pointer; RemoveObserver in the destructor keeps a later
  // post from reaching a dead screen.
  qx::NotificationCenter::Default().AddObserver(this, kEvaluated, [this](const qx::Notification&) { upDateView(); });
}

void QXTrainContentViewController::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // The IsRunning test keeps the request sent by viewDidLoad from being sent a second time when
  // the screen first appears.
  if (m_pHandler && !m_bContentRead && !m_pHandler->IsRunning()) LoadData(item.sID.c_str());
}

void QXTrainContentViewController::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  if (m_pHandler) m_pHandler->Cancel();
}

void QXTrainContentViewController::LoadData(const char* classId) {
  if (m_pHandler) m_pHandler->GetTrainContent(classId);
}

void QXTrainContentViewController::upDateView() {
  // The id is cleared in the handler and the reload fills the card anew; setcellinfo then decides
  // about the button from the handler's detail.
  if (m_pHandler) m_pHandler->SetEvaluateID("");
  if (trainContentTableView) trainContentTableView->reloadData();
}

void QXTrainContentViewController::didSignUp(int code) {
  std::string message;
  if (code == 0) message = "您已报名，请等待审核。";
  else if (code == -43) message = "名额已满，您在等候序列，请等待最后确认。";
  // The screen may be gone by the time the box is answered, so the closure holds it weakly and
  // then does nothing. The list is told to reload before the pop; for an opener that is no such
  // list the screen just closes.
  std::weak_ptr<ViewController> weak = weak_from_this();
  MessageBox::DoModalWithTitle(
      "", message, 0,
      [weak] {
        auto self = std::static_pointer_cast<QXTrainContentViewController>(weak.lock());
        if (!self) return;
        if (auto list = self->trainListView.lock()) list->RefreshList();
        if (NavigationController* nav = self->navigationController()) nav->popViewController(true);
      },
      [] {});
}

void QXTrainContentViewController::gotoCommunicationBtn() {
  auto chat = ViewController::make<QXChatViewController>();
  chat->setIsTrainChat(true);
  chat->setChatType(1);
  if (item.roomJid.empty()) return;
  chat->setToName(item.title);
  chat->setToJid(item.roomJid);
  chat->setToUid(item.roomid);
  chat->setPassword(item.roompwd);
  if (NavigationController* nav = navigationController()) nav->pushViewController(chat, true);
}

// Rows 0 to 3 come from the opener's item and can be shown at once. Rows 4 and 5 read the
// handler's detail at each call, so the reload after the answer brings them up to date. In row 4
// an ended class shows its state where the others show the application date. Any later row gets an
// empty string.
std::string QXTrainContentViewController::RowText(int row) const {
  switch (row) {
    case 0: return item.organizer;
    case 1: return item.address;
    case 2: return item.business;
    case 3: return item.category;
    default: break;
  }
  TTrainContentItem detail;
  if (m_pHandler) m_pHandler->GetTrainContentItem(detail);
  if (row == 4) {
    if (item.state == "train_over")
      return qx::FormatText(qx::LocalizedString("train_date_state"), {detail.traindate, detail.state});
    return qx::FormatText(qx::LocalizedString("train_date_apply_date"), {detail.traindate, detail.applydate});
  }
  if (row == 5) return qx::FormatText(qx::LocalizedString("train_object_purpose"), {detail.object, detail.purpose});
  return std::string();
}

int QXTrainContentViewController::numberOfSectionsInTableView(TableView&) { return 1; }

int QXTrainContentViewController::numberOfRowsInSection(TableView&, int) { return kRows; }

double QXTrainContentViewController::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // kRows is 7, so rows 0 to 5 are measured as text, from the same RowText their cells show, and
  // row 6 is the card. Its height is known only once it is filled, so a whole card is built here
  // just to be measured; cellForRowAtIndexPath must therefore bear being run more than once for a
  // row.
  if (ip.row < kRows - 1)
    return QXTrainContentTableViewCell::GetCellHeight(RowText(ip.row), static_cast<int>(tool::screenWidth()));
  auto cell = std::dynamic_pointer_cast<QXTrainTableCell>(cellForRowAtIndexPath(tv, ip));
  return cell ? cell->getCellHeight(m_pHandler.get()) : 0;
}

TableViewCellPtr QXTrainContentViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  if (ip.row < kRows - 1) {
    auto cell = std::dynamic_pointer_cast<QXTrainContentTableViewCell>(tv.dequeueReusableCellWithIdentifier(kTextCell));
    if (!cell) cell = std::make_shared<QXTrainContentTableViewCell>(TableViewCellStyle::Default, kTextCell);
    cell->setcellTitle(RowText(ip.row));
    return cell;
  }
  // Cards have an identifier of their own; under a shared one a text cell could come back, fail
  // the cast and be replaced by a new card.
  auto cell = std::dynamic_pointer_cast<QXTrainTableCell>(tv.dequeueReusableCellWithIdentifier(kCardCell));
  if (!cell) cell = std::make_shared<QXTrainTableCell>(TableViewCellStyle::Default, kCardCell);
  // btnClick reads these two: the id for the sign-up, the title for the evaluation.
  cell->trainTitle = item.title;
  cell->trainID = item.sID;
  cell->setcellinfo(m_pHandler, item.state, item.audit);
  return cell;
}
