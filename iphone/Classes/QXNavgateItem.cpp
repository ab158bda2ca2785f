// The decision reads the record's flag, model and MIME type in a fixed order, the first match
// deciding. Types are compared exactly: servers that send "Text/HTML" get the refusal, as the
// content page and the player would not know what to do with the address either.
#include "iphone/Classes/QXNavgateItem.h"

#include <cstring>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXPlayerControl.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/qxglobal.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/color.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

namespace {

void Alert(const char* key) { MessageBox::DoModalWithTitle(qx::LocalizedString(key), "", 0); }

bool IsPage(const std::string& type) { return type == "text/html" || type == "text/vnd.wap.wml"; }

bool IsMedia(const std::string& type) {
  return type == "video/3mv" || type == "audio/3ma" || type == "audio/aac";
}

}  // namespace

// `to` must already be owned by a shared_ptr, since shared_from_this() throws otherwise. Fill the
// screen before this call: the content page, for one, builds itself in viewDidLoad from the record
// it was given. If `from` has no navigation controller, nothing is pushed.
void QXNavgateItem::pushViewController(ViewController* from, ViewController* to, bool) {
  if (!from || !to) return;
  if (auto* screen = dynamic_cast<QXViewController*>(to)) screen->bIsPush = bIsPush;
  to->setHidesBottomBarWhenPushed(true);
  to->view()->setBackgroundColor(Color::whiteColor());
  if (NavigationController* nav = from->navigationController())
    nav->pushViewController(to->shared_from_this(), !bIsPush);
}

void QXNavgateItem::NavgateItem(ViewController* from, const TBrowserItem* item) {
  if (!item || item->flag[0] == '\0') return;
  const std::string flag = item->flag;
  if (item->model == 0 && flag == "course") {
    auto detail = ViewController::make<QXCourseDetailControl>();
    // A real class record is handed over whole, with its own fields. Any other record has only its
    // base fields copied into a temporary class record, which lives just until the end of this
    // block.
    if (auto* course = dynamic_cast<const TClassItem*>(item)) {
      detail->setInfo(course);
    } else {
      TClassItem copy;
      copy = *item;
      detail->setInfo(&copy);
    }
    pushViewController(from, detail.get(), true);
    return;
  }
  // A course record that comes this way has no course of its own: its setid reads empty.
  TCoursewareItem ware;
  ware = *item;
  const std::string type = ware.type;
  if (IsPage(type)) {
    auto page = ViewController::make<QXNewsInfoControl>();
    page->setTitle("");
    page->setSflag(flag);
    // Gets the original record, not the courseware copy, because the page picks its own record
    // type from the model.
    page->setInfo(item, ware.url);
    if (flag == "news") {
      page->setClassid(ware.id);
    } else {
      // For courseware the class id is the set it belongs to and the record's own id is the
      // courseware id; a news item has just its own id.
      page->setClassid(ware.setid);
      page->setCoursewareid(ware.id);
    }
    pushViewController(from, page.get(), true);
    return;
  }
  if (IsMedia(type)) {
    // Offline, only media that was downloaded can play, so this is decided before a player is
    // made. Online the download state is not even asked for.
    if (QXGlobal::TheOne()->IsOffline() && !QXCourseDownload::GetInstance()->IsDonwloaded(ware)) {
      Alert("videonotdownload");
      return;
    }
    auto player = ViewController::make<QXPlayerControl>();
    if (!player->setItem(&ware)) {
      Alert("brokenvideo");
      return;
    }
    player->setClassid(ware.setid);
    player->setTitle(ware.title);
    player->setHidesBottomBarWhenPushed(true);
    // This push does not go through pushViewController, so the null check on `from` and the
    // animation rule are repeated here.
    if (NavigationController* nav = from ? from->navigationController() : nullptr)
      nav->pushViewController(player, !bIsPush);
    return;
  }
  // Flash has a notice of its own; whatever else reaches this point, an empty type included, gets
  // the general one.
  tool::ShowAlert(
      qx::LocalizedString(type == "application/x-shockwave-flash" ? "notflash" : "nottype"));
}

void QXNavgateItem::NavgateItemforClassDetail(QXNavgateItemDelegate* from, const TBrowserItem*) {
  if (from) from->GetContenthandler();
}

void QXNavgateItem::NavgateItemforCoursewareDetail(QXNavgateItemDelegate* from, int) {
  if (from) from->GetContenthandler();
}
