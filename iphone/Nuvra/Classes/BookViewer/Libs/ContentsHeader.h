// ContentsHeader: the look the contents lists share: brown bold texts, the header bar with
// its title and navigation-style buttons, and the page text of a row.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace contents {

inline qx::ui::Color Brown() { return qx::ui::Color::rgb255(122, 83, 45); }
bool IsPad();
/// The interface of system 7 and later (status bar over the screen).
bool IsIOS7();
/// True when the first preferred language is exactly "ja".
bool IsJapanese();
/// Main bundle, default table, empty for a missing key.
std::string Text(const char* key);
/// "%@%d%@" with "STRING_PAGE_PRE", the page and "STRING_PAGE_END".
std::string PageText(long long page);

/// The centred bold 17-point title of a list's header.
std::shared_ptr<qx::ui::Label> AddHeaderTitle(qx::ui::View& view, const std::string& title);
/// A header button on "BookView_NavigationButton.png", brown bold 12-point title.
std::shared_ptr<qx::ui::Button> AddHeaderButton(qx::ui::View& view, const qx::ui::Rect& frame,
                                                const std::string& title);
/// The back button at its place for the device.
std::shared_ptr<qx::ui::Button> AddBackButton(qx::ui::View& view);
/// The list table's frame for the device, in a view of `bounds`.
qx::ui::Rect ListTableFrame(const qx::ui::Rect& bounds);

}  // namespace contents
