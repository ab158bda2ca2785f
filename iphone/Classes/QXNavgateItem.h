// QXNavgateItem: opens a content record in the screen of its kind. Partial: courses (a
// record whose flag is "course") open the course detail, everything else the content page;
// coursewares, downloads and permissions come with the player.
#pragma once
#include "libs/business_model/content/qxbrowseritem.h"

namespace qx::ui { class ViewController; }

class QXNavgateItem {
 public:
  /// Pushes onto `from`'s navigation controller, animated; nothing when it has none.
  void NavgateItem(qx::ui::ViewController* from, const TBrowserItem& item);
  bool bIsPush = false;
};
