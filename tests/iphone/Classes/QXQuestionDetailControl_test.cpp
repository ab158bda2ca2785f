// The question detail screen and its answer composer against the loopback server: the counter
// and its limits, pictures picked from the album fitted and sent as JPEG (checked by ffprobe on
// the bytes the server got), each answer's own picture file and result, failures giving the
// answer back, the keyboard, the focus key, refreshes and the follow notice to the screen below.
#include "iphone/Classes/QXQuestionDetailControl.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "iphone/Classes/CheckBoxButton.h"
#include "iphone/Classes/GlobalAlertCenter.h"
#include "iphone/Classes/QXImageDetailViewControl.h"
#include "iphone/Classes/QXQuestionDetailView.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/account/qxfileupload.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/imagepicker.h"
#include "tests/iphone/Classes/pictureprobe.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::ui::ImagePickerController;
using qx::ui::Size;

using pictureprobe::Exists;
using pictureprobe::Probe;
using pictureprobe::Repeat;

// Runs the real screen inside a navigation controller, acts on it as a user would, then compares
// what the server recorded with what the composer shows. Tests normally start with Open, since
// View() reads through screen_, and set replies or faults before the submit they are meant for. A
// submit hands the text and picture file to a shared upload queue, so its outcome may be read only
// after WaitUploads. Notifications seen on the way collect in posted_ and objects_, which grow in
// step: the same index in both is the same notification.
class DetailScreenTest : public pictureprobe::AlbumTest {
 protected:
  void SetUp() override {
    AlbumTest::SetUp();
    qx::NotificationCenter& nc = qx::NotificationCenter::Default();
    for (const char* name : {"submit_success", "uploadheadphoto", "qarefresh"})
      nc.AddObserver(this, name, [this](const qx::Notification& n) {
        posted_.push_back(n.name);
        objects_.push_back(n.object);
      });
  }
  // The observer goes first because its lambda captures this fixture, and the screen is let go
  // before the base fixture takes its own parts down.
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    screen_.reset();
    AlbumTest::TearDown();
  }

  /// Pushes the screen of question Q1 (asked by bob) over the host and waits for its answers.
  void Open(bool resolved = false, const char* focus = nullptr, QXQAList* list = nullptr) {
    // The focus key lives in the process-wide user defaults, so it is set before the screen is
    // made, and a null focus removes what an earlier Open may have left.
    qx::UserDefaults& d = qx::UserDefaults::Standard();
    if (focus) d.SetString(QXQuestionDetailControl::kFocusKey, focus);
    else d.Remove(QXQuestionDetailControl::kFocusKey);
    // Counted before the push, so that a test opening several screens waits for this screen's
    // fetch and not for one already recorded.
    const size_t before = Count("930");
    screen_ = qx::ui::ViewController::make<QXQuestionDetailControl>();
    TQAItem q;
    q.id = "Q1";
    q.question = "How do I apply for leave?";
    q.questioner_username = "bob";
    q.questioner_fullname = "Bob";
    q.isresolved = resolved ? 1 : 0;
    screen_->SetQuestionItem(&q);
    screen_->m_pQalist = list;
    nav_->pushViewController(screen_, false);
    Settle();
    // Both conditions are needed: the server records the request before the handler has dealt with
    // the reply, so the count alone would let the test read a half-loaded screen.
    ASSERT_TRUE(Wait([&] { return Count("930") > before && !screen_->questionDetail()->IsRunning(); }));
    Settle();
    View()->tableviewlist()->layoutIfNeeded();
    ASSERT_TRUE(View()->textanswer());
  }
  QXQuestionDetailView* View() { return screen_->questiondetailview(); }
  // Taking the focus first moves the field out of its placeholder state, so even an empty text
  // starts editing. The helper returns void because the ASSERT macros leave the function with a
  // plain return.
  void Type(const std::string& text) {
    qx::ui::TextView* tv = View()->textanswer();
    ASSERT_TRUE(tv->becomeFirstResponder());
    tv->insertText(text);
  }
  /// An album picture of w x h, picked through the photo button's sheet.
  void Pick(int w, int h) { PickFromAlbum(w, h, screen_.get(), [this] { View()->uploadimage(); }); }
  /// Waits until the queue has answered every job sent so far.
  void WaitUploads(size_t requests941) {
    // The argument is the total of 941 requests since the server started, not the number of new
    // ones, so callers pass 1, then 2, or a count taken before plus one. An empty queue alone
    // would not prove that a request was sent.
    ASSERT_TRUE(Wait([&] { return Count("941") >= requests941 && QXFileUpload::GetInstance()->QueuedCount() == 0; }));
    Settle();
  }
  // Gives an empty path when the request carried no picture; otherwise the received bytes are
  // written to a file of their own, so the probe never looks at the phone's copy.
  std::string SavePart(const qx::test::RecordedRequest& r, const std::string& name) {
    const qx::test::RecordedPart* p = r.FindPart("pic");
    if (!p) return "";
    EXPECT_TRUE(qx::test::WriteFile(*files_ / name, p->content));
    return *files_ / name;
  }

  // Shares the screen with the navigation stack: popping alone does not destroy it, so tests about
  // a vanished screen must also reset this pointer.
  std::shared_ptr<QXQuestionDetailControl> screen_;
  std::vector<std::string> posted_;
  std::vector<const void*> objects_;
};

TEST_F(DetailScreenTest, CounterAndRefusals) {
  const std::string cjk = "答";  // one unit
  const std::string emoji = "\xF0\x9F\x98\x80";  // two units
  struct Case {
    const char* name;
    std::string text;
    std::string counter;  // after typing
    std::string notice;   // after submitting; "" when the answer goes out
  };
  // The limit is 200 units. 197 CJK characters, an emoji of 2 and one letter make 197 + 2 + 1 =
  // 200, which leaves 0; 199 + 2 = 201 is over by 1. The blank text has five units, the three-byte
  // ideographic space counting as one, so 200 - 5 = 195 remain, yet it is refused for holding
  // nothing but white space.
  const Case kCases[] = {
      {"200 letters", Repeat("a", 200), liststest::Fill(liststest::L("remaining_words"), "0"), ""},
      {"CJK and an emoji make 200", Repeat(cjk, 197) + emoji + "a",
       liststest::Fill(liststest::L("remaining_words"), "0"), ""},
      {"201 units", Repeat(cjk, 199) + emoji, liststest::Fill(liststest::L("surpass_words_number"), "1"),
       liststest::Fill(liststest::L("surpass_words_number"), "1")},
      {"spaces and line ends only", " \n\t\xE3\x80\x80 ", liststest::Fill(liststest::L("remaining_words"), "195"),
       liststest::L("inputanswer")},
  };
  Open();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A refused answer stays in the field, and typing inserts into what is there; without this
    // reset the next case would count the previous text as well.
    View()->SetPlaceholder();
    Type(c.text);
    EXPECT_EQ(View()->words_Num()->text(), c.counter);
    const size_t before = Count("941");
    View()->commitanswer();
    if (c.notice.empty()) {
      WaitUploads(before + 1);
      const auto* r = Last("941");
      ASSERT_TRUE(r);
      ASSERT_TRUE(r->FindPart("content"));
      EXPECT_EQ(r->FindPart("content")->content, c.text);
      EXPECT_FALSE(r->FindPart("pic"));
    } else {
      EXPECT_EQ(Notice(), c.notice);
      // Lets pending work run before the count is compared, so that a request sent by mistake
      // would have a chance to show up.
      Settle();
      EXPECT_EQ(Count("941"), before);
      EXPECT_EQ(View()->textanswer()->text(), c.text) << "a refused answer stays";
    }
  }
}

TEST_F(DetailScreenTest, ReturnOnEmptyTextShowsThePlaceholder) {
  Open();
  Type("");
  qx::ui::UITestDriver::pressReturn();
  // Tag 1 marks the placeholder state, in which text() still reads as empty, so the hint cannot be
  // taken for an answer. Tag 2 marks a field that has been edited, and it stays 2 when Return ends
  // editing with text present.
  EXPECT_EQ(View()->textanswer()->tag(), 1);
  EXPECT_EQ(View()->textanswer()->text(), "");
  EXPECT_EQ(View()->words_Num()->text(), liststest::L("wordsnumber"));
  EXPECT_FALSE(View()->textanswer()->isFirstResponder());
  // Editing again leaves the placeholder state; Return on text only ends editing.
  Type("ok");
  EXPECT_EQ(View()->textanswer()->tag(), 2);
  qx::ui::UITestDriver::pressReturn();
  EXPECT_EQ(View()->textanswer()->text(), "ok");
  EXPECT_EQ(View()->textanswer()->tag(), 2);
}

TEST_F(DetailScreenTest, PicturesAreFittedAndSentAsJpeg) {
  struct Case {
    const char* name;
    int w, h;
    const char* probed;
  };
  // The longer side is brought down to 1200 and the ratio kept: 1600 x 1200 is scaled by 1200 /
  // 1600 = 0.75 to 1200 x 900. Smaller pictures are not enlarged, and a side of exactly 1200 is
  // left as it is.
  const Case kCases[] = {
      {"large is fitted to 1200", 1600, 1200, "mjpeg,1200,900"},
      {"small stays", 800, 600, "mjpeg,800,600"},
      {"wide at the limit stays", 1200, 500, "mjpeg,1200,500"},
  };
  Open();
  // Set once, outside the loop: each round then also shows that submitting empties the text and
  // the picture but leaves this choice alone.
  View()->anonymity_btn()->setCheck(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Type("带图片的回答");
    Pick(c.w, c.h);
    // Kept here because submitting clears imagepath(), while the file itself must be looked for
    // again after the upload.
    const std::string file = View()->imagepath();
    ASSERT_TRUE(Exists(file));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the picture waiting to be sent
    // may be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(View()->imageView1()->isHidden());
    const size_t before = Count("941");
    View()->commitanswer();
    // Emptied at once, before the server has answered.
    EXPECT_EQ(View()->textanswer()->tag(), 1);
    EXPECT_EQ(View()->textanswer()->text(), "");
    EXPECT_TRUE(View()->imageView1()->isHidden());
    EXPECT_EQ(View()->imagepath(), "");
    EXPECT_TRUE(View()->anonymity_btn()->Check());
    WaitUploads(before + 1);
    const auto* r = Last("941");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Param("questionid"), "Q1");
    EXPECT_EQ(r->Param("anonymous"), "1");
    ASSERT_TRUE(r->FindPart("content"));
    EXPECT_EQ(r->FindPart("content")->content, "带图片的回答");
    EXPECT_EQ(Probe(SavePart(*r, "got.jpg")), c.probed);
    EXPECT_FALSE(Exists(file)) << "the job's file goes with its result";
  }
}

TEST_F(DetailScreenTest, SuccessPostsAndFetchesAgainFailureGivesTheAnswerBack) {
  Open();
  // Success.
  Type("first");
  // Taken before the submit, since the success itself starts the new fetch; a count taken later
  // could already include it, and the wait would then never end well.
  size_t answers = Count("930");
  View()->commitanswer();
  WaitUploads(1);
  ASSERT_TRUE(Wait([&] { return Count("930") > answers && !screen_->questionDetail()->IsRunning(); }));
  EXPECT_EQ(posted_, std::vector<std::string>{"submit_success"});
  EXPECT_EQ(Notice(), liststest::L("commit_success"));

  // The server refuses: the text, the picture and anonymity come back.
  server_.SetReply("941", "<?xml version=\"1.0\"?><root no=\"941\" errno=\"-1\"/>");
  Type("second");
  Pick(1600, 1200);
  View()->anonymity_btn()->setCheck(true);
  const std::string file = View()->imagepath();
  View()->commitanswer();
  // Unticked after sending, so that finding it ticked later proves the value came back with the
  // failed answer and was not merely left standing.
  View()->anonymity_btn()->setCheck(false);
  WaitUploads(2);
  EXPECT_EQ(Notice(), "提交失败!");
  EXPECT_EQ(View()->textanswer()->text(), "second");
  // The very same path returns, so the picture is neither copied nor encoded again before another
  // try.
  EXPECT_EQ(View()->imagepath(), file);
  EXPECT_TRUE(Exists(file));
  EXPECT_FALSE(View()->imageView1()->isHidden());
  EXPECT_TRUE(View()->anonymity_btn()->Check());
  // Still the one notice from the first answer; a refusal must not post submit_success, which
  // would set off a fetch for an answer the server does not have.
  EXPECT_EQ(posted_.size(), 1u);

  // Offline: nothing queued, the text stays.
  QXGlobal::TheOne()->SetOffline(1);
  View()->commitanswer();
  EXPECT_EQ(Notice(), "不支持离线模式");
  QXGlobal::TheOne()->SetOffline(0);
  Settle();
  // The two requests are the accepted answer and the refused one; the offline attempt adds none.
  EXPECT_EQ(Count("941"), 2u);
  EXPECT_EQ(View()->textanswer()->text(), "second");
}

// A failed upload finds new text in the composer: the text stays, and the picture the server
// never got is never deleted: the composer takes it back, or, holding a picture of its own,
// leaves it in its file.
TEST_F(DetailScreenTest, AFailureFindingNewTextKeepsThePicture) {
  struct Case {
    const char* name;
    bool ownPicture;  // picked after the failed answer was sent
  };
  const Case kCases[] = {
      {"new text only: the picture comes back", false},
      {"new text and a picture of its own: both files stay", true},
  };
  // Running total of 941 requests, carried over from case to case because the server and its
  // record last for the whole test.
  size_t sent = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    nav_->popToRootViewController(false);
    Settle();
    Open();
    server_.SetReply("941", "<?xml version=\"1.0\"?><root no=\"941\" errno=\"-1\"/>");
    // Holds the upload unanswered until ReleaseSilent, so the new text and picture are certain to
    // be in the composer before the failure arrives.
    server_.FailCommand("941", qx::test::Fault::Silence());
    Type("sent, then failed");
    Pick(800, 600);
    const std::string failed = View()->imagepath();
    View()->commitanswer();
    ASSERT_TRUE(View()->imagepath().empty());
    Type("written meanwhile");
    if (c.ownPicture) {
      // Handed straight to the composer: the album's round trip would wait for the held upload.
      auto picker = qx::ui::ViewController::make<ImagePickerController>(qx::ui::ImagePickerSourceType::PhotoLibrary);
      View()->imagePickerDidFinishPicking(*picker, qx::ui::Image::withColor(qx::ui::Color::rgb255(200, 40, 40), Size(640, 480)));
    }
    // Empty in the first case, where nothing new was picked; the path expected after the failure
    // is then the failed answer's.
    const std::string own = View()->imagepath();
    // The request must have arrived before the hold is lifted, or there would be nothing to
    // release.
    ASSERT_TRUE(Wait([&] { return Count("941") > sent; }));
    server_.ReleaseSilent();
    WaitUploads(++sent);
    // Read again rather than trusted to be one more, so the next case starts from the true total
    // even if a job was sent more than once.
    sent = Count("941");
    EXPECT_EQ(Notice(), "提交失败!");
    EXPECT_EQ(View()->textanswer()->text(), "written meanwhile");
    EXPECT_TRUE(Exists(failed)) << "the server never got it";
    EXPECT_EQ(View()->imagepath(), c.ownPicture ? own : failed);
    EXPECT_FALSE(View()->imageView1()->isHidden());
    if (c.ownPicture) {
      EXPECT_TRUE(Exists(own));
      // The composer kept its own picture and left this file where it was, so nothing else in the
      // test removes it.
      std::remove(failed.c_str());
    }
  }
}

// With the composer gone nobody can take the picture back, so the file has to go with the job,
// unlike a failure that still finds its screen. The failure notice must appear all the same, which
// means it cannot depend on the screen being alive.
TEST_F(DetailScreenTest, AFailureAfterTheScreenWentRemovesThePicture) {
  Open();
  Type("sent, then left");
  Pick(800, 600);
  const std::string file = View()->imagepath();
  server_.SetReply("941", "<?xml version=\"1.0\"?><root no=\"941\" errno=\"-1\"/>");
  // The delay leaves time to pop and release the screen while its upload is still under way.
  server_.FailCommand("941", qx::test::Fault::Delay(100));
  View()->commitanswer();
  nav_->popToRootViewController(false);
  Settle();
  screen_.reset();
  WaitUploads(1);
  EXPECT_EQ(Notice(), "提交失败!");
  EXPECT_FALSE(Exists(file));
}

TEST_F(DetailScreenTest, APictureDeletedInTheViewerIsNotSent) {
  Open();
  Type("no picture after all");
  Pick(800, 600);
  const std::string file = View()->imagepath();
  ASSERT_TRUE(Exists(file));
  View()->ShowImageView();
  qx::ui::UITestDriver::advance(1);
  // The viewer may be presented by the screen itself or by the navigation controller around it, so
  // both are asked.
  auto* viewer = dynamic_cast<QXImageDetailViewControl*>(screen_->presentedViewController());
  if (!viewer) viewer = dynamic_cast<QXImageDetailViewControl*>(nav_->presentedViewController());
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(viewer->previewView()->deleteButton());
  viewer->previewView()->delectPreviewImage();
  qx::ui::UITestDriver::advance(1);
  Settle();
  // Deleting in the viewer must both remove the file and clear the composer's path; a path left
  // behind would have the next submit name a file that no longer exists.
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(View()->imagepath(), "");
  EXPECT_TRUE(View()->imageView1()->isHidden());
  View()->commitanswer();
  WaitUploads(1);
  const auto* r = Last("941");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->FindPart("pic"));
}

// Puts a plain file where the caches directory should be, so nothing can be created below that
// path and saving the picked picture fails. The user is told, no thumbnail or path is left, and
// the text can still be sent without a picture.
TEST_F(DetailScreenTest, ACachesPathTakenByAFileAttachesNothing) {
  Open();
  std::string caches = QXPath(QXPath::PATH_CACHES).String().Utf8();
  while (!caches.empty() && caches.back() == '/') caches.pop_back();
  std::error_code ec;
  std::filesystem::remove_all(caches, ec);
  ASSERT_TRUE(qx::test::WriteFile(caches, "a plain file"));
  Type("text");
  Pick(800, 600);
  EXPECT_EQ(View()->imagepath(), "");
  EXPECT_TRUE(View()->imageView1()->isHidden());
  EXPECT_FALSE(Notice().empty());
  View()->commitanswer();
  WaitUploads(1);
  ASSERT_TRUE(Last("941"));
  EXPECT_FALSE(Last("941")->FindPart("pic"));
  // Clears the way so that the directory can be created again after this test.
  std::filesystem::remove(caches, ec);
}

TEST_F(DetailScreenTest, AnswerAndHeadPhotoKeepTheirOwnFilesAndKinds) {
  Open();
  Type("mine");
  Pick(800, 600);
  // Read before submitting, because the submit clears the path and a successful job deletes its
  // file. The later comparison is byte for byte, so a mix-up with the head photo could not pass.
  std::string answerBytes;
  {
    FILE* f = fopen(View()->imagepath().c_str(), "rb");
    ASSERT_TRUE(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) answerBytes.append(buf, n);
    fclose(f);
  }
  // The server holds the answer while a head photo is queued behind it.
  server_.FailCommand("941", qx::test::Fault::Delay(100));
  View()->commitanswer();
  const std::string head = *files_ / "head.png";
  ASSERT_TRUE(qx::ui::Image::withColor(qx::ui::Color::rgb255(200, 0, 0), Size(50, 50))->writePng(head));
  GlobalAlertCenter* centre = GlobalAlertCenter::sharedAlertCenter();
  QXFileInfo photo;
  photo.UpheadPhoto(head.c_str());
  photo.SetListener(centre->CallBackFor("headphoto"));
  photo.SetUserData(centre);
  // Changes the kind on the shared alert centre while the answer's result is still outstanding. If
  // results were sorted by this shared value, the answer would be announced as a head photo; the
  // order expected in posted_ shows that each job keeps the kind it was queued with.
  centre->setType("headphoto");  // what a screen naming the kind the old way leaves behind
  QXFileUpload::GetInstance()->Append(photo);
  // The head photo is queued second, so its arrival together with an empty queue means that both
  // jobs are finished.
  ASSERT_TRUE(Wait([&] { return Count("601") == 1 && QXFileUpload::GetInstance()->QueuedCount() == 0; }));
  Settle();
  ASSERT_TRUE(Last("941") && Last("941")->FindPart("pic"));
  EXPECT_EQ(Last("941")->FindPart("pic")->content, answerBytes);
  ASSERT_TRUE(Last("601") && Last("601")->FindPart("pic"));
  EXPECT_EQ(Probe(SavePart(*Last("601"), "head.got")), "png,50,50");
  EXPECT_EQ(posted_, (std::vector<std::string>{"submit_success", "uploadheadphoto"}));
}

TEST_F(DetailScreenTest, CameraWithoutFramesSaysSoWithFramesAttaches) {
  Open();
  Type("from the camera");
  View()->gotoPhoto();
  auto shown = qx::ui::ModalChoiceView::visible();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->displayText(), "Error accessing photo library");
  // The alert has to be dismissed before the camera is tried again below.
  shown[0]->clickButtonAtIndex(0);
  Settle();
  EXPECT_EQ(View()->imagepath(), "");

  // The frame source is static and outlives the test, so it is set back to null once the picture
  // is taken. The frame goes through the same fitting as album pictures: 1600 x 1200 arrives as
  // 1200 x 900.
  ImagePickerController::setCameraFrameSource(
      [] { return qx::ui::Image::withColor(qx::ui::Color::rgb255(9, 9, 9), Size(1600, 1200)); });
  View()->gotoPhoto();
  qx::ui::UITestDriver::advance(1);
  auto* camera = dynamic_cast<ImagePickerController*>(screen_->presentedViewController());
  if (!camera) camera = dynamic_cast<ImagePickerController*>(nav_->presentedViewController());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->sourceType(), qx::ui::ImagePickerSourceType::Camera);
  ASSERT_TRUE(camera->takePicture());
  qx::ui::UITestDriver::advance(0.5);
  ImagePickerController::setCameraFrameSource(nullptr);
  EXPECT_TRUE(Exists(View()->imagepath()));
  View()->commitanswer();
  WaitUploads(1);
  ASSERT_TRUE(Last("941"));
  EXPECT_EQ(Probe(SavePart(*Last("941"), "camera.jpg")), "mjpeg,1200,900");
}

TEST_F(DetailScreenTest, KeyboardMovesTheListAndGivesItBack) {
  struct Case {
    const char* name;
    double set;  // 0: the phone's own keyboard
    double height;
  };
  const Case kCases[] = {{"phone keyboard", 0, 216}, {"a taller keyboard", 260, 260}};
  Open();
  QXTableView* table = View()->tableviewlist();
  const double h = qx::ui::Screen::bounds().height();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::ui::SetKeyboardHeight(c.set);
    const double width = table->frame().width();
    const qx::ui::Rect tv = View()->textanswer()->frame();
    // Measured before the field takes the focus, because the focus itself shrinks and scrolls the
    // table and would change the position.
    const double y =
        View()->textanswer()->superview()->convertPointTo(qx::ui::Point(tv.midX(), tv.midY()), nullptr).y;
    ASSERT_TRUE(View()->textanswer()->becomeFirstResponder());
    EXPECT_EQ(View()->keyboardHeight(), c.height);
    EXPECT_EQ(table->frame(), qx::ui::Rect(0, 0, 320, h - 44 - 20 - c.height));
    EXPECT_EQ(View()->pointView().y, y - 30);
    // Worked through with a screen 480 high, a keyboard of 216 and y at 200: the table becomes 480
    // - 44 - 20 - 216 = 200 high, and the offset is -(480 - 216 - 170 - 115) = 21, so the list
    // moves up by 21. Once the keyboard has gone the height is 416 and the offset 0 again.
    EXPECT_EQ(table->contentOffset().y, -(h - c.height - (y - 30) - 115));
    View()->textanswer()->resignFirstResponder();
    qx::ui::UITestDriver::advance(0.3);
    Settle();
    EXPECT_EQ(table->frame().height(), h - 44 - 20);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(table->frame().width(), width);
  }
  // The height set here is not part of the fixture; 0 returns to the phone's own keyboard for
  // whatever runs next.
  qx::ui::SetKeyboardHeight(0);
}

TEST_F(DetailScreenTest, FocusKeyIsReadOnceAndRemoved) {
  struct Case {
    const char* name;
    bool resolved;
    const char* key;
    bool focused;
  };
  // The field takes the focus only when the value is "1" and the question is unresolved. The key
  // is expected to be gone in the other cases too, so a value that had no effect cannot give the
  // focus to a screen opened later.
  const Case kCases[] = {
      {"unresolved, asked", false, "1", true},
      {"resolved, asked", true, "1", false},
      {"unresolved, other value", false, "0", false},
      {"unresolved, no key", false, nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(c.resolved, c.key);
    qx::ui::UITestDriver::advance(1);
    EXPECT_EQ(View()->textanswer()->isFirstResponder(), c.focused);
    // Whether the composer is open depends on the question being unresolved, not on the key.
    EXPECT_EQ(View()->isOpen(), !c.resolved);
    EXPECT_FALSE(qx::UserDefaults::Standard().Has(QXQuestionDetailControl::kFocusKey));
    View()->textanswer()->resignFirstResponder();
    nav_->popToRootViewController(false);
    Settle();
    screen_.reset();
  }
}

TEST_F(DetailScreenTest, NoticesFetchTheAnswersAgain) {
  Open();
  for (const char* name : {"questiondetailrefresh", "submit_success"}) {
    SCOPED_TRACE(name);
    const size_t before = Count("930");
    qx::NotificationCenter::Default().Post(name);
    ASSERT_TRUE(Wait([&] { return Count("930") == before + 1 && !screen_->questionDetail()->IsRunning(); }));
  }
}

TEST_F(DetailScreenTest, LeavingAfterAFollowChangeTellsTheScreenBelow) {
  struct Case {
    const char* name;
    int follows;
    bool posted;
  };
  const Case kCases[] = {
      {"no change", 0, false},
      {"followed", 1, true},
      {"followed and unfollowed", 2, false},
  };
  // Declared outside the loop because each screen gets a bare pointer to it; it must outlive them.
  QXQAList list;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    posted_.clear();
    objects_.clear();
    Open(false, nullptr, &list);
    for (int i = 0; i < c.follows; i++) {
      const size_t before = Count("933");
      // Waiting for the status to differ from this value makes sure one change has been applied
      // before the next is sent.
      const int was = View()->AttentionStatus();
      View()->onAttention();
      ASSERT_TRUE(Wait([&] { return Count("933") == before + 1 && View()->AttentionStatus() != was; }));
    }
    screen_->gotoBack();
    qx::ui::UITestDriver::advance(1);
    Settle();
    if (c.posted) {
      EXPECT_EQ(posted_, std::vector<std::string>{"qarefresh"});
      // The notice carries the controller below as its object, so a listener can tell which screen
      // it is meant for. Following and then unfollowing ends where it began, and nothing is
      // posted.
      EXPECT_EQ(objects_, std::vector<const void*>{host_.get()});
    } else {
      EXPECT_TRUE(posted_.empty());
    }
    screen_.reset();
  }
}

TEST_F(DetailScreenTest, AScreenGoneBeforeItsReplyHearsNothing) {
  server_.FailCommand("930", qx::test::Fault::Delay(50));
  // Built by hand, since Open would wait for the reply that this test must leave outstanding.
  screen_ = qx::ui::ViewController::make<QXQuestionDetailControl>();
  TQAItem q;
  q.id = "Q1";
  screen_->SetQuestionItem(&q);
  nav_->pushViewController(screen_, false);
  Settle();
  // The request has to be on its way before the screen is dropped; otherwise no late reply would
  // exist to go astray.
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(5)));
  nav_->popToRootViewController(false);
  Settle();
  screen_.reset();
  // A later screen's whole exchange outlasts the first reply's delay.
  Open();
  // If the destroyed screen were still registered, these posts would call into freed memory. The
  // test passes by getting through them, with the later screen still finishing its fetch.
  qx::NotificationCenter::Default().Post("submit_success");
  qx::NotificationCenter::Default().Post("image_delect");
  EXPECT_TRUE(Wait([&] { return !screen_->questionDetail()->IsRunning(); }));
}

}  // namespace
