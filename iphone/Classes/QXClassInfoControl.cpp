// Most parts of the view are made on the first build and only get new frames and texts on the
// later ones; the title and the mark are made anew each time, and the scroll view takes all
// of them again in one back-to-front order. Every reply replaces `item`, so whatever leaves
// this view (the comment screen, a router) gets a copy of its own, never `item` itself.
#include "iphone/Classes/QXClassInfoControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "iphone/Classes/Common/QXImage.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXClassInfoCell.h"
#include "iphone/Classes/QXClassTableViewCell.h"
#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Classes/QXMarkViewController.h"
#include "iphone/Classes/QXNavgateItem.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/color.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"

using namespace qx::ui;

namespace {

Color ClassInfoGrey(int n) { return Color::rgb255(n, n, n); }
const Color kTabRed = Color::rgb255(200, 20, 46);

// An image's height in points, or `fallback` when the bundle lacks it.
double ImageHeight(const char* name, double fallback) {
  ImagePtr image = Image::named(name);
  return image ? image->size().height : fallback;
}

}  // namespace

// The loader's user data is the view, set in the constructor. A finished download does not carry
// the picture itself: refreshCourseInfo asks the loader again and now finds the file. Other
// results leave the picture shown so far.
void QXClassInfoGetImageListener::OnFinish(void* userData, int result, int) {
  if (result != RESULT_OK && result != RESULT_EMPTY) return;
  if (auto* view = static_cast<QXClassInfoControl*>(userData)) view->refreshCourseInfo();
}

// Makes only the thumbnail loader, with its listener and the way back to this view. The subviews
// wait for the first courseInit, so the methods that touch them check for null.
QXClassInfoControl::QXClassInfoControl(const Rect& frame) : View(frame) {
  setBackgroundColor(ClassInfoGrey(236));
  m_pWebImage = std::make_unique<QXWebImage>(&m_pGetImageListener);
  m_pWebImage->SetUserData(this);
}

QXClassInfoControl::~QXClassInfoControl() {
  // The handler and loader go before the listeners they point to (declaration order), and
  // the table forgets us before we stop being its source.
  if (TableViewList) {
    TableViewList->setDataSource(nullptr);
    TableViewList->setDelegate(nullptr);
  }
}

// Starts afresh with a new course model for the given id; null gives an empty id. Call it before
// updateview or GetCourseList, since without a model no request is made. Nothing on screen changes
// until the next courseInit.
void QXClassInfoControl::setInfo(const TBrowserItem* info) {
  m_CourseInfo = std::make_unique<QXCourseInfo>();
  setid = info ? info->id : "";
  m_CourseInfo->SetListener(&m_pUpdateDataListener, nullptr);
  m_CourseInfo->SetUserData(this);
}

// Builds the view at once from what the model holds, then asks for the course; the reply comes to
// OnCourseFinish, which builds it again.
void QXClassInfoControl::updateview() {
  courseInit();
  GetCourseList();
}

void QXClassInfoControl::GetCourseList() {
  if (!m_CourseInfo) return;
  tool::ShowActivityIndicator(this);
  // A request that does not start takes its indicator down here; for one that does, OnCourseFinish
  // takes it down.
  if (!m_CourseInfo->RequestCourseAndClass(setid.c_str())) tool::DisimissActivityIndicator();
}

// Takes the indicator down first, so that success and failure both clear it. An error is shown and
// the view keeps its former content. Otherwise courseInit must run before loadTableList, because
// it makes the table and sets the top that the row sizing starts from.
void QXClassInfoControl::OnCourseFinish(int result) {
  tool::DisimissActivityIndicator();
  if (result != RESULT_OK && result != RESULT_EMPTY) {
    tool::ShowError(result);
    return;
  }
  courseInit();
  loadTableList();
  // Last: the detail screen may leave on this notice.
  qx::NotificationCenter::Default().Post(kRefreshNotice, this, {{kResultKey, std::to_string(result)}});
}

std::shared_ptr<Label> QXClassInfoControl::GetLabel(const std::string& text, const Color& color,
                                                    double fontsize) {
  auto label = View::make<Label>();
  label->setBackgroundColor(Color::clear());
  label->setTextAlignment(TextAlignment::Left);
  label->setFont(Font::systemFont(fontsize));
  label->setTextColor(color);
  label->setText(text);
  // The counters' frames were made for the phone's fonts, in which a line is lower than in
  // ours: the tab strip just below would cut the figures.
  label->setShrinksToFitHeight(true);
  label->setMinimumScaleFactor(0.75);
  return label;
}

// Makes or updates the whole view from the model. It runs on updateview and again on each good
// reply, so anything made under a null check must get its changing frame and text outside that
// check. Without a model the item is a blank one.
void QXClassInfoControl::courseInit() {
  const double W = tool::screenWidth();
  const double H = tool::screenHeight();
  auto fresh = std::make_unique<TClassItem>();
  if (m_CourseInfo) m_CourseInfo->GetClassItem(*fresh);
  fresh->Refresh();
  // The former item is freed here, so a pointer to it must not be kept across a reply.
  item = std::move(fresh);

  // Thumbnail.
  if (!sImage) sImage = View::make<ImageView>();
  sImage->setFrame(Rect(15, 15, 80, 60));
  // Has to follow the replacement of the item, whose thumbnail address it reads.
  refreshCourseInfo();

  // Title, made anew.
  lbclassName = View::make<Label>(Rect(107, 5, W - 156.5, 40));
  lbclassName->setFont(Font::systemFont(15));
  lbclassName->setNumberOfLines(2);
  lbclassName->setLineBreakMode(LineBreakMode::TruncateTail);
  lbclassName->setBackgroundColor(Color::clear());
  lbclassName->setText(item->title);

  BuildMark();

  // Counters on the line y 60.
  if (!lblviewtl) {
    lblviewtl = GetLabel(qx::LocalizedString("browsecount"), ClassInfoGrey(167), 14);
    lblview = GetLabel("", ClassInfoGrey(167), 14);
    lblcredittl = GetLabel(qx::LocalizedString("credit"), ClassInfoGrey(167), 14);
    lblcredit = GetLabel("", ClassInfoGrey(167), 14);
  }
  lblviewtl->setFrame(Rect(107, 60, 50, 15));
  lblview->setFrame(Rect(147, 60, 50, 15));
  lblview->setText(std::to_string(item->vc));
  lblcredittl->setFrame(Rect(187, 60, 40, 15));
  lblcredit->setFrame(Rect(222, 60, 30, 15));
  lblcredit->setText(item->credit);
  // An empty credit and exactly "0" both hide the caption along with its figure; other texts, such
  // as "5", are shown.
  const bool noCredit = item->credit[0] == '\0' || std::strcmp(item->credit, "0") == 0;
  lblcredittl->setHidden(noCredit);
  lblcredit->setHidden(noCredit);

  // Like button and count; the detail screen gives the button its action.
  if (!btnlike) {
    btnlike = View::make<ComplexButton>();
    btnlike->setImage(Image::named("courselike_n.png"), StateNormal);
    btnlike->setImage(Image::named("courselike_s.png"), StateHighlighted);
    btnlike->setImage(Image::named("courselike_s.png"), StateSelected);
    btnlike->setBackgroundImage(Image::named("courselike_s.png"), StateDisabled);
    btnlike->setAdjustsImageWhenHighlighted(false);
    lbllike = GetLabel("", ClassInfoGrey(167), 14);
    lbllike->setTextAlignment(TextAlignment::Center);
  }
  btnlike->setFrame(Rect(W - 50.5, 28, 55, 55));
  lbllike->setFrame(Rect(W - 48, 63, 50, 15));
  lbllike->setText(std::to_string(item->pv));

  // Separator and tab strip.
  if (!lblsep) lblsep = View::make<ImageView>(Image::named("sep"));
  // A missing picture counts as height 0, so the separator's bottom is then 75; one 2 points high
  // would put it at 77. The lower backdrop starts at this line too.
  const double sepBottom = 75 + ImageHeight("sep", 0);
  lblsep->setFrame(Rect(0, 75, W, sepBottom - 75));
  const double stripH = ImageHeight("comm_tab_background", 37);
  if (!tabStrip) {
    tabStrip = View::make<View>();
    auto back = View::make<ImageView>(Image::named("comm_tab_background"));
    back->setFrame(Rect(0, 0, W, stripH));
    tabStrip->addSubview(back);
    selview = View::make<ImageView>(Image::named("red_line_and_shadow"));
    // The marker's tag holds the chosen tab: 0 for the coursewares, 2 for the introduction.
    // gotoselect compares against it and each rebuild places the marker by it, so a reply does not
    // throw the user back to the first tab.
    selview->setTag(0);
    firbtn = View::make<Button>(Rect(), ButtonType::Custom);
    firbtn->setTag(0);
    firbtn->setTitle("课件", StateNormal);
    firbtn->setTitleColor(kTabRed, StateNormal);
    thrbtn = View::make<Button>(Rect(), ButtonType::Custom);
    thrbtn->setTag(2);
    thrbtn->setTitle("简介", StateNormal);
    thrbtn->setTitleColor(ClassInfoGrey(119), StateNormal);
    for (Button* b : {firbtn.get(), thrbtn.get()}) {
      b->titleLabel()->setFont(Font::systemFont(16));
      b->setTitleColor(Color::lightGray(), StateHighlighted);
      b->addTarget(this, TouchUpInside, [this](Control& sender) { gotoselect(sender); });
    }
    tabStrip->addSubview(selview);
    tabStrip->addSubview(firbtn);
    tabStrip->addSubview(thrbtn);
  }
  tabStrip->setFrame(Rect(0, 85, W, stripH));
  selview->setFrame(Rect(selview->tag() == 0 ? 0 : W / 2, 0, W / 2, stripH));
  firbtn->setFrame(Rect(0, 0, W / 2, stripH));
  thrbtn->setFrame(Rect(W / 2, 0, W / 2, stripH));

  // The rows start under the strip: at the separator's bottom they would lie behind it.
  const double listTop = tabStrip->frame().maxY() + 7.5;
  if (!TableViewList) {
    TableViewList = View::make<QXTableView>(Rect(0, listTop, W, H));
    // The table does not scroll by itself: setViewsFrame makes it as tall as all its rows and the
    // outer scroll view moves everything together.
    TableViewList->setScrollEnabled(false);
    TableViewList->setSeparatorStyle(TableViewSeparatorStyle::None);
    TableViewList->setBackgroundColor(ClassInfoGrey(236));
    introductionView = View::make<TextView>();
    introductionView->setEditable(false);
    introductionView->setFont(Font::systemFont(16));
    introductionView->setBackgroundColor(ClassInfoGrey(236));
    introductionView->setHidden(true);
  }
  // Only the top and width are set anew; the height stays as setViewsFrame last left it, or the
  // screen's height before that.
  Rect listFrame = TableViewList->frame();
  TableViewList->setFrame(Rect(0, listTop, W, listFrame.height()));
  introductionView->setFrame(Rect(16, listTop, W - 32, H - 220));
  introductionView->setText(item->description);

  if (!scrollView) {
    scrollView = View::make<ScrollView>(bounds());
    scrollView->setScrollEnabled(true);
    scrollView->setShowsVerticalScrollIndicator(false);
    scrollView->setClipsToBounds(true);
    addSubview(scrollView);
    downPartView = View::make<View>();
    downPartView->setBackgroundColor(ClassInfoGrey(242));
    headerBackdrop = View::make<View>();
    headerBackdrop->setBackgroundColor(Color::whiteColor());
  }
  downPartView->setFrame(Rect(0, sepBottom, W, H - sepBottom));
  // Reaches from 150 above the content down to y 80, so pulling the page down past its top still
  // shows white behind the header.
  headerBackdrop->setFrame(Rect(0, -150, W, 230));
  // Emptying the scroll view also drops the former title and mark, which would otherwise stay
  // under the new ones.
  scrollView->removeAllSubviews();
  // Later entries lie in front: the two backdrops come first, the tab strip last. A new part of
  // the view must be added to this list or it vanishes on the next build.
  for (const ViewPtr& v : std::initializer_list<ViewPtr>{
           downPartView, headerBackdrop, sImage, lblviewtl, lblview, lbllike, lblsep, TableViewList,
           introductionView, lbclassName, lblcredittl, lblcredit, btnlike, btnMark, tabStrip})
    scrollView->addSubview(v);
}

// Makes the mark button for the current item. Id 0 means no mark and leaves a hidden button, so
// btnMark is never null after a build. A cached picture is shown at once, otherwise it is fetched;
// the button gets its tap action only together with its picture.
void QXClassInfoControl::BuildMark() {
  const double W = tool::screenWidth();
  btnMark = View::make<Button>(Rect(W - 36.5, 0, 29, 29), ButtonType::Custom);
  btnMark->setBackgroundColor(Color::clear());
  btnMark->titleLabel()->setFont(Font::systemFont(15));
  // Cleared before the early return, so a course without a mark does not keep the former one's
  // address.
  markPicUrl_.clear();
  const int markId = QXClassTableViewCell::MarkId(item->markid);
  if (markId == 0) {
    btnMark->setHidden(true);
    return;
  }
  btnMark->setTag(markId);
  btnMark->setTitle(QXClassTableViewCell::MarkText(item->markcontent), StateNormal);
  markPicUrl_ = item->markpicurl;
  if (ImagePtr cached = QXImageLoader::Shared().CachedImage(markPicUrl_)) {
    ShowMarkPicture(cached);
    return;
  }
  if (markPicUrl_.empty()) return;
  // The button may be replaced before the picture comes: only the one that asked takes it.
  std::weak_ptr<View> weakSelf = weak_from_this();
  std::weak_ptr<Button> weakButton = btnMark;
  std::string asked = markPicUrl_;
  QXImageLoader::Shared().Download(asked, [weakSelf, weakButton, asked](ImagePtr image) {
    auto self = std::static_pointer_cast<QXClassInfoControl>(weakSelf.lock());
    auto button = weakButton.lock();
    // Each rebuild makes another button, so a picture asked for by an earlier build fails the
    // button check and is dropped, as is a null image or one that comes after the view is gone.
    if (!self || !button || !image || self->btnMark != button || self->markPicUrl_ != asked) return;
    self->ShowMarkPicture(image);
  });
}

void QXClassInfoControl::ShowMarkPicture(const ImagePtr& image) {
  btnMark->setHidden(false);
  btnMark->setBackgroundImage(image, StateNormal);
  btnMark->setBackgroundImage(image, StateHighlighted);
  // The old action goes first, so showing a picture twice on the same button still opens one
  // screen per tap.
  btnMark->removeTarget(this);
  btnMark->addTarget(this, TouchUpInside, [this](Control& sender) { searchByMarkid(sender); });
}

// Shows the thumbnail if the loader already has its file, else the "rvq" picture. When a download
// ends, the listener calls this again and the real picture takes its place. Before the first build
// there is no image view and it does nothing.
void QXClassInfoControl::refreshCourseInfo() {
  if (!sImage) return;
  ImagePtr image;
  if (item && item->thumbs[0] && m_pWebImage->GetFromUrl(0, item->thumbs))
    if (const char* path = m_pWebImage->GetFilePath(item->thumbs))
      image = QXImage::imageWithContentsOfResolutionIndependentFile(path);
  // Also covers a file that was found but could not be read as a picture, or that has no size.
  if (!image || image->size().width <= 0 || image->size().height <= 0) image = Image::named("rvq");
  sImage->setImage(image);
}

void QXClassInfoControl::reloadItem() {
  if (item) item->Refresh();
}

// Sizes the table before reloading it, so the rows are laid out in their full height. The view
// becomes the table's source only here, not when the table is made.
void QXClassInfoControl::loadTableList() {
  setViewsFrame();
  if (!TableViewList) return;
  TableViewList->setDelegate(this);
  TableViewList->setDataSource(this);
  TableViewList->reloadData();
}

void QXClassInfoControl::setViewsFrame() {
  if (!TableViewList || !m_CourseInfo) return;
  const int n = m_CourseInfo->CoursewareCount();
  // With no rows the table's frame and the content size stay as they were.
  if (n < 1) return;
  const double rows = n * kRowHeight;
  Rect f = TableViewList->frame();
  TableViewList->setFrame(Rect(f.x(), f.y(), f.width(), rows));
  // The content ends 44 points below the last row but is never shorter than the scroll view. With
  // the list at 129.5 and a scroll view 400 high, rows of 180 in all need 353.5 and get 400; rows
  // of 360 get 533.5.
  scrollView->setContentSize(Size(f.width(), std::max(scrollView->bounds().height(), f.y() + rows + 44)));
  scrollView->setScrollEnabled(true);
}

// Both tab buttons come here and are told apart by their tags; a tap on the tab already chosen
// does nothing.
void QXClassInfoControl::gotoselect(Control& sender) {
  if (sender.tag() != selview->tag()) onselect(sender.tag());
}

void QXClassInfoControl::onselect(int tag) {
  if (tag < 0 || tag > 2 || !selview) return;
  const double half = bounds().width() / 2;
  // The tag changes at once, ahead of the animation, so a second tap or a rebuild during the 0.3
  // seconds already sees the new tab.
  selview->setTag(tag);
  std::weak_ptr<ImageView> marker = selview;
  // The block holds the marker weakly and has its own copies of the tag and width, so it does not
  // depend on this view still being there.
  View::animate(0.3, [marker, tag, half] {
    if (auto m = marker.lock()) {
      Rect f = m->frame();
      m->setFrame(Rect(tag == 0 ? 0 : half, f.y(), f.width(), f.height()));
    }
  });
  const bool wares = tag == 0;
  firbtn->setTitleColor(wares ? kTabRed : ClassInfoGrey(119), StateNormal);
  thrbtn->setTitleColor(wares ? ClassInfoGrey(119) : kTabRed, StateNormal);
  TableViewList->setHidden(!wares);
  introductionView->setHidden(wares);
}

// Climbs from this view through its superviews to the nearest one that belongs to a controller.
// The result is null while the view is on no screen, so callers must check it; they look it up at
// each tap and do not store it.
ViewController* QXClassInfoControl::OwnerController() const {
  for (const View* v = this; v; v = v->superview())
    if (ViewController* vc = v->viewController()) return vc;
  return nullptr;
}

// Finds the row from the tapped button: climbs to the enclosing cell and asks the table for its
// index path. The row is looked up at tap time because a reused cell's button may serve another
// row by then.
void QXClassInfoControl::clickCellButton(Control& sender) {
  View* v = &sender;
  while (v && !dynamic_cast<TableViewCell*>(v)) v = v->superview();
  if (!v || !TableViewList || !m_CourseInfo) return;
  IndexPath ip = TableViewList->indexPathForCell(static_cast<TableViewCell*>(v));
  TCoursewareItem ware;
  // A negative row means the table no longer shows the cell; the model may also have no courseware
  // at that row. Either way the tap is ignored.
  if (ip.row < 0 || !m_CourseInfo->GetCourseware(ip.row, ware)) return;
  // A reply may leave a courseware's flag out: it is listed under its course's.
  if (!ware.flag[0] && item) std::snprintf(ware.flag, sizeof ware.flag, "%s", item->flag);
  ViewController* owner = OwnerController();
  if (!owner) return;
  QXNavgateItem router;
  router.NavgateItem(owner, &ware);
}

// Opens the screen of the current item's mark. The title and id are read from the item, not from
// the button, and must be set before the push.
void QXClassInfoControl::searchByMarkid(Control&) {
  ViewController* owner = OwnerController();
  if (!owner || !item || !owner->navigationController()) return;
  auto marks = ViewController::make<QXMarkViewController>();
  marks->setHidesBottomBarWhenPushed(true);
  marks->setTitle(item->markcontent);
  marks->setMarkID(item->markid);
  owner->navigationController()->pushViewController(marks, true);
}

// Adds the course to the favourites or takes it out, and returns whether it is among them
// afterwards. Hence a failed removal returns true and a failed addition false.
bool QXClassInfoControl::gotoFavorite() {
  if (!item) return false;
  QXFavorites* favorites = QXFavorites::GetInstance();
  const int index = favorites->IsAdded(item->flag, item->id);
  // Index 0 is a valid place in the list, so only a negative one means "not there".
  if (index < 0) {
    const int added = favorites->AddFavorite(*item);
    // The result 1 means newly added and 2 already there; both count as a favourite and differ
    // only in the alert.
    tool::ShowAlert(qx::LocalizedString(added == 1   ? "favoritesuccess"
                                        : added == 2 ? "favoritehave"
                                                     : "favoritefail"));
    return added == 1 || added == 2;
  }
  if (favorites->RemoveItem(index)) {
    tool::ShowAlert(qx::LocalizedString("removefavorite_success"));
    return false;
  }
  tool::ShowAlert(qx::LocalizedString("removefavorite_fail"));
  return true;
}

// The course's own flag decides first: one that may not be downloaded gets an alert and never
// reaches the download list.
void QXClassInfoControl::gotoDown() {
  if (!item || !m_CourseInfo) return;
  if (!item->enabledownload) {
    tool::ShowAlert(qx::LocalizedString("cousenotsupportdownload"));
    return;
  }
  // Zero counts as accepted; the start is announced only for results from 0 up.
  if (QXCourseDownload::GetInstance()->Append(*m_CourseInfo) >= 0)
    tool::ShowAlert(qx::LocalizedString("havestartdownload"));
}

// Needs an item and a navigation controller, else it does nothing. The comment screen gets its
// course, title and the stored "CommentReplyAdd" setting before it is pushed.
void QXClassInfoControl::gotoComment() {
  ViewController* owner = OwnerController();
  if (!item || !owner || !owner->navigationController()) return;
  auto comments = ViewController::make<QXInfoCommentControl>();
  comments->setCourseID(item->id, "course");
  comments->setBrowserItem(item.get());  // the screen keeps a copy; `item` goes on the next reply
  comments->setTitle(item->title);
  qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");
  owner->navigationController()->pushViewController(comments, true);
}

// Must agree with the count used in setViewsFrame, which gives the table exactly this many row
// heights.
int QXClassInfoControl::numberOfRowsInSection(TableView&, int) {
  return m_CourseInfo ? m_CourseInfo->CoursewareCount() : 0;
}

double QXClassInfoControl::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

// Fills a reused or new cell for the row. A dequeued cell of another type counts as none, because
// the code below needs the row's own button.
TableViewCellPtr QXClassInfoControl::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<QXClassInfoCell>(tv.dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) cell = View::make<QXClassInfoCell>(kCellIdentifier);
  TCoursewareItem ware;
  if (m_CourseInfo && m_CourseInfo->GetCourseware(ip.row, ware)) cell->setcellinfo(&ware);
  cell->backgroundBtn->setBackgroundImage(Image::named("classinfocell_bg_n"), StateNormal);
  cell->backgroundBtn->setBackgroundImage(Image::named("classinfocell_bg_p"), StateHighlighted);
  // A reused cell still carries the action from its former row; without this removal one tap would
  // call clickCellButton several times.
  cell->backgroundBtn->removeTarget(this);
  cell->backgroundBtn->addTarget(this, TouchUpInside, [this](Control& sender) { clickCellButton(sender); });
  cell->setBackgroundColor(ClassInfoGrey(236));
  cell->contentView()->setBackgroundColor(ClassInfoGrey(236));
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  cell->setAccessoryType(TableViewCellAccessory::None);
  return cell;
}
