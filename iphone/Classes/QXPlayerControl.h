// QXPlayerControl: the screen that plays one courseware item or a media address from a
// content page, always in landscape (its own view is turned on the portrait window). It owns
// the player facade, runs the player loop on a thread of its own, shows the frames on its
// EAGLView, and offers play and pause, 15-second jumps, a seek slider with the times, a size
// toggle and a menu of comment, favourite, like and share.
//
// Playback across appearances (the user's pause is the one that counts):
//   viewWillAppear     -> Play, unless the user paused        (startTimer)
//   viewWillDisappear  -> Pause                                (stopTimer)
//   onPlayPause        -> Pause and remember the user's pause, or Play and forget it
//   onPause (resign)   -> the loop's background event, waited for a bounded time
//   onPlay (active)    -> the loop's foreground event          (startTimer)
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/EAGLView.h"
#include "iphone/Classes/QXAppShell.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/qxhandler.h"
#include "libs/player/qxplayerutility.h"
#include "platform/ui/control.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/image.h"

class QXContenthandler;
class QXPlayerControl;
namespace qx::ui {
class Button;
class ImageView;
class Label;
class PopupMenu;
}  // namespace qx::ui

/// The progress slider: a value between minimum and maximum; dragging the thumb changes it
/// (ValueChanged), and lifting the finger inside sends TouchUpInside.
class QXPlayerSlider : public qx::ui::Control {
 public:
  explicit QXPlayerSlider(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "QXPlayerSlider"; }
  double value() const { return value_; }
  void setValue(double v);
  double minimumValue() const { return min_; }
  void setMinimumValue(double v);
  double maximumValue() const { return max_; }
  void setMaximumValue(double v);
  void setThumbImage(qx::ui::ImagePtr i) { thumb_ = std::move(i); }
  void setMinimumTrackImage(qx::ui::ImagePtr i) { minTrack_ = std::move(i); }
  void setMaximumTrackImage(qx::ui::ImagePtr i) { maxTrack_ = std::move(i); }

  void touchesBegan(const qx::ui::Touch& t) override;
  void touchesMoved(const qx::ui::Touch& t) override;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

 private:
  void track(const qx::ui::Touch& t);
  double value_ = 0, min_ = 0, max_ = 1;
  qx::ui::ImagePtr thumb_, minTrack_, maxTrack_;
};

/// The title bar: the picture "toolbarbg" under its item's left and right views and title.
class PlayNavigationBar : public qx::ui::View {
 public:
  explicit PlayNavigationBar(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "PlayNavigationBar"; }
  qx::ui::NavigationItem& item() { return item_; }
  void layoutSubviews() override;

 private:
  qx::ui::NavigationItem item_;
  std::shared_ptr<qx::ui::ImageView> background_;
  std::shared_ptr<qx::ui::Label> title_;
  qx::ui::ViewPtr left_, right_;  // the item's views as last placed
};

/// The facade's observer: states and progress on the main run loop, pictures on the loop's
/// thread (straight to the surface). Holds the screen, not owned.
class QXPlayerListener : public IMPlayerUtilityObserver {
 public:
  explicit QXPlayerListener(QXPlayerControl* screen) : screen_(screen) {}
  void StateChange(void* data, int newState, int oldState) override;
  void ProgressChange(void* data, int a, int b) override;
  void OnAllCompleted(void*) override {}
  void OnError(void* data, int code) override;
  void VideoDraw(unsigned char* pixels, int width, int height) override;
  void NotifyStop() override {}

 private:
  QXPlayerControl* screen_;
};

/// The answer to a like; the user data is the screen.
class QXPlayRatingListener final : public IMRatingListener {
 public:
  void OnRating(void* userData, int rating, int result) override;
};

class QXPlayerControl : public qx::ui::ViewController, public IMPlayerScreen, public IMKeepsEdgeSwipe {
 public:
  static constexpr int kJumpMs = 15000;
  static constexpr double kTimerInterval = 1.0;
  static constexpr double kTimerFirst = 0.2;
  static constexpr int kPauseWaitStepMs = 20;
  static constexpr int kPauseWaitMaxMs = 1000;  // a loop that never takes the event is not waited for

  QXPlayerControl();
  ~QXPlayerControl() override;
  const char* className() const override { return "QXPlayerControl"; }

  /// Copies the record; NO (false) for null or a type other than "video/3mv", "audio/3ma"
  /// and "audio/aac".
  bool setItem(const TBrowserItem* item);
  /// A media address from a content page: played as video, without the menu.
  void startPlay(const std::string& url);
  void setTypeFlag(const std::string& f) { typeFlag_ = f; }
  void setClassid(const std::string& id) { classid_ = id; }

  // ---- Called by the application delegate and the notices.
  void onPause() override;
  void onPlay();
  void onAppFocus(bool focus);

  // ---- Called by the observer (main thread).
  void showPause();
  void showPlay();
  void updateViewForPlayerInfo();
  void startTimer();
  void stopTimer();
  void setPlayPos(int ms);
  void onStateChange(int newState, int oldState);
  void onPlayerError(int code);
  void onRating(int result);
  /// Any thread: hands a picture to the surface.
  void drawFrame(unsigned char* pixels, int width, int height);

  // ---- User actions.
  void onPlayPause();
  void onpre();
  void onnext();
  void onProgressChange();
  void onMute();
  void onBack();
  void onFullScreen();
  void showChoiceList();
  void gotoCommentList();
  void MyFavoriteFun();
  void gotoLike();
  void gotoShare();
  /// A notice over the screen that fades in and out.
  void showAlertView(const std::string& text);

  // ---- For the screen's own tests and openers.
  QXPlayerUtility* playUtil() const { return m_playUtil.get(); }
  EAGLView* movieView() const { return movieView_.get(); }
  const TBrowserItem& item() const { return m_pBrowserItem; }
  const std::string& url() const { return m_sUrl; }
  int mode() const { return m_nMode; }
  bool isRated() const { return israted; }
  bool isFullScreen() const { return m_bFullScreen; }
  bool timerRunning() const { return playerTimer_ != 0; }
  bool userPaused() const { return userPaused_; }
  qx::ui::Button* playButton() const { return playBtn_.get(); }
  qx::ui::Button* preButton() const { return preBtn_.get(); }
  qx::ui::Button* nextButton() const { return nextBtn_.get(); }
  qx::ui::Button* fullButton() const { return fullBut_.get(); }
  QXPlayerSlider* slider() const { return progressSlider_.get(); }
  qx::ui::Label* currentTimeLabel() const { return currTime_.get(); }
  qx::ui::Label* totalTimeLabel() const { return totaTime_.get(); }
  qx::ui::View* controlBar() const { return controlBar_.get(); }
  PlayNavigationBar* titleBar() const { return titleBar_.get(); }
  /// The landscape screen inside the view, turned with the device's landscape.
  qx::ui::View* screenView() const { return screen_.get(); }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override { return qx::ui::OrientationLandscapeRight; }

  /// "%d:%02d" of whole seconds (minutes are not capped).
  static std::string FormatTime(int ms);
  /// The text of "notsupportoffline" with its one placeholder replaced by `what`; a text
  /// without exactly one placeholder is answered as it stands.
  static std::string OfflineText(const std::string& format, const std::string& what);

 private:
  void setOrientation(int from, int to);
  void buildTitleBar(double width);
  void buildControlBar(double width);
  void updateDisplayTimer();
  static double LandscapeWidth();

  TBrowserItem m_pBrowserItem;
  std::unique_ptr<QXContenthandler> m_pContenthandler;
  std::unique_ptr<QXPlayRatingListener> m_pRatingListener;
  std::unique_ptr<QXPlayerListener> m_listener;
  std::unique_ptr<QXPlayerUtility> m_playUtil;
  std::string m_sUrl, m_sLocalFilePath, typeFlag_, classid_;
  int m_nMode = 2;
  int m_nVol = 0;
  bool m_bMute = false;
  bool m_bFullScreen = false;
  qx::ui::Rect m_movieRect;
  int m_nOldPlayPos = -1;
  uint64_t playerTimer_ = 0;
  bool israted = false;
  bool bIsHiddenList = false;
  bool userPaused_ = false;   // the user's own pause, kept across leaving and coming back
  bool errorShown_ = false;
  bool ownsLoop_ = false;

  std::shared_ptr<qx::ui::View> screen_;
  std::shared_ptr<PlayNavigationBar> titleBar_;
  std::shared_ptr<EAGLView> movieView_;
  std::shared_ptr<qx::ui::Button> fullBut_, playBtn_, preBtn_, nextBtn_;
  std::shared_ptr<qx::ui::View> controlBar_;
  std::shared_ptr<qx::ui::Label> currTime_, totaTime_;
  std::shared_ptr<QXPlayerSlider> progressSlider_;
  std::shared_ptr<qx::ui::ImageView> notice_;
};
