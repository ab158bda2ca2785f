// The page video through the real player loop: a clip made by ffmpeg plays in its surface,
// pauses, resumes, plays to its end and starts again; addresses that are no local file, and
// files that are no video, never play and say so; frames reach the surface only on the main
// thread, and a controller that goes takes its surface and its loop with it.
#include "NuvraKit/Source/Scene/DocController/QXKMovieController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "libs/player/avplayer.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/imageview.h"
#include "tests/support/testenv.h"

namespace {

using qx::ui::Rect;

// A 2 s picture-only clip of 160 x 120, made once per process.
const std::string& Clip() {
  static qx::test::TempDir dir;
  static std::string path = [] {
    std::string out = dir / "page clip.mp4";
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                      "testsrc=size=160x120:rate=10:duration=2 -c:v libx264 -preset ultrafast "
                      "-pix_fmt yuv420p -g 10 -bf 0 '" + out + "'";
    return qx::test::RunCommand(cmd, nullptr) == 0 ? out : std::string();
  }();
  return path;
}

class MovieControllerTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    ASSERT_FALSE(Clip().empty()) << "ffmpeg could not make the clip";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    page_ = qx::ui::View::make<qx::ui::View>(Rect(0, 0, 320, 480));
  }
  void TearDown() override {
    if (PlayerLoopRunning()) PlayerLoopQuit();
    LoopTest::TearDown();
  }
  static bool Until(const std::function<bool()>& done, double seconds = 20) {
    return qx::RunLoop::Main().RunUntil(done, seconds);
  }
  std::shared_ptr<qx::ui::View> page_;
};

TEST_F(MovieControllerTest, PlaysPausesEndsAndPlaysAgainInItsSurface) {
  const Rect box(20, 40, 160, 90);
  // Spaces in the path come escaped in the URL.
  std::string url = "file://";
  for (char c : Clip()) url += c == ' ' ? std::string("%20") : std::string(1, c);
  QXKMovieController movie(url, 3, box, page_.get());
  movie.setMovieID(7);
  movie.setRectInPage(Rect(1, 2, 3, 4));
  ASSERT_EQ(movie.movieView()->superview(), page_.get());
  EXPECT_EQ(movie.movieView()->frame(), box);
  EXPECT_FALSE(movie.isPlaying());

  movie.play();
  ASSERT_TRUE(Until([&] { return movie.isPlaying() && movie.movieView()->image(); }))
      << "no frame reached the surface";
  EXPECT_FALSE(movie.isInterrupted());
  EXPECT_EQ(movie.movieView()->image()->size(), qx::ui::Size(160, 120));
  EXPECT_EQ(movie.pageNumber(), 3);
  EXPECT_EQ(movie.movieID(), 7);

  movie.pause();
  EXPECT_TRUE(movie.isPaused());
  ASSERT_TRUE(Until([] { return !av_isplaying(); }));
  movie.play();
  EXPECT_TRUE(movie.isPlaying());
  // The clip ends: neither playing nor paused, not interrupted, and it can play again.
  ASSERT_TRUE(Until([&] { return !movie.isPlaying() && !movie.isPaused(); }));
  EXPECT_FALSE(movie.isInterrupted());
  movie.play();
  ASSERT_TRUE(Until([&] { return av_isplaying() != 0; }));
  EXPECT_TRUE(movie.isPlaying());

  movie.setMovieFrame(Rect(0, 0, 80, 60));
  EXPECT_EQ(movie.movieView()->frame(), Rect(0, 0, 80, 60));
  movie.setVisible(false);
  EXPECT_TRUE(movie.movieView()->isHidden());
  movie.stop();
  EXPECT_FALSE(movie.isPlaying());
}

TEST_F(MovieControllerTest, WhatIsNoLocalVideoNeverPlays) {
  qx::test::TempDir dir;
  const std::string text = dir / "notes.txt";
  std::ofstream(text) << "not a video";
  struct Case {
    const char* name;
    std::string url;
  } const kCases[] = {
      {"web address", "http://example.com/v.mp4"},
      {"relative path", "clips/v.mp4"},
      {"file URL of another host", "file://server/v.mp4"},
      {"escaped NUL", "file:///tmp/a%00b.mp4"},
      {"broken escape", "file:///tmp/a%zz.mp4"},
      {"missing file", "file://" + dir / "gone.mp4"},
      {"no video", "file://" + text},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKMovieController movie(c.url, 1, Rect(0, 0, 10, 10), page_.get());
    movie.play();
    ASSERT_TRUE(Until([&] { return movie.isInterrupted(); }));
    EXPECT_FALSE(movie.isPlaying());
    EXPECT_FALSE(movie.movieView()->image());
  }
}

TEST_F(MovieControllerTest, GoingTakesTheSurfaceAndTheLoopItStarted) {
  ASSERT_FALSE(PlayerLoopRunning());
  {
    QXKMovieController movie(Clip(), 1, Rect(0, 0, 160, 120), page_.get());
    movie.play();
    ASSERT_TRUE(Until([&] { return movie.movieView()->image() != nullptr; }));
    EXPECT_EQ(page_->subviews().size(), 1u);
  }
  EXPECT_TRUE(page_->subviews().empty());
  EXPECT_FALSE(PlayerLoopRunning());
  qx::RunLoop::Main().RunPending();  // frames posted before it went show nowhere

  // A loop someone else runs is borrowed, not stopped.
  ASSERT_TRUE(PlayerLoopStart());
  {
    QXKMovieController movie(Clip(), 1, Rect(0, 0, 160, 120), page_.get());
    movie.play();
    ASSERT_TRUE(Until([&] { return movie.isPlaying(); }));
  }
  EXPECT_TRUE(PlayerLoopRunning());
}

}  // namespace
