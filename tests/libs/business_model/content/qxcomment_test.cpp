// Comments and replies against the loopback server: pages, nested replies copied deeply,
// likes, multipart posts, and exactly one listener call per reply, to the right listener.
#include "libs/business_model/content/qxcomment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/libs/business_model/content/qxtraintest.h"

namespace {

using traintest::Listeners;

// One recorder serves as every listener. It notes each call as text, such as "update:0" or
// "rating:12/0", so comparing the list checks which listener was called, with what, and how often.
class CommentTest : public bmtest::ServerTest {
 protected:
  // A refused request fails at once without waiting. n is the total number of calls since the list
  // was last cleared, not the number of new ones, which is why it rises from request to request.
  bool Done(bool sent, size_t n = 1) { return sent && traintest::WaitCalls(l, n); }
  Listeners l;
};

TEST_F(CommentTest, PagesAndNestedReplies) {
  QXComment c(&l, &l, &l);
  ASSERT_TRUE(Done(c.RequestCommentList("course", "k-1", "")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  EXPECT_EQ(server.LastRequest().Param("flag"), "course");
  EXPECT_EQ(server.LastRequest().Param("pagesize"), "30");
  // An empty cwid is left out of the request altogether, not sent as an empty parameter.
  EXPECT_FALSE(server.LastRequest().HasParam("cwid"));
  EXPECT_FALSE(c.IsEnd());  // 61 comments: 3 pages
  ASSERT_EQ(c.GetItemCount(), 2);

  TCommentItem first;
  ASSERT_TRUE(c.GetItem(0, first));
  EXPECT_STREQ(first.fullname, "alice");  // empty fullname: the user name
  EXPECT_STREQ(first.department, "研发部");
  EXPECT_EQ(first.GetChildItemCount(), 2);
  TCommentItem child;
  ASSERT_TRUE(first.GetChildItem(0, child));
  EXPECT_STREQ(child.id, "c-1-1");
  ASSERT_EQ(child.GetChildItemCount(), 1);
  // Copies are deep: changing one leaves the handler's and the other copy's replies alone.
  TCommentItem grand;
  ASSERT_TRUE(child.GetChildItem(0, grand));
  EXPECT_STREQ(grand.fullname, "carol");
  child.replies.clear();
  TCommentItem again;
  ASSERT_TRUE(c.GetItem(0, again));
  ASSERT_TRUE(again.GetChildItem(0, child));
  EXPECT_EQ(child.GetChildItemCount(), 1);
  EXPECT_FALSE(again.GetChildItem(2, child));
  TCommentItem second;
  ASSERT_TRUE(c.GetItem(1, second));
  EXPECT_EQ(second.isliked, 1);
  EXPECT_EQ(second.GetChildItemCount(), 0);

  // A further page is added to the comments already held: 2 and 1 make 3, and the last page makes
  // 4.
  server.SetReply("240", Reply(240, 0, "count='1' totalcount='61' pageno='2'", "<item id='c-31'/>"));
  ASSERT_TRUE(Done(c.RequestMore(), 2));
  EXPECT_EQ(server.LastRequest().Param("pageno"), "2");
  EXPECT_EQ(c.GetItemCount(), 3);
  server.SetReply("240", Reply(240, 0, "count='1' totalcount='61' pageno='3'", "<item id='c-61'/>"));
  ASSERT_TRUE(Done(c.RequestMore(), 3));
  EXPECT_TRUE(c.IsEnd());
  // After the last page RequestMore returns false and sends nothing, so a caller must not wait for
  // a listener call.
  size_t requests = server.RequestCount();
  EXPECT_FALSE(c.RequestMore());
  EXPECT_EQ(server.RequestCount(), requests);
  EXPECT_EQ(l.calls, (std::vector<std::string>{"update:0", "update:0", "update:0"}));

  // Another list keeps the old comments readable until its first page arrives.
  server.SetReply("240", Reply(240, 0, "count='1' totalcount='1' pageno='1'", "<item id='other'/>"));
  // The call returns before the answer is in, so the four old comments are still counted. The new
  // first page then replaces them instead of adding to them.
  ASSERT_TRUE(c.RequestCommentList("news", "n-2", ""));
  EXPECT_EQ(c.GetItemCount(), 4);
  ASSERT_TRUE(traintest::WaitCalls(l, 4));
  ASSERT_EQ(c.GetItemCount(), 1);
  // The variable still holds an earlier comment with two replies. Finding none afterwards shows
  // that GetItem replaces the replies along with the other fields.
  ASSERT_TRUE(c.GetItem(0, first));
  EXPECT_STREQ(first.id, "other");
  EXPECT_EQ(first.GetChildItemCount(), 0);
}

TEST_F(CommentTest, PageCounts) {
  // Pages are counted in steps of the page size 30, rounded up: 60 gives 2 and 61 gives 3. A reply
  // with count 0 does not update the number of pages, so a new handler is at its end on page 1.
  struct Case { const char* name; const char* attrs; bool end; };
  const Case kCases[] = {
      {"60 comments: 2 pages", "count='30' totalcount='60' pageno='2'", true},
      {"61 comments: 3 pages", "count='30' totalcount='61' pageno='2'", false},
      {"count 0 keeps the pages", "count='0' totalcount='61' pageno='1'", true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Each case gets a new handler, because the count 0 case would otherwise keep the 3 pages of
    // the case before it.
    QXComment c(&l, &l, &l);
    l.calls.clear();
    server.SetReply("240", Reply(240, 0, k.attrs, "<item id='x'/>"));
    ASSERT_TRUE(Done(c.RequestCommentList("news", "n-1", nullptr)));
    EXPECT_EQ(c.IsEnd(), k.end);
  }
}

TEST_F(CommentTest, LikesPostsAndFailures) {
  QXComment c(&l, &l, &l);
  ASSERT_TRUE(Done(c.RequestCommentList("course", "k-1", "cw-1")));
  EXPECT_EQ(server.LastRequest().Param("cwid"), "cw-1");
  l.calls.clear();
  ASSERT_TRUE(Done(c.CommentLike("course", "k-1", nullptr, "c-2")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"rating:12/0"});
  EXPECT_EQ(server.LastRequest().Param("replyid"), "c-2");
  TCommentItem liked;
  ASSERT_TRUE(c.GetItem(1, liked));
  // The listener was told 12, but the stored comment does not take that number over: its own count
  // goes from 0 to 1.
  EXPECT_EQ(liked.pv, 1);  // the local count goes up by one
  EXPECT_EQ(liked.isliked, 1);

  l.calls.clear();
  // The text mixes Chinese characters with "&" and "<b>". It must arrive in its multipart part
  // exactly as typed, without escaping.
  ASSERT_TRUE(Done(c.SendComment("course", "k-1", "", "写得好 & <b>", 1)));
  EXPECT_EQ(l.calls, std::vector<std::string>{"simple:0"});
  qx::test::RecordedRequest post = server.LastRequest();
  EXPECT_EQ(post.method, "POST");
  EXPECT_TRUE(post.multipart_ok);
  ASSERT_NE(post.FindPart("content"), nullptr);
  EXPECT_EQ(post.FindPart("content")->content, "写得好 & <b>");
  EXPECT_EQ(post.Param("enablesyncqa"), "1");

  // The server's own errno is passed on as -1, an answer to another command gives 7 and does not
  // hand over its pv of 5, and a dropped connection gives 2. In each case the first number is 0.
  struct Case { const char* name; std::string body; bool drop; std::string expect; };
  const Case kCases[] = {
      {"server error", Reply(243, -1), false, "rating:0/-1"},
      {"another command", Reply(241, 0, "pv='5'"), false, "rating:0/7"},
      {"dropped connection", "", true, "rating:0/2"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    l.calls.clear();
    if (k.drop) server.FailCommand("243", qx::test::Fault::Drop());
    else server.SetReply("243", k.body);
    ASSERT_TRUE(Done(c.CommentLike("course", "k-1", "", "c-1")));
    EXPECT_EQ(l.calls, std::vector<std::string>{k.expect});
  }
  // Ids, flag and text are required, and a null one is refused before anything is sent. A null
  // cwid, as used above, merely means that there is none.
  EXPECT_FALSE(c.CommentLike("course", nullptr, "", "c-1"));
  EXPECT_FALSE(c.SendComment("course", "k-1", "", nullptr, 0));
  EXPECT_FALSE(c.RequestCommentList(nullptr, "k-1", ""));
}

TEST_F(CommentTest, TransportFailuresReachTheListenerOfTheirCommand) {
  struct Case { const char* name; bool offline; bool noNetwork; const char* code; };
  const Case kCases[] = {
      {"offline", true, false, "8"},
      {"no network", false, true, "1"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    QXGlobal::TheOne()->SetOffline(k.offline ? 1 : 0);
    qx::Reachability::SetStatusForTesting(k.noNetwork ? qx::NetworkStatus::kNone : qx::NetworkStatus::kWiFi);
    l.calls.clear();
    QXComment c(&l, &l, &l);
    QXRepalycomment r(&l, &l);
    // Even without a connection the request counts as accepted: the failure comes through the
    // listener, not the return value. The numbers 1 to 5 are running totals, as the list is
    // cleared once per case.
    ASSERT_TRUE(Done(c.RequestCommentList("course", "k-1", ""), 1));
    ASSERT_TRUE(Done(c.SendComment("course", "k-1", "", "x", 0), 2));
    ASSERT_TRUE(Done(c.CommentLike("course", "k-1", "", "c-1"), 3));
    ASSERT_TRUE(Done(r.RequestRepalyCommentList("course", "c-1"), 4));
    ASSERT_TRUE(Done(r.ReplyComment("course", "k-1", "", "c-1", "x"), 5));
    const std::string code = k.code;
    // The codes stand in the order of the five requests, so a failure sent to the wrong kind of
    // listener shows up by its position.
    EXPECT_EQ(l.calls, (std::vector<std::string>{"update:" + code, "simple:" + code, "rating:0/" + code,
                                                 "update:" + code, "simple:" + code}));
  }
  // Checked after both cases: the failures are produced locally, and not one request went out.
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(CommentTest, HostileIdsReachTheServerWhole) {
  QXComment c(&l, &l, &l);
  // Put into the address unescaped, this id would end at the first "&" and bring its own flag and
  // pageno. The checks on flag and on page "1" would notice that.
  const std::string id = "k-1&flag=news&pageno=9";
  const std::string flag(150, 'f');
  ASSERT_TRUE(Done(c.RequestCommentList(flag.c_str(), id.c_str(), "a b")));
  qx::test::RecordedRequest r = server.LastRequest();
  EXPECT_EQ(r.Param("id"), id);
  EXPECT_EQ(r.Param("flag"), flag);
  EXPECT_EQ(r.Param("cwid"), "a b");
  EXPECT_EQ(r.Param("pageno"), "1");
}

TEST_F(CommentTest, BusyHandlersRefuse) {
  QXComment c(&l, &l, &l);
  // Deliberately not waited for: until the answer arrives, the handler refuses requests of all
  // three kinds, not only another list.
  ASSERT_TRUE(c.RequestCommentList("course", "k-1", ""));
  EXPECT_FALSE(c.RequestCommentList("course", "k-2", ""));
  EXPECT_FALSE(c.CommentLike("course", "k-1", "", "c-1"));
  EXPECT_FALSE(c.SendComment("course", "k-1", "", "x", 0));
  ASSERT_TRUE(traintest::WaitCalls(l, 1));
  // The refused requests leave no trace: one call arrives, for the one request that was accepted.
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
}

TEST_F(CommentTest, RepliesAndTheirPosts) {
  QXRepalycomment r(&l, &l);
  ASSERT_TRUE(Done(r.RequestRepalyCommentList("course", "c-1")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:0"});
  ASSERT_EQ(r.GetItemCount(), 2);
  TRepalymentItem item;
  ASSERT_TRUE(r.GetItem(0, item));
  EXPECT_STREQ(item.fullname, "bob");
  EXPECT_FALSE(r.GetItem(2, item));
  EXPECT_TRUE(r.IsEnd());

  // A reply is reported once, to the listener of the post it answers.
  l.calls.clear();
  ASSERT_TRUE(Done(r.ReplyComment("course", "k-1", "cw-1", "c-1", "回复内容")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"simple:0"});
  qx::test::RecordedRequest post = server.LastRequest();
  EXPECT_EQ(post.Command(), "242");
  ASSERT_NE(post.FindPart("content"), nullptr);
  EXPECT_EQ(post.FindPart("content")->content, "回复内容");
  EXPECT_EQ(post.Param("replyid"), "c-1");
  EXPECT_EQ(post.Param("cwid"), "cw-1");

  // A 242 answer to a list request is not taken for a post.
  l.calls.clear();
  // The list request is 244, but the answer says 242. The outcome follows the request made, so the
  // update listener gets 7, no post is reported, and the two replies stay.
  server.SetReply("244", Reply(242, 0));
  ASSERT_TRUE(Done(r.RequestRepalyCommentList("course", "c-1")));
  EXPECT_EQ(l.calls, std::vector<std::string>{"update:7"});
  EXPECT_EQ(r.GetItemCount(), 2);
}

TEST_F(CommentTest, LongTextsAreCutAtWholeCharacters) {
  TCommentItem item;
  const std::string user(40, 'u');
  std::string text;
  // The comment may keep 233 characters, 699 bytes; one more would end at 702. The username is
  // plain ASCII, so its 40 bytes are simply cut to 31.
  for (int i = 0; i < 334; ++i) text += "评";  // 1,002 bytes
  TiXmlElement e("item");
  e.SetAttribute("username", user.c_str());
  e.SetAttribute("comment", text.c_str());
  QXComment::DoItem(item, &e);
  EXPECT_EQ(std::strlen(item.username), 31u);
  EXPECT_EQ(std::strlen(item.comment), 699u);  // 233 whole characters
  EXPECT_EQ(std::string(item.comment), text.substr(0, 699));

  // Nesting far beyond the bound is read to the bound only.
  TiXmlElement top("item");
  TiXmlElement* at = &top;
  // InsertEndChild stores a copy and returns it, so each step goes on from the node inside the
  // tree and the chain grows to 100 levels below the top.
  for (int i = 0; i < 100; ++i) at = at->InsertEndChild(TiXmlElement("item"))->ToElement();
  TCommentItem deep;
  QXComment::DoItem(deep, &top);
  int depth = 0;
  const TCommentItem* p = &deep;
  while (p->GetChildItemCount() > 0) {
    p = &p->replies[0];
    ++depth;
  }
  // The loop counts steps from one record to the next and not the top record itself, so kMaxDepth
  // records give one step fewer.
  EXPECT_EQ(depth, TCommentItem::kMaxDepth - 1);
}

}  // namespace
