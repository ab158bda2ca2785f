// The head is rebuilt from the profile whenever the user's picture arrives; the two buttons
// share one handler, made at the first action with both result listeners.
#include "iphone/Classes/QXOneAnswerController.h"

#include <cstdio>

#include "iphone/Classes/Common/QXImage.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXAnswerTableViewCell.h"
#include "iphone/Classes/QXQuestionTableViewCell.h"
#include "iphone/Classes/QXToolbarButton.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/font.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

namespace {

// Builds the answer screen, fills its head from the signed-in user's profile and sends the like
// and best-answer requests. viewDidLoad creates the views and the picture loader, then calls
// updateView, which runs again each time a picture arrives. A button tap passes through
// PrepareHandler to the shared handler, whose listeners bring the result back to OnLikeResult or
// OnBestResult. Success there sets needrefresh_, which gotoBack turns into one notification. The
// loader and the handler hold this screen as raw user data, so neither may outlive it.
Color OneAnswerGrey(int n) { return Color::rgb255(n, n, n); }

// The offline text may carry a placeholder for which there is no value here, so it is cut out.
// "%@" is looked for before "%s"; both are two characters long, and the loop stops after the first
// one removed.
std::string Offline() {
  std::string f = qx::LocalizedString("notsupportoffline");
  for (const char* spec : {"%@", "%s"}) {
    const size_t at = f.find(spec);
    if (at != std::string::npos) {
      f.erase(at, 2);
      break;
    }
  }
  return f;
}

std::shared_ptr<Label> Caption(const std::string& text, const Color& c, double size, const Rect& frame) {
  auto l = QXQuestionTableViewCell::GetLabel(text, c, size);
  l->setFrame(frame);
  return l;
}

}  // namespace

// RESULT_EMPTY counts as success, as it does for the two buttons. After any other result the head
// stays as it was drawn, with the default picture if none was loaded.
void QXOneAnswerGetImageListener::OnFinish(void* userData, int result, int) {
  if (auto* screen = static_cast<QXOneAnswerController*>(userData); screen && (result == RESULT_OK || result == RESULT_EMPTY))
    screen->refreshimage();
}

// Failures are passed on too, because OnLikeResult is what ends the waiting indicator. The count
// that comes with the result is ignored, so the number on screen keeps the value it had when the
// view loaded.
void QXOneAnswerRatingListener::OnRating(void* userData, int, int result) {
  if (auto* screen = static_cast<QXOneAnswerController*>(userData)) screen->OnLikeResult(result);
}

void QXOneAnswerSimpleResultListener::OnRequestFinish(void* userData, int result) {
  if (auto* screen = static_cast<QXOneAnswerController*>(userData)) screen->OnBestResult(result);
}

// Both objects were given raw pointers to the listeners and to this screen, so they are destroyed
// first, while all of those still exist.
QXOneAnswerController::~QXOneAnswerController() {
  m_pQuestionDetail.reset();
  m_pWebImage.reset();
}

// The order matters: updateView returns at once unless the head, the separator and the answer view
// all exist, and it needs the loader to ask for the user's picture. The answer and the question's
// data are read here, so setting them later doesn't change what is shown.
void QXOneAnswerController::viewDidLoad() {
  QXViewController::viewDidLoad();
  const Rect frame = view()->frame();
  const double w = frame.width();
  auto white = View::make<View>(frame);
  white->setBackgroundColor(Color::whiteColor());
  view()->addSubview(white);
  view()->setBackgroundColor(OneAnswerGrey(245));

  // Starts with no height; updateView gives it its real size and then places the separator and the
  // answer below it.
  headview_ = View::make<View>(Rect(0, 0, w, 0));
  sepview_ = View::make<View>(Rect(10, 0, w, 2));
  sepview_->setBackgroundColor(OneAnswerGrey(203));

  answerview_ = std::make_shared<QXAnswerTableViewCell>(TableViewCellStyle::Subtitle, "");
  answerview_->contentView()->setBackgroundColor(Color::clear());
  ImagePtr badge = Image::named(answeritem.answerflag == 1 ? "bestanswer" : "otheranswer");
  answerview_->LeftImageView->setImage(badge);
  // A missing badge image counts as width 0, so the text is measured over the full w - 10. With w
  // = 320 and a badge 60 wide, the text wraps at 250.
  const double badgeWidth = badge ? badge->size().width : 0;
  const Size text = Font::systemFont(15).sizeOf(answeritem.answer, Size(w - 10 - badgeWidth, 0),
                                                LineBreakMode::WordWrap);
  // The fraction of the text height is dropped and 40 points are added: a height of 53.7 gives 93.
  // The y of 0 is provisional, as updateView moves the view.
  answerview_->setFrame(Rect(5, 0, w - 10, static_cast<int>(text.height) + 40));
  answerview_->lbname->setText(answeritem.answerer_fullname);
  answerview_->lbpubdate->setText(answeritem.pubdate);
  answerview_->lblike->setText(std::to_string(answeritem.pv));
  answerview_->lbanswer->setText(answeritem.answer);

  m_pGetImageListener = std::make_unique<QXOneAnswerGetImageListener>();
  m_pWebImage = std::make_unique<QXWebImage>(m_pGetImageListener.get());
  // Set before updateView makes the first request, so the listener can find the screen whenever
  // the picture arrives.
  m_pWebImage->SetUserData(this);

  updateView();
  view()->addSubview(headview_);
  view()->addSubview(sepview_);
  view()->addSubview(answerview_);
  BuildBottomBar();
}

// Can be called any number of times: the head is emptied and built anew, while the separator and
// the answer view are only moved. A call before viewDidLoad has made the views does nothing.
void QXOneAnswerController::updateView() {
  if (!headview_ || !sepview_ || !answerview_) return;
  headview_->removeAllSubviews();
  QXMyInfo* me = QXMyInfo::GetInstance();
  const double w = view()->bounds().width();

  ImagePtr head;
  const char* url = me->GetHeadimage();
  // The user's own picture is used only if the loader reports it, gives a path for it and the file
  // can be read. Otherwise "headbig" stands in, and a picture that arrives later brings the
  // listener back to this method.
  if (m_pWebImage && m_pWebImage->GetFromUrl(0, url)) {
    if (const char* path = m_pWebImage->GetFilePath(url)) head = QXImage::imageWithContentsOfResolutionIndependentFile(path);
  }
  if (!head) head = Image::named("headbig");
  const Size hs = head ? head->size() : Size(60, 60);
  auto headImage = View::make<ImageView>(Rect(10, 20, hs.width, hs.height));
  headImage->setImage(head);
  headview_->addSubview(headImage);
  // The text column starts 10 points right of the picture: with one 60 wide, x = 10 + 60 + 10 =
  // 80.
  const double x = 10 + hs.width + 10;

  const std::string name = me->GetFullName();
  auto nameLabel = Caption(name, OneAnswerGrey(46), 18, Rect(x, 20, w - x, 20));
  nameLabel->setFont(Font::boldSystemFont(18));
  headview_->addSubview(nameLabel);
  // Without a name the first row moves up into its place. With a name the rows stand at 40 and 60
  // and the head is 100 high; without one they stand at 20 and 40 and it is 80 high.
  const double y1 = name.empty() ? 20 : 40;
  const double y2 = y1 + 20;

  struct Pair {
    const char* key;
    std::string value;
    double x, y, size;
  };
  // Each caption takes 50 points and its value 80, so the second column, 130 further right, starts
  // exactly where the first ends. Changing one of these widths means changing the others.
  const Pair pairs[] = {
      {"account", me->GetJobnumber(), x, y1, 14},
      {"depart", me->GetDep(), x + 130, y1, 14},
      {"credit", std::to_string(me->GetCredit()), x, y2, 14},
      {"point", std::to_string(me->GetValue()), x + 130, y2, 15},
  };
  for (const Pair& p : pairs) {
    headview_->addSubview(
        Caption(qx::LocalizedString(p.key), OneAnswerGrey(127), p.size, Rect(p.x, p.y, 50, 20)));
    headview_->addSubview(Caption(p.value, OneAnswerGrey(89), p.size, Rect(p.x + 50, p.y, 80, 20)));
  }

  // Placed from top to bottom, as each frame is computed from the one just set. With a head 100
  // high starting at 0, the separator sits at 100 and, being 2 high, puts the answer at 100 + 2 +
  // 10 = 112.
  Rect b = view()->bounds();
  headview_->setFrame(Rect(b.minX(), b.minY(), b.width(), y2 + 40));
  Rect s = sepview_->frame();
  sepview_->setFrame(Rect(s.minX(), headview_->frame().maxY(), s.width(), s.height()));
  Rect a = answerview_->frame();
  answerview_->setFrame(Rect(a.minX(), sepview_->frame().maxY() + 10, a.width(), a.height()));
  answerview_->setNeedsLayout();
}

void QXOneAnswerController::BuildBottomBar() {
  if (bottomBar_) return;
  const double w = view()->bounds().width();
  bottomBar_ = View::make<View>(Rect(0, 300, w, 44));
  bottomBar_->setBackgroundColor(Color::clear());
  if (ImagePtr bk = Image::named("bottombk")) bottomBar_->setBackgroundColor(Color::pattern(bk));
  // The screen owns the buttons and the buttons own these callbacks, so a strong pointer here
  // would form a cycle and keep the screen alive for good. If the screen is already gone, the tap
  // does nothing.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto make = [&](double x, const char* key, const char* normal, const char* pressed, void (QXOneAnswerController::*act)()) {
    auto b = MakeToolbarButton(Rect(x, 0, 80, 44), key, normal, pressed);
    b->addTarget(this, TouchUpInside, [weak, act](Control&) {
      if (auto self = std::static_pointer_cast<QXOneAnswerController>(weak.lock())) ((*self).*act)();
    });
    bottomBar_->addSubview(b);
    return b;
  };
  likeBtn_ = make(50, "love", "likeanswer_n", "likeanswer_p", &QXOneAnswerController::gotolike);
  bestBtn_ = make(w - 140, "bestanswer", "bestanswer_n", "bestanswer_p", &QXOneAnswerController::gotobest);
  const std::string me = QXSettings::GetInstance()->GetUserName();
  // The test for an empty name keeps two missing names from matching and making the user pass for
  // the asker. Only the asker may mark an answer, and only while bestanswer_ is still false.
  const bool asker = !me.empty() && questionusername_ == me;
  bestBtn_->setEnabled(asker && !bestanswer_);
  view()->addSubview(bottomBar_);
}

// The listeners are created before the handler because its constructor takes their raw pointers.
// Later calls find everything in place and change nothing, so both buttons can call this on every
// tap.
void QXOneAnswerController::PrepareHandler() {
  if (!m_pOneAnswerRatingListener) m_pOneAnswerRatingListener = std::make_unique<QXOneAnswerRatingListener>();
  if (!m_pOneAnswerSimpleResultListener)
    m_pOneAnswerSimpleResultListener = std::make_unique<QXOneAnswerSimpleResultListener>();
  if (!m_pQuestionDetail) {
    m_pQuestionDetail = std::make_unique<QXQuestionDetail>(nullptr, m_pOneAnswerSimpleResultListener.get(),
                                                           m_pOneAnswerRatingListener.get());
    m_pQuestionDetail->SetUserData(this);
  }
}

void QXOneAnswerController::gotolike() {
  if (QXGlobal::TheOne()->IsOffline()) return;
  PrepareHandler();
  tool::Wait();
  // False means the request didn't start and no result will follow, so the indicator has to be
  // ended here. Otherwise OnLikeResult ends it; gotobest pairs the two calls in the same way.
  if (!m_pQuestionDetail->LikeAnswer(questionid_.c_str(), answeritem.GetAnswerItemID())) tool::CancelWait();
}

void QXOneAnswerController::gotobest() {
  if (QXGlobal::TheOne()->IsOffline()) return;
  PrepareHandler();
  tool::Wait();
  if (!m_pQuestionDetail->SetBestAnswer(questionid_.c_str(), answeritem.GetAnswerItemID())) tool::CancelWait();
}

// Only success asks for a refresh later. The code -14 has a text of its own and, like the offline
// result and other failures, leaves needrefresh_ as it was.
void QXOneAnswerController::OnLikeResult(int result) {
  tool::CancelWait();
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    needrefresh_ = true;
    tool::ShowAlert(qx::LocalizedString("lovesuccess"));
  } else if (result == -14) {
    tool::ShowAlert(qx::LocalizedString("haveinlove"));
  } else if (result == RESULT_OFFLINE) {
    tool::ShowAlert(Offline());
  } else {
    tool::ShowAlert(qx::LocalizedString("lovefail"));
  }
}

void QXOneAnswerController::OnBestResult(int result) {
  tool::CancelWait();
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    needrefresh_ = true;
    // A second mark would make the handler switch the flag back.
    bestanswer_ = true;
    // The button may not exist yet if the view was never loaded; BuildBottomBar reads bestanswer_
    // and would then create it disabled.
    if (bestBtn_) bestBtn_->setEnabled(false);
    tool::ShowAlert(qx::LocalizedString("setbestanswersuccess"));
  } else if (result == RESULT_OFFLINE) {
    tool::ShowAlert(Offline());
  } else {
    tool::ShowAlert(qx::LocalizedString("setbestanswerfail"));
  }
}

// The flag is cleared before posting, so a second call doesn't post again. The notification goes
// out before the base class leaves the screen.
void QXOneAnswerController::gotoBack() {
  if (needrefresh_) {
    needrefresh_ = false;
    qx::NotificationCenter::Default().Post("questiondetailrefresh");
  }
  QXViewController::gotoBack();
}
