// The ask screen against the loopback server: the category list and its indicator, the checks
// before sending in their order, mentions moved and dropped by edits, the points offer within
// the balance, pictures fitted and sent as PNG (ffprobe reads what the server got), the
// picture deleted in the viewer, offline, and a failed upload's draft on the next ask screen.
#include "iphone/Classes/QXQuestionControl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "iphone/Classes/CheckBoxButton.h"
#include "iphone/Classes/Common/QXTextView.h"
#include "iphone/Classes/ImageRightButton.h"
#include "iphone/Classes/QXAddressControl.h"
#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/account/qxfileupload.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/assessment/qxqacategory.h"
#include "libs/tools/qxpath.h"
#include "platform/ui/controllers/imagepicker.h"
#include "platform/ui/imageview.h"
#include "tests/iphone/Classes/liststest.h"
#include "tests/iphone/Classes/pictureprobe.h"

namespace {

using liststest::L;
using qx::ui::ImagePickerController;
using qx::ui::IndexPath;
using qx::ui::Size;
using qx::ui::TextRange;

using pictureprobe::Exists;
using pictureprobe::Probe;
using pictureprobe::Repeat;

// The fixture gives the ask screen two top categories, an account with 40 points and an album to
// pick from. A question passes through the screen's checks and the upload queue to the server,
// where the tests read the multipart request. Drafts, the category tree and the account live
// outside the screen, so they are reset around each case.
class AskTest : public pictureprobe::AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    QXQACategory::GetInstance()->ClearTree();
    // A draft left waiting would be taken up by the next ask screen that opens and fill in its
    // fields.
    QXQuestionControl::ClearWaitingDrafts();
    server_.SetVariant("222", "qa");
    server_.SetVariant("600", "points40");
    QXMyInfo* info = QXMyInfo::GetInstance();
    // The points tests rest on this balance, so it is fetched and confirmed here before a screen
    // can read it.
    ASSERT_TRUE(info->UpdateData());
    ASSERT_TRUE(Wait([info] { return !info->IsRunning(); }));
    ASSERT_EQ(info->GetValue(), 40);
  }
  void TearDown() override {
    screen_.reset();
    AlbumTest::TearDown();
    QXQuestionControl::ClearWaitingDrafts();
    QXQACategory::GetInstance()->ClearTree();
    // The account object is deleted, not just emptied; no pointer taken from GetInstance() earlier
    // may be used after this.
    delete QXMyInfo::GetInstance();
  }

  // Hands the screen back instead of storing it, so the caller decides when the previous one is
  // let go. Opening also takes up a waiting draft, if there is one.
  std::shared_ptr<QXQuestionControl> Open() {
    auto s = qx::ui::ViewController::make<QXQuestionControl>();
    nav_->pushViewController(s, false);
    Settle();
    return s;
  }
  /// Opens the list, waits for the categories and picks top category `row`.
  void Choose(int row) {
    screen_->gotoqcategory();
    ASSERT_TRUE(Wait([] { return !QXQACategory::GetInstance()->IsRunning(); }));
    Settle();
    // This list has no "all" row, unlike the home's drop-down: row 0 is C1 and row 1 is C2.
    screen_->didSelectRowAtIndexPath(*screen_->categoryList(), IndexPath(0, row));
  }
  void Type(const std::string& text) {
    qx::ui::TextView* tv = screen_->textquestion();
    // Typing goes through the first responder, so a placeholder is cleared and the mentions follow
    // as they do with the keyboard.
    ASSERT_TRUE(tv->becomeFirstResponder());
    tv->insertText(text);
  }
  // `sent` is the total for the whole case, failed uploads included. The request alone is not
  // enough: the queue must also be empty, because the draft and the picture file are dealt with
  // when the result comes in.
  void WaitUploads(size_t sent) {
    ASSERT_TRUE(Wait([&] { return Count("940") >= sent && QXFileUpload::GetInstance()->QueuedCount() == 0; }))
        << "notice: " << Notice();
    Settle();
  }
  bool OnTop(const QXQuestionControl* s) { return nav_->topViewController() == s; }
  std::string PartText(const qx::test::RecordedRequest& r, const char* name) {
    const qx::test::RecordedPart* p = r.FindPart(name);
    return p ? p->content : "<none>";
  }
  /// An album picture of w x h, picked through the picture button's sheet.
  void Pick(int w, int h) { PickFromAlbum(w, h, screen_.get(), [this] { screen_->uploadimage(); }); }

  std::shared_ptr<QXQuestionControl> screen_;
};

TEST_F(AskTest, CategoryListKeepsItsIndicatorWhileTheRequestRuns) {
  screen_ = Open();
  // Holds the answer back so the state during the request can be checked before it changes.
  server_.FailCommand("222", qx::test::Fault::Delay(200));
  screen_->gotoqcategory();
  EXPECT_FALSE(screen_->categoryList()->isHidden());
  // The list and the text box take turns: opening the list hides the text, and a pick shows it
  // again.
  EXPECT_TRUE(screen_->textquestion()->isHidden());
  ASSERT_TRUE(QXQACategory::GetInstance()->IsRunning());
  EXPECT_TRUE(tool::smallIndicator()) << "kept while the request runs";
  ASSERT_TRUE(Wait([] { return !QXQACategory::GetInstance()->IsRunning(); }));
  Settle();
  EXPECT_FALSE(tool::smallIndicator()) << "the answer removes it";
  // Two rows of 44.
  EXPECT_EQ(screen_->categoryList()->frame().height(), 88) << "two top categories";
  EXPECT_EQ(screen_->numberOfRowsInSection(*screen_->categoryList(), 0), 2);
  screen_->didSelectRowAtIndexPath(*screen_->categoryList(), IndexPath(0, 1));
  EXPECT_EQ(screen_->categoryid(), "C2");
  EXPECT_EQ(screen_->categoryButton()->titleForState(qx::ui::StateNormal), "Safety");
  EXPECT_TRUE(screen_->categoryList()->isHidden());
  EXPECT_FALSE(screen_->textquestion()->isHidden());
  EXPECT_TRUE(screen_->thumbnail()->isHidden()) << "no picture, no thumbnail";

  // Again: from memory, no request, no indicator left behind.
  const size_t asked = Count("222");
  screen_->gotoqcategory();
  Settle();
  EXPECT_EQ(Count("222"), asked);
  EXPECT_FALSE(tool::smallIndicator());
}

// A failure has to remove the indicator just as an answer does, though no rows arrive.
TEST_F(AskTest, AFailedCategoryRequestShowsItsTextAndNoIndicator) {
  server_.SetVariant("222", "failed");
  screen_ = Open();
  screen_->gotoqcategory();
  ASSERT_TRUE(Wait([] { return !QXQACategory::GetInstance()->IsRunning(); }));
  Settle();
  EXPECT_EQ(Notice(), tool::ErrorText(-1));
  EXPECT_FALSE(tool::smallIndicator());
  EXPECT_FALSE(screen_->categoryList()->isHidden()) << "the list stays open";
}

// The category is checked first, then blank text, then the length. The first row breaks two rules
// at once and must report only the category.
TEST_F(AskTest, ChecksBeforeSendingComeInOrder) {
  struct Case {
    const char* name;
    bool category;
    std::string text;
    // The spaces case ends in the full-width space U+3000, so blank text is more than ASCII
    // spaces. For 201 characters the notice names the excess over the limit, 201 - 200 = 1;
    // exactly 200 is accepted.
    std::string notice;  // "" when the question goes out
  };
  const Case kCases[] = {
      {"no category, no text", false, "", L("noqacategoryAlert")},
      {"no category, good text", false, "好问题", L("noqacategoryAlert")},
      {"empty", true, "", L("inputquestion")},
      {"spaces only", true, "  \xE3\x80\x80 ", L("inputquestion")},
      {"201 characters", true, Repeat("问", 201), liststest::Fill(L("beyondwords"), "1")},
      {"200 characters", true, Repeat("问", 200), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    screen_ = Open();
    if (c.category) Choose(0);
    if (!c.text.empty()) Type(c.text);
    // Earlier rounds on the same server may have sent a question, so each round measures from its
    // own start.
    const size_t before = Count("940");
    screen_->commitquestion();
    if (c.notice.empty()) {
      // Leaving does not wait for the upload, which goes on in the queue after the screen has
      // gone.
      EXPECT_FALSE(OnTop(screen_.get())) << "the screen goes back at once";
      WaitUploads(before + 1);
      const auto* r = Last("940");
      ASSERT_TRUE(r);
      EXPECT_EQ(PartText(*r, "content"), c.text);
    } else {
      EXPECT_EQ(Notice(), c.notice);
      // Gives a wrongly started upload the chance to reach the server before the count is
      // compared.
      Settle();
      EXPECT_EQ(Count("940"), before);
      EXPECT_TRUE(OnTop(screen_.get()));
      nav_->popToRootViewController(false);
    }
    qx::ui::UITestDriver::advance(2);
    Settle();
  }
}

TEST_F(AskTest, CounterCountsUtf16Units) {
  screen_ = Open();
  // 198 letters and one character outside the basic plane, which takes two UTF-16 units: 198 + 2 =
  // 200 leaves 0. Counted as characters it would be 199 and leave 1. The "b" that follows makes
  // 201, which is 1 over.
  Type(Repeat("a", 198) + "\xF0\x9F\x98\x80");
  EXPECT_EQ(screen_->words_Num()->text(), liststest::Fill(L("cincounter"), "0"));
  EXPECT_FALSE(screen_->isBeyond());
  Type("b");
  EXPECT_EQ(screen_->words_Num()->text(), liststest::Fill(L("beyondwords"), "1"));
  EXPECT_TRUE(screen_->isBeyond());
}

// A mention is a range in the text tied to an expert's id. Edits before it move the range, an edit
// inside it drops the id, and what is still tied at sending goes out in `expertsid`.
TEST_F(AskTest, MentionsFollowTheEdits) {
  enum Step { kPickLi, kPickWang, kTypeAt, kTypeText, kDeleteInsideFirst, kTypeAtStart, kComposeAtStart, kEndEmpty };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string text;     // sent
    // The ids are joined by commas, with an expert named twice listed once although both names
    // stay in the text. A name that is still readable may have lost its id, as in "@L ".
    std::string experts;  // sent
  };
  const Case kCases[] = {
      {"picked on a fresh screen", {kPickLi}, "@Li ", "u7"},
      {"typed @ is the mention's own", {kTypeText, kTypeAt, kPickLi}, "请问@Li ", "u7"},
      {"two experts", {kPickLi, kPickWang}, "@Li @Wang ", "u7,u9"},
      {"the same expert twice", {kPickLi, kPickLi}, "@Li @Li ", "u7"},
      {"deleting inside drops it", {kPickLi, kDeleteInsideFirst}, "@L ", ""},
      {"typing before shifts it", {kPickLi, kTypeAtStart}, "前@Li ", "u7"},
      {"a composition before shifts it once committed", {kPickLi, kComposeAtStart}, "你好@Li ", "u7"},
      {"placed while a placeholder", {kEndEmpty, kPickLi, kTypeText}, "请问", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    screen_ = Open();
    // Without a category the send would stop at the first check and the mentions would not be
    // reached.
    Choose(0);
    QXTextView* tv = screen_->textquestion();
    for (Step s : c.steps) {
      switch (s) {
        // Called directly, in place of a choice made in the picker.
        case kPickLi: screen_->getExpertsName("Li", "u7"); break;
        case kPickWang: screen_->getExpertsName("Wang", "u9"); break;
        case kTypeText: Type("请问"); break;
        case kTypeAt: {
          Type("@");
          Settle();
          auto* picker = dynamic_cast<QXAddressControl*>(nav_->topViewController());
          ASSERT_TRUE(picker) << "typing @ opens the picker";
          // Closed without a choice, so the typed @ stays in the text. The next pick must use that
          // @ as its own and give "请问@Li ", not a second @.
          nav_->popViewController(false);
          Settle();
          break;
        }
        case kDeleteInsideFirst:
          ASSERT_TRUE(tv->becomeFirstResponder());
          // In "@Li " the caret stands after the "i", so the backspace cuts into the mention and
          // leaves "@L ".
          tv->setSelectedRange(TextRange(3, 0));
          tv->deleteBackward();
          break;
        case kTypeAtStart:
          ASSERT_TRUE(tv->becomeFirstResponder());
          tv->setSelectedRange(TextRange(0, 0));
          tv->insertText("前");
          break;
        case kComposeAtStart:
          ASSERT_TRUE(tv->becomeFirstResponder());
          tv->setSelectedRange(TextRange(0, 0));
          // Marked text is provisional and is replaced at each step. Shifting the mention for "ni"
          // and then "nihao" would add up lengths that do not remain, so it moves once, on commit,
          // by the two characters of "你好".
          tv->setMarkedText("ni");
          tv->setMarkedText("nihao");
          tv->setMarkedText("你好");
          EXPECT_EQ(screen_->expertsNameLocDict().at("u7").location, 0u) << "not moved while composing";
          tv->unmarkText();
          EXPECT_EQ(screen_->expertsNameLocDict().at("u7").location, 2u);
          break;
        case kEndEmpty:
          ASSERT_TRUE(tv->becomeFirstResponder());
          // Return on an empty box ends the editing and puts the placeholder in, which tag 1
          // marks.
          qx::ui::UITestDriver::pressReturn();
          EXPECT_EQ(tv->tag(), 1);
          break;
      }
    }
    const size_t before = Count("940");
    screen_->commitquestion();
    // Fatal, since a refused question sends nothing and the wait below would run out for no
    // reason.
    ASSERT_FALSE(OnTop(screen_.get())) << Notice();
    WaitUploads(before + 1);
    const auto* r = Last("940");
    ASSERT_TRUE(r);
    EXPECT_EQ(PartText(*r, "content"), c.text);
    EXPECT_EQ(PartText(*r, "expertsid"), c.experts);
    qx::ui::UITestDriver::advance(2);
    Settle();
  }
}

// The tag, not the text, tells whether the user has written something: "@Li " is visible, yet the
// question still counts as empty.
TEST_F(AskTest, APlaceholderMentionCannotBeSent) {
  screen_ = Open();
  Choose(0);
  QXTextView* tv = screen_->textquestion();
  ASSERT_TRUE(tv->becomeFirstResponder());
  qx::ui::UITestDriver::pressReturn();
  screen_->getExpertsName("Li", "u7");
  EXPECT_EQ(tv->text(), "@Li ");
  EXPECT_EQ(tv->tag(), 1) << "still the placeholder";
  screen_->commitquestion();
  EXPECT_EQ(Notice(), L("inputquestion"));
  // Editing again removes the placeholder text, and the mention has to go with it, or its range
  // would point into an empty box.
  ASSERT_TRUE(tv->becomeFirstResponder());
  EXPECT_EQ(tv->text(), "") << "editing clears it";
  EXPECT_TRUE(screen_->expertsNameLocDict().empty()) << "its mention went with the text";
}

// Button n offers 5 x n points: 9 is 45, above the balance of 40, and is refused without changing
// the offer. 8 is exactly 40 and is accepted, so the limit includes the balance itself.
TEST_F(AskTest, PointsStayWithinTheBalance) {
  screen_ = Open();
  Choose(0);
  Type("悬赏问题");
  // Segment 2 brings up the points panel.
  screen_->segselected(2);
  ASSERT_FALSE(screen_->creditView()->isHidden());
  ASSERT_TRUE(screen_->creditButton(9));
  EXPECT_EQ(screen_->creditButton(9)->titleForState(qx::ui::StateNormal), "45分");
  screen_->creditButton(9)->sendActions(qx::ui::TouchUpInside);
  EXPECT_EQ(Notice(), L("noscoreAlert"));
  EXPECT_EQ(screen_->creditnum(), 0);
  EXPECT_FALSE(screen_->creditView()->isHidden()) << "the panel stays open";
  screen_->creditButton(8)->sendActions(qx::ui::TouchUpInside);
  EXPECT_EQ(screen_->creditnum(), 40);
  EXPECT_TRUE(screen_->creditView()->isHidden());
  EXPECT_EQ(screen_->offerButton()->titleForState(qx::ui::StateNormal), liststest::Fill(L("reward"), "40"));
  screen_->anonymity_btn()->setCheck(true);
  screen_->commitquestion();
  WaitUploads(1);
  const auto* r = Last("940");
  ASSERT_TRUE(r);
  // Points, anonymity and category travel as request parameters, while the question's text is a
  // multipart part.
  EXPECT_EQ(r->Param("value"), "40");
  EXPECT_EQ(r->Param("anonymous"), "1");
  EXPECT_EQ(r->Param("categoryid"), "C1");
}

// A picture above the limit is scaled with its proportions kept: 3000 x 1000 times 0.4 gives 1200
// x 400. At 1199 x 1199 it is left at its size.
TEST_F(AskTest, PicturesAreFittedAndSentAsPng) {
  struct Case {
    const char* name;
    int w, h;
    const char* probed;
  };
  const Case kCases[] = {
      {"wide is fitted to 1200", 3000, 1000, "png,1200,400"},
      {"just below stays", 1199, 1199, "png,1199,1199"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    screen_ = Open();
    Choose(1);
    Type("带图片的问题");
    Pick(c.w, c.h);
    // The path is noted now because the screen is gone by the time the file's removal is checked.
    const std::string file = screen_->imagepath();
    ASSERT_TRUE(Exists(file));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The picture file may be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(screen_->thumbnail()->isHidden());
    // The text box gives up height to the thumbnail: 70 with a picture, 90 without.
    EXPECT_EQ(screen_->textquestion()->frame().height(), 70);
    const size_t before = Count("940");
    screen_->commitquestion();
    EXPECT_FALSE(OnTop(screen_.get()));
    WaitUploads(before + 1);
    const auto* r = Last("940");
    ASSERT_TRUE(r);
    std::vector<std::string> names;
    for (const auto& p : r->parts) names.push_back(p.name);
    // The picture comes first, and `expertsid` is sent even when nobody is mentioned.
    EXPECT_EQ(names, (std::vector<std::string>{"pic", "content", "categorytitle", "expertsid"}));
    // Despite its name the part carries the category's id, not the title "Safety".
    EXPECT_EQ(PartText(*r, "categorytitle"), "C2");
    // ffprobe reads from a file, so the received bytes are written out first; this checks what
    // arrived and not what was picked.
    ASSERT_TRUE(qx::test::WriteFile(*files_ / "got.png", r->FindPart("pic")->content));
    EXPECT_EQ(Probe(*files_ / "got.png"), c.probed);
    EXPECT_FALSE(Exists(file)) << "a sent picture's file goes with its result";
    qx::ui::UITestDriver::advance(2);
    Settle();
  }
}

TEST_F(AskTest, APictureDeletedInTheViewerIsNotSent) {
  screen_ = Open();
  Choose(0);
  Type("不要图片了");
  Pick(800, 600);
  const std::string file = screen_->imagepath();
  screen_->ShowImageView();
  qx::ui::UITestDriver::advance(1);
  // The viewer may be presented by the navigation controller or by the ask screen, so both are
  // asked.
  auto* viewer = dynamic_cast<QXImageDetailViewControl*>(nav_->presentedViewController());
  if (!viewer) viewer = dynamic_cast<QXImageDetailViewControl*>(screen_->presentedViewController());
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(viewer->previewView()->deleteButton());
  viewer->previewView()->delectPreviewImage();
  qx::ui::UITestDriver::advance(1);
  Settle();
  // Deleting removes the file as well as the path, so no picture is left in the caches once
  // nothing refers to it.
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(screen_->imagepath(), "");
  EXPECT_TRUE(screen_->thumbnail()->isHidden());
  EXPECT_EQ(screen_->textquestion()->frame().height(), 90);
  screen_->commitquestion();
  WaitUploads(1);
  const auto* r = Last("940");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->FindPart("pic"));
}

TEST_F(AskTest, APictureThatCannotBeWrittenIsNotAttached) {
  screen_ = Open();
  // A file where the caches folder should be: no picture file can be made.
  std::string caches = QXPath(QXPath::PATH_CACHES).String().Utf8();
  while (caches.size() > 1 && caches.back() == '/') caches.pop_back();
  std::error_code ec;
  // The folder itself must go before a plain file can take its path. The overload with an error
  // code does not throw if there is no folder yet.
  std::filesystem::remove_all(caches, ec);
  // The trailing slashes are stripped above because a path ending in one names a directory and
  // could not be created as a file.
  ASSERT_TRUE(qx::test::WriteFile(caches, "in the way"));
  Pick(800, 600);
  EXPECT_EQ(Notice(), L("savepicturefail"));
  EXPECT_EQ(screen_->imagepath(), "");
  EXPECT_TRUE(screen_->thumbnail()->isHidden());
  // The blocking file is removed so the folder can be made again for later cases.
  std::filesystem::remove(caches, ec);
}

TEST_F(AskTest, OfflineSendsNothingAndStays) {
  screen_ = Open();
  Choose(0);
  Type("离线的问题");
  // Goes offline only after the categories have loaded, so the send itself is what meets the
  // offline state.
  QXGlobal::TheOne()->SetOffline(1);
  screen_->commitquestion();
  Settle();
  // Restored before the checks, so the singleton's flag is back whatever they find.
  QXGlobal::TheOne()->SetOffline(0);
  EXPECT_EQ(Count("940"), 0u);
  EXPECT_TRUE(OnTop(screen_.get()));
  EXPECT_EQ(screen_->textquestion()->text(), "离线的问题");
}

// The draft passes from the first screen to the waiting list when its upload fails, and from there
// to the next screen that opens. Each field is set to something other than its default, so one
// that was lost would show.
TEST_F(AskTest, AFailedUploadOpensTheNextAskScreenWithItsDraft) {
  server_.SetVariant("940", "failed");
  screen_ = Open();
  Choose(1);
  Type("请问");
  screen_->getExpertsName("Li", "u7");
  screen_->anonymity_btn()->setCheck(true);
  screen_->segselected(2);
  // Index 2 stands for 10 points.
  screen_->didSelectCredit(2);
  Pick(800, 600);
  const std::string file = screen_->imagepath();
  screen_->commitquestion();
  EXPECT_FALSE(OnTop(screen_.get()));
  // Drops the test's hold on the screen before the result is awaited, so the draft cannot rely on
  // this reference to survive.
  screen_.reset();
  WaitUploads(1);
  EXPECT_EQ(Notice(), "提交失败!");
  EXPECT_TRUE(Exists(file)) << "the draft keeps its picture";
  ASSERT_EQ(QXQuestionControl::WaitingDrafts(), 1u);

  // An empty variant ends the failures, so the second attempt can succeed.
  server_.SetVariant("940", "");
  screen_ = Open();
  // Opening the screen takes the draft off the waiting list, so a further ask screen would not get
  // it again.
  EXPECT_EQ(QXQuestionControl::WaitingDrafts(), 0u);
  EXPECT_EQ(screen_->categoryid(), "C2");
  EXPECT_EQ(screen_->categoryButton()->titleForState(qx::ui::StateNormal), "Safety");
  EXPECT_EQ(screen_->textquestion()->text(), "请问@Li ");
  EXPECT_TRUE(screen_->anonymity_btn()->Check());
  EXPECT_EQ(screen_->creditnum(), 10);
  // The same file is used again rather than a copy, which is why it had to outlive the failed
  // upload.
  EXPECT_EQ(screen_->imagepath(), file);
  EXPECT_FALSE(screen_->thumbnail()->isHidden());
  screen_->commitquestion();
  // The failed attempt is counted too, so the second send makes two.
  WaitUploads(2);
  const auto* r = Last("940");
  ASSERT_TRUE(r);
  // The restored text alone would not give this id; the mention's range and expert must have come
  // back with the draft.
  EXPECT_EQ(PartText(*r, "expertsid"), "u7");
  EXPECT_EQ(r->Param("value"), "10");
  EXPECT_EQ(r->Param("anonymous"), "1");
  EXPECT_TRUE(r->FindPart("pic"));
  // Now that the upload has succeeded the picture file is removed, as for a question sent at the
  // first attempt.
  EXPECT_FALSE(Exists(file));
}

}  // namespace
