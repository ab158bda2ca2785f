// PLOV_DownloadManager: the e-book module's download queue: books and covers from their
// addresses into the caches folder, one or two at a time, resumable across pauses, failures
// and launches through the item files in "dmtmp", with every status told to one delegate.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_File.h"

/// Told of the queue's changes on the main run loop, after the work that caused them. Both
/// calls are optional. Borrowed; a delegate that goes away sets another (or none) first.
class downloadManagerDelegate {
 public:
  /// The item (its values as they are when the call runs) and the status of the change.
  virtual void requestChangeStatus(const PLOV_File& file, int status) { (void)file; (void)status; }
  /// The queue became idle after a finish or a failure.
  virtual void requestGetFinish() {}

 protected:
  ~downloadManagerDelegate() = default;
};

/// Main thread only.
///
///   addFileToQueue   -> 1 waiting (code 4) -> downloadRequest -> 2 requested -> OnStarted -> 3
///   3 -> done: 7, code 8 (item file gone, entry in "complete.plist")
///   3 -> pauseRequest: 4, code 2       3 -> failure: 5, code 2 (resumable)
///   3 -> time-out: 6, entry removed, the partial file kept for the next attempt
///   launch: item files -> 4, code 2    code 2 -> addFileUrlToQueue/resumeRequest -> 1
class PLOV_DownloadManager {
 public:
  enum ListCode { kNotQueued = 1, kInactive = 2, kActive = 4, kComplete = 8 };
  static constexpr double kRequestTimeout = 10;  // seconds of silence before a transfer stalls
  /// User default: YES lets transfers start over a mobile network; NO or missing keeps
  /// waiting entries waiting there until Wi-Fi returns or the value turns YES.
  static constexpr const char* kMobileNetworkKey = "allowDownloadWithoutWifi";
  /// Posted (main loop) by whoever changes that value: the queue looks at what waits again.
  static constexpr const char* kNetworkPolicyChangedNotification = "PLOVDownloadPolicyChanged";
  /// Whether a transfer may start now, by the network's kind and the user's choice.
  static bool mayStartTransfer();

  /// The process's queue, made on the first call.
  static PLOV_DownloadManager* shareDownloadManager();

  /// Restores the completed list and, paused, the unfinished entries. Nothing starts.
  PLOV_DownloadManager();
  /// Stops the transfers and waits for the queue's file writes; the item files and
  /// "complete.plist" stay for the next launch.
  ~PLOV_DownloadManager();
  PLOV_DownloadManager(const PLOV_DownloadManager&) = delete;
  PLOV_DownloadManager& operator=(const PLOV_DownloadManager&) = delete;

  /// The list code of the address's entry.
  int isFileInQueue(const std::string& url) const;
  int findRequestID(const std::string& id) const;
  /// Queues the address, or resumes its paused entry; nothing for an active one or for an
  /// address that is not http(s) or a sub-path that leaves the caches folder.
  void addFileUrlToQueue(const std::string& url, const std::string& subPath = std::string());
  void addFileToQueue(std::shared_ptr<PLOV_File> file);
  void pauseRequest(const std::string& id);
  void resumeRequest(const std::string& id);
  /// Removes the entry with its item file and its partial or finished file.
  void removeRequest(const std::string& id);
  void clearAll();

  void setMaxConcurrentCount(unsigned count);
  unsigned maxConcurrentCount() const { return m_maxConcurrent; }
  unsigned currentDonwloadingCount() const { return m_running; }
  /// The screen that shows downloads; none hands the role back to the default delegate.
  void setDelegate(downloadManagerDelegate* delegate) { m_delegate = delegate; }
  downloadManagerDelegate* delegate() const { return m_delegate ? m_delegate : s_defaultDelegate; }
  /// Who is told while no screen holds the role: the application delegate, for the process.
  static void setDefaultDelegate(downloadManagerDelegate* delegate) { s_defaultDelegate = delegate; }
  static downloadManagerDelegate* defaultDelegate() { return s_defaultDelegate; }
  bool isDownloading() const { return m_isDownloading; }
  const std::string& completeDB() const { return m_completeDB; }
  /// Seconds of silence before a transfer is retried once and then reported timed out.
  void setRequestTimeout(double seconds) { m_timeout = seconds; }

  /// Copies of the unfinished and of the completed items, in list order.
  std::vector<PLOV_File> getRequestDownloadingList() const;
  std::vector<PLOV_File> getRequestCompleteList() const;
  /// The entry's item, or null.
  const PLOV_File* findFileFromRequestID(const std::string& id) const;
  /// Oldest `time` first; unreadable times compare equal (the sort is stable).
  static std::vector<PLOV_File> sortbyTime(std::vector<PLOV_File> items);
  /// The unfinished entries' items, oldest `time` first.
  std::vector<PLOV_File> sortRequestArrbyTime() const { return sortbyTime(status()); }
  /// The unfinished entries' items, in list order.
  std::vector<PLOV_File> status() const { return getRequestDownloadingList(); }
  /// Logs each unfinished item as "index=<n>,<status dictionary>", counted from 1.
  void poDM() const;

 private:
  struct Request;
  class Writer;
  struct Registered {
    int code;
    std::string fileName;
  };
  friend struct Request;

  void restore();
  std::unique_ptr<Request> generateRequest(std::shared_ptr<PLOV_File> file);
  Request* findRequest(const std::string& id) const;
  void dropRequest(Request* request);
  void downloadNextFile();
  void downloadRequest(Request* request);
  void syncToFile(const std::shared_ptr<PLOV_File>& file);
  void tell(const std::shared_ptr<PLOV_File>& file);
  void saveItem(const PLOV_File& file);
  void removeItem(const PLOV_File& file);
  void syncToDB();
  void writeCompleteList();
  void tellIfIdle();
  void updateDownloadStatus();
  bool anyRunningOrWaiting() const;
  void registerID(const std::string& id, const std::string& name, int code);

  void onStarted(Request* request, long long held, long long total);
  void onProgress(Request* request, long long received, long long total);
  void onDone(Request* request, unsigned code);

  std::map<std::string, Registered> m_requestIDLists;
  std::vector<std::unique_ptr<Request>> m_downloadingLists;
  std::vector<std::shared_ptr<PLOV_File>> m_completeRequestLists;
  std::string m_completeDB;
  unsigned m_maxConcurrent = 1;
  unsigned m_running = 0;
  bool m_isDownloading = false;
  double m_timeout = kRequestTimeout;
  downloadManagerDelegate* m_delegate = nullptr;
  static inline downloadManagerDelegate* s_defaultDelegate = nullptr;
  std::unique_ptr<Writer> m_writer;  // the item files and the completed list, in order
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // posted calls check it
};
