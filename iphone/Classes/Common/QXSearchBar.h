// QXSearchBar: the search bar of the IM and group screens, with the flat grey look of the
// application in place of the platform's own background.
#pragma once
#include "iphone/Classes/Common/PlatformSearchBar.h"

class QXSearchBar : public PlatformSearchBar {
 public:
  explicit QXSearchBar(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "QXSearchBar"; }

  /// The flat grey that replaces the platform background.
  static qx::ui::Color BackgroundGrey();
  /// Tint of the bar where the platform has one.
  static qx::ui::Color TintColor();
};
