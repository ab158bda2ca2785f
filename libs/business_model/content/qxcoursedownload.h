// QXCourseDownload: the process-wide queue of course downloads, kept in "download_class"
// (course id and status) and "download_courseware" (each courseware's mark and files), with
// the records themselves in "courseAll". One courseware is fetched at a time; each finished
// file is unpacked on a worker and the queue goes on when the result is back.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/content/qxcourseunpack.h"
#include "libs/business_model/qxhandler.h"
#include "libs/network/qxdownloader.h"

class QXCourseDownload_Iph;
namespace qx { class ExternalWork; }

/// Main thread. Never deleted while the process runs. The listener (SetListener) receives
/// the downloader's percentages, OnUpdateDataFinish(userData, 1) after each courseware is
/// done, and RESULT_FAILED when a transfer fails (the course then stops) or a downloaded
/// file proves unusable (chosen again, the queue goes on). A course whose last courseware
/// ends with one of them unusable is failed, not complete, and shows as stopped.
///
///   idle --Append/Start--> downloading --OnDownload(0)--> unpacking --GoOnDownload--> next
///     ^                      |  Stop / failed transfer: stopped (Start resumes)        |
///     +--------------------- last courseware of the last course ----------------------+
class QXCourseDownload : public IMNotifyDownload, public QXHandler<QXCourseInfo> {
 public:
  static constexpr const char* kClassTable = "download_class";
  static constexpr const char* kCoursewareTable = "download_courseware";

  /// Course status as Status reports it.
  enum { STATUS_NONE = -1, STATUS_RUNNING = 1, STATUS_STOPPED = 2, STATUS_COMPLETE = 3, STATUS_WAITING = 4 };
  /// Download marks of a courseware.
  enum { MARK_UNCHOSEN = 0, MARK_CHOSEN = 1, MARK_DOWNLOADED = 2 };
  /// The course status stored in "download_class": failed means every chosen courseware was
  /// tried and one of them is not complete; Start fetches those again.
  enum { COURSE_QUEUED = 0, COURSE_BEGUN = 1, COURSE_DONE = 2, COURSE_FAILED = 3 };

  /// Created on first use (under a lock); never deleted by callers.
  static QXCourseDownload* GetInstance();
  ~QXCourseDownload() override;

  /// Replaces the queue with the one stored for the signed-in user, creating the tables when
  /// missing. Nothing starts. False when there is no user database or the tables cannot be read.
  bool LoadFromFile();

  /// Queues a course (stored at once) and starts it unless another one is under way; a course
  /// already queued moves to the end only when it brings coursewares the queue lacks.
  /// Answers its index.
  int Append(const QXCourseInfo& course);
  /// Starts or resumes course index; true also when it must wait for the one under way.
  bool Start(int index);
  /// Stops the running transfer; its partial file stays for Start to resume.
  void Stop();
  /// Removes a course from the queue and its tables; its files stay on disk.
  void Delete(int index);
  void CheckCourseware(int course, int courseware);
  void UnCheckCourseware(int course, int courseware);
  /// STATUS_*; see the enum. A failed course that is not the current one shows as stopped.
  int Status(int index);
  int GetCurrent() const { return m_nCurrent; }
  /// Downloaded and, for a package, unpacked with its entry page.
  bool isComplete(int course, int courseware);
  /// "<n>KB" when downloaded, "<got>KB/<total>KB[ <rate>kb/s]" for the current one, " " for
  /// others, "" outside the queue. Valid until the next call.
  const char* GetStatusText(int course, int courseware);
  /// The full path of the downloaded file of courseware id; empty when there is none.
  std::string GetLocalFilePath(const char* id);
  bool IsDonwloaded(const TCoursewareItem& item);
  /// The folder a courseware's package is unpacked into (under "download/courseware/").
  static std::string UnpackDir(const char* coursewareId);

  /// Main thread, from the bridge: applies an unpacking's result to the courseware it names
  /// (dropped when that course left the queue meanwhile) and moves the queue on.
  void GoOnDownload(const QXUnpackResult& result);
  /// Starts unpacking the downloaded file of one courseware on a worker.
  void UnzipCourseware(int course, int courseware);
  /// Tests: smaller caps for the packages that follow.
  void SetUnpackLimits(uint64_t maxBytes, int maxEntries);
  /// Tests: waits for the unpacking worker to finish (its result is still posted).
  void JoinUnpacking();

  void OnProgress(unsigned int percent) override;
  void OnDownload(unsigned int code, QXDownloader* downloader) override;

  /// "download_class" and "download_courseware" when missing.
  bool DoCreate(sqlite3* db) override;
  /// Writes one queue entry, all or nothing: its download_class row, its course record, and
  /// for each courseware (given the course as setid) its download_courseware row and record.
  /// The element is not used; "courseAll" is made when missing. A failure is logged, rolled
  /// back and answered false.
  bool DoPutItem(TiXmlElement* element, sqlite3* db, QXCourseInfo& entry) override;

 protected:
  /// Reads the stored queue in the order queued; true when the query ran.
  bool DoGetCacheItems(sqlite3* db) override;
  /// Empties the queue in memory only (the stored downloads stay) and forgets the transfer.
  void DoClear() override;
  /// Stores the course status of an entry.
  bool DoUpdate(const QXCourseInfo& entry) override;

 private:
  QXCourseDownload();
  bool PutCourseware(sqlite3* db, const TCoursewareItem& ware);
  bool ReadCoursewares(sqlite3* db, QXCourseInfo& entry);
  bool UpdateCourseware(const TCoursewareItem& ware);
  bool DeleteRows(const char* courseId);
  /// The first courseware at or after `from` with mark 1, or mark 2 still to unpack; -1.
  static int NextToFetch(QXCourseInfo& entry, int from);
  /// Every chosen courseware downloaded and, for a package, unpacked.
  static bool AllComplete(QXCourseInfo& entry);
  /// Fetches or unpacks courseware ware of course (the current pair from now on).
  void Fetch(int course, int ware);
  /// Starts the first course from `from` on that has something to fetch; idle when none.
  void StartFrom(int from);
  void MoveOn();
  /// Drops the transfer and any unpacking result still to come (the queue is replaced).
  void ForgetTransfer();
  void Notify(int result);
  bool Busy() const;

  class Transfer;  // the downloader, owned as a final type
  std::unique_ptr<Transfer> m_downloader;
  std::unique_ptr<QXCourseDownload_Iph> m_bridge;
  std::thread m_unpacker;
  std::atomic<bool> m_running{true};  // false: the worker stops between entries
  bool m_bUnpacking = false;
  unsigned m_nSerial = 0;             // of the unpacking whose result is awaited
  uint64_t m_maxBytes = QXUnpackJob::kMaxBytes;
  int m_maxEntries = QXUnpackJob::kMaxEntries;
  int m_nCurrent = -1;                // course being fetched
  int m_nCurrentWare = -1;            // its courseware
  char m_statusText[128] = {};
};
