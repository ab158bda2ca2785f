// The content page. Its page goes through the URL loading layer, where the offline page cache
// it registers (counted, so pages closing in any order leave it for the others) answers while
// the client is offline. A local courseware page is read only inside the courseware download
// folder, which is the web view's file root. A comment's text stays in the field until the
// server has taken it; a like shows at once and is taken back when it was not sent or
// failed. The count button is this screen's own: made once, on the bar while the screen
// shows, taken off when it goes. Teardown leaves nothing that a late reply could reach.
#include "iphone/Classes/QXNewsInfoControl.h"

#include <filesystem>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXCommentInputBar.h"
#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Classes/QXURLPageLoader.h"
#include "iphone/Classes/VWCachingURLProtocol.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/account/qxgeneral.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "libs/business_model/assessment/qxexerciselist.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/assessment/qxsurveylist.h"
#include "libs/business_model/content/qxbrowser.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxhandler.h"
#include "libs/network/urlload/urlprotocol.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/analytics/analytics.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/popupmenu.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

constexpr const char* kAnalyticsEvent = "NewsDetail";
constexpr int kNewsAlreadyLiked = -14;

/// Fills the first "%d" or "%@" of a localized format.
std::string NewsFill(const std::string& format, const std::string& value) {
  std::string out = format;
  size_t at = out.find("%d");
  // "%d" is looked for first and wins even where a "%@" stands before it. Both are two bytes long,
  // which is the length replaced below; a format with neither comes back unchanged.
  if (at == std::string::npos) at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// The cast is unchecked: the record's user data must be this class's pointer or null, as
// sendcomment, dolikeCourseware and the destructor set it.
QXNewsInfoControl* Owner(void* userData) { return static_cast<QXNewsInfoControl*>(userData); }

/// A path inside a folder may not name the folder above it.
bool HasDotDotSegment(const std::string& path) {
  // Compares whole segments, split at either kind of slash: "a/../b" is caught at its second
  // segment, while "a..b" is one segment and passes. After the last segment start becomes size +
  // 1, which ends the loop, also for an empty path.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

/// Escapes the bytes the web view would read as a query, a fragment or an escape.
std::string FileUrl(const std::string& path) {
  std::string out = "file://";
  for (char c : path) {
    // Each byte of the path is looked at once, so the percent signs added here are not escaped
    // again: a file named "a%20b" becomes "a%2520b", which the web view decodes back to the real
    // name.
    if (c == '%') out += "%25";
    else if (c == '?') out += "%3F";
    else if (c == '#') out += "%23";
    else out += c;
  }
  return out;
}

}  // namespace

// ---- Listeners.

void QXNewsInfoRatingListener::OnRating(void* userData, int, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "QXClassInfoRatingListener OnRating result=%d", result);
  if (userData) Owner(userData)->OnLikeFinished(result);
}

// ---- The screen.

QXNewsInfoControl::QXNewsInfoControl() = default;

QXNewsInfoControl::~QXNewsInfoControl() {
  // The notification centre holds callbacks that capture this screen, so they go first. The
  // listeners and the user data are cleared before the record is deleted, so nothing it reports
  // while closing down can come back here.
  qx::NotificationCenter::Default().RemoveObserver(this);
  detachItemHandlers();
  if (m_CourseInfo) {
    m_CourseInfo->SetListener(nullptr, nullptr);
    m_CourseInfo->SetUserData(nullptr);
  }
  // Gives back exactly the one registration viewDidLoad took; a screen whose view never loaded
  // took none.
  if (registered_) qx::url::URLProtocolRegistry::unregisterClass(VWCachingURLProtocol::Class());
  if (webView) {
    // The delegate is cleared before loading stops, so the stop itself cannot call into a
    // half-destroyed screen.
    webView->setDelegate(nullptr);
    webView->stopLoading();
  }
  // The button hangs on the navigation bar, not in this screen's view, and its action captures
  // this screen, so it has to be taken off by hand.
  if (CommentCountBtn) CommentCountBtn->removeFromSuperview();
  // Deleting the record drops its request in flight with its session.
  m_CourseInfo.reset();
}

// Widths are fixed per device class and do not follow rotation; only the height of a device that
// is not a pad is read from the screen.
double QXNewsInfoControl::ScreenW() const { return Device::isPad() ? 1024 : 320; }
double QXNewsInfoControl::ScreenH() const { return Device::isPad() ? 768 : Screen::bounds().height(); }

void QXNewsInfoControl::setInfo(const TBrowserItem* item, const std::string& address) {
  // The first record wins: once the screen has one, later calls change nothing, the address
  // included.
  if (m_CourseInfo || !item) return;
  // The type made here matters later: PageAddress finds an entry file only in a courseware record,
  // so a record with model 0 can never lead to a local file.
  if (item->model != 0) m_CourseInfo = std::make_unique<TCoursewareItem>();
  else m_CourseInfo = std::make_unique<TClassItem>();
  *m_CourseInfo = *item;
  isLiked = m_CourseInfo->israted;
  url = address;
}

// Returns the address to load, or an empty string when the record has none that is allowed. News,
// and model 1 records without an entry file, get their web address with the session added; other
// courseware gets a file URL. fileRoot is filled only together with a file URL and is empty in
// every other case.
std::string QXNewsInfoControl::PageAddress(const TBrowserItem& record, std::string* fileRoot) {
  if (fileRoot) fileRoot->clear();
  const std::string flag = record.flag;
  const auto* ware = dynamic_cast<const TCoursewareItem*>(&record);
  const std::string entry = ware ? ware->entryfilepath : "";
  if ((record.model == 0 && flag == "news") || (record.model == 1 && entry.empty())) {
    QXGeneral general;
    const char* withSid = general.FormatUrlBySID(record.url);
    return withSid ? withSid : "";
  }
  if (!ware || entry.empty()) return "";
  const std::string id = record.id;
  // The id has to be exactly one folder name. An id of "." would make the entry file resolve
  // directly in the download folder instead of in a courseware's own folder.
  if (id.empty() || id == "." || id.find_first_of("/\\") != std::string::npos || HasDotDotSegment(id)) return "";
  // An absolute entry would replace the whole path in front of it when joined with the / operator
  // below, so it is refused before joining.
  if (entry[0] == '/' || entry[0] == '\\' || HasDotDotSegment(entry)) return "";
  namespace fs = std::filesystem;
  QXPath folder(QXPath::PATH_COURSEWARE);
  std::error_code ec;
  // Both paths are resolved the same way, symbolic links included, so the comparison below is
  // between real locations. The weak form also accepts a path whose last parts do not exist yet.
  const fs::path root = fs::weakly_canonical(fs::path(folder.String().Utf8()), ec);
  if (ec) return "";
  const fs::path file = fs::weakly_canonical(root / id / entry, ec);
  if (ec) return "";
  const std::string r = root.string(), f = file.string();
  // The file must lie below the root, not merely share its first letters. With the root "/c/ware",
  // the file "/c/ware2/x" matches all 7 characters but has '2' where the slash must be, and is
  // refused.
  if (f.size() <= r.size() + 1 || f.compare(0, r.size(), r) != 0 || f[r.size()] != '/') return "";
  if (fileRoot) *fileRoot = r;
  return FileUrl(f);
}

void QXNewsInfoControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  setTitle("");
  if (titleLabel) titleLabel->setText("");
  // The flag keeps this to one registration per screen, to match the single one the destructor
  // gives back. It has to happen before the page is requested below.
  if (!registered_) {
    qx::url::URLProtocolRegistry::registerClass(VWCachingURLProtocol::Class());
    registered_ = true;
  }
  // A screen opened without a record gets an empty one, so the code below can use the record
  // unchecked.
  if (!m_CourseInfo) m_CourseInfo = std::make_unique<TClassItem>();
  m_CourseInfo->Refresh();
  // Read again, because Refresh may have changed the record since setInfo took the value.
  isLiked = m_CourseInfo->israted;
  if (!m_pUpdateDataListener) m_pUpdateDataListener = std::make_unique<Answer>();

  const double W = ScreenW(), H = ScreenH();
  const bool news = std::string(m_CourseInfo->flag) == "news";
  auto right = std::make_shared<Button>(Rect(0, 0, 40, 44), ButtonType::Custom);
  right->setImageEdgeInsets(itemFitDifferentVersion(false));
  right->setImage(Image::named(news ? "writecomment" : "pull_down"), StateNormal);
  right->addAction(TouchUpInside, [this](Control&) { showChoiceList(); });
  if (m_CourseInfo->enablecomment) {
    rightButtton = right;
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(right));
  }

  webView = View::make<WebView>(Rect(0, 0, W, H - 44 - 20));
  webView->setScalesPageToFit(true);
  webView->setBackgroundColor(Color::whiteColor());
  webView->setPageLoader(LoadPageThroughURLLayer);
  std::string root;
  const std::string address = PageAddress(*m_CourseInfo, &root);
  // Loader, file root and delegate are all set before the request starts. The root is empty for a
  // web page; with an empty address nothing is loaded and the page stays white.
  webView->setFileRoot(root);
  webView->setDelegate(this);
  if (!address.empty()) webView->loadRequest(address);
  view()->addSubview(webView);

  // An invisible button over the whole page that catches a tap beside the input bar and closes the
  // keyboard. It is added after the web view, to lie above it, and before the input bar, which
  // must stay reachable. It is shown only while the bar is open, otherwise it would swallow the
  // page's own touches.
  backBtn = std::make_shared<Button>(Rect(0, 0, W, H - 44 - 20), ButtonType::Custom);
  backBtn->setBackgroundColor(Color::clear());
  backBtn->setHidden(true);
  backBtn->addAction(TouchUpInside, [this](Control&) { dismissKeyboard(); });
  view()->addSubview(backBtn);

  inputView = MakeCommentInputBar(Rect(0, H - 20 - kInputBarHeight - 44, W, kInputBarHeight), &inputField,
                                  [this] { sendcomment(); });
  inputView->setHidden(true);
  view()->addSubview(inputView);
  willShowInputView = false;
}

void QXNewsInfoControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  auto& nc = qx::NotificationCenter::Default();
  // Removing first keeps one set of observers even if the screen appears twice without
  // disappearing in between.
  nc.RemoveObserver(this);
  nc.AddObserver(this, kKeyboardWillShowNotification, [this](const qx::Notification& n) {
    keyboardWillShow(KeyboardEndFrame(n.userInfo).height());
  });
  nc.AddObserver(this, kKeyboardWillHideNotification, [this](const qx::Notification&) { dismissKeyboard(); });
  qx::analytics::Analytics::Shared().BeginEvent(kAnalyticsEvent);
  // Puts the button back on the bar, since viewWillDisappear took it off, and measures it again
  // for the current count.
  displayCommentCount();
  if (CommentCountBtn) CommentCountBtn->setHidden(false);
  if (CommentCountLb) CommentCountLb->setHidden(false);
}

void QXNewsInfoControl::viewWillDisappear(bool animated) {
  // The observers go before the keyboard is dismissed, so the keyboard's own hide notice does not
  // run dismissKeyboard a second time. It also keeps another screen's keyboard from moving this
  // bar.
  qx::NotificationCenter::Default().RemoveObserver(this);
  dismissKeyboard();
  qx::analytics::Analytics::Shared().EndEvent(kAnalyticsEvent);
  // The bar is shared by every screen of the stack: the button leaves it with this screen.
  if (CommentCountBtn) {
    CommentCountBtn->setHidden(true);
    CommentCountBtn->removeFromSuperview();
  }
  if (CommentCountLb) CommentCountLb->setHidden(true);
  QXViewController::viewWillDisappear(animated);
}

void QXNewsInfoControl::displayCommentCount() {
  const std::string text = std::to_string(m_CourseInfo ? m_CourseInfo->commentcount : 0) +
                           qx::LocalizedString("comment");
  const Font font = Font::systemFont(14);
  const Size size = font.sizeOf(text, Size(200, 24));
  const double w = size.width, h = size.height;
  const double right = Device::isPad() ? 974 : 270;
  if (!CommentCountBtn) {
    CommentCountBtn = std::make_shared<Button>(Rect(), ButtonType::Custom);
    CommentCountBtn->setBackgroundImage(Image::named("CooursewareCommentCount"), StateNormal);
    CommentCountLb = View::make<Label>(Rect());
    CommentCountLb->setFont(font);
    CommentCountLb->setTextAlignment(TextAlignment::Center);
    CommentCountLb->setTextColor(Color::rgb255(200, 20, 46));
    CommentCountLb->setBackgroundColor(Color::clear());
    CommentCountBtn->addSubview(CommentCountLb);
    CommentCountBtn->addAction(TouchUpInside, [this](Control&) { gotoCommentList(); });
  }
  // The right edge is fixed and the button grows to the left: with right = 270 and a text 40 wide
  // it starts at 270 - 46 = 224 and is 46 wide.
  CommentCountBtn->setFrame(Rect(right - (w + 6), 10, w + 6, 25));
  CommentCountLb->setFrame(Rect(4, 1, w, h));
  CommentCountLb->setText(text);
  NavigationController* nav = navigationController();
  // Adds the button only when it is not already on this bar, so repeated calls are harmless.
  if (nav && nav->navigationBar() && CommentCountBtn->superview() != nav->navigationBar())
    nav->navigationBar()->addSubview(CommentCountBtn);
}

void QXNewsInfoControl::updateCommentCount() {
  // The label exists only after displayCommentCount has made it, so an earlier call does nothing.
  if (CommentCountLb && m_CourseInfo)
    CommentCountLb->setText(std::to_string(m_CourseInfo->commentcount) +
                            qx::LocalizedString("comment"));
}

void QXNewsInfoControl::showChoiceList() {
  if (!m_CourseInfo) return;
  // News has a single action, so its button opens the input directly; every other record gets the
  // menu.
  if (std::string(m_CourseInfo->flag) == "news") {
    showInput();
    return;
  }
  NavigationController* nav = navigationController();
  if (!nav) return;
  // The list is built anew at each opening, so the like picture follows the current isLiked.
  std::vector<PopupMenuItem> items = {
      {qx::LocalizedString("postcomment"), Image::named("learn_postcomment"),
       [this] { showInput(); }},
      {qx::LocalizedString("addsave"), Image::named("learn_addfavorites"),
       [this] { MyFavoriteFun(); }},
      {qx::LocalizedString("love"), Image::named(isLiked ? "newslike_sel" : "play_like"),
       [this] { dolikeCourseware(); }},
      {qx::LocalizedString("share"), Image::named("share_p"), [this] { gotoShare(); }},
  };
  PopupMenu::show(nav->view(), Rect(280, 0, 30, 62), view()->transform(), std::move(items));
}

// Works as a switch: it opens a hidden bar and closes a visible one.
void QXNewsInfoControl::showInput() {
  if (!inputView || !inputField) return;
  if (inputView->isHidden()) {
    // Set before the field takes the focus, because keyboardWillShow ignores the keyboard while
    // this is off and the bar would stay behind it.
    willShowInputView = true;
    inputView->setHidden(false);
    inputField->becomeFirstResponder();
    if (backBtn) backBtn->setHidden(false);
  } else {
    if (backBtn) backBtn->setHidden(true);
    inputView->setHidden(true);
    inputField->resignFirstResponder();
  }
}

void QXNewsInfoControl::keyboardWillShow(double keyboardHeight) {
  if (!willShowInputView) return;
  // Puts the bar's lower edge on the keyboard's upper edge. On a pad with a keyboard 352 high,
  // that edge is at 768 - 64 - 352 = 352, and the bar starts its own height above it.
  moveViewToYIn(0.25f, static_cast<float>(ScreenH() - 20 - 44 - kInputBarHeight - keyboardHeight), inputView.get());
}

// Can be called at any time and more than once: from a tap on the page, the keyboard's hide
// notice, a sent comment or the screen's going.
void QXNewsInfoControl::dismissKeyboard() {
  if (backBtn) backBtn->setHidden(true);
  // Asked before the field gives up the focus in the next line, after which the answer would be
  // no.
  if (inputField && inputView && inputField->isFirstResponder()) inputView->setHidden(true);
  if (inputField) inputField->resignFirstResponder();
  // Slides the bar to the screen's full height, below the visible page, from where the next
  // keyboard raises it. With the flag off afterwards, a further call does not animate again.
  if (willShowInputView) moveViewToYIn(0.25f, static_cast<float>(ScreenH()), inputView.get());
  willShowInputView = false;
}

void QXNewsInfoControl::moveViewToYIn(float duration, float y, View* target) {
  if (!target) return;
  View::animate(duration, [this, target, y] { slideViewToY(target, y); });
}

void QXNewsInfoControl::slideViewToY(View* target, float y) {
  if (!target) return;
  Rect f = target->frame();
  target->setFrame(Rect(f.x(), y, f.width(), f.height()));
}

void QXNewsInfoControl::sendcomment() {
  if (!inputField || !m_CourseInfo) return;
  const std::string text = inputField->text();
  if (!CommentTextSendable(text, kMaxCommentChars, qx::LocalizedString("surpass_words_number")))
    return;
  // The listener and the user data must be in place before the request starts, or its answer would
  // find nobody.
  m_CourseInfo->SetListener(m_pUpdateDataListener.get(), nullptr);
  m_CourseInfo->SetUserData(this);
  if (!m_CourseInfo->SendComment(text.c_str(), 0)) return;  // busy: the text stays
  commentSending_ = true;
  dismissKeyboard();
}

void QXNewsInfoControl::OnCommentFinished(int result) {
  commentSending_ = false;
  if (result == RESULT_OK) {
    // Cleared only on success; after a failure the user can send the same text again.
    if (inputField) inputField->setText("");
  } else {
    tool::ShowAlert(NewsFill(qx::LocalizedString("commitfailed"), qx::LocalizedString("comment")));
  }
  updateCommentCount();
}

void QXNewsInfoControl::dolikeCourseware() {
  // isLiked doubles as the guard against a second request: it is set before sending, so another
  // tap returns here while the first is still under way.
  if (isLiked || !m_CourseInfo) return;
  isLiked = true;
  if (!m_pRatingListener) m_pRatingListener = std::make_unique<QXNewsInfoRatingListener>();
  m_CourseInfo->SetListener(nullptr, m_pRatingListener.get());
  m_CourseInfo->SetUserData(this);
  // The flag given by the opener, not the record's own, chooses between the news request and the
  // courseware request.
  const bool sent = sflag == "news" ? m_CourseInfo->Rating() : m_CourseInfo->RatingCourseinfo();
  if (!sent) {
    isLiked = false;
    tool::ShowAlert(qx::LocalizedString("lovefail"));
  }
}

// Success needs no work, because dolikeCourseware already marked the record as liked. Only a real
// failure takes the mark back.
void QXNewsInfoControl::OnLikeFinished(int result) {
  if (result == RESULT_OK) return;
  if (result == kNewsAlreadyLiked) {
    tool::ShowAlert(
        qx::LocalizedString("onlyloveonce"));  // the server has it liked: it stays liked
    return;
  }
  isLiked = false;
  tool::ShowError(result);
}

void QXNewsInfoControl::MyFavoriteFun() {
  if (!m_CourseInfo) return;
  // The answer is a code, not a yes or no: 1 is newly added, 2 was there already, and anything
  // else, 0 included, counts as failed.
  const int added = QXFavorites::GetInstance()->AddFavorite(*m_CourseInfo);
  tool::ShowAlert(qx::LocalizedString(added == 1   ? "favoritesuccess"
                                      : added == 2 ? "favoritehave"
                                                   : "favoritefail"));
}

void QXNewsInfoControl::gotoShare() {
  if (!m_CourseInfo) return;
  auto share = ViewController::make<QXInteractViewController>();
  share->initWithTBrowserItem(m_CourseInfo.get());
  // The share screen is presented, not pushed, so it gets a navigation controller of its own.
  auto nav = std::make_shared<NavigationController>(share);
  presentViewController(nav, true);
}

void QXNewsInfoControl::gotoCommentList() {
  if (!m_CourseInfo) return;
  auto list = ViewController::make<QXInfoCommentControl>();
  // Only a "course" record is looked up by the class id; every other flag uses the record's own id
  // under the kind "news".
  if (std::string(m_CourseInfo->flag) != "course") list->setCourseID(m_CourseInfo->id, "news");
  else list->setCourseID(classid.c_str(), "course");
  list->setTitle(m_CourseInfo->title);
  qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");
  // Hands over a plain pointer; the record still belongs to this screen.
  list->setBrowserItem(m_CourseInfo.get());
  list->setHidesBottomBarWhenPushed(true);
  list->setClassID(classid.c_str());
  list->setCoursewareID(coursewareid.c_str());
  list->setCannotComment(!m_CourseInfo->enablecomment);
  list->view()->setBackgroundColor(Color::clear());
  if (NavigationController* nav = navigationController()) nav->pushViewController(list, true);
}

void QXNewsInfoControl::webViewDidFinishLoad(WebView& wv) {
  // Run after loading, since the scripts need the finished page's root element. They switch off
  // text selection and the long-press menu.
  wv.stringByEvaluatingJavaScript("document.documentElement.style.webkitUserSelect='none';");
  wv.stringByEvaluatingJavaScript("document.documentElement.style.webkitTouchCallout='none';");
  tool::DisimissActivityIndicator();
}
