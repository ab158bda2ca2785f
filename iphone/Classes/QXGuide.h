// QXGuide: the first-use guide overlays (a dimmed full-screen picture a tap removes) and the
// push-loading page shown while a pushed item loads; the tool class's guide operations.
// A flag per guide type in the user defaults remembers that its guide was made.
#pragma once
#include <memory>
#include <string>

namespace qx::ui {
class Button;
class View;
class Window;
}

class QXGuide {
 public:
  enum Type {
    kMoviePlayer = 0, kExam = 1, kSearch = 2, kComment = 3,
    kCourse = 4, kLearn = 5, kPerson = 6, kPush = 7,
  };
  /// Posted (no object, no user info) when an overlay or the push-loading page goes away.
  static constexpr const char* kGuideDismiss = "GuideDismiss";
  /// Posted after kGuideDismiss when the push-loading page's back button is pressed.
  static constexpr const char* kPushLoadCancel = "PushLoadCancel";
  static constexpr int kBackButtonTag = 101;

  /// The user-defaults key of a type ("MoivePlayer", spelled so, ... "Push"); "" outside 0..7.
  static std::string NeedGuideViewToString(int type);
  /// The stored flag: false until the type's overlay has been made (or marked). Callers show
  /// the guide while it answers false. Always false outside 0..7.
  static bool isFirstTimeToDisplay(int type);
  /// Stores the flag (and saves the defaults); ignored outside 0..7.
  static void SetDisplayed(int type);

  /// A new overlay for the type, marked as shown. The caller adds it to the guide window and
  /// raises that window; a tap anywhere on it (or the push page's back button) removes it.
  static std::shared_ptr<qx::ui::Button> generateGuideView(int type);
  /// Fills an overlay with the push-loading page: bar with title and back button, white page,
  /// spinning indicator.
  static void initPushLoadView(qx::ui::View& overlay);

  /// The windows dismissing hands back to: the guide window goes back to the normal level and
  /// the main window becomes key and visible. Borrowed; the application shell sets them.
  static void SetWindows(qx::ui::Window* guideWindow, qx::ui::Window* mainWindow);

  /// The overlay's tap and the back button's action (public for the shell's own buttons).
  static void dismissGuide(qx::ui::View& overlay);
  static void gotoBack(qx::ui::View& backButton);

  /// Screen size the overlays cover: 1024 x 768 on a tablet, the screen's height on a phone.
  static double OverlayWidth();
  static double OverlayHeight();
};
