// The XMPP layer next to a raw gloox client on the same prosody: connect, authenticate and
// send one acknowledged message, 20 times; and one connection joining 50 rooms. Each run
// checks its own result (acknowledged messages, joined rooms) so a fast wrong answer fails.
#include <benchmark/benchmark.h>

#include <gloox/client.h>
#include <gloox/message.h>
#include <gloox/presence.h>

#include <chrono>
#include <set>
#include <string>

#include "bench/support/ratio.h"
#include "bench/support/rawxmpp.h"
#include "platform/foundation/runloop.h"
#include "platform/xmpp/xmppclient.h"
#include "tools/prosody/prosody.h"

namespace {

constexpr int kConnections = 20;
constexpr int kRooms = 50;
qx::test::Prosody* g_server = nullptr;
bool g_failed = false;
// Shared by both room benchmarks and raised on every iteration, so no iteration joins a room that
// an earlier one, on either side, already created.
int g_roomRound = 0;

std::string RoomName(int round, int i) {
  return "b" + std::to_string(round) + "x" + std::to_string(i) + "@conference.localhost";
}

// ---- ours

struct Waiter : qx::xmpp::Listener {
  // The callbacks only record what happened; the RunUntil conditions below read these fields while
  // the main loop runs.
  bool authenticated = false, ended = false;
  int sent = 0, joined = 0;
  void OnAuthenticated(const std::string&) override { authenticated = true; }
  void OnConnectFailed(qx::xmpp::Error) override { ended = true; }
  void OnDisconnected(qx::xmpp::Error) override { ended = true; }
  void OnSent(const std::string&) override { ++sent; }
  void OnRoomJoined(const std::string&) override { ++joined; }
};

qx::xmpp::Settings OurSettings() {
  qx::xmpp::Settings s;
  s.host = "127.0.0.1";
  s.port = g_server->port();
  s.jid = "bench@localhost";
  s.password = "bench-pw";
  s.caFile = g_server->caFile();
  // With no reconnecting, a lost connection stays lost and shows up as a failed run instead of a
  // slow one.
  s.reconnect = false;
  return s;
}

// Both flags are cleared first, so a result left from an earlier connection cannot end the wait.
// The wait stops at success, failure or 30 seconds, and the last test tells success from the other
// two.
bool OursConnect(qx::xmpp::Client& c, Waiter& w) {
  w.authenticated = w.ended = false;
  return c.Connect(OurSettings()) &&
         qx::RunLoop::Main().RunUntil([&] { return w.authenticated || w.ended; }, 30) &&
         w.authenticated;
}

// Waits for the end to be reported, or 30 seconds, so the closing of a connection is timed and
// normally done before the next one opens.
void OursDisconnect(qx::xmpp::Client& c, Waiter& w) {
  w.ended = false;
  c.Disconnect();
  qx::RunLoop::Main().RunUntil([&] { return w.ended; }, 30);
}

void BM_OursConnectSend(benchmark::State& state) {
  for (auto _ : state) {
    int acked = 0;
    for (int i = 0; i < kConnections; ++i) {
      // Declared before the client, so it is destroyed after it: the client holds a pointer to it
      // for its callbacks.
      Waiter w;
      qx::xmpp::Client c(&w);
      // Leaving early keeps acked below kConnections, which the check after the loop turns into a
      // failure.
      if (!OursConnect(c, w)) break;
      qx::xmpp::Message m;
      m.type = "chat";
      m.to = "sink@localhost";
      m.body = "hello " + std::to_string(i);
      m.hasBody = true;
      c.SendMessage(m);
      qx::RunLoop::Main().RunUntil([&] { return w.sent == 1; }, 30);
      acked += w.sent;
      OursDisconnect(c, w);
    }
    if (acked != kConnections) {
      // SkipWithError ends this benchmark; the flag carries the failure to main, which then exits
      // with 1.
      g_failed = true;
      state.SkipWithError("not every message was acknowledged");
    }
  }
}

void BM_OursJoinRooms(benchmark::State& state) {
  for (auto _ : state) {
    Waiter w;
    qx::xmpp::Client c(&w);
    const int round = ++g_roomRound;
    if (OursConnect(c, w)) {
      // All joins are sent without waiting for one another, then one wait covers the 50 answers.
      // The raw client below does the same.
      for (int i = 0; i < kRooms; ++i) c.JoinRoom(RoomName(round, i), "bench", "");
      qx::RunLoop::Main().RunUntil([&] { return w.joined == kRooms; }, 30);
    }
    if (w.joined != kRooms) {
      g_failed = true;
      state.SkipWithError("not every room was joined");
    }
    OursDisconnect(c, w);
  }
}

// ---- raw gloox, on this thread

class Raw : public qx::bench::RawXmppClient {
 public:
  Raw() : RawXmppClient("bench@localhost", "bench-pw", g_server->port(), g_server->caFile()) {}
  void handleTag(gloox::Tag* tag) override {
    // A presence without a type means available, and this sender is our own nickname in a room, so
    // the match is the server's confirmation of our join. Error and leave presences carry a type
    // and are not counted.
    if (tag && tag->name() == "presence" && tag->findAttribute("type").empty() &&
        tag->findAttribute("from").find("@conference.localhost/bench") != std::string::npos)
      ++joined;
    // The tag still goes to gloox, which does its normal handling after the count.
    gloox::Client::handleTag(tag);
  }
  int joined = 0;
};

void BM_GlooxConnectSend(benchmark::State& state) {
  for (auto _ : state) {
    int acked = 0;
    for (int i = 0; i < kConnections; ++i) {
      Raw r;
      if (!r.Up()) break;
      gloox::Message m(gloox::Message::Chat, gloox::JID("sink@localhost"), "hello " + std::to_string(i));
      m.setID("raw" + std::to_string(i));
      r.send(m);  // a stanza (not a raw tag) joins the stream-management queue
      if (r.QueueEmpty()) break;  // no stream management: nothing to wait for, a wrong setup
      // Asks the server to acknowledge what it has received; the queue empties when that answer is
      // read by recv. The timeout there is in microseconds, so each call waits at most one second.
      r.reqStreamManagement();
      while (!r.QueueEmpty() && !r.down)
        if (r.recv(1000 * 1000) != gloox::ConnNoError) break;
      if (r.QueueEmpty() && !r.down) ++acked;
      r.disconnect();
    }
    if (acked != kConnections) {
      g_failed = true;
      state.SkipWithError("gloox: not every message was acknowledged");
    }
  }
}

void BM_GlooxJoinRooms(benchmark::State& state) {
  for (auto _ : state) {
    Raw r;
    const int round = ++g_roomRound;
    if (r.Up()) {
      for (int i = 0; i < kRooms; ++i) {
        // send takes ownership of the tag, and the child is created with p as its parent, so both
        // are freed without a delete here.
        auto* p = new gloox::Tag("presence");
        p->addAttribute("to", RoomName(round, i) + "/bench");
        new gloox::Tag(p, "x", "xmlns", "http://jabber.org/protocol/muc");
        r.send(p);
      }
      while (r.joined < kRooms && !r.down)
        if (r.recv(1000 * 1000) != gloox::ConnNoError) break;
    }
    if (r.joined != kRooms) {
      g_failed = true;
      state.SkipWithError("gloox: not every room was joined");
    }
    r.disconnect();
  }
}

BENCHMARK(BM_OursConnectSend)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlooxConnectSend)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursJoinRooms)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlooxJoinRooms)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qx::RunLoop::Main().BindToCurrentThread();
  std::string error;
  // The server is owned here and outlives the runs; g_server only borrows it.
  std::unique_ptr<qx::test::Prosody> server = qx::test::Prosody::Start(&error);
  if (!server || !server->AddUser("bench", "bench-pw") || !server->AddUser("sink", "sink-pw")) {
    fprintf(stderr, "prosody: %s\n", error.c_str());
    return 1;
  }
  g_server = server.get();
  const bool ok = qx::bench::RunWithRatios({
      {"BM_OursConnectSend/iterations:3/real_time", "BM_GlooxConnectSend/iterations:3/real_time"},
      {"BM_OursJoinRooms/iterations:5/real_time", "BM_GlooxJoinRooms/iterations:5/real_time"},
  });
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}
