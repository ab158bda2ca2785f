// The IM tab's conversation list next to its anchor, SQLite in process: 1,000 conversations
// in the chat store; ours rebuilds the list (the ordered query, binding the rows in view, laying
// out the table), the anchor runs the same ordered query on the same file and reads every
// column of every row. Both check the order against the generated data (a hash of the peers),
// and ours also the titles of the rows in view, so a fast wrong answer fails.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/chatstore.h"
#include "bench/support/ratio.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Manager/QXInteractCell.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/label.h"
#include "platform/ui/ui.h"

namespace {

using namespace qx::ui;

// Times a rebuild of the conversation list and sets it against plain SQLite reading the same rows.
// Seed fills the store from a fixed random seed and leaves the expected order in g_data and the
// file's path in g_storeFile, which the timed functions rely on. OursList and AnchorList each
// return null on success or a short reason for failing. main has to seed the store and show the
// screen in a window before it runs the pair, and it releases the screen before resetting the
// store path.
constexpr int kConversations = 1000;

struct Data {
  std::vector<std::string> byTime;  // peers, newest first
  size_t hash = 0;
};
Data g_data;
// Global because a benchmark function receives nothing but its state. main resets it by hand, so
// the screen does not live on until static destruction.
std::shared_ptr<QXInteractViewController> g_screen;
std::string g_storeFile;
bool g_failed = false;

// Folds one string into a running hash. The multiplication binds before the xor, so the result
// depends on the order of the strings as well as their content.
size_t Mix(size_t h, const std::string& s) { return h * 1000003u ^ std::hash<std::string>()(s); }

bool Seed() {
  qx::store::Context* ctx = XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext();
  if (!ctx) return false;
  std::mt19937 rng(60);
  std::vector<std::pair<double, std::string>> rows;
  for (int i = 0; i < kConversations; ++i) {
    auto* d = ctx->Insert<QXDialogueItem>();
    const std::string jid = "user" + std::to_string(i) + "@localhost";
    // The fraction i * 1e-3 reaches at most 0.999, so two conversations that draw the same whole
    // second still get different times. With no ties, neither the sort below nor the id tie-break
    // in the anchor's query can affect the order.
    const double when = 1.7e9 + static_cast<double>(rng() % 50000000) + i * 1e-3;
    // Every tenth conversation gets flag 1 and a room name, so the title check in OursList meets
    // both kinds: number 20 is titled 群组20, number 21 同事21.
    d->setFlag(i % 10 == 0 ? 1 : 0);
    d->setFromJID(jid);
    d->setFromName("同事" + std::to_string(i));
    d->setRoomJID(i % 10 == 0 ? "room" + std::to_string(i) + "@conference.localhost" : "");
    d->setRoomName(i % 10 == 0 ? "群组" + std::to_string(i) : "");
    d->setLastMessage("最后一条消息 " + std::to_string(rng() % 100000));
    d->setDraft(i % 7 == 0 ? "草稿" : "");
    d->setUnread(static_cast<int>(rng() % 150));
    d->setSendTime(when);
    rows.emplace_back(when, jid);
  }
  if (!ctx->Save(nullptr)) return false;
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& r : rows) {
    g_data.byTime.push_back(r.second);
    g_data.hash = Mix(g_data.hash, r.second);
  }
  g_storeFile = ctx->Path();
  return true;
}

const char* OursList() {
  g_screen->segmentedTempPressed(0);  // drops the query; the reload builds it again
  g_screen->theTableView->layoutIfNeeded();
  qx::store::FetchedList* list = g_screen->fetchedResultsController();
  if (!list || list->Objects().size() != static_cast<size_t>(kConversations)) return "wrong row count";
  size_t h = 0;
  for (qx::store::Object* o : list->Objects()) h = Mix(h, static_cast<QXDialogueItem*>(o)->fromJID());
  if (h != g_data.hash) return "wrong order";
  std::vector<TableViewCell*> cells = g_screen->theTableView->visibleCells();
  // With no cells in view the loop below would pass without comparing a single title, so fewer
  // than five counts as a failure.
  if (cells.size() < 5) return "too few rows in view";
  for (TableViewCell* c : cells) {
    IndexPath ip = g_screen->theTableView->indexPathForCell(c);
    auto* d = static_cast<QXDialogueItem*>(list->Objects()[ip.row]);
    auto* cell = static_cast<QXInteractCell*>(c);
    const std::string want = d->flag() == 1 ? d->roomName() : d->fromName();
    if (cell->titleLabel->text() != want) return "wrong row bound";
  }
  return nullptr;
}

const char* AnchorList(sqlite3* db) {
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT * FROM \"QXDialogueItem\" t ORDER BY t.\"sendTime\" DESC, t.\"id\" ASC",
                         -1, &q, nullptr) != SQLITE_OK)
    return "prepare failed";
  int jidColumn = -1;
  for (int i = 0; i < sqlite3_column_count(q); ++i)
    if (std::string(sqlite3_column_name(q, i)) == "fromJID") jidColumn = i;
  size_t h = 0, n = 0, bytes = 0;
  while (sqlite3_step(q) == SQLITE_ROW) {
    // Asking for a column's byte length makes SQLite fetch the value. The sum is handed to
    // DoNotOptimize so the compiler cannot drop this work.
    for (int i = 0; i < sqlite3_column_count(q); ++i) bytes += sqlite3_column_bytes(q, i);
    const unsigned char* jid = sqlite3_column_text(q, jidColumn);
    // SQLite's text pointer is valid only until the next step, so it is hashed at once. A null
    // counts as an empty string.
    h = Mix(h, jid ? reinterpret_cast<const char*>(jid) : "");
    ++n;
  }
  sqlite3_finalize(q);
  benchmark::DoNotOptimize(bytes);
  // The loop also ends when a step fails, so a read that was cut short shows up here.
  if (n != static_cast<size_t>(kConversations)) return "wrong row count";
  return h == g_data.hash ? nullptr : "wrong order";
}

void BM_InteractList(benchmark::State& state) {
  for (auto _ : state)
    if (const char* e = OursList()) {
      // SkipWithError ends this benchmark but not the program, so the flag carries the failure to
      // main's exit code.
      g_failed = true;
      return state.SkipWithError(e);
    }
}

void BM_SqliteListAnchor(benchmark::State& state) {
  qx::bench::RunOnStore(state, g_storeFile, AnchorList);
}

BENCHMARK(BM_InteractList)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteListAnchor)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qx::RunLoop::Main().BindToCurrentThread();
  const std::string dir = qx::bench::NewChatRoot("qxinteractbench", false);
  if (dir.empty()) return 1;
  qx::bench::SetChatUser("bench@localhost");
  QXSettings::GetInstance()->SetXMPPManager("admin@localhost");
  if (!Seed()) {
    std::fprintf(stderr, "could not fill the chat store\n");
    return 1;
  }
  auto window = View::make<Window>();
  g_screen = ViewController::make<QXInteractViewController>();
  auto nav = std::make_shared<NavigationController>(g_screen);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  UITestDriver::settle();
  // UseRealTime appends /real_time to the registered names, so the pairs must spell it the same
  // way.
  const bool ok = qx::bench::RunWithRatios({
      {"BM_InteractList/real_time", "BM_SqliteListAnchor/real_time"},
  });
  benchmark::Shutdown();
  window->setRootViewController(nullptr);
  nav.reset();
  g_screen.reset();
  window.reset();
  Application::shared().reset();
  XMPPChatMessageCoreDataStorage::sharedInstance()->resetStorePath();
  std::string rm = "rm -rf '" + dir + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  return g_failed || !ok ? 1 : 0;
}
