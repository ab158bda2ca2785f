// Shared by the ask and answer screens' tests: text of a repeated piece, what ffprobe reads of
// a picture the screen stored, and a list fixture with a private photo album to pick from.
#pragma once
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controllers/imagepicker.h"
#include "tests/iphone/Classes/liststest.h"

namespace pictureprobe {

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

/// "codec,width,height" of the first video stream ("" when ffprobe reads none).
inline std::string Probe(const std::string& path) {
  const std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                          "-of csv=p=0 '" + path + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

/// The list fixture with a photo album of its own, and the request look-ups the picture
/// tests check uploads by.
class AlbumTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    album_ = std::make_unique<qx::test::TempDir>();
    qx::ui::ImagePickerController::setAlbumFolder(album_->path());
  }
  void TearDown() override {
    qx::ui::ImagePickerController::setAlbumFolder("");
    ListsTest::TearDown();
  }

  size_t Count(const std::string& no) {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  /// The newest request of command `no`; valid until the next call.
  const qx::test::RecordedRequest* Last(const std::string& no) {
    last_ = server_.Requests();
    for (auto it = last_.rbegin(); it != last_.rend(); ++it)
      if (it->Command() == no) return &*it;
    return nullptr;
  }
  /// Puts a w x h picture in the album and picks it: `openSheet` taps the screen's picture
  /// button, the sheet's first choice opens the picker over `screen` or the navigation.
  void PickFromAlbum(int w, int h, qx::ui::ViewController* screen, const std::function<void()>& openSheet) {
    using qx::ui::ImagePickerController;
    const std::string name = std::to_string(w) + "x" + std::to_string(h) + ".png";
    ASSERT_TRUE(qx::ui::Image::withColor(qx::ui::Color::rgb255(30, 140, 60), qx::ui::Size(w, h))
                    ->writePng(*album_ / name));
    const auto items = ImagePickerController::albumItems();
    const size_t index = std::find(items.begin(), items.end(), *album_ / name) - items.begin();
    openSheet();
    auto sheets = qx::ui::ModalChoiceView::visible();
    ASSERT_EQ(sheets.size(), 1u);
    sheets[0]->clickButtonAtIndex(0);
    qx::ui::UITestDriver::advance(1);
    Settle();
    ImagePickerController* picker = nullptr;
    for (qx::ui::ViewController* vc : {screen, static_cast<qx::ui::ViewController*>(nav_.get())})
      if (!picker) picker = dynamic_cast<ImagePickerController*>(vc->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickItemAtIndex(index));
    qx::ui::UITestDriver::advance(0.5);  // the picker slides away; a notice would still show
    Settle();
  }

  std::unique_ptr<qx::test::TempDir> album_;
  std::vector<qx::test::RecordedRequest> last_;
};

}  // namespace pictureprobe
