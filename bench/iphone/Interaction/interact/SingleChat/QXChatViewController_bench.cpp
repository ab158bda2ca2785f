// Opening a chat next to its anchor, SQLite in process: conversations of 10,000 and of
// 100,000 messages in one chat store. Ours makes the chat's live query afresh, asks whether a
// pull view is due (more than 20 stored) and reads the 20 rows shown; the anchor runs the same
// two statements on the same file. Both check the rows against the generated data (a hash of
// the texts, oldest first), so a fast wrong answer fails.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/chatstore.h"
#include "bench/support/ratio.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXMsgBlock.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/SingleChat/QXChatViewController.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/ui.h"

namespace {

using namespace qx::ui;

// Times the queries behind opening a chat, at two history sizes, against the same reads made
// straight through SQLite. Seed writes both conversations and stores in each the hash of its
// newest 20 texts; main then gives each one a chat controller, so seeding comes first. Ours and
// Anchor recompute that hash from what they read and return null or a reason for failing. RunOurs
// and RunAnchor hold the timing loops, and the four BM_ functions merely choose the conversation.
// No window is made, since Ours calls the controller's query methods directly.
constexpr const char* kMe = "bench@localhost";
// One seeded chat and what is needed to check it. Seed fills in the hash and main the controller,
// so the globals are passed by pointer or reference and not copied.
struct Conversation {
  const char* peer;
  int messages;
  size_t hash = 0;  // of the newest 20 texts, oldest first
  std::shared_ptr<QXChatViewController> chat;
};
Conversation g_small{"small@localhost", 10000, 0, nullptr};
Conversation g_large{"large@localhost", 100000, 0, nullptr};
std::string g_storeFile;
bool g_failed = false;

size_t Mix(size_t h, const std::string& s) { return h * 1000003u ^ std::hash<std::string>()(s); }

// Seed uses this both for the stored content and for the expected hash, so the two cannot drift
// apart. Peer and index make each text unique, as in "small@localhost says 9999".
std::string Text(const Conversation& c, int i) { return std::string(c.peer) + " says " + std::to_string(i); }

bool Seed() {
  qx::store::Context* ctx = XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  if (!ctx) return false;
  for (Conversation* c : {&g_small, &g_large}) {
    for (int i = 0; i < c->messages; ++i) {
      auto* m = ctx->Insert<QXMessageItem>();
      // Messages alternate in direction, even ones from the user and odd ones from the peer, so a
      // query has to look at both the sender and the receiver column to find the whole
      // conversation.
      const bool own = i % 2 == 0;
      m->setFromJID(own ? kMe : c->peer);
      m->setToJID(own ? c->peer : kMe);
      m->setIsFromMe(own);
      m->setContent(Text(*c, i));
      // Interleaved in time with the other conversation, each strictly increasing.
      m->setSendTime(1.7e9 + i * 2.0 + (c == &g_large ? 1 : 0));
      m->setSent(1);
    }
    // For the small chat this covers messages 9980 to 9999. The 20 must equal kPageSize and the
    // anchor's LIMIT, or the hashes could not match.
    for (int i = c->messages - 20; i < c->messages; ++i) c->hash = Mix(c->hash, Text(*c, i));
  }
  if (!ctx->Save(nullptr)) return false;
  g_storeFile = ctx->Path();
  return true;
}

const char* Ours(Conversation& c) {
  QXChatViewController& chat = *c.chat;
  chat.resetQuery();
  // Counting stops at one more than a page, which is enough to know that older messages exist
  // without counting all 100,000.
  if (chat.countUpTo(QXChatViewController::kPageSize + 1) <= QXChatViewController::kPageSize)
    return "no pull view";
  if (!chat.fetchedResultsController()) return "no query";
  size_t h = 0;
  // The expected hash runs oldest first, so row 0 has to be the oldest message of the page, number
  // 9980 in the small chat.
  for (int row = 0; row < QXChatViewController::kPageSize; ++row) {
    qx::store::Object* m = chat.messageAtRow(row);
    if (!m) return "too few rows";
    h = Mix(h, QXMsgBlock::sharedInstance()->content(m));
  }
  // The row just past the page must be empty, which shows that the query is limited to one page.
  if (chat.messageAtRow(QXChatViewController::kPageSize)) return "too many rows";
  return h == c.hash ? nullptr : "wrong rows";
}

const char* Anchor(sqlite3* db, const Conversation& c) {
  const char* where = "WHERE (t.\"fromJID\" IS ? OR t.\"toJID\" IS ?)";
  sqlite3_stmt* count = nullptr;
  sqlite3_stmt* rows = nullptr;
  std::string q1 = std::string("SELECT t.\"id\" FROM \"QXMessageItem\" t ") + where + " LIMIT 21";
  std::string q2 = std::string("SELECT * FROM \"QXMessageItem\" t ") + where +
                   " ORDER BY t.\"sendTime\" DESC, t.\"id\" ASC LIMIT 20";
  if (sqlite3_prepare_v2(db, q1.c_str(), -1, &count, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, q2.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
    // If the second prepare failed, the first statement still has to be released. If the first one
    // failed, count is null and finalizing it does nothing.
    sqlite3_finalize(count);
    return "prepare failed";
  }
  for (sqlite3_stmt* s : {count, rows}) {
    // SQLITE_STATIC tells SQLite not to copy the text, so the peer must outlive both statements;
    // here it is a string literal.
    sqlite3_bind_text(s, 1, c.peer, -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, c.peer, -1, SQLITE_STATIC);
  }
  int n = 0;
  while (sqlite3_step(count) == SQLITE_ROW) ++n;
  int contentColumn = -1;
  for (int i = 0; i < sqlite3_column_count(rows); ++i)
    if (std::string(sqlite3_column_name(rows, i)) == "content") contentColumn = i;
  std::vector<std::string> texts;
  size_t bytes = 0;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(rows); ++i) bytes += sqlite3_column_bytes(rows, i);
    const unsigned char* t = sqlite3_column_text(rows, contentColumn);
    // The text is copied because SQLite's pointer does not survive the next step, and the rows are
    // needed again afterwards in reverse.
    texts.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  sqlite3_finalize(count);
  sqlite3_finalize(rows);
  benchmark::DoNotOptimize(bytes);
  // Checked after both statements are finalized, so this early return leaves nothing open on the
  // connection.
  if (n <= 20) return "no pull view";
  size_t h = 0;
  // The query returns the newest row first, so walking backwards gives the oldest-first order that
  // Seed hashed.
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) h = Mix(h, *it);
  return h == c.hash ? nullptr : "wrong rows";
}

void RunOurs(benchmark::State& state, Conversation& c) {
  for (auto _ : state)
    if (const char* e = Ours(c)) {
      g_failed = true;
      return state.SkipWithError(e);
    }
}

void RunAnchor(benchmark::State& state, const Conversation& c) {
  qx::bench::RunOnStore(state, g_storeFile, [&c](sqlite3* db) { return Anchor(db, c); });
}

void BM_OpenChat10k(benchmark::State& s) { RunOurs(s, g_small); }
void BM_SqliteOpen10k(benchmark::State& s) { RunAnchor(s, g_small); }
void BM_OpenChat100k(benchmark::State& s) { RunOurs(s, g_large); }
void BM_SqliteOpen100k(benchmark::State& s) { RunAnchor(s, g_large); }

BENCHMARK(BM_OpenChat10k)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteOpen10k)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenChat100k)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteOpen100k)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qx::RunLoop::Main().BindToCurrentThread();
  const std::string dir = qx::bench::NewChatRoot("qxchatopenbench", false);
  if (dir.empty()) return 1;
  qx::bench::SetChatUser(kMe);
  if (!Seed()) {
    std::fprintf(stderr, "could not fill the chat store\n");
    return 1;
  }
  for (Conversation* c : {&g_small, &g_large}) {
    c->chat = ViewController::make<QXChatViewController>();
    c->chat->setChatType(0);
    c->chat->setToJid(c->peer);
  }
  const bool ok = qx::bench::RunWithRatios({
      {"BM_OpenChat10k/real_time", "BM_SqliteOpen10k/real_time"},
      {"BM_OpenChat100k/real_time", "BM_SqliteOpen100k/real_time"},
  });
  benchmark::Shutdown();
  // The controllers sit in globals, so they are released here, before the application and the
  // store path are reset, and not at static destruction.
  g_small.chat.reset();
  g_large.chat.reset();
  Application::shared().reset();
  XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
  std::string rm = "rm -rf '" + dir + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  return g_failed || !ok ? 1 : 0;
}
