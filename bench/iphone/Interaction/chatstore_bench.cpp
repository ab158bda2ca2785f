// The chat store next to its anchor, SQLite in process: 100,000 messages in 1,000
// conversations (and 1,000 conversation entries) inserted in one save, then for every
// conversation the send-time rule's query (its latest message that shows its time) and the
// unread sum. The anchor runs the same statements, prepared, in one transaction. Both answers
// are checked against the generated data, so a fast wrong answer fails.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "platform/foundation/runloop.h"
#include "platform/objectstore/context.h"

namespace {

// 100,000 messages over 1,000 conversations makes exactly 100 messages each.
constexpr int kMessages = 100000;
constexpr int kConversations = 1000;
const char* kMe = "me@x";

struct Msg {
  std::string from, to, content;
  double sendTime;
  bool show;
};

// Expected answers are worked out while the data is generated, so both stores are judged against
// the same independent result. A message's position in msgs plus one is the id it must receive in
// either store.
struct Data {
  std::vector<Msg> msgs;
  std::vector<int> unread;
  std::vector<std::string> peers;
  std::vector<int64_t> latestShown;  // per conversation: the id (1-based) the rule must find
  int64_t unreadSum = 0;
};

// Built on the first call and kept for the life of the process; every later call returns the same
// object. The fixed seed gives the same data on each run, as long as the order of the rng calls
// stays as it is.
const Data& TheData() {
  static const Data* d = [] {
    auto* d = new Data;
    std::mt19937 rng(55);
    for (int c = 0; c < kConversations; ++c) d->peers.push_back("user" + std::to_string(c) + "@x");
    d->latestShown.assign(kConversations, 0);
    std::vector<double> best(kConversations, -1);
    for (int i = 0; i < kMessages; ++i) {
      // Messages go round the conversations in turn, and the direction flips after each full
      // round. Message 2345 belongs to conversation 345 in round 2, an even one, so it is from me;
      // message 1345 goes the other way.
      int c = i % kConversations;
      bool fromMe = (i / kConversations) % 2 == 0;
      // 7919 shares no factor with 100,000, so all send times differ, yet they do not rise with
      // the id: message 12 gets offset 95028 and message 13 gets 2947. The newest message is thus
      // not simply the last one inserted. About one in five shows its time.
      Msg m{fromMe ? kMe : d->peers[c], fromMe ? d->peers[c] : kMe, "message " + std::to_string(i),
            1.7e9 + static_cast<double>((static_cast<int64_t>(i) * 7919) % 100000), rng() % 5 == 0};
      // best starts at -1, below any real time, so the first shown message always takes the place.
      // An entry of latestShown left at 0 would mean that the conversation has no shown message.
      if (m.show && m.sendTime > best[c]) { best[c] = m.sendTime; d->latestShown[c] = i + 1; }
      d->msgs.push_back(std::move(m));
    }
    for (int c = 0; c < kConversations; ++c) {
      d->unread.push_back(static_cast<int>(rng() % 10));
      d->unreadSum += d->unread.back();
    }
    return d;
  }();
  return *d;
}

// One temporary folder is made on the first call and shared by all the databases, which differ
// only in file name.
std::string TempPath(const char* name) {
  static std::string dir = [] {
    char tmpl[] = "/tmp/qxchatbench.XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return dir + "/" + name;
}

// The journal goes with the database, because SQLite could otherwise try to roll an old journal
// back into the new file. A file that does not exist is no problem; the results are ignored.
void RemoveDb(const std::string& path) {
  std::remove(path.c_str());
  std::remove((path + "-journal").c_str());
}

// ---- ours ----

std::unique_ptr<qx::store::Context> OursFilled(const std::string& path) {
  // Starts from no file at all, so ids begin again at 1 and the expected ids hold in every
  // iteration.
  RemoveDb(path);
  auto ctx = qx::store::Context::Open(path, QXChatModel(), nullptr, nullptr, nullptr);
  if (!ctx) return nullptr;
  const Data& d = TheData();
  // Insertion order matters: OursQueries compares Id() with the position in this list plus one.
  for (const Msg& m : d.msgs) {
    QXMessageItem* o = ctx->Insert<QXMessageItem>();
    o->setFromJID(m.from);
    o->setToJID(m.to);
    o->setContent(m.content);
    o->setSendTime(m.sendTime);
    o->setIsShowSendTime(m.show);
    o->setSent(1);
  }
  for (int c = 0; c < kConversations; ++c) {
    QXDialogueItem* o = ctx->Insert<QXDialogueItem>();
    o->setFromJID(d.peers[c]);
    o->setUnread(d.unread[c]);
  }
  // The single save covers all 101,000 objects, as the anchor's single transaction does.
  if (!ctx->Save(nullptr)) return nullptr;
  return ctx;
}

// Returns null when every answer is right, otherwise a fixed text that the benchmark passes on as
// its error.
const char* OursQueries(qx::store::Context* ctx) {
  const Data& d = TheData();
  for (int c = 0; c < kConversations; ++c) {
    qx::store::FetchRequest req;
    req.entity = "QXMessageItem";
    req.predicate = qx::store::Predicate::Parse(" ((fromJID == %@)  OR (toJID == %@)) AND (isShowSendTime == 1)",
                                                {d.peers[c], d.peers[c]}, nullptr);
    // False asks for descending order, so with the limit of one the newest matching message is the
    // only row.
    req.sort = {{"sendTime", false}};
    req.limit = 1;
    std::vector<qx::store::Object*> out;
    if (!ctx->Fetch(req, &out, nullptr)) return "fetch failed";
    // No row is read as 0, the same value latestShown holds for a conversation without a shown
    // message.
    int64_t got = out.empty() ? 0 : out[0]->Id();
    if (got != d.latestShown[c]) return "wrong latest message";
  }
  qx::store::FetchRequest all;
  all.entity = "QXDialogueItem";
  std::vector<qx::store::Object*> rows;
  if (!ctx->Fetch(all, &rows, nullptr)) return "fetch failed";
  int64_t sum = 0;
  // The cast is valid because the request names QXDialogueItem as its entity.
  for (qx::store::Object* o : rows) sum += static_cast<QXDialogueItem*>(o)->unread();
  return sum == d.unreadSum ? nullptr : "wrong unread sum";
}

// ---- anchor: the same tables and statements straight on SQLite ----

const char* kMessageColumns =
    "\"content\" TEXT, \"fromName\" TEXT, \"fromJID\" TEXT, \"toName\" TEXT, \"toJID\" TEXT, \"icon\" TEXT, "
    "\"uID\" TEXT, \"mID\" TEXT, \"sendTime\" REAL, \"sent\" INTEGER, \"type\" INTEGER, \"isShowSendTime\" INTEGER, "
    "\"isFromMe\" INTEGER, \"sysmessage\" INTEGER, \"coursemessage\" INTEGER, \"qamessage\" INTEGER, "
    "\"imageMessage\" INTEGER";
// The order counts: with id in front, unread is column 7 of a SELECT *, and AnchorQueries reads it
// by that number.
const char* kDialogueColumns =
    "\"fromJID\" TEXT, \"fromID\" TEXT, \"fromName\" TEXT, \"lastMessage\" TEXT, \"sendTime\" REAL, \"icon\" TEXT, "
    "\"unread\" INTEGER, \"roomName\" TEXT, \"roomJID\" TEXT, \"roomID\" TEXT, \"password\" TEXT, \"flag\" INTEGER, "
    "\"isJoined\" INTEGER, \"draft\" TEXT";

// Returns an open connection that the caller must close, or null if the file cannot be opened. The
// indexes exist before the first insert, so each row pays for keeping them up to date.
sqlite3* AnchorFilled(const std::string& path) {
  RemoveDb(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return nullptr;
  std::string schema = std::string("CREATE TABLE \"QXMessageItem\" (\"id\" INTEGER PRIMARY KEY, ") + kMessageColumns +
                       "); CREATE TABLE \"QXDialogueItem\" (\"id\" INTEGER PRIMARY KEY, " + kDialogueColumns +
                       "); CREATE INDEX m1 ON \"QXMessageItem\"(\"fromJID\", \"sendTime\");"
                       " CREATE INDEX m2 ON \"QXMessageItem\"(\"toJID\", \"sendTime\");"
                       " CREATE INDEX m3 ON \"QXMessageItem\"(\"mID\");"
                       " CREATE INDEX d1 ON \"QXDialogueItem\"(\"fromJID\", \"flag\");"
                       " CREATE INDEX d2 ON \"QXDialogueItem\"(\"roomJID\", \"flag\");"
                       " CREATE INDEX d3 ON \"QXDialogueItem\"(\"sendTime\");";
  sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
  // Without this, SQLite would commit after each insert, and the comparison with one save would no
  // longer be like for like.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  // Every column, as the store writes them (unset ones bound as NULL).
  sqlite3_prepare_v2(db,
                     "INSERT INTO \"QXMessageItem\" (\"id\", \"content\", \"fromName\", \"fromJID\", \"toName\", "
                     "\"toJID\", \"icon\", \"uID\", \"mID\", \"sendTime\", \"sent\", \"type\", \"isShowSendTime\", "
                     "\"isFromMe\", \"sysmessage\", \"coursemessage\", \"qamessage\", \"imageMessage\") "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     -1, &ins, nullptr);
  const Data& d = TheData();
  int64_t id = 1;
  for (const Msg& m : d.msgs) {
    // The numbers follow the column list of the statement: 2 is content, 4 fromJID, 6 toJID, 10
    // sendTime, 11 sent and 13 isShowSendTime. Parameters that are not bound, such as 3 for
    // fromName, go in as NULL.
    sqlite3_bind_int64(ins, 1, id++);
    sqlite3_bind_text(ins, 2, m.content.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, m.from.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, m.to.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 10, m.sendTime);
    sqlite3_bind_int64(ins, 11, 1);
    sqlite3_bind_int64(ins, 12, 0);
    sqlite3_bind_int64(ins, 13, m.show ? 1 : 0);
    sqlite3_bind_int64(ins, 14, 0);
    sqlite3_step(ins);
    // Reset makes the statement ready to run again but keeps its bound values; clearing them sets
    // all parameters back to NULL.
    sqlite3_reset(ins);
    sqlite3_clear_bindings(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_prepare_v2(db, "INSERT INTO \"QXDialogueItem\" (\"id\", \"fromJID\", \"unread\", \"flag\", \"sendTime\") VALUES (?, ?, ?, 0, 0)",
                     -1, &ins, nullptr);
  for (int c = 0; c < kConversations; ++c) {
    // Ids are given by hand from 1. All three parameters are bound again on each pass, so nothing
    // has to be cleared here.
    sqlite3_bind_int64(ins, 1, c + 1);
    sqlite3_bind_text(ins, 2, d.peers[c].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 3, d.unread[c]);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  return db;
}

const char* AnchorQueries(sqlite3* db) {
  const Data& d = TheData();
  // One transaction around all the reads, so SQLite does not take and release its read lock for
  // each statement.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT * FROM \"QXMessageItem\" t WHERE ((t.\"fromJID\" IS ? OR t.\"toJID\" IS ?) AND "
                     "t.\"isShowSendTime\" IS ?) ORDER BY t.\"sendTime\" DESC, t.\"id\" ASC LIMIT ? OFFSET ?",
                     -1, &q, nullptr);
  const char* error = nullptr;
  for (int c = 0; c < kConversations && !error; ++c) {
    // The same peer fills both placeholders, matching messages in either direction. Parameters 4
    // and 5 are the limit of 1 and the offset of 0.
    sqlite3_bind_text(q, 1, d.peers[c].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q, 2, d.peers[c].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(q, 3, 1);
    sqlite3_bind_int64(q, 4, 1);
    sqlite3_bind_int64(q, 5, 0);
    // Column 0 is the id, the first column of the table.
    int64_t got = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : 0;
    // A statement that has returned a row must be reset before it can be bound again.
    sqlite3_reset(q);
    // Setting error ends the loop, but the statement is still finalized and the transaction closed
    // on the way out. The sum check at the end does not overwrite it.
    if (got != d.latestShown[c]) error = "wrong latest message";
  }
  sqlite3_finalize(q);
  sqlite3_prepare_v2(db, "SELECT * FROM \"QXDialogueItem\" t ORDER BY t.\"id\" ASC LIMIT -1 OFFSET 0", -1, &q, nullptr);
  int64_t sum = 0;
  while (sqlite3_step(q) == SQLITE_ROW) sum += sqlite3_column_int64(q, 7);
  sqlite3_finalize(q);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (!error && sum != d.unreadSum) error = "wrong unread sum";
  return error;
}

void BM_StoreInsert(benchmark::State& state) {
  // Generates the data before the timed loop, so the first iteration does not pay for it.
  TheData();
  for (auto _ : state) {
    // The context is destroyed at the end of each pass, so closing the store is inside the
    // measured time, as sqlite3_close is for the anchor.
    auto ctx = OursFilled(TempPath("ours.sqlite"));
    if (!ctx) return state.SkipWithError("insert failed");
  }
}

void BM_SqliteInsertAnchor(benchmark::State& state) {
  TheData();
  for (auto _ : state) {
    sqlite3* db = AnchorFilled(TempPath("anchor.sqlite"));
    if (!db) return state.SkipWithError("insert failed");
    sqlite3_close(db);
  }
}

void BM_StoreQueries(benchmark::State& state) {
  // The library may call this function several times while it looks for a suitable iteration
  // count; being static, the store is filled only on the first call and outside the timed loop.
  static std::unique_ptr<qx::store::Context> ctx = OursFilled(TempPath("ours-q.sqlite"));
  if (!ctx) return state.SkipWithError("insert failed");
  for (auto _ : state)
    if (const char* e = OursQueries(ctx.get())) return state.SkipWithError(e);
}

void BM_SqliteQueriesAnchor(benchmark::State& state) {
  // Filled once for all calls, like the store's context above, and left open until the process
  // ends.
  static sqlite3* db = AnchorFilled(TempPath("anchor-q.sqlite"));
  if (!db) return state.SkipWithError("insert failed");
  for (auto _ : state)
    if (const char* e = AnchorQueries(db)) return state.SkipWithError(e);
}

BENCHMARK(BM_StoreInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInsertAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreQueries)->Unit(benchmark::kMillisecond);
// Without UseRealTime the names have no ending, so main pairs them by the bare function names.
BENCHMARK(BM_SqliteQueriesAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qx::RunLoop::Main();  // save notices are posted to the main loop of this thread
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_StoreInsert", "BM_SqliteInsertAnchor"}, {"BM_StoreQueries", "BM_SqliteQueriesAnchor"}});
  return ok ? 0 : 1;
}
