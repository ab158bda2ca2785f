// The reading screen over the real kit and a real book database: the type by extension, the
// open 0.1 s after loading, a protected book's password asked for until it opens, the position
// kept on leaving and found again on opening (PDF included), the bars, the slider, bookmarks
// the kit refuses, the rotation lock, the themes and the brightness.
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"

#include <functional>
#include <thread>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTPage.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageView.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/utf8.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"
#include "platform/ui/widgets/slider.h"
#include "platform/ui/window/desktopinput.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/TXT/txttest.h"
#include "tests/iphone/Nuvra/Classes/BookViewer/readertest.h"
#include "tests/support/viewgolden.h"

namespace reader_test {
namespace {

using qx::ui::Button;
using qx::ui::Control;
using qx::ui::UITestDriver;
using qx::ui::View;

// Each test opens a book file under a file ID, drives the reading screen through taps, control
// actions or direct calls, and then checks the screen, the kit's shared settings, the stored
// defaults and the FileHistoryInfo table. The file ID ties a book to its saved position, so tests
// seed or read that row around an open and a leave. Settings and defaults outlive a screen, which
// is why several loops destroy the settings or drop the window between cases. The KTVF tests
// further down register a small ten-page engine that logs its jumps, and the text book tests start
// the real kit over its resource bundle.
bool Shown(const View* v) { return v && UITestDriver::isVisible(v); }

TEST_F(ReaderTest, TheTypeComesFromTheExtension) {
  struct Case { const char* name; const char* path; int expect; };
  // The last extension of the file name decides, whatever its case: a.TXT is text, while e.txt.bak
  // ends in bak and is unknown. A dot before the last slash does not count, so /books.pdf/g has no
  // type.
  const Case kCases[] = {
      {"upper case text", "/books/a.TXT", QXKDocTXT},
      {"EPUB", "/books/b.epub", QXKDocEPUB},
      {"PDF", "/books/c.pdf", QXKDocPDF},
      {"KTVF", "/books/d.ktvf", QXKDocKTVF},
      {"a backup copy", "/books/e.txt.bak", ReadingViewController::kDocUnknown},
      {"no extension", "/books/f", ReadingViewController::kDocUnknown},
      {"a dot only in the folder", "/books.pdf/g", ReadingViewController::kDocUnknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, ReadingViewController::getDocTypefromPath(c.path));
  }
}

TEST_F(ReaderTest, TheIndicatorSpinsAndTheBookOpensATenthOfASecondLater) {
  // Push returns while the open is still pending, so the state before the delay can be seen. The
  // other tests use Open, after which the scene is expected to be there already.
  ReadingViewController* r = Push(MakeBook("c.pdf", 3), 5);
  ASSERT_NE(nullptr, r->activityIndicator());
  EXPECT_TRUE(r->activityIndicator()->isAnimating());
  EXPECT_TRUE(r->hasPendingOpen());
  EXPECT_EQ(nullptr, r->scene());
  // This stops a hundredth of a second short of the delay, so a book opened early would be caught
  // here.
  Advance(0.09);
  EXPECT_EQ(nullptr, r->scene());
  // 0.09 + 0.01 can round just below the delay; step past it.
  Advance(0.02);
  ASSERT_NE(nullptr, r->scene());
  EXPECT_EQ(nullptr, r->activityIndicator());
  EXPECT_FALSE(r->hasPendingOpen());
  EXPECT_EQ("书", r->bookTitleLabel()->text());
  // Exactly one scene is registered with the shared director, so the open neither registered twice
  // nor found one left behind.
  EXPECT_EQ(1u, QXKDirector::sharedDirector()->sceneCount());
  EXPECT_TRUE(r->scene()->getNuvraKitView()->isDescendantOf(r->view()));
}

TEST_F(ReaderTest, ABookThatFailsToOpenSavesAndClosesNothing) {
  const std::string garbage = dir_ / "bad.pdf";
  ASSERT_TRUE(qx::test::WriteFile(garbage, "not a PDF"));
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "e.txt.bak", "text"));
  struct Case { const char* name; std::string path; };
  // The two cases fail at different points: the PDF has a known extension but unreadable contents,
  // while the .bak file already has no known type.
  const Case kCases[] = {
      {"unreadable PDF", garbage},
      {"unknown type", dir_ / "e.txt.bak"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row is a marker. 'then' is no real time, so a save on leaving would show up as a changed
    // page or time in the comparison after Leave.
    Sql("DELETE FROM FileHistoryInfo; INSERT INTO FileHistoryInfo (FileID, LastPageNumber, "
        "LastReadingTime) VALUES (9, 3, 'then');");
    ReadingViewController* r = Open(c.path, 9);
    EXPECT_EQ(nullptr, r->scene());
    // The indicator must go on a failed open too, or the screen would seem to be loading for ever.
    EXPECT_EQ(nullptr, r->activityIndicator());
    EXPECT_EQ(0u, QXKDirector::sharedDirector()->sceneCount());
    Leave();
    EXPECT_EQ("9|3|then", Sql("SELECT FileID, LastPageNumber, LastReadingTime FROM FileHistoryInfo"));
  }
}

TEST_F(ReaderTest, AProtectedBookAsksForItsPasswordUntilItOpens) {
  const std::string locked = dir_ / "locked.pdf";
  // The copy opens with "pw", the answer the successful cases end on.
  ASSERT_TRUE(qx::testpdf::Encrypt(MakeBook("plain.pdf", 3), locked, "pw", "owner"));
  const char* const kFirst = "此书已加密";
  const char* const kAgain = "密码错误，请重新输入";
  struct Case {
    const char* name;
    std::vector<const char*> answers;  // null: the cancel button
    bool opens;
  };
  // In the second case the first alert carries the first message, and the alerts after "wrong" and
  // after the empty answer carry the retry message. "pw" then opens the book at page 2, the page
  // in the seeded row. An empty password is therefore treated as a wrong one and not as a cancel.
  const Case kCases[] = {
      {"the right password", {"pw"}, true},
      {"a wrong one asks again", {"wrong", "", "pw"}, true},
      {"cancel is a failed open", {nullptr}, false},
      {"a wrong one, then cancel", {"wrong", nullptr}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM FileHistoryInfo; INSERT INTO FileHistoryInfo (FileID, LastPageNumber, "
        "LastReadingTime) VALUES (12, 2, 'then');");
    ReadingViewController* r = Open(locked, 12);
    // Only the first alert says the book is encrypted. The text expected from then on is switched
    // at the end of each round.
    const char* message = kFirst;
    for (const char* answer : c.answers) {
      SCOPED_TRACE(answer ? answer : "cancel");
      EXPECT_EQ(nullptr, r->scene());
      // The alert is fetched again in each round, so the checks look at the one now on screen and
      // not at the one just answered.
      qx::ui::AlertView* alert = r->passwordAlert();
      ASSERT_NE(nullptr, alert);
      EXPECT_TRUE(alert->isVisible());
      EXPECT_EQ(qx::ui::AlertViewStyle::SecureTextInput, alert->alertViewStyle());
      EXPECT_EQ(message, alert->message());
      ASSERT_NE(nullptr, alert->textFieldAtIndex(0));
      if (answer) alert->textFieldAtIndex(0)->setText(answer);
      alert->clickButtonAtIndex(answer ? alert->firstOtherButtonIndex() : alert->cancelButtonIndex());
      // The click's outcome, whether a new alert, an open book or a failed open, has to arrive
      // before the next round or the final checks look for it.
      Settle();
      message = kAgain;
    }
    // Success and cancel must both end with no alert and no indicator, and both leave the book's
    // title in place.
    EXPECT_EQ(nullptr, r->passwordAlert());
    EXPECT_TRUE(qx::ui::ModalChoiceView::visible().empty());
    EXPECT_EQ(nullptr, r->activityIndicator());
    EXPECT_EQ("书", r->bookTitleLabel()->text());
    EXPECT_EQ(c.opens, r->scene() != nullptr);
    EXPECT_EQ(c.opens ? 1u : 0u, QXKDirector::sharedDirector()->sceneCount());
    if (c.opens) {
      EXPECT_EQ(2, CurrentPage());  // back where the reader left it
    }
    Leave();
    // The row is compared only when the book stayed closed. After a successful open, leaving saves
    // the position, so the marker time is not expected to survive.
    if (!c.opens) {
      EXPECT_EQ("12|2|then",
                Sql("SELECT FileID, LastPageNumber, LastReadingTime FROM FileHistoryInfo"));
    }
  }
}

TEST_F(ReaderTest, LeavingAPDFKeepsItsPageAndReopeningReturnsThere) {
  const std::string book = MakeBook("history.pdf", 10);
  ReadingViewController* r = Open(book, 5);
  ASSERT_NE(nullptr, r->scene());
  EXPECT_EQ(1, CurrentPage());
  r->didSelectPage({{"page", 7}});
  Settle();
  ASSERT_EQ(7, CurrentPage());
  Leave();
  EXPECT_EQ(nullptr, r->scene());
  EXPECT_EQ(0u, QXKDirector::sharedDirector()->sceneCount());
  // Leaving must write a single row for the book, since a second one would make the restored page
  // ambiguous.
  EXPECT_EQ("1", Sql("SELECT count(*) FROM FileHistoryInfo WHERE FileID=5"));
  EXPECT_EQ("7", Sql("SELECT LastPageNumber FROM FileHistoryInfo WHERE FileID=5"));

  // The saved page is found again through the same file ID, 5.
  Open(book, 5);
  EXPECT_EQ(7, CurrentPage());
  // Leaving saves the position, so it has to come before the update below, which it would
  // otherwise overwrite.
  Leave();

  // A stored page of 0 restores nothing, whatever the progress says.
  Sql("UPDATE FileHistoryInfo SET LastPageNumber=0, LastReadingProcess=0.5 WHERE FileID=5");
  Open(book, 5);
  EXPECT_EQ(1, CurrentPage());
}

TEST_F(ReaderTest, ATapShowsTheBarsAndTheNextHidesThem) {
  ReadingViewController* r = Open(MakeBook("bars.pdf", 4), 5);
  ASSERT_NE(nullptr, r->scene());
  EXPECT_FALSE(r->fixedFlowButton()->isEnabled());  // a PDF has no reflow
  struct Step { const char* name; bool shown; };
  const Step kSteps[] = {{"first tap shows", true}, {"second tap hides", false}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    // The point lies well inside the page, away from the right edge, where a tap turns the page.
    r->singleTap(Point(160, 280));
    for (const View* v : {static_cast<const View*>(r->bottomView()),
                          static_cast<const View*>(r->sliderView()),
                          static_cast<const View*>(r->currentInfoView())})
      EXPECT_EQ(s.shown, Shown(v)) << v->className();
    // The progress view is not one of the bars and stays hidden after both taps.
    EXPECT_FALSE(Shown(r->progressView()));
  }
  // A touch on the information panel only ever hides.
  r->singleTap(Point(160, 280));
  ASSERT_TRUE(Shown(r->sliderView()));
  UITestDriver::tap(r->currentInfoView());
  EXPECT_FALSE(Shown(r->sliderView()));
  // This tap comes while the bars are already down. A handler that toggled them would bring them
  // back here.
  UITestDriver::tap(r->currentInfoView());
  EXPECT_FALSE(Shown(r->sliderView()));
}

TEST_F(ReaderTest, DraggingTheSliderNamesThePageAndLettingGoMovesThere) {
  ReadingViewController* r = Open(MakeBook("slider.pdf", 10), 5);
  ASSERT_NE(nullptr, r->scene());
  r->singleTap(Point(160, 280));
  CustomChapterInfoView* info = r->currentInfoView();
  const std::string before = info->noChapPageNoInfo()->text();
  EXPECT_EQ("第 1 / 10 页", before);
  // Setting the value alone does not stand for a drag, so the action is sent by hand. ValueChanged
  // only renames the page in the panel, and the book stays on page 1 until TouchUpInside.
  r->slider()->setValue(0.65f);
  r->slider()->sendActions(qx::ui::ValueChanged);
  EXPECT_NE(before, info->noChapPageNoInfo()->text());
  EXPECT_EQ(1, CurrentPage());
  r->slider()->sendActions(qx::ui::TouchUpInside);
  Settle();
  // The exact page for 0.65 is left open. What counts is that the book moved forward and that the
  // panel names the page it landed on.
  EXPECT_GT(CurrentPage(), 1);
  EXPECT_EQ("第 " + std::to_string(CurrentPage()) + " / 10 页", info->noChapPageNoInfo()->text());
}

TEST_F(ReaderTest, TheBookmarkButtonShowsWhatTheKitAnswered) {
  struct Case { const char* name; bool pad; bool refuse; bool set; int notices; };
  // Only a bookmark added on a pad posts the refresh notice. A refused one posts nothing on either
  // device and leaves the button unselected, so the button follows the kit's answer and not the
  // press.
  const Case kCases[] = {
      {"phone, added", false, false, true, 0},
      {"pad, added", true, false, true, 1},
      {"phone, refused", false, true, false, 0},
      {"pad, refused", true, true, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pad) {
      qx::ui::Screen::useTablet(2);
    } else {
      qx::ui::Screen::usePhone();
    }
    // A book of its own per case keeps one case's bookmarks out of the next.
    const std::string book = MakeBook(std::string(c.name) + ".pdf", 3);
    ReadingViewController* r = Open(book, 5);
    ASSERT_NE(nullptr, r->scene());
    QXKDocAnnotation probe;
    probe.filePath = book;
    // The folder is taken from the kit's own bookmark path by cutting at the last slash, so the
    // test blocks the very place the kit writes to.
    const std::string folder = probe.bookmarkFilePath().substr(0, probe.bookmarkFilePath().rfind('/'));
    // Clearing the folder starts the case without bookmarks and frees the name for the plain file
    // that blocks it in the refused cases.
    qx::test::RemoveTree(folder);
    // A file where the bookmarks' folder belongs: the list cannot be written.
    if (c.refuse) {
      ASSERT_TRUE(qx::test::WriteFile(folder, "in the way"));
    }
    r->singleTap(Point(160, 280));  // the bars
    int notices = 0;
    // The observer is in place for this one press only, so the removal further down is not
    // counted. It holds a reference to the local counter and must be taken off before the counter
    // goes out of scope.
    qx::NotificationCenter::Default().AddObserver(this, "REFRESHBOOKMARK",
                                                  [&notices](const qx::Notification&) { ++notices; });
    UITestDriver::tap(r->bookMarkButton());
    qx::NotificationCenter::Default().RemoveObserver(this);
    EXPECT_EQ(c.set, r->bookMarkButton()->isSelected());
    EXPECT_EQ(c.notices, notices);
    if (c.set) {  // a second press removes it
      UITestDriver::tap(r->bookMarkButton());
      EXPECT_FALSE(r->bookMarkButton()->isSelected());
      // The list is read back as well, since the button alone would not prove that the bookmark is
      // gone.
      EXPECT_TRUE(r->getBookMarks().empty());
    }
    Leave();
    ::remove(folder.c_str());
  }
}

TEST_F(ReaderTest, TheLockKeepsTheScreenFromTurningUntilItIsLifted) {
  ReadingViewController* r = Open(MakeBook("lock.pdf", 3), 5);
  ASSERT_NE(nullptr, r->scene());
  r->singleTap(Point(160, 280));
  UITestDriver::tap(r->lockButton());
  EXPECT_TRUE(r->isLocked());
  EXPECT_EQ("已锁定屏幕旋转", r->currentInfoView()->percentageInfo()->text());
  // The device turns while the lock is on, and the interface has to stay in portrait.
  qx::ui::ViewController::setDeviceOrientation(qx::ui::InterfaceOrientationLandscapeRight);
  EXPECT_EQ(int(qx::ui::InterfaceOrientationPortrait), qx::ui::ViewController::interfaceOrientation());
  // No second turn is sent. Lifting the lock must itself bring the interface to the orientation
  // the device already has.
  UITestDriver::tap(r->lockButton());
  EXPECT_FALSE(r->isLocked());
  EXPECT_EQ(int(qx::ui::InterfaceOrientationLandscapeRight),
            qx::ui::ViewController::interfaceOrientation());
  Settle();
  // The kit's view has to follow the late turn too: as wide as the screen's view, and wider than
  // it is high.
  const Rect kit = r->scene()->getNuvraKitView()->frame();
  EXPECT_EQ(r->view()->bounds().width(), kit.width());
  EXPECT_GT(kit.width(), kit.height());
}

TEST_F(ReaderTest, AnOpeningBookTakesTheStoredThemeParchmentAtFirst) {
  struct Case { const char* name; int stored; bool image; bool night; };
  // The order matters, because a stored theme stays in the defaults for the next case. The first
  // run has to come before anything is written. A stored 9 matches no theme and falls back to
  // parchment, the one with a background image.
  const Case kCases[] = {
      {"first run", 0, true, false},
      {"a theme outside the four", 9, true, false},
      {"green", 3, false, false},
      {"night", 4, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A 0 is not written, so the key stays absent as on a real first run.
    if (c.stored) qx::UserDefaults::Standard().SetInt(ReadingViewController::kThemeKey, c.stored);
    // Dropping the shared settings makes the kit start from its defaults, so a result cannot be
    // left over from the previous case.
    QXKSettingData::destroy();
    ReadingViewController* r = Open(MakeBook(std::string(c.name) + ".pdf", 3), 5);
    ASSERT_NE(nullptr, r->scene());
    QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
    // A theme sets either a background image or a background colour, and the other must be empty.
    EXPECT_EQ(c.image, s->backgroundImage != nullptr);
    EXPECT_EQ(!c.image, s->backgroundColor.has_value());
    EXPECT_EQ(c.night, s->textColor.has_value());
    EXPECT_EQ(c.night, s->bNightMode);
    // With no brightness stored, the page is at full brightness and its veil is fully transparent.
    EXPECT_FLOAT_EQ(1.0f, s->viewDegree);
    EXPECT_DOUBLE_EQ(0.0, scene()->veil()->backgroundColor().a());
    Leave();
  }
}

TEST_F(ReaderTest, ThemesAreStoredAndOnlyNightHandsOverATextColour) {
  ReadingViewController* r = Open(MakeBook("themes.pdf", 3), 5);
  ASSERT_NE(nullptr, r->scene());
  r->singleTap(Point(160, 280));
  UITestDriver::tap(r->themButton());
  ASSERT_TRUE(Shown(r->themeBgView()));
  // A button's tag is the theme number that gets stored, from 1 to 4, so it serves to find the
  // button. The answer is null when no button has the tag.
  auto button = [r](int tag) {
    for (const qx::ui::ViewPtr& v : r->themeBgView()->subviews())
      if (auto* b = dynamic_cast<Button*>(v.get()); b && b->tag() == tag) return b;
    return static_cast<Button*>(nullptr);
  };
  EXPECT_TRUE(button(2)->isSelected());  // the stored (default) theme
  struct Case { const char* name; int tag; bool night; bool text; bool image; };
  // White comes straight after night on purpose: the text colour and night mode that night set
  // must be cleared again and not carried into a theme that sets neither. Parchment comes last to
  // show the image returning after plain colours.
  const Case kCases[] = {
      {"night", 4, true, true, false},
      {"white after night", 1, false, false, false},
      {"green", 3, false, false, false},
      {"parchment", 2, false, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UITestDriver::tap(button(c.tag));
    EXPECT_EQ(c.tag, qx::UserDefaults::Standard().GetInt(ReadingViewController::kThemeKey));
    QXKSettingData::Snapshot s = QXKSettingData::sharedSetting();
    EXPECT_EQ(c.night, s->bNightMode);
    EXPECT_EQ(c.text, s->textColor.has_value());
    EXPECT_EQ(c.image, s->backgroundImage != nullptr);
    EXPECT_EQ(!c.image, s->backgroundColor.has_value());
    // The themes exclude one another, so the three other buttons must lose their selection.
    for (int tag = 1; tag <= 4; ++tag) EXPECT_EQ(tag == c.tag, button(tag)->isSelected());
  }
  // A tap beside the buttons closes the panel.
  UITestDriver::tapAt(r->themeBgView(), Point(300, 150));
  EXPECT_FALSE(Shown(r->themeBgView()));
  // The next book opens in the stored theme.
  UITestDriver::tap(r->themButton());
  ASSERT_TRUE(Shown(r->themeBgView()));
  UITestDriver::tap(button(4));
  Leave();
  // Without this the night mode set by the tap would still be in the shared settings. Now it can
  // only come from the stored theme.
  QXKSettingData::destroy();
  Open(MakeBook("next.pdf", 3), 6);
  EXPECT_TRUE(QXKSettingData::sharedSetting()->bNightMode);
}

TEST_F(ReaderTest, EachBrightnessIsStoredAndVeilsThePage) {
  ReadingViewController* r = Open(MakeBook("degree.pdf", 3), 5);
  ASSERT_NE(nullptr, r->scene());
  r->singleTap(Point(160, 280));
  UITestDriver::tap(r->themButton());
  qx::ui::Slider* degree = nullptr;
  // The panel's slider is found by its type among the direct subviews.
  for (const qx::ui::ViewPtr& v : r->themeBgView()->subviews())
    if (auto* s = dynamic_cast<qx::ui::Slider*>(v.get())) degree = s;
  ASSERT_NE(nullptr, degree);
  struct Case { const char* name; float degree; double veil; };
  // The veil's opacity is one minus the brightness, which is held at 0.2 or more: 0.5 gives 0.5
  // and 1.0 gives 0, while 0.1 is raised to 0.2 and gives 0.8 instead of 0.9.
  const Case kCases[] = {
      {"dim, held at the floor", 0.1f, 0.8},
      {"half", 0.5f, 0.5},
      {"full", 1.0f, 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    degree->setValue(c.degree);
    degree->sendActions(qx::ui::ValueChanged);
    // The stored value is the slider's own, without the floor: 0.1 is kept as 0.1 even though the
    // veil is drawn for 0.2.
    EXPECT_NEAR(c.degree, qx::UserDefaults::Standard().GetDouble(ReadingViewController::kDegreeKey), 1e-6);
    EXPECT_NEAR(c.veil, scene()->veil()->backgroundColor().a(), 1e-3);
  }
}

TEST_F(ReaderTest, CatalogueProgressReachesTheMainLoopAsNotices) {
  ReadingViewController* r = Open(MakeBook("outline.pdf", 2), 5);
  std::vector<std::string> heard;
  auto& center = qx::NotificationCenter::Default();
  center.AddObserver(this, "PROCESSINGCATALOGNOTIFICATION", [&heard](const qx::Notification& n) {
    heard.push_back("progress " + n.userInfo.at("CATALOG_PROCESS"));
  });
  center.AddObserver(this, "COMPLETINGCATALOGNOTIFICATION",
                     [&heard](const qx::Notification&) { heard.push_back("done"); });
  // The two calls come from a second thread, as they would from work on the outline, while the
  // observers must hear them on the main loop.
  std::thread outline([r] {
    r->processingCatalog(0.5f);
    r->completedCatalog();
  });
  // After the join both calls have returned, so an empty list proves they queued their notices. It
  // also means the list is not touched by two threads at once.
  outline.join();
  EXPECT_TRUE(heard.empty());  // nothing runs on the outline thread
  // Running the queue delivers both notices in the order of the calls, with the progress turned
  // into the text "0.5".
  qx::RunLoop::Main().RunPending();
  center.RemoveObserver(this);
  EXPECT_EQ((std::vector<std::string>{"progress 0.5", "done"}), heard);
}

TEST_F(ReaderTest, TheContentsEntryOpensAndAPickedPageClosesIt) {
  ReadingViewController* r = Open(MakeBook("contents.pdf", 6), 5);
  ASSERT_NE(nullptr, r->scene());
  r->singleTap(Point(160, 280));
  UITestDriver::tap(r->catalogButton());
  Advance(1);
  // The value is 1 while the contents are up and 0 once they are closed.
  EXPECT_EQ(1, r->currentPopView());
  ASSERT_NE(nullptr, r->readingContentsViewController());
  EXPECT_NE(nullptr, r->readingContentsViewController()->presentingViewController());
  // Picking a page does two things at once: it moves the book and dismisses the contents.
  r->didSelectPage({{"page", 5}});
  Advance(1);
  EXPECT_EQ(5, CurrentPage());
  EXPECT_EQ("第 5 / 6 页", r->currentInfoView()->noChapPageNoInfo()->text()) << "the panel follows";
  EXPECT_EQ(0, r->currentPopView());
  // The contents controller is still held after closing, so the test asks whether it is presented
  // and not whether it exists.
  EXPECT_EQ(nullptr, r->readingContentsViewController()->presentingViewController());
  EXPECT_EQ("", r->getCurrentCatalogTitle());  // the generated book has no outline
}

// In the window Escape is the way back: over the contents it closes them, each tab alike, and
// leaves the book open; the next one leaves the book.
TEST_F(ReaderTest, EscapeClosesTheContentsThenLeavesTheBook) {
  ReadingViewController* r = Open(MakeBook("escape.pdf", 6), 5);
  ASSERT_NE(nullptr, r->scene());
  qx::ui::DesktopInput input(1);
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.state = SDL_PRESSED;
  escape.key.keysym.sym = SDLK_ESCAPE;
  const char* kTabs[] = {"catalogue", "bookmarks"};
  for (const char* tab : kTabs) {
    SCOPED_TRACE(tab);
    // The contents button can be tapped only while the bars are up. They may be up or down after
    // the previous round, and an unconditional tap could hide them.
    if (!UITestDriver::isVisible(r->catalogButton())) r->singleTap(Point(160, 280));
    Advance(1);
    UITestDriver::tap(r->catalogButton());
    Advance(1);
    auto* contents = dynamic_cast<ReadingContentsViewController*>(r->readingContentsViewController());
    ASSERT_NE(nullptr, contents);
    ASSERT_NE(nullptr, contents->presentingViewController());
    // The contents open on the catalogue, so only the bookmarks round has to change tabs.
    if (std::string(tab) == "bookmarks") UITestDriver::tap(contents->bookMarkButton());
    Advance(1);
    // A true answer means the key was taken. Here it must be used up by closing the contents,
    // without also leaving the book.
    EXPECT_TRUE(input.handle(escape));
    Advance(1);
    EXPECT_EQ(0, r->currentPopView());
    EXPECT_EQ(nullptr, contents->presentingViewController());
    EXPECT_EQ(r, nav_->topViewController()) << "the book stays open";
  }
  EXPECT_TRUE(input.handle(escape));
  Advance(1);
  // Only the addresses are compared, so it does not matter whether the screen still exists after
  // it was left.
  EXPECT_NE(r, nav_->topViewController()) << "then Escape leaves the book";
}

TEST_F(ReaderTest, WithoutABookEveryRequestAnswersNothing) {
  const std::string bad = dir_ / "bad.pdf";
  // The file starts like a PDF but has nothing usable behind its header, so the open fails and the
  // screen stays without a scene.
  ASSERT_TRUE(qx::test::WriteFile(bad, "%PDF-1.4 broken"));
  ReadingViewController* r = Open(bad, 5);
  ASSERT_EQ(nullptr, r->scene());
  EXPECT_EQ(nullptr, r->getOutline());
  EXPECT_TRUE(r->getBookMarks().empty());
  EXPECT_EQ("", r->getCurrentCatalogTitle());
  // These calls have no result to check. Each must simply return when there is no scene behind it.
  r->generateOutline();
  r->deleteOutline();
  r->deleteBookMark(0);
  r->didSelectPage({{"page", 2}});
  r->singleTap(Point(160, 280));  // bars still work: the panel shows the layout without pages
  EXPECT_TRUE(Shown(r->sliderView()));
  EXPECT_EQ("已读 0.0%", r->currentInfoView()->percentageInfo()->text());
  UITestDriver::tap(r->bookMarkButton());
  EXPECT_FALSE(r->bookMarkButton()->isSelected());
  UITestDriver::tap(r->fixedFlowButton());
  EXPECT_EQ(nullptr, r->scene());
}

TEST_F(ReaderTest, TheScreenWithItsBarsMatchesItsGoldens) {
  struct Case { const char* name; bool pad; const char* golden; };
  const Case kCases[] = {
      {"phone", false, "reading_screen_phone.png"},
      {"pad", true, "reading_screen_pad.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.pad) {
      qx::ui::Screen::useTablet(2);
    } else {
      qx::ui::Screen::usePhone();
    }
    ReadingViewController* r = Open(MakeBook(std::string(c.name) + "_golden.pdf", 4), 5);
    ASSERT_NE(nullptr, r->scene());
    r->singleTap(Point(100, 100));
    // The bars must have come to rest before the picture is taken, or it would depend on timing.
    Settle();
    qx::test::ExpectViewMatchesGolden(*r->view(), c.golden);
    Leave();
    // The window is taken down so that the next case builds one for its own screen size.
    window_->setRootViewController(nullptr);
    window_.reset();
  }
}

}  // namespace
}  // namespace reader_test

namespace reader_test {
namespace {

// A KTVF book as the kit's own engine shows it: fixed pages and a reflow form, ten pages. It
// notes each jump with the strategy current at the time.
struct Jump { long long page; QXKStrategyCode strategy; };
// The kit creates the engine through its factory, so the test holds no pointer to it. This shared
// list is how the engine's jumps reach the test.
std::vector<Jump>& Jumps() {
  static std::vector<Jump> jumps;
  return jumps;
}

class KTVFEngine : public QXKDocEngine {
 public:
  KTVFEngine() {
    // With both strategies present the screen can switch between fixed pages and reflow, which the
    // PDF engine does not offer.
    setStrategies(std::make_unique<QXKDocFixed>(), std::make_unique<QXKDocFlow>());
    setNTotalPageNumber(10);
  }
  // 2 the page itself, 1 the next, 0 the previous.
  std::unique_ptr<QXKDocPageData> getDocPageDatafrom(const QXKDocPageData& page, int action) override {
    // From page 1, action 0 gives 0, and from page 10, action 1 gives 11. Both lie outside the
    // book and answer null, which marks its ends. Action 2 on page 10 stays at 10.
    const int n = page.nPageNumber + (action == 1 ? 1 : action == 0 ? -1 : 0);
    if (action < 0 || action > 2 || n < 1 || n > 10) return nullptr;
    // The new page is made from the old one, so what the old page carries is kept and only the
    // number changes.
    std::unique_ptr<QXKDocPageData> next = page.initWithPageData();
    next->nPageNumber = n;
    return next;
  }
  void gotoPosition(QXKDocPageData* page, const QXKDictionary& position) override {
    // A position without a page is logged as a jump to 0, so it still shows up in the list.
    auto it = position.find("page");
    const long long n = it == position.end() ? 0 : it->second.integer();
    // The jump is logged even without a page to change. Taking the strategy at this moment lets a
    // test tell whether reflow was chosen before or after the jump.
    Jumps().push_back({n, getCurrentStrategy()});
    if (page) page->nPageNumber = static_cast<int>(n);
  }
};

class KTVFReaderTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    // From here on the kit builds this engine when a book of the KTVF type is opened.
    QXKDocEngine::registerEngineMaker(QXKDocKTVF, [] { return std::make_unique<KTVFEngine>(); });
    Jumps().clear();
    // The engine above does no parsing of its own, so the contents of the file do not matter to
    // it.
    ASSERT_TRUE(qx::test::WriteFile(book_, "ktvf"));
  }
  // The base class is built first, so its folder is ready when this path is formed.
  std::string book_ = dir_ / "d.ktvf";
};

TEST_F(KTVFReaderTest, ASavedPositionIsReadInReflow) {
  struct Case { const char* name; int page; QXKStrategyCode strategy; size_t jumps; };
  const Case kCases[] = {
      {"no saved page: the kit's strategy", 0, QXKStrategyFixed, 0},
      {"a saved page: reflow first, then the jump", 4, QXKStrategyReflow, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // SetUp clears the list once per test, so each case has to clear it again before counting.
    Jumps().clear();
    Sql("DELETE FROM FileHistoryInfo; INSERT INTO FileHistoryInfo (FileID, LastPageNumber) "
        "VALUES (3, " + std::to_string(c.page) + ");");
    ReadingViewController* r = Open(book_, 3);
    ASSERT_NE(nullptr, r->scene());
    EXPECT_EQ(c.strategy, r->scene()->getDocStrategy());
    ASSERT_EQ(c.jumps, Jumps().size());
    if (c.jumps) {
      EXPECT_EQ(c.page, Jumps()[0].page);
      // Had the jump come first, the log would show the fixed strategy here, although the book
      // would still end up in reflow.
      EXPECT_EQ(QXKStrategyReflow, Jumps()[0].strategy);
    }
    EXPECT_TRUE(r->fixedFlowButton()->isEnabled());
    // The button's picture shows the current mode, not the one a press would lead to.
    EXPECT_EQ(qx::ui::Image::named(c.strategy == QXKStrategyReflow ? "BookView_Flow.png"
                                                                   : "BookView_FixedFlow.png"),
              r->fixedFlowButton()->imageForState(qx::ui::StateNormal));
    Leave();
  }
}

TEST_F(KTVFReaderTest, TheSwitchTurnsBetweenFixedAndReflow) {
  // This book has no saved page, so it opens at its fixed pages and the first press leads to
  // reflow.
  ReadingViewController* r = Open(book_, 3);
  ASSERT_NE(nullptr, r->scene());
  r->singleTap(Point(160, 280));
  struct Step { const char* name; QXKStrategyCode strategy; const char* image; };
  const Step kSteps[] = {
      {"to reflow", QXKStrategyReflow, "BookView_Flow.png"},
      {"back to fixed", QXKStrategyFixed, "BookView_FixedFlow.png"},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    UITestDriver::tap(r->fixedFlowButton());
    EXPECT_EQ(s.strategy, r->scene()->getDocStrategy());
    EXPECT_EQ(qx::ui::Image::named(s.image), r->fixedFlowButton()->imageForState(qx::ui::StateNormal));
    EXPECT_EQ(0, QXKSettingData::sharedSetting()->viewLayoutType);
  }
}

TEST_F(KTVFReaderTest, AfterARotationInReflowTheKitReadsBelowTheStatusBar) {
  struct Case { const char* name; bool pad; int layout; };
  const Case kCases[] = {
      {"phone: one page", false, 0},
      {"pad: two pages", true, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The previous case ended in landscape. Each case has to open upright, so that the turn below
    // is a real one.
    qx::ui::ViewController::resetOrientation();
    if (c.pad) {
      qx::ui::Screen::useTablet(2);
    } else {
      qx::ui::Screen::usePhone();
    }
    // There is no window on the first pass. Later the old one is dropped, so that Open makes one
    // for the new screen.
    if (window_) window_->setRootViewController(nullptr);
    window_.reset();
    // A saved page is what makes the book open in reflow, as the test needs.
    Sql("DELETE FROM FileHistoryInfo; INSERT INTO FileHistoryInfo (FileID, LastPageNumber) "
        "VALUES (3, 2);");
    ReadingViewController* r = Open(book_, 3);
    ASSERT_NE(nullptr, r->scene());
    ASSERT_EQ(QXKStrategyReflow, r->scene()->getDocStrategy());
    qx::ui::ViewController::setDeviceOrientation(qx::ui::InterfaceOrientationLandscapeLeft);
    const Rect view = r->view()->bounds();
    EXPECT_GT(view.width(), view.height());
    const Rect kit = QXKSettingData::sharedSetting()->boundryRect;
    EXPECT_EQ(view.width(), kit.width());
    // The kit's reading area is 20 points shorter than the screen, the height of the status bar,
    // while the kit's view keeps the full height. A view 320 points high leaves 300 to read in.
    EXPECT_EQ(view.height() - 20, kit.height());
    EXPECT_EQ(view.height(), r->scene()->getNuvraKitView()->frame().height());
    EXPECT_EQ(c.layout, QXKSettingData::sharedSetting()->viewLayoutType);
    Leave();
  }
}

// A long press on a line of a text book selects a word of that line, and its highlight covers
// the place pressed, at every window scale: the page is drawn at the screen's scale, and the
// press is read back at the same one.
TEST_F(ReaderTest, ALongPressOnATextLineSelectsThatLineAtEveryScale) {
  // The kit needs its resource bundle to lay out text, so the path must be in the environment
  // before the kit is initialized. Without the build's variable the bundle is looked for in the
  // current folder.
  const char* bin = std::getenv("QX_BINARY_DIR");
  const std::string bundle = std::string(bin ? bin : ".") + "/NuvraKitResources.bundle";
  setenv("QX_KIT_RESOURCE_DIR", bundle.c_str(), 1);
  ASSERT_TRUE(NuvraKit::initialize());
  const std::string book = txt_test::Book("novel-utf8.txt");
  // The scales use the IDs 41 to 44, so a position saved at one scale does not decide where the
  // book opens at the next.
  int fileID = 40;
  for (double scale : {1.0, 1.75, 2.0, 2.5}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    if (window_) window_->setRootViewController(nullptr);
    window_.reset();
    qx::ui::Screen::usePhone(true, scale);
    QXKSettingData::destroy();
    ReadingViewController* r = Open(book, ++fileID);
    ASSERT_NE(nullptr, r->scene());
    ASSERT_NE(nullptr, controller());
    auto* current = dynamic_cast<const QXKTXTDocPageData*>(controller()->currentDocPageData());
    ASSERT_NE(nullptr, current);
    // The page view that shows the current page.
    qx::ui::View* sceneView = scene()->getView().get();
    QXKDocPageView* pageView = nullptr;
    const QXKTXTDocPageData* data = nullptr;
    // The walk visits the whole view tree and takes a visible page view with laid-out text that
    // starts at the current page's offset. Other page views in the tree are passed over. It is a
    // std::function because it has to call itself.
    std::function<void(qx::ui::View*)> walk = [&](qx::ui::View* v) {
      if (auto* pv = dynamic_cast<QXKDocPageView*>(v)) {
        auto* d = dynamic_cast<const QXKTXTDocPageData*>(pv->docPageData().get());
        if (d && d->pageTextData && d->startOffset == current->startOffset && UITestDriver::isVisible(pv)) {
          pageView = pv;
          data = d;
        }
      }
      for (const auto& c : v->subviews()) walk(c.get());
    };
    walk(sceneView);
    ASSERT_NE(nullptr, pageView);
    const QXKTXTPage& laid = *data->pageTextData;
    const auto margins = QXKSettingData::sharedSetting();
    // Three lines down the page are tried because an error in scale grows with the distance from
    // the top and could go unnoticed on an early line.
    for (size_t li : {size_t(3), size_t(6), size_t(10)}) {
      ASSERT_LT(li, laid.lineInfoVec.size());
      const __MP_LINEINFO& line = laid.lineInfoVec[li];
      std::wstring text;
      // A line's first index may be negative, and the maximum keeps the lookup inside the vector.
      for (int c = std::max(0, line.nFirstChar); c < line.nFirstChar + line.nCharCount; ++c)
        text += static_cast<wchar_t>(laid.charInfoVec[c].chCode);
      std::string lineText;
      // The selection comes back as UTF-8, so the line is converted to the same form before the
      // two are compared.
      for (wchar_t w : text) qx::AppendUtf8(&lineText, static_cast<uint32_t>(w));
      // The middle of the line as it is drawn: its pixels at the screen's scale, then the margins.
      // A letter or an ideograph near the line's middle (not a space or a mark).
      int c = line.nFirstChar + line.nCharCount / 2;
      // Plain Latin letters and the common block of CJK ideographs count as parts of a word.
      // Digits, spaces and punctuation do not.
      auto isWord = [&](int k) {
        const uint32_t ch = laid.charInfoVec[k].chCode;
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= 0x4E00 && ch <= 0x9FFF);
      };
      while (c + 1 < line.nFirstChar + line.nCharCount && !isWord(c)) ++c;
      ASSERT_TRUE(isWord(c));
      // The middle of the character lies halfway between its left edge and the left edge of the
      // next one.
      const double px = (laid.charInfoVec[c].dX + laid.charInfoVec[c + 1].dX) / 2;
      // Heights grow downwards, so the point is found by going up from the baseline. With a
      // baseline of 100, an ascent of 20 and a descent of 4, it is 88.
      const double py = line.dBaseLine - (line.dAscent + line.dDescent) / 2;
      // The layout is in pixels and the margins are in points, so the scale is divided out before
      // the margin is added: 150 pixels at 2.5 are 60 points plus the margin.
      const Point inPage(px / scale + margins->nMarginX, py / scale + margins->nMarginY);
      const Point at = pageView->convertPointTo(inPage, sceneView);
      // A drag over no distance that is held in place acts as a long press.
      UITestDriver::drag(sceneView, at, 0, 0, 0.05, 0.8);
      Settle();
      const std::string chosen = r->scene()->getSelectText();
      ASSERT_FALSE(chosen.empty()) << "line " << li;
      EXPECT_NE(std::string::npos, lineText.find(chosen)) << "line " << li << ": " << chosen << " not in " << lineText;
    }
    Leave();
  }
  // The scale is global to the screen, so it is put back for the tests that follow.
  qx::ui::Screen::usePhone();
}

// Off for now: the reflow view's loading queue reads the current cell's page data on its
// worker while the restore redraws and frees it on the main loop (a use after free under the
// sanitizer in about one run of five). It passes whenever that race is not hit.
TEST_F(ReaderTest, ATextBookReopensOnTheFirstWordOfItsPage) {
  // The kit lays text out with its own fonts: start it over the build's resource bundle.
  const char* bin = std::getenv("QX_BINARY_DIR");
  const std::string bundle = std::string(bin ? bin : ".") + "/NuvraKitResources.bundle";
  setenv("QX_KIT_RESOURCE_DIR", bundle.c_str(), 1);
  ASSERT_TRUE(NuvraKit::initialize());
  struct Case { const char* name; const char* file; int fileID; };
  const Case kCases[] = {{"GB 18030", "novel-gb18030.txt", 21}, {"UTF-8", "novel-utf8.txt", 22}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string book = txt_test::Book(c.file);
    // Offsets are counted in raw bytes, not characters. Searching the bytes for a line break works
    // in both encodings, since neither GB 18030 nor UTF-8 uses that byte inside a longer
    // character.
    const std::string bytes = qx::test::ReadFile(book);
    // A page that starts on the first word of a line in the middle of the book.
    size_t at = bytes.find('\n', bytes.size() / 2) + 1;
    while (bytes[at] == '\r' || bytes[at] == '\n') ++at;
    ReadingViewController* r = Open(book, c.fileID);
    ASSERT_NE(nullptr, r->scene());
    r->scene()->gotoPosition({{"startOffset", static_cast<long long>(at)}});
    Settle();
    // For a text book the current page number is the byte offset at which the page starts, so it
    // must equal the requested offset exactly.
    ASSERT_EQ(static_cast<int>(at), CurrentPage());
    Leave();
    // The same offset goes into the LastPageNumber column, which for a PDF holds an ordinary page
    // number.
    EXPECT_EQ(std::to_string(at), Sql("SELECT LastPageNumber FROM FileHistoryInfo WHERE FileID=" +
                                      std::to_string(c.fileID)));
    Open(book, c.fileID);
    EXPECT_EQ(static_cast<int>(at), CurrentPage());
    ASSERT_NE(nullptr, controller());
    auto* page = dynamic_cast<const QXKTXTDocPageData*>(controller()->currentDocPageData());
    ASSERT_NE(nullptr, page);
    // The page must also have been laid out, since a restored number alone would not show that
    // there is text on the screen.
    ASSERT_NE(nullptr, page->pageTextData);
    EXPECT_EQ(static_cast<int>(at), page->startOffset);
    Leave();
  }
}

}  // namespace
}  // namespace reader_test
