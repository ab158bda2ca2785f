// The comment is copied out of the opener's handler when the view loads, so the head never
// reads a handler that may change or go while this screen is on top. Likes go through a
// comment handler of this screen's own, answered by its own rating listener; a success tells
// the list to reload by "CommentReplyAdd". A reply's text stays in the field until the server
// has taken it, and every refused or failed request takes the waiting indicator down.
#include "iphone/Classes/QXCommentReplyControl.h"

#include "iphone/Classes/Common/QXImage.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXCommentInputBar.h"
#include "iphone/Classes/QXCommentScreen.h"
#include "iphone/Classes/QXReplyTableViewCell.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

constexpr const char* kReplyCellId = "QXReplyTableViewCell";

double ReplyScreenW() { return Device::isPad() ? 1024 : 320; }
double ReplyScreenH() { return Device::isPad() ? 768 : Screen::bounds().height(); }

std::shared_ptr<Label> GreyLabel(const Rect& r, double size, TextAlignment align) {
  auto l = View::make<Label>(r);
  l->setFont(Font::systemFont(size));
  l->setTextAlignment(align);
  l->setTextColor(Color::rgb255(164, 164, 164));
  l->setBackgroundColor(Color::clear());
  return l;
}

QXCommentReplyControl* ReplyOwner(void* userData) {
  return static_cast<QXCommentReplyControl*>(userData);
}

}  // namespace

// ---- Listeners: each carries the screen back as its user data.

void QXCommentReplySimpleResultListener::OnRequestFinish(void* userData, int result) {
  if (userData) ReplyOwner(userData)->OnSent(result);
}

void QXCommentReplyRatingListener::OnRating(void* userData, int, int result) {
  if (userData) ReplyOwner(userData)->OnLiked(result);
}

void QXCommentGetImageListener::OnFinish(void* userData, int result, int) {
  if (userData && (result == RESULT_OK || result == RESULT_EMPTY))
    ReplyOwner(userData)->OnHeadImage();
}

// ---- The list view.

bool QXCommentReplyListView::RefreshMore() { return owner_ && owner_->RefreshMore(); }

// ---- The screen.

QXCommentReplyControl::~QXCommentReplyControl() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  // A late answer must find nobody: requests cancelled, user data gone, rows detached.
  if (m_pReply) {
    m_pReply->Cancel();
    m_pReply->SetUserData(nullptr);
  }
  if (m_pLikeComment) {
    m_pLikeComment->Cancel();
    m_pLikeComment->SetUserData(nullptr);
  }
  if (m_pWebImage) m_pWebImage->SetUserData(nullptr);
  if (list_) list_->Detach();
}

TableView* QXCommentReplyControl::replyList() const { return list_ ? list_->tableviewlist() : nullptr; }

double QXCommentReplyControl::BarRestY() const { return CommentBarRestY(kInputBarHeight); }

// Answers the loaded picture if the loader has its file, else the "head" placeholder; a null or
// empty address goes straight to the placeholder. When the picture arrives later, OnHeadImage
// calls this again.
ImagePtr QXCommentReplyControl::HeadImage(const char* url) {
  ImagePtr image;
  if (m_pWebImage && url && *url && m_pWebImage->GetFromUrl(0, url)) {
    if (const char* path = m_pWebImage->GetFilePath(url))
      image = QXImage::imageWithContentsOfResolutionIndependentFile(path);
  }
  return image ? image : Image::named("head");
}

void QXCommentReplyControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  const double W = ReplyScreenW(), H = ReplyScreenH();
  // The loader must exist before createHeadView, which asks HeadImage for the avatar; without it
  // the placeholder would stay, since no load was started.
  if (!m_pWebImage) {
    m_pWebImage = std::make_unique<QXWebImage>(&m_pGetImageListener);
    m_pWebImage->SetUserData(this);
  }
  // If the index no longer names a comment, a blank record takes its place so the head can still
  // be built.
  if (m_pComment && !m_pComment->GetItem(commentIndex_, comment_)) comment_ = TCommentItem();
  m_pComment = nullptr;  // the opener's handler is not read again
  headView_ = createHeadView(comment_);
  headView_->setTag(kHeadTag);

  list_ = View::make<QXCommentReplyListView>(Rect(0, 0, W, H - 64), this);
  TableView* table = list_->tableviewlist();
  table->setSeparatorStyle(TableViewSeparatorStyle::None);
  table->setBackgroundColor(Color::rgb255(248, 248, 248));
  view()->addSubview(list_);

  // This clear button lies above the list but below the input bar added next: a tap beside the bar
  // reaches it and lowers the keyboard, while the field and the send button stay in reach. It
  // starts hidden so the list can be scrolled.
  backBtn_ = std::make_shared<Button>(Rect(0, 0, W, H - 64), ButtonType::Custom);
  backBtn_->setBackgroundColor(Color::clear());
  backBtn_->setHidden(true);
  backBtn_->addAction(TouchUpInside, [this](Control&) { dismissKeyboard(); });
  view()->addSubview(backBtn_);

  inputView_ = createInputView();
  inputView_->setHidden(true);
  view()->addSubview(inputView_);

  if (!cannotComment_) {
    auto holder = View::make<View>(Rect(0, 0, 60, 44));
    auto write = std::make_shared<Button>(Rect(15, 0, 45, 44), ButtonType::Custom);
    write->setImage(Image::named("writecomment"), StateNormal);
    write->addAction(TouchUpInside, [this](Control&) { showInput(); });
    holder->addSubview(write);
    rightButtton = write;
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(holder));
  }

  if (!m_pReply) {
    m_pReply = std::make_unique<QXRepalycomment>(&m_pUpdateListener, &m_pResultListener);
    m_pReply->SetUserData(this);
  }
  if (!m_pLikeComment) {
    m_pLikeComment = std::make_unique<QXComment>(nullptr, nullptr, &m_pRatingListener);
    m_pLikeComment->SetUserData(this);
  }
  tool::ShowActivityIndicator(view());
  paging_.FirstPageAsked();
  if (!m_pReply->RequestRepalyCommentList(sflag_.c_str(), sreplyid_.c_str())) tool::DisimissActivityIndicator();
}

std::shared_ptr<View> QXCommentReplyControl::createHeadView(const TCommentItem& item) {
  const double W = ReplyScreenW();
  auto head = View::make<View>();
  auto white = View::make<View>();
  white->setBackgroundColor(Color::whiteColor());
  head->addSubview(white);

  auto name = GreyLabel(Rect(70, 2, 100, 18), 14, TextAlignment::Left);
  name->setText(item.fullname);
  head->addSubview(name);
  auto time = GreyLabel(Rect(160, 2, 150, 18), 14, TextAlignment::Right);
  time->setText(item.datetime);
  head->addSubview(time);
  headAvatar_ = View::make<ImageView>(HeadImage(item.headimage));
  headAvatar_->setFrame(Rect(10, 5, 50, 50));
  headAvatar_->setClipsToBounds(true);
  headAvatar_->setContentMode(ContentMode::ScaleAspectFill);
  head->addSubview(headAvatar_);

  // y runs down the head from here. A text 40 high puts the like button at 22 + 40 + 10 = 72 and
  // ends the white area at 72 + 23 + 10 = 105; the bottom picture covers its last 7 points, and
  // the frame is 112 high. HeightAt answers that frame's height for row 0, so a change here
  // resizes the row.
  double y = 22;
  const double textW = Device::isPad() ? 944 : 240;
  const double h = Font::systemFont(16).sizeOf(item.comment, Size(textW, 0), LineBreakMode::WordWrap).height;
  auto text = View::make<Label>(Rect(70, y, textW, h));
  text->setFont(Font::systemFont(16));
  text->setNumberOfLines(0);
  text->setLineBreakMode(LineBreakMode::WordWrap);
  text->setBackgroundColor(Color::clear());
  text->setText(item.comment);
  head->addSubview(text);
  y += h + 10;

  likeBtn_ = std::make_shared<Button>(Rect(255, y, 55, 23), ButtonType::Custom);
  likeBtn_->setTag(kLikeTag);
  likeBtn_->setImage(Image::named("like_nor"), StateNormal);
  likeBtn_->setImage(Image::named("like_sel"), StateHighlighted);
  likeBtn_->setImage(Image::named("like_sel"), StateSelected);
  likeBtn_->setImageEdgeInsets(EdgeInsets(0, -25, 0, 0));
  likeBtn_->addAction(TouchUpInside, [this](Control&) { doLike(); });
  if (item.isliked) {
    likeBtn_->setSelected(true);
    likeBtn_->setUserInteractionEnabled(false);
  }
  likeCount_ = GreyLabel(Rect(25, 0, 20, 23), 14, TextAlignment::Center);
  likeCount_->setTag(kLikeCountTag);
  likeCount_->setText(std::to_string(item.pv));
  likeBtn_->addSubview(likeCount_);
  head->addSubview(likeBtn_);
  y += 23 + 10;

  white->setFrame(Rect(0, 0, W, y));
  auto bottom = View::make<ImageView>(Image::named("headBottom"));
  bottom->setFrame(Rect(0, y - 7, W, 7));
  head->addSubview(bottom);
  replyCount_ = View::make<Label>(Rect(140, y - 30, 100, 16));
  replyCount_->setTextAlignment(TextAlignment::Right);
  replyCount_->setFont(Font::systemFont(14));
  replyCount_->setBackgroundColor(Color::clear());
  replyCount_->setTextColor(Color::gray());
  // This is the record's own figure; updateData replaces it by the number of replies shown once a
  // page arrives.
  replyCount_->setText(std::to_string(item.reply) + "条回复");
  head->addSubview(replyCount_);
  head->setFrame(Rect(0, 0, W, y + 7));
  head->setBackgroundColor(Color::clear());
  return head;
}

std::shared_ptr<ImageView> QXCommentReplyControl::createInputView() {
  return MakeCommentInputBar(Rect(0, BarRestY(), ReplyScreenW(), kInputBarHeight), &inputField_,
                             [this] { sendcomment(); });
}

void QXCommentReplyControl::viewWillAppear(bool animated) {
  QXViewController::viewWillAppear(animated);
  FollowKeyboard(this, [this](double height) { keyboardWillShow(height); });
}

void QXCommentReplyControl::viewWillDisappear(bool animated) {
  // Drops what FollowKeyboard set up in viewWillAppear, so a keyboard opened on another screen
  // does not move this bar.
  qx::NotificationCenter::Default().RemoveObserver(this);
  QXViewController::viewWillDisappear(animated);
}

std::vector<std::string> QXCommentReplyControl::ReplyIds() const {
  std::vector<std::string> ids;
  if (!m_pReply) return ids;
  TRepalymentItem r;
  // An item that cannot be read still takes its place as an empty id. paging_ stores positions in
  // this list and they go back to GetItem as indexes, so skipping one would shift the later rows
  // to the wrong replies.
  for (int i = 0; i < m_pReply->GetItemCount(); ++i) ids.push_back(m_pReply->GetItem(i, r) ? r.id : "");
  return ids;
}

// ---- Rows.

int QXCommentReplyControl::RowCount() const {
  if (!m_pReply) return 1;
  const int n = paging_.count();
  // Head row, replies, then a load-more row while there is more to ask for: 20 replies with more
  // to come make 22 rows, and 21 once the handler is at its end or the paging has stalled. With no
  // replies the head stands alone.
  return n + 1 + (n > 0 && !m_pReply->IsEnd() && !paging_.stalled() ? 1 : 0);
}

double QXCommentReplyControl::HeightAt(int row) const {
  if (row == 0) return headView_ ? headView_->frame().height() : 0;
  TRepalymentItem r;
  // Table row 1 is paging row 0. For the load-more row At gives -1 (with 20 replies, row 21 asks
  // for At(20)), and this relies on GetItem refusing that index so the fixed height below is used.
  if (m_pReply && m_pReply->GetItem(paging_.At(row - 1), r))
    return QXReplyTableViewCell::calculateCellHeight(QXReplyTableViewCell::ReplyText(r));
  return QXReplyTableViewCell::calculateCellHeight(": ");  // the load-more row
}

TableViewCellPtr QXCommentReplyControl::CellAt(TableView& tv, int row) {
  if (row > paging_.count()) return nullptr;  // the load-more row
  auto cell = std::dynamic_pointer_cast<QXReplyTableViewCell>(tv.dequeueReusableCellWithIdentifier(kReplyCellId));
  if (!cell) cell = std::make_shared<QXReplyTableViewCell>(TableViewCellStyle::Default, kReplyCellId);
  // A reused cell may still hold the head row.
  for (int tag : {kHeadTag, kLikeTag}) {
    if (View* old = cell->viewWithTag(tag); old && old->isDescendantOf(cell.get())) old->removeFromSuperview();
  }
  cell->LeftImageView->setHidden(false);
  if (row == 0) {
    TRepalymentItem none;
    // The blank record wipes what an earlier reply left in the cell; the two texts are then
    // emptied so nothing shows behind the head.
    cell->setcellinfo(&none);
    cell->lbltime->setText("");
    cell->lblcomment->setText("");
    cell->LeftImageView->setHidden(true);
    // The head is one view kept by the screen and put into whichever cell serves row 0, so its
    // like state and count survive reuse.
    if (headView_) cell->contentView()->addSubview(headView_);
    return cell;
  }
  TRepalymentItem r;
  if (m_pReply && m_pReply->GetItem(paging_.At(row - 1), r)) cell->setcellinfo(&r);
  return cell;
}

bool QXCommentReplyControl::RefreshMore() {
  if (!m_pReply || m_pReply->IsEnd() || paging_.stalled()) return false;
  if (!m_pReply->RequestMore()) return false;
  // The mark is set once the request has been accepted: a refused one must not be marked, or the
  // next answer could be judged as a later page.
  paging_.MoreAsked();
  return true;
}

// ---- Answers.

void QXCommentReplyControl::updateData(int result) {
  tool::DisimissActivityIndicator();
  const bool ok = result == RESULT_OK || result == RESULT_EMPTY;
  // Comes before the redraw because RowCount, HeightAt and CellAt all read paging_. If a second
  // page repeats the 20 ids already shown, the rows stay at 20, the paging stalls and the
  // load-more row goes.
  paging_.Answered(ReplyIds(), ok);
  // A failure keeps the rows as they were; only a spinning load-more row goes with the paging.
  ReloadRows();
  // The count is of replies shown, each id once, not a total given by the server; a failure leaves
  // the old text.
  if (ok && replyCount_)
    replyCount_->setText(
        FillCommentFormat(qx::LocalizedString("dreply"), std::to_string(paging_.count())));
}

void QXCommentReplyControl::ReloadRows() {
  if (!list_) return;
  list_->GetBrowserList();
  // The rows draw their own edges: the base's separators stay off here.
  list_->tableviewlist()->setSeparatorStyle(TableViewSeparatorStyle::None);
}

// Redraws from what the handler already holds and scrolls to the top; it asks the server for
// nothing, which refreshCommentList does next after a sent reply.
void QXCommentReplyControl::refreshView() {
  ReloadRows();
  if (replyCount_)
    replyCount_->setText(
        FillCommentFormat(qx::LocalizedString("dreply"), std::to_string(paging_.count())));
  if (TableView* t = replyList()) t->setContentOffset(Point(0, 0), true);
}

void QXCommentReplyControl::refreshCommentList() {
  // Set before the request because the reply has already been accepted: the comment list should
  // reload even if this request is refused.
  qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");
  tool::ShowActivityIndicator(view());
  if (m_pReply && m_pReply->RequestRepalyCommentList(sflag_.c_str(), sreplyid_.c_str())) paging_.FirstPageAsked();
  else tool::DisimissActivityIndicator();
}

void QXCommentReplyControl::OnSent(int result) {
  tool::DisimissActivityIndicator();
  if (!CommentSendAnswered(result, inputField_.get(), "replay")) return;
  refreshView();
  refreshCommentList();
}

void QXCommentReplyControl::OnHeadImage() {
  // The listener passes on no id, so the comment's own address is asked for again whichever
  // picture came; HeadImage falls back to the placeholder if it is still not there.
  if (headAvatar_) headAvatar_->setImage(HeadImage(comment_.headimage));
  if (TableView* t = replyList()) t->reloadData();
}

// ---- Input bar and keyboard.

void QXCommentReplyControl::showInput() {
  if (!inputView_) return;
  // The write button works as a switch: one tap shows the bar and focuses the field, the next
  // hides both bar and keyboard. The list gets its full frame either way, since the bar lies over
  // it.
  if (inputView_->isHidden()) {
    inputView_->setHidden(false);
    inputField_->becomeFirstResponder();
  } else {
    inputView_->setHidden(true);
    inputField_->resignFirstResponder();
  }
  if (list_) list_->setFrame(Rect(0, 0, ReplyScreenW(), ReplyScreenH() - 64));
}

void QXCommentReplyControl::keyboardWillShow(double height) {
  RaiseCommentBar(inputView_.get(), backBtn_.get(), kInputBarHeight, height);
}

void QXCommentReplyControl::dismissKeyboard() {
  LowerCommentBar(inputView_.get(), backBtn_.get(), inputField_.get(), kInputBarHeight);
}

void QXCommentReplyControl::sendcomment() {
  if (!m_pReply || !inputField_) return;
  const std::string text = inputField_->text();
  if (!CommentTextSendable(text, kMaxReplyChars, qx::LocalizedString("beyond_words"))) return;
  tool::ShowActivityIndicator(view());
  if (!m_pReply->ReplyComment(sflag_.c_str(), sid_.c_str(), coursewareid_.c_str(), sreplyid_.c_str(), text.c_str())) {
    tool::DisimissActivityIndicator();
    return;
  }
  // Reached after an accepted request, so a refused one leaves the keyboard up for another try.
  // The field is not cleared here, as OnSent handles the outcome.
  dismissKeyboard();
}

// ---- Liking the comment.

void QXCommentReplyControl::doLike() {
  if (QXGlobal::TheOne()->IsOffline() || !m_pLikeComment || !likeBtn_) return;
  // isliked is set when the server agrees, the selected state as soon as a like is sent; testing
  // both stops a second request in the meantime.
  if (comment_.isliked || likeBtn_->isSelected()) return;
  if (!m_pLikeComment->CommentLike(sflag_.c_str(), sid_.c_str(), coursewareid_.c_str(), comment_.id)) {
    tool::CancelWait();
    return;
  }
  // The new count is shown ahead of the answer while comment_.pv keeps the old one. From 7 the
  // label shows 8; success raises pv to 8, and a failure writes 7 back.
  likeCount_->setText(std::to_string(comment_.pv + 1));
  likeBtn_->setSelected(true);
  likeBtn_->setUserInteractionEnabled(false);
}

void QXCommentReplyControl::OnLiked(int result) {
  tool::CancelWait();
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    comment_.isliked = 1;
    comment_.pv += 1;
    qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");  // the list shows the like
    return;
  }
  // Undoes what doLike showed and makes the button work again, so the user can retry.
  if (likeBtn_) {
    likeBtn_->setSelected(false);
    likeBtn_->setUserInteractionEnabled(true);
  }
  if (likeCount_) likeCount_->setText(std::to_string(comment_.pv));
  ShowLikeRefused(result);
}
