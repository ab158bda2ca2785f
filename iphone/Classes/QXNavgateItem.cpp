// A course record keeps its course fields only when it reaches here as a TClassItem.
#include "iphone/Classes/QXNavgateItem.h"

#include <strings.h>

#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "platform/ui/controllers/navigationcontroller.h"

using namespace qx::ui;

void QXNavgateItem::NavgateItem(ViewController* from, const TBrowserItem& item) {
  NavigationController* nav = from ? from->navigationController() : nullptr;
  if (!nav) return;
  if (strcasecmp(item.flag, "course") == 0) {
    auto detail = ViewController::make<QXCourseDetailControl>();
    if (auto* course = dynamic_cast<const TClassItem*>(&item)) detail->setInfo(course);
    else detail->info = item;
    detail->bIsPush = bIsPush;
    detail->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(detail, true);
    return;
  }
  auto page = ViewController::make<QXNewsInfoControl>();
  page->setSflag(item.flag);
  page->setInfo(&item, item.url);
  page->bIsPush = bIsPush;
  page->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(page, true);
}
