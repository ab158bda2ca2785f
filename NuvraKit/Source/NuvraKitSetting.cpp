// The pair is replaced under a mutex of its own, never under the database lock it hands out,
// so a kit thread in the middle of a statement never blocks the application giving a new pair.
#include "NuvraKit/Source/NuvraKitSetting.h"

namespace {

std::mutex g_pairMutex;
NuvraKitSetting::Shared g_pair;

}  // namespace

void NuvraKitSetting::setDataBase(sqlite3* database, std::mutex* lock) {
  std::lock_guard<std::mutex> g(g_pairMutex);
  g_pair.database = database;
  g_pair.lock = lock;
}

NuvraKitSetting::Shared NuvraKitSetting::dataBase() {
  std::lock_guard<std::mutex> g(g_pairMutex);
  return g_pair;
}
