// Row model: 0 the question, 1 the title, then the best answer (when there is one), the
// answers and the load-more row. The composer lives inside the question row, so opening it
// changes that row's height and never the row count. A like shows at once and is undone
// when the server refuses it or the request fails.
#include "iphone/Classes/QXQuestionDetailView.h"

#include <algorithm>
#include <cstdlib>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXQuestionTableViewCell.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/font.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Draws one question with its answers as table rows and runs the actions on them: follow, like,
// mark as best, view a picture, open the composer. The answers are read from the borrowed detail
// handler whenever rows are counted, measured or built, so those three table methods must keep to
// the same row arithmetic. An action starts in a button target, goes out through a handler and
// comes back through a listener that holds the view as user data. The question row's cell is built
// once and kept, while answer cells are built new on each request.
Color DetailGrey(int n, double a = 1) { return Color::rgb255(n, n, n, a); }
// The fallback keeps the layout in shape when the named image can't be loaded.
Size ImageSize(const char* name, Size fallback) {
  ImagePtr i = Image::named(name);
  return i ? i->size() : fallback;
}

std::shared_ptr<View> Strip(const Rect& r, int grey) {
  auto s = View::make<View>(r);
  s->setBackgroundColor(DetailGrey(grey));
  return s;
}

}  // namespace

void QXQuestionRatingListener::OnRating(void* userData, int, int result) {
  auto* view = static_cast<QXQuestionDetailView*>(userData);
  if (!view) return;
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    // The state flips before the redraw, since QuestionRow picks the button's title from it.
    view->AttentionSuccess();
    view->GetBrowserList();
  } else if (result == RESULT_OFFLINE) {
    tool::ShowAlert(qx::LocalizedString("notsupportoffline"));
  } else {
    view->showAttentionErr();
  }
}

void QXAnswerDetailRatingListener::OnRating(void* userData, int, int result) {
  if (auto* view = static_cast<QXQuestionDetailView*>(userData)) view->OnLikeFinish(result);
}

QXQuestionDetailView::QXQuestionDetailView(const Rect& frame) : QXRefreshMoreView(frame, false) {
  QXTableView* table = tableviewlist();
  table->setFrame(Rect(0, 0, frame.width(), frame.height()));
  table->setBackgroundColor(DetailGrey(231));
  table->setSeparatorStyle(TableViewSeparatorStyle::None);
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  // These lambdas hold a bare `this`; RemoveObserver(this) in the destructor is what keeps a later
  // keyboard notice from reaching a dead view.
  nc.AddObserver(this, kKeyboardWillShowNotification, [this](const qx::Notification& n) { keyboardWillShow(n); });
  nc.AddObserver(this, kKeyboardWillHideNotification, [this](const qx::Notification& n) { keyboardWillHide(n); });
}

QXQuestionDetailView::~QXQuestionDetailView() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  // The text view and the button are shared objects that may live on, so they must not keep this
  // view as their delegate.
  if (textanswer_) textanswer_->setTextViewDelegate(nullptr);
  DropPicture();
  if (akbtn_) akbtn_->setDelegate(nullptr);
  // A borrowed list handler outlives the view: it must not call the view's listener again.
  if (m_pQalist && m_pQalist != ownQalist_.get() && m_pQuestionRatingListener) {
    m_pQalist->SetListener(nullptr, nullptr, nullptr);
    m_pQalist->SetUserData(nullptr);
  }
  // The own handlers die before the listeners they call.
  likeDetail_.reset();
  ownQalist_.reset();
}

bool QXQuestionDetailView::IsAsker() const {
  return curqaItem.questioner_username == QXSettings::GetInstance()->GetUserName();
}

// Counts ordinary answers; the best answer has a row of its own on top of this number. Zero while
// no handler is set.
int QXQuestionDetailView::ItemCount() const {
  return m_pQuestionDetail ? m_pQuestionDetail->GetItemCount() : 0;
}

bool QXQuestionDetailView::HasBest() const { return m_pQuestionDetail && m_pQuestionDetail->HasAnswerFlag(); }

void QXQuestionDetailView::LoadData() {
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  d.SetString("OpenPush", "0");
  d.Synchronize();
  // Without an id or a handler nothing is requested, but the defaults above are written all the
  // same.
  if (questionid_.empty() || !m_pQuestionDetail) return;
  QXTableView* table = tableviewlist();
  double y = 5;
  // Places the indicator 5 points below the question row if that row exists, else near the top. On
  // a phone x is 320 / 2 - 20 = 140.
  if (TableViewCell* row = table->cellForRowAtIndexPath(IndexPath(0, 0))) y = row->frame().height() + 5;
  tool::ShowActivityIndicatorAt(table, Point((Device::isPad() ? 1024 : 320) / 2.0 - 20, y));
  if (m_pQuestionDetail->GetDetail(questionid_.c_str())) {
    // The reply ends the waiting (OnDetailFinish); meanwhile show what the handler holds.
    setHasMore(!m_pQuestionDetail->IsEnd());
    GetBrowserList();
  } else if (!m_pQuestionDetail->IsRunning()) {
    tool::DisimissActivityIndicator();
  }
}

bool QXQuestionDetailView::RefreshMore() {
  if (!HasMore() || !m_pQuestionDetail) return false;
  return m_pQuestionDetail->RequestMore();
}

// The result is ignored: after a failure too, the rows show what the handler holds.
void QXQuestionDetailView::OnDetailFinish(int) {
  tool::DisimissActivityIndicator();
  if (m_pQuestionDetail) setHasMore(!m_pQuestionDetail->IsEnd());
  GetBrowserList();
}

void QXQuestionDetailView::OnBestAnswerFinish(int result) {
  GetBrowserList();
  if (result == RESULT_OK || result == RESULT_EMPTY)
    tool::ShowAlert(qx::LocalizedString("setbestanswersuccess"));
  else if (result == RESULT_OFFLINE)
    tool::ShowAlert(qx::LocalizedString("notsupportoffline"));
  else
    tool::ShowAlert(qx::LocalizedString("setbestanswerfail"));
}

// Runs once the request has succeeded, so there is nothing to undo on failure. Attention 0 with pv
// 7 becomes 1 with 8, and the next success brings back 0 with 7.
void QXQuestionDetailView::AttentionSuccess() {
  curqaItem.attention = curqaItem.attention == 0 ? 1 : 0;
  curqaItem.pv += curqaItem.attention ? 1 : -1;
}

// The state was not flipped, so it still tells which request failed: a question that is followed
// now means the unfollowing did.
void QXQuestionDetailView::showAttentionErr() {
  tool::ShowAlert(
      qx::LocalizedString(curqaItem.attention ? "cancelattentionfail" : "addattentionfail"));
}

// The width argument is ignored: the text wraps at the answer cell's own TextWidth, so a caller
// can't change the result by passing another width.
float QXQuestionDetailView::GetHeight(int, const std::string& text) {
  return static_cast<float>(
      Font::systemFont(15).sizeOf(text, Size(QXAnswerTableViewCell::TextWidth(), 0), LineBreakMode::WordWrap).height);
}

// An answer whose text is 36 high takes 66 + 25 + 5 + 18 = 114 without a picture and 189 with one.
// AnswerRow uses the same value to place what follows the best answer.
float QXQuestionDetailView::GetCellHeight(const TAnswerItem& item, int width, QXWebImage*) {
  const double p = item.pic_url.empty() ? 0 : 75;
  const double t = GetHeight(width, item.answer);
  return static_cast<float>(std::max(10.0, t + 30) + 25 + p + 5 + 18);
}

float QXQuestionDetailView::QuestionHeight() const {
  return QXQuestionTableViewCell::GetCellHeight(&curqaItem, m_pWebImage, nullptr, 280, true);
}

// For a table 320 wide and an icon 21 wide this is 310 - 21 = 289.
float QXQuestionDetailView::AnswerWidth() const {
  const double tw = tableviewlist()->frame().width();
  return static_cast<float>(static_cast<int>(tw - 10) - ImageSize("bestanswer", Size(21, 21)).width);
}

// With four answers, no best one and more pages the count is 2 + 4 + 1 = 7: question, title, four
// answers, load-more. A best answer makes it 8. Without a handler only the question row is left.
int QXQuestionDetailView::numberOfRowsInSection(TableView& tv, int) {
  tv.setSeparatorStyle(TableViewSeparatorStyle::None);
  tv.setSeparatorColor(Color::clear());
  if (!m_pQuestionDetail) return 1;
  const int n = ItemCount();
  const int f = HasBest() ? 1 : 0;
  const int base = f ? 3 : (n > 0 ? 2 : 1);
  const int tail = m_pQuestionDetail->IsEnd() ? 0 : 1;
  return base + n + tail;
}

// Must agree with cellForRowAtIndexPath on what each row is. It also sets point_view.y the first
// time it measures an open question row.
double QXQuestionDetailView::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
  const float q = QuestionHeight();
  if (ip.row == 0) {
    if (!isOpen_) return q + 5;
    if (point_view.y == 0) point_view.y = q + 70;
    // An open composer makes the row 121 points higher than the closed q + 5.
    return q + 126;
  }
  if (ip.row == 1) return 33;
  const int n = ItemCount();
  const int f = HasBest() ? 1 : 0;
  const int r = ip.row - 2;
  // Rows from 2 on hold f best and n ordinary answers, so offset n + f is the one just past them:
  // load-more.
  if (r == n + f) return 44;
  const int w = static_cast<int>(AnswerWidth());
  if (f && r == 0) {
    TAnswerItem best;
    m_pQuestionDetail->GetHasFlagAnswerItem(best);
    // The 38 is the strip of 5 plus the 33 of the "other answers" header that AnswerRow puts into
    // this same row; without ordinary answers only the strip remains.
    return GetCellHeight(best, w, nullptr) + (n > 0 ? 38 : 5);
  }
  TAnswerItem item;
  // If the handler has no such item, the default one is measured, which gives the height of an
  // empty answer.
  if (m_pQuestionDetail) m_pQuestionDetail->GetItem(r - f, item);
  const float a = GetCellHeight(item, w, nullptr);
  // The set-best button shows only to the asker while no best answer exists, so rows without it
  // are 25 lower: 114 becomes 124 or 99.
  return (!f && IsAsker()) ? a + 10 : a - 15;
}

TableViewCellPtr QXQuestionDetailView::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.setSeparatorStyle(TableViewSeparatorStyle::None);
  tv.setSeparatorColor(Color::clear());
  if (ip.row == 0) return QuestionRow();
  if (ip.row == 1) return TitleRow();
  const int r = ip.row - 2;
  // The same test as in heightForRowAtIndexPath; change both together, or the load-more cell gets
  // an answer's height.
  if (r == ItemCount() + (HasBest() ? 1 : 0)) return QXRefreshMoreView::cellForRowAtIndexPath(tv, ip);
  return AnswerRow(r);
}

void QXQuestionDetailView::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  tv.deselectRowAtIndexPath(ip, true);
}

TableViewCellPtr QXQuestionDetailView::QuestionRow() {
  const double q = QuestionHeight();
  const double tw = tableviewlist()->frame().width();
  // Button targets capture a weak pointer, so a tap handled after the view is gone does nothing.
  std::weak_ptr<View> weak = weak_from_this();
  // Built once, because the composer lives in this cell: a fresh cell on each reload would lose
  // what the user has typed. Frames are set here from the height at that time; the other branch
  // only updates content, visibility and the strip's colour.
  if (!questioncell_) {
    auto cell = std::make_shared<QXQuestionTableViewCell>(TableViewCellStyle::Subtitle, "questiondetail");
    cell->setHideimage(true);
    cell->showImageView->addTarget(this, TouchUpInside, [weak](Control&) {
      if (auto self = std::static_pointer_cast<QXQuestionDetailView>(weak.lock())) self->pressQuestionImg();
    });
    cell->setIsUserSelf(IsAsker());
    cell->setTag(kQuestionCellTag);
    cell->setcellinfo(&curqaItem, m_pWebImage, nullptr);
    cell->setFrame(Rect(0, 0, 320, q));
    questioncell_ = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "questionrow");
    questioncell_->contentView()->setBackgroundColor(Color::whiteColor());
    questioncell_->contentView()->addSubview(cell);
    auto strip = Strip(Rect(0, q, tw, 6), 231);
    strip->setTag(kStripTag);
    questioncell_->contentView()->addSubview(strip);
    const Size a = ImageSize("addattention_n", Size(60, 25));
    // With a table 320 wide, a 60 by 25 image and q = 200 the button stands at x 250, y 170; the
    // composer's button shares that y.
    attentionbtn_ = std::make_shared<Button>(Rect(tw - 10 - a.width, q - a.height - 5, a.width, a.height),
                                             ButtonType::Custom);
    attentionbtn_->addTarget(this, TouchUpInside, [weak](Control&) {
      if (auto self = std::static_pointer_cast<QXQuestionDetailView>(weak.lock())) self->onAttention();
    });
    questioncell_->contentView()->addSubview(attentionbtn_);
    akbtn_ = std::make_shared<AKButton>(Rect(10, q - a.height - 5, 95, a.height));
    akbtn_->setDelegate(this);
    akbtn_->setAKButtonStatus(isOpen_);
    questioncell_->contentView()->addSubview(akbtn_);
    BuildComposer(*questioncell_->contentView(), q);
    questioncell_->setAccessoryType(TableViewCellAccessory::None);
    questioncell_->setSelectionStyle(TableViewCellSelectionStyle::None);
  } else {
    if (auto* cell = dynamic_cast<QXQuestionTableViewCell*>(questioncell_->viewWithTag(kQuestionCellTag)))
      cell->setcellinfo(&curqaItem, m_pWebImage, nullptr);
    if (View* composer = questioncell_->viewWithTag(kComposerTag)) composer->setHidden(!isOpen_);
    if (View* strip = questioncell_->viewWithTag(kStripTag))
      strip->setBackgroundColor(DetailGrey(isOpen_ ? 245 : 231));
  }
  // Set on each call, not just at the first build, since the follow state can change between
  // reloads.
  const std::string title =
      qx::LocalizedString(curqaItem.attention == 0 ? "attention" : "cancelattention");
  attentionbtn_->setTitle(title, StateNormal);
  attentionbtn_->setTitle(title, StateHighlighted);
  attentionbtn_->setTitleColor(Color::rgb255(48, 127, 0), StateNormal);
  attentionbtn_->titleLabel()->setFont(Font::systemFont(14));
  attentionbtn_->setBackgroundImage(Image::named("cancelattention_n"), StateNormal);
  attentionbtn_->setBackgroundImage(Image::named("cancelattention_p"), StateHighlighted);
  return questioncell_;
}

TableViewCellPtr QXQuestionDetailView::TitleRow() {
  auto cell = std::make_shared<CellAnswerTitleCell>(TableViewCellStyle::Subtitle, "Cell_title");
  // With a best answer this row is the title of that answer alone; the header for the others is
  // part of the best answer's row.
  const bool best = HasBest();
  cell->imageView()->setImage(Image::named(best ? "bestanswer" : "answer"));
  cell->label()->setText(qx::LocalizedString(best ? "bestanswer" : "answers"));
  cell->label()->setFont(Font::boldSystemFont(15));
  cell->label()->setTextColor(DetailGrey(181, 0.95));
  return cell;
}

// `r` is the table row minus 2. The cell is new each time, so targets, strips and headers don't
// pile up on a reused one.
TableViewCellPtr QXQuestionDetailView::AnswerRow(int r) {
  auto cell = std::make_shared<QXAnswerTableViewCell>(TableViewCellStyle::Subtitle, "");
  cell->LeftImageView->setImage(Image::named("user_image"));
  cell->contentView()->setBackgroundColor(DetailGrey(231));
  const int n = ItemCount();
  const int f = HasBest() ? 1 : 0;
  const double tw = tableviewlist()->frame().width();
  TAnswerItem item;
  int index = 0;
  if (f && r == 0) {
    m_pQuestionDetail->GetHasFlagAnswerItem(item);
    const double h = GetCellHeight(item, static_cast<int>(AnswerWidth()), nullptr);
    cell->contentView()->addSubview(Strip(Rect(10, h, tw - 20, 5), 231));
    if (n > 0) {
      // Strip and header fill h to h + 38, the extra space heightForRowAtIndexPath reserves for
      // this row.
      auto header = View::make<View>(Rect(10, h + 5, tw - 20, 33));
      if (ImagePtr p = Image::named("cell_title_bg")) header->setBackgroundColor(Color::pattern(p));
      auto icon = View::make<ImageView>(Rect(10, 6, 21, 21));
      icon->setImage(Image::named("otheranswer"));
      auto label = View::make<Label>(Rect(41, 0, 100, 33));
      label->setBackgroundColor(Color::clear());
      label->setText(qx::LocalizedString("otheranswer"));
      label->setTextColor(DetailGrey(181, 0.95));
      label->setFont(Font::boldSystemFont(15));
      header->addSubview(icon);
      header->addSubview(label);
      cell->contentView()->addSubview(header);
    }
    cell->btnLike->setTag(0);
  } else {
    // The like button carries the row offset that AnswerAt expects, while the other two buttons
    // carry the handler's index behind a prefix digit. With a best answer, offset 3 means like tag
    // 3, index 2 and picture tag 22.
    cell->btnLike->setTag(r);
    index = r - f;
    m_pQuestionDetail->GetItem(index, item);
  }
  std::weak_ptr<View> weak = weak_from_this();
  if (!f && IsAsker()) {
    // The "1" goes in front as text, so index 12 becomes tag 112; TagIndex takes it off again.
    cell->btnSetBest->setTag(std::atoi(("1" + std::to_string(index)).c_str()));
    cell->btnSetBest->addTarget(this, TouchUpInside, [weak](Control& c) {
      if (auto self = std::static_pointer_cast<QXQuestionDetailView>(weak.lock()))
        self->doSetBest(static_cast<Button&>(c));
    });
  } else {
    cell->btnSetBest->setHidden(true);
    cell->btnSetBest->removeFromSuperview();
  }
  cell->setBtnLikeHighlighted(item.isliked == 1);
  cell->btnLike->addTarget(this, TouchUpInside, [weak](Control& c) {
    if (auto self = std::static_pointer_cast<QXQuestionDetailView>(weak.lock())) self->doLike(static_cast<Button&>(c));
  });
  cell->showImageView->setTag(std::atoi(("2" + std::to_string(index)).c_str()));
  SetCellInfo(*cell, item, nullptr);
  cell->showImageView->addTarget(this, TouchUpInside, [weak](Control& c) {
    auto self = std::static_pointer_cast<QXQuestionDetailView>(weak.lock());
    if (!self) return;
    QXTableView* table = self->tableviewlist();
    // The button's centre is converted into table coordinates at the tap, so pressImg can find the
    // row as the table stands then.
    const Point at = c.convertPointTo(Point(c.bounds().width() / 2, c.bounds().height() / 2), table);
    self->pressImg(static_cast<Button&>(c), at);
  });
  return cell;
}

void QXQuestionDetailView::SetCellInfo(QXAnswerTableViewCell& cell, const TAnswerItem& item, QXWebImage*) {
  const std::string thumb = item.thumburl;
  if (!thumb.empty()) {
    if (ImagePtr cached = QXImageLoader::Shared().CachedImage(thumb)) {
      cell.showImageView->setImage(cached, StateNormal);
    } else {
      cell.showImageView->setImage(Image::named("placeholder_loading"), StateNormal);
      std::weak_ptr<View> weak = weak_from_this();
      // The download may finish after this cell was replaced, so the callback doesn't touch the
      // cell but reloads the table, which looks the thumbnail up again. A null image triggers no
      // reload; otherwise a failing download would be asked for again and again.
      QXImageLoader::Shared().Download(thumb, [weak](ImagePtr image) {
        auto self = std::static_pointer_cast<QXQuestionDetailView>(weak.lock());
        if (!self) {
          QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
          return;
        }
        if (image) self->tableviewlist()->reloadData();
      });
    }
  }
  QXImageLoader::Shared().SetImage(cell.LeftImageView, item.answerer_icon, Image::named("user_image"));
  cell.lbname->setText(item.answerer_fullname);
  cell.lbpubdate->setText(item.pubdate);
  cell.lblike->setText(std::to_string(item.pv));
  cell.lbanswer->setText(item.answer);
  cell.setAccessoryType(TableViewCellAccessory::None);
  cell.setSelectionStyle(TableViewCellSelectionStyle::None);
}

// Drops the first digit: 112 gives 12 and 20 gives 0. A tag of one digit has no index behind it
// and gives 0.
int QXQuestionDetailView::TagIndex(int tag) {
  const std::string s = std::to_string(tag);
  return s.size() > 1 ? std::atoi(s.c_str() + 1) : 0;
}

// `k` is the row offset after the title. With a best answer, 0 is that answer and k = 3 is the
// handler's item 2. A negative offset or the load-more row gives false, and other offsets out of
// range are left to GetItem.
bool QXQuestionDetailView::AnswerAt(int k, TAnswerItem& out) const {
  if (!m_pQuestionDetail) return false;
  const int n = ItemCount();
  const int f = HasBest() ? 1 : 0;
  if (k == n + f || k < 0) return false;
  if (f && k == 0) {
    m_pQuestionDetail->GetHasFlagAnswerItem(out);
    return true;
  }
  return m_pQuestionDetail->GetItem(k - f, out);
}

void QXQuestionDetailView::doLike(Button& sender) {
  if (QXGlobal::TheOne()->IsOffline()) return;
  if (!AnswerAt(sender.tag(), answeritem)) return;
  // Made before the handler below, which takes it as a raw pointer.
  if (!m_pOneAnswerRatingListener) m_pOneAnswerRatingListener = std::make_unique<QXAnswerDetailRatingListener>();
  std::shared_ptr<QXAnswerTableViewCell> cell;
  // The button sits somewhere inside the cell, so the cell is found by walking up its superviews.
  for (View* v = sender.superview(); v; v = v->superview())
    if (auto* c = dynamic_cast<QXAnswerTableViewCell*>(v)) {
      cell = std::static_pointer_cast<QXAnswerTableViewCell>(c->self());
      break;
    }
  if (!cell) return;
  // The count is taken from the label, not from the item, so an undo brings back exactly what was
  // on screen.
  likeCount_ = std::atoi(cell->lblike->text().c_str());
  cell->lblike->setText(std::to_string(likeCount_ + 1));
  cell->setBtnLikeHighlighted(true);
  // Held weakly: a reload may replace the cell before the reply comes.
  likeCell_ = cell;
  // Likes have a handler of their own, so their result comes to OnLikeFinish and the screen's
  // listeners for pages and best answers stay out of it.
  if (!likeDetail_) {
    likeDetail_ = std::make_unique<QXQuestionDetail>(nullptr, nullptr, m_pOneAnswerRatingListener.get());
    likeDetail_->SetUserData(this);
  }
  if (!likeDetail_->LikeAnswer(questionid_.c_str(), answeritem.id.c_str())) {
    tool::CancelWait();
    // The request was refused at once, so the undo is run from here with a failure code.
    OnLikeFinish(-1);
  }
}

void QXQuestionDetailView::OnLikeFinish(int result) {
  auto cell = likeCell_.lock();
  likeCell_.reset();
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    // The new count comes from the server with the reload; the raised number on the cell is not
    // kept as the truth.
    LoadData();
    return;
  }
  // The cell was replaced meanwhile, and its successor took its count from the handler, so nothing
  // needs undoing.
  if (!cell) return;
  // Refused or failed: the count goes back; an answer liked before stays liked.
  cell->lblike->setText(std::to_string(likeCount_));
  cell->setBtnLikeHighlighted(result == kAlreadyLiked);
}

void QXQuestionDetailView::doSetBest(Button& sender) {
  if (!m_pQuestionDetail) return;
  // This button exists only while there is no best answer, so the index in its tag equals the row
  // offset AnswerAt wants. The reply arrives through the screen's listener in OnBestAnswerFinish.
  if (!AnswerAt(TagIndex(sender.tag()), answeritem)) return;
  m_pQuestionDetail->SetBestAnswer(questionid_.c_str(), answeritem.id.c_str());
}

void QXQuestionDetailView::onAttention() {
  if (!m_pQuestionRatingListener) m_pQuestionRatingListener = std::make_unique<QXQuestionRatingListener>();
  // The opener may have passed no list handler; the view then makes and owns one, and m_pQalist
  // points at it like at a borrowed one.
  if (!m_pQalist) {
    ownQalist_ = std::make_unique<QXQAList>();
    m_pQalist = ownQalist_.get();
  }
  // Set on each tap, because a borrowed handler may have been given other listeners since the last
  // one. The destructor detaches the view from it again.
  m_pQalist->SetListener(nullptr, nullptr, m_pQuestionRatingListener.get());
  m_pQalist->SetUserData(this);
  m_pQalist->AttentionQuestion(questionid_.c_str());
}

void QXQuestionDetailView::pressQuestionImg() {
  if (!curqaItem.pic_url.empty()) ShowImageView(curqaItem.pic_url, curqaItem.thumburl);
}

void QXQuestionDetailView::pressImg(Button& sender, Point inTable) {
  // The tag can't tell the best answer from the first ordinary one, as both pictures carry 20, so
  // the row under the button decides.
  const IndexPath ip = tableviewlist()->indexPathForRowAtPoint(inTable);
  const int r = ip.row - 2;
  TAnswerItem item;
  if (HasBest() && r == 0)
    m_pQuestionDetail->GetHasFlagAnswerItem(item);
  else if (!m_pQuestionDetail || !m_pQuestionDetail->GetItem(TagIndex(sender.tag()), item))
    return;
  if (!item.pic_url.empty()) ShowImageView(item.pic_url, item.thumburl);
}

void QXQuestionDetailView::ShowImageView(const std::string& url, const std::string& thumbURL) {
  // The nearest ancestor view with a controller presents the viewer; without one, nothing opens.
  for (View* v = superview(); v; v = v->superview()) {
    if (ViewController* host = v->viewController()) {
      auto viewer = ViewController::make<QXImageDetailViewControl>();
      viewer->setIsURL(true);
      viewer->setQXImageURL(url, thumbURL);
      host->presentViewController(viewer, true);
      return;
    }
  }
}

void QXQuestionDetailView::ShowImageView() {
  for (View* v = superview(); v; v = v->superview()) {
    if (ViewController* host = v->viewController()) {
      auto viewer = ViewController::make<QXImageDetailViewControl>();
      viewer->setIsURL(false);
      viewer->setImage(composerImage_);
      // Makes this view the viewer's opener; the screen observes the delete notice for this view
      // alone, so another screen's viewer can't remove the composer's picture.
      viewer->setDeleteOpener(this);
      host->presentViewController(viewer, true);
      return;
    }
  }
}

void QXQuestionDetailView::didSelectButtonControl(AKButton& button, const Touch&) {
  // The button still holds the state before the tap, so the view flips it and writes it back.
  // isOpen_ has to change before the reload, since the row's height and the composer's visibility
  // are read from it.
  isOpen_ = !button.isOpen();
  button.setIsOpen(isOpen_);
  if (shadeView_) shadeView_->setHidden(!isOpen_);
  tableviewlist()->reloadData();
  // Asked for after the reload, which is what unhides the composer. On the first opening
  // textanswer_ may not exist yet, hence the check.
  if (isOpen_ && textanswer_) textanswer_->becomeFirstResponder();
}
