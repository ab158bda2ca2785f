// The ask screen and the Q&A home painted to PNG and compared with the checked-in pictures:
// a chosen category, a mention, the thumbnail and the open points panel; the home with its
// category drop-down open.
#include <algorithm>

#include "iphone/Classes/Common/QXTextView.h"
#include "iphone/Classes/QXQListView.h"
#include "iphone/Classes/QXQaControl.h"
#include "iphone/Classes/QXQuestionControl.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "platform/ui/controllers/imagepicker.h"
#include "tests/iphone/Classes/liststest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

// Drives the ask screen and the Q&A home by calling their own methods, waiting out each request
// before the next step. The category tree, waiting drafts and user record are shared by the whole
// process, so they are cleared around each test.
class QaGoldenTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // nav_ exists only once the base SetUp has run.
    nav_->navigationBar()->setTranslucent(false);  // as the application's bars are
    QXQACategory::GetInstance()->ClearTree();
    QXQuestionControl::ClearWaitingDrafts();
  }
  void TearDown() override {
    ImagePickerController::setAlbumFolder("");
    ListsTest::TearDown();
    QXQACategory::GetInstance()->ClearTree();
    // Comes after the base TearDown, which drops the window and its screens, so that the record
    // loaded by one test doesn't carry over into the next.
    delete QXMyInfo::GetInstance();
  }
};

TEST_F(QaGoldenTest, AskScreenWithCategoryMentionPictureAndPoints) {
  server_.SetVariant("222", "qa");
  server_.SetVariant("600", "points40");
  QXMyInfo* info = QXMyInfo::GetInstance();
  ASSERT_TRUE(info->UpdateData());
  // The user record is complete before the ask screen is made, so the screen never starts from a
  // half-loaded one.
  ASSERT_TRUE(Wait([info] { return !info->IsRunning(); }));
  qx::test::TempDir album;
  ImagePickerController::setAlbumFolder(album.path());
  // The only file in the album, which is why index 0 picks it further down.
  ASSERT_TRUE(Image::withColor(Color::rgb255(30, 140, 60), Size(300, 200))->writePng(album / "p.png"));

  auto ask = ViewController::make<QXQuestionControl>();
  nav_->pushViewController(ask, false);
  Settle();
  ask->gotoqcategory();
  ASSERT_TRUE(Wait([] { return !QXQACategory::GetInstance()->IsRunning(); }));
  Settle();
  // Row 0 exists only after the category request has ended and its callbacks have run, hence the
  // wait and Settle above.
  ask->didSelectRowAtIndexPath(*ask->categoryList(), IndexPath(0, 0));
  ASSERT_TRUE(ask->textquestion()->becomeFirstResponder());
  ask->textquestion()->insertText("年假怎么算？");
  // Called directly, as if an expert had been chosen, and after the typed text so that the mention
  // is added to a question already begun.
  ask->getExpertsName("Li", "u7");
  ask->textquestion()->resignFirstResponder();
  ask->uploadimage();
  auto sheets = ModalChoiceView::visible();
  ASSERT_EQ(sheets.size(), 1u);
  sheets[0]->clickButtonAtIndex(0);
  UITestDriver::advance(1);
  Settle();
  // The picker may be presented by the navigation or by the ask screen, so both are asked. A
  // dynamic_cast of null gives null, so a presenter showing nothing simply falls through.
  auto* picker = dynamic_cast<ImagePickerController*>(nav_->presentedViewController());
  if (!picker) picker = dynamic_cast<ImagePickerController*>(ask->presentedViewController());
  ASSERT_TRUE(picker);
  ASSERT_TRUE(picker->pickItemAtIndex(0));
  UITestDriver::advance(1);
  Settle();
  ask->segselected(2);
  // Two virtual seconds let the panel's movement end; a picture taken midway would differ from the
  // golden.
  UITestDriver::advance(2);
  Settle();
  window_->layoutIfNeeded();
  qx::test::ExpectViewMatchesGolden(*window_, "qa_ask.png");
}

TEST_F(QaGoldenTest, HomeWithTheDropDownOpen) {
  server_.SetVariant("222", "seven");
  auto home = ViewController::make<QXQaControl>();
  home->setTitle(qx::LocalizedString("全部"));
  nav_->pushViewController(home, false);
  Settle();
  // The list object is tested for null first, as it may not exist yet. Its own request ends before
  // the drop-down is opened, so the rows behind it are settled.
  ASSERT_TRUE(Wait([&] { return home->qlistview()->qalist() && !home->qlistview()->qalist()->IsRunning(); }));
  home->UpdateCategoryList();
  ASSERT_TRUE(Wait([] { return !QXQACategory::GetInstance()->IsRunning(); }));
  UITestDriver::advance(2);
  Settle();
  window_->layoutIfNeeded();
  qx::test::ExpectViewMatchesGolden(*window_, "qa_home_dropdown.png");
}

}  // namespace
