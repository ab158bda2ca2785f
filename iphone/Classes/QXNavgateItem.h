// QXNavgateItem: the one place that decides in which screen a content record opens: a course
// in the course detail, a web page in the content page, video and audio in the player; any
// other kind is refused with a notice. Main thread; a router per tap.
#pragma once
#include "libs/business_model/content/qxcontenthandler.h"

class TBrowserItem;
namespace qx::ui { class ViewController; }

/// The screens that hand records to the router.
class QXNavgateItemDelegate {
 public:
  virtual ~QXNavgateItemDelegate() = default;
  /// The screen's content handler, or null.
  virtual QXContenthandler* GetContenthandler() = 0;
  virtual QXContenthandler* GetShakeContenthandler() { return nullptr; }
  virtual QXContenthandler* GetCourseDetailContenthandler() { return nullptr; }
};

class QXNavgateItem {
 public:
  /// Opens the record from `from` (a screen inside a navigation controller). A null record
  /// or an empty flag does nothing. When it shows a modal alert it returns once the user
  /// closed it. The record stays the caller's: the opened screens copy what they need.
  void NavgateItem(qx::ui::ViewController* from, const TBrowserItem* item);
  void NavgateItem(qx::ui::ViewController* from, const TBrowserItem& item) { NavgateItem(from, &item); }
  /// Pushes `to` on `from`'s navigation controller with this router's bIsPush, the bottom bar
  /// hidden and a white background; animated exactly while bIsPush is off (`animated` is
  /// not consulted).
  void pushViewController(qx::ui::ViewController* from, qx::ui::ViewController* to, bool animated);

  void NavgateItemforClassDetail(QXNavgateItemDelegate* from, const TBrowserItem* item);
  void NavgateItemforCoursewareDetail(QXNavgateItemDelegate* from, int index);

  bool bIsShake = false;
  bool bIsPush = false;  // copied into every pushed screen; pushes are instant while set
  bool bAppStateIsBackground = false;
};
