// The person card. A JID has one stored profile: the server's answer updates it in place, so
// a look-up by JID never meets an older copy. Numbers reach the URL opener only through the
// phone URL helper, which refuses anything but a dialled number and percent-encodes it; a
// number it refuses gets no button.
#include "iphone/Interaction/interact/SingleChat/QXPersonDetailyViewController.h"

#include "iphone/Classes/Common/QXButton.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "iphone/Classes/Common/QXPhoneURL.h"
#include "iphone/Classes/Common/UITableViewCellHelpper.h"
#include "iphone/Classes/Common/UIViewFrame.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXContactManager.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {

// Shows one contact record, tContactsItem, as a table and keeps the stored copy of it current.
// Loading clears the record, fills it from the local store and asks the server; an answer that
// fits the JID replaces the record, updates the store and reloads the table. The rows are built
// from the record alone, so a change to it shows only after a reload. The JID has to be set before
// the view loads, since that is the one moment the look-up and the request start.
std::string OrNone(const std::string& s) { return s.empty() ? qx::LocalizedString("none") : s; }

const Color kDark = Color::rgb255(51, 51, 51);

std::shared_ptr<Label> MakeLabel(const Rect& frame, double size, const Color& color,
                                 const std::string& text) {
  auto l = View::make<Label>(frame);
  l->setFont(Font::systemFont(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  l->setText(text);
  return l;
}

std::shared_ptr<QXLabel> MakeValue(const Rect& frame, double size, const Color& color,
                                   const std::string& text) {
  auto l = View::make<QXLabel>(frame);
  l->setFont(Font::systemFont(size));
  l->setTextColor(color);
  l->setBackgroundColor(Color::clear());
  l->setText(text);
  return l;
}

// Null when no profile is stored under this JID. The cast relies on the look-up asking for
// QXUserItem's own entity name.
QXUserItem* StoredProfile(const std::string& jid) {
  return static_cast<QXUserItem*>(
      QXCoreDataUtils::fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {jid}));
}

}  // namespace

// The table was given this object as a plain pointer for both roles, and it is shared, so it may
// live longer than the controller. Clearing both keeps it from calling a destroyed object. The
// pointer is null when the view never loaded.
QXPersonDetailyViewController::~QXPersonDetailyViewController() {
  if (thetableView) {
    thetableView->setDataSource(nullptr);
    thetableView->setDelegate(nullptr);
  }
}

void QXPersonDetailyViewController::setTContactsItem(const TContactsItem& item) {
  tContactsItem = item;
  jid = item.jid;
}

void QXPersonDetailyViewController::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  View* root = view();
  // Fixed sizes: on a pad the table becomes 1004 by 704 points, on a phone 300 wide. The x
  // positions of the rows below are laid out for the 300, where a 36-point button at 250 ends at
  // 286.
  const double w = Device::isPad() ? 1024 : 320;
  const double h = Device::isPad() ? 768 : Screen::bounds().height();
  thetableView = View::make<TableView>(Rect(10, 0, w - 20, h - 64), TableViewStyle::Plain);
  thetableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  thetableView->setShowsVerticalScrollIndicator(false);
  thetableView->setBackgroundColor(Color::clear());
  thetableView->setDataSource(this);
  thetableView->setDelegate(this);
  root->addSubview(thetableView);
  root->setBackgroundColor(Color::rgb255(236, 238, 238));

  // Without a JID there is nothing to look up or request, and the table shows whatever record
  // setTContactsItem left.
  if (jid.empty()) return;
  // Set before the stored profile reloads the table, because the number of sections depends on it.
  isOwner = jid == QXSettings::GetInstance()->GetXMPPJid();
  // Starting empty keeps old details from staying on screen when the store has no profile; the
  // rows then show the "none" text until the server answers.
  tContactsItem = TContactsItem();
  showStoredProfile();
  // The answer may come after the card was closed. The weak pointer lets the card go in the
  // meantime, and the answer is then only logged as missed.
  std::weak_ptr<ViewController> weak = weak_from_this();
  QXContactManager::manager()->doRequestUserInfoWithJid(jid, [weak](QXContacts& contacts) {
    auto self = std::static_pointer_cast<QXPersonDetailyViewController>(weak.lock());
    if (!self) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
      return;
    }
    self->didReceiveProfile(contacts);
  });
}

// Copies the fields one by one, so the card does not change when the stored object does. With no
// stored profile the record stays empty and nothing is reloaded.
void QXPersonDetailyViewController::showStoredProfile() {
  QXUserItem* user = StoredProfile(jid);
  if (!user) return;
  TContactsItem& t = tContactsItem;
  t.jid = user->jid();
  t.uid = user->uid();
  t.icon = user->icon();
  t.name = user->name();
  t.department = user->sDep();
  t.position = user->sPosition();
  t.mobilenumber = user->sMobilenumber();
  t.phonenumber = user->sPhonenumber();
  t.email = user->sEmail();
  if (thetableView) thetableView->reloadData();
}

// An empty answer or one about someone else skips the update but still reaches the reload and the
// clearing of the right bar button at the end. The record on screen changes before the store does,
// so a failed save leaves the new details visible.
void QXPersonDetailyViewController::didReceiveProfile(QXContacts& contacts) {
  TContactsItem item;
  // Someone else's record is no profile of this JID: what is shown and stored stays.
  if (contacts.GetItem(0, item) && (jid.empty() || QXContactManager::isProfileOf(item, jid))) {
    tContactsItem = item;
    qx::store::Context* ctx =
        XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
    // Stored under the address asked for, so the next look-up by that JID finds this one.
    const std::string key = jid.empty() ? item.jid : jid;
    // Stays null when neither the card nor the answer has a JID; such a record is shown but not
    // stored.
    QXUserItem* user = nullptr;
    if (!key.empty()) {
      // Copies left by older versions, which added one per answer, go: one profile per JID.
      if (auto all = QXCoreDataUtils::fetchManagedObjects(QXUserItem::Desc().name, "jid == %@",
                                                          {key})) {
        // The signed-in user's own profile is the one the store holds on to: keep that.
        QXUserItem* current = XMPPChatMessageCoreDataStorage::sharedInstance()->currUser();
        // A pass of its own, because the signed-in user's profile may stand anywhere in the list
        // and has to be chosen before anything is deleted. With copies A, B and C where B is that
        // profile, B is kept and A and C go; if none of them is, the next loop keeps A and deletes
        // B and C.
        for (qx::store::Object* o : *all)
          if (o == current) user = current;
        for (qx::store::Object* o : *all) {
          if (!user) user = static_cast<QXUserItem*>(o);
          else if (o != user && ctx) ctx->Delete(o);
        }
      }
      // Reached with user still null only when the look-up gave no copy, so an answer that comes
      // again updates the first object instead of adding another.
      if (!user && ctx) user = ctx->Insert<QXUserItem>();
    }
    if (user) {
      // Every field is overwritten, also with an empty value: a number missing from the answer is
      // erased from the stored profile too.
      user->setJid(key);
      user->setUid(item.uid);
      user->setIcon(item.icon);
      user->setName(item.name);
      user->setSDep(item.department);
      user->setSPosition(item.position);
      user->setSMobilenumber(item.mobilenumber);
      user->setSPhonenumber(item.phonenumber);
      user->setSEmail(item.email);
      std::string error;
      // The deletions, a new object and the edits above are saved together. After a failure the
      // rollback drops them, so they do not linger in the main-thread context and slip into a
      // later save.
      if (!ctx->Save(&error)) {
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "Unresolved error %s, %s", error.c_str(), "{}");
        ctx->Rollback();
      }
    }
  }
  if (thetableView) thetableView->reloadData();
  navigationItem().setRightBarButtonItem(nullptr);
}

// False when the helper makes no URL of the number; otherwise the result is the opener's own.
bool QXPersonDetailyViewController::openNumber(const char* scheme, const std::string& number) {
  const std::string url = qx::phone::URLForNumber(scheme, number);
  if (url.empty()) return false;
  return Application::shared().openURL(url);
}

// ---- Table.

int QXPersonDetailyViewController::numberOfSectionsInTableView(TableView&) {
  return isOwner ? 1 : 2;
}

// Section 0 has the rows picture with department and position, mail, mobile and landline, in the
// order that cellForRowAtIndexPath tests for. Section 1 is the send row, which is left out on the
// user's own card.
int QXPersonDetailyViewController::numberOfRowsInSection(TableView&, int section) {
  return section == 0 ? 4 : 1;
}

// The 80 points leave the 60-point picture a margin of 10 above and below; the 55 fit a dial
// button centred at 27, which spans 9 to 45.
double QXPersonDetailyViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (ip.section == 1) return 44;
  return ip.row == 0 ? 80 : 55;
}

double QXPersonDetailyViewController::heightForHeaderInSection(TableView&, int section) {
  return section == 0 ? 10 : 24;
}

double QXPersonDetailyViewController::heightForFooterInSection(TableView&, int) { return 0; }

// A clear, empty view, so only a gap is seen; heightForHeaderInSection makes it 10 points above
// the details and 24 above the send row.
ViewPtr QXPersonDetailyViewController::viewForHeaderInSection(TableView&, int) {
  auto v = View::make<View>(Rect());
  v->setBackgroundColor(Color::clear());
  return v;
}

ViewPtr QXPersonDetailyViewController::viewForFooterInSection(TableView&, int) {
  auto v = View::make<View>(Rect());
  v->setBackgroundColor(Color::clear());
  return v;
}

TableViewCellPtr QXPersonDetailyViewController::cellForRowAtIndexPath(TableView& tv,
                                                                      const IndexPath& ip) {
  TableViewCellPtr cell = tv.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = View::make<TableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
    cell->setAccessoryType(TableViewCellAccessory::None);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  }
  View* content = cell->contentView();
  // All rows share one identifier, so a reused cell may still carry another row's labels and
  // buttons. The list is copied first because removing a view changes the one being walked.
  for (const ViewPtr& v : std::vector<ViewPtr>(content->subviews())) v->removeFromSuperview();
  const TContactsItem& t = tContactsItem;
  const Color grey = Color::lightGray();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Captures by reference, which holds because it is called only while this method runs. The
  // button's action lives longer, so it takes its own copy of the scheme and of which number to
  // read, and holds the controller weakly.
  auto dialButton = [&](const char* scheme, const std::string& number, double x,
                        const char* image, int tag) {
    // The button's action reads the record when tapped, so it dials what the row shows then.
    if (qx::phone::URLForNumber(scheme, number).empty()) return;
    auto b = View::make<QXButton>(Rect(x, 0, 36, 36));
    b->setImage(Image::named(image));
    b->setTag(tag);
    setCenterY(*b, 27);
    // Row 2 is the mobile number; the only other row that calls this is the landline.
    const bool mobile = ip.row == 2;
    const std::string s = scheme;
    b->addAction(TouchUpInside, [weak, s, mobile](Control&) {
      auto self = std::static_pointer_cast<QXPersonDetailyViewController>(weak.lock());
      if (!self) return;
      const TContactsItem& r = self->tContactsItem;
      openNumber(s.c_str(), mobile ? r.mobilenumber : r.phonenumber);
    });
    content->addSubview(b);
  };

  if (ip.section == 1) {
    // Each branch sets the style, since a reused cell keeps its last one: a details row in a
    // former send cell would otherwise turn grey when tapped.
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    auto l = MakeLabel(Rect(100, 0, 100, 44), 18, Color::rgb255(200, 20, 46), kSendMessage);
    l->setTextAlignment(TextAlignment::Center);
    content->addSubview(l);
  } else if (ip.row == 0) {
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    auto head = View::make<QXButton>(Rect(10, 10, 60, 60));
    // Stays as the picture when the record has no icon or the download brings no image.
    head->setImage(Image::named("headbig.png"));
    if (!t.icon.empty()) {
      QXImageLoader& loader = QXImageLoader::Shared();
      if (ImagePtr cached = loader.CachedImage(t.icon)) {
        head->setImage(cached);
      } else {
        // Each pass builds a new button, so a late image can only reach the button it was
        // requested for. If the row was rebuilt and that button is gone, the image is dropped
        // here.
        std::weak_ptr<View> weakHead = head;
        loader.Download(t.icon, [weakHead](ImagePtr image) {
          auto b = std::static_pointer_cast<Button>(weakHead.lock());
          if (b && image) b->setImage(image);
        }, true);
      }
    }
    content->addSubview(head);
    content->addSubview(MakeLabel(Rect(85, 10, 175, 23), 16, kDark, OrNone(t.department)));
    content->addSubview(
        MakeValue(Rect(85, 50, 175, 19), 13, Color::rgb255(153, 153, 153), OrNone(t.position)));
  } else if (ip.row == 1) {
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    content->addSubview(MakeLabel(Rect(10, 10, 250, 16), 16, kDark, qx::LocalizedString("mail")));
    content->addSubview(MakeValue(Rect(10, 32, 250, 14), 13, grey, OrNone(t.email)));
  } else if (ip.row == 2) {
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    content->addSubview(
        MakeLabel(Rect(10, 10, 250, 18), 16, kDark, qx::LocalizedString("mobilenum")));
    content->addSubview(MakeValue(Rect(10, 36, 250, 10), 13, grey, OrNone(t.mobilenumber)));
    // Two buttons side by side, the call button from 190 to 226 and this one from 250 to 286. The
    // landline row has only a call button, which takes the outer place.
    dialButton("sms", t.mobilenumber, 250, "menu_sms", kSmsTag);
    dialButton("tel", t.mobilenumber, 190, "menu_call.png", kCallTag);
  } else {
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    content->addSubview(
        MakeLabel(Rect(10, 10, 250, 18), 16, kDark, qx::LocalizedString("landline")));
    content->addSubview(MakeValue(Rect(10, 36, 250, 10), 13, grey, OrNone(t.phonenumber)));
    dialButton("tel", t.phonenumber, 250, "menu_call.png", kCallTag);
  }
  setRoundSection(*cell, numberOfRowsInSection(tv, ip.section), ip.row,
                  heightForRowAtIndexPath(tv, ip));
  return cell;
}

void QXPersonDetailyViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
  if (ip.section == 1) sendMessage();
}

// A card opened from a chat lies on top of that chat, so popping it is enough; pushing a new one
// would stack the same conversation twice.
void QXPersonDetailyViewController::sendMessage() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  if (isFromChat) {
    nav->popViewController(true);
    return;
  }
  const TContactsItem& t = tContactsItem;
  auto chat = ViewController::make<QXChatViewController>();
  chat->setChatType(0);
  // The record has no JID while neither the store nor the server has supplied a profile, so the
  // JID the card was opened with stands in. The name, icon and uid are still empty then.
  chat->setToJid(t.jid.empty() ? jid : t.jid);
  chat->setIcon(t.icon);
  chat->setToUid(t.uid);
  chat->setToName(t.name);
  chat->setTitle(t.name);
  chat->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(chat, true);
}
