// The demo's learning platform as scripts/run starts it, talked to as the client talks: it
// refuses a wrong account or SMS code, marks an exam handed in and lists it so, answers the
// practice sets, the comments (written ones kept and counted), the training classes' tabs,
// the library's search, sign-ins and surveys as a platform that remembers them, and serves
// the pages the screens open. Each test starts its own server: what one does stays there.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libs/tools/qxmd5.h"
#include "tests/support/httpsend.h"
#include "tests/support/testenv.h"
#include "tests/tools/demo/demoprocess.h"

namespace {

using qx::test::HttpSend;

// A POST whose body is the bytes given, as the client sends answer sheets.
std::string HttpPost(const std::string& url, const std::string& body, long* status) {
  std::string reply;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, qx::test::HttpCollect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  long code = curl_easy_perform(c) == CURLE_OK ? 0 : -1;
  if (code == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  *status = code;
  curl_easy_cleanup(c);
  return reply;
}

std::string Digest(const std::string& password) { return MD5Hex(password.data(), password.size()).substr(1, 30); }

// One reply, parsed: its root's attributes and its items' attributes.
struct Reply {
  long status = 0;
  std::string body;
  std::shared_ptr<TiXmlDocument> doc;

  const TiXmlElement* Root() const { return doc ? doc->RootElement() : nullptr; }
  std::string RootAttr(const char* name) const {
    const char* v = Root() ? Root()->Attribute(name) : nullptr;
    return v ? v : "";
  }
  std::vector<const TiXmlElement*> Items() const {
    std::vector<const TiXmlElement*> items;
    for (const TiXmlElement* e = Root() ? Root()->FirstChildElement("item") : nullptr; e;
         e = e->NextSiblingElement("item"))
      items.push_back(e);
    return items;
  }
  const TiXmlElement* Item(const std::string& id) const {
    for (const TiXmlElement* e : Items())
      if (e->Attribute("id") && id == e->Attribute("id")) return e;
    return nullptr;
  }
};

std::string AttrOf(const TiXmlElement* e, const char* name) {
  const char* v = e ? e->Attribute(name) : nullptr;
  return v ? v : "";
}

class DemoPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string line;
    ASSERT_TRUE(server_.Start("demo_server",
                              {"--fixtures", qx::test::SourceDir() + "/tools/demo/fixtures", "--files", files_.path(),
                               "--port", "0"},
                              &line))
        << "demo_server printed nothing";
    std::istringstream first(line);
    std::string port;
    first >> port >> base_;
    ASSERT_FALSE(base_.empty()) << line;
  }

  Reply Parse(std::string body, long status) const {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    auto doc = std::make_shared<TiXmlDocument>();
    doc->Parse(r.body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!doc->Error()) r.doc = doc;
    return r;
  }
  Reply Get(const std::string& query, const std::string& api = "/mlearn/api?sid=s&") const {
    long status = 0;
    std::string body = HttpSend(base_ + api + query + "&ver=216", &status);
    return Parse(std::move(body), status);
  }
  Reply Centre(const std::string& query) const { return Get(query, "/center/api?sid=&"); }
  Reply Post(const std::string& query, const std::string& body) const {
    long status = 0;
    std::string reply = HttpPost(base_ + "/mlearn/api?sid=s&" + query + "&ver=216", body, &status);
    return Parse(std::move(reply), status);
  }
  Reply Form(const std::string& query, const std::string& content) const {
    long status = 0;
    std::string reply = HttpSend(base_ + "/mlearn/api?sid=s&" + query + "&ver=216", &status, "content", content);
    return Parse(std::move(reply), status);
  }
  Reply Library(const std::string& query) const { return Get(query, "/Usp/nuvra_usp/mobile.mvc?"); }
  std::string Page(const std::string& url, long* status) const {
    std::string u = url;
    const std::string mark = "@BASE_URL@";
    if (u.rfind(mark, 0) == 0) u = base_ + u.substr(mark.size());
    return HttpSend(u, status);
  }

  qx::test::TempDir files_;
  qx::test::DemoProcess server_;
  std::string base_;
};

TEST_F(DemoPlatformTest, LogInRefusesAWrongPasswordOrSmsCode) {
  const std::string right = Digest("demo123"), wrong = Digest("demo124");
  struct Case {
    const char* name;
    std::string query;
    const char* error;
  };
  const Case kCases[] = {
      {"code asked with the right password", "no=10&loginname=demo&eid=ukh_ebi&pwd=" + right + "&phone=&type=loginbind", "0"},
      {"code asked with a wrong password", "no=10&loginname=demo&eid=ukh_ebi&pwd=" + wrong + "&phone=&type=loginbind", "-10"},
      {"right password and code", "no=100&loginname=demo&pwd=" + right + "&sms=246810&cer=", "0"},
      {"wrong password", "no=100&loginname=demo&pwd=" + wrong + "&sms=246810&cer=", "-10"},
      {"another user", "no=100&loginname=lin&pwd=" + right + "&sms=246810&cer=", "-10"},
      {"wrong SMS code", "no=100&loginname=demo&pwd=" + right + "&sms=111111&cer=", "32"},
      {"no code, no certificate", "no=100&loginname=demo&pwd=" + right + "&sms=&cer=", "32"},
      {"the certificate of an earlier log-in", "no=100&loginname=demo&pwd=" + right + "&sms=&cer=demo-cert-01", "0"},
      {"the certificate and a wrong password", "no=100&loginname=demo&pwd=" + wrong + "&sms=&cer=demo-cert-01", "-10"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reply r = Centre(c.query);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(c.error, r.RootAttr("errno")) << r.body;
    if (std::string(c.error) == "0" && c.query.rfind("no=100", 0) == 0) {
      EXPECT_FALSE(r.RootAttr("sid").empty()) << "a session for the account";
    }
  }
}

// The user answers two of the four questions of the safety exam rightly (5 marks each) and
// hands it in; the platform marks it and says so wherever the exam is listed.
TEST_F(DemoPlatformTest, AnExamHandedInIsMarkedAndListedComplete) {
  EXPECT_EQ("3", AttrOf(Get("no=201").Item("de-1"), "count"));
  const std::string sheet =
      "<body>"
      "<item id=\"de1-q1\" iswrong=\"0\" flag=\"0\" type=\"1\" correct=\"1\"><option id=\"1\" selected=\"1\"/>"
      "<option id=\"2\" selected=\"0\"/><option id=\"3\" selected=\"0\"/></item>"
      "<item id=\"de1-q2\" iswrong=\"0\" flag=\"0\" type=\"1\" correct=\"0\"><option id=\"1\" selected=\"0\"/>"
      "<option id=\"2\" selected=\"1\"/><option id=\"3\" selected=\"0\"/></item>"
      "<item id=\"de1-q3\" iswrong=\"0\" flag=\"0\" type=\"2\" correct=\"1\"><option id=\"1\" selected=\"1\"/>"
      "<option id=\"2\" selected=\"0\"/><option id=\"3\" selected=\"1\"/></item>"
      "<item id=\"de1-q4\" iswrong=\"0\" flag=\"0\" type=\"3\" correct=\"1\"><option id=\"1\" selected=\"0\"/>"
      "<option id=\"2\" selected=\"1\"/></item>"
      "</body>";
  Reply before = Get("no=710");
  ASSERT_NE(nullptr, before.Item("de-1")) << before.body;
  EXPECT_EQ("0", AttrOf(before.Item("de-1"), "iscomplete"));

  Reply commit = Post("no=730&examid=de-1", sheet);
  EXPECT_EQ("0", commit.RootAttr("errno")) << commit.body;

  struct Listed {
    const char* name;
    std::string query;
  };
  for (const Listed& l : {Listed{"the user's exams", "no=710"}, Listed{"one exam", "no=712&id=de-1"}}) {
    SCOPED_TRACE(l.name);
    Reply listed = Get(l.query);
    const TiXmlElement* e = listed.Item("de-1");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ("1", AttrOf(e, "iscomplete"));
    EXPECT_EQ("10", AttrOf(e, "testscores")) << "questions 1 and 3 right, 5 marks each";
    EXPECT_EQ("1", AttrOf(e, "usercompletecount"));
    EXPECT_EQ("0", AttrOf(e, "uncompletecount"));
    EXPECT_FALSE(AttrOf(e, "completetime").empty());
    EXPECT_EQ("4", AttrOf(e, "ranking")) << "shares the fourth place with a colleague of 10";
  }
  EXPECT_EQ("0", AttrOf(Get("no=710").Item("de-2"), "iscomplete")) << "the other exams stay open";

  Reply paper = Get("no=723&id=de-1");
  const TiXmlElement* q2 = paper.Item("de1-q2");
  ASSERT_NE(nullptr, q2) << paper.body;
  EXPECT_EQ("1", AttrOf(q2, "iswrong"));
  const TiXmlElement* chosen = q2->FirstChildElement("option")->NextSiblingElement("option");
  EXPECT_EQ("1", AttrOf(chosen, "myanswer")) << "the answer given comes back";
  EXPECT_EQ("0", AttrOf(paper.Item("de1-q1"), "iswrong"));

  EXPECT_EQ("-1", Post("no=730&examid=de-1", sheet).RootAttr("errno")) << "one attempt allowed";
  EXPECT_EQ("-1", Post("no=730&examid=nope", sheet).RootAttr("errno"));
  EXPECT_EQ("-1", Post("no=730&examid=de-2", "not a sheet").RootAttr("errno"));

  const TiXmlElement* badge = nullptr;
  Reply home = Get("no=201");
  for (const TiXmlElement* e : home.Items())
    if (AttrOf(e, "type") == "exam") badge = e;
  EXPECT_EQ("2", AttrOf(badge, "count")) << "two exams still to take";
  Reply me = Get("no=600");
  EXPECT_EQ("2", AttrOf(me.Items().empty() ? nullptr : me.Items()[0], "undoexam"));

  long status = 0;
  const std::string rank = Page(AttrOf(Get("no=710").Item("de-1"), "rankurl") + "&sid=s", &status);
  EXPECT_EQ(200, status);
  EXPECT_NE(std::string::npos, rank.find("演示 用户")) << rank;
  EXPECT_NE(std::string::npos, rank.find("林老师")) << rank;
}

TEST_F(DemoPlatformTest, EveryListedPracticeSetHasItsQuestions) {
  Reply list = Get("no=711");
  ASSERT_FALSE(list.Items().empty()) << list.body;
  for (const TiXmlElement* set : list.Items()) {
    SCOPED_TRACE(AttrOf(set, "id"));
    Reply questions = Get("no=721&id=" + AttrOf(set, "id"));
    EXPECT_EQ(200, questions.status);
    EXPECT_EQ("0", questions.RootAttr("errno"));
    EXPECT_EQ(AttrOf(set, "questioncount"), std::to_string(questions.Items().size()));
  }
}

TEST_F(DemoPlatformTest, CommentsAreThoseTheCardsCountAndWrittenOnesAreKept) {
  struct Case {
    const char* name;
    std::string list;  // a reply whose record names the item's comment count
    std::string item;  // the item's id there
    std::string comments;
  };
  const Case kCases[] = {
      {"a course", "no=210&categoryid=11", "dc-1", "no=240&flag=course&id=dc-1"},
      {"a news item", "no=210&categoryid=21", "dn-2", "no=240&flag=news&id=dn-2"},
      {"a course without comments", "no=210&categoryid=14", "dc-9", "no=240&flag=course&id=dc-9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string count = AttrOf(Get(c.list).Item(c.item), "commentcount");
    Reply page = Get(c.comments + "&pageno=1&pagesize=30");
    EXPECT_EQ(200, page.status);
    EXPECT_EQ("0", page.RootAttr("errno")) << page.body;
    EXPECT_EQ(count, page.RootAttr("totalcount"));
    EXPECT_EQ(count, std::to_string(page.Items().size()));
  }
  EXPECT_EQ("4", AttrOf(Get("no=215&id=dc-1").Item("dc-1"), "commentcount")) << "the detail agrees with the cards";

  Reply sent = Form("no=241&flag=course&id=dc-1&enablesyncqa=0", "第一讲的例子很好。");
  EXPECT_EQ("0", sent.RootAttr("errno")) << sent.body;
  Reply page = Get("no=240&flag=course&id=dc-1&pageno=1&pagesize=30");
  ASSERT_EQ(5u, page.Items().size()) << page.body;
  EXPECT_EQ("第一讲的例子很好。", AttrOf(page.Items()[0], "comment")) << "the newest first";
  EXPECT_EQ("演示 用户", AttrOf(page.Items()[0], "fullname"));
  EXPECT_EQ("5", AttrOf(Get("no=210&categoryid=11").Item("dc-1"), "commentcount"));
  EXPECT_EQ("5", AttrOf(Get("no=215&id=dc-1").Item("dc-1"), "commentcount"));
  EXPECT_EQ("-1", Form("no=241&flag=course&id=dc-1&enablesyncqa=0", "  ").RootAttr("errno")) << "nothing to say";
  std::string longest;
  for (int i = 0; i < 200; ++i) longest += "长";
  EXPECT_EQ("-1", Form("no=241&flag=course&id=dc-9&enablesyncqa=0", longest + "!").RootAttr("errno")) << "201 characters";
  EXPECT_EQ("0", Form("no=241&flag=course&id=dc-9&enablesyncqa=0", longest).RootAttr("errno")) << "200 characters";
  EXPECT_EQ("0", Form("no=241&flag=course&id=dc-9&enablesyncqa=0", "<b>&\"x\"</b>").RootAttr("errno"));
  Reply marked = Get("no=240&flag=course&id=dc-9&pageno=1&pagesize=30");
  ASSERT_EQ(2u, marked.Items().size()) << marked.body;
  EXPECT_EQ("<b>&\"x\"</b>", AttrOf(marked.Items()[0], "comment")) << "markup kept as text";

  const std::string first = AttrOf(page.Items()[1], "id");
  Reply like = Get("no=243&flag=course&id=dc-1&replyid=" + first);
  EXPECT_EQ("0", like.RootAttr("errno")) << like.body;
  EXPECT_EQ(std::to_string(std::atoi(AttrOf(page.Items()[1], "pv").c_str()) + 1), like.RootAttr("pv"));
  EXPECT_EQ("-1", Get("no=243&flag=course&id=dc-1&replyid=" + first).RootAttr("errno")) << "liked once";

  const int replies = std::atoi(AttrOf(page.Items()[1], "reply").c_str());
  EXPECT_EQ("0", Form("no=242&flag=course&id=dc-1&replyid=" + first, "我也这么觉得。").RootAttr("errno"));
  Reply thread = Get("no=244&flag=course&id=" + first + "&pageno=1&pagesize=30");
  ASSERT_EQ(static_cast<size_t>(replies + 1), thread.Items().size()) << thread.body;
  EXPECT_EQ("我也这么觉得。", AttrOf(thread.Items().back(), "comment"));
}

// A class's information screen builds one tab per key its record names; each tab's list
// answers with the class's items.
TEST_F(DemoPlatformTest, ATrainingClassNamesItsTabsAndEachTabHasItems) {
  for (const char* id : {"dt-1", "dt-2"}) {
    SCOPED_TRACE(id);
    const std::string tabs = AttrOf(Get(std::string("no=2121&id=") + id).Item(id), "tablist");
    const size_t bar = tabs.find('|');
    ASSERT_NE(std::string::npos, bar) << tabs;
    EXPECT_EQ("Info,Detail,Course,Exam,Exercise,Survey", tabs.substr(bar + 1));
    for (const std::string& query : {std::string("no=2124&flag=news&categoryid=") + id, std::string("no=2125&id=") + id,
                                     std::string("no=2126&id=") + id, std::string("no=2127&id=") + id}) {
      SCOPED_TRACE(query);
      Reply r = Get(query);
      EXPECT_EQ(200, r.status);
      EXPECT_FALSE(r.Items().empty()) << r.body;
    }
  }
}

TEST_F(DemoPlatformTest, TheLibrarySearchFindsBooksByTheWordInTheFieldAsked) {
  struct Case {
    const char* name;
    std::string query;
    std::vector<std::string> titles;
  };
  const std::string page = "&order=1&ordertype=0&page=1&pagesize=10";
  const Case kCases[] = {
      {"everything", "api=metadatasearch&type=0&key=%E6%B2%9F%E9%80%9A" + page, {"沟通的艺术"}},
      {"titles", "api=metadatasearch&type=1&key=%E6%B2%9F%E9%80%9A" + page, {"沟通的艺术"}},
      {"authors", "api=metadatasearch&type=2&key=%E6%B2%9F%E9%80%9A" + page, {}},
      {"an author", "api=metadatasearch&type=2&key=%E6%9D%8E%E6%98%8E" + page, {"高效能团队"}},
      {"nothing like it", "api=metadatasearch&type=0&key=zzz" + page, {}},
      {"a resource group", "api=metadatasearch&type=0&order=1&ordertype=0&page=1&pagesize=10&digitresgroupid=12",
       {"沟通的艺术"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reply r = Library(c.query);
    EXPECT_EQ(200, r.status);
    ASSERT_TRUE(r.Root()) << r.body;
    std::vector<std::string> titles;
    const TiXmlElement* records = r.Root()->FirstChildElement("Records");
    for (const TiXmlElement* b = records ? records->FirstChildElement("Record") : nullptr; b;
         b = b->NextSiblingElement("Record"))
      titles.push_back(b->FirstChildElement("Title")->GetText());
    EXPECT_EQ(c.titles, titles);
    const TiXmlElement* total = r.Root()->FirstChildElement("TotalCount");
    EXPECT_EQ(std::to_string(c.titles.size()), total && total->GetText() ? total->GetText() : "");
  }
}

TEST_F(DemoPlatformTest, ASignInDoneIsRecordedAndMovesToTheListDone) {
  EXPECT_NE(nullptr, Get("no=2110&flag=nosignin").Item("dsi-1"));
  Reply signedIn = Get("no=2112&id=dsi-1");
  EXPECT_EQ("0", signedIn.RootAttr("errno")) << signedIn.body;
  Reply info = Get("no=2111&id=dsi-1");
  const TiXmlElement* record = info.Item("dsi-1");
  EXPECT_EQ("signin", AttrOf(record, "flag"));
  EXPECT_FALSE(AttrOf(record, "signintime").empty());
  EXPECT_EQ("13", AttrOf(record, "signinnum")) << "twelve before the user";
  EXPECT_EQ(nullptr, Get("no=2110&flag=nosignin").Item("dsi-1"));
  Reply done = Get("no=2110&flag=signin");
  ASSERT_FALSE(done.Items().empty());
  EXPECT_EQ("dsi-1", AttrOf(done.Items()[0], "id")) << "the latest first";
  EXPECT_EQ("2", done.RootAttr("totalcount"));
  struct Case {
    const char* name;
    const char* id;
    const char* error;
  };
  for (const Case& c : {Case{"twice", "dsi-1", "-14"}, Case{"signed in before", "dsi-3", "-14"},
                        Case{"no such sign-in", "dsi-9", "-1"}, Case{"a path", "..%2F100", "-1"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error, Get(std::string("no=2112&id=") + c.id).RootAttr("errno"));
  }
}

TEST_F(DemoPlatformTest, ASurveyAnsweredCountsTheUserOnce) {
  const std::string sheet = "<body><item id=\"q1\" type=\"1\"><option id=\"2\" selected=\"1\"/></item></body>";
  EXPECT_EQ("48", AttrOf(Get("no=300").Item("ds-1"), "completecount"));
  for (int i = 0; i < 2; ++i) EXPECT_EQ("0", Post("&no=320&surveyid=ds-1", sheet).RootAttr("errno"));
  EXPECT_EQ("-1", Post("&no=320&surveyid=ds-9", sheet).RootAttr("errno"));
  for (const std::string& q : {std::string("no=300"), std::string("no=301&id=ds-1"), std::string("no=2127&id=dt-1")}) {
    SCOPED_TRACE(q);
    EXPECT_EQ("49", AttrOf(Get(q).Item("ds-1"), "completecount"));
  }
  EXPECT_EQ("21", AttrOf(Get("no=300").Item("ds-2"), "completecount"));
  const TiXmlElement* badge = nullptr;
  Reply home = Get("no=201");
  for (const TiXmlElement* e : home.Items())
    if (AttrOf(e, "type") == "survey") badge = e;
  EXPECT_EQ("1", AttrOf(badge, "count")) << "one survey still to answer";
}

TEST_F(DemoPlatformTest, ThePersonalCentresPagesAreServed) {
  Reply me = Get("no=600");
  ASSERT_FALSE(me.Items().empty());
  for (const char* key : {"detailurl", "rankurl"}) {
    SCOPED_TRACE(key);
    const std::string url = AttrOf(me.Items()[0], key);
    ASSERT_FALSE(url.empty());
    long status = 0;
    const std::string page = Page(url + "?sid=s", &status);
    EXPECT_EQ(200, status);
    EXPECT_NE(std::string::npos, page.find("<h1>")) << page;
  }
  long status = 0;
  Page("@BASE_URL@/mlearn/pages/..%2F100.xml", &status);
  EXPECT_EQ(404, status);
}

// What else a screen asks answers as the platform would: a lecturer of a class, the shake, the
// wrong-question categories, one practice set, feedback, and a like once per item.
TEST_F(DemoPlatformTest, LecturersShakeCategoriesFeedbackAndLikesAnswer) {
  Reply info = Get("no=2121&id=dt-1");
  const TiXmlElement* klass = info.Item("dt-1");
  ASSERT_NE(nullptr, klass);
  for (const TiXmlElement* a = klass->FirstChildElement("arrangement"); a; a = a->NextSiblingElement("arrangement")) {
    SCOPED_TRACE(AttrOf(a, "lecturerid"));
    Reply lecturer = Get("no=2123&id=" + AttrOf(a, "lecturerid"));
    EXPECT_EQ(AttrOf(a, "lecturer"), AttrOf(lecturer.Item(AttrOf(a, "lecturerid")), "name")) << lecturer.body;
  }
  for (const std::string& q : {std::string("no=213"), std::string("no=700"), std::string("no=713&id=dp-1")}) {
    SCOPED_TRACE(q);
    EXPECT_FALSE(Get(q).Items().empty());
  }
  EXPECT_EQ("0", Get("no=500&suggestion=good&mode=1").RootAttr("errno"));
  Reply liked = Get("&no=250&id=dc-1");
  EXPECT_EQ("0", liked.RootAttr("errno")) << liked.body;
  EXPECT_EQ("17", liked.RootAttr("rating")) << "the course's sixteen and the user's";
  EXPECT_EQ("-14", Get("&no=250&id=dc-1").RootAttr("errno")) << "once";
  EXPECT_EQ("0", Get("&no=250&id=dn-1").RootAttr("errno")) << "a news item";
  EXPECT_EQ("-1", Get("&no=250&id=nothing").RootAttr("errno"));
}

}  // namespace
