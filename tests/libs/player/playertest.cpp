/*
 * Makes the test media, records what the player reports and runs the main loop until an expected
 * state arrives. The media script runs at the first request, and its folder is kept for the
 * process. SetUp sends SDL's sound to a file and starts the player loop; from there pictures go to
 * the observer's locked list, while the waits look at its states. OpenAndPlay counts the states
 * before opening, so its wait ignores older ones.
 */
#include "tests/libs/player/playertest.h"

#include <cstdlib>
#include <fstream>

#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/runloop.h"

namespace qx::test {

const std::string& PlayerMediaDir() {
  static const std::string dir = [] {
    const char* bin = getenv("QX_BINARY_DIR");
    // Named for the script's version: a changed script makes a new folder.
    std::string out = std::string(bin ? bin : ".") + "/player-media-4";
    std::string cmd = "sh '" + SourceDir() + "/tests/libs/player/make_media.sh' '" + out + "'";
    return system(cmd.c_str()) == 0 ? out : std::string();
  }();
  return dir;
}

std::string Media(const std::string& name) { return PlayerMediaDir() + "/" + name; }

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QX_PLAYER_TEST_TSAN 1
#endif
#endif

size_t PicturesShownAtLeast(size_t normally) {
#if defined(__SANITIZE_THREAD__) || defined(QX_PLAYER_TEST_TSAN)
  return normally > 0 ? 1 : 0;
#else
  return normally;
#endif
}

uint64_t Fnv1a(const unsigned char* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

void RecordingObserver::VideoDraw(unsigned char* pixels, int w, int h) {
  // Only a hash of the picture is kept, taken over two bytes a pixel: 320x240 gives 153600 bytes.
  // It is worked out before the lock is taken, which keeps the locked part short.
  ShownFrame f{av_getposition(), w, h, Fnv1a(pixels, size_t(w) * h * 2)};
  std::lock_guard<std::mutex> lock(mu_);
  frames_.push_back(f);
}

std::vector<ShownFrame> RecordingObserver::Frames() {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

void RecordingObserver::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  frames_.clear();
  states.clear();
  errors.clear();
}

void PlayerTest::SetUp() {
  LoopTest::SetUp();
  ASSERT_FALSE(PlayerMediaDir().empty()) << "ffmpeg could not make the test media";
  audio_file_ = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/player-audio-" +
                std::to_string(getpid()) + ".raw";
  // SDL reads these when its audio starts, so they have to be set before PlayerLoopStart.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", audio_file_.c_str(), 1);
  ASSERT_TRUE(PlayerLoopStart());
  player_ = std::make_unique<QXPlayerUtility>(&obs_);
  ASSERT_EQ(1, player_->Init());
  RunLoop::Main().RunPending();
}

void PlayerTest::TearDown() {
  // The loop ends first and pending main loop work runs while player_ still exists; only then is
  // the facade destroyed.
  PlayerLoopQuit();
  RunLoop::Main().RunPending();
  player_.reset();
  QXPlayerUtility::SetLocalFileLookup(nullptr);
  QXNetConnMgr::Instance()->ResetForTesting();
  unlink(audio_file_.c_str());
  LoopTest::TearDown();
}

bool PlayerTest::WaitState(int state, double timeout) { return WaitStateIn({state}, timeout); }

bool PlayerTest::WaitStateIn(std::initializer_list<int> states, double timeout) {
  return WaitStateAfter(0, states, timeout);
}

bool PlayerTest::WaitStateAfter(size_t count, std::initializer_list<int> states, double timeout) {
  return RunLoop::Main().RunUntil(
      [&] {
        if (obs_.states.size() <= count) return false;
        for (int s : states)
          if (obs_.Last() == s) return true;
        return false;
      },
      timeout);
}

bool PlayerTest::OpenAndPlay(const std::string& url, const char* courseware) {
  size_t before = obs_.states.size();
  player_->OpenUrl(url.c_str(), 2, courseware);
  // Closed also ends the wait, so a failed open returns false without using up the timeout.
  return WaitStateAfter(before, {kStatePlaying, kStateClosed}) && obs_.Last() == kStatePlaying;
}

std::vector<int16_t> PlayerTest::AudioOut() {
  std::string bytes = ReadFile(audio_file_);
  // An odd last byte is dropped: 5 bytes give 2 samples.
  std::vector<int16_t> pcm(bytes.size() / 2);
  memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

}  // namespace qx::test
