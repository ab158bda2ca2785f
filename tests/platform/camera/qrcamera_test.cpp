// The camera's frames from generated QR pictures: decoding through the frame path, broken
// pictures, what opening a device reports, and results that must not arrive after Stop().
#include "platform/camera/qrcamera.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/camera/qrdecode.h"
#include "platform/foundation/runloop.h"
#include "tests/platform/camera/qrpictures.h"
#include "tests/support/testenv.h"

namespace qx::camera {
namespace {

// Loads a PNG through the same decoding step the tests below check. A failure is recorded with
// EXPECT, as ASSERT cannot be used in a function that returns a value, so the caller goes on with
// whatever frame is left.
Frame FrameOf(const std::string& path) {
  const std::string bytes = qx::test::ReadFile(path);
  Frame f;
  std::string error;
  EXPECT_TRUE(DecodePngFrame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), f, &error)) << error;
  return f;
}

// Every case overwrites the same q.png, and the fixed last argument, the seed, keeps the noise the
// same from run to run. Exactly one text is required, so a code reported twice fails as well.
TEST(QRDecoderTest, GeneratedCodesGiveTheirTexts) {
  struct Case { const char* name; const char* text; int side, degrees, noise; };
  const Case kCases[] = {
      {"small and straight", "x:signin:42", 100, 0, 0},
      {"turned 15 degrees", "a:signin:abc-1.2", 240, 15, 0},
      {"turned 45 with noise", "x:signin:42", 400, 45, 10},
      {"large with noise", "room-7:signin:7", 600, 30, 12},
  };
  qx::test::TempDir dir;
  QRDecoder decoder;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qrpictures::Make(dir / "q.png", c.text, c.side, c.degrees, c.noise, 5));
    std::vector<std::string> texts = decoder.Decode(FrameOf(dir / "q.png"));
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(c.text, texts[0]);
  }
}

TEST(QRDecoderTest, BrokenPicturesAreRefused) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qrpictures::Make(dir / "q.png", "x:signin:1", 120));
  const std::string good = qx::test::ReadFile(dir / "q.png");
  std::string huge = good;  // IHDR width at byte 16: claim 100000 pixels
  // The width is stored with its high byte first: 0, 1, 0x86, 0xA0 is 65536 + 34304 + 160 =
  // 100000. The rest of the file stays as it was, so the header claims far more pixels than the
  // data holds.
  huge[16] = 0; huge[17] = 1; huge[18] = static_cast<char>(0x86); huge[19] = static_cast<char>(0xA0);
  struct Case { const char* name; std::string bytes; };
  const Case kCases[] = {
      {"empty", ""},
      {"not a PNG", "GIF89a...."},
      {"cut short", good.substr(0, good.size() / 2)},
      {"oversized header", huge},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Frame f;
    std::string error;
    // A refusal has three parts: the result is false, the error says something, and the frame
    // holds no pixels a caller might go on to decode.
    EXPECT_FALSE(DecodePngFrame(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), f, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(f.grey.empty());
  }
  QRDecoder decoder;
  Frame shortFrame;
  // The frame claims 50 x 50 pixels but holds 10 values. The decoder has to compare the two and
  // give no texts, as trusting the size would read past the end of the buffer.
  shortFrame.width = 50; shortFrame.height = 50; shortFrame.grey.resize(10);
  EXPECT_TRUE(decoder.Decode(shortFrame).empty());
}

class QRCameraTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
  }
  // The opener and the path are set outside any camera object, so they are put back here; a later
  // test would otherwise open this test's device.
  void TearDown() override {
    SetDeviceOpener(nullptr);
    SetDevicePath("");
    LoopTest::TearDown();
  }
};

// A nonzero "forced" replaces the opener with one that returns that negative errno value, so
// denied and busy devices can be tested without hardware. Only EACCES and EPERM count as denied;
// EBUSY is reported like a missing device.
TEST_F(QRCameraTest, OpenReportsTheDevice) {
  qx::test::TempDir dir;
  qx::test::WriteFile(dir / "plain", "x");
  struct Case { const char* name; std::string path; int forced; OpenStatus expect; };
  const Case kCases[] = {
      {"no such device", dir / "video9", 0, OpenStatus::kNoDevice},
      {"a plain file", dir / "plain", 0, OpenStatus::kNoDevice},
      {"access denied", dir.path(), -EACCES, OpenStatus::kDenied},
      {"not permitted", dir.path(), -EPERM, OpenStatus::kDenied},
      {"busy", dir.path(), -EBUSY, OpenStatus::kNoDevice},
      {"a folder of pictures", dir.path(), 0, OpenStatus::kOpen},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetDevicePath(c.path);
    if (c.forced) {
      const int err = c.forced;
      SetDeviceOpener([err](const std::string&) { return err; });
    } else {
      SetDeviceOpener(nullptr);
    }
    QRCamera camera;
    EXPECT_EQ(c.expect, camera.Open());
    // Start must succeed exactly when Open reported kOpen. Stop is then called in every case, so
    // it has to accept a camera that never started.
    EXPECT_EQ(c.expect == OpenStatus::kOpen, camera.Start([](const std::string&) {}));
    camera.Stop();
  }
}

// The second file is no picture and must be passed over without ending the run, so the texts are
// "first" and then "third". The second half starts a new camera on the same folder and stops it at
// once.
TEST_F(QRCameraTest, FramesArriveInNameOrderAndNotAfterStop) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qrpictures::Make(dir / "1.png", "first", 160));
  qx::test::WriteFile(dir / "2.png", "not a picture");
  ASSERT_TRUE(qrpictures::Make(dir / "3.png", "third", 160, 20, 10));
  SetDevicePath(dir.path());
  std::vector<std::string> got;
  {
    // The block destroys this camera before got is cleared and used again, since its callback
    // writes into got.
    QRCamera camera;
    ASSERT_EQ(OpenStatus::kOpen, camera.Open());
    ASSERT_TRUE(camera.Start([&](const std::string& t) { got.push_back(t); }));
    ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return got.size() == 2; }, 30));
  }
  EXPECT_EQ((std::vector<std::string>{"first", "third"}), got);

  got.clear();
  QRCamera stopped;
  ASSERT_EQ(OpenStatus::kOpen, stopped.Open());
  ASSERT_TRUE(stopped.Start([&](const std::string& t) { got.push_back(t); }));
  stopped.Stop();  // whatever the worker posted is dropped
  // Gives results already on their way a full second of loop time to arrive; checking straight
  // after Stop() would prove nothing.
  RunLoop::Main().RunFor(1);
  EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace qx::camera
