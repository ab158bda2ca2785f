// The demo's learning platform as scripts/run starts it, talked to as the client talks: it
// refuses a wrong account or SMS code, marks an exam handed in and lists it so, answers the
// practice sets, the comments (written ones kept and counted), the training classes' tabs,
// the library's search, sign-ins and surveys as a platform that remembers them, and serves
// the pages the screens open. Each test starts its own server: what one does stays there.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <map>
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
  // HttpCollect gets this string's address through CURLOPT_WRITEDATA, so the string has to live
  // until curl_easy_perform returns.
  std::string reply;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, qx::test::HttpCollect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  // Keeps libcurl from using signals, which could disturb other threads of the test program.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy name turns proxies off, even one set in the environment, so the request goes
  // straight to the server.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  // libcurl keeps this pointer and makes no copy, so body must stay unchanged until the transfer
  // ends. Setting it is also what turns the request into a POST.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  // The size is given because libcurl would otherwise measure the body with strlen and stop at the
  // first zero byte.
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  // A transfer that fails gives -1, which no HTTP status equals; otherwise the 0 is replaced by
  // the server's status. libcurl writes that status through a pointer to long, so code can't be an
  // int.
  long code = curl_easy_perform(c) == CURLE_OK ? 0 : -1;
  if (code == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  *status = code;
  curl_easy_cleanup(c);
  return reply;
}

// A multipart POST of one file part, as the client uploads a picture.
std::string HttpPostFile(const std::string& url, const char* name, const std::string& bytes, long* status) {
  // The options are those of HttpPost; the difference is the body, built below as a form with one
  // part.
  std::string reply;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, qx::test::HttpCollect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_mime* mime = curl_mime_init(c);
  curl_mimepart* p = curl_mime_addpart(mime);
  curl_mime_name(p, name);
  // A file name makes the part a file upload. It is temp.png whatever the bytes are, so a JPEG
  // answered with a .jpg link shows that the name sent doesn't decide the type.
  curl_mime_filename(p, "temp.png");
  // libcurl copies the bytes here, and with the size given, the zero bytes within a picture are
  // kept.
  curl_mime_data(p, bytes.data(), bytes.size());
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  long code = curl_easy_perform(c) == CURLE_OK ? 0 : -1;
  if (code == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  *status = code;
  // The form is used during the transfer, so it is freed after curl_easy_perform and not earlier.
  curl_mime_free(mime);
  curl_easy_cleanup(c);
  return reply;
}

// The form in which the tests send a password: 30 characters of its MD5 in hex, from the second
// on. Of 32 digits that leaves out the first and the last.
std::string Digest(const std::string& password) { return MD5Hex(password.data(), password.size()).substr(1, 30); }

// One reply, parsed: its root's attributes and its items' attributes.
struct Reply {
  long status = 0;
  std::string body;
  // Owns the elements that Root, Item and Items hand out, so those pointers are good while this
  // Reply or a copy of it lives. A call such as AttrOf(Get(q).Item(id), name) is fine, as the
  // temporary lasts to the end of the full expression and AttrOf returns a copy. Null when the
  // body was not well-formed XML.
  std::shared_ptr<TiXmlDocument> doc;

  const TiXmlElement* Root() const { return doc ? doc->RootElement() : nullptr; }
  // A missing attribute, a missing root and an unparsed body all give "", so a check for "0" fails
  // on each of them without a null test first.
  std::string RootAttr(const char* name) const {
    const char* v = Root() ? Root()->Attribute(name) : nullptr;
    return v ? v : "";
  }
  // Takes the root's direct children alone. Items nested in a record, such as a course's
  // courseware, are not among them and need a walk of their own.
  std::vector<const TiXmlElement*> Items() const {
    std::vector<const TiXmlElement*> items;
    for (const TiXmlElement* e = Root() ? Root()->FirstChildElement("item") : nullptr; e;
         e = e->NextSiblingElement("item"))
      items.push_back(e);
    return items;
  }
  const TiXmlElement* Item(const std::string& id) const {
    // An item without an id is passed over before the comparison, since a std::string must not be
    // compared with a null pointer. The first match wins.
    for (const TiXmlElement* e : Items())
      if (e->Attribute("id") && id == e->Attribute("id")) return e;
    return nullptr;
  }
};

// Takes a null element, so what Item returns can be passed on unchecked: an item not found then
// fails as "" against the value expected.
std::string AttrOf(const TiXmlElement* e, const char* name) {
  const char* v = e ? e->Attribute(name) : nullptr;
  return v ? v : "";
}

// A query goes through Get, Post or Form, which add the address and the version, and then through
// Parse, which makes the Reply the test reads. Centre and Library are Get with another endpoint;
// Page fetches what is not read as XML.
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
    // The printed line is the port followed by the base address; the helpers need just the latter,
    // so the port is dropped.
    first >> port >> base_;
    ASSERT_FALSE(base_.empty()) << line;
  }

  // Status and body are kept even when the XML is bad, so that a failing check can still print
  // what the server sent.
  Reply Parse(std::string body, long status) const {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    auto doc = std::make_shared<TiXmlDocument>();
    // UTF-8 is named outright, so that Chinese text is read rightly whether or not the reply
    // declares its encoding.
    doc->Parse(r.body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    // A document with an error is left out and Root gives null. One that parsed stays where it is
    // on the heap when the Reply is copied or moved, so element pointers taken earlier remain
    // good.
    if (!doc->Error()) r.doc = doc;
    return r;
  }
  // The api part must end so that a query can follow at once: "/mlearn/api?sid=s&" and "no=201"
  // give /mlearn/api?sid=s&no=201&ver=216. The query is sent as written, so callers percent-encode
  // it themselves.
  Reply Get(const std::string& query, const std::string& api = "/mlearn/api?sid=s&") const {
    long status = 0;
    std::string body = HttpSend(base_ + api + query + "&ver=216", &status);
    return Parse(std::move(body), status);
  }
  // The session is left empty, as the commands sent here come before a log-in or stand in for one.
  Reply Centre(const std::string& query) const { return Get(query, "/center/api?sid=&"); }
  // The command and its ids travel in the query and the sheet alone is the body, unlike Form,
  // which sends its text as a named field.
  Reply Post(const std::string& query, const std::string& body) const {
    long status = 0;
    std::string reply = HttpPost(base_ + "/mlearn/api?sid=s&" + query + "&ver=216", body, &status);
    return Parse(std::move(reply), status);
  }
  // The text is handed to HttpSend as the field named content, apart from the query, so callers
  // can pass Chinese text and markup unencoded.
  Reply Form(const std::string& query, const std::string& content) const {
    long status = 0;
    std::string reply = HttpSend(base_ + "/mlearn/api?sid=s&" + query + "&ver=216", &status, "content", content);
    return Parse(std::move(reply), status);
  }
  // These commands are named by api= rather than by no=, and their replies hold Record elements
  // instead of items, so the callers walk the tree from Root.
  Reply Library(const std::string& query) const { return Get(query, "/Usp/nuvra_usp/mobile.mvc?"); }
  std::string Page(const std::string& url, long* status) const {
    std::string u = url;
    const std::string mark = "@BASE_URL@";
    // rfind with position 0 looks at the start alone, so the mark is replaced as a prefix and
    // nowhere else. An address without it is used as it stands.
    if (u.rfind(mark, 0) == 0) u = base_ + u.substr(mark.size());
    return HttpSend(u, status);
  }

  // Destroyed after server_, which is declared later, so the folder is there for as long as the
  // process object.
  qx::test::TempDir files_;
  qx::test::DemoProcess server_;
  std::string base_;
};

// Command 10 asks for an SMS code and 100 logs in. The cases fix which check wins: a wrong
// password gives -10 even with the right code or certificate, and 32 appears only once the
// password is right. A certificate stands in for the code but not for the password.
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
    // Command 10 also succeeds with 0 but opens no session, so the sid is looked for in replies to
    // 100 alone.
    if (std::string(c.error) == "0" && c.query.rfind("no=100", 0) == 0) {
      EXPECT_FALSE(r.RootAttr("sid").empty()) << "a session for the account";
    }
  }
}

// The password changed with the current one, then forgotten and found again by the bound
// number and an SMS code; each time only the newest password logs in.
TEST_F(DemoPlatformTest, APasswordChangedOrFoundAgainIsTheOneThatLogsIn) {
  // The third digest also serves as the wrong current password in the first step, being no one's
  // password until the last step sets it.
  const std::string first = Digest("demo123"), second = Digest("demo456"), third = Digest("demo789");
  // Logs in with the certificate, so that no SMS code is needed and the errno depends on the
  // password alone.
  auto logIn = [this](const std::string& pwd) {
    return Centre("no=100&loginname=demo&pwd=" + pwd + "&sms=&cer=demo-cert-01").RootAttr("errno");
  };
  struct Step {
    const char* name;
    bool centre;  // the centre server's command, sent without a session
    std::string query;
    // In these steps -10 means the account or its current password doesn't fit, -1 an empty new
    // password, 30 a phone number that isn't the account's and 32 a wrong code.
    const char* error;
  };
  // The order matters, as the steps share one server: "the old password again" is refused just
  // because the step before it replaced that password, and the last step sets the third without
  // knowing the second.
  const Step kSteps[] = {
      {"change with a wrong current password", false, "no=110&loginname=demo&oldpwd=" + third + "&newpwd=" + second, "-10"},
      {"change for another account", false, "no=110&loginname=lin&oldpwd=" + first + "&newpwd=" + second, "-10"},
      {"change with no new password", false, "no=110&loginname=demo&oldpwd=" + first + "&newpwd=", "-1"},
      {"change with the current password", false, "no=110&loginname=demo&oldpwd=" + first + "&newpwd=" + second, "0"},
      {"the old password again", false, "no=110&loginname=demo&oldpwd=" + first + "&newpwd=" + third, "-10"},
      {"a code to a number not the account's", true, "no=10&loginname=demo&eid=ukh_ebi&pwd=&phone=13900000000&type=findpwd", "30"},
      {"a code for another account", true, "no=10&loginname=lin&eid=ukh_ebi&pwd=&phone=13800000001&type=findpwd", "30"},
      {"a code to the account's number", true, "no=10&loginname=demo&eid=ukh_ebi&pwd=&phone=13800000001&type=findpwd", "0"},
      {"looked for with a wrong code", true, "no=121&loginname=demo&phone=13800000001&sms=111111", "32"},
      {"looked for with another number", true, "no=121&loginname=demo&phone=13900000000&sms=246810", "30"},
      {"looked for rightly", true, "no=121&loginname=demo&phone=13800000001&sms=246810", "0"},
      {"set with a wrong code", true, "no=111&loginname=demo&sms=111111&newpwd=" + third, "32"},
      {"set with the code", true, "no=111&loginname=demo&sms=246810&newpwd=" + third, "0"},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    Reply r = s.centre ? Centre(s.query) : Get(s.query);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(s.error, r.RootAttr("errno")) << r.body;
    // Tested here, in the middle, because the second password is itself replaced by the last step
    // and could not be seen to work afterwards.
    if (std::string(s.name) == "change with the current password") {
      EXPECT_EQ("-10", logIn(first)) << "the password it replaced";
      EXPECT_EQ("0", logIn(second));
    }
  }
  EXPECT_EQ("-10", logIn(second));
  EXPECT_EQ("0", logIn(third));
  // Asking for a code must go by the new password too, not just logging in.
  EXPECT_EQ("-10", Centre("no=10&loginname=demo&eid=ukh_ebi&pwd=" + second + "&phone=&type=loginbind").RootAttr("errno"));
}

// With an account file the password changed is the one of the next start too; one that
// cannot be kept there is refused and the old one stays.
TEST_F(DemoPlatformTest, APasswordChangedIsKeptForTheServersNextStart) {
  const std::string first = Digest("demo123"), second = Digest("demo456");
  // Outlives the three servers started below, so the account file the first one writes is there
  // for the second. The blocks end each server's life before the next one starts.
  qx::test::TempDir state;
  // EXPECT is used because an ASSERT returns without a value and can't stand in a lambda that
  // returns a string. After a failed start the base is empty and the checks that follow fail as
  // well.
  auto start = [&](qx::test::DemoProcess* p, const std::string& account) {
    std::string line, port, base;
    EXPECT_TRUE(p->Start("demo_server",
                         {"--fixtures", qx::test::SourceDir() + "/tools/demo/fixtures", "--files", files_.path(),
                          "--port", "0", "--account", account},
                         &line));
    std::istringstream(line) >> port >> base;
    return base;
  };
  // Takes a whole address, as the class's own Get is tied to server_ and these requests go to
  // other servers. A reply that can't be parsed gives "", which equals none of the codes expected.
  auto get = [](const std::string& url) {
    long status = 0;
    const std::string body = HttpSend(url + "&ver=216", &status);
    TiXmlDocument doc;
    doc.Parse(body.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const char* e = doc.RootElement() ? doc.RootElement()->Attribute("errno") : nullptr;
    // The attribute's text belongs to doc, which is gone on return, so it is copied into a string
    // first.
    return std::string(e ? e : "");
  };
  auto logIn = [&](const std::string& base, const std::string& pwd) {
    return get(base + "/center/api?sid=&no=100&loginname=demo&pwd=" + pwd + "&sms=&cer=demo-cert-01");
  };
  // Kept without a base, so that the same change can be asked of the first server and of the
  // third.
  const std::string change = "/mlearn/api?sid=s&no=110&loginname=demo&oldpwd=" + first + "&newpwd=" + second;
  {
    qx::test::DemoProcess server;
    const std::string base = start(&server, state / "account");
    EXPECT_EQ("0", get(base + change));
  }
  {
    qx::test::DemoProcess server;
    // The account file is all this start shares with the change made before it; the fixtures and
    // options are the same as for the first server.
    const std::string base = start(&server, state / "account");
    EXPECT_EQ("0", logIn(base, second)) << "the password changed before the start";
    EXPECT_EQ("-10", logIn(base, first));
  }
  {
    qx::test::DemoProcess server;
    // The folder doesn't exist, so the file can't be written. The change then has to fail as a
    // whole: a new password held just in memory would let the second digest log in below.
    const std::string base = start(&server, state / "no-such-folder/account");
    EXPECT_EQ("-1", get(base + change)) << "a password that cannot be kept";
    EXPECT_EQ("0", logIn(base, first));
    EXPECT_EQ("-10", logIn(base, second));
  }
}

// The user answers two of the four questions of the safety exam rightly (5 marks each) and
// hands it in; the platform marks it and says so wherever the exam is listed.
TEST_F(DemoPlatformTest, AnExamHandedInIsMarkedAndListedComplete) {
  // Three exams are open at the start; the same count is read again at the end to see that one has
  // gone.
  EXPECT_EQ("3", AttrOf(Get("no=201").Item("de-1"), "count"));
  // Questions 1 and 3 are answered rightly. The sheet also has correct="1" on question 4, so
  // adding up that attribute would give 15 marks; the 10 expected below come from the options
  // selected. Question 2 is sent with iswrong="0" and must come back as "1".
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
  // Both commands must tell the same story, so that a screen opened from the list doesn't differ
  // from the list.
  for (const Listed& l : {Listed{"the user's exams", "no=710"}, Listed{"one exam", "no=712&id=de-1"}}) {
    SCOPED_TRACE(l.name);
    // Kept in a variable because e points into it for the rest of the loop body.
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
  // The attempt belongs to the exam handed in; de-2 was not touched.
  EXPECT_EQ("0", AttrOf(Get("no=710").Item("de-2"), "iscomplete")) << "the other exams stay open";

  Reply paper = Get("no=723&id=de-1");
  const TiXmlElement* q2 = paper.Item("de1-q2");
  ASSERT_NE(nullptr, q2) << paper.body;
  EXPECT_EQ("1", AttrOf(q2, "iswrong"));
  // The second option is the one the sheet selected for this question.
  const TiXmlElement* chosen = q2->FirstChildElement("option")->NextSiblingElement("option");
  EXPECT_EQ("1", AttrOf(chosen, "myanswer")) << "the answer given comes back";
  EXPECT_EQ("0", AttrOf(paper.Item("de1-q1"), "iswrong"));

  // The three refusals are a second attempt, an exam that doesn't exist and a body that isn't a
  // sheet. None may use up an exam: the counts below still say 2, with de-2 among the open ones.
  EXPECT_EQ("-1", Post("no=730&examid=de-1", sheet).RootAttr("errno")) << "one attempt allowed";
  EXPECT_EQ("-1", Post("no=730&examid=nope", sheet).RootAttr("errno"));
  EXPECT_EQ("-1", Post("no=730&examid=de-2", "not a sheet").RootAttr("errno"));

  const TiXmlElement* badge = nullptr;
  // The reply is kept because badge points into it. With no exam item badge stays null and AttrOf
  // turns that into "", which fails against "2".
  Reply home = Get("no=201");
  for (const TiXmlElement* e : home.Items())
    if (AttrOf(e, "type") == "exam") badge = e;
  EXPECT_EQ("2", AttrOf(badge, "count")) << "two exams still to take";
  Reply me = Get("no=600");
  // The profile counts open exams as well and must agree with the home screen: 3 - 1 = 2. The
  // empty check comes first because indexing an empty vector is undefined.
  EXPECT_EQ("2", AttrOf(me.Items().empty() ? nullptr : me.Items()[0], "undoexam"));

  long status = 0;
  // The session is added with & because this address already carries a query. It is read from a
  // fresh list, after the exam was marked, and Page puts the server's address in place of the
  // mark.
  const std::string rank = Page(AttrOf(Get("no=710").Item("de-1"), "rankurl") + "&sid=s", &status);
  EXPECT_EQ(200, status);
  EXPECT_NE(std::string::npos, rank.find("演示 用户")) << rank;
  EXPECT_NE(std::string::npos, rank.find("林老师")) << rank;
}

// The expected number of questions is read from the list itself, so a set added to the fixtures is
// covered without a change here, and one whose count and questions disagree is caught.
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

// The count on a card, the total of the comment list and the items in it must be equal, first as
// the fixtures stand and then after writing. What is written stays for the rest of the test, so
// the later numbers build on the earlier ones.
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
    // The expected count is taken from the card rather than written down. The page of 30 has to
    // hold all the comments, or the item count below would fall short of the total.
    const std::string count = AttrOf(Get(c.list).Item(c.item), "commentcount");
    Reply page = Get(c.comments + "&pageno=1&pagesize=30");
    EXPECT_EQ(200, page.status);
    EXPECT_EQ("0", page.RootAttr("errno")) << page.body;
    EXPECT_EQ(count, page.RootAttr("totalcount"));
    EXPECT_EQ(count, std::to_string(page.Items().size()));
    // Starts at 1 to compare each comment with the one before it; with none or one there is
    // nothing to compare. The times are compared as text, which follows time order when the fields
    // have a fixed width and run from year to second. Equal times pass.
    for (size_t i = 1; i < page.Items().size(); ++i)
      EXPECT_GE(AttrOf(page.Items()[i - 1], "datetime"), AttrOf(page.Items()[i], "datetime")) << "the newest first";
  }
  EXPECT_EQ("4", AttrOf(Get("no=215&id=dc-1").Item("dc-1"), "commentcount")) << "the detail agrees with the cards";

  Reply sent = Form("no=241&flag=course&id=dc-1&enablesyncqa=0", "第一讲的例子很好。");
  EXPECT_EQ("0", sent.RootAttr("errno")) << sent.body;
  Reply page = Get("no=240&flag=course&id=dc-1&pageno=1&pagesize=30");
  // An ASSERT, as the lines below index the items: four comments were there and one was written.
  ASSERT_EQ(5u, page.Items().size()) << page.body;
  EXPECT_EQ("第一讲的例子很好。", AttrOf(page.Items()[0], "comment")) << "the newest first";
  EXPECT_EQ("演示 用户", AttrOf(page.Items()[0], "fullname"));
  for (size_t i = 1; i < page.Items().size(); ++i)
    EXPECT_GE(AttrOf(page.Items()[i - 1], "datetime"), AttrOf(page.Items()[i], "datetime")) << "the newest first";
  // The list card and the detail are both asked, since a count kept in one of them alone would
  // leave the other at 4.
  EXPECT_EQ("5", AttrOf(Get("no=210&categoryid=11").Item("dc-1"), "commentcount"));
  EXPECT_EQ("5", AttrOf(Get("no=215&id=dc-1").Item("dc-1"), "commentcount"));
  // Spaces alone count as empty.
  EXPECT_EQ("-1", Form("no=241&flag=course&id=dc-1&enablesyncqa=0", "  ").RootAttr("errno")) << "nothing to say";
  // 200 characters of three UTF-8 bytes each, 600 bytes in all. That this is accepted while one
  // more "!" is refused shows the limit counts characters and not bytes.
  std::string longest;
  for (int i = 0; i < 200; ++i) longest += "长";
  EXPECT_EQ("-1", Form("no=241&flag=course&id=dc-9&enablesyncqa=0", longest + "!").RootAttr("errno")) << "201 characters";
  EXPECT_EQ("0", Form("no=241&flag=course&id=dc-9&enablesyncqa=0", longest).RootAttr("errno")) << "200 characters";
  EXPECT_EQ("0", Form("no=241&flag=course&id=dc-9&enablesyncqa=0", "<b>&\"x\"</b>").RootAttr("errno"));
  Reply marked = Get("no=240&flag=course&id=dc-9&pageno=1&pagesize=30");
  // This course began with no comments, so the two are the longest text and the markup; the one of
  // 201 characters left nothing behind.
  ASSERT_EQ(2u, marked.Items().size()) << marked.body;
  EXPECT_EQ("<b>&\"x\"</b>", AttrOf(marked.Items()[0], "comment")) << "markup kept as text";

  // Item 0 is the comment just written, so item 1 is the newest of those that were there before.
  // The page was fetched before the like and the reply, which makes its pv and reply values the
  // ones to count from.
  const std::string first = AttrOf(page.Items()[1], "id");
  Reply like = Get("no=243&flag=course&id=dc-1&replyid=" + first);
  EXPECT_EQ("0", like.RootAttr("errno")) << like.body;
  // The reply to a like carries the new count, which must be the one on the page fetched earlier
  // plus one.
  EXPECT_EQ(std::to_string(std::atoi(AttrOf(page.Items()[1], "pv").c_str()) + 1), like.RootAttr("pv"));
  EXPECT_EQ("-1", Get("no=243&flag=course&id=dc-1&replyid=" + first).RootAttr("errno")) << "liked once";

  const int replies = std::atoi(AttrOf(page.Items()[1], "reply").c_str());
  EXPECT_EQ("0", Form("no=242&flag=course&id=dc-1&replyid=" + first, "我也这么觉得。").RootAttr("errno"));
  // The id is the comment's here, where the other comment commands give the course's id and name
  // the comment in replyid.
  Reply thread = Get("no=244&flag=course&id=" + first + "&pageno=1&pagesize=30");
  ASSERT_EQ(static_cast<size_t>(replies + 1), thread.Items().size()) << thread.body;
  // Replies run the other way from comments: the newest comes last.
  EXPECT_EQ("我也这么觉得。", AttrOf(thread.Items().back(), "comment"));
}

// A class's information screen builds one tab per key its record names; each tab's list
// answers with the class's items.
TEST_F(DemoPlatformTest, ATrainingClassNamesItsTabsAndEachTabHasItems) {
  // Both classes are tried, so the tabs and lists can't be right for just one of them.
  for (const char* id : {"dt-1", "dt-2"}) {
    SCOPED_TRACE(id);
    const std::string tabs = AttrOf(Get(std::string("no=2121&id=") + id).Item(id), "tablist");
    // The part after the bar holds the tabs' keys, parted by commas. Without a bar, find gives
    // npos and npos + 1 wraps to 0, so the ASSERT comes before substr.
    const size_t bar = tabs.find('|');
    ASSERT_NE(std::string::npos, bar) << tabs;
    EXPECT_EQ("Info,Detail,Course,Exam,Exercise,Survey", tabs.substr(bar + 1));
    // These four lists are asked for the class by its id; 2124 takes it as categoryid, the others
    // as id.
    for (const std::string& query : {std::string("no=2124&flag=news&categoryid=") + id, std::string("no=2125&id=") + id,
                                     std::string("no=2126&id=") + id, std::string("no=2127&id=") + id}) {
      SCOPED_TRACE(query);
      Reply r = Get(query);
      EXPECT_EQ(200, r.status);
      EXPECT_FALSE(r.Items().empty()) << r.body;
    }
  }
}

// The type chooses the field searched: 0 looks everywhere, 1 in titles and 2 in authors. The same
// word therefore finds a book with 0 and 1 and none with 2. The last case sends no key at all and
// selects by resource group.
TEST_F(DemoPlatformTest, TheLibrarySearchFindsBooksByTheWordInTheFieldAsked) {
  struct Case {
    const char* name;
    std::string query;
    std::vector<std::string> titles;
  };
  // One page of ten holds every result expected here, which is why TotalCount can be compared with
  // the number of titles found.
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
    // A reply with no Records element counts as no books: the loop doesn't run and the titles stay
    // empty.
    const TiXmlElement* records = r.Root()->FirstChildElement("Records");
    for (const TiXmlElement* b = records ? records->FirstChildElement("Record") : nullptr; b;
         b = b->NextSiblingElement("Record"))
      titles.push_back(b->FirstChildElement("Title")->GetText());
    EXPECT_EQ(c.titles, titles);
    const TiXmlElement* total = r.Root()->FirstChildElement("TotalCount");
    // A missing or empty TotalCount becomes "", so it differs even from the "0" expected when
    // nothing is found.
    EXPECT_EQ(std::to_string(c.titles.size()), total && total->GetText() ? total->GetText() : "");
  }
}

// Every book a library list names opens its own detail, with the fields the detail screen
// shows; the content-management endpoint's new books likewise. An id no list names is not
// found.
TEST_F(DemoPlatformTest, EveryListedBookHasItsOwnDetail) {
  // Does for a child element's text what AttrOf does for an attribute: null, missing and empty all
  // give "", and the text is copied, so it outlives the reply.
  auto text = [](const TiXmlElement* e, const char* name) {
    const TiXmlElement* c = e ? e->FirstChildElement(name) : nullptr;
    return std::string(c && c->GetText() ? c->GetText() : "");
  };
  struct List {
    const char* name;
    // The same api serves the list and its details, so each source is checked against itself.
    std::string list, api;
    std::string detail;  // the detail's address, the id to follow
  };
  // Ends in & as Get requires, since the query is added directly behind it.
  const std::string cms = "/index.php?g=Api&";
  const List kLists[] = {
      {"new books", "api=newlist&page=1&pagesize=10", "/Usp/nuvra_usp/mobile.mvc?", "api=bookdetail&type=0&metaid="},
      {"recommended", "api=commendlist&page=1&pagesize=10", "/Usp/nuvra_usp/mobile.mvc?", "api=bookdetail&type=0&metaid="},
      {"a resource group", "api=metadatasearch&type=0&page=1&pagesize=10&digitresgroupid=11", "/Usp/nuvra_usp/mobile.mvc?",
       "api=bookdetail&type=0&metaid="},
      {"content management's new books", "m=newBookRemond&a=index&p=1", cms, "m=newBookRemond&a=getBook&id="},
  };
  for (const List& l : kLists) {
    SCOPED_TRACE(l.name);
    Reply list = Get(l.list, l.api);
    const TiXmlElement* records = list.Root() ? list.Root()->FirstChildElement("Records") : nullptr;
    ASSERT_NE(nullptr, records) << list.body;
    // Counted so that an empty list fails at the end instead of passing with nothing compared.
    int books = 0;
    for (const TiXmlElement* b = records->FirstChildElement("Record"); b; b = b->NextSiblingElement("Record")) {
      const std::string id = text(b, "Identifier");
      SCOPED_TRACE(id);
      ++books;
      // The detail query ends in metaid= or id=, so the book's id completes it.
      Reply detail = Get(l.detail + id, l.api);
      EXPECT_EQ(200, detail.status);
      // These endpoints tell success by the root's Message, where the platform's own commands use
      // errno.
      EXPECT_EQ("成功", detail.RootAttr("Message")) << detail.body;
      const TiXmlElement* record = detail.Root() ? detail.Root()->FirstChildElement("Record") : nullptr;
      EXPECT_EQ(id, text(record, "Identifier")) << detail.body;
      // The list is the measure for the fields both replies share. The publishing date is asked of
      // the detail alone and just has to be there.
      for (const char* field : {"Title", "Creator", "Publisher", "ISBN", "Abstract"}) EXPECT_EQ(text(b, field), text(record, field)) << field;
      EXPECT_FALSE(text(record, "PublishDate").empty());
    }
    EXPECT_GT(books, 0);
    // D9999 stands for an id that no list names; the check is that the reply does not report
    // success, whatever its wording.
    Reply none = Get(l.detail + "D9999", l.api);
    EXPECT_NE("成功", none.RootAttr("Message")) << none.body;
  }
}

// The sign-in is looked for in the open list, done, and then looked for again in the record, the
// open list and the done list, so that a change kept in just one of them is noticed.
TEST_F(DemoPlatformTest, ASignInDoneIsRecordedAndMovesToTheListDone) {
  EXPECT_NE(nullptr, Get("no=2110&flag=nosignin").Item("dsi-1"));
  Reply signedIn = Get("no=2112&id=dsi-1");
  EXPECT_EQ("0", signedIn.RootAttr("errno")) << signedIn.body;
  Reply info = Get("no=2111&id=dsi-1");
  const TiXmlElement* record = info.Item("dsi-1");
  EXPECT_EQ("signin", AttrOf(record, "flag"));
  EXPECT_FALSE(AttrOf(record, "signintime").empty());
  // Twelve had signed in already, and 12 + 1 = 13.
  EXPECT_EQ("13", AttrOf(record, "signinnum")) << "twelve before the user";
  EXPECT_EQ(nullptr, Get("no=2110&flag=nosignin").Item("dsi-1"));
  Reply done = Get("no=2110&flag=signin");
  ASSERT_FALSE(done.Items().empty());
  EXPECT_EQ("dsi-1", AttrOf(done.Items()[0], "id")) << "the latest first";
  // One sign-in was done before the test, and this one makes two.
  EXPECT_EQ("2", done.RootAttr("totalcount"));
  struct Case {
    const char* name;
    const char* id;
    const char* error;
  };
  // -14 means already signed in and -1 an unknown id. In the last case %2F is a slash, so the id
  // reads ../100 and has to be treated as one more unknown id.
  for (const Case& c : {Case{"twice", "dsi-1", "-14"}, Case{"signed in before", "dsi-3", "-14"},
                        Case{"no such sign-in", "dsi-9", "-1"}, Case{"a path", "..%2F100", "-1"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error, Get(std::string("no=2112&id=") + c.id).RootAttr("errno"));
  }
}

// Handing in the survey twice is accepted both times, yet the count goes from 48 to 49 and not to
// 50. An exam differs: its second attempt is refused.
TEST_F(DemoPlatformTest, ASurveyAnsweredCountsTheUserOnce) {
  const std::string sheet = "<body><item id=\"q1\" type=\"1\"><option id=\"2\" selected=\"1\"/></item></body>";
  EXPECT_EQ("48", AttrOf(Get("no=300").Item("ds-1"), "completecount"));
  // The query starts with &, so the address holds sid=s&&no=320. The empty pair between the two
  // must not keep the server from finding the command.
  for (int i = 0; i < 2; ++i) EXPECT_EQ("0", Post("&no=320&surveyid=ds-1", sheet).RootAttr("errno"));
  EXPECT_EQ("-1", Post("&no=320&surveyid=ds-9", sheet).RootAttr("errno"));
  // The list, the single survey and the class's own survey list each show the count, and all three
  // must have moved to 49.
  for (const std::string& q : {std::string("no=300"), std::string("no=301&id=ds-1"), std::string("no=2127&id=dt-1")}) {
    SCOPED_TRACE(q);
    EXPECT_EQ("49", AttrOf(Get(q).Item("ds-1"), "completecount"));
  }
  // The other survey keeps its count, and the sheet for the unknown ds-9 was added to none.
  EXPECT_EQ("21", AttrOf(Get("no=300").Item("ds-2"), "completecount"));
  const TiXmlElement* badge = nullptr;
  // Kept for as long as badge is used, since badge points into this reply.
  Reply home = Get("no=201");
  for (const TiXmlElement* e : home.Items())
    if (AttrOf(e, "type") == "survey") badge = e;
  EXPECT_EQ("1", AttrOf(badge, "count")) << "one survey still to answer";
}

// The addresses come from the profile, as a screen would take them, so a page that was renamed
// without its link fails here.
TEST_F(DemoPlatformTest, ThePersonalCentresPagesAreServed) {
  Reply me = Get("no=600");
  ASSERT_FALSE(me.Items().empty());
  for (const char* key : {"detailurl", "rankurl"}) {
    SCOPED_TRACE(key);
    const std::string url = AttrOf(me.Items()[0], key);
    ASSERT_FALSE(url.empty());
    long status = 0;
    // The session is added with ? because these addresses carry no query yet, unlike an exam's
    // rankurl.
    const std::string page = Page(url + "?sid=s", &status);
    EXPECT_EQ(200, status);
    EXPECT_NE(std::string::npos, page.find("<h1>")) << page;
  }
  long status = 0;
  // With %2F as a slash the name reads ../100.xml, which leads out of the pages folder and is
  // answered as not found.
  Page("@BASE_URL@/mlearn/pages/..%2F100.xml", &status);
  EXPECT_EQ(404, status);
}

// A photo uploaded (601) is what the profile then names and serves, under a name of its own
// each time; what is not a picture, or too big, is refused and the last photo stays.
TEST_F(DemoPlatformTest, AnUploadedPhotoIsTheProfilesPhoto) {
  // A refused upload is still an HTTP 200 with the reason in errno, so the status is checked here
  // for every case and the errno is left to the caller.
  auto upload = [this](const char* part, const std::string& bytes) {
    long status = 0;
    std::string body = HttpPostFile(base_ + "/mlearn/api?sid=s&no=601&ver=216", part, bytes, &status);
    Reply r = Parse(std::move(body), status);
    EXPECT_EQ(200, r.status);
    return r.RootAttr("errno");
  };
  // The profile is fetched afresh on each call, once for the empty check and once for the value,
  // so the address is the one after the latest upload.
  auto photoUrl = [this] { return AttrOf(Get("no=600").Items().empty() ? nullptr : Get("no=600").Items()[0], "headimage"); };
  EXPECT_EQ("", photoUrl()) << "no photo yet";
  // The lengths are spelled out because a string built from the literal alone would stop at its
  // first zero byte. The PNG is its 8 signature bytes, 8 more and a word, 21 in all; the JPEG is 4
  // opening bytes and 1000 zeros. That is enough to pass, so the platform doesn't ask for a whole
  // picture.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "first",
                    jpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(1000, '\0');
  struct Case {
    const char* name;
    const char* part;
    std::string bytes;
    const char* error;
    std::string shown;  // the photo the profile names afterwards
  };
  // The order counts: the JPEG replaces the PNG and each refusal after it must leave the JPEG in
  // place. The last case starts as a valid PNG, so its size, 2097152 + 21 bytes, is the one thing
  // wrong with it.
  const Case kCases[] = {
      {"a PNG", "pic", png, "0", png},
      {"a JPEG", "pic", jpeg, "0", jpeg},
      {"not a picture", "pic", "<html>not a picture</html>", "-1", jpeg},
      {"empty", "pic", "", "-1", jpeg},
      {"under another name", "photo", png, "-1", jpeg},
      {"too big", "pic", png + std::string(2u << 20, 'x'), "-1", jpeg},
  };
  // The address after the case before. It starts empty, so the first photo's address passes as
  // new.
  std::string last;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error, upload(c.part, c.bytes));
    const std::string url = photoUrl();
    ASSERT_FALSE(url.empty());
    // An accepted photo needs a new address, because a client that keeps pictures by address would
    // otherwise go on showing the old one.
    if (std::string(c.error) == "0") {
      EXPECT_NE(last, url) << "a new photo, a new name";
    } else {
      EXPECT_EQ(last, url);
    }
    last = url;
    long status = 0;
    // Compares the bytes served with those sent, so the photo must come back unchanged.
    EXPECT_EQ(c.shown, HttpSend(url, &status));
    EXPECT_EQ(200, status);
  }
  long status = 0;
  // The first upload was the PNG; once the JPEG took its place the old address stops serving.
  HttpSend(base_ + "/mlearn/photos/demo-1.png", &status);
  EXPECT_EQ(404, status) << "the photo it replaced";
}

// A picture sent in a chat (803) or given a room (804) is answered with the links of the
// picture and its thumbnail, which then serve it; what is not a picture, or too big, or a room
// picture for no room, is refused with no links, and the oldest pictures go once more are sent
// than the platform keeps.
TEST_F(DemoPlatformTest, AChatPictureSentIsServedFromTheLinksItsReplyNames) {
  // The same opening bytes as for a profile photo, with other contents. The lengths are given for
  // the sake of the zero bytes in the PNG.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8) + "chat",
                    jpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(500, '\1');
  struct Case {
    const char* name;
    const char* query;
    const char* part;
    std::string bytes;
    const char* error;
    const char* ext;  // of the links named; "" for none
  };
  // The first three are accepted and become the platform's oldest pictures. 804 needs the room's
  // id: without it the same PNG that was accepted before is refused.
  const Case kCases[] = {
      {"a PNG", "no=803", "pic", png, "0", ".png"},
      {"a JPEG", "no=803", "pic", jpeg, "0", ".jpg"},
      {"a room's picture", "no=804&id=dg-1", "pic", png, "0", ".png"},
      {"a picture for no room", "no=804", "pic", png, "-1", ""},
      {"not a picture", "no=803", "pic", "GIF89a", "-1", ""},
      {"empty", "no=803", "pic", "", "-1", ""},
      {"under another name", "no=803", "photo", png, "-1", ""},
      {"too big", "no=803", "pic", png + std::string(2u << 20, 'x'), "-1", ""},
  };
  std::string first;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long status = 0;
    std::string body = HttpPostFile(base_ + "/mlearn/api?sid=s&" + c.query + "&ver=216", c.part, c.bytes, &status);
    Reply r = Parse(std::move(body), status);
    ASSERT_EQ(200, r.status) << r.body;
    // The command's number is cut out of the query: three characters from the fourth on, so
    // "no=804&id=dg-1" gives 804.
    EXPECT_EQ(std::string(c.query).substr(3, 3), r.RootAttr("no"));
    EXPECT_EQ(c.error, r.RootAttr("errno")) << r.body;
    // Both are "" when the reply has no item, which keeps the refused cases from indexing an empty
    // vector.
    const std::string url = AttrOf(r.Items().empty() ? nullptr : r.Items()[0], "url"),
                      thumb = AttrOf(r.Items().empty() ? nullptr : r.Items()[0], "thumb_url");
    if (!*c.ext) {
      EXPECT_TRUE(r.Items().empty()) << r.body;
      continue;
    }
    // The links must be complete addresses on this server, since they are fetched below without
    // going through Page.
    ASSERT_EQ(0u, url.rfind(base_, 0)) << url;
    // The ending follows the bytes: the JPEG goes up as temp.png and comes back as .jpg.
    EXPECT_EQ(c.ext, url.substr(url.size() - 4));
    EXPECT_NE(url, thumb);
    // The thumbnail has an address of its own but serves the same bytes as the picture.
    for (const std::string& link : {url, thumb}) {
      EXPECT_EQ(c.bytes, HttpSend(link, &status)) << link;
      EXPECT_EQ(200, status) << link;
    }
    // Keeps the link of the first accepted picture, a PNG, which is the oldest when the later ones
    // push it out.
    if (first.empty()) first = url;
  }
  long status = 0;
  // Just three pictures have been accepted by now, so none can be number 99.
  HttpSend(base_ + "/mlearn/chatpics/99.png", &status);
  EXPECT_EQ(404, status) << "a picture never sent";
  // Puts .jpg in place of the last four characters, .png, so the number is right and the type is
  // wrong.
  HttpSend(first.substr(0, first.size() - 4) + ".jpg", &status);
  EXPECT_EQ(404, status) << "a picture under another type's name";
  // With the three from before this makes 43 pictures. The check holds for a platform that keeps
  // up to 42, so the test doesn't fix the exact limit.
  for (int i = 0; i < 40; ++i) HttpPostFile(base_ + "/mlearn/api?sid=s&no=803&ver=216", "pic", png, &status);
  HttpSend(first, &status);
  EXPECT_EQ(404, status) << "the oldest picture is dropped";
}

// A mark's courses (216) are those whose records carry it, a page at a time; a courseware
// item asked by id (217) is the one its course's detail holds. Nothing else is found.
TEST_F(DemoPlatformTest, AMarksCoursesAndACoursewareByIdAreThoseTheListsName) {
  std::map<std::string, std::vector<std::string>> marked;  // mark id -> course titles
  // Collects the expected answer from the course lists. Titles are added in the order met, and
  // since the vectors are compared in order below, 216 must return them in that order too.
  for (const char* category : {"11", "12", "14"}) {
    Reply list = Get(std::string("no=210&flag=course&categoryid=") + category + "&pageno=1&pagesize=30");
    for (const TiXmlElement* e : list.Items())
      if (!AttrOf(e, "markid").empty()) marked[AttrOf(e, "markid")].push_back(AttrOf(e, "title"));
  }
  ASSERT_FALSE(marked.empty()) << "the lists mark some courses";
  for (const auto& [mark, titles] : marked) {
    SCOPED_TRACE("mark " + mark);
    Reply r = Get("no=216&categoryid=" + mark + "&pageno=1&pagesize=30");
    EXPECT_EQ("0", r.RootAttr("errno")) << r.body;
    EXPECT_EQ(std::to_string(titles.size()), r.RootAttr("totalcount"));
    std::vector<std::string> got;
    for (const TiXmlElement* e : r.Items()) got.push_back(AttrOf(e, "title"));
    EXPECT_EQ(titles, got);
    // The second page of one holds the second title, or nothing when the mark has a single course.
    // The ASSERT keeps the index below within range in both cases.
    Reply second = Get("no=216&categoryid=" + mark + "&pageno=2&pagesize=1");
    ASSERT_EQ(titles.size() > 1 ? 1u : 0u, second.Items().size()) << second.body;
    if (titles.size() > 1) {
      EXPECT_EQ(titles[1], AttrOf(second.Items()[0], "title"));
    }
  }
  // An unknown mark is no error: it succeeds with an empty list.
  Reply none = Get("no=216&categoryid=999&pageno=1&pagesize=30");
  EXPECT_EQ("0", none.RootAttr("errno"));
  EXPECT_TRUE(none.Items().empty());

  int wares = 0;
  // Goes through the courses dc-1 to dc-9 and takes the courseware from each detail, where it is
  // nested inside the course's record and so is not reached by Items.
  for (int i = 1; i <= 9; ++i) {
    const std::string course = "dc-" + std::to_string(i);
    Reply detail = Get("no=215&id=" + course);
    const TiXmlElement* c = detail.Item(course);
    ASSERT_NE(nullptr, c) << detail.body;
    for (const TiXmlElement* w = c->FirstChildElement("item"); w; w = w->NextSiblingElement("item")) {
      SCOPED_TRACE(AttrOf(w, "id"));
      // Counted over all nine courses, as a single course may have no courseware but all of them
      // together must have some.
      ++wares;
      Reply one = Get("no=217&id=" + AttrOf(w, "id"));
      EXPECT_EQ("0", one.RootAttr("errno"));
      ASSERT_EQ(1u, one.Items().size()) << one.body;
      for (const char* attr : {"id", "model", "title", "type", "url"}) EXPECT_EQ(AttrOf(w, attr), AttrOf(one.Items()[0], attr)) << attr;
      // The item asked for by itself must lead back to its course, which within the detail is
      // plain from the nesting.
      EXPECT_EQ(course, AttrOf(one.Items()[0], "setid"));
    }
  }
  EXPECT_GT(wares, 0);
  // An unknown courseware id succeeds with no items, while an unknown topic, tested further below,
  // gives -1.
  Reply unknown = Get("no=217&id=nothing");
  EXPECT_EQ("0", unknown.RootAttr("errno"));
  EXPECT_TRUE(unknown.Items().empty());
}

// A special topic (211) and the new items a push notice announces (230) carry the records the
// content lists hold for those items; a notice names its items by type and keys, and finds
// nothing it does not name. An unknown topic is refused.
TEST_F(DemoPlatformTest, ATopicAndANoticesNewItemsAreTheListsRecords) {
  // These pointers lead into the documents held by lists, so that vector must keep its replies
  // while the map is in use.
  std::map<std::string, const TiXmlElement*> listed;  // id -> the record a content list holds
  // The vector may move its replies as it grows, but each document is held by a shared pointer and
  // stays in place, so the pointers in the map remain good.
  std::vector<Reply> lists;
  for (const char* category : {"11", "12", "14", "21"}) {
    lists.push_back(Get(std::string("no=210&categoryid=") + category + "&pageno=1&pagesize=30"));
    for (const TiXmlElement* e : lists.back().Items()) listed[AttrOf(e, "id")] = e;
  }
  // Being a lambda without a result, it may use ASSERT, which leaves the lambda alone: the other
  // items are still checked.
  auto sameRecord = [&](const TiXmlElement* item) {
    SCOPED_TRACE(AttrOf(item, "id"));
    // count is asked first because operator[] on an unknown id would add a null entry to the map.
    const TiXmlElement* record = listed.count(AttrOf(item, "id")) ? listed[AttrOf(item, "id")] : nullptr;
    ASSERT_NE(nullptr, record) << "not an item of a list";
    for (const char* attr : {"model", "flag", "title", "image", "commentcount", "description"})
      EXPECT_EQ(AttrOf(record, attr), AttrOf(item, attr)) << attr;
  };

  Reply topic = Get("no=211&id=st-1");
  EXPECT_EQ("211", topic.RootAttr("no"));
  EXPECT_EQ("0", topic.RootAttr("errno"));
  EXPECT_FALSE(topic.RootAttr("title").empty()) << topic.body;
  // The image must begin with this server's own address, so no @BASE_URL@ mark may be left in the
  // reply.
  EXPECT_EQ(0u, topic.RootAttr("image").rfind(base_, 0)) << topic.body;
  ASSERT_FALSE(topic.Items().empty()) << topic.body;
  EXPECT_EQ(std::to_string(topic.Items().size()), topic.RootAttr("totalcount"));
  for (const TiXmlElement* item : topic.Items()) sameRecord(item);
  EXPECT_EQ("-1", Get("no=211&id=nothing").RootAttr("errno"));

  // With neither a type nor keys the command returns all new items. That differs from keys sent
  // empty, which find nothing.
  Reply all = Get("no=230");
  EXPECT_EQ("230", all.RootAttr("no"));
  EXPECT_EQ("0", all.RootAttr("errno"));
  // At least two are needed, so that asking for one of them shows the others being left out.
  ASSERT_GE(all.Items().size(), 2u) << all.body;
  for (const TiXmlElement* item : all.Items()) {
    sameRecord(item);
    EXPECT_FALSE(AttrOf(item, "tx_title").empty());
    EXPECT_EQ(AttrOf(item, "tx_type"), AttrOf(item, "flag")) << "a course or news item's kind";
  }
  // Taken from the reply, so that the cases below keep working when the fixtures announce other
  // items.
  const std::string type = AttrOf(all.Items()[0], "tx_type"), key = AttrOf(all.Items()[0], "id");
  struct Notice {
    const char* name;
    std::string query;
    size_t items;
  };
  // A repeated key gives its item once and unknown keys are skipped without an error. The type
  // must fit as well: the right key under exam finds nothing.
  const Notice kNotices[] = {
      {"its item", "cmdtype=" + type + "&cmdkeys=" + key, 1},
      {"its item among unknown keys", "cmdtype=" + type + "&cmdkeys=zz-1," + key + ",zz-2", 1},
      {"its item named twice", "cmdtype=" + type + "&cmdkeys=" + key + "," + key, 1},
      {"another type", "cmdtype=exam&cmdkeys=" + key, 0},
      {"an unknown key", "cmdtype=" + type + "&cmdkeys=zz-1", 0},
      {"no keys", "cmdtype=" + type + "&cmdkeys=", 0},
  };
  for (const Notice& n : kNotices) {
    SCOPED_TRACE(n.name);
    Reply r = Get("no=230&" + n.query);
    EXPECT_EQ("0", r.RootAttr("errno")) << r.body;
    ASSERT_EQ(n.items, r.Items().size()) << r.body;
    if (n.items) {
      EXPECT_EQ(key, AttrOf(r.Items()[0], "id"));
    }
  }
}

// What else a screen asks answers as the platform would: a lecturer of a class, the shake, the
// wrong-question categories, one practice set, feedback, and a like once per item.
TEST_F(DemoPlatformTest, LecturersShakeCategoriesFeedbackAndLikesAnswer) {
  Reply info = Get("no=2121&id=dt-1");
  const TiXmlElement* klass = info.Item("dt-1");
  ASSERT_NE(nullptr, klass);
  // Each part of the timetable names its lecturer by id and by name; asking for the id has to give
  // the same name.
  for (const TiXmlElement* a = klass->FirstChildElement("arrangement"); a; a = a->NextSiblingElement("arrangement")) {
    SCOPED_TRACE(AttrOf(a, "lecturerid"));
    Reply lecturer = Get("no=2123&id=" + AttrOf(a, "lecturerid"));
    EXPECT_EQ(AttrOf(a, "lecturer"), AttrOf(lecturer.Item(AttrOf(a, "lecturerid")), "name")) << lecturer.body;
  }
  // These three just have to answer with something; what their items hold is not compared here.
  for (const std::string& q : {std::string("no=213"), std::string("no=700"), std::string("no=713&id=dp-1")}) {
    SCOPED_TRACE(q);
    EXPECT_FALSE(Get(q).Items().empty());
  }
  EXPECT_EQ("0", Get("no=500&suggestion=good&mode=1").RootAttr("errno"));
  // The leading & gives an empty pair in the address, as with the survey sheets, and the command
  // must still be found.
  Reply liked = Get("&no=250&id=dc-1");
  EXPECT_EQ("0", liked.RootAttr("errno")) << liked.body;
  EXPECT_EQ("17", liked.RootAttr("rating")) << "the course's sixteen and the user's";
  // A repeated like is refused with -14, the code a repeated sign-in gets, and the like of another
  // item is still accepted afterwards.
  EXPECT_EQ("-14", Get("&no=250&id=dc-1").RootAttr("errno")) << "once";
  EXPECT_EQ("0", Get("&no=250&id=dn-1").RootAttr("errno")) << "a news item";
  EXPECT_EQ("-1", Get("&no=250&id=nothing").RootAttr("errno"));
}

}  // namespace
