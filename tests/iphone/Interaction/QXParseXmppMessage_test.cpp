// Received share and picture elements read back into parts: equal to what was sent, the
// vertical flag's reading rule, and empty parts for missing elements.
#include "iphone/Interaction/QXParseXmppMessage.h"

#include "iphone/Interaction/QXMsgPackageUtils.h"

#include <gtest/gtest.h>

#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/QXParseXmppMessage.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcourseinfo.h"
#include "platform/foundation/clock.h"
#include "tests/iphone/Interaction/shareditem_testutil.h"

namespace qx::chatstore::test {
namespace {

using ParseXmppMessage = SharedItemTest;

// The whole path is run: builder, packageXmppMessage, MessageXml, ParseStanzas and the part
// parser. The result is compared with the stored part, so an attribute renamed on only one side,
// writer or reader, fails here.
TEST_F(ParseXmppMessage, ReceivedElementsReadBackIntoEqualParts) {
  Me();
  TClassItem course = Course();
  TQAItem question = Question("Bob B");
  auto* share = static_cast<QXMessageItem*>(QXMsgPackageUtils::packageMessageWithCourse(&course, 0, "B", "b@x"));
  auto* qa = static_cast<QXMessageItem*>(QXMsgPackageUtils::packageMessageWithQa(&question, 0, "B", "b@x"));
  // Through the wire's own reader: the stanza as text, parsed back.
  auto roundTrip = [](const qx::xmpp::Message& m) {
    std::vector<qx::xmpp::Message> got;
    std::vector<qx::xmpp::Presence> presences;
    EXPECT_TRUE(qx::xmpp::ParseStanzas(qx::xmpp::MessageXml(m), &got, &presences));
    // The lambda returns a value, so it cannot use ASSERT, which needs a void function. With
    // nothing parsed it returns a default message, and the comparisons fail instead of got[0]
    // reading past an empty vector.
    return got.empty() ? qx::xmpp::Message() : got[0];
  };
  QXCourseMessageItem* c = QXParseXmppMessage::parseXmppMessageToCourse(roundTrip(QXMsgPackageUtils::packageXmppMessage(share)));
  ASSERT_NE(c, nullptr);
  // The part still attached to the stored message is the reference. Its title contains & and <, so
  // escaping and unescaping have to cancel out.
  const QXCourseMessageItem* o = share->coursemessage();
  EXPECT_EQ(c->title(), o->title());
  EXPECT_EQ(c->desc(), o->desc());
  EXPECT_EQ(c->model(), o->model());
  EXPECT_EQ(c->icon(), o->icon());
  EXPECT_EQ(c->sID(), o->sID());
  EXPECT_EQ(c->flag(), o->flag());
  QXQaMessageItem* q = QXParseXmppMessage::parseXmppMessageToQa(roundTrip(QXMsgPackageUtils::packageXmppMessage(qa)));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->name(), "Bob B");
  // Text outside ASCII has to come through the XML unchanged.
  EXPECT_EQ(q->question(), "为什么?");
  EXPECT_EQ(q->image(), "http://h/q_s.png");
  EXPECT_EQ(q->sID(), "q-7");
}

// Reading is more lenient than writing: "true", "1", "Yes" and "7" count as vertical, while "0",
// "false", "no", an empty value and a missing attribute do not.
TEST_F(ParseXmppMessage, VerticalReadsByItsRule) {
  struct Case { const char* name; const char* attr; bool vertical; };
  const Case kCases[] = {
      {"true", "vertical='true'", true}, {"1", "vertical='1'", true}, {"0", "vertical='0'", false},
      {"false", "vertical='false'", false}, {"none", "", false}, {"Yes", "vertical='Yes'", true},
      {"7", "vertical='7'", true}, {"no", "vertical='no'", false}, {"empty", "vertical=''", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Written by hand, since the builders' "1" and "0" would not cover a missing, empty or oddly
    // spelled attribute. In the "none" row attr is empty and just a space is left.
    std::string xml = std::string("<message type='chat' id='i'><imageitem xmlns='xmpp:tolvane:image' ") +
                      c.attr + " url='u' thumb_url='t'/></message>";
    std::vector<qx::xmpp::Message> got;
    std::vector<qx::xmpp::Presence> presences;
    ASSERT_TRUE(qx::xmpp::ParseStanzas(xml, &got, &presences));
    ASSERT_EQ(got.size(), 1u);
    QXImageMessageItem* p = QXParseXmppMessage::parseXmppMessageToImage(got[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->isVertical(), c.vertical ? 1 : 0);
    // The urls are checked in each row, so no value of the flag may cost the other attributes.
    EXPECT_EQ(p->url(), "u");
    EXPECT_EQ(p->thumb_url(), "t");
  }
}

// The parsers return a part even when their element is missing. Callers therefore can't use null
// to tell whether a stanza carried a share; they have to look at a field such as the title or the
// url.
TEST_F(ParseXmppMessage, MissingElementsGiveEmptyParts) {
  struct Case { const char* name; const char* xml; };
  const Case kCases[] = {
      {"no elements", "<message type='chat'><body>x</body></message>"},
      {"wrong namespace", "<message><browseitem xmlns='other' title='t'/><qaitem question='q'/>"
                          "<imageitem xmlns='x' url='u'/></message>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<qx::xmpp::Message> got;
    std::vector<qx::xmpp::Presence> presences;
    ASSERT_TRUE(qx::xmpp::ParseStanzas(c.xml, &got, &presences));
    ASSERT_EQ(got.size(), 1u);
    QXCourseMessageItem* course = QXParseXmppMessage::parseXmppMessageToCourse(got[0]);
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->title(), "");
    QXQaMessageItem* qa = QXParseXmppMessage::parseXmppMessageToQa(got[0]);
    ASSERT_NE(qa, nullptr);
    EXPECT_EQ(qa->question(), "");
    QXImageMessageItem* image = QXParseXmppMessage::parseXmppMessageToImage(got[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->url(), "");
    // The flag reads as 0 even with no element to take it from.
    EXPECT_EQ(image->isVertical(), 0);
  }
}

}  // namespace
}  // namespace qx::chatstore::test
