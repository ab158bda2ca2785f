// QXPlayerUtility: the player screen's one way into the player loop. Requests become SDL user
// events on the loop's own queue or calls of the loop's C-style interface; states and errors
// come back to the observer as tasks on the main run loop, pictures on the loop thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "libs/player/avplayer.h"

/// Implemented by the player screen. StateChange and OnError arrive on the main run loop;
/// VideoDraw on the player loop's thread, with RGB565 pixels (rows packed) valid only during
/// the call. ProgressChange, OnAllCompleted and NotifyStop are the screen's own.
class IMPlayerUtilityObserver {
 public:
  virtual ~IMPlayerUtilityObserver() = default;
  virtual void StateChange(void* data, int newState, int oldState) = 0;
  virtual void ProgressChange(void* data, int a, int b) = 0;
  virtual void OnAllCompleted(void* data) = 0;
  virtual void OnError(void* data, int code) = 0;
  virtual void VideoDraw(unsigned char* pixels, int width, int height) = 0;
  virtual void NotifyStop() = 0;
};

/// Main thread. Never blocks on the loop. The observer is borrowed; after the facade is
/// destroyed nothing more reaches it (a picture being drawn finishes first).
///
/// States (see PlayerState): Init 0->1; open 1->2, then 3 when the input plays or 0 when it
/// cannot be opened (with one OnError); SetPosition 3->4->3|6; Pause 3->6; Play 6|7->3; the end
/// of the input ->7 (rewound to 0, paused); a new open closes the old input first (->7|0).
class QXPlayerUtility {
 public:
  explicit QXPlayerUtility(IMPlayerUtilityObserver* observer);
  virtual ~QXPlayerUtility();
  QXPlayerUtility(const QXPlayerUtility&) = delete;
  QXPlayerUtility& operator=(const QXPlayerUtility&) = delete;

  /// 1 and the report 1/0 when the state was 0; else 0 and nothing.
  int Init();
  /// Plays the downloaded copy of the courseware when there is one (it must lie in the
  /// download folder), else the cached copy of the address, else the address itself, which
  /// must be http or https: anything else ends with OnError(kPlayerErrorRefused). An absolute
  /// path is a file the caller chose and goes to OpenFile.
  void OpenUrl(const char* url, unsigned int kind, const char* coursewareId);
  /// A local file, once Init was done (a failed or ended input may be followed by another);
  /// a relative path is refused.
  void OpenFile(const char* path, unsigned int kind);
  void Play();   // resume when paused or ended
  void Pause();  // pause when playing
  void Stop();
  void Close();
  int64_t Duration();
  int GetPosition();
  void SetPosition(int ms);
  signed char IsPlaying();
  int GetVolume() { return 0; }
  void SetVolume(int) {}
  void SetVolPer(unsigned int) {}
  void SetDrawSize(int, int) {}
  void SetManuPause(signed char on) { m_manuPause = on; }

  int State() const { return m_state.load(); }  // the last state reported (posted)

  /// Where a courseware's downloaded file is looked up (tests and the content layer may
  /// replace it); answers "" when it was not downloaded.
  using LocalFileLookup = std::string (*)(const char* coursewareId);
  static void SetLocalFileLookup(LocalFileLookup lookup);

  // Called by the loop with the owner given in the open event.
  friend void status_change(QXPlayerUtility* owner, int newState);
  friend void video_draw(QXPlayerUtility* owner, unsigned char* pixels, int width, int height);
  friend void player_error(QXPlayerUtility* owner, int code);

 private:
  void PushOpen(const std::string& name, bool local, unsigned int kind);

  IMPlayerUtilityObserver* m_observer;
  void* m_data = nullptr;
  std::shared_ptr<PlayerLink> m_link;  // shared with the loop's records; cut by the destructor
  std::shared_ptr<std::atomic<bool>> m_alive;  // read by posted tasks on the main loop
  std::atomic<int> m_state{0};
  signed char m_kindFlag = 0;
  signed char m_openFlag = 0;
  signed char m_manuPause = 0;
  bool m_initialised = false;
};

void status_change(QXPlayerUtility* owner, int newState);
void video_draw(QXPlayerUtility* owner, unsigned char* pixels, int width, int height);
void player_error(QXPlayerUtility* owner, int code);

/// The default lookup: the course download manager's file of the courseware; "" when it has
/// none. Main thread, as the manager is.
std::string PlayerStoredLocalFile(const char* coursewareId);
