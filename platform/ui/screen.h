// Screen and device facts the screens read: the main screen's size and scale, the system
// version, phone or tablet. Tests set them; the defaults are a 320x568 phone at scale 2 on
// system "7.0".
#pragma once
#include <string>

#include "platform/ui/geometry.h"

namespace qx::ui {

class Screen {
 public:
  static Rect bounds();
  static double scale();
  /// The bounds minus the status bar (when shown).
  static Rect applicationFrame();
  static void set(Size points, double scale);
  /// 320x480 (tall false) or 320x568 points.
  static void usePhone(bool tall = true, double scale = 2);
  static void useTablet(double scale = 1);  // 768x1024
  static void reset();
};

constexpr double kStatusBarHeight = 20;

class Device {
 public:
  static std::string systemVersion();
  /// The version's leading number ("7.0.4" -> 7.0); 0 when it has none.
  static double systemVersionNumber();
  static void setSystemVersion(const std::string& v);
  static std::string model();  // "iPhone" or "iPad", from the screen
  /// The machine identifier ("iPhone5,2", "iPad2,1"): the one set (the window's device), else
  /// this system's machine name ("x86_64").
  static std::string machine();
  static void setMachine(const std::string& id);  // "" for the system's again
  static bool isPad();
  /// 1 phone at scale 1 (or at most 480 pixels high), 2 a 3.5-inch phone at high resolution,
  /// 4 a 4-inch one; 16 a tablet (every screen here has a scale factor, so never 8).
  static int currentResolution();
  /// A stable identifier of this installation (tests may set it).
  static std::string identifier();
  static void setIdentifier(const std::string& id);
  /// The name the user gave this device: a setting, the host name until set.
  static std::string name();
  static void setName(const std::string& name);
  static void reset();
};

}  // namespace qx::ui
