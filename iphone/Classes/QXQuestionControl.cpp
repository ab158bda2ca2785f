// The ask screen. Mentions are tracked as UTF-16 ranges of the question and moved by every
// edit that passes the change hook; whatever still escapes that (a mention added while the
// question showed its placeholder, whose text the next edit clears) is caught by checking each
// range against the text before it is read. Every picked picture goes to a file of its own, so
// a queued question never sends a picture that a later pick wrote; the job holds the whole
// draft until its result, and a failure hands the draft to the next ask screen.
#include "iphone/Classes/QXQuestionControl.h"
#include "iphone/Classes/QXCachePicture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "iphone/Classes/CheckBoxButton.h"
#include "iphone/Classes/Common/QXTextView.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/GlobalAlertCenter.h"
#include "iphone/Classes/ImageRightButton.h"
#include "iphone/Classes/QXAddressControl.h"
#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXImagePreviewView.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/account/qxfileinfo.h"
#include "libs/business_model/account/qxfileupload.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/textrange.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Replaces the first "%d", or the first "%@" when there is no "%d"; both are two bytes long, hence
// the fixed length in replace. "超出%d个字" with 3 gives "超出3个字", and a format with neither mark comes
// back unchanged.
std::string FormatNumber(const std::string& format, long n) {
  std::string out = format;
  size_t at = out.find("%d");
  if (at == std::string::npos) at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
  return out;
}

Color AskGrey(int n) { return Color::rgb255(n, n, n); }
Color MentionBlue() { return Color::rgb255(27, 109, 179); }

double AskNominalWidth() { return Device::isPad() ? 1024 : 320; }
double AskNominalHeight() { return Device::isPad() ? 768 : Screen::bounds().height(); }

// White space and line ends at both ends, the wide CJK space and the no-break space included.
bool BlankText(const std::string& s) {
  // The last two entries are the UTF-8 bytes of U+3000 (three bytes) and U+00A0 (two), so the scan
  // advances by the length of the entry that matched, not by one byte. An empty string never
  // enters the loop and counts as blank.
  static const char* const kSpaces[] = {" ", "\t", "\r", "\n", "\v", "\f", "\xE3\x80\x80", "\xC2\xA0"};
  size_t i = 0;
  while (i < s.size()) {
    bool matched = false;
    for (const char* sp : kSpaces) {
      const size_t n = std::strlen(sp);
      if (s.compare(i, n, sp) == 0) {
        i += n;
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

// Mentions are stored in UTF-16 units while the string is UTF-8, so both ends are converted to
// byte offsets first. In "你好@Li" the range at 2 with length 3 becomes bytes 6 to 9, which is
// "@Li". The caller checks that the range ends inside the text.
std::string Utf16Slice(const std::string& s, TextRange r) {
  const size_t from = Utf8OffsetOfUtf16(s, r.location);
  return s.substr(from, Utf8OffsetOfUtf16(s, r.end()) - from);
}

// An empty path means no picture and does nothing. A file that is already gone counts as removed;
// other failures are only logged, so callers can forget the path either way.
void RemoveDraftPicture(const std::string& path) {
  if (!path.empty() && unlink(path.c_str()) != 0 && errno != ENOENT)
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s", "imagepath delete error!");
}

// One queue for the whole process, since a draft has to outlive the screen that wrote it. It is
// allocated once and never destroyed, so an upload that ends during shutdown still finds it valid.
std::deque<std::unique_ptr<QXQuestionDraft>>& Drafts() {
  static auto* drafts = new std::deque<std::unique_ptr<QXQuestionDraft>>;
  return *drafts;
}

}  // namespace

// ---- Listeners.

void QXQCategoryUpdateDataListener::OnUpdateDataProgress(void*, int) {}

// An empty tree is handled like a loaded one, so the list simply gets no rows. The user data is
// the screen itself; its destructor sets it to null, which the check below covers.
void QXQCategoryUpdateDataListener::OnUpdateDataFinish(void* userData, int result) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "qa category result %d", result);
  auto* screen = static_cast<QXQuestionControl*>(userData);
  if (!screen) return;
  if (result == RESULT_OK || result == RESULT_EMPTY) screen->loadTableList();
  else screen->ShowCategoryError(result);
}

// One listener serves all uploads because a job can end after its screen has been popped. It holds
// nothing about a question; that comes with the job as user data.
QXQuestionUploadListener* QXQuestionUploadListener::Shared() {
  static QXQuestionUploadListener* shared = new QXQuestionUploadListener;
  return shared;
}

// Takes ownership of the draft that commitquestion released, so it must run once per job. The
// result is reported even without a draft. On success the picture file has done its work and is
// deleted; on failure the file stays, because the kept draft still names it.
void QXQuestionUploadListener::OnRequestFinish(void* userData, int result) {
  std::unique_ptr<QXQuestionDraft> draft(static_cast<QXQuestionDraft*>(userData));
  GlobalAlertCenter::sharedAlertCenter()->Report("askquestion", result);
  if (!draft) return;
  if (result == RESULT_OK) RemoveDraftPicture(draft->picture);
  else QXQuestionControl::KeepDraft(std::move(draft));
}

// ---- Drafts of failed uploads.

size_t QXQuestionControl::WaitingDrafts() { return Drafts().size(); }

// The files go first, because after the clear nothing would know their paths.
void QXQuestionControl::ClearWaitingDrafts() {
  for (auto& d : Drafts()) RemoveDraftPicture(d->picture);
  Drafts().clear();
}

// Adds at the back. commitquestion relies on this to find the draft that was just refused, while
// viewDidLoad takes the oldest from the front.
void QXQuestionControl::KeepDraft(std::unique_ptr<QXQuestionDraft> draft) {
  if (draft) Drafts().push_back(std::move(draft));
}

// ---- Life.

QXQuestionControl::QXQuestionControl() {
  // Made here, ahead of the form, and hidden. buildForm only puts it into the view tree, and
  // openCreditView fills it the first time it is opened.
  creditView_ = View::make<View>(Rect(0, 235, AskNominalWidth(), 330));
  creditView_->setBackgroundColor(Color::whiteColor());
  creditView_->setHidden(true);
}

QXQuestionControl::~QXQuestionControl() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  // The category tree outlives this screen and holds plain pointers to it and to the listener it
  // owns. Without this detaching, a late answer would reach freed memory.
  if (m_pQcategory) {
    m_pQcategory->CancelUpdate();
    m_pQcategory->SetUserData(nullptr);
    m_pQcategory->SetListener(nullptr);
  }
  // These views are held by shared pointers and may live longer than the screen, so their pointers
  // back to it are cleared.
  if (textquestion_) textquestion_->setTextViewDelegate(nullptr);
  if (categoryList_) {
    categoryList_->setDataSource(nullptr);
    categoryList_->setDelegate(nullptr);
  }
  // A picture never queued is nobody's.
  RemoveDraftPicture(imagepath_);
}

void QXQuestionControl::viewDidLoad() {
  QXViewController::viewDidLoad();
  if (titleLabel) titleLabel->setText(qx::LocalizedString("askquestion"));
  setTitle(qx::LocalizedString("askquestion"));
  buildForm();
  // The notice goes through a shared centre, so the object is compared: a delete meant for one ask
  // screen must not drop the picture of another.
  qx::NotificationCenter::Default().AddObserver(this, QXImagePreviewView::kDeleteNotice,
                                                [this](const qx::Notification& n) {
                                                  if (n.object == this) ImageDelect();
                                                });
  // Runs after buildForm because restoreDraft writes into its views. Each new screen takes one
  // draft, the oldest; with two waiting, the second stays for the next ask screen.
  if (!Drafts().empty()) {
    std::unique_ptr<QXQuestionDraft> draft = std::move(Drafts().front());
    Drafts().pop_front();
    restoreDraft(*draft);
  }
}

void QXQuestionControl::viewWillDisappear(bool animated) {
  QXViewController::viewWillDisappear(animated);
  if (textquestion_) textquestion_->resignFirstResponder();
}

void QXQuestionControl::buildForm() {
  const double W = AskNominalWidth(), H = AskNominalHeight();
  View* root = view();

  background_ = View::make<View>(Rect(0, 0, W, H - 20));
  background_->setBackgroundColor(AskGrey(240));
  background_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
    endQuestionEditing();
  }));
  root->addSubview(background_);

  categoryBar_ = View::make<View>(Rect(10, 12, W - 20, 44));
  categoryBar_->setBackgroundColor(Color::whiteColor());
  categoryBar_->setCornerRadius(5);
  categoryBar_->setBorderWidth(0.5);
  categoryBar_->setBorderColor(AskGrey(200));
  categoryButton_ = View::make<ImageRightButton>(Rect(0, 0, W - 20, 44));
  categoryButton_->setTitle(qx::LocalizedString("selqcategory"), StateNormal);
  categoryButton_->setTitleColor(Color::black(), StateNormal);
  categoryButton_->titleLabel()->setFont(Font::systemFont(15));
  categoryButton_->setImage(Image::named("list_ico_d"), StateNormal);
  categoryButton_->addAction(TouchUpInside, [this](Control&) { gotoqcategory(); });
  categoryBar_->addSubview(categoryButton_);
  root->addSubview(categoryBar_);

  questionBox_ = View::make<View>(Rect(10, 68, W - 20, 115));
  questionBox_->setBackgroundColor(Color::whiteColor());
  questionBox_->setCornerRadius(5);
  questionBox_->setBorderWidth(0.5);
  questionBox_->setBorderColor(AskGrey(200));
  root->addSubview(questionBox_);
  const Rect box = questionBox_->frame();

  // Lies over questionBox_ as a sibling, not inside it, so moving or hiding the box does not
  // affect the text; setFormHidden has to list both.
  textquestion_ = View::make<QXTextView>(Rect(10, 68, W - 20, 90));
  textquestion_->setFont(Font::systemFont(12));
  textquestion_->setBackgroundColor(Color::clear());
  textquestion_->setKeyboardType(KeyboardType::Default);
  textquestion_->setReturnKeyType(ReturnKeyType::Done);
  textquestion_->setTextViewDelegate(this);
  // The tag records what the text stands for: 0 is a fresh field, 1 a field left empty after
  // editing, 2 real input. With 1, the next edit clears the text and commitquestion refuses to
  // send it.
  textquestion_->setTag(0);
  root->addSubview(textquestion_);

  words_Num_ = View::make<Label>(Rect(textquestion_->frame().maxX() - 130, box.maxY() - 28, 125, 25));
  words_Num_->setBackgroundColor(Color::clear());
  words_Num_->setFont(Font::systemFont(12));
  words_Num_->setTextColor(AskGrey(167));
  words_Num_->setTextAlignment(TextAlignment::Right);
  words_Num_->setText(qx::LocalizedString("cincount"));
  root->addSubview(words_Num_);

  thumbnail_ = View::make<ImageView>(Rect(box.minX() + 10, box.maxY() - 40, 35, 35));
  thumbnail_->setContentMode(ContentMode::ScaleAspectFit);
  thumbnail_->setCornerRadius(4);
  thumbnail_->setClipsToBounds(true);
  thumbnail_->setHidden(true);
  thumbnail_->setUserInteractionEnabled(true);
  thumbnail_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
    ShowImageView();
  }));
  root->addSubview(thumbnail_);

  pictureButton_ = std::make_shared<Button>(Rect(10, 195, 37, 37), ButtonType::Custom);
  pictureButton_->setImage(Image::named("photo_normal"), StateNormal);
  pictureButton_->addAction(TouchUpInside, [this](Control&) { uploadimage(); });
  root->addSubview(pictureButton_);

  const Rect pb = pictureButton_->frame();
  anonymity_btn_ = View::make<CheckBoxButton>(Rect(pb.maxX() + 10, pb.minY() + 5, 80, 27));
  anonymity_btn_->setCheckType(1);
  anonymity_btn_->setCheck(false);
  anonymity_btn_->setTitle("匿名");
  anonymity_btn_->setColor(AskGrey(100));
  root->addSubview(anonymity_btn_);

  // The tag given here is the one segselected switches on: 1 opens the expert picker, 2 toggles
  // the points panel. Changing a tag means changing both places.
  auto barButton = [this, root](Rect r, const char* normal, const char* pressed, const char* key, int tag) {
    auto b = std::make_shared<Button>(r, ButtonType::Custom);
    b->setBackgroundImage(Image::named(normal), StateNormal);
    b->setBackgroundImage(Image::named(pressed), StateHighlighted);
    b->setTitle(qx::LocalizedString(key), StateNormal);
    b->setTitleColor(Color::black(), StateNormal);
    b->titleLabel()->setFont(Font::systemFont(13));
    b->setTag(tag);
    b->addAction(TouchUpInside, [this, tag](Control&) { segselected(tag); });
    root->addSubview(b);
    return b;
  };
  expertsButton_ = barButton(Rect(152, 195, 80, 33), "teacher_n", "teacher_p", "askexperts", 1);
  offerButton_ = barButton(Rect(231, 195, 80, 33), "credit_n", "credit_p", "offerscore", 2);

  root->addSubview(creditView_);

  categoryList_ = View::make<QXTableView>(Rect(10, 56, W - 20, 300));
  categoryList_->setBackgroundColor(Color::whiteColor());
  categoryList_->setSeparatorStyle(TableViewSeparatorStyle::None);
  categoryList_->setDataSource(this);
  categoryList_->setDelegate(this);
  categoryList_->setHidden(true);
  root->addSubview(categoryList_);

  auto holder = View::make<View>(Rect(0, 0, 60, 44));
  submitButton_ = std::make_shared<Button>(Rect(15, 7, 45, 30), ButtonType::Custom);
  submitButton_->setTitle(qx::LocalizedString("submit"), StateNormal);
  submitButton_->setTitleColor(Color::red(), StateNormal);
  submitButton_->setTitleColor(Color::lightGray(), StateHighlighted);
  submitButton_->titleLabel()->setFont(Font::systemFont(15));
  submitButton_->addAction(TouchUpInside, [this](Control&) { commitquestion(); });
  holder->addSubview(submitButton_);
  rightButtton = submitButton_;
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(holder));

  fitQuestionHeight();
}

// Presents from the navigation controller when there is one, and from the screen itself otherwise,
// so the image picker and the viewer also work outside a navigation stack.
ViewController* QXQuestionControl::presenter() {
  if (NavigationController* nav = navigationController()) return nav;
  return this;
}

// ---- Category list.

void QXQuestionControl::gotoqcategory() {
  // The tree is shared and another screen may have put its own listener there, so each tap sets
  // both pointers again. It must happen before UpdateData, whose answer can arrive during the
  // call.
  if (!m_pUpdataDataListerner) m_pUpdataDataListerner = std::make_unique<QXQCategoryUpdateDataListener>();
  if (!m_pQcategory) m_pQcategory = QXQACategory::GetInstance();
  m_pQcategory->SetUserData(this);
  m_pQcategory->SetListener(m_pUpdataDataListerner.get());

  if (categoryList_->isHidden()) {
    textquestion_->resignFirstResponder();
    categoryList_->setHidden(false);
    setFormHidden(true);
    categoryButton_->setImage(Image::named("uparrow"), StateNormal);
    // The indicator stays while a request runs; the answer (even one given at once from the
    // tree in memory) removes it.
    tool::ShowActivityIndicatorAt(categoryList_.get(), Point(Device::isPad() ? 502 : 150, 80));
    // If the answer comes at once, loadTableList has already run when this returns. If not, the
    // reload shows no rows on a first opening, or those of the earlier answer once categoryLoaded_
    // is set.
    m_pQcategory->UpdateData();
    categoryList_->reloadData();
  } else {
    // Closing by hand gives up the request, so the indicator that its answer would have removed is
    // removed here.
    m_pQcategory->CancelUpdate();
    tool::DisimissActivityIndicator();
    closeCategoryList();
  }
}

void QXQuestionControl::closeCategoryList() {
  categoryList_->setHidden(true);
  categoryButton_->setImage(Image::named("list_ico_d"), StateNormal);
  setFormHidden(false);
}

// Hides the controls that the open list would cover and brings them back afterwards. The category
// bar is left out on purpose of use: tapping it again closes the list.
void QXQuestionControl::setFormHidden(bool hidden) {
  for (View* v : {static_cast<View*>(questionBox_.get()), static_cast<View*>(textquestion_.get()),
                  static_cast<View*>(words_Num_.get()), static_cast<View*>(expertsButton_.get()),
                  static_cast<View*>(offerButton_.get()), static_cast<View*>(pictureButton_.get())})
    v->setHidden(hidden);
  // Shown again only when a picture is attached; otherwise closing the list would reveal an empty
  // thumbnail.
  thumbnail_->setHidden(hidden || imagepath_.empty());
}

void QXQuestionControl::loadTableList() {
  tool::DisimissActivityIndicator();
  if (!m_pQcategory) m_pQcategory = QXQACategory::GetInstance();
  // Must be set before reloadData, because numberOfRowsInSection reports zero rows until then.
  categoryLoaded_ = true;
  const double rows = m_pQcategory->TopItemCount();
  // The list is as tall as its rows up to kCategoryListMax, beyond which it scrolls. The widths
  // 1004 and 300 are the nominal 1024 and 320 less 10 on each side, as in buildForm.
  categoryList_->setFrame(Rect(10, 56, Device::isPad() ? 1004 : 300, std::min(kCategoryRow * rows, kCategoryListMax)));
  categoryList_->reloadData();
}

// The list stays open with whatever rows it had; another tap on the category bar closes it and the
// tap after that asks again.
void QXQuestionControl::ShowCategoryError(int result) {
  tool::DisimissActivityIndicator();
  tool::ShowError(result);
}

int QXQuestionControl::numberOfRowsInSection(TableView&, int) {
  return m_pQcategory && categoryLoaded_ ? m_pQcategory->TopItemCount() : 0;
}

TableViewCellPtr QXQuestionControl::cellForRowAtIndexPath(TableView&, const IndexPath& ip) {
  auto cell = View::make<TableViewCell>(TableViewCellStyle::Default, "");
  const QXQACategoryItem* item = m_pQcategory ? m_pQcategory->GetTopItem(ip.row) : nullptr;
  cell->textLabel()->setText(item ? item->title : "");
  cell->textLabel()->setFont(Font::systemFont(15));
  cell->textLabel()->setTextAlignment(TextAlignment::Center);
  return cell;
}

double QXQuestionControl::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kCategoryRow; }

void QXQuestionControl::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
  const QXQACategoryItem* item = m_pQcategory ? m_pQcategory->GetTopItem(ip.row) : nullptr;
  // A row with no item leaves the earlier choice in place, though the list still closes. The id
  // and title are kept by the screen because submitting and drafts need them after the list is
  // gone.
  if (item) {
    categoryid_ = item->id;
    categorytitle_ = item->title;
    categoryButton_->setTitle(categorytitle_, StateNormal);
  }
  closeCategoryList();
  tv.reloadData();
  tv.deselectRowAtIndexPath(ip, false);
}

// ---- The question.

void QXQuestionControl::endQuestionEditing() {
  if (!textquestion_) return;
  textquestion_->resignFirstResponder();
  // Marks the field as empty so that the next tap resets colour and text. Real text keeps its tag
  // and colour.
  if (textquestion_->text().empty()) {
    textquestion_->setTextColor(Color::lightGray());
    textquestion_->setTag(1);
  }
}

bool QXQuestionControl::textViewShouldBeginEditing(TextView& tv) {
  creditView_->setHidden(true);
  if (tv.tag() == 1) {
    // The cast holds because textquestion_, a QXTextView, is the text view that buildForm gives
    // this delegate. The text is emptied before the mentions are checked, so their ranges all end
    // past it and are forgotten.
    static_cast<QXTextView&>(tv).setText("");
    tv.setTag(2);
    tv.setTextColor(Color::black());
    // Mentions added meanwhile went with the text.
    dropMentionsOutsideText();
    updateWordCount();
  }
  return true;
}

bool QXQuestionControl::shouldChangeTextInRange(TextView& tv, TextRange range, const std::string& text) {
  // The return key is labelled Done, so a lone line end closes the keyboard and is not inserted. A
  // pasted text that merely contains line ends does not match and goes in.
  if (text == "\n") {
    endQuestionEditing();
    (void)tv;
    return false;
  }
  if (text == "@") {
    // After the change lands, so the picked name follows the typed "@".
    std::weak_ptr<ViewController> alive = weak_from_this();
    // Only a weak pointer is posted, so a screen that is gone before the run loop gets there is
    // skipped, not kept alive or touched after release.
    qx::RunLoop::Main().Post([alive] {
      if (auto self = std::static_pointer_cast<QXQuestionControl>(alive.lock())) self->gotoexpertsControl();
    });
  }
  // The edit replaces len units at m by t units. Take a mention at 5 of length 3: deleting the
  // unit at 6 breaks it and it is forgotten, since 6 - 5 < 3. Typing at 8, just behind it, leaves
  // it alone, and inserting at 5 pushes it along whole.
  const size_t m = range.location, len = range.length, t = Utf16Length(text);
  for (auto it = expertsNameLocDict_.begin(); it != expertsNameLocDict_.end();) {
    const size_t p = it->second.location, k = it->second.length;
    bool forget = false;
    if (p < m) forget = m - p < k;  // the edit starts inside the mention, after its "@"
    else if (p == m) forget = len > 0;
    else if (p < m + len) forget = true;
    // The two maps share the expert id as key and are erased together; an id left in only one
    // would still be coloured, or be checked with no name to compare.
    if (forget) {
      expertsDict_.erase(it->first);
      it = expertsNameLocDict_.erase(it);
      continue;
    }
    // Mentions behind the edit shift by the change in length. Replacing two units at 1 by one unit
    // moves a mention from 5 to 5 + 1 - 2 = 4. Adding before subtracting keeps the unsigned value
    // from going below zero.
    if (p >= m + len || (p == m && len == 0)) it->second.location = p + t - len;
    ++it;
  }
  return true;
}

void QXQuestionControl::textViewDidChange(TextView& tv) {
  // Text can arrive while the field is still marked empty; without this, commitquestion would
  // refuse it as no input.
  if (tv.tag() == 1 && !tv.text().empty()) {
    tv.setTag(2);
    tv.setTextColor(Color::black());
  }
  updateWordCount();
  if (tv.hasMarkedText()) return;  // the colouring waits for the composed text
  // colourMentions sets the whole text again, which can move the caret, so the selection is saved
  // and put back around it.
  const TextRange sel = tv.selectedRange();
  colourMentions();
  tv.setSelectedRange(sel);
}

// Counts UTF-16 units, so a character outside the basic plane, such as most emoji, counts as two.
// commitquestion trusts isBeyond_ as it stands, so code that changes the text must call this
// afterwards.
void QXQuestionControl::updateWordCount() {
  input_words_num = Utf16Length(textquestion_->text());
  isBeyond_ = input_words_num > kMaxLength;
  // Each branch subtracts the smaller number from the larger, so the figure shown is not negative.
  // A text of exactly kMaxLength is still allowed and shows 0 left.
  if (isBeyond_) {
    words_Num_->setTextColor(Color::red());
    words_Num_->setText(FormatNumber("超出%d个字", static_cast<long>(input_words_num - kMaxLength)));
    words_Num_->setText(FormatNumber(qx::LocalizedString("beyondwords"),
                                     static_cast<long>(input_words_num - kMaxLength)));
  } else {
    words_Num_->setTextColor(AskGrey(167));
    words_Num_->setText(FormatNumber("还能输入%d个字", static_cast<long>(kMaxLength - input_words_num)));
    words_Num_->setText(FormatNumber(qx::LocalizedString("cincounter"),
                                     static_cast<long>(kMaxLength - input_words_num)));
  }
}

// Passes the "@name" strings to the text view, not the tracked ranges, so colouring goes by words
// while sending goes by ranges. The text is written back first; callers that must keep the caret
// save the selection themselves.
void QXQuestionControl::colourMentions() {
  std::vector<std::string> keys;
  for (const auto& e : expertsDict_) keys.push_back(e.second);
  const std::string text = textquestion_->text();
  textquestion_->setText(text);
  if (!keys.empty()) textquestion_->setAllKeyWordTextArray(keys, Font::systemFont(12), MentionBlue());
}

// Checks only that a range ends within the text, not what it holds; commitquestion does that
// comparison. In a text of 4 units a mention at 1 of length 3 stays, and one at 2 of length 3 is
// dropped.
void QXQuestionControl::dropMentionsOutsideText() {
  const size_t n = Utf16Length(textquestion_->text());
  for (auto it = expertsNameLocDict_.begin(); it != expertsNameLocDict_.end();) {
    if (it->second.end() > n) {
      expertsDict_.erase(it->first);
      it = expertsNameLocDict_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- Experts.

void QXQuestionControl::segselected(int tag) {
  if (tag == 1) {
    creditView_->setHidden(true);
    gotoexpertsControl();
  } else if (tag == 2) {
    if (creditView_->isHidden()) openCreditView();
    else creditView_->setHidden(true);
  }
}

void QXQuestionControl::gotoexpertsControl() {
  // The picker can only be pushed, so without a navigation controller the request is dropped.
  NavigationController* nav = navigationController();
  if (!nav) return;
  auto picker = ViewController::make<QXAddressControl>();
  picker->setTitle("@问专家");
  picker->setHidesBottomBarWhenPushed(true);
  picker->setQuestionctrl(this);
  nav->pushViewController(picker, true);
}

// Appends the mention at the end of the text, wherever the caret was. "Hi @" plus "Li" becomes "Hi
// @Li " with the range at 3, length 3: the typed "@" is reused and the closing space stays
// outside. Without a final "@" one is added. Picking the same id again overwrites its entry, so
// only the latest place is tracked.
void QXQuestionControl::getExpertsName(const std::string& name, const std::string& id) {
  if (!textquestion_ || id.empty()) return;
  const std::string old = textquestion_->text();
  const bool endsWithAt = !old.empty() && old.back() == '@';
  const size_t n = Utf16Length(old);
  expertsDict_[id] = "@" + name;
  expertsNameLocDict_[id] = TextRange(endsWithAt ? n - 1 : n, Utf16Length(name) + 1);
  textquestion_->setText(old + (endsWithAt ? "" : "@") + name + " ");
  colourMentions();
  updateWordCount();
}

// ---- Points.

void QXQuestionControl::openCreditView() {
  textquestion_->resignFirstResponder();
  creditView_->setHidden(false);
  // The labels are made on the first opening and reused. The balance is read on each opening, as
  // it may have changed in between.
  if (!pointsLabel_) {
    auto mine = View::make<Label>(Rect(12, 0, 150, 35));
    mine->setText(qx::LocalizedString("mypoint"));
    mine->setFont(Font::systemFont(14));
    creditView_->addSubview(mine);
    pointsLabel_ = View::make<Label>(Rect(90, 2, 200, 30));
    pointsLabel_->setTextColor(MentionBlue());
    pointsLabel_->setFont(Font::systemFont(14));
    creditView_->addSubview(pointsLabel_);
  }
  pointsLabel_->setText(std::to_string(QXMyInfo::GetInstance()->GetValue()));
  showcreditview();
}

// Builds the offer buttons on the first call and afterwards only lays them out and recolours them,
// greying the current offer. The grid has three columns and rows holds three entries, so kOffers
// must not exceed 9.
void QXQuestionControl::showcreditview() {
  const bool small = AskNominalHeight() <= 480;
  const double h = small ? 34 : 36, gap = small ? 18 : 20;
  const double rows[] = {35, 90, 145};
  for (int tag = 1; tag <= kOffers; ++tag) {
    Button* b = creditButton(tag);
    if (!b) {
      auto made = std::make_shared<Button>(Rect(), ButtonType::Custom);
      made->setTag(tag);
      made->setBackgroundImage(Image::named("cancelattention_n"), StateNormal);
      made->setBackgroundImage(Image::named("cancelattention_p"), StateHighlighted);
      made->setTitle(std::to_string(5 * tag) + "分", StateNormal);
      made->titleLabel()->setFont(Font::systemFont(14));
      made->addAction(TouchUpInside, [this, tag](Control&) { didSelectCredit(tag); });
      creditView_->addSubview(made);
      b = made.get();
    }
    // Tags start at 1, hence the minus one. Tag 5 gives column 1 and row 1, so on a tall screen
    // its button sits at x = 25 + 95 = 120, y = 90, and offers 25 points.
    const int col = (tag - 1) % 3, row = (tag - 1) / 3;
    b->setFrame(Rect(25 + col * (75 + gap), rows[row], 75, h));
    b->setTitleColor(tag * 5 == creditnum_ ? Color::gray() : Color::black(), StateNormal);
  }
}

// The panel also contains labels, which the cast skips. Null means the button has not been made
// yet, and showcreditview then makes it.
Button* QXQuestionControl::creditButton(int tag) const {
  for (const ViewPtr& v : creditView_->subviews())
    if (auto* b = dynamic_cast<Button*>(v.get()); b && b->tag() == tag) return b;
  return nullptr;
}

// Tag 4 offers 20 points: a balance of 15 brings the alert, leaves the earlier offer and keeps the
// panel open, while exactly 20 is enough.
void QXQuestionControl::didSelectCredit(int tag) {
  const int offer = 5 * tag;
  if (QXMyInfo::GetInstance()->GetValue() < offer) {
    tool::ShowAlert(qx::LocalizedString("noscoreAlert"));
    return;
  }
  creditnum_ = offer;
  offerButton_->setTitle(FormatNumber(qx::LocalizedString("reward"), offer), StateNormal);
  creditView_->setHidden(true);
}

// ---- Picture.

void QXQuestionControl::uploadimage() {
  // The order of the last two titles, album then camera, is what actionSheetClickedButtonAtIndex
  // counts on.
  auto sheet = ActionSheet::create("添加图片", "取消", "", {"相册", "拍照"});
  sheet->setDelegate(this);
  sheet->showInView(view()->superview() ? view()->superview() : view());
}

void QXQuestionControl::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
  // Choices are counted from the first of the other buttons, so the position of the cancel button
  // does not matter; any remaining index does nothing.
  const int first = sheet.firstOtherButtonIndex();
  ImagePickerSourceType source;
  if (index == first) {
    source = ImagePickerSourceType::PhotoLibrary;
  } else if (index == first + 1) {
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) {
      AlertView::create("Error accessing photo library", "Device does not support a photo library", "ok!", {})->show();
      return;
    }
    source = ImagePickerSourceType::Camera;
  } else {
    return;
  }
  auto picker = ViewController::make<ImagePickerController>(source);
  picker->setAllowsEditing(false);
  picker->setDelegate(this);
  presenter()->presentViewController(picker, true);
}

// Pictures smaller than kPictureSide both ways are left alone. Otherwise the larger ratio decides:
// four sides wide by two high gives ratios 4 and 2, so the result is one side by half a side. The
// floor of 1 keeps a very thin picture from rounding to nothing.
Size QXQuestionControl::FittedPictureSize(Size px) {
  if (px.width < kPictureSide && px.height < kPictureSide) return px;
  const double rw = px.width / kPictureSide, rh = px.height / kPictureSide;
  if (rw < rh) return Size(std::max(1.0, std::round(px.width / rh)), kPictureSide);
  return Size(kPictureSide, std::max(1.0, std::round(px.height / rw)));
}

void QXQuestionControl::imagePickerDidFinishPicking(ImagePickerController& picker, const ImagePtr& image) {
  picker.dismissViewController(true);
  if (!image) return;
  const Size px(image->pixelWidth(), image->pixelHeight());
  const Size fit = FittedPictureSize(px);
  // Sizes here are in pixels, so an image with another scale is decoded again at scale 1, where
  // points and pixels agree. Scaling is skipped when the size already fits.
  ImagePtr flat = image->scale() == 1 ? image : Image::fromData(image->pngData(), 1);
  ImagePtr scaled = !flat ? nullptr : (fit.width == px.width && fit.height == px.height) ? flat : flat->scaledTo(fit);
  // A failed decode, scaling or encoding turns into an empty string and then an empty path, so one
  // branch handles them together with a failed write. The picture attached before stays, as
  // setPicture is not reached.
  const std::string png = scaled ? scaled->pngData() : std::string();
  const std::string path = png.empty() ? std::string() : QXWriteNewCachePicture("question-XXXXXX.png", png);
  if (path.empty()) {
    // Attaching a picture that is not on disk would send nothing or someone else's file.
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "save file failed :err%s", std::strerror(errno));
    tool::ShowAlert(qx::LocalizedString("savepicturefail"));
    return;
  }
  setPicture(path, scaled);
}

void QXQuestionControl::imagePickerControllerDidCancel(ImagePickerController& picker) {
  picker.dismissViewController(true);
}

// The screen takes over the file at path and deletes the one it replaces. Passing the path already
// held must not delete it, hence the comparison.
void QXQuestionControl::setPicture(const std::string& path, ImagePtr image) {
  if (path != imagepath_) RemoveDraftPicture(imagepath_);
  imagepath_ = path;
  thumbnail_->setImage(image);
  // Stays hidden while the category list is open; setFormHidden shows it on closing. The height is
  // fitted after this because it depends on whether the thumbnail is visible.
  thumbnail_->setHidden(!image || categoryList_->isHidden() == false);
  fitQuestionHeight();
}

// The path is cleared once its file is gone, so neither the destructor nor a later submit uses it
// again.
void QXQuestionControl::dropPicture() {
  thumbnail_->setHidden(true);
  RemoveDraftPicture(imagepath_);
  imagepath_.clear();
  thumbnail_->setImage(nullptr);
  fitQuestionHeight();
}

// The box ends at 68 + 115 = 183 and the thumbnail begins 40 above that, at 143. A text height of
// 70 ends at 138 and clears it; without a thumbnail the text can use 90.
void QXQuestionControl::fitQuestionHeight() {
  Rect f = textquestion_->frame();
  f.size.height = thumbnail_->isHidden() ? 90 : 70;
  textquestion_->setFrame(f);
}

void QXQuestionControl::ShowImageView() {
  // The viewer shows the image already in memory. Naming this screen as opener is what lets the
  // delete notice, filtered in viewDidLoad, find its way back to ImageDelect.
  if (imagepath_.empty()) return;
  auto viewer = ViewController::make<QXImageDetailViewControl>();
  viewer->setIsURL(false);
  viewer->setImage(thumbnail_->image());
  viewer->setDeleteOpener(this);
  presenter()->presentViewController(viewer, true);
}

void QXQuestionControl::ImageDelect() { dropPicture(); }

// ---- Submitting.

void QXQuestionControl::commitquestion() {
  // The checks run before anything is built or queued, so each early return leaves the form and
  // its picture as they were.
  if (categoryid_.empty()) {
    tool::ShowAlert(qx::LocalizedString("noqacategoryAlert"));
    return;
  }
  const std::string text = textquestion_->text();
  if (BlankText(text) || textquestion_->tag() == 1) {
    tool::ShowAlert(qx::LocalizedString("inputquestion"));
    return;
  }
  // Reuses the counter's text as the message, since it already says how many units are too many.
  if (isBeyond_) {
    tool::ShowAlert(words_Num_->text());
    return;
  }
  textquestion_->resignFirstResponder();
  if (QXGlobal::TheOne()->IsOffline()) return;

  auto draft = std::make_unique<QXQuestionDraft>();
  std::string ids;
  const size_t n = Utf16Length(text);
  for (auto it = expertsNameLocDict_.begin(); it != expertsNameLocDict_.end();) {
    const TextRange r = it->second;
    auto mention = expertsDict_.find(it->first);
    // The last check before sending: the range must lie inside the text and still read exactly
    // "@name". The bound is tested before the slice is taken. A mention that fails is dropped from
    // both maps and its expert is not asked.
    const bool holds = mention != expertsDict_.end() && r.end() <= n && Utf16Slice(text, r) == mention->second;
    if (!holds) {
      if (mention != expertsDict_.end()) expertsDict_.erase(mention);
      it = expertsNameLocDict_.erase(it);
      continue;
    }
    // The ids go out joined by commas, without one at the end: "12" and "34" give "12,34". With no
    // mentions the string is empty.
    if (!ids.empty()) ids += ",";
    ids += it->first;
    draft->experts[it->first] = mention->second;
    draft->expertRanges[it->first] = r;
    ++it;
  }
  draft->categoryid = categoryid_;
  draft->categorytitle = categorytitle_;
  draft->text = text;
  draft->anonymous = anonymity_btn_->Check();
  draft->creditnum = creditnum_;
  draft->picture = imagepath_;

  QXFileInfo job;
  job.AskQuestion(categoryid_.c_str(), draft->anonymous ? 1 : 0, creditnum_, text.c_str(),
                  imagepath_.empty() ? nullptr : imagepath_.c_str(), ids.c_str());
  // Both must be on the job before Append, which can report a refusal through the listener before
  // it returns.
  job.SetListener(QXQuestionUploadListener::Shared());
  job.SetUserData(draft.get());
  GlobalAlertCenter::sharedAlertCenter()->setType("askquestion");
  // The job owns the picture from here.
  imagepath_.clear();
  // Ownership has to be given up before Append. If the listener ran inside that call while this
  // pointer still owned the draft, the draft would be freed twice.
  QXQuestionDraft* sent = draft.release();  // the listener's one call deletes it
  const int index = QXFileUpload::GetInstance()->Append(job);
  if (index >= 0) {
    if (NavigationController* nav = navigationController()) nav->popViewController(true);
    return;
  }
  // Refused at once: the listener has kept the draft; this screen shows it again.
  (void)sent;
  // The refused draft is the last one added, so it is taken from the back. With an older failure A
  // waiting and this question B refused, the queue is A, B; B returns here and A stays for the
  // next screen.
  if (!Drafts().empty()) {
    std::unique_ptr<QXQuestionDraft> back = std::move(Drafts().back());
    Drafts().pop_back();
    restoreDraft(*back);
  }
}

// Needs the form to be built. The text goes in before the mentions because their ranges are
// checked against it, and the count comes after, so that isBeyond_ matches the restored text.
void QXQuestionControl::restoreDraft(const QXQuestionDraft& d) {
  categoryid_ = d.categoryid;
  categorytitle_ = d.categorytitle;
  categoryButton_->setTitle(
      categorytitle_.empty() ? qx::LocalizedString("selqcategory") : categorytitle_, StateNormal);
  // Restored text is marked as real input, so the first tap into the field does not clear it.
  textquestion_->setTag(d.text.empty() ? 0 : 2);
  textquestion_->setTextColor(Color::black());
  textquestion_->setText(d.text);
  expertsDict_ = d.experts;
  expertsNameLocDict_ = d.expertRanges;
  dropMentionsOutsideText();
  colourMentions();
  updateWordCount();
  anonymity_btn_->setCheck(d.anonymous);
  creditnum_ = d.creditnum;
  if (creditnum_ > 0)
    offerButton_->setTitle(FormatNumber(qx::LocalizedString("reward"), creditnum_), StateNormal);
  if (!d.picture.empty()) {
    // The screen takes over the draft's file. One that can no longer be read as an image is
    // deleted and the user told, while the rest of the draft is still restored.
    ImagePtr image = Image::fromFile(d.picture, 1);
    if (image) {
      setPicture(d.picture, image);
    } else {
      RemoveDraftPicture(d.picture);
      tool::ShowAlert(qx::LocalizedString("savepicturefail"));
    }
  }
}
