// Shared by the home menu and form tests: the library fixture with a screen pushed in a
// navigation controller, and the alert the screen shows.
#pragma once
#include <memory>
#include <string>

#include "tests/iphone/Nuvra/Classes/ZezizeMainView/librarytest.h"

namespace qx::test {

class HomeTest : public LibraryTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The screen as the root of a navigation controller in the window, appeared.
  void Show(const qx::ui::ViewControllerPtr& vc);
  /// Runs the loop until an alert shows; its message, then it is dismissed. "" when none.
  std::string TakeAlert(double seconds = 20);
  /// The alert shown now, or null.
  qx::ui::AlertView* ShownAlert() const;
  /// Makes the window 320 points wide and `height` tall.
  void WindowHeight(double height);
};

}  // namespace qx::test
