// The list and its paging come from QXRefreshMoreView; this screen answers the rows from the
// list handler. Every outcome of a refresh closes the pull header, so a failed request never
// leaves pulling dead. A like shows at once and is put back when the server refuses it; a
// comment's text stays in the field until the server has taken it. Rows show each comment id
// once, and a later page that brings nothing new ends the paging (QXCommentPaging).
#include "iphone/Classes/QXInfoCommentControl.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXCommentInputBar.h"
#include "iphone/Classes/QXCommentReplyControl.h"
#include "iphone/Classes/QXCommentScreen.h"
#include "iphone/Classes/QXCommentTableViewCell.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxstring.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

constexpr const char* kCommentCellId = "QXCommentTableViewCell";
constexpr int kLoadMoreRowHeight = 44;

// The page is laid out against fixed widths, 1024 on an iPad and 320 elsewhere; the phone's height
// is read from the screen.
double InfoCommentScreenW() { return Device::isPad() ? 1024 : 320; }
double InfoCommentScreenH() { return Device::isPad() ? 768 : Screen::bounds().height(); }

// The cast is exact because viewDidLoad hands the handlers `this` as a QXInfoCommentControl
// pointer. Passing a base class pointer there would break it.
QXInfoCommentControl* InfoCommentOwner(void* userData) {
  return static_cast<QXInfoCommentControl*>(userData);
}

}  // namespace

// ---- Listeners: each carries the screen back as its user data.

void QXCommentUpdateDataListener::OnUpdateDataProgress(void*, int) {}

// An empty result counts as a good answer and goes the same way as RESULT_OK, so a list without
// comments is drawn as empty and shows no error.
void QXCommentUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  // The screen's destructor sets the user data to null, so an answer that comes afterwards ends
  // here.
  if (!userData) return;
  if (result == RESULT_OK || result == RESULT_EMPTY) InfoCommentOwner(userData)->ListAnswered();
  else InfoCommentOwner(userData)->FailedLoad(result);
}

void QXCommentRatingListener::OnRating(void* userData, int, int result) {
  if (userData) InfoCommentOwner(userData)->OnLiked(result);
}

void QXEditCommentSimpleResultListener::OnRequestFinish(void* userData, int result) {
  if (userData) InfoCommentOwner(userData)->OnSent(result);
}

// A fetched image reloads the table so that the visible rows are filled again, now with the image
// at hand. A failed fetch changes nothing on screen.
void QXInfoCommentGetImageListener::OnFinish(void* userData, int result, int) {
  if (userData && (result == RESULT_OK || result == RESULT_EMPTY))
    InfoCommentOwner(userData)->LoadComment();
}

// ---- The list view.

void QXInfoCommentListView::didSelectRowAtIndexPath(TableView&, const IndexPath& ip) {
  if (owner_) owner_->startcomment(ip.row);
}

void QXInfoCommentListView::RefreshList() {
  QXRefreshMoreView::RefreshList();
  // A refused request (one in flight) must not leave the header spinning.
  if (!owner_ || !owner_->RequestFirstPage()) doneLoadingTableViewData();
}

// False means that no request was started: the owner is gone, paging has ended, or the handler
// refused.
bool QXInfoCommentListView::RefreshMore() { return owner_ && owner_->RequestNextPage(); }

// ---- The screen.

QXInfoCommentControl::~QXInfoCommentControl() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  // The timer's callback holds a bare `this`, so it must not fire once the screen is gone.
  if (offlineReload_) qx::RunLoop::Main().CancelTimer(offlineReload_);
  // A late answer must find nobody: handlers cancelled, user data gone, rows detached.
  for (QXComment* c : {m_pComment.get(), m_pEditComment.get()}) {
    if (!c) continue;
    c->Cancel();
    c->SetUserData(nullptr);
  }
  if (m_pWebImage) m_pWebImage->SetUserData(nullptr);
  // The view tree holds the list too, so the list can outlive this screen while it still carries a
  // plain owner pointer.
  if (list_) list_->Detach();
}

void QXInfoCommentControl::setCourseID(const char* id, const char* type) {
  // The buffer is zeroed and one byte longer than the copy limit, so an id that fills all 63 bytes
  // still ends in a zero byte. A null id becomes an empty string.
  char buf[kMaxCourseIdBytes + 1] = {};
  utf8ncpy(buf, id ? id : "", kMaxCourseIdBytes);
  courseId_ = buf;
  type_ = type ? type : "";
}

// A null item drops the kept copy, and upDateCourseItemComment then has nothing to count up.
void QXInfoCommentControl::setBrowserItem(const TBrowserItem* item) {
  if (!item) {
    item_.reset();
    return;
  }
  item_ = std::make_unique<TBrowserItem>();
  *item_ = *item;
}

TableView* QXInfoCommentControl::TableViewList() const { return list_ ? list_->tableviewlist() : nullptr; }

double QXInfoCommentControl::BarRestY() const { return CommentBarRestY(kInputBarHeight); }

void QXInfoCommentControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText("全部评论");
  const double W = InfoCommentScreenW(), H = InfoCommentScreenH();
  // The flag is read once, while the view loads, so setCannotComment has to be called before that
  // for the write button to be left out.
  if (!cannotComment_) {
    auto write = std::make_shared<Button>(Rect(0, 0, 40, 44), ButtonType::Custom);
    write->setImage(Image::named("writecomment"), StateNormal);
    write->addAction(TouchUpInside, [this](Control&) { showInput(); });
    rightButtton = write;
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(write));
  }
  // This is the list's full height, H - 64, the same frame showInput gives back when the bar
  // closes: 704 on an iPad.
  list_ = View::make<QXInfoCommentListView>(Rect(0, 0, W, H - 44 - 20), this);
  TableView* table = list_->tableviewlist();
  table->setSeparatorStyle(TableViewSeparatorStyle::None);
  table->setBackgroundColor(Color::rgb255(251, 251, 251));
  if (View* bg = list_->bgview()) {
    // The loop runs over a copy because removeFromSuperview changes the very list of subviews
    // being walked.
    for (const auto& v : std::vector<ViewPtr>(bg->subviews())) v->removeFromSuperview();
    bg->setBackgroundColor(Color::clear());
    auto label = View::make<Label>(Rect(0, 40, bg->frame().width(), 30));
    label->setText(qx::LocalizedString("saysomething"));
    label->setTextColor(Color::rgb255(184, 184, 184));
    label->setFont(Font::systemFont(18));
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    bg->addSubview(label);
    if (ImagePtr smile = Image::named("smile")) {
      auto iv = View::make<ImageView>(smile);
      iv->setFrame(Rect((bg->frame().width() - smile->size().width) / 2, 120, smile->size().width,
                        smile->size().height));
      bg->addSubview(iv);
    }
  }
  view()->addSubview(list_);
  view()->setUserInteractionEnabled(true);

  // A clear button covers the list while the keyboard is up, so a tap outside the bar lowers the
  // keyboard. It is added after the list and before the input bar: it must lie over the rows but
  // leave the bar's own controls within reach.
  backBtn_ = std::make_shared<Button>(Rect(0, 0, W, H - 44 - 20), ButtonType::Custom);
  backBtn_->setBackgroundColor(Color::clear());
  backBtn_->setHidden(true);
  backBtn_->addAction(TouchUpInside, [this](Control&) { dismissKeyboard(); });
  view()->addSubview(backBtn_);

  // The call returns the bar and also fills inputField_ through the pointer, so the two members
  // are set together.
  inputView_ = MakeCommentInputBar(Rect(0, BarRestY(), W, kInputBarHeight), &inputField_,
                                   [this] { sendcomment(); });
  inputView_->setHidden(true);
  view()->addSubview(inputView_);

  // The three handlers are made once; if the view loads again they are kept, along with the
  // comments already listed.
  if (!m_pWebImage) {
    m_pWebImage = std::make_unique<QXWebImage>(&m_pGetImageListener);
    m_pWebImage->SetUserData(this);
  }
  if (!m_pComment) {
    // This handler answers list requests and likes; the one made below answers sends alone. That
    // keeps the outcome of a send in OnSent, apart from the list's paging.
    m_pComment = std::make_unique<QXComment>(&m_pUpdateDataListener, nullptr, &m_pRatingListener);
    m_pComment->SetUserData(this);
  }
  if (!m_pEditComment) {
    m_pEditComment = std::make_unique<QXComment>(nullptr, &m_pListener, nullptr);
    m_pEditComment->SetUserData(this);
  }
}

void QXInfoCommentControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  // The keyboard is followed from here until viewWillDisappear removes the observer, so a covered
  // screen does not move its bar for another screen's keyboard.
  FollowKeyboard(this, [this](double height) { keyboardWillShow(height); });
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  if (d.GetString("CommentReplyAdd") == "1") {
    // The mark is removed before the refresh, so one added reply causes one refresh and the next
    // appearance finds nothing to do.
    d.Remove("CommentReplyAdd");
    AutoFresh();
  }
}

void QXInfoCommentControl::viewWillDisappear(bool animated) {
  qx::NotificationCenter::Default().RemoveObserver(this);
  dismissKeyboard();
  if (inputField_) inputField_->resignFirstResponder();
  QXViewController::viewWillDisappear(animated);
}

void QXInfoCommentControl::AutoFresh() {
  if (list_) list_->automaticRefresh();
}

// Paging is told about the request after the handler has accepted it; a refused one leaves the
// paging state as it was, and the false return lets RefreshList close the header.
bool QXInfoCommentControl::RequestFirstPage() {
  if (!m_pComment || !m_pComment->RequestCommentList(type_.c_str(), courseId_.c_str(), coursewareID_.c_str()))
    return false;
  paging_.FirstPageAsked();
  return true;
}

bool QXInfoCommentControl::RequestNextPage() {
  // The order of the tests matters: RequestMore starts a request, so it comes last and is not
  // reached once paging has stalled.
  if (!m_pComment || paging_.stalled() || !m_pComment->RequestMore()) return false;
  paging_.MoreAsked();
  return true;
}

std::vector<std::string> QXInfoCommentControl::CommentIds() const {
  std::vector<std::string> ids;
  if (!m_pComment) return ids;
  TCommentItem c;
  // An unreadable comment still adds an empty id, because the position in this vector is the
  // handler's index. With the second of three unreadable the result is "a", "", "c"; leaving it
  // out would make "c" look like index 1.
  for (int i = 0; i < m_pComment->GetItemCount(); ++i) ids.push_back(m_pComment->GetItem(i, c) ? c.id : "");
  return ids;
}

void QXInfoCommentControl::ListAnswered() {
  paging_.Answered(CommentIds(), true);
  LoadTableList();
}

// The rows are rebuilt before the list is told to show them, since RowCount, HeightAt and CellAt
// all read paging_.
void QXInfoCommentControl::LoadTableList() {
  if (!list_) return;
  paging_.Rebuild(CommentIds());
  list_->GetBrowserList();
}

void QXInfoCommentControl::LoadComment() {
  if (TableView* t = TableViewList()) t->reloadData();
}

void QXInfoCommentControl::FailedLoad(int result) {
  // This is read before Answered updates the paging state, so it still describes the request that
  // has just failed.
  const bool wasMore = paging_.moreAsked();
  paging_.Answered(CommentIds(), false);
  const bool pagingEnded = wasMore && paging_.stalled();
  tool::ShowError(result);
  if (result == RESULT_OFFLINE) {
    // Offline: the rows come back from what the handler holds a moment later; the header
    // spins until then. The timer goes with the screen.
    if (offlineReload_) qx::RunLoop::Main().CancelTimer(offlineReload_);
    offlineReload_ = qx::RunLoop::Main().AddTimer(kOfflineReloadDelay, [this] {
      // Zero means that no timer is pending. Clearing the id first keeps the destructor and a
      // later failure from cancelling a timer that has already fired.
      offlineReload_ = 0;
      LoadTableList();
    });
    return;
  }
  if (!list_) return;
  list_->doneLoadingTableViewData();
  if (pagingEnded) LoadComment();  // the spinning load-more row goes
}

int QXInfoCommentControl::RowCount() const {
  if (!m_pComment) return 0;
  const int n = paging_.count();
  // One extra row asks for the next page while there may be one. With 20 comments that makes 21
  // rows, or 20 once the handler is at its end or paging has stalled; an empty list gets no extra
  // row.
  return m_pComment->IsEnd() || paging_.stalled() || n == 0 ? n : n + 1;
}

double QXInfoCommentControl::HeightAt(int row) const {
  if (!m_pComment) return 0;
  if (row >= paging_.count()) return kLoadMoreRowHeight;
  TCommentItem item;
  // A comment that can't be read takes no height, which matches the unfilled cell CellAt returns
  // for it.
  if (!m_pComment->GetItem(paging_.At(row), item)) return 0;
  TableView* t = TableViewList();
  int width = t ? static_cast<int>(t->frame().width()) : static_cast<int>(InfoCommentScreenW());
  // The sum is cut to a whole number, so a cell height of 80.6 would give 85.
  return static_cast<int>(QXCommentTableViewCell::GetCellHeight(&item, m_pWebImage.get(), width) + 5);
}

TableViewCellPtr QXInfoCommentControl::CellAt(TableView& tv, int row) {
  if (!m_pComment || row >= paging_.count()) return nullptr;  // the load-more row
  auto cell = std::dynamic_pointer_cast<QXCommentTableViewCell>(tv.dequeueReusableCellWithIdentifier(kCommentCellId));
  if (!cell) cell = std::make_shared<QXCommentTableViewCell>(TableViewCellStyle::Default, kCommentCellId);
  TCommentItem item;
  if (!m_pComment->GetItem(paging_.At(row), item)) return cell;
  cell->setcellinfo(&item, m_pWebImage.get());
  // The row is read when tapped: a reused cell answers for the row it shows now.
  Button* like = cell->btnLike.get();
  // A reused cell still carries the action from its earlier row. Without the removal one tap would
  // run doLike several times.
  like->removeTarget(this);
  like->setSelected(item.isliked != 0);
  // The action is stored in a button that belongs to the cell, so a strong pointer here would make
  // the cell keep itself alive.
  std::weak_ptr<View> weakCell = cell;
  like->addTarget(this, TouchUpInside, [this, weakCell](Control&) {
    auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
    if (TableView* t = TableViewList(); c && t) doLike(t->indexPathForCell(c.get()).row);
  });
  cell->btnComment->removeTarget(this);
  cell->btnComment->addTarget(this, TouchUpInside, [this, weakCell](Control&) {
    auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
    if (TableView* t = TableViewList(); c && t) startcomment(t->indexPathForCell(c.get()).row);
  });
  return cell;
}

// The like is shown before the server answers. The checks stop a like while offline, on a row
// without a visible cell, and on a comment already liked or still waiting for its answer.
void QXInfoCommentControl::doLike(int row) {
  if (QXGlobal::TheOne()->IsOffline() || !m_pComment) return;
  TableView* t = TableViewList();
  auto* cell = t ? dynamic_cast<QXCommentTableViewCell*>(t->cellForRowAtIndexPath(IndexPath(0, row))) : nullptr;
  if (!cell || cell->btnLike->isSelected()) return;
  TCommentItem item;
  if (!m_pComment->GetItem(paging_.At(row), item) || item.isliked) return;
  // The row changes after the request has been accepted, so a refused request leaves nothing to
  // put back.
  if (!m_pComment->CommentLike(type_.c_str(), courseId_.c_str(), coursewareID_.c_str(), item.id)) return;
  // OnLiked needs the row and the old count text to undo the change; with a count of 12 the label
  // shows 13 and "12" is kept here.
  likedRow_ = row;
  likedPv_ = cell->lblpv->text();
  cell->btnLike->setSelected(true);
  cell->lblpv->setText(std::to_string(item.pv + 1));
}

void QXInfoCommentControl::OnLiked(int result) {
  tool::CancelWait();
  int row = likedRow_;
  likedRow_ = -1;
  // On success the table is reloaded, so the row is drawn again from the handler's record.
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    LoadComment();
    return;
  }
  TableView* t = TableViewList();
  // The row may have scrolled away since the tap and then has no cell, so there is nothing to
  // restore on screen.
  if (auto* cell = t && row >= 0 ? dynamic_cast<QXCommentTableViewCell*>(t->cellForRowAtIndexPath(IndexPath(0, row)))
                                 : nullptr) {
    cell->btnLike->setSelected(false);
    cell->lblpv->setText(likedPv_);
  }
  ShowLikeRefused(result);
}

void QXInfoCommentControl::startcomment(int row) {
  // A row number and the handler's index part ways once a repeated comment is left out. For ids a,
  // b, a, c the rows are three, and row 2 is the handler's index 3.
  const int index = paging_.At(row);
  TCommentItem item;
  if (!m_pComment || !m_pComment->GetItem(index, item)) return;
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto replies = ViewController::make<QXCommentReplyControl>();
  replies->setType(1);
  replies->setTitle(item.fullname);
  replies->setSreplyid(item.id);
  replies->setClassid(courseId_);
  replies->setCoursewareid(coursewareID_);
  replies->setCannotComment(cannotComment_);
  replies->setSflag(type_);
  replies->setSid(courseId_);
  // The index belongs to the handler passed on the next line, so it must be the handler's index
  // and not the row.
  replies->setCommentIndex(index);
  replies->setCommentHandler(m_pComment.get());  // read once while it loads
  nav->pushViewController(replies, true);
}

void QXInfoCommentControl::showInput() {
  if (!inputView_) return;
  const double W = InfoCommentScreenW(), H = InfoCommentScreenH();
  // The write button toggles the bar. Opening it takes kInputBarHeight off the list so that the
  // last row is not covered: on an iPad the list goes from 704 to 659 and back.
  if (inputView_->isHidden()) {
    inputView_->setHidden(false);
    list_->setFrame(Rect(0, 0, W, H - kInputBarHeight - 20 - 44));
    inputField_->becomeFirstResponder();
  } else {
    inputView_->setHidden(true);
    list_->setFrame(Rect(0, 0, W, H - 20 - 44));
    inputField_->resignFirstResponder();
  }
}

void QXInfoCommentControl::keyboardWillShow(double height) {
  RaiseCommentBar(inputView_.get(), backBtn_.get(), kInputBarHeight, height);
}

void QXInfoCommentControl::dismissKeyboard() {
  LowerCommentBar(inputView_.get(), backBtn_.get(), inputField_.get(), kInputBarHeight);
}

void QXInfoCommentControl::sendcomment() {
  if (!m_pEditComment || !inputField_) return;
  const std::string text = inputField_->text();
  if (!CommentTextSendable(text, kMaxCommentChars, qx::LocalizedString("surpass_words_number")))
    return;
  // The text is left in the field here. If the request is refused, no indicator starts and the
  // user can simply send again.
  if (!m_pEditComment->SendComment(type_.c_str(), courseId_.c_str(), coursewareID_.c_str(), text.c_str(), 0)) return;
  tool::ShowActivityIndicator(view());
  dismissKeyboard();
}

void QXInfoCommentControl::OnSent(int result) {
  // The indicator goes first, whatever the result, because sendcomment started it for this
  // request. The count and the list are touched only after a send that succeeded.
  tool::DisimissActivityIndicator();
  if (!CommentSendAnswered(result, inputField_.get(), "comment")) return;
  upDateCourseItemComment();
  AutoFresh();
}

void QXInfoCommentControl::upDateCourseItemComment() {
  if (!item_) return;
  // The record is read again before counting, so that one is added to the current count and not to
  // the one copied when the screen was opened. Update then stores it.
  item_->Refresh();
  item_->commentcount += 1;
  item_->Update();
}
