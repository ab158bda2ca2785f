// QXPlayerUtility with the player loop on local media: states, seeks, pause and play, the
// end of input, the pictures shown against ffmpeg's own conversion, and the audio written.
#include "libs/player/qxplayerutility.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <functional>
#include <thread>

#include "platform/foundation/runloop.h"
#include "tests/libs/player/playertest.h"

namespace qx::test {
namespace {

using States = std::vector<std::pair<int, int>>;

TEST_F(PlayerTest, OpenReportsStatesAndErrorsOnce) {
  struct Case {
    const char* name;
    std::string url;
    States expect;      // after Init's 1/0
    int error;          // 0: none
  };
  const Case kCases[] = {
      {"mp4 plays to its end", Media("short.mp4"), {{2, 1}, {3, 2}, {7, 3}}, 0},
      {"missing file", Media("missing.mp4"), {{2, 7}, {0, 2}}, kPlayerErrorOpen},
      {"the next open works", Media("short.aac"), {{2, 0}, {3, 2}, {7, 3}}, 0},
      {"not media", SourceDir() + "/tests/libs/player/make_media.sh", {{2, 7}, {0, 2}}, kPlayerErrorOpen},
      {"file address", "file:///etc/passwd", {{2, 0}, {0, 2}}, kPlayerErrorRefused},
      {"concat", "concat:" + Media("clip.mp4") + "|" + Media("clip.mp4"), {{2, 0}, {0, 2}}, kPlayerErrorRefused},
      {"other scheme", "ftp://127.0.0.1/a.mp4", {{2, 0}, {0, 2}}, kPlayerErrorRefused},
      {"relative path", "tests/clip.mp4", {{2, 0}, {0, 2}}, kPlayerErrorRefused},
  };
  ASSERT_EQ((States{{1, 0}}), obs_.states);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    obs_.Clear();
    player_->OpenUrl(c.url.c_str(), 2, "");
    int final_state = c.expect.back().first;
    ASSERT_TRUE(WaitState(final_state, 60));
    RunLoop::Main().RunPending();
    EXPECT_EQ(c.expect, obs_.states);
    if (c.error)
      EXPECT_EQ(std::vector<int>{c.error}, obs_.errors);
    else
      EXPECT_TRUE(obs_.errors.empty());
  }
}

TEST_F(PlayerTest, OpenWhilePlayingClosesTheOldInputFirst) {
  ASSERT_TRUE(OpenAndPlay(Media("clip.mp4")));
  ASSERT_TRUE(OpenAndPlay(Media("tone.aac")));
  States expect{{1, 0}, {2, 1}, {3, 2}, {7, 3}, {2, 7}, {3, 2}};
  EXPECT_EQ(expect, obs_.states);
  EXPECT_GT(player_->Duration(), 3500);
  EXPECT_LT(player_->Duration(), 4500) << "the new input's";
}

// An open closes the input before it wherever that one's opening has got to, the threads it
// has just started included: each wait below lets the old opening get a little further.
TEST_F(PlayerTest, OpenWhileTheOldInputIsStillOpeningClosesIt) {
  for (int ms = 0; ms <= 40; ms += 2) {
    player_->OpenUrl(Media("tone.aac").c_str(), 2, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  EXPECT_TRUE(RunLoop::Main().RunUntil([&] { return player_->IsPlaying() == 1; }, 30))
      << "the last input plays";
}

TEST_F(PlayerTest, InitTwiceReportsOnce) {
  EXPECT_EQ(0, player_->Init());
  RunLoop::Main().RunPending();
  EXPECT_EQ((States{{1, 0}}), obs_.states);
}

TEST_F(PlayerTest, NothingOpenAnswersZero) {
  EXPECT_EQ(0, player_->Duration());
  EXPECT_EQ(0, player_->GetPosition());
  EXPECT_EQ(0, player_->IsPlaying());
  player_->SetPosition(1000);
  player_->Pause();
  player_->Play();
  RunLoop::Main().RunPending();
  EXPECT_EQ((States{{1, 0}}), obs_.states);
}

// Seeks on a playing input: where they land, what GetPosition says meanwhile, and the state
// they return to.
TEST_F(PlayerTest, SeekTable) {
  struct Case {
    const char* name;
    const char* file;
    int target;      // ms; INT32_MAX: past the end
    int expect_pos;  // GetPosition while the seek is under way; -1: the duration
  };
  const Case kCases[] = {
      {"before the start", "clip.mp4", -5, 0},
      {"past the end", "clip.mp4", 100000, -1},
      {"middle", "clip.mp4", 2000, 2000},
      {"audio only", "tone.m4a", 2000, 2000},
      {"adts audio", "tone.aac", 1000, 1000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    obs_.Clear();
    ASSERT_TRUE(OpenAndPlay(Media(c.file)));
    int duration = int(player_->Duration());
    ASSERT_GT(duration, 3000);
    int expect = c.expect_pos < 0 ? duration : c.expect_pos;
    size_t before = obs_.states.size();
    player_->SetPosition(c.target);
    EXPECT_EQ(expect, player_->GetPosition());
    player_->SetPosition(500);  // a second seek while one is pending is dropped
    EXPECT_EQ(expect, player_->GetPosition());
    ASSERT_TRUE(WaitStateAfter(before + 1, {kStatePlaying, kStatePaused, kStateEnded}));
    EXPECT_EQ(std::make_pair(int(kStateSeeking), int(kStatePlaying)), obs_.states[before]);
    EXPECT_EQ(std::make_pair(int(kStatePlaying), int(kStateSeeking)), obs_.states[before + 1]);
    if (c.expect_pos >= 0) {
      EXPECT_EQ(kStatePlaying, obs_.Last());
      int pos = player_->GetPosition();
      EXPECT_GE(pos, expect - 1100) << "keyframes are a second apart";
      EXPECT_LE(pos, expect + 1500);
    }
  }
}

TEST_F(PlayerTest, SeekIgnoredUnlessPlaying) {
  ASSERT_TRUE(OpenAndPlay(Media("clip.mp4")));
  player_->Pause();
  ASSERT_TRUE(WaitState(kStatePaused));
  player_->SetPosition(3000);
  RunLoop::Main().RunPending();
  EXPECT_EQ(kStatePaused, obs_.Last());
  EXPECT_NE(3000, player_->GetPosition());
}

TEST_F(PlayerTest, PlayAndPauseAreNotAToggle) {
  ASSERT_TRUE(OpenAndPlay(Media("clip.mp4")));
  player_->Play();  // already playing: nothing
  EXPECT_EQ(1, player_->IsPlaying());
  player_->Pause();
  EXPECT_EQ(0, player_->IsPlaying()) << "answers the coming state at once";
  player_->Pause();
  ASSERT_TRUE(WaitState(kStatePaused));
  player_->Pause();
  RunLoop::Main().RunFor(0.3);
  EXPECT_EQ(kStatePaused, obs_.Last());
  EXPECT_EQ(0, player_->IsPlaying());
  int pos = player_->GetPosition();
  RunLoop::Main().RunFor(0.3);
  EXPECT_EQ(pos, player_->GetPosition()) << "the clock stands while paused";
  player_->Play();
  EXPECT_EQ(1, player_->IsPlaying());
  player_->Play();
  ASSERT_TRUE(WaitState(kStatePlaying));
  RunLoop::Main().RunFor(0.3);
  EXPECT_EQ(kStatePlaying, obs_.Last());
  // How soon the clock moves again is the decoder's pace on a loaded machine, not a fixed time.
  EXPECT_TRUE(RunLoop::Main().RunUntil([&] { return player_->GetPosition() > pos; }, 10))
      << "the clock moves again";
  States expect{{1, 0}, {2, 1}, {3, 2}, {6, 3}, {3, 6}};
  EXPECT_EQ(expect, obs_.states);
}

TEST_F(PlayerTest, EndRewindsToStartPaused) {
  ASSERT_TRUE(OpenAndPlay(Media("short.aac")));
  ASSERT_TRUE(WaitState(kStateEnded));
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ(kStateEnded, obs_.Last());
  EXPECT_EQ(0, player_->IsPlaying());
  EXPECT_LT(player_->GetPosition(), 100);
  player_->Pause();  // paused already: stays ended
  RunLoop::Main().RunFor(0.2);
  EXPECT_EQ(kStateEnded, obs_.Last());
  player_->Play();  // plays again from the start
  ASSERT_TRUE(WaitState(kStatePlaying));
  EXPECT_EQ(std::make_pair(int(kStatePlaying), int(kStateEnded)), obs_.states.back());
}

// Every picture shown is ffmpeg's own RGB565 conversion of the frame due at that time.
TEST_F(PlayerTest, PicturesMatchFfmpeg) {
  struct Part {
    int frames, width, height;
  };
  struct Case {
    const char* name;
    const char* file;
    const char* reference;
    std::vector<Part> parts;
  };
  const Case kCases[] = {
      {"mp4", "short.mp4", "short.rgb", {{50, 320, 240}}},
      {"size change midway", "sizes.ts", "sizes.rgb", {{25, 320, 240}, {25, 176, 144}}},
      {"with subtitles", "sub.mp4", "sub.rgb", {{50, 320, 240}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string ref = ReadFile(Media(c.reference));
    std::vector<ShownFrame> expect;
    size_t off = 0;
    for (const Part& p : c.parts) {
      size_t size = size_t(p.width) * p.height * 2;
      for (int i = 0; i < p.frames && off + size <= ref.size(); i++, off += size)
        expect.push_back({int(expect.size()) * 40, p.width, p.height,
                          Fnv1a(reinterpret_cast<const unsigned char*>(ref.data() + off), size)});
    }
    ASSERT_EQ(off, ref.size());
    obs_.Clear();
    ASSERT_TRUE(OpenAndPlay(Media(c.file)));
    ASSERT_TRUE(WaitState(kStateEnded, 60));
    std::vector<ShownFrame> shown = obs_.Frames();
    ASSERT_GE(shown.size(), PicturesShownAtLeast(expect.size() / 2 + 1));
    std::map<std::pair<int, int>, int> sizes;
    for (const ShownFrame& f : shown) {
      size_t i = size_t(std::lround(f.pos / 40.0));
      ASSERT_LT(i, expect.size()) << f.pos;
      EXPECT_EQ(expect[i].width, f.width) << f.pos;
      EXPECT_EQ(expect[i].height, f.height) << f.pos;
      EXPECT_EQ(expect[i].hash, f.hash) << f.pos;
      sizes[{f.width, f.height}]++;
    }
    EXPECT_EQ(c.parts.size(), sizes.size());
  }
}

TEST_F(PlayerTest, WidePicturesFitTheSurface) {
  ASSERT_TRUE(OpenAndPlay(Media("wide.mp4")));
  ASSERT_TRUE(WaitState(kStateEnded, 60));
  std::vector<ShownFrame> shown = obs_.Frames();
  ASSERT_FALSE(shown.empty());
  for (const ShownFrame& f : shown) {
    EXPECT_EQ(2048, f.width);
    EXPECT_EQ(384, f.height);  // 2560x480 scaled to keep its shape
  }
}

// Seconds of sound in the PCM: samples outside runs of silence, per channel.
double AudibleSeconds(const std::vector<int16_t>& pcm, int channels, int rate) {
  size_t audible = 0;
  for (size_t i = 0; i + channels <= pcm.size(); i += channels) {
    bool any = false;
    for (int c = 0; c < channels; c++) any = any || std::abs(pcm[i + c]) > 64;
    audible += any;
  }
  return double(audible) / rate;
}

TEST_F(PlayerTest, DiskAudioPlaysAtItsSpeed) {
  struct Case {
    const char* name;
    const char* file;
    int channels, rate;  // as SDL was opened: mono stays mono, more channels become stereo
    double seconds;
  };
  const Case kCases[] = {
      {"mono sine", "tone.aac", 1, 44100, 4.0},
      {"5.1 sine", "six.mp4", 2, 48000, 4.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    obs_.Clear();
    ASSERT_TRUE(OpenAndPlay(Media(c.file)));
    ASSERT_TRUE(WaitState(kStateEnded, 60));
    PlayerLoopQuit();  // closes the device: the file is complete
    double audible = AudibleSeconds(AudioOut(), c.channels, c.rate);
    EXPECT_NEAR(c.seconds, audible, 0.4);
    ASSERT_TRUE(PlayerLoopStart());
  }
}

TEST_F(PlayerTest, PausedAudioIsSilent) {
  ASSERT_TRUE(OpenAndPlay(Media("tone.aac")));
  RunLoop::Main().RunFor(1.0);
  player_->Pause();
  ASSERT_TRUE(WaitState(kStatePaused));
  RunLoop::Main().RunFor(1.5);
  player_->Play();
  ASSERT_TRUE(WaitState(kStateEnded, 60));
  PlayerLoopQuit();
  std::vector<int16_t> pcm = AudioOut();
  double total = double(pcm.size()) / 44100;
  double audible = AudibleSeconds(pcm, 1, 44100);
  EXPECT_NEAR(4.0, audible, 0.4) << "nothing lost, nothing played twice";
  EXPECT_GT(total - audible, 1.4) << "the pause wrote silence";
  ASSERT_TRUE(PlayerLoopStart());
}

TEST_F(PlayerTest, OneLoopPerProcess) {
  EXPECT_TRUE(PlayerLoopRunning());
  EXPECT_FALSE(PlayerLoopStart());
  EXPECT_EQ(1, PlayerLoopMain(0, nullptr));
}

// A desktop window started SDL's events before the player and waits on SDL's queue on its own
// thread the whole time: the player's events never reach that queue, the video plays, and
// ending the loop leaves the window's SDL running; the loop's queue refuses events once no
// loop serves it.
TEST_F(PlayerTest, LoopKeepsApartFromAWindowsSdl) {
  PlayerLoopQuit();
  ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_EVENTS));
  std::atomic<bool> stop{false};
  std::atomic<int> taken{0};
  std::thread window([&] {
    while (!stop) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 10) && e.type >= SDL_USEREVENT) taken++;
    }
  });
  ASSERT_TRUE(PlayerLoopStart());
  obs_.Clear();
  player_->OpenUrl(Media("clip.mp4").c_str(), 2, "");
  EXPECT_TRUE(WaitState(kStatePlaying, 30));
  EXPECT_TRUE(RunLoop::Main().RunUntil([&] { return obs_.Frames().size() >= PicturesShownAtLeast(5); }, 30));
  player_->Pause();
  EXPECT_TRUE(WaitState(kStatePaused));
  PlayerLoopQuit();
  EXPECT_NE(0u, SDL_WasInit(SDL_INIT_EVENTS)) << "the window's events outlive the player";
  SDL_Event event{};
  event.type = kEventPlay;
  EXPECT_FALSE(PlayerPushEvent(event)) << "no loop serves the queue";
  stop = true;
  window.join();
  EXPECT_EQ(0, taken.load()) << "player events reached SDL's queue";
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  ASSERT_TRUE(PlayerLoopStart());
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Virtual time never runs past an open or a seek under way: both hold external work.
TEST_F(PlayerTest, VirtualTimeWaitsForOpenAndSeek) {
  UseVirtualTime();
  player_->OpenUrl(Media("clip.mp4").c_str(), 2, "");
  ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return obs_.Last() == kStatePlaying; }, 0.5));
  size_t before = obs_.states.size();
  player_->SetPosition(2000);
  ASSERT_TRUE(RunLoop::Main().RunUntil(
      [&] { return obs_.states.size() > before + 1 && obs_.Last() == kStatePlaying; }, 0.5));
}

TEST_F(PlayerTest, BackgroundPausesAndForegroundResumes) {
  auto push = [](uint32_t type) {
    SDL_Event event{};
    event.type = type;
    ASSERT_TRUE(PlayerPushEvent(event));
  };
  struct Case {
    const char* name;
    bool user_paused;
    bool background;
    States expect;  // after the open's 1/0, 2/1, 3/2 (and the user's pause)
  };
  const Case kCases[] = {
      {"playing", false, true, {{6, 3}, {3, 6}}},
      {"paused by the user", true, true, {{6, 3}}},
      {"foreground alone", false, false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    obs_.Clear();
    ASSERT_TRUE(OpenAndPlay(Media("clip.mp4")));
    if (c.user_paused) {
      player_->Pause();
      ASSERT_TRUE(WaitState(kStatePaused));
    }
    size_t before = obs_.states.size() - (c.user_paused ? 1 : 0);
    if (c.background) {
      push(SDL_APP_WILLENTERBACKGROUND);
      if (!c.user_paused) {
        ASSERT_TRUE(WaitState(kStatePaused));
      }
    }
    push(SDL_APP_DIDENTERFOREGROUND);
    RunLoop::Main().RunFor(0.3);
    EXPECT_EQ(c.expect, States(obs_.states.begin() + long(before), obs_.states.end()));
  }
}

// A white frame and a beep at each whole second: when a flash is drawn, the sound being
// written by then is that second's beep.
TEST_F(PlayerTest, FlashAndBeepStayInSync) {
  struct Flash {
    int pos;
    size_t audio_bytes;  // what the disk driver had written when the flash was drawn
  };
  std::vector<Flash> flashes;
  std::mutex mu;
  class FlashObserver : public RecordingObserver {
   public:
    std::function<void(unsigned char*)> on_draw;
    void VideoDraw(unsigned char* pixels, int w, int h) override {
      RecordingObserver::VideoDraw(pixels, w, h);
      on_draw(pixels);
    }
  } observer;
  std::string file = audio_file_;
  observer.on_draw = [&](unsigned char* pixels) {
    if (pixels[1] < 0x80) return;  // black
    struct stat st;
    size_t size = stat(file.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
    std::lock_guard<std::mutex> lock(mu);
    flashes.push_back({av_getposition(), size});
  };
  QXPlayerUtility player(&observer);
  player.Init();
  player.OpenUrl(Media("flash.mp4").c_str(), 2, "");
  ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return observer.Last() == kStateEnded; }, 60));
  PlayerLoopQuit();
  std::vector<int16_t> pcm = AudioOut();
  // Beep onsets, one per second from 0: the first loud sample after 0.5 s of quiet.
  std::vector<size_t> onsets;
  size_t quiet = 22051;
  for (size_t i = 0; i < pcm.size(); i++) {
    if (std::abs(pcm[i]) > 2000) {
      if (quiet > 22050) onsets.push_back(i);
      quiet = 0;
    } else {
      quiet++;
    }
  }
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_GE(flashes.size(), 5u);
  for (const Flash& f : flashes) {
    int second = (f.pos + 500) / 1000;
    SCOPED_TRACE(second);
    if (second == 0) continue;  // the start: audio and video begin together by construction
    ASSERT_LT(size_t(second), onsets.size());
    double written = double(f.audio_bytes / 2) / 44100;   // mono, 16-bit
    double beep = double(onsets[size_t(second)]) / 44100;
    // The driver writes (and so "plays") 1024-sample buffers at once: allow one buffer on
    // either side of the 40 ms.
    EXPECT_NEAR(beep, written, 0.04 + 2 * 1024.0 / 44100) << "pos " << f.pos;
  }
  ASSERT_TRUE(PlayerLoopStart());
}

std::atomic<int> g_chosen{0};
const AVInputFormat* CountingChooser(const AVInputFormat* probed, AVIOContext*) {
  g_chosen++;
  return probed;
}

TEST_F(PlayerTest, DemuxerIsChosenAfterProbing) {
  PlayerSetDemuxerChooser(CountingChooser);
  bool played = OpenAndPlay(Media("tone.aac"));
  PlayerSetDemuxerChooser(nullptr);
  ASSERT_TRUE(played);
  EXPECT_EQ(1, g_chosen.load());
}

// A facade that goes while its input plays hears nothing more, and the loop goes on.
TEST_F(PlayerTest, GoneFacadeHearsNothing) {
  RecordingObserver observer;
  auto player = std::make_unique<QXPlayerUtility>(&observer);
  player->Init();
  player->OpenUrl(Media("clip.mp4").c_str(), 2, "");
  ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return observer.Last() == kStatePlaying; }, 30));
  player.reset();
  size_t states = observer.states.size();
  size_t frames = observer.Frames().size();
  RunLoop::Main().RunFor(0.3);
  EXPECT_EQ(states, observer.states.size());
  EXPECT_EQ(frames, observer.Frames().size());
  EXPECT_TRUE(OpenAndPlay(Media("tone.aac")));  // the next facade's open closes the old input
}

}  // namespace
}  // namespace qx::test
