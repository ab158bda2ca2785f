// The reading screen over a KTVF book through the real kit: the book without flow structure
// opens at its fixed first page, on a phone and on a pad, and matches its goldens.
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"

#include "tests/NuvraKit/Source/Scene/DocEngine/KTVF/ktvftest.h"
#include "tests/iphone/Nuvra/Classes/BookViewer/readertest.h"
#include "tests/support/viewgolden.h"

namespace reader_test {
namespace {

class KTVFReaderScreen : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    ASSERT_TRUE(ktvf_test::StartKit());
    QXKKTVFEngine::registerMaker();
  }
};

TEST_F(KTVFReaderScreen, FixedFirstPageMatchesItsGoldens) {
  struct Case { const char* name; bool pad; const char* golden; };
  const Case kCases[] = {
      {"phone", false, "ktvf_reading_screen_phone.png"},
      {"pad", true, "ktvf_reading_screen_pad.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pad) {
      qx::ui::Screen::useTablet(2);
    } else {
      qx::ui::Screen::usePhone();
    }
    ReadingViewController* r = Open(ktvf_test::Book("reader_nostructure.ktvf"), 5);
    ASSERT_NE(nullptr, r->scene());
    EXPECT_EQ(r->scene()->internalScene()->getDocEngine()->getCurrentStrategy(),
              QXKStrategyFixed);
    EXPECT_EQ(1, CurrentPage());
    Settle();
    qx::test::ExpectViewMatchesGolden(*r->view(), c.golden);
    Leave();
    window_->setRootViewController(nullptr);
    window_.reset();
  }
}

}  // namespace
}  // namespace reader_test
