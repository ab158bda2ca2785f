// The question list. Every thumbnail that lands asks for a reload; a reload redraws every row
// and, with automatic load-more, configures the load-more row, which asks for the next page.
// So reloads are coalesced into one task per run-loop turn. A load of all questions or of a
// category replaces the one running, as the user's own lists do: the screen above has
// already retitled itself for the new choice.
#include "iphone/Classes/QXQListView.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "iphone/Classes/QXQuestionTableViewCell.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/font.h"

using namespace qx::ui;

namespace {

// The strings table's format with its one "%@" (or "%s") filled.
std::string ListFormat1(std::string format, const std::string& arg) {
  // The format is taken by value, so the replacement below edits a private copy. "%@" is looked
  // for first, and "%s" counts only when there is no "%@".
  size_t at = format.find("%@");
  if (at == std::string::npos) at = format.find("%s");
  if (at == std::string::npos) return format;
  // Both placeholders are two characters long, so one replace fits either: "%@ asks" with "Li"
  // gives "Li asks". Only the first placeholder found is filled.
  return format.replace(at, 2, arg);
}

}  // namespace

void QXQListSimpleResultListener::OnRequestFinish(void*, int) {}

void QXQListGetImageListener::OnFinish(void* userData, int result, int) {
  // The user data is the view that the constructor stored in the loader; a null one drops the
  // answer.
  if (auto* view = static_cast<QXQListView*>(userData)) view->OnImageFinish(result);
}

QXQListView::QXQListView(const Rect& frame, bool refresh) : QXRefreshMoreView(frame, refresh) {
  // The listener is created before the loader, which is given its bare pointer.
  m_pGetImageListener = std::make_unique<QXQListGetImageListener>();
  m_pWebImage = std::make_unique<QXWebImage>(m_pGetImageListener.get());
  m_pWebImage->SetUserData(this);
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  // Both handlers hold a bare this, so the observers registered here must be removed before the
  // view is gone; the destructor does that first.
  nc.AddObserver(this, kReloadNotice, [this](const qx::Notification&) { reloadTableview(); });
  nc.AddObserver(this, kSubmitNotice, [this](const qx::Notification&) { SubmitSuccess(); });
}

QXQListView::~QXQListView() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  m_pWebImage.reset();
  m_pQalist.reset();
}

// Runs before each request, page requests included. The listeners are made once and reused, so the
// pointers handed to the handler stay valid for as long as the view lives.
QXQAList* QXQListView::Wire() {
  if (!m_pUpdateDataListener) m_pUpdateDataListener = std::make_unique<Answer>();
  if (!m_pSimpleResultListener) m_pSimpleResultListener = std::make_unique<QXQListSimpleResultListener>();
  if (!m_pQalist) m_pQalist = std::make_unique<QXQAList>();
  m_pQalist->SetListener(m_pUpdateDataListener.get(), m_pSimpleResultListener.get(), nullptr);
  m_pQalist->SetUserData(this);
  return m_pQalist.get();
}

void QXQListView::LoadDataUseCache(bool useCache, const std::optional<std::string>& categoryId) {
  // A mode outside 0 to 3 leaves before Wire, so not even a handler is created.
  if (curpos_ < kMyQuestion || curpos_ > kAll) return;
  QXQAList* list = Wire();
  // Set before the request is chosen, because the calls below carry no cache argument of their
  // own.
  list->SetRequestType(useCache ? 1 : 0);
  switch (curpos_) {
    case kMyQuestion: list->GetMyQuestion(); break;
    case kMyAnswer: list->GetMyAnswer(); break;
    case kMyAttention: list->GetMyAttention(); break;
    default:
      if (list->IsRunning()) list->Cancel();
      // A missing id and an empty one differ here: only a missing id lists the newest of all
      // questions.
      if (categoryId)
        list->GetAllQAByCategoryId(categoryId->c_str());
      else
        list->GetNew();
      break;
  }
}

void QXQListView::Search() {
  // With an empty key a running request is left alone, since the cancel comes after this check.
  if (key_.empty()) return;
  QXQAList* list = Wire();
  if (list->IsRunning()) list->Cancel();
  list->Search(flag_.c_str(), category_.c_str(), key_.c_str());
}

void QXQListView::GetCategory() {
  if (category_.empty()) return;
  // The mode must change before the load, which picks its request by curpos_. The category is kept
  // in categoryId_ as well, so that later refreshes ask for it again.
  curpos_ = kAll;
  categoryId_ = category_;
  LoadData(categoryId_);
}

void QXQListView::RefreshList() {
  // The cache permission is good for one refresh. It is read and cleared before the branches, so a
  // refresh in search mode uses it up too.
  const bool useCache = isUseCache();
  setIsUseCache(false);
  if (isSearchMode_) {
    Search();
    return;
  }
  if (curpos_ < 0) return;
  // A category set with setCategory wins over one set with setCategoryId at each refresh;
  // setCategoryId counts only while category_ is empty.
  if (!category_.empty()) categoryId_ = category_;
  LoadDataUseCache(useCache, categoryId_);
}

bool QXQListView::RefreshMore() {
  // The null check has to come before Wire, which would otherwise create an empty handler and ask
  // it for a next page.
  if (!HasMore() || !m_pQalist) return false;
  Wire();
  return m_pQalist->RequestMore();
}

// The first ask in a turn sets the flag and posts the task; later asks find the flag set and
// return. Three thumbnails landing together thus cost one redraw.
void QXQListView::reloadTableview() {
  if (reloadQueued_) return;
  reloadQueued_ = true;
  std::weak_ptr<View> weak = weak_from_this();
  qx::RunLoop::Main().Post([weak] {
    auto self = std::static_pointer_cast<QXQListView>(weak.lock());
    if (!self) return;
    // Cleared before the redraw, so a reload asked for while the rows are being built is queued
    // for another turn instead of being lost.
    self->reloadQueued_ = false;
    self->tableviewlist()->reloadData();
  });
}

void QXQListView::SubmitSuccess() {
  // Each list refreshes what it shows: the home list is in mode kAll already, and the
  // user's own lists and search results must not turn into all questions.
  if (refreshHeader())
    automaticRefresh();
  else
    RefreshList();
}

void QXQListView::OnListFinish(int result) {
  // Runs for every result, failures included: the paging state is updated, the rows are rebuilt,
  // and only then is an error shown. An empty result is not treated as an error.
  if (m_pQalist) setHasMore(!m_pQalist->IsEnd());
  GetBrowserList();
  if (result != RESULT_OK && result != RESULT_EMPTY) tool::ShowError(result);
}

void QXQListView::OnImageFinish(int result) {
  if (result == RESULT_OK || result == RESULT_EMPTY) GetBrowserList();
}

int QXQListView::numberOfRowsInSection(TableView&, int) {
  if (!m_pQalist) return 0;
  const int n = m_pQalist->GetItemCount();
  // Until the last page is in, one extra row follows the questions: 20 questions give 21 rows, and
  // row 20 is the load-more row.
  return m_pQalist->IsEnd() ? n : n + 1;
}

double QXQListView::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  TQAItem item;
  // No question exists for the load-more row, so GetItem fails there and the fixed height is used.
  if (!m_pQalist || !m_pQalist->GetItem(ip.row, item)) return kLoadMoreHeight;
  return QXQuestionTableViewCell::GetCellHeight(&item, m_pWebImage.get(), nullptr,
                                                static_cast<int>(frame().width()), false);
}

TableViewCellPtr QXQListView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  const int n = m_pQalist ? m_pQalist->GetItemCount() : 0;
  if (ip.row == n && n != 0) return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
  // Each call builds a new cell instead of reusing one, so no tap handler or keyword highlight is
  // left over from another row.
  auto cell = std::make_shared<QXQuestionTableViewCell>(TableViewCellStyle::Subtitle, "");
  TQAItem item;
  if (m_pQalist) m_pQalist->GetItem(ip.row, item);
  cell->setHideimage(false);
  cell->setcellinfo(&item, m_pWebImage.get(), nullptr);
  if (isSearchMode_ && !key_.empty())
    cell->lbquestion->setAllKeyWordTextArray({key_}, Font::systemFont(15), KeywordColor());
  // The tap handler holds the list weakly: a button that outlives the list does nothing when
  // tapped.
  std::weak_ptr<View> weak = weak_from_this();
  cell->showImageView->addTarget(this, TouchUpInside, [weak](Control& c) {
    auto self = std::static_pointer_cast<QXQListView>(weak.lock());
    if (!self) return;
    // The row is not stored with the button. Its centre is converted to table coordinates, and
    // pressImg finds the row lying there at the time of the tap.
    const Point at =
        c.convertPointTo(Point(c.bounds().width() / 2, c.bounds().height() / 2), self->tableviewlist());
    self->pressImg(static_cast<Button&>(c), at);
  });
  return cell;
}

ViewController* QXQListView::HostController() const {
  // The search starts at the parent and climbs to the nearest view that has a controller. It
  // yields null while the list is in no such hierarchy, and the callers then open nothing.
  for (View* v = superview(); v; v = v->superview())
    if (ViewController* vc = v->viewController()) return vc;
  return nullptr;
}

void QXQListView::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  TQAItem item;
  if (!m_pQalist || !m_pQalist->GetItem(ip.row, item)) return;
  ViewController* host = HostController();
  if (!host) return;
  auto detail = ViewController::make<QXQuestionDetailControl>();
  detail->SetQuestionItem(&item);
  // The detail screen only borrows the handler; this view keeps ownership, and its next request
  // goes through Wire, which takes the listeners back.
  detail->m_pQalist = m_pQalist.get();
  if (item.questioner_username != QXSettings::GetInstance()->GetUserName())
    detail->setTitle(
        ListFormat1(qx::LocalizedString("someone_question"), item.questioner_fullname));
  else
    detail->setTitle(qx::LocalizedString("myquestion"));
  detail->setHidesBottomBarWhenPushed(true);
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  // The flag is written and synchronized before the push, so it is already stored when the detail
  // screen appears.
  d.SetString(QXQuestionDetailControl::kFocusKey, "1");
  d.Synchronize();
  if (NavigationController* nav = host->navigationController()) nav->pushViewController(detail, true);
  tv.deselectRowAtIndexPath(ip, false);
}

void QXQListView::pressImg(Button&, Point inTable) {
  if (!m_pQalist) return;
  const IndexPath ip = tableviewlist()->indexPathForRowAtPoint(inTable);
  TQAItem item;
  // A point over no question, such as the load-more row, ends here.
  if (!m_pQalist->GetItem(ip.row, item)) return;
  if (!item.pic_url.empty()) ShowImageView(item.pic_url, item.thumburl);
}

void QXQListView::ShowImageView(const std::string& url, const std::string& thumbURL) {
  ViewController* host = HostController();
  if (!host) return;
  auto viewer = ViewController::make<QXImageDetailViewControl>();
  viewer->setIsURL(true);
  viewer->setQXImageURL(url, thumbURL);
  // Presented over the host, not pushed, so the viewer needs no navigation controller.
  host->presentViewController(viewer, true);
}
