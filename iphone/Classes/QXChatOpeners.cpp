/*
 * Builds the set of callbacks that the chat side calls to open screens it does not know itself,
 * and hands them over in one piece. The contact, course, question and room callbacks make a
 * screen, fill it from the item they are given and push it on the caller's navigation controller.
 * The picture callback only returns its viewer, and the item callback leaves the choice of screen
 * to the router. Nothing is opened here: the callbacks run later, with the controller passed at
 * each call.
 */
#include "iphone/Classes/QXChatOpeners.h"

#include "iphone/Classes/QXAddressInfoControl.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXNavgateItem.h"
#include "iphone/Classes/QXQuestionDetailControl.h"
#include "iphone/Interaction/QXChatShell.h"
#include "iphone/Interaction/group/QXGroupInfoExitViewController.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/image.h"

using namespace qx::ui;

void QXRegisterChatOpeners() {
  QXChatOpeners openers;
  openers.contact = [](const TContactsItem& item, NavigationController& nav) {
    // With an address screen already on top nothing is pushed, and false tells the caller so; this
    // keeps such screens from stacking up.
    if (dynamic_cast<QXAddressInfoControl*>(nav.topViewController())) return false;
    auto detail = ViewController::make<QXAddressInfoControl>();
    detail->getAddItem(item);
    detail->setTitle(item.name);
    detail->setIsFromChat(true);
    nav.pushViewController(detail, true);
    return true;
  };
  openers.course = [](const TBrowserItem& item, NavigationController& nav) {
    auto detail = ViewController::make<QXCourseDetailControl>();
    detail->setInfo(&item);
    detail->setIsFromInteract(true);
    nav.pushViewController(detail, true);
  };
  openers.question = [](const TQAItem& item, const std::string& title, NavigationController& nav) {
    auto detail = ViewController::make<QXQuestionDetailControl>();
    detail->SetQuestionItem(&item);
    detail->setTitle(title);
    detail->setHidesBottomBarWhenPushed(true);
    qx::UserDefaults::Standard().SetString(QXQuestionDetailControl::kFocusKey, "1");
    detail->view()->setBackgroundColor(Color::clear());
    nav.pushViewController(detail, true);
  };
  openers.picture = [](const std::string& url, const std::string& thumb,
                       const std::string& file) -> std::shared_ptr<ViewController> {
    auto viewer = ViewController::make<QXImageDetailViewControl>();
    // A web picture needs both addresses. With either one empty the local file is used, and an
    // empty file name gives the viewer a null image.
    if (!url.empty() && !thumb.empty()) {
      viewer->setIsURL(true);
      viewer->setQXImageURL(url, thumb);
    } else {
      viewer->setIsURL(false);
      viewer->setImage(file.empty() ? nullptr : Image::fromFile(file));
    }
    return viewer;
  };
  openers.item = [](ViewController& from, const TBrowserItem& item) { QXNavgateItem().NavgateItem(&from, &item); };
  openers.room = [](const std::string& roomId, const std::string& roomJid, NavigationController& nav) {
    auto info = ViewController::make<QXGroupInfoExitViewController>();
    info->setRoomID(roomId);
    info->setRoomJid(roomJid);
    info->setTitle("群信息");
    nav.pushViewController(info, true);
  };
  // The set is moved away, so every callback has to be assigned above this line.
  QXChatShell::RegisterOpeners(std::move(openers));
}
