// The downloaded file of a courseware as the download queue stored it: the least lookup the
// player needs until the download manager answers it itself.
#include <sqlite3.h>

#include "libs/business_model/qxdbhelper.h"
#include "libs/player/qxplayerutility.h"
#include "libs/tools/qxpath.h"

namespace {
constexpr int kDownloaded = 2;  // the courseware's download flag once its file is complete
}

std::string PlayerStoredLocalFile(const char* coursewareId) {
  if (!coursewareId || !*coursewareId) return "";
  QXDBHelper* helper = QXDBHelper::GetInstance(1);
  sqlite3* db = helper ? helper->GetConnection() : nullptr;
  if (!db || !QXDBHelper::TableExists(db, "download_courseware")) return "";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT localfilepath FROM download_courseware WHERE id = ? AND checkstatus = ?",
                         -1, &stmt, nullptr) != SQLITE_OK)
    return "";
  sqlite3_bind_text(stmt, 1, coursewareId, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt, 2, kDownloaded);
  std::string stored;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) stored = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  if (stored.empty()) return "";
  return QXPath(QXPath::PATH_DOWNLOAD).String().Utf8() + stored;
}
