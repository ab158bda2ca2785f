// The contact detail. Numbers reach the desktop only through QXPhoneURL: a number the filter
// refuses reads as no number at all, so nothing is opened for it.
#include "iphone/Classes/QXAddressInfoControl.h"

#include "iphone/Classes/Common/QXImage.h"
#include "iphone/Classes/Common/QXPhoneURL.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/application.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/ui.h"

using namespace qx::ui;

namespace {
const Color kBackground = Color::rgb255(236, 238, 238);
const Color kAddressDark = Color::rgb255(0x33, 0x33, 0x33);
const Color kValue = Color::rgb255(136, 136, 136);
// Set on the call and text buttons, to tell the shared handlers MobileAction and MsgAction which
// of the two numbers to use.
constexpr int kMobileTag = 1;
constexpr int kShortTag = 2;

std::shared_ptr<Label> MakeLabel(const Rect& r, double size, const Color& colour) {
  auto l = View::make<Label>(r);
  l->setBackgroundColor(Color::clear());
  l->setTextColor(colour);
  l->setFont(Font::systemFont(size));
  return l;
}
}  // namespace

// Reloading makes the first row look the picture up again, now that its file may be there. The
// table is checked because it does not exist before viewDidLoad.
void QXAddressInfoGetImageListener::OnFinish(void* userData, int result, int id) {
  (void)id;
  auto* screen = static_cast<QXAddressInfoControl*>(userData);
  if ((result == RESULT_OK || result == RESULT_EMPTY) && screen && screen->ListTableView)
    screen->ListTableView->reloadData();
}

QXAddressInfoControl::QXAddressInfoControl() = default;

QXAddressInfoControl::~QXAddressInfoControl() {
  m_pWebImage.reset();  // stops its downloads before the listener goes
  m_pImageListener.reset();
  m_pContacts.reset();
}

// The layout uses fixed sizes, 1024 by 768 on a pad and 320 wide elsewhere; only the height on a
// phone comes from the screen.
double QXAddressInfoControl::W() const { return Device::isPad() ? 1024 : 320; }
double QXAddressInfoControl::H() const { return Device::isPad() ? 768 : Screen::bounds().height(); }

// Stores a copy of the contact to show, in spite of its name. Call it before the table loads:
// isOwner_ decides how many sections there are.
void QXAddressInfoControl::getAddItem(const TContactsItem& item) {
  m_TContactsItem = item;
  const char* own = QXSettings::GetInstance()->GetXMPPJid();
  // With no jid of our own the contact counts as someone else. The null check has to come first,
  // as a std::string must not be compared with a null pointer.
  isOwner_ = own && m_TContactsItem.jid == own;
}

void QXAddressInfoControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(title());
  m_pContacts = std::make_unique<QXContacts>();
  ListTableView = View::make<TableView>(Rect(0, 0, W(), H() - 64), TableViewStyle::Plain);
  ListTableView->setDelegate(this);
  ListTableView->setDataSource(this);
  ListTableView->setShowsVerticalScrollIndicator(false);
  ListTableView->setSeparatorStyle(TableViewSeparatorStyle::None);
  ListTableView->setBackgroundColor(Color::clear());
  view()->addSubview(ListTableView);
  view()->setBackgroundColor(kBackground);
  // The image loader keeps a plain pointer to the listener, so the listener is made first. The
  // user data is what OnFinish casts back to this screen, so it must be exactly this type.
  m_pImageListener = std::make_unique<QXAddressInfoGetImageListener>();
  m_pWebImage = std::make_unique<QXWebImage>(m_pImageListener.get());
  m_pWebImage->SetUserData(this);
}

int QXAddressInfoControl::numberOfSectionsInTableView(TableView& tv) {
  (void)tv;
  // The second section holds just the message button, so the user's own card leaves it out.
  return isOwner_ ? 1 : 2;
}

int QXAddressInfoControl::numberOfRowsInSection(TableView& tv, int section) {
  (void)tv;
  // The five rows are the head row, three numbers and the mail address; the caption and value
  // tables in cellForRowAtIndexPath are indexed by the same row numbers and must change with this
  // count.
  return section == 0 ? 5 : 1;
}

double QXAddressInfoControl::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  (void)tv;
  if (ip.section != 0) return 44;
  if (ip.row != 0) return 58;
  // Asks for the picture as soon as the table measures the head row, ahead of its cell. The loader
  // is checked because the table is set up before it in viewDidLoad.
  if (m_pWebImage) m_pWebImage->GetFromUrl(0, m_TContactsItem.icon.c_str());
  return 80;
}

double QXAddressInfoControl::heightForHeaderInSection(TableView& tv, int section) {
  (void)tv;
  // Headers and footers serve as spacing: their views are empty, so these heights are the gaps
  // around the sections.
  return section == 0 ? 10 : 24;
}

double QXAddressInfoControl::heightForFooterInSection(TableView& tv, int section) {
  (void)tv;
  return section == 0 ? 0 : 30;
}

ViewPtr QXAddressInfoControl::viewForHeaderInSection(TableView& tv, int section) {
  (void)tv;
  (void)section;
  return View::make<View>(Rect());
}

ViewPtr QXAddressInfoControl::viewForFooterInSection(TableView& tv, int section) {
  (void)tv;
  (void)section;
  return View::make<View>(Rect());
}

TableViewCellPtr QXAddressInfoControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  // Places the separator on the row's last point: y = 79 in the head row and y = 57 in the
  // 58-point rows.
  const double rowHeight = heightForRowAtIndexPath(tv, ip);
  // A new cell is built each time instead of reusing one, so the subviews added below never pile
  // up on old ones.
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Default, "");
  cell->setBackgroundColor(kBackground);
  cell->setAccessoryType(TableViewCellAccessory::None);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  auto caption = MakeLabel(Rect(15, 21.5, 40, 15), 15, kAddressDark);
  caption->setNumberOfLines(1);
  auto value = MakeLabel(Rect(65, 21.5, 120, 15), 12, kValue);
  auto sep = View::make<ImageView>(Rect(0, rowHeight - 1, W(), 1));
  sep->setImage(Image::named("recommend_sep_bg"));
  cell->addSubview(caption);
  cell->addSubview(value);
  cell->addSubview(sep);

  if (ip.section == 1) {
    // The button row has no separator, and its caption and value stay without text.
    sep->setHidden(true);
    auto send = Button::withType(ButtonType::Custom);
    send->setFrame(Rect(20, 0, W() - 40, 44));
    send->setBackgroundImage(Image::named("introductionstart_n"), StateNormal);
    send->setBackgroundImage(Image::named("introductionstart_p"), StateHighlighted);
    send->setTitle("发送消息", StateNormal);
    send->setTitleColor(Color::whiteColor(), StateNormal);
    send->titleLabel()->setFont(Font::systemFont(18));
    send->addTarget(this, TouchUpInside, [this](Control& c) {
      sendMessageButtonPressed(static_cast<Button*>(&c));
    });
    cell->addSubview(send);
    return cell;
  }
  const TContactsItem& it = m_TContactsItem;
  if (ip.row == 0) {
    auto picture = View::make<ImageView>(Rect(15, 0, 70, 70));
    // Half of the 70-point side as corner radius, together with clipping, makes the picture a
    // circle.
    picture->setClipsToBounds(true);
    picture->setCornerRadius(35);
    ImagePtr img;
    // Uses the picture only when the loader reports it and has a file for it. Until then, or if
    // the file cannot be read, the stock head is shown; OnFinish reloads the table when a download
    // ends.
    if (m_pWebImage && m_pWebImage->GetFromUrl(0, it.icon.c_str()))
      if (const char* path = m_pWebImage->GetFilePath(it.icon.c_str()))
        img = QXImage::imageWithContentsOfResolutionIndependentFile(path);
    picture->setImage(img ? img : Image::named("headbig"));
    cell->addSubview(picture);
    auto name = MakeLabel(Rect(95, 10, 200, 20), 15, kAddressDark);
    name->setText(it.name);
    cell->addSubview(name);
    auto dep = MakeLabel(Rect(95, 32, 200, 40), 12, kAddressDark);
    dep->setNumberOfLines(3);
    dep->setText(it.department);
    cell->addSubview(dep);
    return cell;
  }
  // Both tables are indexed by row. Row 0 has returned above, which matters because its value
  // entry is null and is dereferenced below.
  static const char* const kCaptions[] = {"", "mobilenum", "landline", "cornet", "mail"};
  const std::string* values[] = {nullptr, &it.mobilenumber, &it.phonenumber, &it.shortnumber,
                                 &it.email};
  caption->setText(qx::LocalizedString(kCaptions[ip.row]));
  const std::string& v = *values[ip.row];
  value->setText(v.empty() ? qx::LocalizedString("no_description") : v);
  // The mail row gets a wider value and no buttons, so the text can run into the space they would
  // take.
  if (ip.row == 4) {
    value->setFrame(Rect(65, 21.5, 220, 15));
    return cell;
  }
  // An empty number shows its text but gets no call or message button.
  if (v.empty()) return cell;
  // Sizes a button by its normal picture, or 44 by 44 without one, then centres it at 29, half the
  // 58-point row. The y of 5 is thus only provisional: a 44-point button ends up at y = 7.
  auto place = [&](const std::shared_ptr<Button>& b, const char* normal, const char* pressed,
                   double x) {
    ImagePtr n = Image::named(normal);
    b->setBackgroundImage(n, StateNormal);
    b->setBackgroundImage(Image::named(pressed), StateHighlighted);
    const Size s = n ? n->size() : Size(44, 44);
    b->setFrame(Rect(x, 5, s.width, s.height));
    b->setCenter(Point(b->center().x, 29));
    cell->addSubview(b);
  };
  auto call = Button::withType(ButtonType::Custom);
  place(call, "phone_n", "phone_p", W() - 130);
  // The landline can be called but not texted. It needs no tag, since PhoneAction always takes
  // phonenumber.
  if (ip.row == 2) {
    call->addTarget(this, TouchUpInside, [this](Control&) { PhoneAction(); });
    return cell;
  }
  // Rows 1 and 3 are the ones that get this far, so anything but the mobile row is the short
  // number.
  const int tag = ip.row == 1 ? kMobileTag : kShortTag;
  call->setTag(tag);
  call->addTarget(this, TouchUpInside, [this](Control& c) { MobileAction(static_cast<Button&>(c)); });
  auto sms = Button::withType(ButtonType::Custom);
  place(sms, "sms_n", "sms_p", W() - 65);
  sms->setTag(tag);
  sms->addTarget(this, TouchUpInside, [this](Control& c) { MsgAction(static_cast<Button&>(c)); });
  return cell;
}

// A tap in the message section beside the button does the same as the button; the contact rows do
// not react to selection.
void QXAddressInfoControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  if (ip.section != 1) return;
  tv.deselectRowAtIndexPath(ip, true);
  sendMessageButtonPressed(nullptr);
}

// Shared by calls and texts: scheme selects which, and emptyKey names the message for a number
// that gives no URL. The contact becomes a recent one first, even if nothing is opened afterwards.
void QXAddressInfoControl::Dial(const char* scheme, const std::string& number,
                                const char* emptyKey) {
  if (m_pContacts) m_pContacts->addRecentContact(m_TContactsItem);
  const std::string url = qx::phone::URLForNumber(scheme, number);
  // Rows with an empty number have no buttons, so this alert answers a number that URLForNumber
  // turned away.
  if (url.empty()) {
    tool::ShowAlert(qx::LocalizedString(emptyKey));
    return;
  }
  Application::shared().openURL(url);
}

void QXAddressInfoControl::MobileAction(Button& button) {
  const TContactsItem& it = m_TContactsItem;
  Dial("tel", button.tag() == kMobileTag ? it.mobilenumber : it.shortnumber, "nophonenumber");
}

void QXAddressInfoControl::MsgAction(Button& button) {
  const TContactsItem& it = m_TContactsItem;
  Dial("sms", button.tag() == kMobileTag ? it.mobilenumber : it.shortnumber, "nophonenumber");
}

void QXAddressInfoControl::PhoneAction() {
  Dial("tel", m_TContactsItem.phonenumber, "nofixednumber");
}

// Reached from the button and from a tap on its row, which passes null, so sender must stay
// unused.
void QXAddressInfoControl::sendMessageButtonPressed(Button* sender) {
  (void)sender;
  NavigationController* nav = navigationController();
  if (!nav) return;
  // With isFromChat_ set, goes back one screen instead of pushing another chat on top.
  if (isFromChat_) {
    nav->popViewController(true);
    return;
  }
  auto chat = ViewController::make<QXChatViewController>();
  chat->setHidesBottomBarWhenPushed(true);
  // The chat gets its type and all details of the other side before the push, so they are in place
  // when it appears.
  chat->setChatType(0);
  chat->setToJid(m_TContactsItem.jid);
  chat->setIcon(m_TContactsItem.icon);
  chat->setToUid(m_TContactsItem.uid);
  chat->setToName(m_TContactsItem.name);
  nav->pushViewController(chat, true);
}
