// The album and camera pickers: what is available, what the album lists, which pictures reach
// the delegate, and that unreadable or oversized files are refused without a call.
#include "platform/ui/controllers/imagepicker.h"

#include <zlib.h>

#include "platform/ui/controllers/navigationcontroller.h"
#include "tests/platform/ui/uitest.h"

namespace qx::ui::test {
namespace {

// Fills a temporary album folder or installs a camera frame source, then picks pictures through
// the controller's methods and through taps on its screen. The delegate notes pixel sizes, not
// images, so the tests give pictures distinct sizes and recognise a picked one by its size. The
// album folder and the frame source are static settings shared by all pickers, so the fixture
// clears both after each test. Refused picks are checked by an error text and by the lack of a
// delegate call.
struct Delegate : ImagePickerControllerDelegate {
  std::vector<Size> picked;
  int cancelled = 0;
  void imagePickerDidFinishPicking(ImagePickerController&, const ImagePtr& image) override {
    picked.push_back(Size(image->pixelWidth(), image->pixelHeight()));
  }
  void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancelled; }
};

// A PNG whose header claims w x h and whose data is missing: only the size check can stop it.
std::string PngClaiming(uint32_t w, uint32_t h) {
  // PNG stores its integers with the highest byte first, whatever the order of the machine.
  auto be = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // The length 5 is passed because the bytes include zeros, and a string built from the bare
  // literal would stop at the first one.
  std::string ihdr = "IHDR" + be(w) + be(h) + std::string("\x08\x06\x00\x00\x00", 5);
  // A PNG checksum covers the chunk's type and data but not its length, which is why the type name
  // is part of this string. With a matching checksum the header holds together, so the refusal
  // cannot come from a damaged one.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size());
  // 13 counts the data alone: 4 bytes of width, 4 of height and the 5 that follow, without the
  // four letters of the type.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(static_cast<uint32_t>(crc));
}

class ImagePickerTest : public UITest {
 protected:
  void TearDown() override {
    // The setting is cleared while the album member still exists, since members are destroyed
    // after TearDown.
    ImagePickerController::setAlbumFolder("");
    ImagePickerController::setCameraFrameSource(nullptr);
    UITest::TearDown();
  }
  qx::test::TempDir album;
};

TEST_F(ImagePickerTest, AlbumListsPicturesAndPicksThem) {
  // The photo library counts as unavailable until an album folder is set.
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
  ASSERT_TRUE(Image::withColor(Color::rgb255(1, 2, 3), Size(30, 20))->writePng(album / "b.png"));
  ASSERT_TRUE(qx::test::WriteFile(album / "a.jpg", "not a jpeg"));
  ASSERT_TRUE(qx::test::WriteFile(album / "c.PNG", PngClaiming(9000, 9000)));
  ASSERT_TRUE(qx::test::WriteFile(album / "notes.txt", "text"));
  ImagePickerController::setAlbumFolder(album.path());
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
  // The files were written as b, a, c and come back sorted by name. Listing goes by the extension,
  // in either case: notes.txt is left out, while the unreadable a.jpg is listed and fails only
  // when picked.
  EXPECT_EQ(ImagePickerController::albumItems(),
            (std::vector<std::string>{album / "a.jpg", album / "b.png", album / "c.PNG"}));

  // The index points into the sorted list above: 0 is a.jpg, 1 is b.png, 2 is c.PNG with its
  // claimed 9000 x 9000 pixels, and 3 is one past the end.
  struct Case {
    const char* name;
    size_t index;
    bool ok;
  };
  const Case kCases[] = {
      {"broken file", 0, false},
      {"a picture", 1, true},
      {"over the pixel limit", 2, false},
      {"past the end", 3, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Delegate d;
    ImagePickerController picker(ImagePickerSourceType::PhotoLibrary);
    picker.setDelegate(&d);
    std::string error;
    EXPECT_EQ(picker.pickItemAtIndex(c.index, &error), c.ok);
    EXPECT_EQ(d.picked.size(), c.ok ? 1u : 0u);
    // The error text is filled exactly when the pick fails.
    EXPECT_EQ(error.empty(), c.ok);
    if (c.ok) {
      EXPECT_EQ(d.picked[0], Size(30, 20));
    }
  }
}

TEST_F(ImagePickerTest, CameraNeedsAFrameSource) {
  Delegate d;
  ImagePickerController camera(ImagePickerSourceType::Camera);
  camera.setDelegate(&d);
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  EXPECT_FALSE(camera.takePicture());
  // The picker was created before this source existed and still uses it, so the source is looked
  // up when a picture is taken and not at construction.
  ImagePickerController::setCameraFrameSource([] { return Image::withColor(Color::whiteColor(), Size(64, 48)); });
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  EXPECT_TRUE(camera.takePicture());
  // Taking a picture does not close the picker to further calls: a later cancel is still reported.
  camera.cancel();
  EXPECT_EQ(d.picked, (std::vector<Size>{Size(64, 48)}));
  EXPECT_EQ(d.cancelled, 1);
}

// The picker's screen: the album's pictures as thumbnails a tap picks, a cancel button in a
// bar of its own (or in the bar of the stack it is shown in), "没有照片" for an empty album,
// the camera's frame with a shutter.
TEST_F(ImagePickerTest, ItsScreenShowsTheAlbumAndACancelButton) {
  auto window = ShowWindow();
  // The widths run from 120 to 124, so the size given to the delegate tells which file was picked.
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(Image::withColor(Color::rgb255(40 * i, 10, 10), Size(120 + i, 80))
                    ->writePng(album / ("p" + std::to_string(i) + ".png")));
  struct Case {
    const char* name;
    bool inStack;
    bool album;
  };
  const Case kCases[] = {{"shown on its own", false, true},
                         {"in a navigation stack", true, true},
                         {"no album folder", false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An empty path stands for no album folder, and the screen must then show its empty text
    // instead of thumbnails.
    ImagePickerController::setAlbumFolder(c.album ? album.path() : "");
    Delegate d;
    auto picker = ViewController::make<ImagePickerController>(ImagePickerSourceType::PhotoLibrary);
    picker->setDelegate(&d);
    auto host = ViewController::make<ViewController>();
    window->setRootViewController(host);
    UITestDriver::settle();
    if (c.inStack) host->presentViewController(std::make_shared<NavigationController>(picker), false);
    else host->presentViewController(picker, false);
    UITestDriver::advance(1);
    EXPECT_NE(nullptr, UITestDriver::findText(ImagePickerController::kTitle));
    std::vector<View*> thumbs;
    // Thumbnails are told from the other buttons, such as cancel, by their exact square size.
    for (View* b : UITestDriver::findAll("Button"))
      if (b->frame().size == Size(ImagePickerController::kThumbSide, ImagePickerController::kThumbSide))
        thumbs.push_back(b);
    if (c.album) {
      ASSERT_EQ(5u, thumbs.size());
      EXPECT_EQ(nullptr, UITestDriver::findText(ImagePickerController::kEmptyAlbum));
      // Thumbnails 0 to 3 fill the first row and 4 starts the second, so it sits one side plus one
      // gap lower.
      EXPECT_NEAR(thumbs[4]->convertPointTo(Point(), nullptr).y - thumbs[0]->convertPointTo(Point(), nullptr).y,
                  ImagePickerController::kThumbSide + ImagePickerController::kThumbGap, 0.01)
          << "four to a row";
      UITestDriver::tap(thumbs[2]);
      // Third thumbnail, third file: 120 + 2 = 122 points wide.
      EXPECT_EQ(d.picked, (std::vector<Size>{Size(122, 80)}));
    } else {
      EXPECT_TRUE(thumbs.empty());
      EXPECT_TRUE(UITestDriver::isVisible(UITestDriver::findText(ImagePickerController::kEmptyAlbum)));
    }
    View* cancel = UITestDriver::findText(ImagePickerController::kCancel);
    ASSERT_TRUE(UITestDriver::isVisible(cancel));
    UITestDriver::tap(cancel);
    // The delegate is new in each row, so one cancel is expected even after a pick.
    EXPECT_EQ(1, d.cancelled);
    // The test dismisses the picker itself; the delegate here only records the cancel.
    host->dismissViewController(false);
    UITestDriver::advance(1);
    window->setRootViewController(nullptr);
  }

  ImagePickerController::setCameraFrameSource([] { return Image::withColor(Color::whiteColor(), Size(64, 48)); });
  Delegate d;
  auto camera = ViewController::make<ImagePickerController>(ImagePickerSourceType::Camera);
  camera->setDelegate(&d);
  window->setRootViewController(camera);
  UITestDriver::settle();
  std::vector<View*> shutter = UITestDriver::findAll("Button", ImagePickerController::kCameraTitle);
  // The title must match exactly one button, so that the tap below can only mean the shutter.
  ASSERT_EQ(1u, shutter.size());
  UITestDriver::tap(shutter[0]);
  EXPECT_EQ(d.picked, (std::vector<Size>{Size(64, 48)}));
  // The camera was given the address of the local d, so it is taken off the window while d still
  // exists.
  window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace qx::ui::test
