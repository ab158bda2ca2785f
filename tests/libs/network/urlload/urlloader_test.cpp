// The URL loading layer against the loopback server: whole loads and how they end, redirects
// followed hop by hop, protocols that take requests (a redirect's target included), counted
// registrations, and cancelling.
#include "libs/network/urlload/urlloader.h"

#include <gtest/gtest.h>

#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "libs/network/urlload/urlprotocol.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace qx::url {
namespace {

using qx::test::Fault;

// Each test gets a running server and two small pages. The registry is reset at both ends, so a
// class left registered by a test that stopped at a failed ASSERT cannot take requests in the next
// one.
class URLLoaderTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    qx::Reachability::ResetForTesting();
    URLProtocolRegistry::resetForTesting();
    ASSERT_TRUE(server_.Start());
    server_.SetFilesDir(files_.path());
    qx::test::WriteFile(files_ / "a.html", "<title>A</title>");
    qx::test::WriteFile(files_ / "b.html", "<title>B</title>");
  }
  void TearDown() override {
    URLProtocolRegistry::resetForTesting();
    server_.Stop();
    LoopTest::TearDown();
  }
  /// Loads and waits for the one answer.
  URLLoadResult LoadNow(const URLRequest& request, int* answers = nullptr) {
    URLLoadResult out;
    int n = 0;
    // The handler writes to out and n by reference, so both are declared before load: locals are
    // destroyed in reverse order. A wait that times out fails the test but still returns the
    // default result.
    auto load = URLLoader::Load(request, [&](const URLLoadResult& r) {
      out = r;
      ++n;
    });
    EXPECT_TRUE(RunLoop::Main().RunUntil([&] { return n > 0; }, 20));
    // The wait ends at the first answer. Five more passes of the loop let a repeated one arrive,
    // and answers would then read 2 instead of 1.
    for (int i = 0; i < 5; ++i) RunLoop::Main().RunPending();
    if (answers) *answers = n;
    return out;
  }

  qx::test::TestServer server_;
  qx::test::TempDir files_;
};

TEST_F(URLLoaderTest, LoadsEndOnceWithStatusOrError) {
  // A status of -1 or an empty body means not compared, so the 500 and 404 rows say nothing about
  // the body and the failing rows nothing about the response.
  struct Case {
    const char* name;
    std::string url;
    Fault fault;
    bool armed;
    int error;
    int status;
    std::string body;
  };
  const Case kCases[] = {
      {"page", server_.FileUrl("a.html"), Fault(), false, 0, 200, "<title>A</title>"},
      {"server error is an answer", server_.FileUrl("a.html"), Fault::Status(500), true, 0, 500, ""},
      {"missing file", server_.FileUrl("none.html"), Fault(), false, 0, 404, ""},
      {"body cut short", server_.FileUrl("a.html"), Fault::CutAfter(4), true, kURLErrorNetworkConnectionLost, -1, ""},
      {"connection dropped", server_.FileUrl("a.html"), Fault::Drop(), true, kURLErrorCannotConnectToHost, -1, ""},
      {"scheme the layer does not speak", "ftp://127.0.0.1/a", Fault(), false, kURLErrorUnsupportedURL, -1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearFaults();
    if (c.armed) server_.FailPath("/files/a.html", c.fault);
    int answers = 0;
    URLLoadResult r = LoadNow(URLRequest(c.url), &answers);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(r.error.code, c.error);
    if (c.status >= 0) {
      EXPECT_EQ(r.response.statusCode(), c.status);
    }
    if (!c.body.empty()) {
      EXPECT_EQ(r.body, c.body);
    }
  }
}

TEST_F(URLLoaderTest, RedirectsAreFollowedHopByHop) {
  // The first hop names its target by path and the second by full address, so the loader has to
  // resolve both forms.
  server_.FailPath("/files/start", Fault::Redirect("/files/mid", 301));
  server_.FailPath("/files/mid", Fault::Redirect(server_.FileUrl("b.html"), 302));
  URLRequest post(server_.FileUrl("start"), QXHTTPReqHeader::HTTP_POST);
  post.header().SetPostData("x=1", 3);
  URLLoadResult r = LoadNow(post);
  EXPECT_EQ(r.error.code, 0);
  EXPECT_EQ(r.response.statusCode(), 200);
  EXPECT_EQ(r.response.url(), server_.FileUrl("b.html"));
  EXPECT_EQ(r.body, "<title>B</title>");
  auto reqs = server_.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[1].method, "GET") << "a 301 after a POST goes on as a GET";
  EXPECT_EQ(reqs[2].path, "/files/b.html");
}

TEST_F(URLLoaderTest, EndlessRedirectsEnd) {
  // The path redirects to itself and the fault never wears off, so only the loader's own limit can
  // end this load.
  server_.FailPath("/files/loop", Fault::Redirect("/files/loop"), qx::test::TestServer::kForever);
  URLLoadResult r = LoadNow(URLRequest(server_.FileUrl("loop")));
  EXPECT_EQ(r.error.code, kURLErrorHTTPTooManyRedirects);
}

// A protocol that answers every URL holding "/mine/" with its path, and counts its objects.
int gCreated = 0;
// Answers inside startLoading, without the network: the response, the body in two pieces, then the
// end. For a URL ending in /mine/x the pieces join to mine:/mine/x. Nothing is left running for
// stopLoading to stop.
class MineProtocol : public URLProtocol {
 public:
  using URLProtocol::URLProtocol;
  void startLoading() override {
    QXHTTPRspHeader h;
    h.SetHttpReturn(200, QXString("OK"));
    client()->didReceiveResponse(*this, URLResponse(request().url(), h), CacheStoragePolicy::kNotAllowed);
    client()->didLoadData(*this, "mine:");
    // The find cannot fail here, because kMine accepts only URLs that hold /mine/; with npos,
    // substr would throw.
    client()->didLoadData(*this, request().url().substr(request().url().find("/mine/")));
    client()->didFinishLoading(*this);
    // Data sent after the end must be dropped: the test compares whole bodies, so these words
    // would show up in them.
    client()->didLoadData(*this, "after the end");
  }
  void stopLoading() override {}
};
const URLProtocolClass kMine = {
    "mine", [](const URLRequest& r) { return r.url().find("/mine/") != std::string::npos; },
    [](const URLRequest& r, URLProtocolClient* c) -> std::unique_ptr<URLProtocol> {
      ++gCreated;
      return std::make_unique<MineProtocol>(r, c);
    }};

TEST_F(URLLoaderTest, ProtocolsTakeRequestsWhileRegistered) {
  gCreated = 0;
  server_.FailPath("/files/go", Fault::Redirect("/mine/p"), qx::test::TestServer::kForever);
  struct Step {
    const char* name;
    int registerDelta;
    int count;
    bool taken;
  };
  // The rows build on each other and must stay in this order: the count runs 1, 2, 1, 0, 0.
  // Requests are taken while it is above zero, and an unregister at zero leaves it there.
  const Step kSteps[] = {
      {"registered once", +1, 1, true},
      {"registered by a second owner", +1, 2, true},
      {"the first owner goes: still taken", -1, 1, true},
      {"the last owner goes", -1, 0, false},
      {"an extra unregister is harmless", -1, 0, false},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    if (s.registerDelta > 0) URLProtocolRegistry::registerClass(kMine);
    else URLProtocolRegistry::unregisterClass(kMine);
    EXPECT_EQ(URLProtocolRegistry::registrationCount(kMine), s.count);
    server_.ClearRequests();
    // gCreated keeps growing over the steps, so each one compares the difference: one object for
    // the direct load and one for the redirect's target make 2.
    const int before = gCreated;
    URLLoadResult direct = LoadNow(URLRequest(server_.Url("/mine/x")));
    URLLoadResult redirected = LoadNow(URLRequest(server_.FileUrl("go")));
    if (s.taken) {
      EXPECT_EQ(direct.body, "mine:/mine/x");
      EXPECT_EQ(redirected.body, "mine:/mine/p") << "a redirect's target is offered to the protocols";
      EXPECT_EQ(redirected.response.url(), server_.Url("/mine/p"));
      EXPECT_EQ(gCreated - before, 2);
      EXPECT_EQ(server_.RequestCount(), 1u) << "only the redirecting hop went out";
    } else {
      EXPECT_EQ(direct.response.statusCode(), 404);
      EXPECT_EQ(gCreated, before);
    }
  }
}

TEST_F(URLLoaderTest, CancelledLoadsNeverAnswer) {
  server_.FailPath("/files/a.html", Fault::Delay(200));
  int answers = 0;
  auto load = URLLoader::Load(URLRequest(server_.FileUrl("a.html")), [&](const URLLoadResult&) { ++answers; });
  // The cancel has to hit a load under way, so wait until the server has seen the request. The
  // second wait runs only if the first one times out.
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::milliseconds(5000)) ||
              RunLoop::Main().RunUntil([&] { return server_.RequestCount() > 0; }, 5));
  load->cancel();
  // The condition is never true, so the loop runs out the full half second and a late answer would
  // be counted.
  RunLoop::Main().RunUntil([] { return false; }, 0.5);
  EXPECT_EQ(answers, 0);
  EXPECT_TRUE(load->finished());
}

}  // namespace
}  // namespace qx::url
