// QXShakeCurtains: the two curtains a shake slides over the whole application window, one
// from above and one from below, meeting at the middle. Whoever shakes owns one pair; the
// pair leaves the window with its owner, so screens made and dropped over and over leave no
// views behind. Main thread only.
//
//   open --Close--> closing --both arrived--> closed --Open--> open
#pragma once
#include <functional>
#include <memory>

#include "platform/ui/color.h"

namespace qx::ui { class View; class Window; }

class QXShakeCurtains {
 public:
  /// Builds both curtains out of sight (above and below the screen) in `colour` and adds
  /// them to the application window, or to the main window when the delegate has none.
  explicit QXShakeCurtains(const qx::ui::Color& colour);
  /// Takes both curtains out of the window; pending arrivals are dropped.
  ~QXShakeCurtains();
  QXShakeCurtains(const QXShakeCurtains&) = delete;
  QXShakeCurtains& operator=(const QXShakeCurtains&) = delete;

  /// Slides both in over kDuration. `bothIn` runs once, on the main run loop, after the
  /// later of the two arrivals, and never once this object is gone.
  void Close(std::function<void()> bothIn);
  /// Slides both out; they count as out of sight from this call on.
  void Open();
  /// Both curtains have arrived and no Open came since.
  bool IsClosed() const { return !upImgHidden && !downImgHidden; }

  qx::ui::View* upper() const { return m_pImgUp.get(); }
  qx::ui::View* lower() const { return m_pImgDown.get(); }

  /// W: 1024 on a pad, 320 otherwise.
  static double Width();
  /// H: 768 on a pad, the main screen's height otherwise.
  static double Height();
  static constexpr double kDuration = 0.5;
  static constexpr double kResetDelay = 0.3;  // a shake's reset waits this long
  static constexpr double kImageWidth = 125, kImageHeight = 100;

 private:
  std::shared_ptr<qx::ui::View> m_pImgUp, m_pImgDown;
  bool upImgHidden = true, downImgHidden = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for late completions
};
