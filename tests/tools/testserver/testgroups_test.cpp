// The room commands over the loopback server, read back as the client's records would be: a
// room made by 810 is listed and detailed, leaving and dissolving take it off the list, the
// management form renames it, and a maker that fails makes the create fail.
#include "tools/testserver/testgroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/httpsend.h"

namespace qx::test {
namespace {

// A GET, or a multipart POST of one text field, as QXSession sends them.
std::string Send(const TestServer& server, const std::string& query, const char* field = nullptr,
                 const std::string& value = "") {
  // The query is pasted in as it is, so callers must percent-encode names in it, while value
  // travels in the multipart body and needs no encoding. A null field makes the request a GET.
  return HttpSend(server.Url("/mlearn/api?sid=s1&" + query + "&ver=216"), nullptr, field, value);
}

bool Has(const std::string& reply, const std::string& text) { return reply.find(text) != std::string::npos; }

// The groups answer through the server's responder, and the server is declared last so that it is
// destroyed first, before the groups it asks. made_ and refuse_ come before groups_ because the
// maker given to it uses them.
class TestGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The starting list holds one room, dg-1, with isOccupant 1: the user is a member of it but
    // not its owner, and the dissolve case below depends on that.
    ASSERT_TRUE(groups_.AddFromReply(
        "<root no='800' errno='0'><item id='dg-1' jid='study@conference.localhost' name='学习交流群' "
        "desc='d' JoinType='1' userCount='2' orginator='林老师' isOccupant='1'/></root>"));
    server_.SetResponder(groups_.AsResponder());
    ASSERT_TRUE(server_.Start()) << server_.LastError();
  }
  // The rooms the maker was asked for, in order, including those it refused.
  std::vector<TestGroups::Room> made_;
  // While this is true the maker reports failure, as a chat server that can't make the room would.
  bool refuse_ = false;
  TestGroups groups_{"conference.localhost", "演示 用户", "10001", [this](const TestGroups::Room& r) {
                       made_.push_back(r);
                       return !refuse_;
                     }};
  TestServer server_;
};

TEST_F(TestGroupsTest, ANewRoomIsMadeOnTheChatServerAndListed) {
  // The name is the percent-encoded form of "读书 & Co". The encoded ampersand has to stay part of
  // the name and not start a new parameter.
  const std::string created = Send(server_, "no=810&flag=1&name=%E8%AF%BB%E4%B9%A6%20%26%20Co", "desc", "每周一本");
  ASSERT_TRUE(Has(created, "errno=\"0\"")) << created;
  ASSERT_EQ(1u, made_.size());
  EXPECT_EQ("读书 & Co", made_[0].name);
  EXPECT_EQ("每周一本", made_[0].desc);
  // The join type is the flag parameter of the create.
  EXPECT_EQ(1, made_[0].joinType);
  EXPECT_EQ(made_[0].id + "@conference.localhost", made_[0].jid);
  const std::string mine = Send(server_, "no=800");
  EXPECT_TRUE(Has(mine, "name=\"学习交流群\"")) << mine;
  // In the XML reply the ampersand must be escaped, while the record above holds it plain.
  EXPECT_TRUE(Has(mine, "name=\"读书 &amp; Co\"")) << mine;
  // A creator gets 5 where the seeded member has 1.
  EXPECT_TRUE(Has(mine, "isOccupant=\"5\"")) << "the creator owns it: " << mine;
  const std::string detail = Send(server_, "no=801&id=" + made_[0].id);
  EXPECT_TRUE(Has(detail, "jid=\"" + made_[0].jid + "\"")) << detail;
  // The search key is the first character of the room's name, so part of a name is enough to find
  // it.
  EXPECT_TRUE(Has(Send(server_, "no=820&key=%E8%AF%BB"), made_[0].id));
}

TEST_F(TestGroupsTest, CommandsChangeTheList) {
  struct Case {
    const char* name;
    std::string query;
    const char* field;
    std::string value;
    const char* reply;    // in the command's answer
    const char* listed;   // in 800 afterwards ("" none)
    const char* missing;  // not in 800 afterwards ("" none)
  };
  // The rows are steps of one story on a shared list, so their order matters. Renaming comes
  // first, and the details of the room after leaving it still show the new name: leaving takes it
  // off the list but doesn't forget it. Joining then brings it back, and the failing rows after
  // that must leave dg-1 listed.
  const Case kCases[] = {
      {"rename", "no=830", "content", "<group type=\"7\" id=\"dg-1\">读书角</group>", "errno=\"0\"",
       "name=\"读书角\"", "学习交流群"},
      {"leave", "no=813&id=dg-1", nullptr, "", "errno=\"0\"", "", "dg-1"},
      {"details of a room left", "no=801&id=dg-1", nullptr, "", "name=\"读书角\"", "", "dg-1"},
      {"join it again", "no=811&id=dg-1", nullptr, "", "errno=\"0\"", "dg-1", ""},
      {"dissolve without owning", "no=814&id=dg-1", nullptr, "", "errno=\"-1\"", "dg-1", ""},
      {"an unknown room", "no=801&id=nope", nullptr, "", "errno=\"-26\"", "dg-1", ""},
      {"a form that is no group", "no=830", "content", "<x/>", "errno=\"-1\"", "dg-1", ""},
      {"a create without a name", "no=810&flag=1&name=", "desc", "d", "errno=\"-1\"", "dg-1", "tg-"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string reply = Send(server_, c.query, c.field, c.value);
    EXPECT_TRUE(Has(reply, c.reply)) << reply;
    const std::string mine = Send(server_, "no=800");
    // An empty string means there is nothing to check on that side.
    if (*c.listed) EXPECT_TRUE(Has(mine, c.listed)) << mine;
    if (*c.missing) EXPECT_FALSE(Has(mine, c.missing)) << mine;
  }
  // The create without a name was turned down before the maker was asked.
  EXPECT_TRUE(made_.empty());
}

TEST_F(TestGroupsTest, AFailedMakerFailsTheCreateAndKeepsNoRoom) {
  refuse_ = true;
  EXPECT_TRUE(Has(Send(server_, "no=810&flag=2&name=x", "desc", "d"), "errno=\"-1\""));
  // The maker was called once and refused. Its record stays in made_, although no room is kept in
  // the list.
  EXPECT_EQ(1u, made_.size());
  EXPECT_FALSE(Has(Send(server_, "no=800"), "tg-"));
  // Owned rooms can be dissolved.
  refuse_ = false;
  ASSERT_TRUE(Has(Send(server_, "no=810&flag=2&name=y", "desc", "d"), "errno=\"0\""));
  // The refused attempt is still the first record, so the room that was really made is the last
  // one.
  const std::string id = made_.back().id;
  EXPECT_TRUE(Has(Send(server_, "no=814&id=" + id), "errno=\"0\""));
  EXPECT_FALSE(Has(Send(server_, "no=800"), id));
  // A command that isn't about rooms is passed on to the server's usual answers, which have
  // nothing for 900.
  EXPECT_FALSE(Has(Send(server_, "no=900"), "errno")) << "other commands are not the rooms'";
}

}  // namespace
}  // namespace qx::test
