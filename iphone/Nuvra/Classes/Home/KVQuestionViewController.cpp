// KVQuestionViewController: the feedback form. The outcome observer lives as long as the
// form, not only while it is shown, so a post that ends behind another screen still stops
// the spinner and re-enables the button; outcomes of other posts are ignored.
#include "iphone/Nuvra/Classes/Home/KVQuestionViewController.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

// Builds a form with a subject and a text, posts them as one HTML string and follows the post to
// its end. A tap on the submit button runs handleSubmit, which checks the inputs, starts the
// spinner and lets handlePost send the text and keep the returned number in pendingPost_. The
// notification observer set up in the constructor compares that number with the notice's "post"
// entry and hands a match to handleSumbitStatus, which makes the form ready again. A pendingPost_
// of 0 means that nothing is out, and both the submit path and the observer rely on it.
std::string EscapeHtml(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  // One pass over the bytes, so the '&' of an entity just written is not escaped again. The bytes
  // of a multi-byte UTF-8 character are all above the ASCII range and pass unchanged.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::shared_ptr<Label> FieldLabel(const Rect& frame, const std::string& text) {
  auto l = View::make<Label>(frame);
  l->setText(text);
  l->setFont(Font::systemFont(16));
  l->setTextColor(Color::black());
  l->setTextAlignment(TextAlignment::Center);
  l->setBackgroundColor(Color::clear());
  return l;
}

}  // namespace

// The resting y of 175 must equal the y that layoutItems gives bgView_. The raised positions are
// 153 - 80 = 73 on a tall window and 153 - 165 = -12 on a short one, where the panel's top leaves
// its parent's upper edge.
KVQuestionViewController::KVQuestionViewController() : shift_(175, 153 - 80, 153 - 165) {
  qx::NotificationCenter::Default().AddObserver(
      this, NuvraPlatform::kFeedbackNotification, [this](const qx::Notification& n) {
        auto post = n.userInfo.find("post");
        if (pendingPost_ == 0 || post == n.userInfo.end() ||
            post->second != std::to_string(pendingPost_))
          return;
        auto status = n.userInfo.find("status");
        // A notice without a "status" entry counts as a failure, so the inputs are kept.
        const bool ok = status != n.userInfo.end() && status->second == "success";
        handleSumbitStatus(ok ? "提交成功！" : "提交失败！", ok);
      });
}

// The views are null if the form goes away before viewDidLoad, hence the checks. Clearing the
// delegates keeps a text view that outlives the form from calling into it.
KVQuestionViewController::~KVQuestionViewController() {
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (titleText_) titleText_->setDelegate(nullptr);
  if (detailText_) detailText_->setTextViewDelegate(nullptr);
  if (acitivityView_) acitivityView_->stopAnimating();
}

void KVQuestionViewController::viewDidLoad() {
  KVBaseViewController::viewDidLoad();
  layoutDefaultView();
  layoutItems();
  layoutFootView();
}

void KVQuestionViewController::layoutDefaultView() {
  auto top = View::make<ImageView>(Rect(0, 0, 320, 175));
  top->setImage(kvtheme::Image("feekback-index-bg2.png"));
  view()->addSubview(top);
}

void KVQuestionViewController::layoutItems() {
  // A second call would add every view again and replace the members that point to the first set.
  if (isLoaded_) return;
  view()->setBackgroundColor(Color::rgb255(225, 241, 255));
  // Fills the whole view at the lowest index, so it gets only the taps that nothing above it
  // takes, and those close the keyboard.
  auto behind = std::make_shared<Button>(view()->bounds(), ButtonType::Custom);
  behind->addTarget(this, TouchUpInside, [this](Control&) { hideKeyboard(); });
  view()->insertSubview(behind, 0);

  bgView_ = View::make<View>(Rect(0, 175, 320, 185));
  if (ImagePtr bg = kvtheme::Image("feekback-content-bg.jpg")) {
    bgView_->setBackgroundColor(Color::pattern(bg));
  }
  // The panel covers the button behind it, so it needs one of its own. It is added before the
  // fields to lie under them.
  auto panelButton = std::make_shared<Button>(bgView_->bounds(), ButtonType::Custom);
  panelButton->addTarget(this, TouchUpInside, [this](Control&) { hideKeyboard(); });
  bgView_->addSubview(panelButton);

  // y runs 10, 50, 75, 155: the text box starts at 50, its label 25 lower, and the submit button
  // ends at 155 + 27 = 182, inside the panel's height of 185.
  double y = 10;
  bgView_->addSubview(FieldLabel(Rect(20, y, 70, 22), "主题:"));
  titleText_ = View::make<TextField>(Rect(85, y, 180, 22));
  titleText_->setBackgroundColor(Color::clear());
  titleText_->setDelegate(this);
  bgView_->addSubview(titleText_);
  y += 40;
  detailText_ = View::make<TextView>(Rect(85, y, 182, 82));
  detailText_->setBackgroundColor(Color::clear());
  detailText_->setTextViewDelegate(this);
  bgView_->addSubview(detailText_);
  y += 25;
  bgView_->addSubview(FieldLabel(Rect(20, y, 70, 22), "内容:"));
  y += 80;
  submitButton_ = std::make_shared<Button>(Rect(140, y, 50, 27), ButtonType::Custom);
  submitButton_->setTitle("提交");
  submitButton_->setImage(kvtheme::Image("nav-button-submit-blue.png"));
  submitButton_->setBackgroundColor(Color::clear());
  submitButton_->addTarget(this, TouchUpInside, [this](Control&) { handleSubmit(); });
  bgView_->addSubview(submitButton_);
  view()->addSubview(bgView_);

  acitivityView_ = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  acitivityView_->setFrame(Rect(0, 0, view()->bounds().width(), view()->bounds().height() - 210));
  acitivityView_->setHidden(true);
  view()->addSubview(acitivityView_);
  isLoaded_ = true;
}

void KVQuestionViewController::viewDidAppear(bool animated) {
  KVBaseViewController::viewDidAppear(animated);
  // Needs bgView_, which viewDidLoad has made by now. Stopping in viewDidDisappear keeps another
  // screen's keyboard from moving this panel.
  shift_.start(bgView_);
}

void KVQuestionViewController::viewDidDisappear(bool animated) {
  KVBaseViewController::viewDidDisappear(animated);
  shift_.stop();
}

void KVQuestionViewController::handleSubmit() {
  if (pendingPost_ != 0) return;
  if (titleText_->text().empty()) {
    showAlert("请填写主题！");
    return;
  }
  if (detailText_->text().empty()) {
    showAlert("请填写内容！");
    return;
  }
  acitivityView_->setHidden(false);
  acitivityView_->startAnimating();
  handlePost();
  hideKeyboard();
}

void KVQuestionViewController::handlePost() {
  submitButton_->setEnabled(false);
  pendingPost_ = NuvraPlatform::sharePlatform()->cmsSubmitFeedback(
      FormatFeedback(titleText_->text(), detailText_->text()));
}

void KVQuestionViewController::handleSumbitStatus(const std::string& message, bool success) {
  // Cleared first, so a repeated notice for the same post is ignored and the next submission is
  // let through.
  pendingPost_ = 0;
  submitButton_->setEnabled(true);
  acitivityView_->stopAnimating();
  acitivityView_->setHidden(true);
  if (success) {
    titleText_->setText("");
    detailText_->setText("");
  }
  showAlert(message);
}

void KVQuestionViewController::hideKeyboard() {
  if (Window* w = view()->window()) w->endEditing(true);
}

// Subject "A&B" with text "1<2" gives "<p>#A&amp;B#</p><p>1&lt;2</p>". Only the inputs are
// escaped, the tags around them are not.
std::string KVQuestionViewController::FormatFeedback(const std::string& subject,
                                                     const std::string& text) {
  return "<p>#" + EscapeHtml(subject) + "#</p><p>" + EscapeHtml(text) + "</p>";
}

void KVQuestionViewController::showAlert(const std::string& message) {
  AlertView::create("提示", message, "知道了")->show();
}
