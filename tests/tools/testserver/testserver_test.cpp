// The loopback test server seen through libcurl, an independent client: routing, the record,
// every fault, byte ranges, TLS with verification, and a Stop that never hangs.
#include "tools/testserver/testserver.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/testenv.h"

namespace qx::test {
namespace {

using std::chrono::milliseconds;

// The outcome of one libcurl transfer, filled by Fetch from a Request. The code says whether the
// transfer itself worked and the status what the server answered, and the two can disagree: an
// answer cut in the middle has status 200 with CURLE_PARTIAL_FILE, and a dropped one has status 0
// because no answer came. The header lookups depend on the form in which CollectHead stores the
// lines.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string head;  // header lines of the last response, lower-cased names
  long redirects = 0;

  bool HasHeader(const std::string& lower_name) const {
    // CollectHead puts a newline before each line, so the first header is found like the others,
    // and a name that merely appears inside a value doesn't match.
    return head.find("\n" + lower_name + ":") != std::string::npos;
  }
  std::string Header(const std::string& lower_name) const {
    size_t at = head.find("\n" + lower_name + ":");
    if (at == std::string::npos) return "";
    // Steps over the newline, the name and the colon. For content-length that is 14 + 2 = 16
    // characters, which leaves " 20" up to the carriage return, and the leading space is dropped
    // below.
    at += lower_name.size() + 2;
    size_t end = head.find('\r', at);
    std::string v = head.substr(at, end - at);
    return v.substr(v.find_first_not_of(' '));
  }
};

// What to send, with defaults that make a plain GET. A form takes precedence over method and body,
// and turns the request into a POST.
struct Request {
  std::string url;
  std::string method = "GET";
  std::string body;              // POST body (ignored with a form)
  bool form = false;             // multipart form of the fixed parts below
  std::vector<std::string> headers;
  std::string range;
  std::string ca_file;           // empty: no extra CA
  std::string proxy;
  bool follow = false;
  long timeout_ms = 20000;
};

size_t CollectBody(char* p, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, size * n);
  // Curl treats a return value other than the number of bytes it handed over as a write error and
  // aborts the transfer.
  return size * n;
}

// Curl calls this once for each complete header line, so a line can be judged and lower-cased
// without waiting for more.
size_t CollectHead(char* p, size_t size, size_t n, void* out) {
  auto* head = static_cast<std::string*>(out);
  std::string line(p, size * n);
  if (line.rfind("HTTP/", 0) == 0) head->clear();  // a new response (after a redirect)
  // Lower-casing stops at the colon, so values keep their case. A status line without a colon is
  // lower-cased to its end.
  for (size_t i = 0; i < line.size() && line[i] != ':'; ++i) {
    line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
  }
  head->append("\n" + line);
  return size * n;
}

// The content is chosen to upset a careless parser: line breaks, dashes that look like a boundary,
// a zero byte and bytes outside ASCII. Because of the zero byte its length must come from sizeof,
// less 1 for the literal's terminator.
const char kBinaryPart[] = "line1\r\n--not-a-boundary\r\n\0\x01\xff end";

// Performs one request on a handle of its own, so the connection is not kept for the next call and
// no setting carries over. Tests about kept connections use the client classes further down
// instead.
Fetched Fetch(const Request& r) {
  Fetched f;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &f.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CollectHead);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &f.head);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, r.timeout_ms);
  // Keeps curl from using signals for its time-outs, which would be unsafe when a transfer runs on
  // a second thread, as in the Stop test.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, r.follow ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, r.proxy.c_str());  // "" means no proxy, whatever the env
  if (!r.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, r.ca_file.c_str());
  if (!r.range.empty()) curl_easy_setopt(c, CURLOPT_RANGE, r.range.c_str());
  if (r.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_slist* headers = nullptr;
  // Appending returns the head of the list, which must be kept. Curl doesn't copy the list, so it
  // is freed after the transfer.
  for (const auto& h : r.headers) headers = curl_slist_append(headers, h.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_mime* mime = nullptr;
  if (r.form) {
    mime = curl_mime_init(c);
    curl_mimepart* p = curl_mime_addpart(mime);
    curl_mime_name(p, "title");
    curl_mime_data(p, "你好 world", CURL_ZERO_TERMINATED);
    p = curl_mime_addpart(mime);
    curl_mime_name(p, "upfile");
    curl_mime_filename(p, "photo.jpg");
    curl_mime_type(p, "image/jpeg");
    curl_mime_data(p, kBinaryPart, sizeof kBinaryPart - 1);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  } else if (r.method == "POST") {
    // Curl keeps this pointer without copying, and r outlives the transfer. The explicit size lets
    // the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
  }
  f.code = curl_easy_perform(c);
  // This stays 0 when no response arrived, which the drop case relies on.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &f.redirects);
  // The form and the headers are in use until the transfer has ended. Both calls accept null, so
  // requests without them need no check.
  curl_mime_free(mime);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return f;
}

Fetched Get(const std::string& url) {
  Request r;
  r.url = url;
  return Fetch(r);
}

// Returns the file as stored, so a @BASE_URL@ in it is still unreplaced, unlike in the server's
// answer.
std::string Fixture(const std::string& name) {
  return ReadFile(TestServer::DefaultFixturesDir() + "/" + name);
}

// Fixed-seed bytes, so a wrong offset shows as a content mismatch.
std::string MakeBytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods,
    // and repeated data could hide a wrong offset. The unsigned arithmetic wraps by definition, so
    // the bytes are the same on each run.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class TestServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.LastError(); }
  std::string Cmd(const std::string& no) const {
    // The number is inserted unescaped, which lets a case send an already encoded value such as
    // ..%2F100.
    return server_.Url("/mlearn/api?sid=s1&no=" + no + "&ver=216");
  }
  TestServer server_;
};

TEST_F(TestServerTest, RoutesCommandsToRepliesAndVariants) {
  struct Case {
    const char* name;
    std::function<void(TestServer&)> setup;
    std::string no;
    long status;
    std::string body;  // expected body; empty: only the status is checked
  };
  // The cases run in order on one server and build on each other. The reply set directly stays in
  // place under the queued one, so it shows again when the queue is used up, and clearing the
  // replies brings the fixture back.
  const Case kCases[] = {
      {"fixture by number", nullptr, "200", 200, Fixture("200.xml")},
      {"error variant", [](TestServer& s) { s.SetVariant("100", "badpass"); }, "100", 200,
       Fixture("100.badpass.xml")},
      {"variant", [](TestServer& s) { s.SetVariant("200", "error"); }, "200", 200,
       Fixture("200.error.xml")},
      {"variant cleared", [](TestServer& s) { s.SetVariant("200", ""); }, "200", 200,
       Fixture("200.xml")},
      {"reply set directly", [](TestServer& s) { s.SetReply("200", "<r no='200' errno='5'/>"); },
       "200", 200, "<r no='200' errno='5'/>"},
      {"queued reply first", [](TestServer& s) { s.QueueReply("200", "<q/>"); }, "200", 200,
       "<q/>"},
      {"queue used up", nullptr, "200", 200, "<r no='200' errno='5'/>"},
      {"replies cleared", [](TestServer& s) { s.ClearReplies(); }, "200", 200,
       Fixture("200.xml")},
      {"command without fixture", nullptr, "4242", 404, ""},
      {"unsafe command number", nullptr, "..%2F100", 400, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.setup) c.setup(server_);
    Fetched f = Get(Cmd(c.no));
    ASSERT_EQ(f.code, CURLE_OK);
    EXPECT_EQ(f.status, c.status);
    // The length is checked for error answers too, as a wrong one would leave a client waiting or
    // cut the body short.
    EXPECT_EQ(f.Header("content-length"), std::to_string(f.body.size()));
    if (!c.body.empty()) {
      EXPECT_EQ(f.body, c.body);
    }
  }
  EXPECT_EQ(Get(server_.Url("/mlearn/api?sid=s1")).status, 404);  // no command at all
  Request post;
  post.url = Cmd("100");
  post.method = "POST";
  post.body = "a=1";
  std::string login = Fixture("100.xml");
  // The login fixture names the server in two places, and 10 is the length of the marker. The
  // answer must have both replaced, so this copy is changed in the same way before the comparison.
  login.replace(login.find("@BASE_URL@"), 10, server_.BaseUrl());
  login.replace(login.find("@BASE_URL@"), 10, server_.BaseUrl());
  EXPECT_EQ(Fetch(post).body, login);  // fixtures name this server, whatever its port
}

TEST_F(TestServerTest, ParametersChooseTheirOwnFixture) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "210.xml", "<all/>"));
  ASSERT_TRUE(WriteFile(dir / "210.categoryid=12.xml", "<twelve/>"));
  ASSERT_TRUE(WriteFile(dir / "210.flag=news.xml", "<news/>"));
  ASSERT_TRUE(WriteFile(dir / "210.error.xml", "<error/>"));
  ASSERT_TRUE(WriteFile(dir / "401.jid=lin@localhost.xml", "<lin/>"));
  ASSERT_TRUE(WriteFile(dir / "secret.xml", "<secret/>"));
  ASSERT_EQ(0, mkdir((dir / "nuvracms").c_str(), 0700));
  ASSERT_TRUE(WriteFile(dir / "nuvracms/sysAnno-getAnno.p=1.xml", "<anno1/>"));
  // The folder can be changed while the server is running.
  server_.SetFixturesDir(dir.path());
  struct Case {
    const char* name;
    std::string target;
    long status;
    std::string body;
  };
  // The parameters are tried in the order of the query, and the first with a file named
  // number.parameter=value.xml wins: flag=news beats the categoryid=12 after it, while flag=course
  // has no file and lets categoryid=12 answer. If none fits, the plain 210.xml is used, and 401
  // has no plain file here, so an unknown JID gives 404. A value with a slash in it is not used as
  // part of a file name, and the plain file answers.
  const Case kCases[] = {
      {"no fixture of its own", "/api?no=210&flag=course&categoryid=11&pageno=1", 200, "<all/>"},
      {"a value with its own", "/api?no=210&flag=course&categoryid=12&pageno=1", 200, "<twelve/>"},
      {"the first parameter that has one", "/api?no=210&flag=news&categoryid=12", 200, "<news/>"},
      {"a JID as the value", "/api?no=401&jid=lin@localhost", 200, "<lin/>"},
      {"another JID: nothing", "/api?no=401&jid=demo@localhost", 404, ""},
      {"an e-book route", "/index.php?g=Api&m=sysAnno&a=getAnno&p=1", 200, "<anno1/>"},
      {"a value that climbs out", "/api?no=210&categoryid=..%2Fsecret", 200, "<all/>"},
      {"a value with a slash", "/api?no=210&categoryid=a%2Fb", 200, "<all/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fetched f = Get(server_.Url(c.target));
    EXPECT_EQ(f.status, c.status);
    if (!c.body.empty()) EXPECT_EQ(f.body, c.body);
  }
  // The query would choose <twelve/> by its parameter, but a variant set by the test comes before
  // that.
  server_.SetVariant("210", "error");
  EXPECT_EQ(Get(server_.Url("/api?no=210&categoryid=12")).body, "<error/>") << "a variant wins";
}

TEST_F(TestServerTest, ResponderAnswersBeforeRepliesButNotBeforeFaults) {
  server_.SetReply("200", "<reply/>");
  server_.SetResponder([](const RecordedRequest& r, MadeReply* a) {
    // Returning false hands the request back to the server's own replies.
    if (r.Param("who") != "code") return false;
    a->status = 202;
    a->content_type = "text/html";
    // A body made in code gets the server's address filled in just as a fixture does.
    a->body = "<p>@BASE_URL@/x</p>";
    return true;
  });
  Fetched made = Get(Cmd("200") + "&who=code");
  EXPECT_EQ(made.status, 202);
  EXPECT_EQ(made.Header("content-type"), "text/html");
  EXPECT_EQ(made.body, "<p>" + server_.BaseUrl() + "/x</p>");
  EXPECT_EQ(Get(Cmd("200")).body, "<reply/>") << "declined: the replies answer";
  EXPECT_EQ(Get(server_.Url("/kms/page.jsp?who=code")).status, 202) << "any path";
  // The fault strikes although the responder would have taken this request. It is used up by that
  // one request, so the check after it sees the reply again.
  server_.FailCommand("200", Fault::Status(500));
  EXPECT_EQ(Get(Cmd("200") + "&who=code").status, 500);
  // A null responder removes the one that was set.
  server_.SetResponder(nullptr);
  EXPECT_EQ(Get(Cmd("200") + "&who=code").body, "<reply/>");
}

// A person lookup answers each JID with that person's own record where the fixtures hold
// one, as the platform's directory does; the demo's fixtures hold its people.
TEST_F(TestServerTest, PersonLookupsAnswerEachJidWithItsOwnRecord) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "401.xml", "<root no='401' errno='0' totalcount='0'/>"));
  ASSERT_TRUE(WriteFile(dir / "401.other.xml", "<other/>"));
  ASSERT_TRUE(WriteFile(dir / "401.jid=lin@localhost.xml", "<lin at='@BASE_URL@'/>"));
  ASSERT_TRUE(WriteFile(dir / "secret.xml", "<secret/>"));
  server_.SetFixturesDir(dir.path());
  struct Case { const char* name; const char* variant; std::string query; std::string body; };
  const Case kCases[] = {
      {"a person with a record", "", "no=401&jid=lin%40localhost", "<lin at='" + server_.BaseUrl() + "'/>"},
      {"a person without one", "", "no=401&jid=nobody%40localhost", "<root no='401' errno='0' totalcount='0'/>"},
      {"no JID", "", "no=401", "<root no='401' errno='0' totalcount='0'/>"},
      {"a name that is no file name", "", "no=401&jid=..%2Fsecret", "<root no='401' errno='0' totalcount='0'/>"},
      {"a variant wins", "other", "no=401&jid=lin%40localhost", "<other/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set for each case, because the empty name also clears the variant a former case left.
    server_.SetVariant("401", c.variant);
    Fetched f = Get(server_.Url("/mlearn/api?sid=s1&" + c.query + "&ver=216"));
    EXPECT_EQ(200, f.status);
    EXPECT_EQ(c.body, f.body);
  }
  // The loop ends with a variant set, which would otherwise hide the demo fixtures' own records.
  server_.SetVariant("401", "");

  server_.SetFixturesDir(SourceDir() + "/tools/demo/fixtures");
  struct Person { const char* jid; const char* name; };
  for (Person p : {Person{"demo@localhost", "演示 用户"}, Person{"lin@localhost", "林老师"}}) {
    SCOPED_TRACE(p.jid);
    Fetched f = Get(server_.Url("/mlearn/api?sid=s1&no=401&jid=" + std::string(p.jid) + "&ver=216"));
    EXPECT_NE(std::string::npos, f.body.find(std::string("jid=\"") + p.jid + "\""));
    EXPECT_NE(std::string::npos, f.body.find(p.name));
  }
  Fetched stranger = Get(server_.Url("/mlearn/api?sid=s1&no=401&jid=ext%40localhost&ver=216"));
  // An unknown person must get an answer without an item, and not the record of somebody else.
  EXPECT_EQ(std::string::npos, stranger.body.find("<item")) << "nobody's record for a stranger";
}

TEST_F(TestServerTest, RecordsRequestsAndMultipartParts) {
  Request get;
  // The query mixes an encoded space and ampersand with a parameter that has no value. Decoding
  // has to come after splitting at the ampersands, or the name would break apart at its own.
  get.url = server_.Url("/mlearn/api?sid=abc&no=200&name=a%20b%26c&flag&ver=216");
  get.headers = {"Accept: text/html,application/xml", "Accept-Charset: utf-8"};
  ASSERT_EQ(Fetch(get).status, 200);
  Request form;
  form.url = Cmd("100");
  form.form = true;
  ASSERT_EQ(Fetch(form).status, 200);
  // Waits until both requests are in the record before it is copied.
  ASSERT_TRUE(server_.WaitForRequests(2, milliseconds(5000)));

  std::vector<RecordedRequest> all = server_.Requests();
  ASSERT_EQ(all.size(), 2u);
  const RecordedRequest& g = all[0];
  EXPECT_EQ(g.method, "GET");
  EXPECT_EQ(g.path, "/mlearn/api");
  EXPECT_EQ(g.url, get.url);
  EXPECT_EQ(g.Command(), "200");
  EXPECT_EQ(g.Param("sid"), "abc");
  EXPECT_EQ(g.Param("name"), "a b&c");
  EXPECT_TRUE(g.HasParam("flag"));
  EXPECT_FALSE(g.HasParam("missing"));
  // The two header lookups use other cases than the ones sent, since header names don't depend on
  // case.
  EXPECT_EQ(g.Header("accept"), "text/html,application/xml");
  EXPECT_EQ(g.Header("ACCEPT-CHARSET"), "utf-8");
  EXPECT_FALSE(g.HasHeader("REMOTE_ADDR"));

  const RecordedRequest& p = all[1];
  EXPECT_EQ(p.method, "POST");
  // Finding the text at position 0 makes this a test for the start of the value; the boundary
  // after it is curl's own choice.
  EXPECT_EQ(p.Header("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
  ASSERT_TRUE(p.multipart);
  EXPECT_TRUE(p.multipart_ok);
  ASSERT_EQ(p.parts.size(), 2u);
  EXPECT_EQ(p.parts[0].name, "title");
  EXPECT_EQ(p.parts[0].content, "你好 world");
  EXPECT_EQ(p.parts[0].filename, "");
  const RecordedPart* file = p.FindPart("upfile");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->filename, "photo.jpg");
  EXPECT_EQ(file->content_type, "image/jpeg");
  // Built with an explicit length, as the content would otherwise end at its zero byte.
  EXPECT_EQ(file->content, std::string(kBinaryPart, sizeof kBinaryPart - 1));
  EXPECT_NE(p.body.find(file->content), std::string::npos);  // the raw body is kept too

  server_.ClearRequests();
  EXPECT_EQ(server_.RequestCount(), 0u);
  // With an empty record the last request is a blank one, so callers need no check first.
  EXPECT_EQ(server_.LastRequest().method, "");
}

TEST_F(TestServerTest, KeepsABrokenMultipartBodyAndStillAnswers) {
  Request r;
  r.url = Cmd("100");
  r.method = "POST";
  r.headers = {"Content-Type: multipart/form-data; boundary=XyZ"};
  // The first part is complete, but the text after the second boundary has no headers and no
  // closing boundary.
  r.body = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nkept\r\n--XyZ\r\nbroken";
  Fetched f = Fetch(r);
  EXPECT_EQ(f.status, 200);
  RecordedRequest rec = server_.LastRequest();
  EXPECT_TRUE(rec.multipart);
  // The server notes that the form is broken but keeps the part it could read, along with the
  // whole raw body.
  EXPECT_FALSE(rec.multipart_ok);
  ASSERT_EQ(rec.parts.size(), 1u);
  EXPECT_EQ(rec.parts[0].content, "kept");
  EXPECT_EQ(rec.body, r.body);
}

TEST_F(TestServerTest, InjectsEachFault) {
  const std::string xml = Fixture("200.xml");
  const long size = static_cast<long>(xml.size());
  struct Case {
    const char* name;
    Fault fault;
    CURLcode code;
    long status;
    std::function<void(const Fetched&)> check;
  };
  // The codes follow from what curl can notice. A length 100 above the body, or a body cut after
  // 10 bytes, leaves it waiting for bytes when the connection closes, hence CURLE_PARTIAL_FILE.
  // With a length of 10 it stops there and is content. A chunked answer cut before its final chunk
  // is partial as well, and a dropped one has not even a status line. The checks refer to xml and
  // size, which outlive the table.
  const Case kCases[] = {
      {"404", Fault::Status(404), CURLE_OK, 404, nullptr},
      {"416", Fault::Status(416), CURLE_OK, 416, nullptr},
      {"500 with a body of its own",
       [] { Fault f = Fault::Status(500); f.body = "<oops/>"; return f; }(), CURLE_OK, 500,
       [](const Fetched& f) { EXPECT_EQ(f.body, "<oops/>"); }},
      {"chunked", Fault::Chunked(), CURLE_OK, 200,
       [&](const Fetched& f) {
         EXPECT_EQ(f.body, xml);
         EXPECT_FALSE(f.HasHeader("content-length"));
         EXPECT_EQ(f.Header("transfer-encoding"), "chunked");
       }},
      {"close-delimited", Fault::CloseDelimited(), CURLE_OK, 200,
       [&](const Fetched& f) {
         EXPECT_EQ(f.body, xml);
         EXPECT_FALSE(f.HasHeader("content-length"));
         // With neither a length nor chunks, the closing of the connection is what marks the end
         // of the body.
         EXPECT_FALSE(f.HasHeader("transfer-encoding"));
       }},
      {"length above the body", Fault::DeclaredLength(size + 100), CURLE_PARTIAL_FILE, 200,
       [&](const Fetched& f) {
         // The whole body arrives here, and it is the declared length alone that makes the
         // transfer fail.
         EXPECT_EQ(f.Header("content-length"), std::to_string(size + 100));
         EXPECT_EQ(f.body, xml);
       }},
      {"length below the body", Fault::DeclaredLength(10), CURLE_OK, 200,
       [&](const Fetched& f) { EXPECT_EQ(f.body, xml.substr(0, 10)); }},
      {"other content type", Fault::ContentType("text/vnd.wap.wml"), CURLE_OK, 200,
       [&](const Fetched& f) {
         EXPECT_EQ(f.Header("content-type"), "text/vnd.wap.wml");
         EXPECT_EQ(f.body, xml);
       }},
      {"malformed body", Fault::Body("<root no='200' errno"), CURLE_OK, 200,
       [](const Fetched& f) {
         EXPECT_EQ(f.body, "<root no='200' errno");
         // The broken XML is 20 characters long, so the length is right and the fault lies purely
         // in the content.
         EXPECT_EQ(f.Header("content-length"), "20");
       }},
      {"cut mid-body", Fault::CutAfter(10), CURLE_PARTIAL_FILE, 200,
       [&](const Fetched& f) {
         // The full length is declared although 10 bytes are sent, which is how a lost connection
         // looks to a client.
         EXPECT_EQ(f.Header("content-length"), std::to_string(size));
         EXPECT_EQ(f.body, xml.substr(0, 10));
       }},
      {"chunked and cut", [] { Fault f = Fault::Chunked(); f.cut_after = 5; return f; }(),
       CURLE_PARTIAL_FILE, 200, [&](const Fetched& f) { EXPECT_EQ(f.body, xml.substr(0, 5)); }},
      {"dropped", Fault::Drop(), CURLE_GOT_NOTHING, 0, nullptr},
      {"delayed", Fault::Delay(50), CURLE_OK, 200,
       [&](const Fetched& f) { EXPECT_EQ(f.body, xml); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.FailNext(c.fault);
    Fetched f = Get(Cmd("200"));
    EXPECT_EQ(f.code, c.code) << curl_easy_strerror(f.code);
    EXPECT_EQ(f.status, c.status);
    if (c.check) {
      c.check(f);
    }
    // The length can match the received body just for answers that are complete and declare their
    // true size. A negative cut_after means no cut.
    if (c.fault.length == Fault::Length::kExact && c.fault.cut_after < 0 && !c.fault.drop) {
      EXPECT_EQ(f.Header("content-length"), std::to_string(f.body.size()));
    }
    // The fault was used up: the next answer is whole again.
    Fetched again = Get(Cmd("200"));
    EXPECT_EQ(again.code, CURLE_OK);
    EXPECT_EQ(again.body, xml);
  }
}

TEST_F(TestServerTest, RedirectsOnceThenAnswers) {
  // The fault covers one request for this command, so when curl follows the redirect the second
  // request gets the real answer. That makes two recorded requests and one redirect.
  server_.FailCommand("200", Fault::Redirect());
  Request r;
  r.url = Cmd("200");
  r.follow = true;
  Fetched f = Fetch(r);
  EXPECT_EQ(f.code, CURLE_OK);
  EXPECT_EQ(f.status, 200);
  EXPECT_EQ(f.redirects, 1);
  EXPECT_EQ(f.body, Fixture("200.xml"));
  EXPECT_EQ(server_.RequestCount(), 2u);

  // Without following, the redirect itself can be inspected. The path given to the fault comes out
  // as a full address on this server, with no body.
  server_.FailNext(Fault::Redirect("/elsewhere?no=100", 301));
  Fetched raw = Get(Cmd("200"));
  EXPECT_EQ(raw.status, 301);
  EXPECT_EQ(raw.Header("location"), server_.Url("/elsewhere?no=100"));
  EXPECT_EQ(raw.Header("content-length"), "0");
}

TEST_F(TestServerTest, SlowAndSilentAnswersOutlastAShortClientTimeout) {
  struct Case {
    const char* name;
    Fault fault;
  };
  // The delay of 60 seconds and the endless silence are both far longer than the client's 300
  // milliseconds, so the client gives up first in either case.
  const Case kCases[] = {{"delay", Fault::Delay(60000)}, {"silence", Fault::Silence()}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.FailNext(c.fault);
    Request r;
    r.url = Cmd("200");
    r.timeout_ms = 300;
    EXPECT_EQ(Fetch(r).code, CURLE_OPERATION_TIMEDOUT);
  }
  EXPECT_EQ(server_.RequestCount(), 2u);  // recorded although never answered
  // Lets go of the request that is still being held, after which the server answers new ones as
  // usual.
  server_.ReleaseSilent();
  EXPECT_EQ(Get(Cmd("200")).status, 200);
}

TEST_F(TestServerTest, ScopesFaultsByCommandPathAndCount) {
  // Faults for the same command queue up: two requests get 500, the third gets 404 and the fourth
  // is answered normally.
  server_.FailCommand("100", Fault::Status(500), 2);
  server_.FailCommand("100", Fault::Status(404));  // after the first runs out
  // The path decides here. The requests to /other carry command 200, which the check below finds
  // unharmed on the usual path. With kForever the fault lasts until ClearFaults.
  server_.FailPath("/other", Fault::Status(403), TestServer::kForever);
  EXPECT_EQ(Get(Cmd("200")).status, 200);
  EXPECT_EQ(Get(Cmd("100")).status, 500);
  EXPECT_EQ(Get(Cmd("100")).status, 500);
  EXPECT_EQ(Get(Cmd("100")).status, 404);
  EXPECT_EQ(Get(Cmd("100")).status, 200);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(server_.Url("/other?no=200")).status, 403);
  server_.ClearFaults();
  EXPECT_EQ(Get(server_.Url("/other?no=200")).status, 200);
}

// An easy handle collecting its reply's body into *body, with no proxy.
void SetUpEasy(CURL* c, std::string* body) {
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
  // Curl keeps the pointer, so the string must stay where it is for as long as the handle is used.
  curl_easy_setopt(c, CURLOPT_WRITEDATA, body);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 20000L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
}

// The reply's body, or "error <code>".
std::string Outcome(CURLcode rc, const std::string& body) {
  // Success and failure share one string, so a test can compare a single value: an empty reply
  // from the server gives "error 52".
  return rc == CURLE_OK ? body : "error " + std::to_string(static_cast<int>(rc));
}

// A client that keeps its connection, as libcurl does with one easy handle.
class KeptClient {
 public:
  // The handle is given the address of body_, which exists by the time the constructor's body
  // runs.
  KeptClient() : c_(curl_easy_init()) { SetUpEasy(c_, &body_); }
  ~KeptClient() { curl_easy_cleanup(c_); }
  // A copy would share the curl handle, clean it up twice and still collect into the first
  // object's string.
  KeptClient(const KeptClient&) = delete;
  KeptClient& operator=(const KeptClient&) = delete;
  // The reply's body, or "error <code>".
  std::string Get(const std::string& url) {
    // Data is appended as it arrives, so the former reply must go first.
    body_.clear();
    curl_easy_setopt(c_, CURLOPT_URL, url.c_str());
    return Outcome(curl_easy_perform(c_), body_);
  }

 private:
  CURL* c_;
  std::string body_;
};

TEST(TestServerConnectionTest, CountsConnectionsAndDropsOnKeptOnesAsAsked) {
  const std::string reply = "<root no=\"5\" errno=\"0\"/>";
  const std::string dropped = "error " + std::to_string(static_cast<int>(CURLE_GOT_NOTHING));
  enum Arm { kNothing, kDrop, kDropOnce, kClose };
  struct Case {
    const char* name;
    Arm arm;              // before the second request on the kept connection
    std::string second;   // what the client gets for it
    size_t requests;      // recorded in all
    size_t connections;   // carrying requests, in all
  };
  // Curl repeats a request by itself when a reused connection closes before a byte of the answer.
  // With kDrop the repeat goes out on a new connection and is dropped as well: 1 + 2 = 3 requests
  // on 2 connections, and the client sees the failure. With kDropOnce the counts are the same but
  // the repeat is answered. A connection closed while idle never carried the second request, so
  // there are 2 requests in all.
  const Case kCases[] = {
      {"kept connection carries both", kNothing, reply, 2, 1},
      {"dropped, and so is the retry", kDrop, dropped, 3, 2},
      {"dropped once, the retry answered", kDropOnce, reply, 3, 2},
      {"closed while idle", kClose, reply, 2, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new server for each case starts its counts of requests and connections at zero.
    TestServer server;
    ASSERT_TRUE(server.Start()) << server.LastError();
    server.SetReply("5", reply);
    KeptClient client;
    // This first request opens the connection, so the next one travels on a reused one, which is
    // what makes curl retry.
    EXPECT_EQ(reply, client.Get(server.Url("/x?no=5")));
    switch (c.arm) {
      case kNothing: break;
      case kDrop: server.FailNext(Fault::Drop()); break;
      case kDropOnce: server.FailNext(Fault::DropOnce()); break;
      case kClose: server.CloseConnections(); break;
    }
    EXPECT_EQ(c.second, client.Get(server.Url("/x?no=5")));
    EXPECT_EQ(c.requests, server.RequestCount());
    EXPECT_EQ(c.connections, server.ConnectionCount());
    // Nothing armed is left over for the next request.
    EXPECT_EQ(reply, client.Get(server.Url("/x?no=5")));
  }
}

// Transfers on one multi handle, sharing its cache of kept connections as the client's
// transfers share theirs.
class PooledClient {
 public:
  PooledClient() : m_(curl_multi_init()) {}
  ~PooledClient() { curl_multi_cleanup(m_); }
  PooledClient(const PooledClient&) = delete;
  PooledClient& operator=(const PooledClient&) = delete;
  // Fetches every url at once: each reply's body, or "error <code>", in order.
  std::vector<std::string> Get(const std::vector<std::string>& urls) {
    // Both lists get their full size at once. Curl holds the addresses of the strings in bodies,
    // which growing the vector would move.
    std::vector<std::string> bodies(urls.size());
    std::vector<std::string> out(urls.size());
    std::vector<CURL*> easy;
    for (size_t i = 0; i < urls.size(); ++i) {
      CURL* c = curl_easy_init();
      SetUpEasy(c, &bodies[i]);
      curl_easy_setopt(c, CURLOPT_URL, urls[i].c_str());
      // Nothing is sent yet; adding the handle makes its transfer part of the loop below and lets
      // it use the shared connections.
      curl_multi_add_handle(m_, c);
      easy.push_back(c);
    }
    int running = 1;
    while (running > 0) {
      // This does whatever can be done without waiting and updates running. The poll after it
      // sleeps until something happens, for at most a second, so the loop doesn't spin.
      if (curl_multi_perform(m_, &running) != CURLM_OK) break;
      if (running > 0) curl_multi_poll(m_, nullptr, 0, 1000, nullptr);
    }
    int left = 0;
    // The results are read before the handles are removed, because a message is no longer valid
    // after that.
    while (CURLMsg* msg = curl_multi_info_read(m_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      // Transfers finish in whatever order the server answers, so the handle is looked up to put
      // the result in its url's place.
      for (size_t i = 0; i < easy.size(); ++i) {
        if (easy[i] != msg->easy_handle) continue;
        out[i] = Outcome(msg->data.result, bodies[i]);
      }
    }
    for (CURL* c : easy) {
      // A handle has to leave the multi handle before it is cleaned up. Its connection stays
      // behind in m_'s cache, ready for the next call.
      curl_multi_remove_handle(m_, c);
      curl_easy_cleanup(c);
    }
    return out;
  }

 private:
  CURLM* m_;
};

TEST(TestServerConnectionTest, ADroppedRequestFailsWhereverItsRetriesGo) {
  const std::string reply = "<root no=\"5\" errno=\"0\"/>";
  const std::string dropped = "error " + std::to_string(static_cast<int>(CURLE_GOT_NOTHING));
  TestServer server;
  ASSERT_TRUE(server.Start()) << server.LastError();
  server.SetReply("5", reply);
  PooledClient client;
  // Three at once, each held a moment, leave three kept connections idle in the client.
  server.FailNext(Fault::Delay(200), 3);
  const std::string url = server.Url("/x?no=5");
  // The delay makes the three requests overlap, so none can reuse another's connection and each
  // opens its own. Without it a quick answer could free a connection early and fewer would be
  // left.
  EXPECT_EQ(std::vector<std::string>(3, reply), client.Get({url, url, url}));
  ASSERT_EQ(3u, server.ConnectionCount());
  // With three idle connections curl may repeat the dropped request on another old one instead of
  // a new one. The single armed fault has to follow the repeats until the client gives up, and
  // then be gone.
  server.FailNext(Fault::Drop());
  EXPECT_EQ(std::vector<std::string>{dropped}, client.Get({url})) << "a retry on another kept connection";
  EXPECT_EQ(std::vector<std::string>{reply}, client.Get({url})) << "nothing left armed";
}

class TestServerFilesTest : public TestServerTest {
 protected:
  void SetUp() override {
    // The server is already running when the folder is set, so this must come after the base
    // class's SetUp.
    TestServerTest::SetUp();
    data_ = MakeBytes(300000);
    ASSERT_TRUE(WriteFile(dir_ / "course.zip", data_));
    ASSERT_TRUE(WriteFile(dir_ / "empty.bin", ""));
    server_.SetFilesDir(dir_.path());
  }
  TempDir dir_;
  std::string data_;
};

TEST_F(TestServerFilesTest, AnswersRangesWith206And416) {
  struct Case {
    const char* name;
    const char* range;
    long status;
    long long first;  // expected body: data_[first, first + length)
    long long length;
    const char* content_range;
  };
  // The sizes follow from the 300000 bytes. The last byte is number 299999, so 299990-400000 is
  // clipped to 10 bytes, and -500 means the last 500, from 299500. A start at 300000 is just past
  // the end and gives 416 with the total size. A length of -1 leaves the body unchecked.
  const Case kCases[] = {
      {"whole file", "", 200, 0, 300000, ""},
      {"open range", "30000-", 206, 30000, 270000, "bytes 30000-299999/300000"},
      {"closed range", "0-99", 206, 0, 100, "bytes 0-99/300000"},
      {"range past the end is clipped", "299990-400000", 206, 299990, 10,
       "bytes 299990-299999/300000"},
      {"suffix range", "-500", 206, 299500, 500, "bytes 299500-299999/300000"},
      {"start at the end", "300000-", 416, 0, -1, "bytes */300000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Request r;
    r.url = server_.FileUrl("course.zip");
    // The empty range of the first case makes Fetch send no Range header.
    r.range = c.range;
    Fetched f = Fetch(r);
    ASSERT_EQ(f.code, CURLE_OK);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.Header("content-length"), std::to_string(f.body.size()));
    EXPECT_EQ(f.Header("content-range"), c.content_range);
    if (c.length >= 0) {
      // Comparing with == inside EXPECT_TRUE keeps a failure from printing 300000 bytes.
      EXPECT_TRUE(f.body == data_.substr(static_cast<size_t>(c.first), static_cast<size_t>(c.length)));
    }
  }
  // Now the server acts like one without range support: it sends the whole file with 200, though
  // the record below shows that the range was asked for.
  server_.SetIgnoreRange(true);
  Request r;
  r.url = server_.FileUrl("course.zip");
  r.range = "30000-";
  Fetched f = Fetch(r);
  EXPECT_EQ(f.status, 200);
  EXPECT_TRUE(f.body == data_);
  EXPECT_EQ(server_.LastRequest().Header("range"), "bytes=30000-");
}

TEST_F(TestServerFilesTest, ResumesAfterACutAndRefusesOutsideTheFolder) {
  server_.FailPath("/files/course.zip", Fault::CutAfter(30000));
  Fetched first = Get(server_.FileUrl("course.zip"));
  EXPECT_EQ(first.code, CURLE_PARTIAL_FILE);
  ASSERT_EQ(first.body.size(), 30000u);
  Request rest;
  rest.url = server_.FileUrl("course.zip");
  // The rest starts at the number of bytes already received: bytes 0 to 29999 are there, so the
  // request is 30000-. The cut was used up by the first request.
  rest.range = std::to_string(first.body.size()) + "-";
  Fetched second = Fetch(rest);
  EXPECT_EQ(second.status, 206);
  EXPECT_TRUE(first.body + second.body == data_);
  EXPECT_EQ(server_.LastRequest().Header("Range"), "bytes=30000-");

  // A file without content is still a file, and so answers 200 and not 404.
  EXPECT_EQ(Get(server_.FileUrl("empty.bin")).status, 200);
  EXPECT_EQ(Get(server_.FileUrl("missing.bin")).status, 404);
  // These two names lead above the folder once they are decoded. They are answered like a file
  // that doesn't exist.
  EXPECT_EQ(Get(server_.FileUrl("%2E%2E/course.zip")).status, 404);
  EXPECT_EQ(Get(server_.FileUrl("sub%2F..%2F..%2Fcourse.zip")).status, 404);
}

// The demo run reads this log to fail on any request its data set cannot answer.
TEST_F(TestServerFilesTest, LogsTheStatusOfEveryAnswer) {
  const std::string log = (dir_ / "answers.log");
  ASSERT_TRUE(server_.SetAnswerLog(log));
  struct Case {
    const char* name;
    std::function<void(TestServer&)> setup;
    std::string target;
    const char* range;
    std::string line;  // expected log line
  };
  // A line holds the status, the method and the target. A dropped request never got a status, so a
  // dash stands in its place, and a fault is logged with the status it sent.
  const Case kCases[] = {
      {"fixture", nullptr, "/mlearn/api?no=200", "", "200 GET /mlearn/api?no=200"},
      {"command without fixture", nullptr, "/mlearn/api?no=4242", "",
       "404 GET /mlearn/api?no=4242"},
      {"no command", nullptr, "/mlearn/api", "", "404 GET /mlearn/api"},
      {"file range", nullptr, "/files/course.zip", "0-9", "206 GET /files/course.zip"},
      {"missing file", nullptr, "/files/gone.zip", "", "404 GET /files/gone.zip"},
      {"status fault", [](TestServer& s) { s.FailNext(Fault::Status(503)); }, "/mlearn/api?no=200",
       "", "503 GET /mlearn/api?no=200"},
      {"dropped", [](TestServer& s) { s.FailNext(Fault::Drop()); }, "/mlearn/api?no=9", "",
       "- GET /mlearn/api?no=9"},
  };
  std::string expected;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.setup) c.setup(server_);
    Request r;
    r.url = server_.Url(c.target);
    r.range = c.range;
    Fetch(r);
    // Keeps a fault from one case out of the next one's line.
    server_.ClearFaults();
    expected += c.line + "\n";
    // The whole log is compared after each request, so lines must be added in order without losing
    // old ones. It is read right after the client returns, which means a line has to be in the
    // file by then.
    EXPECT_EQ(ReadFile(log), expected);
  }
  // A log that can't be created is reported to the caller through the result.
  EXPECT_FALSE(server_.SetAnswerLog((dir_ / "no-such-folder/answers.log")));
}

TEST(TestServerProxyTest, ForwardsRequestsAndFaultsUnchanged) {
  TestServer server;
  ASSERT_TRUE(server.Start());
  TestProxy proxy;
  ASSERT_TRUE(proxy.Start());
  const std::string url = server.Url("/api?sid=1&no=200&ver=216");

  Request r;
  r.url = url;
  r.proxy = proxy.Url();
  Fetched f = Fetch(r);
  EXPECT_EQ(f.code, CURLE_OK);
  EXPECT_EQ(f.body, Fixture("200.xml"));
  ASSERT_TRUE(proxy.WaitForUrls(1, milliseconds(5000)));
  // A client sends a proxy the full address and not just the path, and that is what the proxy
  // keeps.
  EXPECT_EQ(proxy.Urls(), std::vector<std::string>{url});
  RecordedRequest seen = server.LastRequest();
  EXPECT_EQ(seen.target, "/api?sid=1&no=200&ver=216");  // origin form on the last leg
  // This header is meant for the proxy alone and must not reach the server.
  EXPECT_FALSE(seen.HasHeader("Proxy-Connection"));

  Request form = r;
  form.url = server.Url("/api?no=100");
  form.form = true;
  EXPECT_EQ(Fetch(form).status, 200);
  EXPECT_EQ(server.LastRequest().parts.size(), 2u);

  server.FailNext(Fault::CutAfter(7));
  // The cut passes through with its 7 bytes and the client sees the same error as without a proxy,
  // so the proxy neither completes nor hides a broken answer.
  Fetched cut = Fetch(r);
  EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(cut.body.size(), 7u);

  Request direct;
  direct.url = url;
  direct.proxy = "";
  // Emptied first, so that an empty list afterwards proves the direct request went round the
  // proxy.
  proxy.Clear();
  EXPECT_EQ(Fetch(direct).status, 200);
  EXPECT_TRUE(proxy.Urls().empty());
}

TEST(TestServerTlsTest, VerifiesWithTheTestCaOnly) {
  TestServer server;
  ASSERT_TRUE(server.StartTls()) << server.LastError();
  ASSERT_FALSE(server.CaFile().empty());
  EXPECT_EQ(server.BaseUrl().rfind("https://127.0.0.1:", 0), 0u);

  Request r;
  r.url = server.Url("/api?no=200");
  r.ca_file = server.CaFile();
  Fetched ok = Fetch(r);
  EXPECT_EQ(ok.code, CURLE_OK) << curl_easy_strerror(ok.code);
  EXPECT_EQ(ok.body, Fixture("200.xml"));

  Request by_name = r;
  // The certificate has to be valid for the name localhost as well as for the numeric address used
  // above.
  by_name.url = "https://localhost:" + std::to_string(server.Port()) + "/api?no=200";
  EXPECT_EQ(Fetch(by_name).code, CURLE_OK);

  // Another test CA is no good: the peer must chain to the server's own.
  TestServer other;
  ASSERT_TRUE(other.StartTls());
  Request wrong = r;
  wrong.ca_file = other.CaFile();
  EXPECT_EQ(Fetch(wrong).code, CURLE_PEER_FAILED_VERIFICATION);
  Request system_only = r;
  // With no file named, Fetch leaves curl to its default authorities, which don't include the
  // test's own.
  system_only.ca_file = "";
  EXPECT_EQ(Fetch(system_only).code, CURLE_PEER_FAILED_VERIFICATION);

  // Raw faults work through TLS as well.
  server.FailNext(Fault::CutAfter(10));
  Fetched cut = Fetch(r);
  // Unlike the plain test above, this doesn't fix the error code, but the ten bytes sent before
  // the cut must still arrive.
  EXPECT_NE(cut.code, CURLE_OK);
  EXPECT_EQ(cut.body, Fixture("200.xml").substr(0, 10));

  // And a tunnel through the proxy reaches it with verification on.
  TestProxy proxy;
  ASSERT_TRUE(proxy.Start());
  Request tunnelled = r;
  tunnelled.proxy = proxy.Url();
  EXPECT_EQ(Fetch(tunnelled).code, CURLE_OK);
  // For https the client asks the proxy for a tunnel, so the proxy learns the host and port but
  // not the path.
  EXPECT_EQ(proxy.Urls(), std::vector<std::string>{"127.0.0.1:" + std::to_string(server.Port())});
}

TEST(TestServerStopTest, EndsPromptlyWithSilentAndIdleConnections) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    TestServer server;
    ASSERT_TRUE(tls ? server.StartTls() : server.Start());
    // An idle keep-alive connection.
    CURL* idle = curl_easy_init();
    // The handle is kept until after Stop, and with it the open connection that Stop has to deal
    // with.
    std::string sink;
    curl_easy_setopt(idle, CURLOPT_URL, server.Url("/a?no=200").c_str());
    curl_easy_setopt(idle, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(idle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(idle, CURLOPT_PROXY, "");
    if (tls) curl_easy_setopt(idle, CURLOPT_CAINFO, server.CaFile().c_str());
    ASSERT_EQ(curl_easy_perform(idle), CURLE_OK);

    server.FailNext(Fault::Silence());
    Request r;
    r.url = server.Url("/a?no=200");
    r.ca_file = server.CaFile();
    r.timeout_ms = 120000;  // far beyond the test's own time-out
    Fetched silent;
    // The silent request blocks its caller, so it runs on a second thread while this one stops the
    // server.
    std::thread client([&] { silent = Fetch(r); });
    // The idle connection's request was the first and the silent one is the second. Waiting for
    // both makes sure that Stop meets a request that is already being held.
    ASSERT_TRUE(server.WaitForRequests(2, milliseconds(10000)));
    server.Stop();
    // Joining before silent is read avoids a race with the thread that writes it. If Stop left the
    // connection open, this would wait for the client's 120 seconds.
    client.join();
    EXPECT_NE(silent.code, CURLE_OK);
    EXPECT_EQ(silent.body, "");
    EXPECT_FALSE(server.IsRunning());
    curl_easy_cleanup(idle);
  }
}

TEST(TestServerProgramTest, PrintsItsPortAndServesUntilTerminated) {
  TempDir fixtures;
  ASSERT_TRUE(WriteFile(fixtures / "7.xml", "<root no='7' errno='0'/>"));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string program = std::string(QX_BINARY_DIR) + "/tools/testserver/testserver";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The program's standard output now goes into the pipe. The two original ends are closed
    // because the copy is all the child needs.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // Port 0 lets the system pick a free port, which is why the program has to print the one it
    // got.
    execl(program.c_str(), program.c_str(), "--fixtures", fixtures.path().c_str(), "--port", "0",
          static_cast<char*>(nullptr));
    // Reached when the program can't be started. _exit leaves at once, without running the exit
    // handlers the child inherited from the test process.
    _exit(127);
  }
  // With the parent's writing end closed, the read below sees the end of the pipe if the child
  // dies, and doesn't wait forever.
  close(out[1]);
  FILE* in = fdopen(out[0], "r");
  char line[512] = {0};
  // Waits for the program's first line, so the request below is sent after the port is known.
  ASSERT_NE(fgets(line, sizeof line, in), nullptr);
  int port = 0;
  char url[256] = {0};
  // The limit of 255 leaves room for the terminator in the 256 bytes of url.
  ASSERT_EQ(sscanf(line, "%d %255s", &port, url), 2);
  EXPECT_GT(port, 0);
  EXPECT_EQ(std::string(url), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(Get(std::string(url) + "/x?no=7").body, "<root no='7' errno='0'/>");
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The program has to catch SIGTERM and end by itself with 0. Being killed by the signal would
  // not count as an exit.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fclose(in);
}

}  // namespace
}  // namespace qx::test
