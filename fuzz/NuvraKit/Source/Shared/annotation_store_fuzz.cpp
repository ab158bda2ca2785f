// The book database as the kit is lent it: a file built from the input (the current schema and
// rows of any shape, or a damaged file), opened as the application opens it, then used as a
// reader does: the book found by its path, its annotations read every way, reloaded from the
// book, added to, changed, deleted and marked saved. Promises: in a table of the kit's layout, a
// row the store says it added is there to read and delete; once marked saved, the book has
// nothing unsaved.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"
#include "NuvraKit/Source/Shared/QXKDataBase.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/olddb.h"

namespace {

const std::string& BaseScript() {
  static const std::string script =
      qx::fuzz::ReadFile(std::string(QX_SOURCE_DIR) + "/iphone/Resources/BookDatabase_v1_0.sql");
  return script;
}

bool Holds(const QXKDataBase::Objects& objects, long long id) {
  if (!objects) return false;
  for (const auto& a : objects->annObjects())
    if (a && a->nID == id) return true;
  return false;
}

// Whether the annotation table has the columns the kit's own layout gives it: a table of another
// layout takes rows its readers cannot find, so only the kit's layout is held to reading back.
bool OwnLayout(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  const bool ok = sqlite3_prepare_v2(db, "SELECT AnnID, FileID, Type, Unsaved FROM FileAnnotationsInfo LIMIT 0", -1,
                                     &st, nullptr) == SQLITE_OK;
  sqlite3_finalize(st);
  return ok;
}

void Use(sqlite3* db, QXKDataBase& store) {
  store.insertAnnotationsInfo();
  store.setFileIDbyPath(std::string("/home/u/Documents/shelf/a.epub"));
  if (store.nFileID() == -1) store.setNFileID(1);
  QXKDataBase::Objects all = store.getAllAnnotations();
  (void)store.getAnnotationsfromPageNumber(1);
  (void)store.getAnnotationsfromStartPageNumber(2);
  for (long long ep : {9LL, -1LL, 0LL}) (void)store.getAnnotationsfromRange(1, 0, ep, 0);
  (void)store.getBookmarksAnnObject();
  store.loadAnnotationsFromBook(all.get());

  auto mark = QXKCreateAnnotationObject(QXKAnnBookmark);
  auto* bookmark = static_cast<QXKAnnBookmarkObject*>(mark.get());
  bookmark->strContent = "fuzz";
  bookmark->nPageNumber = 1;
  if (store.insertAnnObject(mark.get()) && OwnLayout(db)) {
    if (!store.isAnnObjectExists(mark->nID) || !Holds(store.getBookmarksAnnObject(), mark->nID)) __builtin_trap();
    bookmark->strContent = "changed";
    store.updateAnnObject(mark.get());
    if (!store.hasUnsavedAnnotations()) __builtin_trap();
    if (store.deleteAnnObject(mark->nID) && store.isAnnObjectExists(mark->nID)) __builtin_trap();
  }
  if (store.markAnnotationsSaved() && store.hasUnsavedAnnotations()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qx::fuzz::TempDir() + "/BookDatabase_v1_0.sqlite";
  if (!qx::fuzz::BuildDatabase(path, data, size, BaseScript())) return 0;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    std::mutex lock;
    {
      QXKDataBase store(db, &lock);
      Use(db, store);
    }
  }
  sqlite3_close(db);
  qx::fuzz::Remove(path);
  qx::fuzz::Remove(path + "-journal");
  return 0;
}
