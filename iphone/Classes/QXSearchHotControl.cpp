// QXSearchHotControl: the hot-key object is shared by every search screen; the screen shown
// last installs itself as its listener and a closing screen clears it, so a late answer
// reaches no freed screen. Suggestions are computed from the text the field will hold after
// the edit, applied at its UTF-16 range, so edits in the middle, over a selection and pastes
// suggest what the user will see.
#include "iphone/Classes/QXSearchHotControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXQaSearchControl.h"
#include "iphone/Classes/QXSearchControl.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

Color Grey230() { return Color::rgb255(230, 230, 230); }

/// Characters, not bytes: a Chinese title of four characters takes the four-character button.
int CharacterCount(const std::string& utf8) {
  int n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. Four Chinese characters of
  // three bytes each are 12 bytes, of which 8 are skipped, giving 4.
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// An empty string counts as blank too, because the search then finds nothing and returns npos.
bool IsBlank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// The colour and the place, in curView's coordinates, of one hot-key button.
struct Slot {
  Color colour;
  Rect frame;
};

// The tag is the key's index in the whole list, so the remainder gives its position on its page,
// and the same position looks alike on each page.
Slot SlotOf(int tag) {
  switch (tag % QXSearchHotControl::kKeysPerPage) {
    case 0: return {Color::rgba(0.6, 0.4, 0.2), Rect(110, 152, 100, 20)};  // brown
    case 1: return {Color::gray(), Rect(10, 102, 100, 20)};
    case 2: return {Color::rgba(1, 0, 1), Rect(110, 52, 100, 20)};  // magenta
    case 3: return {Color::green(), Rect(210, 102, 100, 20)};
    case 4: return {Color::rgba(0, 1, 1), Rect(10, 202, 100, 20)};  // cyan
    case 5: return {Color::orange(), Rect(210, 202, 100, 20)};
    default: return {Color::rgba(0.5, 0, 0.5), Rect(100, 252, 100, 20)};  // purple
  }
}

}  // namespace

// ---- Listeners

void QXSearchHotUpdateDataListener::OnUpdateDataProgress(void*, int) {}

// Serves both the course handler and the shared hot-key object, with the screen as user data. The
// indicator is closed before the null check, so it goes away even when the screen has been
// detached.
void QXSearchHotUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  auto* screen = static_cast<QXSearchHotControl*>(userData);
  tool::DisimissActivityIndicator();
  if (!screen) return;
  // An empty answer is handled like a good one: loadhotkey then clears the old keys. Being offline
  // brings up no error here.
  if (result == RESULT_OK || result == RESULT_EMPTY) screen->loadhotkey();
  else if (result != RESULT_OFFLINE) tool::ShowError(result);
}

void QXSearchHistoryListener::OnUpdateDataProgress(void*, int) {}
void QXSearchHistoryListener::OnUpdateDataFinish(void*, int) {}

// ---- Life

QXSearchHotControl::~QXSearchHotControl() {
  // Only a course screen has made this handler. Its request is cancelled and its user data
  // cleared, so that an answer still delivered would meet the null check in OnUpdateDataFinish.
  if (m_pSearchCourse) {
    m_pSearchCourse->Cancel();
    m_pSearchCourse->SetUserData(nullptr);
  }
  QXSearchHotKey* hot = QXSearchHotKey::GetInstance();
  hot->SetListener(nullptr);
  hot->SetUserData(nullptr);
  // These objects were given a plain pointer to this screen, and a shared reference elsewhere
  // could keep them alive longer than it.
  if (_searchField) _searchField->setDelegate(nullptr);
  if (_blankView) _blankView->setDelegate(nullptr);
  if (suggList) suggList->delegate = nullptr;
}

void QXSearchHotControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(navigationItem().title());
  const double W = tool::screenWidth(), H = tool::screenHeight();

  auto header = View::make<View>(Rect(0, 0, W, 42));
  header->setBackgroundColor(Color::whiteColor());
  header->setUserInteractionEnabled(true);
  view()->addSubview(header);
  auto bar = View::make<ImageView>(Rect(6, 5, W - 12, 32.5));
  bar->setImage(Image::named("searchbar"));
  header->addSubview(bar);
  _searchField = View::make<TextField>(Rect(34, 5, W - 50, 34.5));
  _searchField->setBackgroundColor(Color::clear());
  _searchField->setFont(Font::systemFont(16));
  _searchField->setDelegate(this);
  _searchField->setCornerRadius(2);
  _searchField->setReturnKeyType(ReturnKeyType::Search);
  _searchField->setPlaceholder(qx::LocalizedString("keyword"));
  header->addSubview(_searchField);
  ImagePtr icon = Image::named("search_icon");
  Size iconSize = icon ? icon->size() : Size();
  auto iconView = View::make<ImageView>(Rect(20, 13.5, iconSize.width, iconSize.height));
  iconView->setImage(icon);
  header->addSubview(iconView);

  // The area starts 48 points down, below the search header, and gives up 112 points in all: a
  // screen 568 high leaves 456.
  _blankView = View::make<ScrollView>(Rect(0, 48, view()->frame().width(), H - 20 - 44 - 48));
  _blankView->setBackgroundColor(Grey230());
  view()->setBackgroundColor(Grey230());
  _blankView->setClipsToBounds(true);
  _blankView->setPagingEnabled(true);
  _blankView->setAutoresizesSubviews(true);
  _blankView->setShowsHorizontalScrollIndicator(false);
  _blankView->setShowsVerticalScrollIndicator(false);
  _blankView->setDelegate(this);
  view()->addSubview(_blankView);
  view()->bringSubviewToFront(header.get());

  Rect b = view()->bounds();
  curView = View::make<View>(Rect(b.x(), 48, b.width(), 282));
  curView->setHidden(true);
  curView->setBackgroundColor(Grey230());
  // The handlers hold the screen weakly. The screen owns curView, which holds the recognizers, so
  // a strong reference would close a ring and the screen would never be freed.
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Each direction gets its own recognizer, because handleSwipeFrom reads the way to turn from the
  // recognizer's direction.
  for (unsigned direction : {SwipeRight, SwipeLeft}) {
    auto swipe = std::make_shared<SwipeGestureRecognizer>([weak](GestureRecognizer& g) {
      if (auto self = std::static_pointer_cast<QXSearchHotControl>(weak.lock())) self->handleSwipeFrom(g);
    });
    swipe->setDirection(direction);
    curView->addGestureRecognizer(swipe);
  }

  pagecontrol = View::make<PageControl>();
  pagecontrol->setNumberOfPages(0);
  pagecontrol->setCurrentPage(0);
  // The dots only show the page; turning it is left to the swipes on curView.
  pagecontrol->setUserInteractionEnabled(false);
  pagecontrol->setHidden(true);
  pagecontrol->setBackgroundColor(Color::clear());
  double dots = 15.0 * pagecontrol->numberOfPages();
  pagecontrol->setFrame(Rect((W - dots) / 2, H - 64 - 48 - 50, dots, 30));
  _blankView->addSubview(pagecontrol);
  view()->addSubview(curView);

  suggList = ViewController::make<SuggestionsList>();
  // Must follow the creation of suggList, since getHistoryList does nothing without it.
  getHistoryList();
  suggList->view()->setBackgroundColor(Color::whiteColor());
  // Height 0 is the closed state. setSugestListHidden opens and closes the list by its height and
  // never uses the hidden flag.
  suggList->view()->setFrame(Rect(28, 48, 260, 0));
  suggList->delegate = this;
  // Added last so that it lies over the keys and the header, whose lower edge at 42 it overlaps
  // once opened at 35.5.
  view()->addSubview(suggList->viewPtr());

  // The handlers below take plain pointers to the listener, so it has to exist before a request
  // starts and is kept in a member.
  if (!m_pListener) m_pListener = std::make_unique<QXSearchHotUpdateDataListener>();
  if (!m_pHistoryListener) m_pHistoryListener = std::make_unique<QXSearchHistoryListener>();
  tool::ShowActivityIndicator(view());
  if (flag == "course") {
    if (!m_pSearchCourse) m_pSearchCourse = std::make_unique<QXSearchCourse>();
    m_pSearchCourse->SetListener(m_pListener.get());
    m_pSearchCourse->SetUserData(this);
    m_pSearchCourse->GetCourseKey();
  } else {
    QXSearchHotKey* hot = QXSearchHotKey::GetInstance();
    hot->SetListener(m_pListener.get());
    hot->SetUserData(this);
    // A false return is taken to mean that no answer will follow, so the indicator, which the
    // listener would otherwise close, is closed here.
    if (!hot->GetHotKey()) tool::DisimissActivityIndicator();
  }
}

void QXSearchHotControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // Read again on each appearance, so that coming back from a results screen offers the current
  // recent keys.
  getHistoryList();
  if (_searchField) _searchField->setText("");
}

void QXSearchHotControl::viewDidDisappear(bool animated) {
  QXViewController::viewDidDisappear(animated);
  if (_searchField) _searchField->resignFirstResponder();
}

// ---- Keys

void QXSearchHotControl::loadhotkey() {
  // A key's index in this list becomes its button's tag, by which the tap handlers find it again.
  // Only course entries carry an id; news and question keys leave it empty.
  hotkeyarray.clear();
  if (flag == "course") {
    if (m_pSearchCourse) {
      for (int i = 0; i < m_pSearchCourse->GetItemCount(); ++i) {
        QXcourseSeachitem item;
        if (m_pSearchCourse->GetItem(i, item)) hotkeyarray.push_back({item.id, item.title});
      }
    }
    showCategoryKey();
    return;
  }
  const bool news = flag == "news";
  if (!news && flag != "qa") return;
  QXSearchHotKey* hot = QXSearchHotKey::GetInstance();
  int n = news ? hot->GetNewsHotKeyItemCount() : hot->GetQaHotKeyItemCount();
  for (int i = 0; i < n; ++i) {
    const char* key = news ? hot->GetNewsHotKeyItem(i) : hot->GetQaHotKeyItem(i);
    // The first null key ends the list, even if the count promised more.
    if (!key) break;
    hotkeyarray.push_back({"", key});
  }
  showhotkey();
}

// Draws just the current page, after an answer and after each swipe. The page control's current
// page must therefore be set before the call.
void QXSearchHotControl::showhotkey() {
  if (hotkeyarray.empty()) {
    pagecontrol->setHidden(true);
    curView->setHidden(true);
    tool::DisimissActivityIndicator();
    return;
  }
  pagecontrol->setHidden(false);
  curView->setHidden(false);
  const int n = static_cast<int>(hotkeyarray.size());
  // Rounds up, so a single key beyond a full page opens another page.
  const int pages = n / kKeysPerPage + (n % kKeysPerPage ? 1 : 0);
  pagecontrol->setNumberOfPages(pages);
  curView->removeAllSubviews();
  const int first = kKeysPerPage * pagecontrol->currentPage();
  // The button gets the index in the whole list, not on the page: selethotkey looks the key up by
  // it, and SlotOf reduces it to a position.
  for (int i = first; i < first + kKeysPerPage && i < n; ++i)
    curView->addSubview(getbtn(hotkeyarray[static_cast<size_t>(i)].sTitle, i));
  if (pages >= 1) {
    // The start state is set outside the animation, so the new page grows from a tenth of its size
    // and fades in.
    curView->setAlpha(0);
    curView->setTransform(AffineTransform::scale(0.1, 0.1));
    View* area = curView.get();
    View::animate(0.5, [area] {
      area->setAlpha(1);
      area->setTransform(AffineTransform::identity());
    });
  }
  tool::DisimissActivityIndicator();
}

std::shared_ptr<Button> QXSearchHotControl::getbtn(const std::string& key, int tag) {
  Slot slot = SlotOf(tag);
  auto button = View::make<Button>(slot.frame, ButtonType::Custom);
  button->setTag(tag);
  button->titleLabel()->setFont(Font::systemFont(16));
  button->setTitle(key, StateNormal);
  button->setTitleColor(slot.colour, StateNormal);
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(this, TouchUpInside, [weak](Control& sender) {
    if (auto self = std::static_pointer_cast<QXSearchHotControl>(weak.lock())) self->selethotkey(sender);
  });
  return button;
}

// The third and the fourth character add 15 points each, and five or more give 120.
// showCategoryKey uses these widths to foresee the next button, so they must agree with those
// getbtn hands out.
double QXSearchHotControl::getNextBtnWidth(int length) {
  switch (length) {
    case 0: case 1: case 2: return 61;
    case 3: return 76;
    case 4: return 91;
    default: return 120;
  }
}

std::shared_ptr<Button> QXSearchHotControl::getbtn(const std::string& title, int tag, int length) {
  double width = length >= 1 && length <= 4 ? getNextBtnWidth(length) : 120;
  auto button = View::make<Button>(Rect(0, 0, width, kButtonHeight), ButtonType::Custom);
  button->setTag(tag);
  std::weak_ptr<ViewController> weak = weak_from_this();
  button->addTarget(this, TouchUpInside, [weak](Control& sender) {
    if (auto self = std::static_pointer_cast<QXSearchHotControl>(weak.lock())) self->seletCategoryKey(sender);
  });
  button->titleLabel()->setFont(Font::systemFont(16));
  button->setTitle(title, StateNormal);
  button->setTitleColor(Color::rgb255(92, 92, 92), StateNormal);
  button->setBackgroundImage(Image::named("cancelattention_n"), StateNormal);
  button->setBackgroundImage(Image::named("cancelattention_p"), StateHighlighted);
  return button;
}

void QXSearchHotControl::showCategoryKey() {
  if (hotkeyarray.empty()) {
    tool::DisimissActivityIndicator();
    return;
  }
  // This also takes pagecontrol out of the area, but the member keeps it alive. Course mode uses
  // neither the dots nor curView, which stays hidden.
  _blankView->removeAllSubviews();
  const double V = static_cast<int>(view()->bounds().width());
  const double H = tool::screenHeight();
  double x = 10, y = 10;
  const size_t n = hotkeyarray.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string& t = hotkeyarray[i].sTitle;
    // The row is broken by looking ahead to the next title. The last button has no follower and
    // counts 0 characters.
    int nextLength = i + 1 < n ? CharacterCount(hotkeyarray[i + 1].sTitle) : 0;
    auto button = getbtn(t, static_cast<int>(i), CharacterCount(t));
    Rect f = button->frame();
    button->setFrame(Rect(x, y, f.width(), f.height()));
    _blankView->addSubview(button);
    // In a view 320 wide, a 91-point button at x 10 leaves 219, less two margins.
    double room = V - (x + f.width()) - 2 * kMargin;
    // A next button that fits exactly stays in the row; otherwise x returns to 10 and y moves down
    // by the button height and 10 more.
    if (room - getNextBtnWidth(nextLength) < 0) {
      x = 10;
      y += f.height() + 10;
    } else {
      x += f.width() + 10;
    }
  }
  // Short content is made one point taller than the area so that it can still be scrolled, which
  // puts the keyboard away. On a screen 568 high the limit is 418: y 400 gives 457, while y 430
  // gives 526.
  double height = y < H - 20 - 44 - 48 - 38 ? _blankView->frame().height() + 1 : y + 10 + 38 + 48;
  _blankView->setContentSize(Size(tool::screenWidth(), height));
  tool::DisimissActivityIndicator();
}

void QXSearchHotControl::handleSwipeFrom(GestureRecognizer& recognizer) {
  if (_searchField) _searchField->resignFirstResponder();
  // With one page or none there is nothing to turn, and validPageValue is spared a page count of
  // zero.
  if (pagecontrol->numberOfPages() <= 1) return;
  auto* swipe = dynamic_cast<SwipeGestureRecognizer*>(&recognizer);
  if (!swipe) return;
  int page = pagecontrol->currentPage();
  if (swipe->direction() & SwipeRight) page -= 1;
  else if (swipe->direction() & SwipeLeft) page += 1;
  else return;
  // Paging runs in a ring. With three pages, a right swipe on page 0 gives -1 and so page 2, and a
  // left swipe on page 2 gives 3 and so page 0.
  page = validPageValue(page);
  View* area = curView.get();
  View::animate(0.5, [area] {
    area->setAlpha(0);
    area->setTransform(AffineTransform::scale(0.1, 0.1));
  });
  // Has to come before showhotkey, which picks its first key from the current page.
  pagecontrol->setCurrentPage(page);
  showhotkey();
}

// Expects a page at most one step outside the range; one further off comes back unchanged.
int QXSearchHotControl::validPageValue(int page) const {
  int pages = pagecontrol ? pagecontrol->numberOfPages() : 0;
  if (page == -1) return pages - 1;
  if (page == pages) return 0;
  return page;
}

// ---- Starting a search

void QXSearchHotControl::selethotkey(Control& sender) {
  setSugestListHidden(true);
  int tag = sender.tag();
  // The list may have been loaded anew since the button was drawn, so its tag is checked against
  // the present size.
  if (tag < 0 || static_cast<size_t>(tag) >= hotkeyarray.size()) return;
  std::string key = hotkeyarray[static_cast<size_t>(tag)].sTitle;
  // gotosearchKey reads this member, so each way of starting a search sets it first; otherwise the
  // value from the previous search would carry over.
  isCategorySearch = false;
  gotosearchKey(key, key);
}

void QXSearchHotControl::seletCategoryKey(Control& sender) {
  setSugestListHidden(true);
  if (_searchField) _searchField->resignFirstResponder();
  int tag = sender.tag();
  if (tag < 0 || static_cast<size_t>(tag) >= hotkeyarray.size()) return;
  QXSearchHotEntry entry = hotkeyarray[static_cast<size_t>(tag)];
  // Without an id there is no category to search for, so the tap only closes the list and the
  // keyboard.
  if (entry.sID.empty()) return;
  isCategorySearch = true;
  gotosearchKey(entry.sID, entry.sTitle);
}

void QXSearchHotControl::searchButtonClicked() {
  setSugestListHidden(true);
  _searchField->resignFirstResponder();
  std::string text = _searchField->text();
  // The blank test only decides whether to search. The text itself goes on untrimmed, with its
  // leading and trailing spaces.
  if (!IsBlank(text)) {
    isCategorySearch = false;
    gotosearchKey(text, text);
  } else {
    // Spaces alone are removed, so that the placeholder shows again.
    _searchField->setText("");
    tool::ShowAlert(qx::LocalizedString("inputsearchkey"));
  }
}

void QXSearchHotControl::passValue(const std::string& value) {
  setSugestListHidden(true);
  // An empty value just closes the list and leaves the field's text alone.
  if (value.empty()) return;
  _searchField->setText(value);
  isCategorySearch = false;
  gotosearchKey(value, value);
}

// Key and title differ only for a category, where they are its id and its name. With any other
// flag than the three handled here, no screen is opened.
void QXSearchHotControl::gotosearchKey(const std::string& key, const std::string& title) {
  NavigationController* nav = navigationController();
  if (flag == "course" || flag == "news") {
    auto results = ViewController::make<QXSearchControl>();
    // All settings are made before the push, because QXSearchControl reads them once, when its
    // view loads, and starts the search then.
    results->setHidesBottomBarWhenPushed(true);
    results->setTitle(title);
    results->setType(flag);
    results->setKey(key);
    results->setIsCategorySearch(isCategorySearch);
    if (nav) nav->pushViewController(results, true);
  } else if (flag == "qa") {
    auto questions = ViewController::make<QXQaSearchControl>();
    questions->setKey(key);
    questions->setHidesBottomBarWhenPushed(true);
    questions->setTitle(key);
    if (nav) nav->pushViewController(questions, true);
  }
  if (suggList) suggList->stringsArray = GetAutoList();
}

// ---- History and suggestions

void QXSearchHotControl::getHistoryList() {
  if (suggList) suggList->stringsArray = GetAutoList();
}

// Refills autoarray and returns a reference to it, so the content holds only until the next call.
const std::vector<std::string>& QXSearchHotControl::GetAutoList() {
  autoarray.clear();
  // Made on demand because viewDidLoad asks for the history before it reaches its own creation of
  // this listener.
  if (!m_pHistoryListener) m_pHistoryListener = std::make_unique<QXSearchHistoryListener>();
  QXSearch history(m_pHistoryListener.get());
  history.SetUserData(this);
  for (int i = 0; i < history.GetRecentKeyCount(); ++i)
    if (const char* key = history.GetRecentKeyItem(i)) autoarray.push_back(key);
  return autoarray;
}

void QXSearchHotControl::setSugestListHidden(bool hidden) {
  if (!suggList) return;
  double h = 0;
  if (!hidden) {
    // The height follows the matches found last, so ChangeText has to run before the list is
    // opened.
    h = SuggestionsList::kRowHeight * static_cast<double>(suggList->matchedStrings.size());
    if (h > kSuggestionsMaxHeight) h = kSuggestionsMaxHeight;
  }
  View* list = suggList->view();
  View::animate(0.3, [list, h] { list->setFrame(Rect(30, 35.5, 265, h)); });
}

bool QXSearchHotControl::shouldChangeCharactersInRange(TextField& tf, TextRange range,
                                                       const std::string& replacement) {
  // The field still holds its old text at this point. Putting "c" at position 2 of "abd" gives
  // "abcd" here while tf.text() is still "abd".
  const std::string next = ReplaceUtf16Range(tf.text(), range, replacement);
  // An emptied field closes the list without asking for matches; otherwise the answer of
  // ChangeText decides whether it opens.
  if (next.empty()) setSugestListHidden(true);
  else setSugestListHidden(!suggList->ChangeText(next));
  // The edit is let through in either case; this method only watches it.
  return true;
}

bool QXSearchHotControl::textFieldShouldReturn(TextField&) {
  searchButtonClicked();
  return true;
}

void QXSearchHotControl::scrollViewDidScroll(ScrollView&) {
  if (_searchField) _searchField->resignFirstResponder();
  setSugestListHidden(true);
}
