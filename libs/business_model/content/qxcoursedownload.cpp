// The download queue. An entry is written inside one savepoint, so it nests in a caller's
// transaction (the database upgrade) and a failing row leaves nothing of the entry behind.
//
// Only the main thread touches the queue. The unpacking worker gets a job with the ids and
// paths it needs and hands back a result naming those ids; the result is applied to whatever
// courseware still has them, so a course deleted meanwhile simply loses its result. A new
// unpacking starts only after the previous result came back, and its worker is joined first.
#include "libs/business_model/content/qxcoursedownload.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "libs/business_model/content/qxcoursedownload_iph.h"
#include "libs/business_model/qxcontenttables.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxmutex.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/runloop.h"

namespace {

QXMutex g_createLock;
QXCourseDownload* g_courseDownload = nullptr;

// Columns after the record's in the two joins.
constexpr int kStatus = qxcontent::kRecordColumns;  // course status / courseware mark
// These offsets must follow the order of the extra columns passed to Join. The courseware join
// appends mark, decompressed, entry file, local file and id (0 to 4); the course join appends just
// status and id, so the id is at 1 there, the same number kDecompressed has in the other join.
constexpr int kDecompressed = kStatus + 1, kEntryFile = kStatus + 2, kLocalFile = kStatus + 3;
constexpr int kClassSubId = kStatus + 1, kWareSubId = kStatus + 4;

// Owns one statement for one scope. Finalizing null does nothing, so a failed Prepare needs no
// cleanup. Prepare is meant to be called once per object, as a second call would overwrite the
// pointer without finalizing the first statement.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() { sqlite3_finalize(s); }
  bool Prepare(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) return true;
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "prepare %s failed.error:%s", sql.c_str(), sqlite3_errmsg(db));
    return false;
  }
  // For statements that return no rows: a result row would count as a failure here.
  bool Done(sqlite3* db) {
    if (sqlite3_step(s) == SQLITE_DONE) return true;
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sqlite3_sql(s), sqlite3_errmsg(db));
    return false;
  }
};

// NULL leaves dst as it was, so the caller's default or an earlier value survives.
void ReadColumnText(sqlite3_stmt* s, int col, char* dst, size_t size) {
  if (sqlite3_column_type(s, col) == SQLITE_NULL) return;
  qxcontent::CopyText(dst, size, reinterpret_cast<const char*>(sqlite3_column_text(s, col)));
}

// A record whose "courseAll" row is gone keeps the id of its download row.
void KeepId(sqlite3_stmt* s, int col, TBrowserItem& item) {
  if (item.id[0] == '\0') ReadColumnText(s, col, item.id, sizeof item.id);
}

// The extra columns land right behind the record's, from index kRecordColumns on. The LEFT JOIN
// keeps download rows whose record is missing, and sub._id gives the order of the queue.
std::string Join(const char* sub, const std::string& extra, const char* where) {
  return "SELECT " + qxcontent::RecordColumns("main") + ", " + extra + " FROM " +
         QXDBHelper::Quoted(sub) + " AS sub LEFT JOIN " + QXDBHelper::Quoted("courseAll") +
         " AS main ON sub.id = main.id " + where + " ORDER BY sub._id";
}

// Coursewares are handed out as copies: write one back in place.
void ReplaceCourseware(QXCourseInfo& entry, int index, const TCoursewareItem& ware) {
  // Rebuilds the list in the same order, so indexes such as m_nCurrentWare stay valid: replacing
  // index 1 of A, B, C gives A, B', C. An index outside the list changes nothing.
  std::vector<TCoursewareItem> wares;
  for (int i = 0; i < entry.CoursewareCount(); ++i) {
    TCoursewareItem w;
    entry.GetCourseware(i, w);
    wares.push_back(i == index ? ware : w);
  }
  entry.ClearCoursewares();
  for (const TCoursewareItem& w : wares) entry.AddCourseware(w);
}

}  // namespace

QXCourseDownload* QXCourseDownload::GetInstance() {
  if (!g_courseDownload) {
    QXAutoLock lock(g_createLock);
    if (!g_courseDownload) g_courseDownload = new QXCourseDownload();
  }
  return g_courseDownload;
}

class QXCourseDownload::Transfer final : public QXDownloader {
 public:
  using QXDownloader::QXDownloader;
};

QXCourseDownload::QXCourseDownload() : m_downloader(new Transfer(this)) {
  SetTableName(kClassTable);
  SetPaging(0);
  m_downloader->SetProgress(1);
}

// The order matters. Clearing m_running tells the worker to hand over no result, the bridge is
// detached, and then the thread is joined: destroying a joinable std::thread ends the process, and
// the worker still holds raw pointers to m_running and the bridge.
QXCourseDownload::~QXCourseDownload() {
  m_running = false;
  if (m_bridge) m_bridge->Detach();
  if (m_unpacker.joinable()) m_unpacker.join();
  m_downloader.reset();
  if (g_courseDownload == this) g_courseDownload = nullptr;
}

bool QXCourseDownload::DoCreate(sqlite3* db) {
  return db && qxcontent::CreateDownloadTables(db);
}

// The running transfer is forgotten only once the tables are there, so a failure before that
// leaves the present queue and its download alone.
bool QXCourseDownload::LoadFromFile() {
  sqlite3* db = CheckTable();
  if (!db) return false;
  if (!DoCreate(db) || !qxcontent::CreateCourseAll(db, true)) return false;
  ForgetTransfer();
  return DoGetCacheItems(db);
}

// Empties the queue in memory and deletes no rows; a later LoadFromFile brings the entries back.
void QXCourseDownload::DoClear() {
  ForgetTransfer();
  QXAutoLock lock(m_lock);
  m_items.clear();
}

void QXCourseDownload::ForgetTransfer() {
  // A reload replaces the queue: what was running belongs to the old one.
  if (m_downloader) {
    m_downloader->Cancel();
    m_downloader->SetStatusCompleded();
  }
  m_nCurrent = m_nCurrentWare = -1;
  ++m_nSerial;  // an unpacking result still on its way no longer counts
  // Lets the new queue start at once, although the old worker may still be running;
  // UnzipCourseware joins it before launching another.
  m_bUnpacking = false;
}

// Stores the course row, the course record and then each courseware, stopping at the first
// failure. The entry itself is not changed.
bool QXCourseDownload::DoPutItem(TiXmlElement* element, sqlite3* db, QXCourseInfo& entry) {
  (void)element;
  if (!db || !qxcontent::CreateCourseAll(db, true)) return false;
  if (!QXDBHelper::Exec(db, "SAVEPOINT qx_download_put;")) return false;
  const TClassItem& course = entry.ClassItem();
  bool ok;
  {
    Stmt put;
    ok = put.Prepare(db, "REPLACE INTO " + QXDBHelper::Quoted(kClassTable) + "(id,status) VALUES (?,?)");
    if (ok) {
      sqlite3_bind_text(put.s, 1, course.id, -1, SQLITE_STATIC);
      sqlite3_bind_int(put.s, 2, entry.Status());
      ok = put.Done(db);
    }
  }
  // The block above has ended, so its statement is finalized before the savepoint is rolled back
  // or released.
  ok = ok && qxcontent::SaveRecord(db, course);
  for (int i = 0; ok && i < entry.CoursewareCount(); ++i) {
    TCoursewareItem ware;
    entry.GetCourseware(i, ware);
    // ReadCoursewares finds the rows by setid, so each copy gets the id of the course it is stored
    // under, whatever it carried before.
    qxcontent::CopyText(ware.setid, sizeof ware.setid, course.id);
    ok = PutCourseware(db, ware);
  }
  if (!ok) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "download of %s not stored", course.id);
    QXDBHelper::Exec(db, "ROLLBACK TO qx_download_put;");
  }
  // Needed after a rollback as well, since ROLLBACK TO leaves the savepoint open.
  QXDBHelper::Exec(db, "RELEASE qx_download_put;");
  return ok;
}

// Writes two rows without a savepoint of its own; DoPutItem, which calls it, provides the one that
// undoes both.
bool QXCourseDownload::PutCourseware(sqlite3* db, const TCoursewareItem& ware) {
  Stmt put;
  if (!put.Prepare(db, "REPLACE INTO " + QXDBHelper::Quoted(kCoursewareTable) +
                           "(id,checkstatus,setid,decompressed,entryfilepath,localfilepath) "
                           "VALUES (?,?,?,?,?,?)"))
    return false;
  sqlite3_bind_text(put.s, 1, ware.id, -1, SQLITE_STATIC);
  sqlite3_bind_int(put.s, 2, ware.checkstatus);
  sqlite3_bind_text(put.s, 3, ware.setid, -1, SQLITE_STATIC);
  sqlite3_bind_int(put.s, 4, ware.decompressed);
  sqlite3_bind_text(put.s, 5, ware.entryfilepath, -1, SQLITE_STATIC);
  sqlite3_bind_text(put.s, 6, ware.localfilepath, -1, SQLITE_STATIC);
  return put.Done(db) && qxcontent::SaveRecord(db, ware);
}

// Builds the queue aside and swaps it in when every row has been read, so a failure halfway leaves
// m_items as it was. An empty table is a success and gives an empty queue.
bool QXCourseDownload::DoGetCacheItems(sqlite3* db) {
  Stmt rows;
  if (!rows.Prepare(db, Join(kClassTable, "sub.status, sub.id", ""))) return false;
  QXList<QXCourseInfo> queue;
  int rc;
  while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
    QXCourseInfo entry;
    TClassItem course;
    course.fetchItem(rows.s);
    // Has to come before ReadCoursewares, which selects by the id of the course.
    KeepId(rows.s, kClassSubId, course);
    entry = course;
    entry.SetStatus(sqlite3_column_int(rows.s, kStatus));
    if (!ReadCoursewares(db, entry)) return false;
    // Stored complete by a version that let a failed package pass.
    if (entry.Status() == COURSE_DONE && !AllComplete(entry)) entry.SetStatus(COURSE_FAILED);
    queue.append(entry);
  }
  if (rc != SQLITE_DONE) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sqlite3_sql(rows.s),
          sqlite3_errmsg(db));
    return false;
  }
  QXAutoLock lock(m_lock);
  m_items = queue;
  m_nTotal = queue.size();
  return true;
}

// Runs while the course query of DoGetCacheItems is still open; each has its own statement on the
// same connection. False means the list may be incomplete, and the caller then drops the whole
// queue it was building.
bool QXCourseDownload::ReadCoursewares(sqlite3* db, QXCourseInfo& entry) {
  Stmt rows;
  if (!rows.Prepare(db, Join(kCoursewareTable,
                             "sub.checkstatus, sub.decompressed, sub.entryfilepath, "
                             "sub.localfilepath, sub.id",
                             "WHERE sub.setid = ?")))
    return false;
  sqlite3_bind_text(rows.s, 1, entry.ClassItem().id, -1, SQLITE_STATIC);
  entry.ClearCoursewares();
  int rc;
  while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
    TCoursewareItem ware;
    ware.fetchItem(rows.s);
    KeepId(rows.s, kWareSubId, ware);
    // The download row has the last word on mark, unpacked state and paths, so these are read
    // after fetchItem.
    ware.checkstatus = sqlite3_column_int(rows.s, kStatus);
    ware.decompressed = sqlite3_column_int(rows.s, kDecompressed) != 0;
    ReadColumnText(rows.s, kEntryFile, ware.entryfilepath, sizeof ware.entryfilepath);
    ReadColumnText(rows.s, kLocalFile, ware.localfilepath, sizeof ware.localfilepath);
    entry.AddCourseware(ware);
  }
  if (rc == SQLITE_DONE) return true;
  QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "sqlite3_step %s failed.error:%s", sqlite3_sql(rows.s),
        sqlite3_errmsg(db));
  return false;
}

// ---- The queue ----

bool QXCourseDownload::Busy() const {
  // A transfer that failed or was cancelled is not busy, which is what lets Start take it up
  // again.
  return m_bUnpacking || m_downloader->GetStatus() == QXDownloader::STATUS_DOWNLOADING;
}

// Finds the first courseware from index from on that still needs work: chosen but not fetched, or
// fetched but not unpacked. With unchosen, downloaded and unpacked, chosen, a search from 0 gives
// 2. A negative from counts as 0, and -1 means nothing is left.
int QXCourseDownload::NextToFetch(QXCourseInfo& entry, int from) {
  for (int j = from < 0 ? 0 : from; j < entry.CoursewareCount(); ++j) {
    TCoursewareItem w;
    entry.GetCourseware(j, w);
    if (w.checkstatus == MARK_CHOSEN || (w.checkstatus == MARK_DOWNLOADED && !w.decompressed)) return j;
  }
  return -1;
}

// Unchosen coursewares are passed over, so a course with none chosen counts as complete.
bool QXCourseDownload::AllComplete(QXCourseInfo& entry) {
  for (int j = 0; j < entry.CoursewareCount(); ++j) {
    TCoursewareItem w;
    entry.GetCourseware(j, w);
    if (w.checkstatus != MARK_UNCHOSEN && (w.checkstatus != MARK_DOWNLOADED || !w.decompressed)) return false;
  }
  return true;
}

// Returns the position of the course in the queue, not whether its download began. A course
// already queued with the same coursewares keeps its place.
int QXCourseDownload::Append(const QXCourseInfo& course) {
  int found = -1;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size() && found < 0; ++i)
      if (m_items.at(i) == course) found = i;
  }
  if (found < 0) {
    QXCourseInfo copy(course);
    if (sqlite3* db = CheckTable(kClassTable)) DoPutItem(nullptr, db, copy);  // logged when it fails
    int index;
    {
      QXAutoLock lock(m_lock);
      m_items.append(copy);
      index = m_items.size() - 1;
    }
    // Called after the lock is released and the entry is in the list, because Start reads it from
    // there by index.
    Start(index);
    return index;
  }
  QXCourseInfo queued;
  GetItem(found, queued);
  for (int i = 0; i < course.CoursewareCount(); ++i) {
    TCoursewareItem w;
    course.GetCourseware(i, w);
    bool known = false;
    for (int j = 0; j < queued.CoursewareCount() && !known; ++j) {
      TCoursewareItem q;
      queued.GetCourseware(j, q);
      known = std::strcmp(q.id, w.id) == 0;
    }
    if (!known) {  // new coursewares: the course goes to the end of the queue with them
      // Delete takes the matching entry out, so the repeated call adds the course as new. In a
      // queue X, Y, appending X with a new courseware gives Y, X and returns 1.
      Delete(found);
      return Append(course);
    }
  }
  return found;
}

// True also when other work is running and this course merely waits; StartFrom gets to it later.
// False means a bad index or nothing left to fetch. The search begins at the first courseware, so
// ones that failed earlier are tried again.
bool QXCourseDownload::Start(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  if (Busy()) return true;  // waits its turn
  m_nCurrentWare = -1;
  int ware = NextToFetch(m_items[index], 0);
  if (ware < 0) return false;
  Fetch(index, ware);
  return true;
}

void QXCourseDownload::Fetch(int course, int ware) {
  // Set before the transfer starts: OnDownload carries no course or courseware and relies on these
  // two indexes to know what has arrived.
  m_nCurrent = course;
  m_nCurrentWare = ware;
  TCoursewareItem w;
  m_items[course].GetCourseware(ware, w);
  if (w.checkstatus == MARK_CHOSEN) {
    // A partial file of the same address is continued from where it stopped.
    m_downloader->Download(QXString(QXGlobal::UrlWithSessionId(w.downloadurl).c_str()), QXString());
    return;
  }
  // Set before the worker starts, because GoOnDownload drops a result that arrives while this is
  // false.
  m_bUnpacking = true;  // downloaded before, never unpacked
  UnzipCourseware(course, ware);
}

// Starts the first course from this position on that has work left. It does not wrap round to
// earlier courses, and when none qualifies no course is current. Callers may pass m_nCurrent
// itself: from is a copy, taken before the reset.
void QXCourseDownload::StartFrom(int from) {
  m_nCurrent = m_nCurrentWare = -1;
  for (int i = from < 0 ? 0 : from; i < GetItemCount(); ++i)
    if (Start(i)) return;
}

// Ends the transfer, not an unpacking. The course stays current, so Status reports it as stopped
// once nothing is busy.
void QXCourseDownload::Stop() { m_downloader->Cancel(); }

// Removes the rows first, then the entry, then corrects the position of the current course. The
// entry is copied up front because its id is needed while the original is being taken out.
void QXCourseDownload::Delete(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  QXCourseInfo entry;
  GetItem(index, entry);
  DeleteRows(entry.ClassItem().id);
  const bool current = index == m_nCurrent;
  if (current) {
    Stop();
    m_downloader->SetStatusCompleded();  // nothing of this course is resumed
  }
  {
    QXAutoLock lock(m_lock);
    m_items.removeAt(index);
  }
  // Entries behind the removed one move up: with course 3 current, deleting 1 makes it 2. When the
  // current course itself goes, the index stays and now refers to its successor.
  if (m_nCurrent >= 0 && index < m_nCurrent) --m_nCurrent;
  // While its package is unpacked the result comes back first; it is dropped, then the queue
  // goes on from here.
  if (current && !m_bUnpacking) StartFrom(index);
}

void QXCourseDownload::OnProgress(unsigned int percent) {
  if (m_pListener) m_pListener->OnUpdateDataProgress(m_pUserData, static_cast<int>(percent));
}

// Called when a transfer ends. A good file goes straight on to unpacking, and the listener hears
// of it from GoOnDownload; a failed one is reported here and the queue does not move on by itself.
void QXCourseDownload::OnDownload(unsigned int code, QXDownloader* downloader) {
  (void)downloader;
  if (m_nCurrent < 0 || m_nCurrent >= GetItemCount() || m_nCurrentWare < 0) return;
  if (code != 0) {
    // The course stays current and shows as stopped; Start continues the partial file.
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "download of courseware failed: %u", code);
    Notify(RESULT_FAILED);
    return;
  }
  QXCourseInfo& entry = m_items[m_nCurrent];
  // The first file to arrive takes the course from status 0 to 1; later ones skip the write.
  if (entry.Status() == 0) {
    entry.SetStatus(1);
    DoUpdate(entry);
  }
  // Changes the entry in memory; the row follows in UnzipCourseware, which reads this mark back
  // and stores it.
  entry.SetCoursewareFlag(m_nCurrentWare, MARK_DOWNLOADED);
  m_bUnpacking = true;
  UnzipCourseware(m_nCurrent, m_nCurrentWare);  // stores the courseware with its file name
}

// Records the file name, then hands the package to a worker thread. Callers set m_bUnpacking
// first, and the result returns through GoOnDownload.
void QXCourseDownload::UnzipCourseware(int course, int courseware) {
  if (course < 0 || course >= GetItemCount()) return;
  QXCourseInfo& entry = m_items[course];
  TCoursewareItem w;
  if (!entry.GetCourseware(courseware, w)) return;
  // The downloader's own name for the address, so the file it wrote is the one unpacked.
  const std::string file = QXDownloader::Url2DownFileName(QXString(w.downloadurl)).Utf8();
  // Keeps the bare name, since readers put the download folder in front of it: "a/b/c.zip" is
  // stored as "c.zip". Without a slash, rfind gives npos, adding 1 wraps to 0, and the whole
  // string is kept.
  qxcontent::CopyText(w.localfilepath, sizeof w.localfilepath, file.substr(file.rfind('/') + 1).c_str());
  ReplaceCourseware(entry, courseware, w);
  UpdateCourseware(w);

  QXUnpackJob job;
  // GoOnDownload accepts just the latest number. If this job is 4 and a reload raises the counter
  // to 5, result 4 is dropped.
  job.serial = ++m_nSerial;
  // The job holds its own copies of ids and paths, so the worker reads nothing of the queue while
  // the main thread changes it.
  job.courseId = entry.ClassItem().id;
  job.coursewareId = w.id;
  job.package = file;
  job.destination = UnpackDir(w.id);
  job.maxBytes = m_maxBytes;
  job.maxEntries = m_maxEntries;
  // The previous worker has already handed its result over; it only has to end.
  if (m_unpacker.joinable()) m_unpacker.join();
  // Replaced only after the join above, because the previous worker used the old bridge through a
  // raw pointer.
  m_bridge.reset(new QXCourseDownload_Iph(this));
  QXCourseDownload_Iph* bridge = m_bridge.get();
  std::unique_ptr<qx::ExternalWork> work(new qx::ExternalWork());
  std::atomic<bool>* running = &m_running;
  // The lambda is mutable so that it can reset work, which it owns and lets go of only after the
  // result has been handed over. The raw pointers stay valid because the destructor joins this
  // thread before the members are destroyed.
  m_unpacker = std::thread([job, bridge, running, work = std::move(work)]() mutable {
    QXUnpackResult result = QXUnpackPackage(job, *running);
    // Checked again after unpacking, since the queue may have begun to shut down in the meantime.
    if (running->load()) bridge->GoOnDownload_iph(std::move(result));
    work.reset();
  });
}

// Takes the worker's result, stores the new state of the courseware and keeps the queue moving.
// Course and courseware are looked up by id, as deletions may have shifted their positions since
// the job began.
void QXCourseDownload::GoOnDownload(const QXUnpackResult& result) {
  if (!m_bUnpacking || result.serial != m_nSerial) return;  // from a queue since replaced
  m_bUnpacking = false;
  int course = -1, ware = -1;
  bool failed = false;
  {
    QXAutoLock lock(m_lock);
    for (int i = 0; i < m_items.size() && course < 0; ++i)
      if (result.courseId == m_items.at(i).ClassItem().id) course = i;
  }
  if (course >= 0) {
    QXCourseInfo& entry = m_items[course];
    TCoursewareItem w;
    for (int j = 0; j < entry.CoursewareCount() && ware < 0; ++j)
      if (entry.GetCourseware(j, w) && result.coursewareId == w.id) ware = j;
    // The search stops at the match, so w still holds that courseware here.
    if (ware >= 0) {
      // A media file has nothing to unpack ("not a zip" is its usual answer): it only needs
      // its bytes. A package that did not unpack keeps decompressed 0; when the file itself
      // is at fault it is chosen again, so Start fetches it anew rather than unpacking the
      // same bytes; when the writing failed, Start unpacks it again.
      const bool media = w.decompressed;
      if (result.Complete()) {
        w.decompressed = true;
        qxcontent::CopyText(w.entryfilepath, sizeof w.entryfilepath, result.entryfilepath.c_str());
      } else if (media) {
        struct stat st;
        const std::string path = QXPath(QXPath::PATH_DOWNLOAD).String().Utf8() + w.localfilepath;
        // A media file is usable when its name is known, the file exists and it is not empty.
        failed = !w.localfilepath[0] || stat(path.c_str(), &st) != 0 || st.st_size == 0;
      } else {
        failed = true;
      }
      // A courseware left as downloaded but not unpacked goes to the unpacker on the next Fetch;
      // one set back to chosen goes to the downloader. That is how the two kinds of failure take
      // different paths later.
      if (failed && (media || (result.code != UNPACK_WRITE_FAILED && result.code != UNPACK_STOPPED)))
        w.checkstatus = MARK_CHOSEN;
      if (failed)
        QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "courseware %s not usable: unpack %d", w.id, result.code);
      ReplaceCourseware(entry, ware, w);
      UpdateCourseware(w);
      // A package fetched earlier comes here from Fetch without passing OnDownload, so the step
      // from 0 to 1 is made here too.
      if (entry.Status() == 0) {
        entry.SetStatus(1);
        DoUpdate(entry);
      }
    }
  }
  if (course < 0 || ware < 0 || course != m_nCurrent) {
    // Deleted while it was unpacked: go on with what now stands in its place.
    StartFrom(m_nCurrent);
  } else {
    MoveOn();
  }
  // Sent after the queue has moved on, so a listener that asks for Status sees the next course or
  // courseware already current.
  Notify(failed ? RESULT_FAILED : 1);
}

// Looks behind the current courseware only, so one that just failed is not retried in an endless
// round: after index 1 fails, the search goes on at 2. The failure still counts at the end, where
// AllComplete checks the whole course and the status becomes COURSE_FAILED.
void QXCourseDownload::MoveOn() {
  QXCourseInfo& entry = m_items[m_nCurrent];
  int next = NextToFetch(entry, m_nCurrentWare + 1);
  if (next >= 0) {
    Fetch(m_nCurrent, next);
    return;
  }
  entry.SetStatus(AllComplete(entry) ? COURSE_DONE : COURSE_FAILED);
  DoUpdate(entry);
  StartFrom(m_nCurrent + 1);
}

void QXCourseDownload::Notify(int result) {
  if (m_pListener) m_pListener->OnUpdateDataFinish(m_pUserData, result);
}

// Copied into each job as it is made, so an unpacking already running keeps its old limits.
void QXCourseDownload::SetUnpackLimits(uint64_t maxBytes, int maxEntries) {
  m_maxBytes = maxBytes;
  m_maxEntries = maxEntries;
}

// Waits for the thread to end; applying its result is still left to GoOnDownload.
void QXCourseDownload::JoinUnpacking() {
  if (m_unpacker.joinable()) m_unpacker.join();
}

// An id that yields no folder name gives an empty path, not the courseware folder itself.
std::string QXCourseDownload::UnpackDir(const char* coursewareId) {
  std::string name = QXGlobal::FolderName(coursewareId ? coursewareId : "");
  if (name.empty()) return std::string();
  return QXPath(QXPath::PATH_COURSEWARE).String().Utf8() + name + "/";
}

// ---- What the screens read ----

void QXCourseDownload::CheckCourseware(int course, int courseware) {
  if (course < 0 || course >= GetItemCount()) return;
  QXCourseInfo& entry = m_items[course];
  TCoursewareItem w;
  // Only an unchosen courseware can be chosen, so one already downloaded keeps its mark. No
  // transfer is started here.
  if (!entry.GetCourseware(courseware, w) || w.checkstatus != MARK_UNCHOSEN) return;
  entry.SetCoursewareFlag(courseware, MARK_CHOSEN);
  // w is a copy: the entry got its mark on the line above, and this one is for the row.
  w.checkstatus = MARK_CHOSEN;
  UpdateCourseware(w);
}

void QXCourseDownload::UnCheckCourseware(int course, int courseware) {
  if (course < 0 || course >= GetItemCount()) return;
  QXCourseInfo& entry = m_items[course];
  TCoursewareItem w;
  // Just the chosen mark can be taken back; a downloaded courseware stays as it is.
  if (!entry.GetCourseware(courseware, w) || w.checkstatus != MARK_CHOSEN) return;
  entry.SetCoursewareFlag(courseware, MARK_UNCHOSEN);
  w.checkstatus = MARK_UNCHOSEN;
  UpdateCourseware(w);
}

// A finished course is complete wherever it stands. Of the others, just the current one can be
// running; the rest are waiting, or stopped when they ended as COURSE_FAILED.
int QXCourseDownload::Status(int index) {
  if (index < 0 || index >= GetItemCount()) return STATUS_NONE;
  if (m_items[index].Status() == COURSE_DONE) return STATUS_COMPLETE;
  if (index != m_nCurrent) return m_items[index].Status() == COURSE_FAILED ? STATUS_STOPPED : STATUS_WAITING;
  return Busy() ? STATUS_RUNNING : STATUS_STOPPED;
}

// Downloaded alone is not enough: a package must have been unpacked as well.
bool QXCourseDownload::isComplete(int course, int courseware) {
  if (course < 0 || course >= GetItemCount()) return false;
  TCoursewareItem w;
  if (!m_items[course].GetCourseware(courseware, w)) return false;
  return w.checkstatus == MARK_DOWNLOADED && w.decompressed;
}

// Returns a buffer of this object that the next call overwrites, so callers must copy a text they
// want to keep. An index outside the queue gives an empty text.
const char* QXCourseDownload::GetStatusText(int course, int courseware) {
  m_statusText[0] = '\0';
  if (course < 0 || course >= GetItemCount()) return m_statusText;
  TCoursewareItem w;
  m_items[course].GetCourseware(courseware, w);
  if (w.checkstatus == MARK_DOWNLOADED) {
    struct stat st;
    std::string path = QXPath(QXPath::PATH_DOWNLOAD).String().Utf8() + w.localfilepath;
    // A file that is missing or has no stored name counts as 0 bytes.
    long long size = w.localfilepath[0] && stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    // Whole kilobytes, rounded down: 1536 bytes show as "1KB".
    std::snprintf(m_statusText, sizeof m_statusText, "%lldKB", size / 1024);
  } else if (course == m_nCurrent && courseware == m_nCurrentWare) {
    // The shift by 10 divides by 1024: 2048000 bytes received show as 2000KB, and a rate of 51200
    // as 50.00kb/s. In a state other than downloading or failed the text stays empty.
    QXDownloadInfo info = m_downloader->GetCurrentInfo();
    const int state = m_downloader->GetStatus();
    if (state == QXDownloader::STATUS_DOWNLOADING)
      std::snprintf(m_statusText, sizeof m_statusText, "%lldKB/%lldKB %.2fkb/s", info.received >> 10,
                    info.totalSize >> 10, info.lastRate / 1024.0);
    else if (state == QXDownloader::STATUS_FAILED)
      std::snprintf(m_statusText, sizeof m_statusText, "%lldKB/%lldKB", info.received >> 10, info.totalSize >> 10);
  } else {
    std::snprintf(m_statusText, sizeof m_statusText, " ");
  }
  return m_statusText;
}

// The row holds the bare file name, so the download folder is put in front. The path is returned
// without checking that the file exists; an empty string means no id, no row or no name yet.
std::string QXCourseDownload::GetLocalFilePath(const char* id) {
  if (!id || !*id) return std::string();
  sqlite3* db = CheckTable(kClassTable);
  if (!db) return std::string();
  Stmt q;
  if (!q.Prepare(db, "SELECT localfilepath FROM " + QXDBHelper::Quoted(kCoursewareTable) + " WHERE id = ?"))
    return std::string();
  sqlite3_bind_text(q.s, 1, id, -1, SQLITE_STATIC);
  if (sqlite3_step(q.s) != SQLITE_ROW) return std::string();
  const unsigned char* name = sqlite3_column_text(q.s, 0);
  if (!name || !*name) return std::string();
  return QXPath(QXPath::PATH_DOWNLOAD).String().Utf8() + reinterpret_cast<const char*>(name);
}

// The first queued course that has the courseware decides, even if a later one has it too.
// Downloaded does not mean unpacked here; isComplete tests both.
bool QXCourseDownload::IsDonwloaded(const TCoursewareItem& item) {
  for (int i = 0; i < GetItemCount(); ++i) {
    int j = m_items[i].HaveCourseware(item);
    if (j >= 0) return m_items[i].GetCoursewareFlag(j) == MARK_DOWNLOADED;
  }
  return false;
}

// ---- Rows ----

bool QXCourseDownload::DoUpdate(const QXCourseInfo& entry) {
  // Writes the status alone. An UPDATE that matches no row still ends in SQLITE_DONE, so true does
  // not prove that the course was stored.
  sqlite3* db = CheckTable(kClassTable);
  Stmt up;
  if (!db || !up.Prepare(db, "UPDATE " + QXDBHelper::Quoted(kClassTable) + " SET status=? WHERE id=?")) return false;
  sqlite3_bind_int(up.s, 1, entry.Status());
  sqlite3_bind_text(up.s, 2, entry.ClassItem().id, -1, SQLITE_STATIC);
  return up.Done(db);
}

// Touches the download row and not the "courseAll" record. As in DoUpdate, an id without a row
// still gives true.
bool QXCourseDownload::UpdateCourseware(const TCoursewareItem& w) {
  sqlite3* db = CheckTable(kClassTable);
  Stmt up;
  if (!db || !up.Prepare(db, "UPDATE " + QXDBHelper::Quoted(kCoursewareTable) +
                                 " SET checkstatus=?, decompressed=?, entryfilepath=?, localfilepath=? WHERE id=?"))
    return false;
  sqlite3_bind_int(up.s, 1, w.checkstatus);
  sqlite3_bind_int(up.s, 2, w.decompressed ? 1 : 0);
  sqlite3_bind_text(up.s, 3, w.entryfilepath, -1, SQLITE_STATIC);
  sqlite3_bind_text(up.s, 4, w.localfilepath, -1, SQLITE_STATIC);
  sqlite3_bind_text(up.s, 5, w.id, -1, SQLITE_STATIC);
  return up.Done(db);
}

// Removes the course row, then its coursewares by setid; if the first delete fails, the second is
// not tried. Their records in "courseAll" are kept.
bool QXCourseDownload::DeleteRows(const char* courseId) {
  sqlite3* db = CheckTable(kClassTable);
  if (!db) return false;
  Stmt course, wares;
  if (!course.Prepare(db, "DELETE FROM " + QXDBHelper::Quoted(kClassTable) + " WHERE id = ?")) return false;
  sqlite3_bind_text(course.s, 1, courseId, -1, SQLITE_STATIC);
  if (!course.Done(db)) return false;
  if (!wares.Prepare(db, "DELETE FROM " + QXDBHelper::Quoted(kCoursewareTable) + " WHERE setid = ?")) return false;
  sqlite3_bind_text(wares.s, 1, courseId, -1, SQLITE_STATIC);
  return wares.Done(db);
}
