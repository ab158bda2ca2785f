// Shared by the player's tests: the media made once per build, an observer that records
// everything the facade reports, and a fixture that runs the player loop with disk audio.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libs/player/avplayer.h"
#include "libs/player/qxplayerutility.h"
#include "tests/support/testenv.h"

namespace qx::test {

/// The folder of the generated media (made on first use; empty when ffmpeg failed).
const std::string& PlayerMediaDir();
std::string Media(const std::string& name);
uint64_t Fnv1a(const unsigned char* p, size_t n);
/// `normally`: how many pictures played in real time a test counts on being shown; under
/// ThreadSanitizer, which slows decoding several times over while the player drops late
/// pictures by design, one (none when `normally` is none).
size_t PicturesShownAtLeast(size_t normally);

struct ShownFrame {
  int pos;  // milliseconds, as GetPosition answered while the picture was drawn
  int width, height;
  uint64_t hash;
};

class RecordingObserver : public IMPlayerUtilityObserver {
 public:
  std::vector<std::pair<int, int>> states;  // main loop only
  std::vector<int> errors;

  void StateChange(void*, int n, int o) override { states.emplace_back(n, o); }
  void ProgressChange(void*, int, int) override {}
  void OnAllCompleted(void*) override {}
  void OnError(void*, int code) override { errors.push_back(code); }
  void VideoDraw(unsigned char* pixels, int w, int h) override;
  void NotifyStop() override {}

  int Last() const { return states.empty() ? -1 : states.back().first; }
  std::vector<ShownFrame> Frames();
  void Clear();

 private:
  std::mutex mu_;
  std::vector<ShownFrame> frames_;
};

class PlayerTest : public LoopTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// Runs the main loop until the last reported state is `state` (real time, bounded).
  bool WaitState(int state, double timeout = 30);
  bool WaitStateIn(std::initializer_list<int> states, double timeout = 30);
  /// The same, once more than `count` states were reported in all.
  bool WaitStateAfter(size_t count, std::initializer_list<int> states, double timeout = 30);
  /// Opens through OpenUrl and waits for 3 (or 0).
  bool OpenAndPlay(const std::string& url, const char* courseware = "");
  /// The PCM the disk driver wrote so far (16-bit samples).
  std::vector<int16_t> AudioOut();

  std::string audio_file_;
  RecordingObserver obs_;
  std::unique_ptr<QXPlayerUtility> player_;
};

}  // namespace qx::test
