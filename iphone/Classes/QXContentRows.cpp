// Row copies and opening for the content list views.
#include "iphone/Classes/QXContentRows.h"

#include "iphone/Classes/QXNavgateItem.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcontenthandler.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "platform/ui/controllers/viewcontroller.h"

using namespace qx::ui;

// The reported model picks the concrete type before the handler fills it: 0 gives a TClassItem,
// any other value a TCoursewareItem. With three records, i = -1 and i = 3 both give null, and so
// does a GetItem that fails.
std::unique_ptr<TBrowserItem> CopyContentItem(QXContenthandler* handler, int i) {
  if (!handler || i < 0 || i >= handler->GetItemCount()) return nullptr;
  std::unique_ptr<TBrowserItem> item;
  if (handler->GetItemModel(i) == 0) item = std::make_unique<TClassItem>();
  else item = std::make_unique<TCoursewareItem>();
  TBrowserItem* out = item.get();
  if (!handler->GetItem(i, out)) return nullptr;
  return item;
}

void OpenContentItem(View& from, TBrowserItem* item) {
  ViewController* screen = nullptr;
  // The climb starts at the superview, so a controller belonging to `from` itself is not
  // considered.
  for (View* v = from.superview(); v && !screen; v = v->superview()) screen = v->viewController();
  if (!screen) return;
  QXNavgateItem router;
  router.NavgateItem(screen, item);
}
