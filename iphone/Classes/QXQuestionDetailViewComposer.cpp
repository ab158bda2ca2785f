// The answer composer of QXQuestionDetailView. Every picked picture goes to a file of its own
// (mkstemp in the caches folder, owner-only), so a queued answer never sends a picture that a
// later pick or another screen wrote. Queuing hands text, picture and anonymity to the job's
// own record; the composer empties at once, and a failed upload gives the answer back to the
// composer that sent it when that still exists and has nothing new in it (when it has, the
// picture alone comes back if the composer holds none).
#include "iphone/Classes/QXQuestionDetailView.h"
#include "iphone/Classes/QXCachePicture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "iphone/Classes/CheckBoxButton.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/GlobalAlertCenter.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/account/qxfileinfo.h"
#include "libs/business_model/account/qxfileupload.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/font.h"
#include "platform/ui/gesture.h"
#include "platform/ui/jpegwriter.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

Color ComposerGrey(int n, double a = 1) { return Color::rgb255(n, n, n, a); }

// Replaces only the first "%d", by plain search and not printf, so a localized format without the
// mark comes back unchanged. "%d left" with 12 gives "12 left".
std::string FormatComposerNumber(const std::string& format, size_t n) {
  std::string out = format;
  const size_t at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(n));
  return out;
}

// White space at both ends, the wide CJK space and the no-break space included.
std::string Trimmed(const std::string& s) {
  static const char* const kSpaces[] = {" ", "\t", "\r", "\n", "\v", "\f", "\xE3\x80\x80", "\xC2\xA0"};
  size_t b = 0, e = s.size();
  // Passes repeat until one strips nothing, since removing one kind of space can expose another:
  // in a tab, a wide space and then "a", the second pass is the one that takes the wide space.
  for (bool again = true; again;) {
    again = false;
    for (const char* sp : kSpaces) {
      const size_t n = std::strlen(sp);
      // The length check keeps b from passing e, so text made only of spaces ends as an empty
      // string instead of a wrapped-around length.
      if (e - b >= n && s.compare(b, n, sp) == 0) { b += n; again = true; }
      if (e - b >= n && s.compare(e - n, n, sp) == 0) { e -= n; again = true; }
    }
  }
  return s.substr(b, e - b);
}

// An empty path means no picture is attached. The result of unlink is ignored, so a file that is
// already gone does no harm.
void RemoveAnswerPicture(const std::string& path) {
  if (!path.empty()) unlink(path.c_str());
}

// One queued answer, alive from Append to its one result.
struct PendingAnswer {
  // Weak, because an upload may finish after its screen has closed; the record must not keep the
  // view alive.
  std::weak_ptr<View> composer;
  std::string text;
  // While the record lives, this file is its responsibility: the listener either hands it to
  // RestoreAnswer or removes it.
  std::string picture;
  bool anonymous = false;
};

}  // namespace

// Created once and never deleted, so a job still in the queue can rely on its listener whatever
// happens to the view that sent it.
QXAnswerUploadListener* QXAnswerUploadListener::Shared() {
  static QXAnswerUploadListener* shared = new QXAnswerUploadListener;
  return shared;
}

void QXAnswerUploadListener::OnRequestFinish(void* userData, int result) {
  // Takes ownership first, so every return below frees the record. The result is reported even
  // when there is no record.
  std::unique_ptr<PendingAnswer> job(static_cast<PendingAnswer*>(userData));
  GlobalAlertCenter::sharedAlertCenter()->Report("askquestion", result);
  if (!job) return;
  if (result != RESULT_OK) {
    // The cast holds because commitanswer fills composer from a QXQuestionDetailView. A failed
    // lock means the view is gone, and the code falls through to removing the file.
    if (auto view = std::static_pointer_cast<QXQuestionDetailView>(job->composer.lock())) {
      // The file now belongs to the view or is deliberately left on disk, so this path must return
      // before the removal below.
      view->RestoreAnswer(job->text, job->picture, job->anonymous);
      return;
    }
  }
  // Reached after a success, or after a failure with no composer left to take the answer back.
  RemoveAnswerPicture(job->picture);
}

void QXQuestionDetailView::BuildComposer(View& row, double q) {
  // The button and gesture handlers capture a weak pointer. A strong one would make a cycle, view
  // to button to handler to view, and the view would never be freed.
  std::weak_ptr<View> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<QXQuestionDetailView>(weak.lock()); };
  const double tw = tableviewlist()->frame().width();

  auto block = View::make<View>(Rect(0, q + 6, 320, kComposerHeight));
  block->setTag(kComposerTag);
  block->setBackgroundColor(ComposerGrey(243));
  block->setHidden(!isOpen_);

  bg_view_ = View::make<View>(Rect(10, 5, 300, 75));
  bg_view_->setBackgroundColor(Color::whiteColor());
  bg_view_->setBorderWidth(1);
  bg_view_->setBorderColor(ComposerGrey(232));
  block->addSubview(bg_view_);
  // The other controls are placed from this frame, whose right edge is 310 and bottom edge 80: the
  // counter lands at (180, 52), the thumbnail at (18, 52) and the buttons at y 85.
  const Rect bg = bg_view_->frame();

  textanswer_ = View::make<TextView>(Rect(10, 5, 300, 48));
  textanswer_->setFont(Font::systemFont(12));
  textanswer_->setBackgroundColor(Color::clear());
  textanswer_->setKeyboardType(KeyboardType::Default);
  // The Done key arrives as a newline in shouldChangeTextInRange, which closes the keyboard.
  textanswer_->setReturnKeyType(ReturnKeyType::Done);
  textanswer_->setTextViewDelegate(this);
  block->addSubview(textanswer_);

  words_Num_ = View::make<Label>(Rect(bg.maxX() - 130, bg.maxY() - 28, 125, 25));
  words_Num_->setBackgroundColor(Color::clear());
  words_Num_->setFont(Font::systemFont(12));
  words_Num_->setTextColor(ComposerGrey(167));
  words_Num_->setTextAlignment(TextAlignment::Right);
  words_Num_->setText(qx::LocalizedString("wordsnumber"));
  block->addSubview(words_Num_);

  imageView1_ = View::make<ImageView>(Rect(bg.minX() + 8, bg.maxY() - 28, 22, 22));
  imageView1_->setBackgroundColor(Color::clear());
  imageView1_->setContentMode(ContentMode::ScaleAspectFit);
  imageView1_->setCornerRadius(4);
  imageView1_->setClipsToBounds(true);
  imageView1_->setHidden(true);
  // Image views ignore touches by default, so the tap that opens the picture needs this.
  imageView1_->setUserInteractionEnabled(true);
  imageView1_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([self](GestureRecognizer&) {
    if (auto v = self()) v->ShowImageView();
  }));
  block->addSubview(imageView1_);

  photo_btn_ = std::make_shared<Button>(Rect(bg.minX() + 5, bg.maxY() + 5, 27, 27), ButtonType::Custom);
  photo_btn_->setImage(Image::named("photo_normal"), StateNormal);
  photo_btn_->setImage(Image::named("photo_select"), StateHighlighted);
  photo_btn_->setBackgroundColor(Color::clear());
  photo_btn_->addTarget(this, TouchUpInside, [self](Control&) {
    if (auto v = self()) v->uploadimage();
  });
  block->addSubview(photo_btn_);

  // Unlike the other controls, the check box is kept from an earlier build, so the user's tick
  // survives when the row is built again.
  if (!anonymity_btn_) {
    anonymity_btn_ = View::make<CheckBoxButton>(Rect(181, bg.maxY() + 5, 80, 27));
    anonymity_btn_->setCheckType(1);
    anonymity_btn_->setCheck(false);
    anonymity_btn_->setTitle("匿名");
    anonymity_btn_->setColor(Color::white(0.6));
  }
  block->addSubview(anonymity_btn_);

  submit_btn_ = std::make_shared<Button>(Rect(251, bg.maxY() + 5, 59, 28), ButtonType::Custom);
  submit_btn_->setBackgroundImage(Image::named("submit_normal"), StateNormal);
  submit_btn_->setBackgroundImage(Image::named("submit_select"), StateHighlighted);
  submit_btn_->setTitle(qx::LocalizedString("commit"), StateNormal);
  submit_btn_->titleLabel()->setFont(Font::systemFont(13));
  submit_btn_->setTitleColor(Color::black(), StateNormal);
  submit_btn_->addTarget(this, TouchUpInside, [self](Control&) {
    if (auto v = self()) v->commitanswer();
  });
  block->addSubview(submit_btn_);

  auto strip = View::make<View>(Rect(0, submit_btn_->frame().maxY() + 5, tw, 5));
  strip->setBackgroundColor(ComposerGrey(231));
  block->addSubview(strip);
  row.addSubview(block);

  // 105 stands in for the right edge when akbtn_ has not been made yet.
  const double akRight = akbtn_ ? akbtn_->frame().maxX() : 105;
  shadeView_ = View::make<View>(Rect(akRight, 0, 140, q));
  shadeView_->setTag(kShadeTag);
  shadeView_->setBackgroundColor(Color::clear());
  // The clear view catches taps beside that button, over the question's height, to close the
  // keyboard. It is shown only during editing; otherwise it would swallow touches meant for what
  // lies under it.
  shadeView_->setHidden(true);
  shadeView_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([self](GestureRecognizer&) {
    if (auto v = self()) v->didTapShadeView();
  }));
  row.addSubview(shadeView_);
}

void QXQuestionDetailView::didTapShadeView() {
  if (textanswer_) textanswer_->resignFirstResponder();
}

// The text view's tag carries the state: 1 means placeholder, 2 means the user's own text.
// commitanswer and RestoreAnswer both read it, so text, colour, counter and tag have to change
// together.
void QXQuestionDetailView::SetPlaceholder() {
  if (!textanswer_) return;
  textanswer_->setTextColor(Color::lightGray());
  textanswer_->setText("");
  words_Num_->setText(qx::LocalizedString("wordsnumber"));
  words_Num_->setTextColor(ComposerGrey(167));
  input_words_num_ = 0;
  isBeyond_ = false;
  textanswer_->setTag(1);
}

bool QXQuestionDetailView::textViewShouldBeginEditing(TextView& tv) {
  if (shadeView_) shadeView_->setHidden(false);
  // A first estimate, used only while no position is known; keyboardWillShow replaces it with a
  // measured one.
  if (point_view.y == 0) point_view.y = QuestionHeight() + 70;
  if (tv.tag() == 1) {
    tv.setText("");
    tv.setTag(2);
    tv.setTextColor(Color::black());
  }
  return true;
}

void QXQuestionDetailView::textViewDidEndEditing(TextView&) {
  if (shadeView_) shadeView_->setHidden(true);
}

void QXQuestionDetailView::textViewDidChange(TextView& tv) {
  if (tv.tag() == 1 && !tv.text().empty()) {
    // Typing ends the placeholder state, however the editing began.
    tv.setTag(2);
    tv.setTextColor(Color::black());
  }
  input_words_num_ = Utf16Length(tv.text());
  // Exactly 200 units is still allowed. Longer text is not cut, only flagged, and commitanswer
  // refuses it. Characters outside the basic plane, such as most emoji, count as two.
  isBeyond_ = input_words_num_ > kMaxAnswerLength;
  if (isBeyond_) {
    words_Num_->setTextColor(Color::red());
    // Each branch subtracts the smaller number from the larger, since size_t would wrap below
    // zero: 203 units show 3 too many, 150 show 50 left.
    words_Num_->setText(FormatComposerNumber(qx::LocalizedString("surpass_words_number"),
                                             input_words_num_ - kMaxAnswerLength));
  } else {
    words_Num_->setTextColor(ComposerGrey(167));
    words_Num_->setText(FormatComposerNumber(qx::LocalizedString("remaining_words"),
                                             kMaxAnswerLength - input_words_num_));
  }
}

bool QXQuestionDetailView::shouldChangeTextInRange(TextView& tv, TextRange, const std::string& text) {
  // Only a lone newline counts as the Done key; pasted text that contains line breaks along with
  // other characters is let through.
  if (text != "\n") return true;
  tv.resignFirstResponder();
  if (tv.text().empty()) SetPlaceholder();
  return false;
}

void QXQuestionDetailView::keyboardWillShow(const qx::Notification& n) {
  // Keyboard notices reach every observer, so one raised for another text field must not move this
  // table.
  if (!textanswer_ || !textanswer_->isFirstResponder()) return;
  Rect end = KeyboardEndFrame(n.userInfo);
  keyboardHeight_ = end.height();
  if (keyboardHeight_ <= 0) {
    auto it = n.userInfo.find(kKeyboardHeightKey);
    keyboardHeight_ = it == n.userInfo.end() ? 0 : std::atof(it->second.c_str());
  }
  // Cancels a restore that an earlier hide has scheduled but not yet run.
  ++keyboardSerial_;
  const double h = Device::isPad() ? 768 : Screen::bounds().height();
  QXTableView* table = tableviewlist();
  // Back to full height before measuring and shrinking, so a second show without a hide between
  // them does not subtract the keyboard twice.
  table->setFrame(Rect(0, 0, 320, h - 44 - 20));
  const Rect tv = textanswer_->frame();
  const Point centre = textanswer_->superview()->convertPointTo(Point(tv.midX(), tv.midY()), nullptr);
  point_view.y = centre.y - 30;
  // d is the room left under the field; a negative d scrolls the content up. With h 568, a
  // keyboard of 216 and point_view.y 400, d is 568 - 216 - 400 - 115 = -163, so the offset grows
  // by 163.
  const double d = h - keyboardHeight_ - point_view.y - 115;
  table->setContentOffset(Point(0, table->contentOffset().y - d));
  Rect f = table->frame();
  f.size.height -= keyboardHeight_;
  table->setFrame(f);
}

void QXQuestionDetailView::keyboardWillHide(const qx::Notification&) {
  // Zero means no show was handled here, or its hide already was, so there is no height to give
  // back.
  if (keyboardHeight_ <= 0) return;
  // Copied before the field is cleared, because the delayed step must add back exactly what the
  // show took off.
  const double kh = keyboardHeight_;
  keyboardHeight_ = 0;
  const unsigned serial = ++keyboardSerial_;
  std::weak_ptr<View> weak = weak_from_this();
  // "ResizeForKeyBoard": both changes land together when the 0.3 s have passed, unless the
  // keyboard came back meanwhile.
  View::animate(kKeyboardSeconds, [] {}, [weak, kh, serial](bool) {
    auto self = std::static_pointer_cast<QXQuestionDetailView>(weak.lock());
    // After a later show the frame is already set for the new keyboard; adding the old height
    // would make the table too tall.
    if (!self || self->keyboardSerial_ != serial) return;
    QXTableView* t = self->tableviewlist();
    t->setContentOffset(Point(0, 0));
    Rect f = t->frame();
    f.size.height += kh;
    t->setFrame(f);
  });
}

void QXQuestionDetailView::GetBrowserList() {
  // Reloading takes the rows out of the window, the composer's text view with them.
  const bool editing = textanswer_ && textanswer_->isFirstResponder();
  QXRefreshMoreView::GetBrowserList();
  // Focus is taken back only if the text view is in a window after the reload.
  if (editing && textanswer_->window() && !textanswer_->isFirstResponder()) {
    // The text view still thinks it is editing; it must let go before it can take the keys.
    textanswer_->resignFirstResponder();
    textanswer_->becomeFirstResponder();
  }
}

ViewController* QXQuestionDetailView::Presenter() const {
  // Climbs to the nearest ancestor view that has a controller. Outside any controller the result
  // is null, and the pickers then do not open.
  for (View* v = superview(); v; v = v->superview())
    if (ViewController* host = v->viewController()) return host;
  return nullptr;
}

void QXQuestionDetailView::uploadimage() {
  auto sheet = ActionSheet::create("添加图片", "取消", "", {"相册", "拍照"});
  sheet->setDelegate(this);
  sheet->showInView(this);
}

void QXQuestionDetailView::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
  // Counted from the first other button, so cancel matches neither case. The order must follow the
  // list in uploadimage: album, then camera.
  const int first = sheet.firstOtherButtonIndex();
  if (index == first) gotoPicture();
  else if (index == first + 1) gotoPhoto();
}

void QXQuestionDetailView::gotoPicture() {
  ViewController* host = Presenter();
  if (!host) return;
  auto picker = ViewController::make<ImagePickerController>(ImagePickerSourceType::PhotoLibrary);
  picker->setAllowsEditing(false);
  picker->setDelegate(this);
  host->presentViewController(picker, true);
}

void QXQuestionDetailView::gotoPhoto() {
  ViewController* host = Presenter();
  if (!host) return;
  if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) {
    auto alert = AlertView::create("Error accessing photo library", "Device does not support a photo library", "ok!", {});
    alert->show();
    return;
  }
  auto picker = ViewController::make<ImagePickerController>(ImagePickerSourceType::Camera);
  picker->setAllowsEditing(false);
  picker->setDelegate(this);
  host->presentViewController(picker, true);
}

Size QXQuestionDetailView::FittedPictureSize(Size px) {
  // Smaller pictures are never enlarged.
  if (px.width < kPictureSide && px.height < kPictureSide) return px;
  const double rw = px.width / kPictureSide;
  const double rh = px.height / kPictureSide;
  // The larger ratio decides, so the longer side becomes 1200: 3000 x 2000 has ratios 2.5 and 1.67
  // and gives 1200 x 800. The minimum of 1 keeps a very thin picture, such as 6000 x 2, from
  // rounding to zero height.
  if (rw < rh) return Size(std::max(1.0, std::round(px.width / rh)), kPictureSide);
  return Size(kPictureSide, std::max(1.0, std::round(px.height / rw)));
}

ImagePtr QXQuestionDetailView::scaleFromImage(const ImagePtr& image, Size size) {
  if (!image) return nullptr;
  if (image->pixelWidth() == size.width && image->pixelHeight() == size.height && image->scale() == 1) return image;
  // An image with another scale is decoded again at scale 1, so that its size in points equals its
  // size in pixels. PNG loses nothing on the way.
  ImagePtr flat = image->scale() == 1 ? image : Image::fromData(image->pngData(), 1);
  return flat ? flat->scaledTo(size) : nullptr;
}

void QXQuestionDetailView::imagePickerDidFinishPicking(ImagePickerController& picker, const ImagePtr& image) {
  picker.dismissViewController(true);
  if (!image) return;
  const Size px(image->pixelWidth(), image->pixelHeight());
  ImagePtr scaled = scaleFromImage(image, FittedPictureSize(px));
  const std::string jpeg = scaled ? JpegData(*scaled, kJpegQuality) : std::string();
  // A failed scaling, encoding or write all end as an empty path, so the one check below covers
  // them.
  const std::string path = jpeg.empty() ? std::string() : QXWriteNewCachePicture("answer-XXXXXX.jpg", jpeg);
  if (path.empty()) {
    // Attaching a picture that is not on disk would send nothing or someone else's file.
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "err%s", "picture not written");
    tool::ShowAlert(qx::LocalizedString("savepicturefail"));
    return;
  }
  // Runs only once the new file exists, so a failure leaves the earlier picture attached. It must
  // also come before the new path is stored, or it would delete the new file.
  DropPicture();
  imagepath_ = path;
  SetThumbnail(scaled);
}

void QXQuestionDetailView::imagePickerControllerDidCancel(ImagePickerController& picker) {
  picker.dismissViewController(true);
}

void QXQuestionDetailView::SetThumbnail(ImagePtr image) {
  composerImage_ = image;
  if (!imageView1_) return;
  imageView1_->setImage(image);
  imageView1_->setHidden(!image);
}

void QXQuestionDetailView::DropPicture() {
  // Deletes the file, so this is only for a picture the composer still owns, not one handed to a
  // queued job.
  RemoveAnswerPicture(imagepath_);
  imagepath_.clear();
  SetThumbnail(nullptr);
}

void QXQuestionDetailView::ImageDelect() { DropPicture(); }

void QXQuestionDetailView::commitanswer() {
  if (!textanswer_) return;
  const std::string text = textanswer_->text();
  // Trimming serves only this check; the answer is sent with its spaces as typed.
  if (Trimmed(text).empty() || textanswer_->tag() == 1) {
    tool::ShowAlert(qx::LocalizedString("inputanswer"));
    return;
  }
  if (isBeyond_) {
    // The counter already holds the text saying how far over the limit the answer is.
    tool::ShowAlert(words_Num_->text());
    return;
  }
  if (QXGlobal::TheOne()->IsOffline()) {
    tool::ShowAlert("不支持离线模式");
    return;
  }
  endEditing(true);
  if (!m_pQalist) {
    ownQalist_ = std::make_unique<QXQAList>();
    m_pQalist = ownQalist_.get();
  }
  auto pending = std::make_unique<PendingAnswer>();
  pending->composer = weak_from_this();
  pending->text = text;
  pending->picture = imagepath_;
  pending->anonymous = anonymity_btn_ && anonymity_btn_->Check();
  QXFileInfo job;
  job.AnswerQuestion(questionid_.c_str(), pending->anonymous ? 1 : 0, text.c_str(),
                     imagepath_.empty() ? nullptr : imagepath_.c_str());
  job.SetListener(QXAnswerUploadListener::Shared());
  job.SetUserData(pending.get());
  // The job owns the answer from here; emptied first, so a result that comes back at once
  // (a refusal inside Append) finds the composer ready to take it back.
  imagepath_.clear();
  // DropPicture would be wrong here: it would delete the file that the queued job still has to
  // send.
  SetThumbnail(nullptr);
  SetPlaceholder();
  QXFileUpload::GetInstance()->Append(job);
  // release() only forgets the pointer without touching the record, so it is also right when the
  // listener has already deleted it inside Append.
  pending.release();  // the listener's call deletes it, exactly once
}

void QXQuestionDetailView::RestoreAnswer(const std::string& text, const std::string& picture, bool anonymous) {
  // Busy means there is no text view, the user has typed something, or a picture is attached. In
  // that case the returned text and anonymity are dropped.
  const bool busy = !textanswer_ || (textanswer_->tag() != 1 && !textanswer_->text().empty()) || !imagepath_.empty();
  if (busy) {
    // Something new was written meanwhile: it is kept. The picture never reached the server,
    // so it is never deleted: the composer takes it when it holds none of its own.
    if (picture.empty()) return;
    if (textanswer_ && imagepath_.empty()) {
      imagepath_ = picture;
      SetThumbnail(Image::fromFile(picture, 1));
    } else {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "picture of a failed answer kept at %s", picture.c_str());
    }
    return;
  }
  // Marks the text as the user's own; with tag 1 left in place, commitanswer would refuse the
  // restored answer as empty.
  textanswer_->setTag(2);
  textanswer_->setTextColor(Color::black());
  textanswer_->setText(text);
  // Called by hand to bring the counter and isBeyond_ in line with the restored text.
  textViewDidChange(*textanswer_);
  if (anonymity_btn_) anonymity_btn_->setCheck(anonymous);
  if (!picture.empty()) {
    // With the path back in the composer, sending again reuses the same file, and deleting the
    // picture removes it.
    imagepath_ = picture;
    SetThumbnail(Image::fromFile(picture, 1));
  }
}
