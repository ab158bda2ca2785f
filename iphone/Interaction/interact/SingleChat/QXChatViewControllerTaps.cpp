// QXChatViewController, taps on a bubble or on a sender's picture: a shared course or question
// opens at once; shared news and courseware are fetched by id first; a picture opens full
// screen. A share id that is empty or does not fit a record's id field opens nothing and says
// the item is unavailable, before any loading view shows. A picture without addresses shows
// a local file only for the user's own message and only from the caches folder: a received
// message's body is the sender's text, never a path to trust.
#include <climits>
#include <cstdlib>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Interaction/QXBrowserHandler.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXChatShell.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "iphone/Interaction/interact/SingleChat/QXPersonDetailyViewController.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

namespace {

constexpr int kNoPermission = -27;

std::shared_ptr<QXChatViewController> StrongForTaps(const std::weak_ptr<ViewController>& weak) {
  auto self = std::static_pointer_cast<QXChatViewController>(weak.lock());
  if (!self) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "strong self failed");
  return self;
}

// "0" or "1" and nothing else; -1 for anything the share should not carry.
int ShareModel(const std::string& text) {
  if (text.empty()) return -1;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < INT_MIN || v > INT_MAX) return -1;
  return static_cast<int>(v);
}

// The resolved path when it names an existing file inside the caches folder, else "".
std::string CachedFile(const std::string& path) {
  if (path.empty()) return "";
  char dir[PATH_MAX];
  char file[PATH_MAX];
  const std::string caches = QXPath(QXPath::PATH_CACHES).String().Utf8();
  if (!realpath(caches.c_str(), dir) || !realpath(path.c_str(), file)) return "";
  std::string root = dir;
  if (root.empty() || root.back() != '/') root += '/';
  const std::string resolved = file;
  if (resolved.compare(0, root.size(), root) != 0) return "";
  return resolved;
}

}  // namespace

void QXChatViewController::showShareFailure(int code) {
  if (code == kNoPermission)
    tool::ShowAlert(qx::LocalizedString("interact_course_permission_denied"));
  else
    tool::ShowError(code);
}

bool QXChatViewController::shareIdFits(const std::string& id) {
  return !id.empty() && id.size() < sizeof(TBrowserFields::id);
}

void QXChatViewController::didSelectedAtIndex(QXChatMessageCell& cell, int index) {
  if (cell.pressedState() != 0) return;  // a long press: nothing here
  const qx::store::Object* message = messageAtRow(index);
  if (!message) return;
  QXMsgBlock* block = QXMsgBlock::sharedInstance();
  const int type = block->type(message);
  NavigationController* nav = navigationController();

  if (type == QXChatMessageCell::kTypeShare) {
    std::shared_ptr<QXCourseMessageItem> share = block->coursemessage(message);
    if (!share) return;
    const int model = ShareModel(share->model());
    const std::string flag = share->flag();
    const std::string sid = share->sID();
    const bool course = model == 0 && flag == "course";
    const bool news = model == 0 && flag == "news";
    if (!course && !news && model != 1) return;
    if (!shareIdFits(sid)) {
      tool::ShowAlert(qx::LocalizedString("inexistence"));
      return;
    }
    if (course) {
      TClassItem item;
      qxcontent::CopyText(item.id, sizeof item.id, sid.c_str());
      qxcontent::CopyText(item.flag, sizeof item.flag, "course");
      item.model = 0;
      if (nav && QXChatShell::Openers().course) QXChatShell::Openers().course(item, *nav);
      return;
    }
    Button* button = cell.messageBtn();
    tool::ShowActivityIndicator(button);
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (news) {
      QXBrowserHandler::handler()->doRequestNewsById(
          sid,
          [weak](QXBrowserHandler& handler) {
            if (auto self = StrongForTaps(weak)) self->gotoNews(handler.browser());
          },
          [](int code) { showShareFailure(code); });
      return;
    }
    // The cell may be reused or dropped before the answer: hold it, and the button by its view.
    std::shared_ptr<View> held = cell.shared_from_this();
    if (button) button->setEnabled(false);
    auto enable = [held] {
      auto* c = static_cast<QXChatMessageCell*>(held.get());
      if (c->messageBtn()) c->messageBtn()->setEnabled(true);
    };
    QXBrowserHandler::handler()->doRequestCoursewareById(
        sid,
        [weak, enable](QXBrowserHandler& handler) {
          auto self = StrongForTaps(weak);
          if (!self) return;
          self->gotoCourseware(handler.browser());
          enable();
        },
        [enable](int code) {
          enable();
          showShareFailure(code);
        });
    return;
  }

  if (type == QXChatMessageCell::kTypeQuestion) {
    std::shared_ptr<QXQaMessageItem> share = block->qamessage(message);
    if (!share) return;
    TQAItem item;
    item.id = share->sID();
    item.questioner_fullname = share->name();
    item.question = share->question();
    const std::string format = qx::LocalizedString("someone_question");
    const std::string name = share->name();
    std::string title = format;
    if (size_t at = title.find("%@"); at != std::string::npos) title.replace(at, 2, name);
    if (nav && QXChatShell::Openers().question) QXChatShell::Openers().question(item, title, *nav);
    return;
  }

  if (type == QXChatMessageCell::kTypePicture) {
    std::shared_ptr<QXImageMessageItem> picture = block->imagemessage(message);
    const std::string url = picture ? picture->url() : std::string();
    const std::string thumb = picture ? picture->thumb_url() : std::string();
    std::string file;
    if (url.empty() || thumb.empty()) {
      // Only a picture sent from here has a local file; a received one waits for its links.
      if (!block->isFromMe(message)) return;
      file = CachedFile(block->content(message));
    }
    if (!QXChatShell::Openers().picture) return;
    std::shared_ptr<ViewController> viewer = QXChatShell::Openers().picture(url, thumb, file);
    if (!viewer) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    presentViewController(viewer, true, [weak] {
      if (auto self = StrongForTaps(weak)) self->tapPressed();
    });
  }
}

void QXChatViewController::didSelectedIconAtIndex(QXChatMessageCell&, int index) {
  if (chatType != 1) return;
  auto* message = dynamic_cast<QXGroupMessageItem*>(messageAtRow(index));
  NavigationController* nav = navigationController();
  // A nickname the room did not vouch for has no profile to show.
  if (!message || !nav || message->fromJID().empty()) return;
  auto person = ViewController::make<QXPersonDetailyViewController>();
  person->setJid(message->fromJID());
  person->setTitle(message->fromName());
  person->setIsFromChat(true);
  nav->pushViewController(person, true);
}

void QXChatViewController::gotoNews(QXBrowser& browser) {
  tool::DisimissActivityIndicator();
  TBrowserItem item;
  TBrowserItem* out = &item;
  if (!browser.GetItem(0, out)) return;
  if (QXChatShell::Openers().item) QXChatShell::Openers().item(*this, item);
}

void QXChatViewController::gotoCourseware(QXBrowser& browser) {
  tool::DisimissActivityIndicator();
  TCoursewareItem item;
  TBrowserItem* out = &item;
  if (!browser.GetItem(0, out)) return;
  if (QXChatShell::Openers().item) QXChatShell::Openers().item(*this, item);
}
