// The player loop: its own event queue served on one thread, the open, seek and close of the
// current record, the play/pause toggle and the C-style interface the facade calls.
//
// The queue holds SDL events but is not SDL's: a desktop window waits on SDL's queue on the
// main thread, and SDL's wait pumps the display's events into whichever thread calls it, so
// two waiters would take each other's events (the window's keys, the player's opens).
//
// States of the current record (the method making each move):
//   open event:      any -> 2 (HandleOpen)           2 -> 3 | 0 (DecodeThread)
//   av_setposition:  3 -> 4                          4 -> 8 (seek done) -> 9 (video flushed)
//                    9 -> 3|6 (first picture, VideoRefresh; without video, the first audio)
//                    4 -> 3|6 (seek failed, DecodeThread)
//   av_play/pause:   3|6|7 -> 5 (silent)             5 -> 3|6 (DecodeThread sees the flag)
//   end of input:    any -> 7 (paused, rewound)      close: -> 7 | 0 (DecodeThread ends)
// Only one loop runs per process: its queue and the current record are process-wide.
#include <cstdarg>
#include <cstdio>
#include <deque>

extern "C" {
#include <libavutil/time.h>
}

#include "libs/player/avplayer_internal.h"
#include "libs/player/qxplayerutility.h"
#include "libs/tools/qxlogger.h"

namespace qx::player {
namespace {

// The loop's events in the order pushed; open only while a loop serves it.
class EventQueue {
 public:
  bool Push(const SDL_Event& event) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!open_) return false;
    events_.push_back(event);
    cv_.notify_one();
    return true;
  }
  SDL_Event Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return !events_.empty(); });
    SDL_Event event = events_.front();
    events_.pop_front();
    return event;
  }
  int Count(uint32_t type) {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const SDL_Event& e : events_) n += e.type == type;
    return n;
  }
  /// Drops the events of types first..last (an open's request is freed).
  void Drop(uint32_t first, uint32_t last) {
    std::deque<SDL_Event> dropped;
    {
      std::lock_guard<std::mutex> lock(mu_);
      std::deque<SDL_Event> kept;
      for (const SDL_Event& e : events_) (e.type >= first && e.type <= last ? dropped : kept).push_back(e);
      events_.swap(kept);
    }
    for (const SDL_Event& e : dropped)
      if (e.type == kEventOpen) delete static_cast<PlayerOpenRequest*>(e.user.data1);
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
  }
  /// Refuses further events and drops those left.
  void Close() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      open_ = false;
    }
    Drop(0, UINT32_MAX);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<SDL_Event> events_;
  bool open_ = false;
};

EventQueue g_events;
std::mutex g_current_mu;                // guards g_current for the C-style interface
PlayerRecord* g_current = nullptr;      // written on the loop thread only
std::atomic<bool> g_loop_active{false};
std::thread g_loop_thread;
std::mutex g_start_mu;
std::condition_variable g_start_cv;
int g_start_result = -1;                // -1 starting, 0 ready, 1 failed
std::atomic<PlayerDemuxerChooser> g_chooser{nullptr};
std::mutex g_log_mu;
int g_log_prefix = 1;

_LOG_LVL QxLevelOf(int av_level) {
  if (av_level <= AV_LOG_ERROR) return LOG_LVL_E;
  if (av_level <= AV_LOG_WARNING) return LOG_LVL_W;
  if (av_level <= AV_LOG_INFO) return LOG_LVL_I;
  return LOG_LVL_D;
}

// The library's lines carry addresses: they go through the masking helper like ours. A
// message of several lines (an HTTP request with its headers) becomes as many logger lines,
// so nothing reaches the log without the logger's prefix.
void LogCallback(void* ptr, int level, const char* fmt, va_list vl) {
  if (level > av_log_get_level()) return;
  char line[1024];
  {
    std::lock_guard<std::mutex> lock(g_log_mu);
    av_log_format_line2(ptr, level, fmt, vl, line, sizeof line, &g_log_prefix);
  }
  std::string masked = QXLogger::MaskSecrets(line);
  for (size_t start = 0; start < masked.size();) {
    size_t end = masked.find_first_of("\r\n", start);
    if (end == std::string::npos) end = masked.size();
    if (end > start)
      QXLOG(LOG_MODULE_BUSINESS, QxLevelOf(level), "%s", masked.substr(start, end - start).c_str());
    start = end + 1;
  }
}

void DropRefreshEvents() { g_events.Drop(kEventRefresh, kEventRefresh); }

// Ends a record: every thread stopped and joined, then freed. Never on the demux thread.
void StreamClose(PlayerRecord* rec) {
  qx::ExternalWork work;
  rec->abort = true;
  rec->audioq.Abort();
  rec->videoq.Abort();
  rec->subtitleq.Abort();
  {
    std::lock_guard<std::mutex> lock(rec->pictq_mu);
    rec->pictq_cv.notify_all();
  }
  if (rec->demux_thread.joinable()) rec->demux_thread.join();
  if (rec->refresh_thread.joinable()) rec->refresh_thread.join();
  DropRefreshEvents();
  delete rec;
}

void CloseCurrent() {
  PlayerRecord* rec;
  {
    std::lock_guard<std::mutex> lock(g_current_mu);
    rec = g_current;
    g_current = nullptr;
  }
  if (rec) StreamClose(rec);
  DropRefreshEvents();
}

void HandleOpen(PlayerOpenRequest* req) {
  CloseCurrent();
  auto* rec = new PlayerRecord;
  rec->link = std::move(req->link);
  rec->name = req->name;
  rec->local = req->local;
  rec->open_work = std::move(req->work);
  if (!rec->open_work) rec->open_work = std::make_unique<qx::ExternalWork>();
  {
    std::lock_guard<std::mutex> lock(rec->state_mu);
    SetStateLocked(rec, kStateOpening);
  }
  try {
    rec->demux_thread = std::thread(DecodeThread, rec);
  } catch (const std::system_error&) {
    PlayerLog(LOG_LVL_E, "decode_thread cannot start");
    {
      std::lock_guard<std::mutex> lock(rec->state_mu);
      SetStateLocked(rec, kStateClosed);
    }
    ReportError(rec, kPlayerErrorOpen);
    delete rec;
    return;
  }
  std::lock_guard<std::mutex> lock(g_current_mu);
  g_current = rec;
}

void HandleSeek(PlayerRecord* rec) {
  if (!rec) return;
  std::lock_guard<std::mutex> lock(rec->state_mu);
  if (!rec->input_open || rec->player_state != kStateSeeking || rec->seek_req) return;
  rec->seek_target = int64_t(rec->pending) * 1000 + rec->start_time_us;
  rec->seek_rel = 0;
  rec->seek_req = true;
}

// Play (want_paused false) or pause (true): toggles only when the record is not already
// where the user wants it, so an end or a retry that paused is never undone by a pause.
void HandlePlayPause(PlayerRecord* rec, bool want_paused) {
  if (!rec) return;
  if (rec->paused != want_paused) {
    StreamTogglePause(rec);
    return;
  }
  std::lock_guard<std::mutex> lock(rec->state_mu);
  if (rec->player_state == kStateToggling)  // nothing to do: back where it was, unreported
    rec->player_state = rec->paused ? kStatePaused : kStatePlaying;
}

// Under g_current_mu; the caller takes rec->state_mu and checks rec->input_open under it, as
// the demux thread clears it under that lock before it closes the streams.
PlayerRecord* CurrentOpenLocked() {
  PlayerRecord* rec = g_current;
  return rec && rec->input_open ? rec : nullptr;
}

// Milliseconds from the start of the input; under rec->state_mu.
int PositionLocked(PlayerRecord* rec) {
  double pts;
  if (rec->video_stream >= 0 && rec->picture_shown)
    pts = rec->paused ? rec->video_current_pts.load()
                      : rec->video_current_pts_drift.load() + WallSeconds();
  else if (rec->audio_stream >= 0)
    pts = GetAudioClock(rec);
  else
    return 0;
  double ms = (pts - rec->start_time_us / 1e6) * 1000.0;
  double dur = rec->duration_us / 1000.0;
  if (ms < 0) ms = 0;
  if (rec->duration_us > 0 && ms > dur) ms = dur;
  return int(ms);
}

}  // namespace

double WallSeconds() { return av_gettime_relative() / 1000000.0; }

void PlayerLog(int level, const char* format, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  std::string masked = QXLogger::MaskSecrets(line);
  QXLOG(LOG_MODULE_BUSINESS, static_cast<_LOG_LVL>(level), "%s", masked.c_str());
}

void SetStateLocked(PlayerRecord* rec, int state) {
  rec->player_state = state;
  if (rec->link && state != rec->last_reported) {
    rec->last_reported = state;
    std::lock_guard<std::mutex> lock(rec->link->mu);
    if (rec->link->owner) status_change(rec->link->owner, state);
  }
  if (state == kStatePlaying || state == kStateClosed || state == kStateEnded) rec->open_work.reset();
  if (state != kStateSeeking && state != kStateSeekDemuxed && state != kStateSeekFlushed &&
      state != kStateToggling)
    rec->seek_work.reset();
}

void ReportError(PlayerRecord* rec, int code) {
  if (rec->error_reported.exchange(true)) return;
  PlayerLog(LOG_LVL_E, "player error %d", code);
  if (!rec->link) return;
  std::lock_guard<std::mutex> lock(rec->link->mu);
  if (rec->link->owner) player_error(rec->link->owner, code);
}

void FinishSeek(PlayerRecord* rec) {
  std::lock_guard<std::mutex> lock(rec->state_mu);
  if (rec->player_state == kStateSeeking || rec->player_state == kStateSeekDemuxed ||
      rec->player_state == kStateSeekFlushed)
    SetStateLocked(rec, rec->paused ? kStatePaused : kStatePlaying);
}

void StreamTogglePause(PlayerRecord* rec) {
  std::lock_guard<std::mutex> lock(rec->pictq_mu);
  double now = WallSeconds();
  if (rec->paused) {
    rec->frame_timer += now + rec->video_current_pts_drift - rec->video_current_pts;
    if (rec->read_pause_result != AVERROR(ENOSYS))
      rec->video_current_pts = rec->video_current_pts_drift + now;
  }
  rec->video_current_pts_drift = rec->video_current_pts - now;
  rec->paused = !rec->paused;
}

const AVInputFormat* ChooseDemuxer(const AVInputFormat* probed, AVIOContext* pb) {
  PlayerDemuxerChooser chooser = g_chooser;
  if (!chooser) return probed;
  const AVInputFormat* chosen = chooser(probed, pb);
  return chosen ? chosen : probed;
}

}  // namespace qx::player

using namespace qx::player;

void PlayerSetDemuxerChooser(PlayerDemuxerChooser chooser) { g_chooser = chooser; }

int PlayerLoopMain(int, char**) {
  static std::atomic<bool> running{false};
  if (running.exchange(true)) return 1;
  struct Running {
    ~Running() { running = false; }
  } running_guard;
  auto started = [](int result) {
    std::lock_guard<std::mutex> lock(g_start_mu);
    g_start_result = result;
    g_start_cv.notify_all();
  };
  av_log_set_flags(AV_LOG_SKIP_REPEATED);
  av_log_set_level(QXLogger::GetLogger()->GetLevel() >= LOG_LVL_D ? AV_LOG_DEBUG : AV_LOG_WARNING);
  av_log_set_callback(LogCallback);
  avformat_network_init();
  SDL_SetMainReady();
  // The process's signals stay its own: the first to start SDL's events would have INT and
  // TERM turned into a quit event on SDL's queue, which nobody reads when no window does.
  const bool quiet_signals = !SDL_WasInit(SDL_INIT_EVENTS);
  if (quiet_signals) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const uint32_t base = SDL_INIT_EVENTS | SDL_INIT_TIMER;
  if (SDL_InitSubSystem(base) != 0) {
    PlayerLog(LOG_LVL_E, "Could not initialize SDL - %s", SDL_GetError());
    if (quiet_signals) SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
    avformat_network_deinit();
    started(1);
    return 1;
  }
  // Without an audio device the player still shows pictures; audio streams are then unusable.
  const bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!audio) PlayerLog(LOG_LVL_W, "SDL audio unavailable - %s", SDL_GetError());
  if (quiet_signals) SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
  g_events.Open();
  started(0);

  bool paused_before_background = true;
  for (;;) {
    SDL_Event event = g_events.Wait();
    PlayerRecord* rec = g_current;
    switch (event.type) {
      case kEventRefresh: {
        auto* target = static_cast<PlayerRecord*>(event.user.data1);
        if (!rec || target != rec) break;
        if (!rec->paused) VideoRefresh(rec);
        rec->refresh_pending = false;
        break;
      }
      case kEventQuit:
      case SDL_QUIT:
        PlayerLog(LOG_LVL_I, "do_exit");
        CloseCurrent();
        g_events.Close();
        // Only what this loop started: a window's video (and the events it needs) go on.
        if (audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_QuitSubSystem(base);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        avformat_network_deinit();
        return 0;
      case kEventOpen: {
        std::unique_ptr<PlayerOpenRequest> req(static_cast<PlayerOpenRequest*>(event.user.data1));
        if (req) HandleOpen(req.get());
        break;
      }
      case kEventPlay:
        HandlePlayPause(rec, false);
        break;
      case kEventPause:
        HandlePlayPause(rec, true);
        break;
      case kEventToggle:
        if (rec) StreamTogglePause(rec);
        break;
      case kEventSeek:
        HandleSeek(rec);
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        PlayerLog(LOG_LVL_I, "SDL_APP_WILLENTERBACKGROUND");
        if (rec) {
          paused_before_background = rec->paused;
          if (!rec->paused) StreamTogglePause(rec);
        }
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        PlayerLog(LOG_LVL_I, "SDL_APP_DIDENTERFOREGROUND");
        if (rec && !paused_before_background && rec->paused) StreamTogglePause(rec);
        paused_before_background = true;
        break;
      default:
        break;
    }
  }
}

namespace {
void LoopThreadBody() {
  PlayerLoopMain(0, nullptr);
  SDL_TLSCleanup();  // SDL frees its per-thread data only for threads it made itself
  g_loop_active = false;
}
}  // namespace

bool PlayerLoopStart() {
  if (g_loop_active.exchange(true)) return false;
  if (g_loop_thread.joinable()) g_loop_thread.join();
  {
    std::lock_guard<std::mutex> lock(g_start_mu);
    g_start_result = -1;
  }
  g_loop_thread = std::thread(LoopThreadBody);
  std::unique_lock<std::mutex> lock(g_start_mu);
  g_start_cv.wait(lock, [] { return g_start_result >= 0; });
  if (g_start_result != 0) {
    lock.unlock();
    g_loop_thread.join();
    return false;
  }
  return true;
}

void PlayerLoopQuit() {
  if (!g_loop_thread.joinable()) return;
  SDL_Event event{};
  event.type = kEventQuit;
  PlayerPushEvent(event);  // refused only when the loop has ended already
  g_loop_thread.join();
}

bool PlayerLoopRunning() { return g_loop_active; }

bool PlayerPushEvent(const SDL_Event& event) { return g_events.Push(event); }

int PlayerPendingEvents(uint32_t type) { return g_events.Count(type); }

int64_t av_duration() {
  std::lock_guard<std::mutex> g(g_current_mu);
  PlayerRecord* rec = CurrentOpenLocked();
  if (!rec) return 0;
  std::lock_guard<std::mutex> lock(rec->state_mu);
  if (!rec->input_open) return 0;
  return rec->duration_us > 0 ? rec->duration_us / 1000 : 0;
}

int av_getposition() {
  std::lock_guard<std::mutex> g(g_current_mu);
  PlayerRecord* rec = CurrentOpenLocked();
  if (!rec) return 0;
  std::lock_guard<std::mutex> lock(rec->state_mu);
  if (!rec->input_open) return 0;
  int s = rec->player_state;
  if (s == kStateSeeking || s == kStateSeekDemuxed || s == kStateSeekFlushed) return rec->pending;
  return PositionLocked(rec);
}

void av_setposition(int ms) {
  {
    std::lock_guard<std::mutex> g(g_current_mu);
    PlayerRecord* rec = CurrentOpenLocked();
    if (!rec) return;
    std::lock_guard<std::mutex> lock(rec->state_mu);
    if (!rec->input_open || rec->player_state != kStatePlaying) return;
    int64_t dur = rec->duration_us > 0 ? rec->duration_us / 1000 : 0;
    int64_t target = ms < 0 ? 0 : (ms > dur ? dur : ms);
    rec->pending = int(target);
    rec->seek_work = std::make_unique<qx::ExternalWork>();
    SetStateLocked(rec, kStateSeeking);
  }
  PlayerLog(LOG_LVL_I, "av_setposition %d", ms);
  SDL_Event event{};
  event.type = kEventSeek;
  PlayerPushEvent(event);
}

namespace {
// want: 1 pause, 0 play, -1 toggle.
void RequestPlayPause(int want) {
  uint32_t type = want == 1 ? kEventPause : want == 0 ? kEventPlay : kEventToggle;
  {
    std::lock_guard<std::mutex> g(g_current_mu);
    PlayerRecord* rec = CurrentOpenLocked();
    if (!rec) return;
    std::lock_guard<std::mutex> lock(rec->state_mu);
    int s = rec->player_state;
    if (!rec->input_open || (s != kStatePlaying && s != kStatePaused && s != kStateEnded)) return;
    bool paused = rec->paused;
    if (want == 1 && paused) return;
    if (want == 0 && !paused) return;
    rec->player_state = kStateToggling;
    rec->pending = paused ? 0 : 1;
  }
  SDL_Event event{};
  event.type = type;
  PlayerPushEvent(event);
}
}  // namespace

void av_playpause() { RequestPlayPause(-1); }
void av_pause() { RequestPlayPause(1); }
void av_play() { RequestPlayPause(0); }
void av_stop() {}

int av_isplaying() {
  std::lock_guard<std::mutex> g(g_current_mu);
  PlayerRecord* rec = CurrentOpenLocked();
  if (!rec) return 0;
  std::lock_guard<std::mutex> lock(rec->state_mu);
  if (!rec->input_open) return 0;
  int v = rec->player_state == kStateToggling ? rec->pending : int(rec->paused);
  return v == 0 ? 1 : 0;
}
