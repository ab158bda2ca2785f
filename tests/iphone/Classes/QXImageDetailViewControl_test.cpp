// The full-screen picture viewer: fitting and zoom bounds, a remote picture shown from its
// cached thumbnail until the full one arrives, deleting only for an opener that asked, and
// a picture whose header claims too many pixels refused before it is decoded.
#include "iphone/Classes/QXImageDetailViewControl.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/screen.h"
#include "platform/ui/window/desktopinput.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::ui::Image;
using qx::ui::ImagePtr;
using qx::ui::Size;

// Builds on the list tests' fixture, which supplies the host screen, the navigation controller,
// the server and the helpers for waiting and making pictures.
class ViewerTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // Fixes the device so that the sizes below hold: a screen of 320 x 568, and a system version
    // that does not depend on what an earlier test chose.
    qx::ui::Screen::usePhone(true);
    qx::ui::Device::setSystemVersion("7.0");
  }
  void TearDown() override {
    // A viewer left open, for instance after a failed assertion, is closed while its host still
    // exists.
    if (host_->presentedViewController()) host_->dismissViewController(false);
    Settle();
    // The observers capture local variables of the test by reference, so they must not outlive it.
    qx::NotificationCenter::Default().RemoveObserver(this);
    ListsTest::TearDown();
  }
  // Everything is set before presenting, so the viewer's page is built from it. The opener is only
  // an address used as an identity: null gives no delete button, any other value comes back as the
  // object of the delete notice.
  std::shared_ptr<QXImageDetailViewControl> Present(ImagePtr image, const void* opener) {
    auto viewer = qx::ui::ViewController::make<QXImageDetailViewControl>();
    viewer->setIsURL(false);
    viewer->setImage(std::move(image));
    viewer->setDeleteOpener(opener);
    host_->presentViewController(viewer, false);
    Settle();
    return viewer;
  }
  // Downloads the picture once and waits for it, so the loader already has it when the viewer asks
  // for it as a thumbnail.
  std::string Cached(const std::string& name, Size size) {
    const std::string url = Png(name, qx::ui::Color::green(), size);
    bool done = false;
    QXImageLoader::Shared().Download(url, [&](ImagePtr) { done = true; });
    EXPECT_TRUE(Wait([&] { return done; }));
    return url;
  }
};

TEST_F(ViewerTest, OpensFittedAndZoomsWithinBounds) {
  struct Case {
    const char* name;
    Size picture;
    double fit;
    double max;
  };
  // Both pictures are limited by the width: 320 / 200 = 1.6 and 320 / 2000 = 0.16. The upper bound
  // agrees with the larger of twice the fit and 2: 3.2 for the small picture, and 2 for the large
  // one, whose doubled fit would be just 0.32.
  const Case kCases[] = {
      {"small: the width ratio", Size(200, 100), 1.6, 3.2},
      {"large: at most twice its natural size", Size(2000, 1000), 0.16, 2},
  };
  for (const Case& c : kCases) {
    auto viewer = Present(Image::withColor(qx::ui::Color::red(), c.picture), nullptr);
    QXImagePreviewView* preview = viewer->previewView();
    ASSERT_NE(preview, nullptr) << c.name;
    qx::ui::ScrollView* sv = preview->imageScrollView();
    // With a toolbar the picture gets 518 of the 568 points; the remaining 50 are the toolbar's.
    EXPECT_EQ(sv->frame().size, Size(320, 518)) << c.name;
    EXPECT_NEAR(sv->zoomScale(), c.fit, 1e-9) << c.name;
    EXPECT_NEAR(preview->previewImageView()->frame().width(), 320, 1e-6) << c.name;
    // Far beyond either bound on purpose: the scroll view has to pull the value back to its
    // maximum, and then to its minimum below.
    sv->setZoomScale(100);
    EXPECT_NEAR(sv->zoomScale(), c.max, 1e-9) << c.name;
    sv->setZoomScale(0.01);
    EXPECT_NEAR(sv->zoomScale(), c.fit, 1e-9) << c.name << ": not below the fit";
    const qx::ui::Rect f = preview->previewImageView()->frame();
    // Both pictures are 160 high when fitted, so the top edge is floor((518 - 160) / 2) = 179.
    EXPECT_DOUBLE_EQ(f.y(), std::floor((518 - f.height()) / 2)) << c.name << ": centred";
    host_->dismissViewController(false);
    Settle();
  }
}

TEST_F(ViewerTest, RemotePictureShowsTheThumbnailFirst) {
  const std::string thumb = Cached("thumb.png", Size(40, 30));
  const std::string full = Png("full.png", qx::ui::Color::blue(), Size(200, 100));
  // Holds back the full picture long enough for the thumbnail to be seen first; without the delay
  // both could arrive before the first check.
  server_.FailPath("/files/full.png", qx::test::Fault::Delay(200));
  auto viewer = qx::ui::ViewController::make<QXImageDetailViewControl>();
  viewer->setIsURL(true);
  viewer->setQXImageURL(full, thumb);
  // Counted before presenting, as that starts the request for the full picture. The thumbnail was
  // fetched earlier and is already included.
  const size_t before = QXImageLoader::Shared().answeredCount();
  host_->presentViewController(viewer, false);
  Settle();
  QXImagePreviewView* preview = viewer->previewView();
  ASSERT_NE(preview->previewImageView()->image(), nullptr);
  // 40 pixels is the thumbnail's width and 200 the full picture's, so the width tells which one is
  // shown.
  EXPECT_EQ(preview->previewImageView()->image()->pixelWidth(), 40);
  EXPECT_TRUE(preview->activityview()->isAnimating());
  EXPECT_EQ(preview->toolbar(), nullptr) << "a remote picture has no toolbar";
  ASSERT_TRUE(Wait([&] { return QXImageLoader::Shared().answeredCount() > before; }));
  Settle();
  ImagePtr shown = preview->previewImageView()->image();
  EXPECT_EQ(shown->pixelWidth(), 200);
  EXPECT_FALSE(preview->activityview()->isAnimating());
  // The fit works with the picture's size in points, not its pixels. Without a toolbar the whole
  // height of 568 is available, unlike the 518 of a local picture.
  const Size s = shown->size();
  EXPECT_NEAR(preview->imageScrollView()->zoomScale(), std::min(320 / s.width, 568 / s.height), 1e-9) << "fitted";
}

TEST_F(ViewerTest, DeleteOnlyForTheOpenerThatAskedForIt) {
  // Its value is never used; the variable merely lends its address as the opener's identity.
  int opener = 0;
  std::vector<const void*> notices;
  qx::NotificationCenter::Default().AddObserver(
      this, QXImagePreviewView::kDeleteNotice, [&](const qx::Notification& n) { notices.push_back(n.object); });
  auto chat = Present(Image::withColor(qx::ui::Color::red(), Size(80, 60)), nullptr);
  ASSERT_NE(chat->previewView()->toolbar(), nullptr) << "back stays";
  EXPECT_EQ(chat->previewView()->deleteButton(), nullptr) << "opened as the chat opens it";
  // Calls the delete directly, past the missing button, to show that the refusal rests in the
  // method itself and not just in what the toolbar offers.
  chat->previewView()->delectPreviewImage();
  qx::ui::UITestDriver::advance(1);
  EXPECT_TRUE(notices.empty());
  host_->dismissViewController(false);
  Settle();

  auto ask = Present(Image::withColor(qx::ui::Color::red(), Size(80, 60)), &opener);
  ASSERT_NE(ask->previewView()->deleteButton(), nullptr);
  // Two presses in a row must still lead to a single notice, as the count below requires.
  ask->previewView()->deleteButton()->sendActions(qx::ui::TouchUpInside);
  ask->previewView()->deleteButton()->sendActions(qx::ui::TouchUpInside);
  EXPECT_TRUE(notices.empty()) << "posted when the animation ends";
  // The 0.1 s takes the clock past the end of the delete animation, which is when the notice is
  // posted and the viewer begins to close.
  qx::ui::UITestDriver::advance(QXImagePreviewView::kDeleteDuration + 0.1);
  Settle();
  qx::ui::UITestDriver::advance(1);
  Settle();
  ASSERT_EQ(notices.size(), 1u);
  // The notice carries the opener's address, by which a receiver can tell that the deleted picture
  // was its own.
  EXPECT_EQ(notices[0], &opener);
  EXPECT_EQ(host_->presentedViewController(), nullptr) << "closed";
}

TEST_F(ViewerTest, BackClosesWithoutPosting) {
  int notices = 0;
  qx::NotificationCenter::Default().AddObserver(this, QXImagePreviewView::kDeleteNotice,
                                                [&](const qx::Notification&) { ++notices; });
  // An opener is given so that deleting would be possible; the absence of a notice then comes from
  // the tap and not from a missing opener.
  int opener = 0;
  auto viewer = Present(Image::withColor(qx::ui::Color::red(), Size(80, 60)), &opener);
  viewer->previewView()->handleSingleTap();
  qx::ui::UITestDriver::advance(1);
  Settle();
  EXPECT_EQ(host_->presentedViewController(), nullptr);
  EXPECT_EQ(notices, 0);
}

TEST_F(ViewerTest, HeaderClaimingTooManyPixelsIsRefused) {
  qx::test::TempDir dir;
  struct Case {
    const char* name;
    int w, h;
    bool ok;
  };
  // 20000 x 20000 is 400 million pixels, or 1.6 GB at four bytes each. The 8 x 8 picture from the
  // same script shows that the files themselves can be read.
  const Case kCases[] = {{"20000 x 20000", 20000, 20000, false}, {"8 x 8", 8, 8, true}};
  for (const Case& c : kCases) {
    const std::string path = dir / (std::to_string(c.w) + ".png");
    // The script gets the path, width and height as arguments and must exit with 0, so the test
    // needs python3 on the machine that runs it.
    const std::string cmd = std::string("python3 ") + QX_SOURCE_DIR "/tests/iphone/Classes/hugepng.py " + path +
                            " " + std::to_string(c.w) + " " + std::to_string(c.h);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << c.name;
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The file stays below 200 bytes, so a limit on the file's size could not be what refuses the
    // large one; the claimed dimensions must be.
    ASSERT_LT(bytes.str().size(), 200u) << c.name;
    std::string error;
    ImagePtr image = Image::fromData(bytes.str(), 1, &error);
    EXPECT_EQ(image != nullptr, c.ok) << c.name << ": " << error;
    if (!c.ok) {
      // A refusal has to explain itself, as the error text is the one thing the caller gets
      // besides the null image.
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

// In the window Escape closes the picture as a tap on it does, even while the chat that showed
// it keeps its input field's keyboard; the chat stays, and the next Escape leaves it.
TEST_F(ViewerTest, EscapeClosesThePictureAndLeavesTheChatOpen) {
  auto chat = qx::ui::ViewController::make<QXViewController>();
  nav_->pushViewController(chat, false);
  Settle();
  auto input = qx::ui::View::make<qx::ui::TextField>(qx::ui::Rect(10, 400, 200, 30));
  chat->view()->addSubview(input);
  // Leaves the chat's field holding the keyboard while the viewer opens, the situation in which
  // Escape could go to the field instead of the picture.
  input->becomeFirstResponder();
  auto viewer = qx::ui::ViewController::make<QXImageDetailViewControl>();
  viewer->setImage(Image::withColor(qx::ui::Color::red(), Size(200, 100)));
  chat->presentViewController(viewer, false);
  Settle();
  ASSERT_NE(nullptr, viewer->presentingViewController());
  qx::ui::DesktopInput desktop(1);
  // The event is zeroed first, so no modifier key or repeat is set by accident.
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.state = SDL_PRESSED;
  escape.key.keysym.sym = SDLK_ESCAPE;
  // True means that the key was consumed. The same event is sent again below, when the picture is
  // gone and the chat is the next thing to leave.
  EXPECT_TRUE(desktop.handle(escape));
  Settle();
  qx::ui::UITestDriver::advance(1);
  EXPECT_EQ(nullptr, viewer->presentingViewController()) << "the picture closed";
  EXPECT_EQ(chat.get(), nav_->topViewController()) << "the chat stays";
  EXPECT_TRUE(desktop.handle(escape));
  qx::ui::UITestDriver::advance(1);
  EXPECT_EQ(host_.get(), nav_->topViewController());
}

TEST_F(ViewerTest, DamagedGifIsAnErrorNotACrash) {
  // A GIF whose frames leave giflib with an error code it has no text for.
  std::ifstream in(std::string(QX_SOURCE_DIR) +
                       "/fuzz/regressions/picture_fit_fuzz/crash-749bc3eb6ecadb5bbbb5297664e46d513a49fdfc",
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // A file that could not be opened would give empty data, and the test would pass without ever
  // reaching the GIF decoder.
  ASSERT_FALSE(bytes.str().empty());
  std::string error;
  ImagePtr image = Image::fromData(bytes.str(), 1, &error);
  // Either outcome is accepted: a picture from the frames that could be read, or null. With null
  // the message must begin with "gif: ", which rfind at position 0 tests without searching
  // further. giflib's own error lookup returns a null pointer for unknown codes, so the message
  // cannot simply be built from it.
  if (!image) {
    EXPECT_EQ(error.rfind("gif: ", 0), 0u) << error;
  }
}

}  // namespace
