// KVTheme: the library's colours and its theme pictures, named by the theme bundle that the
// user default "viewBundle" holds (read at each use) and the file name.
#pragma once
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/image.h"

namespace kvtheme {

/// "<viewBundle>/<file>" ("%@/%@").
std::string ImageName(const std::string& file);
/// The picture of ImageName(file); null when the bundle lacks it.
qx::ui::ImagePtr Image(const std::string& file);
/// Red 0.8, green 15/255, blue 48/255.
qx::ui::Color LibraryRed();
/// The older screens' background: 232/255, 227/255, 221/255.
qx::ui::Color OlderBackground();
/// The height of the application's main window (the lowest normal window shown), else the
/// screen's.
double MainWindowHeight();

}  // namespace kvtheme
