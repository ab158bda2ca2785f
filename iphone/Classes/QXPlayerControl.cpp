// QXPlayerControl: the landscape player screen, built in code ("QXPlayerUI"), its title bar,
// slider and listeners.
//
// Only one player loop runs in a process (its queue is process-wide): a screen stops a
// loop still running before it starts its own, and only the screen that started the running
// loop ends it. Pictures are drawn on the loop's thread while the facade lives; the facade is
// destroyed (waiting for a picture being drawn) before the surface goes.
#include "iphone/Classes/QXPlayerControl.h"

#include <SDL2/SDL.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/account/qxgeneral.h"
#include "libs/business_model/content/qxcontenthandler.h"
#include "libs/business_model/content/qxfavorites.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/player/avplayer.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/controllers/popupmenu.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"

using qx::ui::Button;
using qx::ui::Color;
using qx::ui::ImageView;
using qx::ui::Label;
using qx::ui::Point;
using qx::ui::Rect;
using qx::ui::View;

namespace {

// Read together with ownsLoop_, which stays true in a screen whose loop a later screen has since
// replaced. Comparing this pointer with the screen keeps the older one from ending the newer one's
// loop.
QXPlayerControl* g_loopOwner = nullptr;  // the screen that started the running loop

// The handler the screen hands rating listeners to; it keeps no list of its own.
class PlayerContentHandler : public QXContenthandler {
 public:
  PlayerContentHandler() = default;
};

qx::ui::ImagePtr Img(const char* name) { return qx::ui::Image::named(name); }

// The root view fills what the container gives it (portrait); the landscape screen inside it
// is turned about its centre. A touch that reaches the root (not taken by a control) shows or
// hides the bars.
class PlayerRootView : public View {
 public:
  using View::View;
  const char* className() const override { return "PlayerRootView"; }
  void touchesEnded(const qx::ui::Touch&) override {
    if (onTouch) onTouch();
  }
  void layoutSubviews() override {
    if (screen) screen->setCenter(Point(bounds().width() / 2, bounds().height() / 2));
  }
  std::function<void()> onTouch;
  // Plain pointer set by loadView, where the same view also becomes a subview. It is null until
  // then, so layoutSubviews tests it.
  View* screen = nullptr;
};

// The landscape screen itself, as the interface file would name it.
class PlayerScreenView : public View {
 public:
  using View::View;
  const char* className() const override { return "QXPlayerUI"; }
};

}  // namespace

// ---- Slider --------------------------------------------------------------------------------

QXPlayerSlider::QXPlayerSlider(const Rect& frame) : Control(frame) { setBackgroundColor(Color::clear()); }

// The upper bound is the larger of the two limits because std::clamp needs low <= high. With a
// minimum of 10 and a maximum still at 0, the value becomes 10. A value pulled in by a narrower
// range does not return when the range grows again.
void QXPlayerSlider::setValue(double v) { value_ = std::clamp(v, min_, std::max(min_, max_)); }
void QXPlayerSlider::setMinimumValue(double v) {
  min_ = v;
  setValue(value_);
}
void QXPlayerSlider::setMaximumValue(double v) {
  max_ = v;
  setValue(value_);
}

// Turns the touch's x into a value by its share of the width: on a slider 350 wide with a range of
// 0 to 100, x = 70 gives 0.2 and so 20. Touches beyond either end stop at that end, and a slider
// without width yields the minimum.
void QXPlayerSlider::track(const qx::ui::Touch& t) {
  if (!isEnabled()) return;
  double w = bounds().width();
  double x = t.locationIn(this).x;
  double f = w > 0 ? std::clamp(x / w, 0.0, 1.0) : 0;
  setValue(min_ + f * (max_ - min_));
  sendActions(qx::ui::ValueChanged);
}

// Tracking starts with the first touch, so a tap on the track moves the thumb there without a
// drag.
void QXPlayerSlider::touchesBegan(const qx::ui::Touch& t) {
  Control::touchesBegan(t);
  track(t);
}

void QXPlayerSlider::touchesMoved(const qx::ui::Touch& t) {
  Control::touchesMoved(t);
  track(t);
}

void QXPlayerSlider::draw(cairo_t* cr, const Rect&) {
  Rect b = bounds();
  // While both limits are equal there is no range to divide by, so the thumb rests at the left.
  double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
  double mid = b.height() / 2;
  auto paint = [&](const qx::ui::ImagePtr& img, double x, double w, double h) {
    // An empty track must not reach cairo_scale: a zero factor would put the whole cairo context
    // into an error state and stop later drawing. This happens for the played part at the minimum
    // value.
    if (!img || w <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, x, mid - h / 2);
    // Scales from the image's pixels to the wanted size in points, so the picture's own resolution
    // does not matter.
    cairo_scale(cr, w / img->pixelWidth(), h / img->pixelHeight());
    cairo_set_source_surface(cr, img->cairoSurface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  paint(maxTrack_, 0, b.width(), 4);
  paint(minTrack_, 0, b.width() * f, 4);
  if (thumb_) {
    qx::ui::Size s = thumb_->size();
    // The thumb is centred on the value but kept inside the bounds. With a width of 350 and a
    // thumb of 20, the left end gives -10, moved to 0, and the right end gives 340.
    paint(thumb_, std::clamp(b.width() * f - s.width / 2, 0.0, b.width() - s.width), s.width, s.height);
  }
}

// ---- Title bar -----------------------------------------------------------------------------

PlayNavigationBar::PlayNavigationBar(const Rect& frame) : View(frame) {
  background_ = View::make<ImageView>(Rect(0, 0, frame.width(), frame.height()));
  background_->setImage(Img("toolbarbg"));
  background_->setAutoresizingMask(qx::ui::FlexibleWidth | qx::ui::FlexibleHeight);
  addSubview(background_);
  title_ = View::make<Label>(Rect(60, 0, frame.width() - 120, frame.height()));
  title_->setTextColor(Color::whiteColor());
  title_->setBackgroundColor(Color::clear());
  title_->setTextAlignment(qx::ui::TextAlignment::Center);
  title_->setFont(qx::ui::Font::boldSystemFont(17));
  addSubview(title_);
  // Changing the item only asks for a layout; layoutSubviews then reads the title and the button
  // views from it. Code that sets the item therefore need not touch the bar's views.
  item_.setChangeHandler([this] { setNeedsLayout(); });
}

void PlayNavigationBar::layoutSubviews() {
  title_->setText(item_.title());
  // The same 60 points are left free on both sides, so the title stays in the middle of the bar
  // even when the two button views differ in width.
  title_->setFrame(Rect(60, 0, bounds().width() - 120, bounds().height()));
  // Brings one side in line with its item. A view that was replaced or dropped is removed first,
  // and the new one is remembered in left_ or right_ for the next comparison. The view keeps its
  // own size: one 60 wide on the right of a 480 bar lands at x = 420.
  auto place = [&](const qx::ui::BarButtonItemPtr& item, qx::ui::ViewPtr& placed, bool left) {
    qx::ui::ViewPtr v = item ? item->customView() : nullptr;
    if (placed && placed != v) placed->removeFromSuperview();
    placed = v;
    if (!v) return;
    Rect f = v->frame();
    v->setFrame(Rect(left ? 0 : bounds().width() - f.width(), 0, f.width(), f.height()));
    // Layout runs repeatedly, so a view already in the bar is not added again.
    if (v->superview() != this) addSubview(v);
  };
  place(item_.leftBarButtonItem(), left_, true);
  place(item_.rightBarButtonItem(), right_, false);
}

// ---- Listeners -----------------------------------------------------------------------------

void QXPlayerListener::StateChange(void*, int newState, int oldState) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "status old %d, new %d", oldState, newState);
  screen_->onStateChange(newState, oldState);
}

void QXPlayerListener::ProgressChange(void*, int, int b) {
  // The facade is built with this listener before m_playUtil is assigned, so a report during
  // construction finds null and is dropped. The same holds in the destructor, since unique_ptr's
  // reset clears the pointer before it deletes the object.
  if (screen_->playUtil()) screen_->setPlayPos(b);
}

void QXPlayerListener::OnError(void*, int code) { screen_->onPlayerError(code); }

void QXPlayerListener::VideoDraw(unsigned char* pixels, int width, int height) {
  screen_->drawFrame(pixels, width, height);
}

void QXPlayRatingListener::OnRating(void* userData, int, int result) {
  // gotoLike stores the screen as user data, as exactly this type, which the cast relies on. An
  // answer without user data is ignored.
  if (auto* screen = static_cast<QXPlayerControl*>(userData)) screen->onRating(result);
}

// ---- The screen ----------------------------------------------------------------------------

QXPlayerControl::QXPlayerControl() = default;

QXPlayerControl::~QXPlayerControl() {
  // The observers and the timer capture this screen by plain pointer, so both go before anything
  // they use is torn down.
  qx::NotificationCenter::Default().RemoveObserver(this);
  if (playerTimer_) qx::RunLoop::Main().CancelTimer(playerTimer_);
  playerTimer_ = 0;
  if (m_playUtil) {
    m_playUtil->Stop();
    m_playUtil->Close();
  }
  if (ownsLoop_ && g_loopOwner == this) {
    PlayerLoopQuit();
    g_loopOwner = nullptr;
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "sdl_thread end");
  }
  m_playUtil.reset();  // waits for a picture still being drawn on the surface
  // The facade was given a plain pointer to this listener, so the listener may go only after it.
  m_listener.reset();
  if (QXAppShell* app = QXAppShell::Shared())
    if (app->playerController == this) app->playerController = nullptr;
  // The record still points at the rating listener after a like, so it is detached before that
  // listener is freed.
  m_pBrowserItem.SetListener(nullptr, nullptr);
  m_pRatingListener.reset();
  m_pContenthandler.reset();
}

// The screen's bounds are portrait, so their height is the long side: 320 by 480 gives 480. A pad
// uses a fixed 768.
double QXPlayerControl::LandscapeWidth() {
  return qx::ui::Device::isPad() ? 768 : qx::ui::Screen::bounds().height();
}

std::string QXPlayerControl::FormatTime(int ms) {
  // Part seconds are cut off and negative times show as 0:00. Minutes are not split into hours:
  // 83500 gives "1:23" and 3725000 gives "62:05".
  int seconds = std::max(0, ms / 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
  return buf;
}

std::string QXPlayerControl::OfflineText(const std::string& format, const std::string& what) {
  // Only "%@" or "%s", once, and no other conversion: the text is outside data.
  size_t at = std::string::npos;
  int percents = 0;
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] != '%') continue;
    percents++;
    if (i + 1 < format.size() && (format[i + 1] == '@' || format[i + 1] == 's')) at = i;
  }
  // A text with two percent signs, such as "50% of %@", comes back unchanged, and so does one with
  // none. Otherwise the two characters of the marker are replaced by plain joining; the text is
  // not used as a printf format.
  if (percents != 1 || at == std::string::npos) return format;
  return format.substr(0, at) + what + format.substr(at + 2);
}

bool QXPlayerControl::setItem(const TBrowserItem* item) {
  // A null item or an unknown type is refused before a member is changed, so the screen keeps what
  // it had. An accepted item must be set before the view loads, because viewDidLoad reads the
  // address, mode and title.
  if (!item) return false;
  int mode;
  std::string type = item->type;
  if (type == "video/3mv")
    mode = 2;
  else if (type == "audio/3ma")
    mode = 5;
  else if (type == "audio/aac")
    mode = 12;
  else
    return false;
  m_pBrowserItem = *item;
  QXGeneral general;
  const char* url = general.FormatUrlBySID(item->url);
  // A missing address becomes an empty string, which viewDidLoad takes as no media: it then
  // neither starts a loop nor opens anything.
  m_sUrl = url ? url : "";
  m_sLocalFilePath.clear();
  navigationItem().setTitle(item->title);
  setTitle(item->title);
  m_nMode = mode;
  israted = item->israted;
  return true;
}

// Only records what to play; the opening happens in viewDidLoad, so this has to come first. The
// menu is hidden because its entries act on the browser item, which this path does not fill. The
// mode is the one setItem uses for "video/3mv".
void QXPlayerControl::startPlay(const std::string& url) {
  QXGeneral general;
  const char* withSid = general.FormatUrlBySID(url.c_str());
  m_sUrl = withSid ? withSid : "";
  m_nMode = 2;
  bIsHiddenList = true;
}

void QXPlayerControl::loadView() {
  Rect screen = qx::ui::Screen::bounds();
  auto root = View::make<PlayerRootView>(Rect(0, 0, screen.width(), screen.height()));
  root->setBackgroundColor(Color::black());
  root->onTouch = [this] {
    // Both bars take their state from the control bar, so they cannot drift apart.
    bool hide = !controlBar_->isHidden();
    controlBar_->setHidden(hide);
    titleBar_->setHidden(hide);
  };
  // The way back is the title bar's own arrow, not a navigation bar's: a desktop's back key
  // takes it too.
  root->setKeyHandler([this](qx::ui::Key k) {
    if (k != qx::ui::Key::Escape) return false;
    onBack();
    return true;
  });
  // Built at its landscape size, for example 480 by 320 on a 320 by 480 screen, and not yet
  // turned; setOrientation does that when the screen appears.
  screen_ = View::make<PlayerScreenView>(Rect(0, 0, LandscapeWidth(), screen.width()));
  screen_->setBackgroundColor(Color::black());
  root->addSubview(screen_);
  root->screen = screen_.get();
  setView(root);
}

void QXPlayerControl::viewDidLoad() {
  // The destructor clears this entry only if it still names this screen, so a newer player's entry
  // survives the older one's end.
  if (QXAppShell* app = QXAppShell::Shared()) app->playerController = this;
  m_pBrowserItem.Refresh();
  m_pContenthandler = std::make_unique<PlayerContentHandler>();
  const double w = LandscapeWidth();

  movieView_ = View::make<EAGLView>(Rect(0, 0, 480, 320));
  screen_->addSubview(movieView_);
  buildTitleBar(w);
  buildControlBar(w);

  bool hideBars = QXSettings::GetInstance()->GetPlayMode() == 1;
  controlBar_->setHidden(hideBars);
  titleBar_->setHidden(hideBars);
  // onFullScreen further down flips this flag, so it is set to the opposite of what will hold
  // afterwards. Hidden bars give true here, hence the 480 by 320 picture; visible bars give the
  // 320 by 240 one.
  m_bFullScreen = hideBars;
  m_bMute = false;
  progressSlider_->setMinimumValue(0);
  progressSlider_->setValue(0);
  titleBar_->item().setTitle(title());

  // The order matters: the listener's reports write to the labels, the slider and the play button,
  // so these exist first, and the facade needs the listener at construction.
  m_listener = std::make_unique<QXPlayerListener>(this);
  m_playUtil = std::make_unique<QXPlayerUtility>(m_listener.get());
  m_playUtil->Init();
  // Needs the picture view, the size button and the facade, as it sets the frame and the icon and
  // tells the facade the drawing size.
  onFullScreen();
  m_playUtil->SetVolPer(100);
  m_nVol = m_playUtil->GetVolume();

  // The loop must take events before the open is sent to it; without media none is started.
  if (!m_sUrl.empty()) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_D, "sdl_thread start");
    if (PlayerLoopRunning()) PlayerLoopQuit();
    ownsLoop_ = PlayerLoopStart();
    if (ownsLoop_) g_loopOwner = this;
    m_playUtil->Stop();
    m_playUtil->Close();
    // A screen filled by startPlay has no record id, so null is passed instead of an empty string.
    m_playUtil->OpenUrl(m_sUrl.c_str(), unsigned(m_nMode), m_pBrowserItem.id[0] ? m_pBrowserItem.id : nullptr);
  }
}

void QXPlayerControl::buildTitleBar(double w) {
  titleBar_ = View::make<PlayNavigationBar>(Rect(0, 0, w, 44));
  auto back = View::make<Button>(Rect(0, 0, 40, 44));
  back->setImage(Img("back"));
  back->addAction(qx::ui::TouchUpInside, [this](qx::ui::Control&) { onBack(); });
  titleBar_->item().setLeftBarButtonItem(qx::ui::BarButtonItem::withCustomView(back));
  if (!bIsHiddenList) {
    auto holder = View::make<View>(Rect(0, 0, 60, 44));
    // The button fills the right 40 points of a 60 wide holder, which the title bar puts against
    // its right edge, just beside the space kept for the title.
    holder->setBackgroundColor(Color::clear());
    auto menu = View::make<Button>(Rect(20, 0, 40, 44));
    menu->setImage(Img("pull_down"));
    menu->setTitleColor(Color::whiteColor());
    menu->setTitleColor(Color::white(0.8), qx::ui::StateHighlighted);
    menu->setTag(1001);
    menu->addAction(qx::ui::TouchUpInside, [this](qx::ui::Control&) { showChoiceList(); });
    holder->addSubview(menu);
    titleBar_->item().setRightBarButtonItem(qx::ui::BarButtonItem::withCustomView(holder));
  }
  screen_->addSubview(titleBar_);
}

void QXPlayerControl::buildControlBar(double w) {
  controlBar_ = View::make<View>(Rect(0, 240, w, 80));
  controlBar_->setBackgroundColor(Color::clear());
  auto bg = View::make<ImageView>(Rect(0, 0, w, 120));
  bg->setImage(Img("toolbarbg"));
  controlBar_->addSubview(bg);
  // The button takes its size from the normal picture and is placed later; without that picture it
  // keeps its default frame. The action is copied into the handler because it must outlive this
  // call.
  auto imageButton = [&](const char* normal, const char* pressed, std::function<void()> action) {
    auto b = View::make<Button>();
    qx::ui::ImagePtr img = Img(normal);
    b->setImage(img);
    b->setImage(Img(pressed), qx::ui::StateHighlighted);
    if (img) b->setFrame(Rect(0, 0, img->size().width, img->size().height));
    b->addAction(qx::ui::TouchUpInside, [action](qx::ui::Control&) { action(); });
    controlBar_->addSubview(b);
    return b;
  };
  playBtn_ = imageButton("play_n", "play_p", [this] { onPlayPause(); });
  preBtn_ = imageButton("playpre_n", "playpre_p", [this] { onpre(); });
  nextBtn_ = imageButton("playnext_n", "playnext_p", [this] { onnext(); });
  Rect pf = playBtn_->frame();
  // Play sits in the middle and the others keep a gap of 30 to it. With w = 480 and a play picture
  // 40 wide, play starts at 220, previous ends at 190 and next starts at 290.
  double px = (w - pf.width()) / 2;
  playBtn_->setFrame(Rect(px, 5, pf.width(), pf.height()));
  Rect rf = preBtn_->frame();
  preBtn_->setFrame(Rect(px - 30 - rf.width(), 5, rf.width(), rf.height()));
  Rect nf = nextBtn_->frame();
  nextBtn_->setFrame(Rect(px + pf.width() + 30, 5, nf.width(), nf.height()));
  fullBut_ = View::make<Button>(Rect(w - 45, 5, 30, 30));
  fullBut_->addAction(qx::ui::TouchUpInside, [this](qx::ui::Control&) { onFullScreen(); });
  controlBar_->addSubview(fullBut_);

  double y = 5 + nf.height();
  auto timeLabel = [&](double x) {
    auto l = View::make<Label>(Rect(x, y, 65, 30));
    l->setBackgroundColor(Color::clear());
    l->setTextColor(Color::whiteColor());
    l->setTextAlignment(qx::ui::TextAlignment::Center);
    l->setFont(qx::ui::Font::systemFont(15));
    l->setText("0:00");
    controlBar_->addSubview(l);
    return l;
  };
  currTime_ = timeLabel(0);
  // The slider fills the space between two labels of 65: with w = 480 it runs from 65 to 415,
  // where the total time begins.
  progressSlider_ = View::make<QXPlayerSlider>(Rect(65, y, w - 130, 30));
  progressSlider_->setThumbImage(Img("huadongicon"));
  progressSlider_->setMinimumTrackImage(Img("slidefg"));
  progressSlider_->setMaximumTrackImage(Img("slide_bg"));
  // Seeking waits for the finger to lift. The ValueChanged events sent during a drag have no
  // handler here, so dragging does not send a stream of seeks to the player.
  progressSlider_->addAction(qx::ui::TouchUpInside, [this](qx::ui::Control&) { onProgressChange(); });
  controlBar_->addSubview(progressSlider_);
  totaTime_ = timeLabel(w - 65);
  screen_->addSubview(controlBar_);
}

// Landscape by turning the screen inside the view (orientations as the platform numbers them:
// 1 portrait, 3 and 4 the landscapes). The turn is set whole, never added to the current one,
// so leaving always comes back upright.
void QXPlayerControl::setOrientation(int from, int to) {
  (void)from;
  // 3 turns the screen by +90 degrees and 4 by -90; other values set it upright. The starting
  // orientation plays no part.
  bool landscape = to == 3 || to == 4;
  View* v = screen_.get();
  Rect host = view()->bounds();
  double w = LandscapeWidth(), h = qx::ui::Screen::bounds().width();
  View::animate(0.4, [&] {
    v->setTransform(landscape ? qx::ui::AffineTransform::rotation(to == 4 ? -M_PI / 2 : M_PI / 2)
                              : qx::ui::AffineTransform());
    v->setFrame(Rect(0, 0, w, h));
    v->setCenter(Point(host.width() / 2, host.height() / 2));
  });
}

void QXPlayerControl::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  qx::ui::Application& app = qx::ui::Application::shared();
  app.setStatusBarHidden(true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  setOrientation(1, 3);
  // A pause made with the button outlasts leaving and returning; playback that viewWillDisappear
  // paused goes on from here.
  if (m_playUtil && !userPaused_) {
    m_playUtil->SetManuPause(0);
    m_playUtil->Play();
    startTimer();
  }
  app.setIdleTimerDisabled(true);
  auto& nc = qx::NotificationCenter::Default();
  // The screen can appear many times, for example after the comment list closes. Removing first
  // keeps one observer per notification.
  nc.RemoveObserver(this);
  nc.AddObserver(this, "QXPlayPause", [this](const qx::Notification&) { onPause(); });
  nc.AddObserver(this, "QXPlayStartTimer", [this](const qx::Notification&) { onPlay(); });
}

void QXPlayerControl::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  qx::ui::Application& app = qx::ui::Application::shared();
  app.setIdleTimerDisabled(false);
  // userPaused_ is left alone here, which is how viewWillAppear can tell this pause from the
  // user's own.
  if (m_playUtil) {
    m_playUtil->SetManuPause(1);
    m_playUtil->Pause();
    stopTimer();
  }
  qx::NotificationCenter::Default().RemoveObserver(this);
  setOrientation(3, 1);
  app.setStatusBarHidden(false);
  auto* nav = navigationController();
  if (nav) nav->setNavigationBarHidden(false);
  bool inStack = false;
  if (nav)
    for (const auto& vc : nav->viewControllers()) inStack = inStack || vc.get() == this;
  // Still in the stack means covered, for example by the comment list, so the loop must go on
  // living for the return. A popped screen, or one without a navigation controller, asks its own
  // loop to end.
  if (!inStack && ownsLoop_ && g_loopOwner == this) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // ends the loop; the destructor joins it
    PlayerPushEvent(quit);
  }
}

void QXPlayerControl::onPause() {
  // The loop takes the background event off its queue; once it has quit nobody will, so the
  // wait is for a running loop only, and bounded.
  SDL_Event event{};
  event.type = SDL_APP_WILLENTERBACKGROUND;
  if (PlayerPushEvent(event)) {
    for (int waited = 0; waited < kPauseWaitMaxMs && PlayerLoopRunning(); waited += kPauseWaitStepMs) {
      if (PlayerPendingEvents(SDL_APP_WILLENTERBACKGROUND) <= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPauseWaitStepMs));
    }
  }
  // Runs even when the event was refused, and after the wait, so the last position shown is read
  // once the loop has taken the event or the wait has run out.
  stopTimer();
}

void QXPlayerControl::onPlay() {
  SDL_Event event{};
  event.type = SDL_APP_DIDENTERFOREGROUND;
  PlayerPushEvent(event);  // refused when no loop runs
  // Only the time display is restarted here; the loop gets the event above. After a pause by the
  // user the position does not move, so no timer is needed.
  if (!userPaused_) startTimer();
}

void QXPlayerControl::onAppFocus(bool focus) {
  if (!m_playUtil) return;
  if (focus)
    m_playUtil->Play();
  else
    m_playUtil->Pause();
}

// The button shows what a tap will do, so the pause picture stands for playing.
void QXPlayerControl::showPause() {
  playBtn_->setImage(Img("pause_n"));
  playBtn_->setImage(Img("pause_p"), qx::ui::StateHighlighted);
}

void QXPlayerControl::showPlay() {
  playBtn_->setImage(Img("play_n"));
  playBtn_->setImage(Img("play_p"), qx::ui::StateHighlighted);
}

void QXPlayerControl::updateViewForPlayerInfo() {
  if (!m_playUtil) return;
  int64_t duration = m_playUtil->Duration();
  totaTime_->setText(FormatTime(int(duration)));
  // The slider counts whole seconds while the player counts milliseconds: a length of 83500 gives
  // a maximum of 83.
  progressSlider_->setMaximumValue(double(duration / 1000));
}

void QXPlayerControl::startTimer() {
  // Several paths start the timer, such as appearing and the first change to playing. Without the
  // cancel the older timer would run on with its id lost, and nothing could stop it.
  if (playerTimer_) qx::RunLoop::Main().CancelTimer(playerTimer_);
  playerTimer_ = qx::RunLoop::Main().AddTimer(kTimerFirst, [this] { updateDisplayTimer(); }, kTimerInterval);
}

void QXPlayerControl::stopTimer() {
  // Without a running timer the shown position is left as it is, so repeated calls are harmless.
  if (!playerTimer_) return;
  updateDisplayTimer();  // shows where it stopped
  qx::RunLoop::Main().CancelTimer(playerTimer_);
  playerTimer_ = 0;
}

void QXPlayerControl::updateDisplayTimer() {
  if (m_playUtil) setPlayPos(m_playUtil->GetPosition());
}

void QXPlayerControl::setPlayPos(int ms) {
  // Both the timer and the player's progress reports end here, so an unchanged position is dropped
  // before it touches the label or the slider.
  if (ms == m_nOldPlayPos) return;
  m_nOldPlayPos = ms;
  currTime_->setText(FormatTime(ms));
  progressSlider_->setValue(double(ms / 1000));
}

void QXPlayerControl::onStateChange(int newState, int oldState) {
  if (!m_playUtil) return;
  if (newState == kStatePlaying) {
    // The length is read when opening turns into playing, and it must set the slider's maximum
    // before positions are shown, or they would be clamped to the old one. Resuming from a pause
    // needs only the button changed, as onPlayPause starts the timer itself.
    if (oldState == kStateOpening) {
      updateViewForPlayerInfo();
      startTimer();
    }
    showPause();
  } else if (newState == kStatePaused || newState == kStateEnded) {
    showPlay();
    if (newState == kStateEnded) {
      // Has to come before the full length is shown: stopTimer writes the player's current
      // position once more and would otherwise overwrite it.
      stopTimer();
      // The core has rewound by now, or not yet: either position would be a place playing
      // never stopped at. What ended is the whole length.
      if (m_playUtil) setPlayPos(int(m_playUtil->Duration()));
      // Seeking is ignored while nothing plays, so the slider is locked until onPlayPause starts
      // playback again.
      progressSlider_->setEnabled(false);
    }
  }
}

void QXPlayerControl::onPlayerError(int code) {
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "player error %d", code);
  if (errorShown_) return;
  // Set before Stop, so an error raised while stopping returns early instead of opening a second
  // box. Later errors are just logged.
  errorShown_ = true;
  if (m_playUtil) m_playUtil->Stop();
  MessageBox::DoModalWithTitle(qx::LocalizedString("brokenvideo"), "", 0, nullptr, nullptr);
}

void QXPlayerControl::drawFrame(unsigned char* pixels, int width, int height) {
  // Runs on the loop's thread. The plain pointer holds because the destructor ends the facade, and
  // with it the drawing, before the picture view is released.
  EAGLView* surface = movieView_.get();
  if (!surface) return;
  surface->setDrawData(pixels);
  surface->setDrawWidth(width);
  surface->setDrawHeight(height);
  surface->drawView();
}

void QXPlayerControl::onPlayPause() {
  if (!m_playUtil) return;
  if (m_playUtil->IsPlaying()) {
    m_playUtil->SetManuPause(1);
    m_playUtil->Pause();
    // Remembered so that neither viewWillAppear nor onPlay undoes the user's choice.
    userPaused_ = true;
    progressSlider_->setEnabled(false);
    stopTimer();
  } else {
    m_playUtil->SetManuPause(0);
    m_playUtil->Play();
    userPaused_ = false;
    progressSlider_->setEnabled(true);
    startTimer();
  }
}

void QXPlayerControl::onpre() {
  if (m_playUtil && m_playUtil->IsPlaying())
    m_playUtil->SetPosition(std::max(0, m_playUtil->GetPosition() - kJumpMs));
}

void QXPlayerControl::onnext() {
  if (m_playUtil && m_playUtil->IsPlaying())
    m_playUtil->SetPosition(int(std::min<int64_t>(m_playUtil->GetPosition() + kJumpMs, m_playUtil->Duration())));
}

void QXPlayerControl::onProgressChange() {
  // Back from the slider's seconds to milliseconds. A touch can leave a fraction, so 41.5 seeks to
  // 41500.
  if (m_playUtil && m_playUtil->IsPlaying()) m_playUtil->SetPosition(int(progressSlider_->value() * 1000));
}

void QXPlayerControl::onMute() {
  if (!m_playUtil) return;
  m_bMute = !m_bMute;
  if (m_bMute) {
    // Read at the moment of muting, so a volume changed since the last time is the one restored.
    m_nVol = m_playUtil->GetVolume();
    m_playUtil->SetVolume(0);
  } else {
    m_playUtil->SetVolume(m_nVol);
  }
}

void QXPlayerControl::onBack() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void QXPlayerControl::onFullScreen() {
  const bool pad = qx::ui::Device::isPad();
  const double d = pad ? 768 : qx::ui::Screen::bounds().height();
  // The flag tells what this call will do: true gives the 480 by 320 picture, false the 320 by 240
  // one, and then it flips. With d = 568 the large picture starts at x = 44 and the small one at x
  // = 124, where y = 40 centres it in a height of 320.
  if (m_bFullScreen) {
    m_movieRect = Rect((d - 480) / 2, pad ? 352 : 0, 480, 320);
    fullBut_->setImage(Img("fullscreen"));
    m_bFullScreen = false;
  } else {
    m_movieRect = Rect((d - 320) / 2, pad ? 392 : 40, 320, 240);
    fullBut_->setImage(Img("defaultsize"));
    m_bFullScreen = true;
  }
  movieView_->setFrame(m_movieRect);
  if (m_playUtil) m_playUtil->SetDrawSize(int(m_movieRect.width()), int(m_movieRect.height()));
}

void QXPlayerControl::showChoiceList() {
  const double d = qx::ui::Device::isPad() ? 768 : qx::ui::Screen::bounds().height();
  View* host = navigationController() ? navigationController()->view() : view()->superview();
  if (!host) return;
  // Built anew at each opening, so the like entry's picture follows the current state of israted.
  std::vector<qx::ui::PopupMenuItem> items = {
      {qx::LocalizedString("postcomment"), Img("learn_postcomment"), [this] { gotoCommentList(); }},
      {qx::LocalizedString("addsave"), Img("learn_addfavorites"), [this] { MyFavoriteFun(); }},
      {qx::LocalizedString("love"), Img(israted ? "newslike_sel" : "play_like"),
       [this] { gotoLike(); }},
      {qx::LocalizedString("share"), Img("share_p"), [this] { gotoShare(); }},
  };
  // The menu hangs in the container's view, outside the turned screen, so it is given the screen's
  // own turn to appear the same way up.
  qx::ui::PopupMenu::show(host, Rect(195, d - 20, 30, 62), screen_->transform(), std::move(items));
}

void QXPlayerControl::gotoCommentList() {
  auto comments = qx::ui::ViewController::make<QXInfoCommentControl>();
  comments->setCourseID(classid_.c_str(), m_pBrowserItem.flag);
  comments->setTitle(title());
  comments->setCoursewareID(m_pBrowserItem.id);
  comments->setBrowserItem(&m_pBrowserItem);
  qx::UserDefaults::Standard().SetString("CommentReplyAdd", "1");
  if (auto* nav = navigationController()) nav->pushViewController(comments, true);
}

void QXPlayerControl::MyFavoriteFun() {
  int result = QXFavorites::GetInstance()->AddFavorite(m_pBrowserItem);
  showAlertView(qx::LocalizedString(result == 0   ? "favoritefail"
                                    : result == 1 ? "favoritesuccess"
                                                  : "favoritehave"));
}

void QXPlayerControl::gotoLike() {
  if (israted) return;
  // Set before the answer arrives, so a second tap meanwhile sends nothing. It is taken back below
  // when the request could not be sent, and in onRating when it failed.
  israted = true;
  if (QXGlobal::TheOne()->IsOffline() || !m_pContenthandler) return;
  if (!m_pRatingListener) m_pRatingListener = std::make_unique<QXPlayRatingListener>();
  m_pContenthandler->SetListener(nullptr, m_pRatingListener.get());
  m_pContenthandler->SetUserData(this);
  // The record rates itself; its answer comes to the same listener.
  m_pBrowserItem.SetListener(nullptr, m_pRatingListener.get());
  // This is how the answer finds its way back: the listener casts the user data to this screen and
  // calls onRating.
  m_pBrowserItem.SetUserData(this);
  if (m_pBrowserItem.IsRunning()) return;
  bool sent = m_pBrowserItem.model == 1 ? m_pBrowserItem.RatingCourseinfo() : m_pBrowserItem.Rating();
  if (!sent) israted = false;
}

void QXPlayerControl::onRating(int result) {
  if (result == RESULT_OK || result == RESULT_EMPTY) {
    showAlertView(qx::LocalizedString("lovesuccess"));
  } else if (result == RESULT_OFFLINE) {
    showAlertView(
        OfflineText(qx::LocalizedString("notsupportoffline"), qx::LocalizedString("love")));
  } else if (result == -14) {
    showAlertView(qx::LocalizedString("onlyloveonce"));
  } else {
    israted = false;  // the like did not reach the server: it may be tried again
    showAlertView(tool::ErrorText(result));
  }
}

void QXPlayerControl::gotoShare() {
  auto im = qx::ui::ViewController::make<QXInteractViewController>();
  im->initWithTBrowserItem(&m_pBrowserItem);
  auto* nav = navigationController();
  if (qx::ui::Device::systemVersionNumber() < 6.0) {
    im->setIsPlayAndNewsPush(true);
    if (nav) nav->pushViewController(im, true);
  } else {
    // From system version 6 on, sharing is presented in a navigation controller of its own. The
    // player stays in its own stack, so viewWillDisappear does not end the loop.
    auto wrapper = std::make_shared<qx::ui::NavigationController>(im);
    presentViewController(wrapper, true);
  }
}

void QXPlayerControl::showAlertView(const std::string& text) {
  const double h = qx::ui::Screen::bounds().height();
  const double v = qx::ui::Device::isPad() ? 1024 : 320;
  // A notice still fading is replaced, so two texts do not overlap. On a 320 by 480 screen the new
  // one sits at 130, 140 of the turned view.
  if (notice_) notice_->removeFromSuperview();
  notice_ = View::make<ImageView>(Rect((h - 220) / 2, (v - 40) / 2, 220, 30));
  notice_->setImage(Img("textHintBG"));
  auto label = View::make<Label>(Rect(0, 5, 220, 20));
  label->setTextAlignment(qx::ui::TextAlignment::Center);
  label->setTextColor(Color::whiteColor());
  label->setFont(qx::ui::Font::systemFont(14));
  label->setBackgroundColor(Color::clear());
  label->setText(text);
  notice_->addSubview(label);
  screen_->addSubview(notice_);
  notice_->setAlpha(0);
  // The animations may finish after the notice was replaced or the screen has gone. Holding it
  // weakly lets it be freed, and each step then does nothing.
  std::weak_ptr<ImageView> weak = notice_;
  // Fades in over half a second; the completion then starts the fade out, and its own completion
  // hides the view. Started side by side, the two would both work on the same alpha.
  View::animate(0.5, [weak] { if (auto n = weak.lock()) n->setAlpha(1); }, [weak](bool) {
    View::animate(0.5, [weak] { if (auto n = weak.lock()) n->setAlpha(0); }, [weak](bool) {
      if (auto n = weak.lock()) n->setHidden(true);
    });
  });
}
