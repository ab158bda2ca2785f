// QXHttpC against the real loopback server: statuses, redirects, bodies and their ends,
// posts and forms, proxy, TLS, cancellation, time-outs, and that workers end by themselves.
#include "libs/network/qxhttpc.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "libs/network/qxhttpc_transfer.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "tests/libs/network/nettest.h"

namespace qx::test {
namespace {

using std::chrono::milliseconds;

std::string HeaderOf(const BodyReader& r, const std::string& lower) {
  for (const auto& h : r.headers) {
    std::string n = h.first;
    // tolower is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast to unsigned char first.
    for (char& c : n) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (n == lower) return h.second;
  }
  return "<none>";
}

// Linux lists one directory per live thread under /proc/self/task, so counting the entries counts
// the threads of the whole process. Returns -1 if the directory can't be opened.
int ThreadCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    // Skips "." and "..", which readdir hands out along with the thread ids.
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n;
}

// User plus system time of the whole process, not of one thread. A caller takes the difference of
// two readings, and work done on other threads in between is part of it.
double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of every HTTP worker thread, by thread id (each thread's own clock, read from
// outside through its id).
std::map<long, double> WorkerCpu() {
  std::map<long, double> out;
  DIR* d = opendir("/proc/self/task");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string comm = ReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
    // Compares the first seven characters because comm ends in a newline and the name may go on
    // after the prefix.
    if (comm.compare(0, 7, "qxhttpc") != 0) continue;
    const long tid = std::atol(e->d_name);
    // Linux builds the id of a thread's CPU clock from its thread id: the complement shifted left
    // by three, with 6 in the low bits for a per-thread scheduler clock. Thread 1000 gives ~1000 =
    // -1001, shifted -8008, and with the 6 set -8002.
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned long>(tid) << 3) | 6);
    timespec ts;
    // A thread that ended after it was listed makes clock_gettime fail and is left out of the map.
    if (clock_gettime(clock, &ts) == 0) out[tid] = static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
  }
  closedir(d);
  return out;
}

// Adds nothing to NetTest. It gives these tests a suite name of their own, while server_ and
// files_ come from the base.
class QXHttpCTest : public NetTest {};

// An HTTP error status is still a completed response: each case expects responseCode 0, with 404
// or 500 showing up in status alone.
TEST_F(QXHttpCTest, StatusesReachOnResponse) {
  struct Case {
    const char* name;
    Fault fault;
    int status;
  };
  const Case kCases[] = {
      {"ok", Fault(), 200},
      {"not found", Fault::Status(404), 404},
      {"server error", Fault::Status(500), 500},
      {"partial content", Fault::Status(206), 206},
  };
  server_.SetReply("7", "<root no=\"7\" errno=\"0\"/>");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The fault is keyed by the same "7" that the URL carries in its no parameter. The plain 200
    // case sets none and gets the reply prepared above.
    if (c.status != 200) server_.FailCommand("7", c.fault);
    BodyReader r;
    r.Get(server_.Url("/s?no=7"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(1, r.responses);
    EXPECT_EQ(0u, r.responseCode);
    EXPECT_EQ(c.status, r.status);
    EXPECT_TRUE(r.ended);
  }
}

// The end of a body is told by a read that comes back shorter than the portion asked for. 2500
// bytes in portions of 1000 give 1000, 1000, 500. 3000 bytes give three full reads, which can't
// mark the end, so a fourth of 0 bytes follows. The rule is the same for chunked bodies, whose
// length isn't known beforehand.
TEST_F(QXHttpCTest, BodyArrivesWholeInPortionsWithTheTailEndMarked) {
  struct Case {
    const char* name;
    size_t size;
    int portion;
    bool chunked;
  };
  const Case kCases[] = {
      {"exact length, portions divide it", 3000, 1000, false},
      {"exact length, short tail", 2500, 1000, false},
      {"chunked, short tail", 2500, 1000, true},
      {"chunked, portions divide it", 3000, 1000, true},
      {"large body, small portions", 700000, 51200, false},
      {"empty body", 0, 100, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = MakeBytes(c.size, 7);
    WriteFile(files_ / "f.bin", bytes);
    if (c.chunked) server_.FailPath("/files/f.bin", Fault::Chunked());
    BodyReader r(c.portion);
    r.Get(server_.FileUrl("f.bin"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(0u, r.readCode);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.body == bytes) << r.body.size() << " of " << bytes.size();
    // Stops the test here if no read was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(r.reads.empty());
    // The remainder is the size of the closing read: 700000 % 51200 = 34400 for the large body,
    // and 0 for the empty one and for those the portion divides.
    EXPECT_EQ(static_cast<int>(c.size % c.portion), r.reads.back());  // the end mark
  }
}

// The second field of statm is the resident set in pages, so it is multiplied by the page size to
// get bytes. Any failure to open or parse gives -1.
long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(f);
  return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

// A client that stops reading holds the server back instead of taking the whole body into
// memory, and gets every byte in order once it reads again.
TEST_F(QXHttpCTest, AStalledReaderHoldsTheBodyBack) {
  // 24 MiB, twice the growth allowed below, so a client that took in the whole body unread would
  // exceed the bound.
  constexpr size_t kSize = 24u << 20;
  std::string bytes(kSize, '\0');
  // i * 131 alone would repeat every 256 bytes. The i / 4093 term shifts the pattern slowly, so a
  // block that is lost, repeated or swapped at a power-of-two offset changes the comparison. Bytes
  // 4096 apart, for example, differ by 1 or 2 modulo 256.
  for (size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
  WriteFile(files_ / "f.bin", bytes);
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "exact length");
    if (chunked) server_.FailPath("/files/f.bin", Fault::Chunked());
    BodyReader r(51200);
    // With reading off, Done() turns true at the response and the body stays untouched until
    // StartReading().
    r.readBody = false;
    // Sampled after the test's own 24 MiB string exists and before the request starts, so that
    // string is not counted as growth.
    const long before = ResidentBytes();
    r.Get(server_.FileUrl("f.bin"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    std::this_thread::sleep_for(milliseconds(400));  // the worker runs on, nobody reads
    const long grown = ResidentBytes() - before;
    EXPECT_LT(grown, 12l << 20) << "resident memory grew by " << grown;
    // The response has already set done_. Without clearing it the next RunUntil would return at
    // once, before the body was read.
    r.done_ = false;
    r.StartReading();
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(0u, r.readCode);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.body == bytes) << r.body.size() << " of " << bytes.size();
  }
}

// The headers arrive intact in both cases, so responseCode stays 0 and the failure comes out of a
// read instead. The declared length of 200000 is twice the 100000 bytes that exist, so the
// transfer can't end properly.
TEST_F(QXHttpCTest, EarlyEndsGive704WithTheBytesThatCame) {
  struct Case {
    const char* name;
    Fault fault;
  };
  const Case kCases[] = {
      {"connection closed mid-body", Fault::CutAfter(30000)},
      {"length above the body", Fault::DeclaredLength(200000)},
  };
  std::string bytes = MakeBytes(100000, 3);
  WriteFile(files_ / "f.bin", bytes);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.FailPath("/files/f.bin", c.fault);
    BodyReader r(51200);
    r.Get(server_.FileUrl("f.bin"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(0u, r.responseCode);
    EXPECT_EQ(704u, r.readCode);
    EXPECT_FALSE(r.ended);
    // Compares against a prefix as long as whatever arrived, because how many bytes get through
    // before the break is not fixed.
    EXPECT_EQ(bytes.substr(0, r.body.size()), r.body);  // what arrived is kept in order
  }
}

// Both requests carry no=8, so the redirect has to be spent on the first one for the second to get
// the prepared reply. One response and no location header show that the headers of the 302 were
// dropped rather than merged with the final ones.
TEST_F(QXHttpCTest, RedirectReportsOnlyTheFinalBlock) {
  server_.SetReply("8", "<root no=\"8\" errno=\"0\"/>");
  server_.FailCommand("8", Fault::Redirect(server_.Url("/final?no=8")));
  BodyReader r;
  r.Get(server_.Url("/first?no=8"));
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  EXPECT_EQ(1, r.responses);
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("<none>", HeaderOf(r, "location"));
  EXPECT_EQ("<root no=\"8\" errno=\"0\"/>", r.body);
  ASSERT_EQ(2u, server_.RequestCount());
  EXPECT_EQ("/final", server_.LastRequest().path);
}

TEST_F(QXHttpCTest, WithoutFollowTheRedirectItselfIsReported) {
  server_.FailCommand("8", Fault::Redirect(server_.Url("/final?no=8")));
  // The false turns following off for this reader. The 302 then arrives with its location header,
  // and the server sees a single request.
  BodyReader r(4096, false);
  r.Get(server_.Url("/first?no=8"));
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  EXPECT_EQ(302, r.status);
  EXPECT_NE("<none>", HeaderOf(r, "location"));
  EXPECT_EQ(1u, server_.RequestCount());
}

TEST_F(QXHttpCTest, PostBodyAndMultipartFormArrive) {
  server_.SetReply("9", "<root no=\"9\" errno=\"0\"/>");
  {
    BodyReader r;
    QXHTTPReqHeader req(QXHTTPReqHeader::HTTP_POST);
    req.CreateDefault();
    req.SetUrl(QXString(server_.Url("/p?no=9").c_str()));
    // The length is passed explicitly: "a=1&b=2" is 7 bytes.
    req.SetPostData("a=1&b=2", 7);
    r.client.Request(req);
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(200, r.status);
    RecordedRequest got = server_.LastRequest();
    EXPECT_EQ("POST", got.method);
    EXPECT_EQ("a=1&b=2", got.body);
    // An Expect header would ask the server for an interim answer before the body is sent, costing
    // a wait on each post.
    EXPECT_FALSE(got.HasHeader("Expect"));
  }
  {
    std::string photo = MakeBytes(70000, 11);
    WriteFile(files_ / "photo.jpg", photo);
    QXList<FormData> form;
    // The parts are checked by index further down, so the order of appending matters. The title
    // mixes non-ASCII and ASCII text to show that its bytes pass through unchanged.
    form.append(FormData("title", "标题 one", FormData::TYPE_TEXT));
    form.append(FormData("file", files_ / "photo.jpg", FormData::TYPE_FILE));
    BodyReader r;
    QXHTTPReqHeader req(QXHTTPReqHeader::HTTP_POST);
    req.CreateDefault();
    req.SetUrl(QXString(server_.Url("/p?no=9").c_str()));
    req.SetFormPostData(form);
    r.client.Request(req);
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(200, r.status);
    RecordedRequest got = server_.LastRequest();
    ASSERT_TRUE(got.multipart_ok);
    ASSERT_EQ(2u, got.parts.size());
    EXPECT_EQ("title", got.parts[0].name);
    EXPECT_EQ("标题 one", got.parts[0].content);
    EXPECT_EQ("file", got.parts[1].name);
    // The form was given a full path, but the server must be told the bare file name.
    EXPECT_EQ("photo.jpg", got.parts[1].filename);
    EXPECT_TRUE(got.parts[1].content == photo);
    EXPECT_GT(r.sends, 0);  // upload progress was reported
  }
}

// The caller's lower-case "range" must reach the server as a proper byte range and not also as a
// raw header. Of the 1000-byte file, "100-" asks for bytes 100 to 999, which makes 900. The exact
// comparisons of received values also fail if a leading space or line end is left on them.
TEST_F(QXHttpCTest, HeadersAreTrimmedAndRangeGoesThroughLibcurl) {
  WriteFile(files_ / "f.bin", MakeBytes(1000, 1));
  BodyReader r;
  QXHTTPReqHeader req;
  req.CreateDefault();
  req.AddValue(L"range", L"100-");
  req.AddValue(L"X-Test", L"yes");
  req.SetUrl(QXString(server_.FileUrl("f.bin").c_str()));
  r.client.Request(req);
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  EXPECT_EQ(206, r.status);
  EXPECT_EQ(900u, r.body.size());
  EXPECT_EQ("bytes 100-999/1000", HeaderOf(r, "content-range"));
  EXPECT_EQ("application/octet-stream", HeaderOf(r, "content-type"));
  RecordedRequest got = server_.LastRequest();
  EXPECT_EQ("bytes=100-", got.Header("Range"));
  EXPECT_EQ("yes", got.Header("X-Test"));
  int ranges = 0;
  // Names are compared without regard to case, so a second header spelled "range" beside "Range"
  // would be counted too. Each comparison adds 0 or 1.
  for (const auto& h : got.headers) ranges += strcasecmp(h.first.c_str(), "range") == 0;
  EXPECT_EQ(1, ranges);
  EXPECT_EQ("127.0.0.1:" + std::to_string(server_.Port()), got.Header("Host"));
}

TEST_F(QXHttpCTest, ProxySeesTheTransfer) {
  TestProxy proxy;
  ASSERT_TRUE(proxy.Start());
  // Must be set before the request, and the connection type is expected to follow from it at once.
  NetworkProxy::SetProxyForTesting(ProxyConfig{proxy.Url(), "", ""});
  EXPECT_EQ(QXNetConnMgr::CONN_PROXY, QXNetConnMgr::Instance()->CurrentType());
  server_.SetReply("5", "<root no=\"5\" errno=\"0\"/>");
  BodyReader r;
  r.Get(server_.Url("/x?no=5"));
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("<root no=\"5\" errno=\"0\"/>", r.body);
  // The count is asserted before the first entry is used. A plain HTTP request through a proxy
  // names the absolute URL, so the recorded entry equals the one asked for.
  ASSERT_EQ(1u, proxy.Urls().size());
  EXPECT_EQ(server_.Url("/x?no=5"), proxy.Urls()[0]);
}

// The failure comes through the same response callback as a success, exactly once, and the server
// must not have seen a request.
TEST_F(QXHttpCTest, NoNetworkGives711WithoutAConnection) {
  Reachability::SetStatusForTesting(NetworkStatus::kNone);
  BodyReader r;
  r.Get(server_.Url("/x?no=5"));
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  EXPECT_EQ(711u, r.responseCode);
  EXPECT_EQ(1, r.responses);
  EXPECT_EQ(0u, server_.RequestCount());
}

TEST_F(QXHttpCTest, BadUrlGives704) {
  BodyReader r;
  // Ports end at 65535, so 99999 makes the URL itself invalid, whether or not the host name could
  // be resolved.
  r.Get("http://h:99999/");
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  EXPECT_EQ(704u, r.responseCode);
}

// Starting a server and stopping it again yields a local port that had a listener a moment ago and
// now has none. The URL is taken while the server still runs.
TEST_F(QXHttpCTest, RefusedConnectionGives704) {
  TestServer closed;
  ASSERT_TRUE(closed.Start());
  std::string url = closed.Url("/x?no=1");
  closed.Stop();
  BodyReader r;
  r.Get(url);
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  EXPECT_EQ(704u, r.responseCode);
  EXPECT_EQ(1, r.responses);
}

TEST_F(QXHttpCTest, SilenceGives715AfterTheSetTimeout) {
  // The limit is set on the shared connection manager, so it applies to both cases below. Half a
  // second keeps the waits short.
  QXNetConnMgr::Instance()->SetTimeout(0.5);
  struct Case {
    const char* name;
    const char* path;
    Fault fault;
    bool inBody;
  };
  WriteFile(files_ / "f.bin", MakeBytes(10000, 2));
  const Case kCases[] = {
      {"waiting for the response", "/files/f.bin", Fault::Silence(), false},
      {"after part of the body", "/files/f.bin", Fault::DeclaredLength(20000), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.FailPath(c.path, c.fault);
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    // A portion of 20000 is larger than the 10000 bytes the file holds, so the read can't be
    // completed by what arrives and has to wait for the end or the time-out.
    BodyReader r(20000);
    r.Get(server_.FileUrl("f.bin"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    if (c.inBody) {
      // The server keeps the connection open after the declared-too-long body only until it
      // closes; either a close (704) or silence (715) ends it, never a hang.
      EXPECT_TRUE(r.readCode == 715u || r.readCode == 704u) << r.readCode;
    } else {
      EXPECT_EQ(715u, r.responseCode);
      // Waiting on a silent server sleeps: the spins before each poll back off.
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
      // CPU time is that of the whole process. For a wait of about 0.5 s the bound is about 0.25
      // s, which one thread spinning throughout would exceed.
      EXPECT_LT(CpuSeconds() - cpu0, wall / 2);
    }
    server_.ReleaseSilent();
  }
}

// A body that trickles in (1,460-byte pieces every 150 us, a fast video over a real network)
// leaves the worker asleep between pieces: a spin before each poll kept half a core busy.
// The bound is far above the sleeping worker's share (under a tenth) and below the spinning one.
TEST_F(QXHttpCTest, ATrickledBodyLeavesTheWorkerMostlyAsleep) {
  // 2 MiB in pieces of 1460 bytes makes 1437 pieces, enough gaps between them for a spinning
  // worker to show up clearly in its CPU time.
  const std::string bytes = MakeBytes(2 << 20, 12);
  WriteFile(files_ / "video.bin", bytes);
  server_.FailPath("/files/video.bin", Fault::Trickle(1460, 150));
  BodyReader r(51200);
  // Workers left from earlier transfers may still be alive, so their time so far is recorded here
  // and subtracted afterwards.
  const std::map<long, double> before = WorkerCpu();
  const auto wall0 = std::chrono::steady_clock::now();
  r.Get(server_.FileUrl("video.bin"));
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }, 60));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  double cpu = 0;
  for (const auto& t : WorkerCpu()) {
    auto b = before.find(t.first);
    // A thread missing from the first snapshot started later, so all of its time counts. For one
    // that was there, the difference does.
    cpu += t.second - (b == before.end() ? 0 : b->second);
  }
  EXPECT_TRUE(r.body == bytes);
  EXPECT_LT(cpu, wall * 0.3) << cpu << " s of worker CPU in " << wall << " s";
}

TEST_F(QXHttpCTest, NothingArrivesAfterCancel) {
  server_.SetReply("5", "<root no=\"5\" errno=\"0\"/>");
  struct Case {
    const char* name;
    int delayMs;
  };
  // Before the answer, and (most likely) after the answer was posted but not yet run.
  const Case kCases[] = {{"answer still on its way", 300}, {"answer already posted", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.delayMs) server_.FailCommand("5", Fault::Delay(c.delayMs));
    BodyReader r;
    // Clears what the previous case recorded, so that waiting for one request below means this
    // case's own.
    server_.ClearRequests();
    r.Get(server_.Url("/x?no=5"));
    ASSERT_TRUE(server_.WaitForRequests(1, milliseconds(5000)));
    // Sleeps instead of running the loop: the answer has time to be posted to this thread but
    // can't be delivered before Cancel.
    if (!c.delayMs) std::this_thread::sleep_for(milliseconds(200));
    r.client.Cancel();
    // Runs for longer than the 300 ms delay, so an answer that slipped past Cancel would have
    // arrived by the time of the checks.
    RunLoop::Main().RunFor(0.6);
    EXPECT_EQ(0, r.responses);
    EXPECT_TRUE(r.reads.empty());
  }
}

// A worker may be asking its socket in a tight loop before it sleeps in poll; a Cancel then
// must still end the transfer at once, not at the poll's next time-out.
TEST_F(QXHttpCTest, CancelReachesAWorkerWaitingForASilentServer) {
  server_.SetReply("5", "<root no=\"5\" errno=\"0\"/>");
  server_.FailPath("/x", Fault::Silence());
  // Whether Cancel meets the worker between its last check and its sleep is a matter of timing, so
  // the attempt is made many times.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    BodyReader quick;  // a prompt answer first, so the worker waits for the next one awake
    quick.Get(server_.Url("/s?no=5"));
    ASSERT_TRUE(RunUntil([&] { return quick.Done(); }));
    BodyReader r;
    // Taken after the quick request has finished, so the next increase belongs to the silent one.
    const size_t before = server_.RequestCount();
    r.Get(server_.Url("/x?no=5"));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Spins instead of sleeping or running the loop, to get Cancel in as soon as the request has
    // reached the server. The five-second limit keeps a lost request from hanging the test.
    while (server_.RequestCount() == before && std::chrono::steady_clock::now() < giveUp) {
    }
    ASSERT_GT(server_.RequestCount(), before);
    r.client.Cancel();
    // The worker gives the run loop's external work back as it leaves the transfer.
    EXPECT_TRUE(RunUntil([] { return !RunLoop::Main().HasExternalWork(); }, 0.5));
  }
  server_.ReleaseSilent();
}

// One client carries one transfer at a time. The 300 ms delay keeps the first request unanswered
// while the second replaces it.
TEST_F(QXHttpCTest, NewRequestDropsTheRunningOne) {
  server_.SetReply("5", "<root no=\"5\" errno=\"0\"/>");
  server_.SetReply("6", "<root no=\"6\" errno=\"0\"/>");
  server_.FailCommand("5", Fault::Delay(300));
  BodyReader r;
  r.Get(server_.Url("/x?no=5"));
  r.Get(server_.Url("/x?no=6"));
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  // Outlasts the 300 ms delay, so a late answer to the first request would raise the response
  // count to 2.
  RunLoop::Main().RunFor(0.5);
  EXPECT_EQ(1, r.responses);
  EXPECT_EQ("<root no=\"6\" errno=\"0\"/>", r.body);
}

TEST_F(QXHttpCTest, ReadWithoutTransferIsAnswered704) {
  BodyReader r;
  char buf[10];
  // Read is called with no request made. The failure still comes through the read callback, and
  // buf stays in scope until it has.
  r.client.Read(buf, 10);
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  EXPECT_EQ(704u, r.readCode);
}

TEST_F(QXHttpCTest, ReadAfterTheEndGetsAnEmptyEndMark) {
  WriteFile(files_ / "f.bin", MakeBytes(2000, 5));
  // 2000 bytes in portions of 1000 give reads of 1000, 1000 and 0.
  BodyReader r(1000);  // the last full read leaves the end to a Read of its own
  r.Get(server_.FileUrl("f.bin"));
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  ASSERT_EQ(3u, r.reads.size());
  EXPECT_EQ(0, r.reads[2]);
}

// A certificate that can't be verified ends the transfer before any response, with the same 704 a
// refused connection gives. The CA file is set on the shared manager before each request.
TEST_F(QXHttpCTest, TlsIsVerifiedAgainstTheConfiguredCa) {
  TestServer tls;
  ASSERT_TRUE(tls.StartTls()) << tls.LastError();
  tls.SetReply("5", "<root no=\"5\" errno=\"0\"/>");
  struct Case {
    const char* name;
    bool trustCa;
    unsigned code;
  };
  const Case kCases[] = {{"unknown CA is refused", false, 704u}, {"configured CA is trusted", true, 0u}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXNetConnMgr::Instance()->SetCaFile(c.trustCa ? tls.CaFile() : "");
    BodyReader r;
    r.Get(tls.Url("/x?no=5"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(c.code, r.responseCode);
    if (c.code == 0) {
      EXPECT_EQ("<root no=\"5\" errno=\"0\"/>", r.body);
    }
  }
  tls.Stop();
}

TEST_F(QXHttpCTest, FinishedWorkersEndWhileTheirClientsLive) {
  const std::string reply = "<root no=\"5\" errno=\"0\"/>";
  server_.SetReply("5", reply);
  {
    BodyReader warm;  // the server makes its thread pool at the first connection
    warm.Get(server_.Url("/x?no=5"));
    ASSERT_TRUE(RunUntil([&] { return warm.Done(); }));
  }
  // Counted after the warm-up, so the server's own pool is part of the baseline and not taken for
  // workers that stayed.
  const int before = ThreadCount();
  // Keeping all 200 clients alive means that their destructors can't be what ends the workers.
  std::vector<std::unique_ptr<BodyReader>> clients;  // none is cancelled or destroyed
  for (int i = 0; i < 200; ++i) {
    clients.emplace_back(new BodyReader());
    BodyReader& r = *clients.back();
    // Clients 0, 4, 8 and so on leave their body unread, 50 in all, so a worker must also be able
    // to end while its bytes wait to be fetched.
    r.readBody = (i % 4) != 0;  // every fourth never reads its body
    r.Get(server_.Url("/x?no=5"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  }
  // If each client held on to a thread, the count would be about 200 above the baseline. The slack
  // of 2 allows for a few threads that come and go.
  ASSERT_TRUE(RunUntil([&] { return ThreadCount() <= before + 2; }, 10)) << ThreadCount() << " vs " << before;
  // An unread body is still served after its worker has gone.
  BodyReader& idle = *clients[0];
  // Client 0 is one of those that never read. Its done_ was set by the response and must be
  // cleared to wait for the body.
  idle.done_ = false;
  idle.StartReading();
  ASSERT_TRUE(RunUntil([&] { return idle.Done(); }));
  EXPECT_EQ(reply, idle.body);
  EXPECT_TRUE(idle.ended);
}

// Each client is gone before the next one is made, so a connection can be reused only if it
// outlives the client that opened it.
TEST_F(QXHttpCTest, CommandsToOneServerShareAConnection) {
  const std::string reply = "<root no=\"5\" errno=\"0\"/>";
  server_.SetReply("5", reply);
  for (int i = 0; i < 200; ++i) {
    BodyReader r;  // a client per command, as screens make them
    r.Get(server_.Url("/x?no=5"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    ASSERT_EQ(reply, r.body) << "command " << i;
  }
  EXPECT_EQ(200u, server_.RequestCount());
  // One connection would do for commands that run one after another. The bound leaves room for a
  // few more, but not for one per command.
  EXPECT_LE(server_.ConnectionCount(), 3u);
}

TEST_F(QXHttpCTest, AKeptConnectionTheServerClosedIsReplacedUnseen) {
  const std::string reply = "<root no=\"5\" errno=\"0\"/>";
  // The first closes the kept connection between the requests. The other two let the second
  // request go out on it and drop it there, once as a GET and once as a POST.
  enum Close { kWhileIdle, kUnderTheRequest, kUnderAPost };
  struct Case {
    const char* name;
    Close close;
  };
  const Case kCases[] = {
      {"closed while idle", kWhileIdle},
      {"closed under the request", kUnderTheRequest},
      {"closed under a post", kUnderAPost},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A server for each case starts its counts at zero and keeps the closing of connections to
    // that case.
    TestServer server;
    ASSERT_TRUE(server.Start());
    server.SetReply("5", reply);
    BodyReader first;
    first.Get(server.Url("/x?no=5"));
    ASSERT_TRUE(RunUntil([&] { return first.Done(); }));
    ASSERT_EQ(reply, first.body);
    if (c.close == kWhileIdle) server.CloseConnections();
    else server.FailNext(Fault::DropOnce());
    BodyReader second;
    if (c.close == kUnderAPost) {
      QXHTTPReqHeader req(QXHTTPReqHeader::HTTP_POST);
      req.CreateDefault();
      req.SetUrl(QXString(server.Url("/p?no=5").c_str()));
      req.SetPostData("a=1&b=2", 7);
      second.client.Request(req);
    } else {
      second.Get(server.Url("/x?no=5"));
    }
    ASSERT_TRUE(RunUntil([&] { return second.Done(); }));
    EXPECT_EQ(0u, second.responseCode);
    EXPECT_EQ(1, second.responses);
    EXPECT_EQ(200, second.status);
    EXPECT_EQ(reply, second.body);
    // One connection for the first request and one for its replacement. The caller sees neither
    // the loss nor a second response.
    EXPECT_EQ(2u, server.ConnectionCount());
    if (c.close == kUnderAPost) {
      // The repeated post must carry its whole body again on the new connection.
      EXPECT_EQ("a=1&b=2", server.LastRequest().body);
    }
  }
}

// A connection or TLS session verified against one set of trusted CAs never carries a
// transfer made under another.
TEST_F(QXHttpCTest, TrustIsNotCarriedOverByAKeptConnection) {
  TestServer tls;
  ASSERT_TRUE(tls.StartTls()) << tls.LastError();
  tls.SetReply("5", "<root no=\"5\" errno=\"0\"/>");
  struct Case {
    const char* name;
    bool trustCa;
    unsigned code;
  };
  // The order matters: each withdrawal follows a success, so a verified connection may still be
  // open when it must no longer be used. The third case then shows that this connection is usable
  // again once the trust is back.
  const Case kCases[] = {
      {"trusted", true, 0u},
      {"trust withdrawn", false, 704u},
      {"trusted again", true, 0u},
      {"withdrawn again", false, 704u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXNetConnMgr::Instance()->SetCaFile(c.trustCa ? tls.CaFile() : "");
    BodyReader r;
    r.Get(tls.Url("/x?no=5"));
    ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
    EXPECT_EQ(c.code, r.responseCode);
  }
  // The trusted transfers shared one connection.
  EXPECT_EQ(2u, tls.RequestCount());
  // Four transfers were tried, but the two refused ones never got as far as sending a request. The
  // two trusted ones fit on a single connection although a refusal lay between them.
  EXPECT_EQ(1u, tls.ConnectionCount());
  tls.Stop();
}

TEST_F(QXHttpCTest, VirtualTimeWaitsForTheTransfer) {
  UseVirtualTime();
  server_.SetReply("5", "<root no=\"5\" errno=\"0\"/>");
  server_.FailCommand("5", Fault::Delay(400));
  BodyReader r;
  bool timerFired = false;
  // The timer is due after 60 s and the wait below allows 120 s, so a virtual clock that ran ahead
  // during the real 400 ms delay would fire it.
  RunLoop::Main().AddTimer(60, [&] { timerFired = true; });
  r.Get(server_.Url("/x?no=5"));
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }, 120));
  EXPECT_EQ(200, r.status);
  EXPECT_FALSE(timerFired);  // a minute of virtual time did not jump past the real transfer
}

TEST_F(QXHttpCTest, LogsMaskTheSessionId) {
  TempDir logs;
  FILE* f = fopen((logs / "log.txt").c_str(), "w+");
  ASSERT_NE(nullptr, f);
  QXLogger* logger = QXLogger::GetLogger();
  // The logger is shared by the process, so its level, type and descriptor are kept here and put
  // back before the file is closed. Otherwise later output would go to a closed descriptor.
  const _LOG_LVL level = logger->GetLevel();
  const _LOG_TYPE type = logger->GetType();
  const int fd = logger->ConsoleFd();
  logger->SetType(LOG_TYPE_CONSOLE);
  logger->SetLevel(LOG_LVL_D);
  logger->SetConsoleFd(fileno(f));
  server_.SetReply("5", "<root no=\"5\" errno=\"0\" sid=\"SECRETSID\"/>");
  BodyReader r;
  QXHTTPReqHeader req(QXHTTPReqHeader::HTTP_POST);
  req.CreateDefault();
  req.SetUrl(QXString(server_.Url("/x?sid=SECRETSID&no=5&pwd=SECRETPWD").c_str()));
  // The secrets travel in the URL, in this 27-byte post body and, for the session id, in the
  // reply, so each of these routes into the log is covered.
  req.SetPostData("sid=SECRETSID&pwd=SECRETPWD", 27);
  r.client.Request(req);
  ASSERT_TRUE(RunUntil([&] { return r.Done(); }));
  logger->SetConsoleFd(fd);
  logger->SetLevel(level);
  logger->SetType(type);
  fclose(f);
  std::string text = ReadFile(logs / "log.txt");
  // Finding the masked form proves that the log was captured at all. Without it the next check
  // would also pass on an empty file. "SECRET" is the common start of both values, so one search
  // covers the session id and the password.
  EXPECT_NE(std::string::npos, text.find("sid=***")) << text;
  EXPECT_EQ(std::string::npos, text.find("SECRET")) << text;
}

}  // namespace
}  // namespace qx::test

// The body buffer hands out bytes in arrival order whatever the mix of appends and takes:
// across its wrap, while it grows with bytes held on both sides of the wrap, and after
// emptying. Checked against a plain string fed the same way.
TEST(QXHttpCByteRing, KeepsOrderAcrossWrapAndGrowth) {
  // A fixed seed makes every run use the same sequence, so a failing step can be repeated.
  std::mt19937 rng(77);
  // About 20000 bytes are added per step on average. Taking at most 1 or 5000 makes the ring grow
  // steadily, 70000 lets it drain and refill, and 300000 empties it on most steps. Each limit
  // starts with a new ring.
  for (size_t takeMax : {size_t{1}, size_t{5000}, size_t{70000}, size_t{300000}}) {
    qxhttpc_detail::ByteRing ring;
    std::string model;  // every byte appended; [pos, size) still held
    size_t pos = 0;
    unsigned char next = 0;
    for (int step = 0; step < 150; ++step) {
      const size_t add = rng() % 40000;
      // next wraps at 256 and 31 is odd, so the values 7, 38, 69 and so on pass through all 256
      // before they repeat.
      for (size_t i = 0; i < add; ++i) model += static_cast<char>(next++ * 31 + 7);
      // The pointer is worked out after the loop because appending may have moved the string's
      // storage. It covers just the bytes added in this step.
      ring.Append(model.data() + model.size() - add, add);
      // Capped at what is still held, so the ring is never asked for more than it has. It may be
      // 0, which tries an empty take as well.
      const size_t take = std::min<size_t>(model.size() - pos, rng() % (takeMax + 1));
      std::string out(take, '\0');
      ring.Take(&out[0], take);
      ASSERT_EQ(0, model.compare(pos, take, out)) << "step " << step;
      pos += take;
      ASSERT_EQ(ring.Size(), model.size() - pos);
    }
    // Takes whatever the random steps left behind, so that the last bytes are compared too and the
    // ring must end up empty.
    std::string rest(model.size() - pos, '\0');
    ring.Take(&rest[0], rest.size());
    EXPECT_EQ(0, model.compare(pos, rest.size(), rest));
    EXPECT_EQ(ring.Size(), 0u);
  }
}
