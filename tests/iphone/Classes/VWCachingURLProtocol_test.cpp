// The offline page cache against the loopback server: keys without the session id, which
// requests it takes, pages and redirect chains read online and answered offline from the
// user's folder, and what it must never do: answer another key's file, keep an error over a
// good copy, let an https page and its http namesake answer for each other, connect to an
// unreachable host, or leave a broken load open.
#include "iphone/Classes/VWCachingURLProtocol.h"

#include <dirent.h>
#include <sys/stat.h>

#include "iphone/Classes/VWCachedData.h"
#include "libs/network/urlload/urlloader.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using qx::test::Fault;
using qx::url::URLLoader;
using qx::url::URLLoadResult;
using qx::url::URLProtocolRegistry;
using qx::url::URLRequest;

/// Records what one protocol object tells its client.
struct ClientRecorder : qx::url::URLProtocolClient {
  // One entry per callback, in the order they arrive, so a test can compare the whole
  // conversation: a plain page gives "response 200", "data", "finish".
  std::vector<std::string> events;
  std::string body;
  void wasRedirectedToRequest(qx::url::URLProtocol&, const URLRequest& r, const qx::url::URLResponse&) override {
    events.push_back("redirect " + r.url());
  }
  void didReceiveResponse(qx::url::URLProtocol&, const qx::url::URLResponse& r, qx::url::CacheStoragePolicy) override {
    events.push_back("response " + std::to_string(r.statusCode()));
  }
  void didLoadData(qx::url::URLProtocol&, const std::string& data) override {
    // Adjacent chunks are folded into a single "data" entry, because how a body is split depends
    // on the network. The bytes themselves all go into body.
    if (events.empty() || events.back() != "data") events.push_back("data");
    body += data;
  }
  void didFinishLoading(qx::url::URLProtocol&) override { events.push_back("finish"); }
  void didFailWithError(qx::url::URLProtocol&, const qx::url::URLError& e) override {
    events.push_back("fail " + std::to_string(e.code));
  }
  // Looks only at the last event. A redirect counts as an end here just like finish and fail, so a
  // wait on this returns in all three cases; rfind(..., 0) == 0 is a prefix test, needed because
  // the error code or URL follows the word.
  bool Ended() const {
    return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0 ||
                               events.back().rfind("redirect", 0) == 0);
  }
};

// Gives the same hash for all keys, which forces different pages onto one cache path.
uint32_t SameHash(const std::string&) { return 0xabc; }

class CachingProtocolTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // The registry is shared by the whole process, so it is emptied before the caching protocol is
    // registered and emptied again in TearDown.
    URLProtocolRegistry::resetForTesting();
    URLProtocolRegistry::registerClass(VWCachingURLProtocol::Class());
    TextFile("page", "<title>Page</title>正文");
    TextFile("other", "<title>Other</title>");
  }
  void TearDown() override {
    // The replaced hash, the registry and the offline flag all outlive the fixture object. Left as
    // they are, they would change how the next test's pages are keyed and loaded.
    VWCachingURLProtocol::SetHashForTesting(nullptr);
    URLProtocolRegistry::resetForTesting();
    QXGlobal::TheOne()->SetOffline(0);
    ListsTest::TearDown();
  }
  // Runs one load to its end and hands back the result. The callback writes to locals by
  // reference, so the function waits for it before returning them.
  URLLoadResult Load(const std::string& url) {
    URLLoadResult out;
    bool done = false;
    auto load = URLLoader::Load(url, [&](const URLLoadResult& r) {
      out = r;
      done = true;
    });
    // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a function
    // that returns a result. On a timeout the caller gets a default-made result.
    EXPECT_TRUE(Wait([&] { return done; }));
    Settle();
    return out;
  }
  static std::string PathOf(const std::string& url) { return VWCachingURLProtocol::cachePathForRequest(URLRequest(url)); }
  static void GoOffline() { QXGlobal::TheOne()->SetOffline(1); }
  /// Files of the cache folder, so a test sees what a load left behind.
  static std::vector<std::string> CacheFiles() {
    // Any URL would do here: just the folder part, up to the last slash, is used.
    const std::string file = PathOf("http://h/p");
    std::vector<std::string> names;
    // A folder that can't be opened, for instance because nothing has been stored yet, gives an
    // empty list and not a failure.
    if (DIR* d = ::opendir(file.substr(0, file.rfind('/')).c_str())) {
      while (dirent* e = ::readdir(d)) {
        // Skips "." and "..", and with them any other name that starts with a dot.
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      }
      ::closedir(d);
    }
    return names;
  }
};

// The separator has to be repaired along with the removal: "?sid=S1&a=1" must become "?a=1", and a
// lone "?sid=S1" must lose its question mark too. The usid and path cases catch a plain text
// search for "sid=".
TEST_F(CachingProtocolTest, KeysDropExactlyTheSessionId) {
  struct Case {
    const char* name;
    const char* url;
    const char* key;
  };
  const Case kCases[] = {
      {"first after ?", "http://h/p?sid=S1&a=1", "http://h/p?a=1"},
      {"between two", "http://h/p?a=1&sid=S1&b=2", "http://h/p?a=1&b=2"},
      {"last", "http://h/p?a=1&sid=S1", "http://h/p?a=1"},
      {"alone", "http://h/p?sid=S1", "http://h/p"},
      {"no sid", "http://h/p?a=1", "http://h/p?a=1"},
      {"usid is another parameter", "http://h/p?usid=2&sid=S1", "http://h/p?usid=2"},
      {"sid in the path stays", "http://h/sid=1/p", "http://h/sid=1/p"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VWCachingURLProtocol::removeSidOnUrl(c.url), c.key);
  }
  EXPECT_EQ(PathOf("http://h/p?a=1&sid=X"), PathOf("http://h/p?a=1&sid=Y"));
  // The counterpart of the line above: usid is part of the key, so two values of it must give two
  // files.
  EXPECT_NE(PathOf("http://h/p?sid=1&usid=2"), PathOf("http://h/p?sid=1&usid=3"));
  std::string userDir;
  ASSERT_TRUE(QXGlobal::TheOne()->GetKnownUserDir(&userDir));
  EXPECT_EQ(PathOf("http://h/p").rfind(userDir, 0), 0u) << "under the signed-in user's folder";
}

TEST_F(CachingProtocolTest, TakesHttpAndHttpsWithoutItsOwnHeader) {
  struct Case {
    const char* name;
    std::string url;
    bool marked;
    bool taken;
  };
  const Case kCases[] = {
      {"http", "http://127.0.0.1/p", false, true},
      {"https", "https://127.0.0.1/p", false, true},
      {"upper-case scheme", "HTTP://127.0.0.1/p", false, false},
      {"its own https request", "https://127.0.0.1/p", true, false},
      {"its own request", "http://127.0.0.1/p", true, false},
      {"file", "file:///tmp/p", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    URLRequest r(c.url);
    // The value is empty on purpose: the presence of the header decides, not its content.
    if (c.marked) r.setHeader(VWCachingURLHeader, "");
    EXPECT_EQ(VWCachingURLProtocol::canInitWithRequest(r), c.taken);
  }
}

// Reads the page with sid=X and asks for it offline with sid=Y, so it passes only if both lead to
// the same stored file.
TEST_F(CachingProtocolTest, PageReadOnlineIsAnsweredOfflineWhateverItsSessionId) {
  URLLoadResult online = Load(server_.FileUrl("page?a=1&sid=X"));
  ASSERT_EQ(online.error.code, 0);
  ASSERT_EQ(online.response.statusCode(), 200);
  const std::string path = PathOf(server_.FileUrl("page?a=1&sid=Y"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission bits; 0600 means that only the owner may read or write the
  // stored page.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  VWCachedData record;
  ASSERT_TRUE(VWCachedData::ReadFile(path, &record));
  // The session id must be absent from the record's contents as well, not just from the file's
  // name.
  EXPECT_EQ(record.response.url().find("sid"), std::string::npos);

  GoOffline();
  // The online load has already been counted. Clearing here makes the zero below show that the
  // offline answer came without a request.
  server_.ClearRequests();
  URLLoadResult offline = Load(server_.FileUrl("page?a=1&sid=Y"));
  EXPECT_EQ(offline.error.code, 0);
  EXPECT_EQ(offline.response.statusCode(), 200);
  EXPECT_EQ(offline.body, online.body);
  EXPECT_EQ(server_.RequestCount(), 0u);
  // A page that was never read online has no file, so offline it ends with a connection error.
  URLLoadResult unseen = Load(server_.FileUrl("other"));
  EXPECT_EQ(unseen.error.code, qx::url::kURLErrorCannotConnectToHost);
}

TEST_F(CachingProtocolTest, LargePageIsStoredAndAnsweredByteForByte) {
  // 3 * 1048576 + 17 = 3145745 bytes: large enough to arrive in many pieces, and not a multiple of
  // a power-of-two buffer, so the last piece is a short one.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  uint32_t x = 11;
  for (char& c : big) {
    // A linear congruential generator with a fixed seed gives the same bytes on each run. The
    // unsigned arithmetic wraps by definition, and the top byte is taken because the low bits of
    // such a generator repeat quickly.
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  TextFile("big", big);
  URLLoadResult online = Load(server_.FileUrl("big?sid=A"));
  ASSERT_EQ(online.error.code, 0);
  // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not megabytes of
  // binary.
  EXPECT_TRUE(online.body == big) << "online body differs";
  EXPECT_EQ(CacheFiles().size(), 1u) << "one file, nothing left beside it";
  GoOffline();
  server_.ClearRequests();
  URLLoadResult offline = Load(server_.FileUrl("big?sid=B"));
  EXPECT_EQ(offline.error.code, 0);
  EXPECT_TRUE(offline.body == big) << "stored body differs";
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Each hop is stored under its own key. Offline, r1?sid=S2 finds the record made for r1?sid=S1,
// that leads to r2, and r2 leads to the page, which makes three stored answers for the three
// requests counted online.
TEST_F(CachingProtocolTest, StoredRedirectChainReplaysOffline) {
  server_.FailPath("/files/r1", Fault::Redirect("/files/r2?sid=S1"), qx::test::TestServer::kForever);
  server_.FailPath("/files/r2", Fault::Redirect("/files/page", 301), qx::test::TestServer::kForever);
  URLLoadResult online = Load(server_.FileUrl("r1?sid=S1"));
  ASSERT_EQ(online.error.code, 0);
  EXPECT_EQ(online.body, "<title>Page</title>正文");
  EXPECT_EQ(server_.RequestCount(), 3u);
  GoOffline();
  server_.ClearRequests();
  URLLoadResult offline = Load(server_.FileUrl("r1?sid=S2"));
  EXPECT_EQ(offline.error.code, 0);
  EXPECT_EQ(offline.body, online.body);
  // The result carries the URL of the last hop, not the one that was asked for.
  EXPECT_EQ(offline.response.url(), server_.FileUrl("page"));
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(CachingProtocolTest, HttpsPageReadOnlineIsAnsweredOfflineButNotForItsHttpNamesake) {
  qx::test::TestServer tls;
  ASSERT_TRUE(tls.StartTls()) << tls.LastError();
  // Both servers serve the same folder, so the page written in SetUp is available over TLS too.
  tls.SetFilesDir(files_->path());
  QXNetConnMgr::Instance()->SetCaFile(tls.CaFile());  // the fixture's tear-down resets it
  const std::string https = tls.FileUrl("page?a=1&sid=X");
  ASSERT_EQ(https.rfind("https://", 0), 0u);
  URLLoadResult online = Load(https);
  ASSERT_EQ(online.error.code, 0) << online.error.message;
  ASSERT_EQ(online.body, "<title>Page</title>正文");
  ASSERT_EQ(tls.RequestCount(), 1u);

  GoOffline();
  tls.ClearRequests();
  URLLoadResult offline = Load(tls.FileUrl("page?a=1&sid=Y"));
  EXPECT_EQ(offline.error.code, 0);
  EXPECT_EQ(offline.response.statusCode(), 200);
  EXPECT_EQ(offline.body, online.body);
  EXPECT_EQ(tls.RequestCount(), 0u);
  std::string http = tls.FileUrl("page?a=1");
  // Swaps the five letters of "https" for "http" and leaves host, port, path and query alone, so
  // the scheme is the sole difference between the two keys.
  http.replace(0, 5, "http");
  URLLoadResult plain = Load(http);
  EXPECT_EQ(plain.error.code, qx::url::kURLErrorCannotConnectToHost) << "another scheme is another page";
  EXPECT_TRUE(plain.body.empty());
}

// With every hash equal, "page" and "other" share one path. The file found there must be checked
// against the key asked for, or "other" would be answered with the text of "page".
TEST_F(CachingProtocolTest, AnotherKeysFileIsAMiss) {
  VWCachingURLProtocol::SetHashForTesting(SameHash);
  ASSERT_EQ(Load(server_.FileUrl("page")).error.code, 0);
  ASSERT_EQ(PathOf(server_.FileUrl("page")), PathOf(server_.FileUrl("other")));
  GoOffline();
  // The same file still answers its own key, so the miss below is not caused by a file that can't
  // be read.
  EXPECT_EQ(Load(server_.FileUrl("page")).error.code, 0);
  URLLoadResult other = Load(server_.FileUrl("other"));
  EXPECT_EQ(other.error.code, qx::url::kURLErrorCannotConnectToHost);
  EXPECT_TRUE(other.body.empty());
}

TEST_F(CachingProtocolTest, ErrorAnswersNeverReplaceAGoodCopy) {
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case kCases[] = {{"server error", Fault::Status(500)}, {"not found", Fault::Status(404)}};
  ASSERT_EQ(Load(server_.FileUrl("page")).response.statusCode(), 200);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The round before left the app offline, and the faulty answer has to come from the server.
    QXGlobal::TheOne()->SetOffline(0);
    server_.FailPath("/files/page", c.fault);
    URLLoadResult bad = Load(server_.FileUrl("page"));
    EXPECT_EQ(bad.response.statusCode(), c.fault.status) << "the answer itself still reaches the page";
    GoOffline();
    URLLoadResult offline = Load(server_.FileUrl("page"));
    EXPECT_EQ(offline.response.statusCode(), 200);
    EXPECT_EQ(offline.body, "<title>Page</title>正文");
  }
}

TEST_F(CachingProtocolTest, UnreachableHostFailsOnceAndNothingFollows) {
  qx::Reachability::SetHostReachableForTesting("127.0.0.1", false);
  ClientRecorder rec;
  // Driven directly, without URLLoader, so the recorder sees exactly what the protocol reports.
  // The recorder is declared first and therefore outlives the protocol object that points to it.
  auto p = VWCachingURLProtocol::Class().create(URLRequest(server_.FileUrl("page")), &rec);
  p->startLoading();
  // Gives a late second event time to show up. The whole list is compared afterwards, so anything
  // after the first failure breaks the test.
  qx::ui::UITestDriver::advance(2);
  Settle();
  EXPECT_EQ(rec.events, (std::vector<std::string>{"fail -1004"}));
  EXPECT_EQ(server_.RequestCount(), 0u) << "nothing is sent to a host that cannot be reached";
  p->stopLoading();
}

TEST_F(CachingProtocolTest, ConnectionCutMidBodyEndsTheLoadWithAnError) {
  TextFile("big", std::string(50000, 'x'));
  // The server sends 1000 of the 50000 bytes and then drops the connection, after the 200 has
  // already gone out.
  server_.FailPath("/files/big", Fault::CutAfter(1000));
  ClientRecorder rec;
  auto p = VWCachingURLProtocol::Class().create(URLRequest(server_.FileUrl("big")), &rec);
  p->startLoading();
  ASSERT_TRUE(Wait([&] { return rec.Ended(); }));
  Settle();
  // Guards front() and back(), and makes sure that the response and the failure are two separate
  // events.
  ASSERT_GE(rec.events.size(), 2u);
  EXPECT_EQ(rec.events.front(), "response 200");
  EXPECT_EQ(rec.events.back(), "fail " + std::to_string(qx::url::kURLErrorNetworkConnectionLost));
  VWCachedData stored;
  // Checked in two ways: no readable record at the page's path, and no file of another name left
  // in the folder.
  EXPECT_FALSE(VWCachedData::ReadFile(PathOf(server_.FileUrl("big")), &stored)) << "a cut page is not stored";
  EXPECT_TRUE(CacheFiles().empty()) << "its partial file is removed";
  p->stopLoading();
}

TEST_F(CachingProtocolTest, ABrokenFileIsAMiss) {
  ASSERT_EQ(Load(server_.FileUrl("page")).error.code, 0);
  const std::string path = PathOf(server_.FileUrl("page"));
  std::string bytes = qx::test::ReadFile(path);
  // Keeps size() - 10 from wrapping around on a file that is too short.
  ASSERT_GT(bytes.size(), 10u);
  // Cuts the last 10 bytes, so the start of the file is intact and the damage shows only when the
  // record is read to its end.
  ASSERT_TRUE(qx::test::WriteFile(path, bytes.substr(0, bytes.size() - 10)));
  GoOffline();
  EXPECT_EQ(Load(server_.FileUrl("page")).error.code, qx::url::kURLErrorCannotConnectToHost);
}

}  // namespace
