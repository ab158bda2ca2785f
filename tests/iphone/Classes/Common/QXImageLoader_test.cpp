// The image slot of reused cells: a picture that lands late reaches the slot only while the slot
// still waits for that very request; a cached picture is answered at once and nothing follows.
#include "iphone/Classes/Common/QXImageLoader.h"

#include <memory>
#include <string>
#include <vector>

#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::ui::ImagePtr;
using qx::ui::Size;

class ImageSlotTest : public liststest::ListsTest {};

TEST_F(ImageSlotTest, ALatePictureReachesOnlyTheSlotStillWaitingForIt) {
  enum class Then { kNothing, kOtherAddress, kSameAddress, kEmptyAddress, kCancel, kDestroy };
  struct Case {
    const char* name;
    Then then;
    size_t answers;  // fetches the loader answers before the late one is surely in
    std::vector<std::string> shown;
  };
  const Case kCases[] = {
      {"left waiting", Then::kNothing, 1, {"late"}},
      {"reused for another address", Then::kOtherAddress, 2, {"other"}},
      {"asked again for the same address", Then::kSameAddress, 2, {"again"}},
      {"reused for no picture", Then::kEmptyAddress, 1, {}},
      {"cancelled", Then::kCancel, 1, {}},
      {"destroyed with its cell", Then::kDestroy, 1, {}},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh names each round: nothing comes from the cache.
    const std::string tag = std::to_string(++n);
    const std::string late = Png("late" + tag + ".png", qx::ui::Color::blue(), Size(40, 30));
    const std::string other = Png("other" + tag + ".png", qx::ui::Color::red(), Size(20, 10));
    server_.FailPath("/files/late" + tag + ".png", qx::test::Fault::Delay(200));
    std::vector<std::string> shown;
    auto record = [&shown](const char* what) { return [&shown, what](ImagePtr) { shown.push_back(what); }; };
    const size_t before = QXImageLoader::Shared().answeredCount();
    auto slot = std::make_unique<QXImageSlot>();
    EXPECT_EQ(nullptr, slot->Load(late, record("late")));
    switch (c.then) {
      case Then::kNothing: break;
      case Then::kOtherAddress: EXPECT_EQ(nullptr, slot->Load(other, record("other"))); break;
      case Then::kSameAddress: EXPECT_EQ(nullptr, slot->Load(late, record("again"))); break;
      case Then::kEmptyAddress: EXPECT_EQ(nullptr, slot->Load("", record("empty"))); break;
      case Then::kCancel: slot->Cancel(); break;
      case Then::kDestroy: slot.reset(); break;
    }
    ASSERT_TRUE(Wait([&] { return QXImageLoader::Shared().answeredCount() >= before + c.answers; }));
    Settle();
    EXPECT_EQ(c.shown, shown);
  }
}

TEST_F(ImageSlotTest, ACachedPictureIsAnsweredAtOnceAndNothingFollows) {
  const std::string url = Png("cached.png", qx::ui::Color::green(), Size(30, 20));
  bool fetched = false;
  QXImageLoader::Shared().Download(url, [&](ImagePtr) { fetched = true; });
  ASSERT_TRUE(Wait([&] { return fetched; }));
  QXImageSlot slot;
  int arrivals = 0;
  ImagePtr now = slot.Load(url, [&](ImagePtr) { ++arrivals; });
  ASSERT_NE(nullptr, now);
  EXPECT_EQ(30, now->pixelWidth());
  Settle();
  EXPECT_EQ(0, arrivals);
}

}  // namespace
