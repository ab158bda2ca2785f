// KVTheme: theme picture names and the library's colours.
#include "iphone/Nuvra/Classes/Base/KVTheme.h"

#include "platform/foundation/userdefaults.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace kvtheme {

// Joins the theme bundle's name and a file name to find pictures, and supplies the library's fixed
// colours and the window height for layouts; a changed bundle affects later lookups, not pictures
// already fetched.
std::string ImageName(const std::string& file) {
  return qx::UserDefaults::Standard().GetString("viewBundle") + "/" + file;
}

qx::ui::ImagePtr Image(const std::string& file) { return qx::ui::Image::named(ImageName(file)); }

qx::ui::Color LibraryRed() { return qx::ui::Color::rgba(0.8, 15 / 255.0, 48 / 255.0); }

qx::ui::Color OlderBackground() {
  return qx::ui::Color::rgba(232 / 255.0, 227 / 255.0, 221 / 255.0);
}

double MainWindowHeight() {
  std::vector<qx::ui::Window*> windows = qx::ui::Application::shared().windows();
  if (!windows.empty()) return windows.front()->bounds().size.height;
  // Before the application has a window, layouts still get a height from the screen.
  return qx::ui::Screen::bounds().size.height;
}

}  // namespace kvtheme
