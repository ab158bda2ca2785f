// A settings change drops what the engine keeps laid out: the controller's cache clearing asks
// the engine to clean its caches once, while no page renders (the render lock is held), and
// then asks it for the current page again.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "NuvraKit/Source/Shared/QXKLock.h"
#include "tests/NuvraKit/Source/Scene/DocController/doccontrollertest.h"

namespace doccontroller_test {
namespace {

/// A PDF engine that notes how it was asked to clean its caches.
class CleaningEngine : public QXKPDFEngine {
 public:
  void cleanCacheData() override {
    ++cleaned;
    std::mutex& render = QXKLock::sharedInstance().renderPageLock();
    renderLockHeld = !render.try_lock();
    if (!renderLockHeld) render.unlock();
  }
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page,
                                                     int action) override {
    if (cleaned > 0) askedAfter = action;
    return QXKPDFEngine::getDocPageDatafrom(page, action);
  }

  static inline int cleaned = 0;
  static inline bool renderLockHeld = false;
  static inline int askedAfter = -1;
};

TEST_F(DocControllerTest, CleaningTheCacheCleansTheEnginesUnderTheRenderLock) {
  CleaningEngine::cleaned = 0;
  CleaningEngine::renderLockHeld = false;
  CleaningEngine::askedAfter = -1;
  QXKDocEngine::registerEngineMaker(QXKDocPDF, [] {
    return std::unique_ptr<QXKDocEngine>(std::make_unique<CleaningEngine>());
  });
  Open(MakeBook(3), {768, 1004});
  const int before = CleaningEngine::cleaned;
  CleaningEngine::renderLockHeld = false;
  CleaningEngine::askedAfter = -1;
  controller()->cleanCachePageData();
  EXPECT_EQ(before + 1, CleaningEngine::cleaned);
  EXPECT_TRUE(CleaningEngine::renderLockHeld);
  EXPECT_EQ(2, CleaningEngine::askedAfter) << "the same page is asked for again afterwards";
  EXPECT_EQ(1, CurrentPage());
  // The base engine keeps nothing: cleaning is harmless on any format.
  QXKDocEngine plain;
  plain.cleanCacheData();
}

}  // namespace
}  // namespace doccontroller_test
