// KVQuestionViewController: the library's feedback form: a subject and a text sent to the
// platform's content-management endpoint, the outcome told by an alert.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Classes/Base/KVBaseViewController.h"
#include "iphone/Nuvra/Classes/Home/KVPanelShift.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/textfield.h"

/// Main thread. One submission at a time: the button is disabled while it is out, and its
/// outcome is taken whenever it arrives (shown or not), matched by the post's number.
class KVQuestionViewController : public KVBaseViewController,
                                 public qx::ui::TextFieldDelegate,
                                 public qx::ui::TextViewDelegate {
 public:
  KVQuestionViewController();
  ~KVQuestionViewController() override;
  const char* className() const override { return "KVQuestionViewController"; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void layoutDefaultView();
  void layoutItems();
  void handleSubmit();
  void handlePost();
  /// Ends the submission under way with `message`; a failure keeps the inputs.
  void handleSumbitStatus(const std::string& message, bool success);
  void hideKeyboard();

  /// "<p>#subject#</p><p>text</p>", both HTML-escaped.
  static std::string FormatFeedback(const std::string& subject, const std::string& text);

  qx::ui::TextField* titleText() const { return titleText_.get(); }
  qx::ui::TextView* detailText() const { return detailText_.get(); }
  qx::ui::Button* submitButton() const { return submitButton_.get(); }
  qx::ui::ActivityIndicatorView* acitivityView() const { return acitivityView_.get(); }
  qx::ui::View* bgView() const { return bgView_.get(); }
  /// The number of the post under way; 0 when none.
  int pendingPost() const { return pendingPost_; }

 private:
  void showAlert(const std::string& message);

  bool isLoaded_ = false;
  std::shared_ptr<qx::ui::TextField> titleText_;
  std::shared_ptr<qx::ui::TextView> detailText_;
  std::shared_ptr<qx::ui::Button> submitButton_;
  std::shared_ptr<qx::ui::ActivityIndicatorView> acitivityView_;
  std::shared_ptr<qx::ui::View> bgView_;
  KVPanelShift shift_;
  int pendingPost_ = 0;
};
