// The player loop: one thread serving the player's own event queue (SDL's event form, apart
// from SDL's queue), a demux thread per opened input, decoding threads and SDL's audio
// callback; and the small C-style interface the facade reads the current input through.
// States, events and error codes shared with the facade are here.
#pragma once
#include <cstdint>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>

#include <SDL2/SDL_events.h>

#include "platform/foundation/runloop.h"

struct AVInputFormat;
struct AVIOContext;
class QXPlayerUtility;

/// Player states as the observer sees them (5, 8 and 9 are never reported).
enum PlayerState : int {
  kStateClosed = 0,       // nothing open, or the open failed
  kStateReady = 1,        // Init done
  kStateOpening = 2,      // the loop accepted an open and started the demux thread
  kStatePlaying = 3,
  kStateSeeking = 4,      // a seek was asked for and not yet carried out
  kStateToggling = 5,     // a play or pause was asked for and not yet carried out (silent)
  kStatePaused = 6,
  kStateEnded = 7,        // played to the end, rewound to 0 and paused
  kStateSeekDemuxed = 8,  // the demuxer moved; decoders not yet flushed (silent)
  kStateSeekFlushed = 9,  // video flushed; first picture after the seek not yet shown (silent)
};

/// User events of the loop (SDL_USEREVENT + n).
enum PlayerEvent : uint32_t {
  kEventAllocPicture = SDL_USEREVENT + 0,
  kEventRefresh = SDL_USEREVENT + 1,
  kEventQuit = SDL_USEREVENT + 2,
  kEventOpen = SDL_USEREVENT + 3,   // data1: PlayerOpenRequest* (the loop deletes it)
  kEventPlay = SDL_USEREVENT + 5,   // resume if paused
  kEventPause = SDL_USEREVENT + 6,  // pause if playing
  kEventToggle = SDL_USEREVENT + 7,
  kEventSeek = SDL_USEREVENT + 9,   // to the pending value
};

/// Codes of IMPlayerUtilityObserver::OnError; each failure is reported once.
enum PlayerError : int {
  kPlayerErrorOpen = 1,        // the input could not be opened or holds nothing playable
  kPlayerErrorRead = 2,        // an I/O error ended the reading
  kPlayerErrorConnection = 3,  // the connection was lost and every retry failed
  kPlayerErrorRefused = 4,     // the address is not one the player may open
};

/// The facade as the loop holds it: cut (owner null) when the facade goes, so a record that
/// outlives it reports to nobody. States and errors (which only post tasks) are handed over
/// under `mu`; a picture is drawn outside it, counted in `drawing`, which the facade's
/// destructor waits to see at 0.
struct PlayerLink {
  std::mutex mu;
  std::condition_variable idle;
  QXPlayerUtility* owner = nullptr;
  int drawing = 0;
};

/// What an open event carries: the name to open and whether the facade chose it as a local
/// file (only then may the "file" protocol be used).
struct PlayerOpenRequest {
  std::string name;
  bool local = false;
  std::shared_ptr<PlayerLink> link;
  std::unique_ptr<qx::ExternalWork> work;  // held until the open settles (3 or 0)
};

/// The loop itself; returns 1 when SDL cannot start, else 0 after a quit event. Runs on a
/// thread of its own; only one loop may run in a process (its queue and the current record
/// are process-wide), a second returns 1 at once. It starts SDL's events, timer and audio and
/// ends no more than it started: SDL as a whole stops only when nobody else (a desktop
/// window's video, a sound) still uses it.
int PlayerLoopMain(int argc, char** argv);

/// Starts PlayerLoopMain on a thread and returns once its event queue accepts events; false
/// when a loop already runs or SDL cannot start. Quit pushes the quit event and joins.
bool PlayerLoopStart();
void PlayerLoopQuit();
bool PlayerLoopRunning();

/// Hands an event to the loop's own queue (any thread): the user events above, SDL_QUIT and
/// the two background events SDL_APP_WILLENTERBACKGROUND / SDL_APP_DIDENTERFOREGROUND. SDL's
/// queue is not used: a desktop window drains it (and pumps the display) on its own thread.
/// False, with nothing queued, while no loop runs; an open event's request then stays the
/// caller's. Events still queued when the loop ends are dropped (open requests freed).
bool PlayerPushEvent(const SDL_Event& event);
/// How many events of `type` wait in the loop's queue (0 while no loop runs).
int PlayerPendingEvents(uint32_t type);

/// Where the loop picks the demuxer once the input has been probed: a hook may replace the
/// probed format (a container of our own). Set before the loop starts.
using PlayerDemuxerChooser = const AVInputFormat* (*)(const AVInputFormat* probed, AVIOContext* pb);
void PlayerSetDemuxerChooser(PlayerDemuxerChooser chooser);

// The C-style interface over the current input (any thread; all answer 0 or do nothing while
// nothing is open).
int64_t av_duration();     // milliseconds
int av_getposition();      // milliseconds; the target while a seek is under way
void av_setposition(int ms);
void av_playpause();       // toggle
void av_pause();           // pause when playing
void av_play();            // resume when paused or ended
void av_stop();            // nothing: the loop ends with the quit event
int av_isplaying();        // the state that is coming, once a play or pause was asked for

