// The chat bubble cell on a phone screen: frames by kind and side, the time stamp, the sender's
// name in rooms, sending state, gestures, where a picture may come from, the time texts, and
// the goldens of both sides of the four kinds.
#include "iphone/Interaction/interact/SingleChat/FaceView/BubbleCell/QXChatMessageCell.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "iphone/Classes/Common/FaceView/MessageView.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/interact/SingleChat/FaceView/BubbleCell/QXChatTimeText.h"
#include "libs/tools/qxpath.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Interaction/chatstore_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Builds single chat bubbles from stored messages and checks how they look and react. A Spec
// describes a message, Message() writes it to the store with its attachment, and Cell() makes a
// cell of it, whose frames, views, gestures and rendered pictures the tests then read. Most tests
// are tables of such specs, so one row is one kind of bubble on one side. The time texts are
// tested apart from the cell, by calling their function with a fixed present.
class ChatCellTest : public qx::chatstore::test::ChatStoreTest {
 protected:
  void SetUp() override {
    ChatStoreTest::SetUp();
    UseVirtualTime();
    Screen::reset();
    Device::reset();
    SignIn("hal");
  }
  struct Spec {
    // Lets the tables write a message as a short positional list: room, own, type, content, sent,
    // vertical, time. What is left out gives a sent text from someone else in a one-to-one chat.
    Spec(bool r = false, bool o = false, int t = 0, std::string c = "", int st = 1,
         bool v = false, bool tm = false)
        : room(r), own(o), type(t), content(std::move(c)), sent(st), vertical(v), time(tm) {}
    bool room = false;
    bool own = false;
    // 0 is text, 10 a course card, 11 a picture and 12 a question card. Message() adds an
    // attachment for the last three.
    int type = 0;
    std::string content;
    // 1 is sent, 0 is being sent and -1 has failed.
    int sent = 1;
    bool vertical = false;
    bool time = false;
    std::string thumb;
  };
  // Returns the base type because room and one-to-one messages are different entities. A caller
  // that needs the room's own setters may cast down, provided the spec had room set.
  qx::store::Object* Message(const Spec& s) {
    QXImageMessageItem* pic = nullptr;
    if (s.type == 11) {
      pic = Ctx()->Insert<QXImageMessageItem>();
      pic->setIsVertical(s.vertical ? 1 : 0);
      pic->setThumb_url(s.thumb);
    }
    // Generic, because the two message entities offer the same setters but are filled through
    // their own types. The picture is made beforehand and attached here.
    auto fill = [&](auto* m) {
      m->setType(s.type);
      m->setIsFromMe(s.own);
      m->setContent(s.content);
      m->setSent(s.sent);
      m->setIsShowSendTime(s.time);
      // One minute before the present, so the stamp's text follows the clock. Tests that compare
      // pictures therefore leave the stamp off.
      m->setSendTime(static_cast<double>(qx::Clock::WallSeconds()) - 60);
      m->setFromName("Cy");
      if (pic) m->setImageMessage(pic);
      if (s.type == 10) {
        auto* c = Ctx()->Insert<QXCourseMessageItem>();
        c->setTitle("课程标题");
        c->setDesc("一门好课程的介绍");
        m->setCoursemessage(c);
      } else if (s.type == 12) {
        auto* q = Ctx()->Insert<QXQaMessageItem>();
        q->setName("小明");
        q->setQuestion("这道题怎么做?");
        m->setQamessage(q);
      }
    };
    if (s.room) {
      auto* m = Ctx()->Insert<QXGroupMessageItem>();
      fill(m);
      return m;
    }
    auto* m = Ctx()->Insert<QXMessageItem>();
    fill(m);
    return m;
  }
  // Gives the item to the constructor and then to setMessageItem(), so that the tests look at a
  // cell that has been through both steps.
  static std::shared_ptr<QXChatMessageCell> Cell(qx::store::Object* m) {
    auto c = View::make<QXChatMessageCell>(TableViewCellStyle::Default, "", m);
    c->setMessageItem(m);
    return c;
  }
};

TEST_F(ChatCellTest, FramesFollowKindAndSide) {
  std::string wide(30, 'a');  // two lines
  struct Case { const char* name; Spec spec; Rect bubble; Rect inner; double iconX; double height; };
  // The height of a text line is measured, not written down, so the text rows of the table follow
  // the font. The 30 letters above wrap into two such lines within the text width of 200.
  const double lh = Font::systemFont(22).sizeOf(":-D").height;
  // Own bubbles end at x 265, next to the icon at 270: 151 + 114, 111 + 154 and 50 + 215 all give
  // 265. Others' start at 55, right of the icon, except for the question card. A picture's bubble
  // is 10 wider and 4 higher than the picture. The cell ends 15 below a picture or text, as in 15
  // + 134 + 15 = 164, and 25 below a card, as in 15 + 100 + 25 = 140. A room's name line adds 15,
  // which makes 179 of 164.
  const Case kCases[] = {
      {"own vertical picture", {false, true, 11, "", 1, true}, Rect(151, 15, 114, 134),
       Rect(2, 2, 104, 130), 270, 164},
      {"own flat picture", {false, true, 11, "", 1, false}, Rect(111, 15, 154, 94),
       Rect(2, 2, 144, 90), 270, 124},
      {"other's vertical picture in a room", {true, false, 11, "", 1, true},
       Rect(55, 30, 114, 134), Rect(8, 2, 104, 130), 10, 179},
      {"other's flat picture", {false, false, 11, "", 1, false}, Rect(55, 15, 154, 94),
       Rect(8, 2, 144, 90), 10, 124},
      {"own wrapped text", {false, true, 0, wide}, Rect(50, 15, 215, 2 * lh + 10),
       Rect(5, 5, 200, 2 * lh), 270, 40 + 2 * lh},
      {"own course card", {false, true, 10}, Rect(50, 15, 215, 100), Rect(10, 10, 195, 80), 270, 140},
      {"other's course card", {false, false, 10}, Rect(55, 15, 215, 100), Rect(15, 10, 195, 80), 10, 140},
      {"other's question card stays at 50", {false, false, 12}, Rect(50, 15, 215, 100),
       Rect(10, 10, 195, 80), 10, 140},
      {"time stamp moves all down by 40", {false, true, 10, "", 1, false, true},
       Rect(50, 55, 215, 100), Rect(10, 10, 195, 80), 270, 180},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::store::Object* m = Message(c.spec);
    auto cell = Cell(m);
    EXPECT_EQ(c.bubble, cell->messageBtn()->frame());
    // A bubble holds a picture, a card or a text. Taking whichever is there lets one table check
    // all three kinds.
    View* inner = cell->pImageView() ? static_cast<View*>(cell->pImageView())
                  : cell->shareView() ? cell->shareView()
                                      : static_cast<View*>(cell->messageLbl());
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(c.inner, inner->frame());
    EXPECT_EQ(c.iconX, cell->iconImgView()->frame().x());
    EXPECT_EQ(40, cell->iconImgView()->frame().width());
    EXPECT_NEAR(c.height, cell->getCellHeight(m), 1e-9);
  }
}

TEST_F(ChatCellTest, OwnOneLineTextEndsAt265AndRoomNamesSitAbove) {
  for (const char* text : {"a", "你好[微笑]", "hello there"}) {
    SCOPED_TRACE(text);
    auto cell = Cell(Message({false, true, 0, text}));
    // The right edge stays put and the left one moves with the text: the bubble is 15 wider than
    // its content, so a content of 200 gives a width of 215 and a left edge at 50.
    EXPECT_EQ(265, cell->messageBtn()->frame().maxX());
    EXPECT_EQ(cell->bubbleSize().width + 15, cell->messageBtn()->frame().width());
  }
  auto cell = Cell(Message({true, false, 11, "", 1, true}));
  ASSERT_NE(nullptr, cell->groupTitleLabel());
  // The name takes y 10 to 25 and so ends above the bubble, which in a room starts at 30.
  EXPECT_EQ(Rect(55, 10, 200, 15), cell->groupTitleLabel()->frame());
  EXPECT_EQ("Cy:", cell->groupTitleLabel()->text());
  // For the user's own message the label is not made at all, which is more than being hidden.
  EXPECT_EQ(nullptr, Cell(Message({true, true, 0, "x"}))->groupTitleLabel()) << "own room message";
}

// A nickname the room does not vouch for may read like a JID; it never looks like one the
// room vouched for.
TEST_F(ChatCellTest, AnUnvouchedNicknameIsDrawnApartFromAVouchedJid) {
  // An empty fromJid stands for a sender the room does not vouch for. The name falls back to the
  // nickname then, so both messages below carry the same from-name and nickname; what differs is
  // fromJID, and the cell has to draw the two apart by that.
  auto room = [&](const char* fromJid, const char* nick) {
    auto* m = static_cast<QXGroupMessageItem*>(Message({true, false, 0, "hi"}));
    m->setFromJID(fromJid);
    m->setNickName(nick);
    m->setFromName(*fromJid ? fromJid : nick);
    return Cell(m);
  };
  auto vouched = room("lin@localhost", "lin@localhost");
  auto unvouched = room("", "lin@localhost");
  ASSERT_NE(nullptr, vouched->groupTitleLabel());
  ASSERT_NE(nullptr, unvouched->groupTitleLabel());
  EXPECT_EQ("lin@localhost:", vouched->groupTitleLabel()->text());
  EXPECT_NE(vouched->groupTitleLabel()->text(), unvouched->groupTitleLabel()->text());
  // The nickname is still readable inside the changed text; it is marked, not replaced.
  EXPECT_NE(std::string::npos, unvouched->groupTitleLabel()->text().find("lin@localhost"));
  EXPECT_FALSE(vouched->groupTitleLabel()->textColor() == unvouched->groupTitleLabel()->textColor());
}

TEST_F(ChatCellTest, TimeStampIsCentredAbove) {
  auto cell = Cell(Message({false, false, 0, "hi", 1, false, true}));
  EXPECT_FALSE(cell->timeLabel()->isHidden());
  // Half of the 320 points of the phone screen's width.
  EXPECT_EQ(160, cell->timeLabel()->frame().midX());
  EXPECT_EQ(15, cell->timeLabel()->frame().y());
  // The label exists without a stamp too, so it is tested for being hidden, not for being null.
  EXPECT_TRUE(Cell(Message({false, false, 0, "hi"}))->timeLabel()->isHidden());
}

TEST_F(ChatCellTest, SendingStateShowsBesideTheBubble) {
  struct Case { const char* name; Spec spec; bool spinner; bool resend; bool veil; };
  const Case kCases[] = {
      {"failed text", {false, true, 0, "hi", -1}, false, true, false},
      {"text being sent", {false, true, 0, "hi", 0}, true, false, false},
      {"sent text", {false, true, 0, "hi", 1}, false, false, false},
      {"picture being sent", {false, true, 11, "", 0}, true, false, true},
      {"sent picture, built again", {false, true, 11, "", 1}, false, false, false},
      {"other's text never shows a state", {false, false, 0, "hi", -1}, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell(Message(c.spec));
    Rect b = cell->messageBtn()->frame();
    // Spinner and resend button share one place, 20 left of the bubble at half its height. For an
    // own flat picture at (111, 15), 154 by 94, that is (91, 62).
    Point beside(b.x() - 20, b.midY());
    // A spinner that was not made and one that stands still both count as no spinner. The resend
    // button and the veil below are read in the same way.
    EXPECT_EQ(c.spinner, cell->indicatorView() && cell->indicatorView()->isAnimating());
    if (c.spinner) {
      EXPECT_EQ(beside, cell->indicatorView()->center());
    }
    EXPECT_EQ(c.resend, cell->afreshButton() && !cell->afreshButton()->isHidden());
    if (c.resend) {
      EXPECT_EQ(beside, cell->afreshButton()->center());
    }
    EXPECT_EQ(c.veil, cell->shadowView() && !cell->shadowView()->isHidden());
    if (c.veil) {
      // The veil covers the picture exactly. It is compared with the picture's bounds, not its
      // frame, because it is placed in the picture's own coordinates.
      EXPECT_EQ(cell->pImageView()->bounds(), cell->shadowView()->frame());
    }
  }
}

TEST_F(ChatCellTest, TapsAndLongPressesAreReported) {
  // Records what the cell reports. The pressed state is read inside the callback, since it tells a
  // tap (0) from a long press (1) and the next gesture may change it.
  struct Heard : QXChatMessageCellDelegate {
    std::vector<std::pair<int, int>> bubble;  // (index, pressed state)
    std::vector<int> icon;
    void didSelectedAtIndex(QXChatMessageCell& c, int i) override { bubble.push_back({i, c.pressedState()}); }
    void didSelectedIconAtIndex(QXChatMessageCell&, int i) override { icon.push_back(i); }
  } heard;
  auto window = View::make<Window>();
  window->makeKeyAndVisible();
  auto cell = Cell(Message({false, false, 0, "hello"}));
  cell->setFrame(Rect(0, 0, 320, 80));
  window->addSubview(cell);
  cell->setCellDelegate(&heard);
  // The index the delegate hears is the tag of the view that was touched, so two different tags
  // show which view the report came from.
  cell->messageBtn()->setTag(7);
  cell->iconImgView()->setTag(9);

  UITestDriver::tap(cell->messageBtn());
  UITestDriver::longPress(cell->messageBtn(), 2.5);
  UITestDriver::tap(cell->iconImgView());
  EXPECT_EQ((std::vector<std::pair<int, int>>{{7, 0}, {7, 1}}), heard.bubble);
  EXPECT_EQ(std::vector<int>{9}, heard.icon);
  UITestDriver::longPress(cell->messageBtn(), 1.0);  // too short for a long press
  // Still one long press, the one of 2.5 seconds. Only state 1 is counted, so it does not matter
  // here whether the short press is reported as a tap.
  EXPECT_EQ(2u, std::count_if(heard.bubble.begin(), heard.bubble.end(),
                              [](auto& p) { return p.second == 1; }) + 1);
  cell->setCellDelegate(nullptr);
  cell->removeFromSuperview();
}

TEST_F(ChatCellTest, APictureFileComesOnlyFromOwnMessagesInTheCaches) {
  std::string caches = QXPath(QXPath::PATH_CACHES).String().Utf8();
  std::string inside = caches + "/own.png";
  ImagePtr sample = Image::named("001");
  ASSERT_TRUE(sample && sample->writePng(inside));
  qx::test::TempDir outsideDir;
  std::string outside = outsideDir / "elsewhere.png";
  // The file outside is the same good picture as the one inside, so if it is refused, the reason
  // can only be where it lies.
  ASSERT_TRUE(sample->writePng(outside));
  ImagePtr error = Image::named("interact_sendimage_error");
  ImagePtr placeholder = Image::named("interact_sendimage_default");

  struct Case { const char* name; bool own; std::string content; int expect; };  // 0 file, 1 error, 2 default
  // The climbing path begins with the caches directory, so comparing the start of the text would
  // not be enough to tell that it leads elsewhere. The last case names the very file that the
  // first one shows: in a received message the content is not taken as a path, and the default
  // picture appears.
  const Case kCases[] = {
      {"own file in the caches", true, inside, 0},
      {"own file elsewhere", true, outside, 1},
      {"own path climbing out", true, caches + "/../../etc/passwd", 1},
      {"received text naming a file", false, inside, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell(Message({false, c.own, 11, c.content, 1}));
    ImagePtr shown = cell->pImageView()->image();
    ASSERT_TRUE(shown);
    if (c.expect == 0) {
      EXPECT_TRUE(shown != error && shown != placeholder);
    }
    if (c.expect == 1) {
      EXPECT_EQ(error, shown);
    }
    if (c.expect == 2) {
      EXPECT_EQ(placeholder, shown);
    }
  }
  ::unlink(inside.c_str());
}

TEST_F(ChatCellTest, TimeTextsByAge) {
  // A Wednesday noon, local time.
  std::tm tm{};
  // Months count from 0, so 11 is December. The -1 leaves it to mktime to find out whether summer
  // time applies.
  tm.tm_year = 2026 - 1900; tm.tm_mon = 11; tm.tm_mday = 16; tm.tm_hour = 12; tm.tm_isdst = -1;
  double now = static_cast<double>(std::mktime(&tm));
  const double h = 3600;
  struct Case { const char* name; double when; const char* text; };
  // With the present at 2026-12-16 12:00, 20 hours back is the 15th at 16:00 and reads as
  // yesterday, while 26 hours back is also the 15th, at 10:00, but reads as a weekday: "昨天" needs
  // less than a day's distance as well. Dates within the year drop the year; others have it, with
  // no leading zero in the month, as in 2028-1-20. The date forms end in a space, which is part of
  // the expected text.
  const Case kCases[] = {
      {"this morning", now - 3 * h, "09:00"},
      {"yesterday within a day", now - 20 * h, "昨天 16:00"},
      {"yesterday morning, over a day ago", now - 26 * h, "星期二 10:00"},
      {"five days ago", now - 5 * 24 * h, "星期五 12:00"},
      {"this year", now - 30 * 24 * h, "11-16 12:00 "},
      {"last year", now - 400 * 24 * h, "2025-11-11 12:00 "},
      // Clocks differ: a moment later today still reads as today; a later day never does.
      {"later today", now + 3 * h, "15:00"},
      {"tomorrow", now + 24 * h, "12-17 12:00 "},
      {"a later year", now + 400 * 24 * h, "2028-1-20 12:00 "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, qx::chat::ChatTimeText(c.when, now));
  }
}

// The text keeps clear of the bubble's drawn edge on both sides, tail side included: the
// bubble pictures put their body's edge where the caps leave the text room.
TEST_F(ChatCellTest, TextKeepsClearOfTheBubblesEdge) {
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "own" : "other's");
    auto cell = Cell(Message({false, own, 0, "hello 你好"}));
    Button* bubble = cell->messageBtn();
    const Rect text = cell->messageLbl()->frame();
    // Rendered at scale 2, so a point in the bubble is two pixels in the picture. The text's frame
    // is in the bubble's coordinates too, which makes the two comparable.
    ImagePtr img = RenderView(*bubble, 2);
    ASSERT_TRUE(img);
    // The body's left and right edges along a row of the text below the tail, in pixels.
    const int row = static_cast<int>((text.maxY() - 3) * 2);
    int left = -1, right = -1;
    // Finds the outermost pixels that are more than half opaque. What lies between them, the text
    // included, does not matter.
    for (int x = 0; x < img->pixelWidth(); ++x)
      if (img->pixelAt(x, row).a() > 0.5) {
        if (left < 0) left = x;
        right = x;
      }
    ASSERT_GE(left, 0);
    EXPECT_GE(text.x() - left / 2.0, 4) << "room on the left";
    // One is added because right is the index of the last opaque pixel and its far edge is one
    // further: index 99 ends at 50 points.
    EXPECT_GE((right + 1) / 2.0 - text.maxX(), 4) << "room on the right";
  }
}

TEST_F(ChatCellTest, BubblesMatchTheirGoldens) {
  struct Case { const char* file; Spec spec; };
  // The rows also cover states: the own picture is still being sent, the own course card has
  // failed, and two of the others' bubbles are in a room, so they carry the sender's name. None
  // shows the time stamp, whose text would change with the clock.
  const Case kCases[] = {
      {"chat_bubble_text_own.png", {false, true, 0, "你好[微笑]hello"}},
      {"chat_bubble_text_other.png", {true, false, 0, "[撇嘴]在吗"}},
      {"chat_bubble_picture_own.png", {false, true, 11, "", 0, true}},
      {"chat_bubble_picture_other.png", {false, false, 11, "", 1, false}},
      {"chat_bubble_course_own.png", {false, true, 10, "", -1}},
      {"chat_bubble_course_other.png", {false, false, 10}},
      {"chat_bubble_question_own.png", {false, true, 12}},
      {"chat_bubble_question_other.png", {true, false, 12}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    qx::store::Object* m = Message(c.spec);
    auto cell = Cell(m);
    // The height comes from the cell itself, so a change in its layout rules changes the picture's
    // size as well as its content.
    cell->setFrame(Rect(0, 0, 320, cell->getCellHeight(m)));
    cell->setBackgroundColor(Color::whiteColor());
    ImagePtr img = RenderView(*cell, 2);
    ASSERT_TRUE(img);
    qx::ui::test::ExpectMatchesGolden(*img, c.file);
  }
}

}  // namespace
