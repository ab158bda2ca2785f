/*
 * These free functions move an input bar between its resting place and the top of the keyboard,
 * and turn result codes into an alert or an emptied field. A screen registers once through
 * FollowKeyboard, then raises the bar from that callback with the height it is given. Nothing is
 * stored here: the registration lives in the default notification center, keyed by the owner's
 * address.
 */
#include "iphone/Classes/QXCommentScreen.h"

#include <utility>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXCommentInputBar.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

constexpr int kAlreadyLiked = -14;

double CommentScreenH() { return Device::isPad() ? 768 : Screen::bounds().height(); }

}  // namespace

// "%@" is looked for only when there is no "%d", and a format with neither comes back unchanged.
std::string FillCommentFormat(const std::string& format, const std::string& value) {
  std::string out = format;
  size_t at = out.find("%d");
  if (at == std::string::npos) at = out.find("%@");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

void FollowKeyboard(const void* owner, std::function<void(double)> onShow) {
  auto& nc = qx::NotificationCenter::Default();
  nc.RemoveObserver(owner, kKeyboardWillShowNotification);
  nc.AddObserver(owner, kKeyboardWillShowNotification, [onShow = std::move(onShow)](const qx::Notification& n) {
    onShow(KeyboardEndFrame(n.userInfo).height());
  });
}

// With a screen 480 high and a bar of 45 this gives 480 - 20 - 44 - 45 = 371; a keyboard of 216
// then lifts the bar to 155.
double CommentBarRestY(double barHeight) { return CommentScreenH() - 20 - 44 - barHeight; }

void RaiseCommentBar(View* bar, View* cover, double barHeight, double keyboardHeight) {
  SlideCommentBar(bar, CommentBarRestY(barHeight) - keyboardHeight);
  if (cover) cover->setHidden(false);
}

void LowerCommentBar(View* bar, View* cover, TextField* field, double barHeight) {
  if (cover) cover->setHidden(true);
  if (field) field->resignFirstResponder();
  SlideCommentBar(bar, CommentBarRestY(barHeight));
}

// The text stays in the field on failure, so the user can send it again without retyping.
bool CommentSendAnswered(int result, TextField* field, const char* what) {
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    if (field) field->setText("");
    return true;
  }
  const char* format = result == RESULT_OFFLINE ? "notsupportoffline" : "commitfailed";
  tool::ShowAlert(FillCommentFormat(qx::LocalizedString(format), qx::LocalizedString(what)));
  return false;
}

void ShowLikeRefused(int result) {
  if (result == kAlreadyLiked) tool::ShowAlert(qx::LocalizedString("onlyloveonce"));
  else tool::ShowError(result);
}
