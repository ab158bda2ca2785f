// PLOV_DownloadManager: each entry of the downloading list is a Request owning its item and a
// QXDownloader whose partial file is the item's tempPath, so the item file beside it is all a
// new launch needs to resume. The downloader reports nothing after Cancel, so whoever cancels
// (pause, removal) gives the transfer slot back at once; there is no late report to wait for.
// Delegate calls are posted with the status of their change; they hold the item, so an entry
// removed meanwhile is still safe to show.
//
// The item files and the completed list go through one Writer, in the order they were asked
// for: each is written beside its place, flushed and renamed in, so a crash leaves every file
// old or new, never empty. A finish writes the completed list before the item file goes, so
// an item is always in one of them; when the list cannot be written (a full disk) the item
// file stays, and the next launch still finds the entry. The flushes run on the Writer's thread: an fsync waits for
// the journal, which waits for the dirty pages of the transfer itself, and would stall the
// bytes still flowing or hold back the delegate's reports.
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "libs/network/qxdownloader.h"
#include "libs/tools/qxdatetime.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/fileio.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/userdefaults.h"
#include "platform/foundation/runloop.h"

namespace {

constexpr double kProgressInterval = 0.1;  // item-file writes and reports while bytes flow

std::string Now() { return PLOV_CommonStuff::dateToString(QXDateTime()); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

class PLOV_DownloadManager::Writer {
 public:
  Writer() : m_thread([this] { run(); }) {}
  /// Finishes every file operation asked for.
  ~Writer() {
    {
      std::unique_lock<std::mutex> lock(m_mu);
      m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  /// A write still waiting is given the newer bytes in its place when nothing it must precede
  /// stands between: for an item file no removal and no write of an `ordered` file (the
  /// completed list), for an ordered file nothing at all. Progress thus never piles up.
  void write(const std::string& path, std::string bytes, bool ordered) {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      for (auto it = m_ops.rbegin(); it != m_ops.rend(); ++it) {
        if (it->kind == Op::kWrite && it->path == path) {
          it->bytes = std::move(bytes);
          return;
        }
        if (ordered || it->kind == Op::kRemove || it->ordered) break;
      }
      push(Op{Op::kWrite, path, std::move(bytes), ordered});
    }
    m_cv.notify_all();
  }
  /// afterList: the file goes only while the last write of the ordered file succeeded (its
  /// record is there instead).
  void remove(const std::string& path, bool afterList = false) {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      push(Op{Op::kRemove, path, std::string(), afterList});
    }
    m_cv.notify_all();
  }

 private:
  struct Op {
    enum Kind { kWrite, kRemove } kind;
    std::string path;
    std::string bytes;
    bool ordered;  // a write of the ordered file; for a removal: only after it was written
  };

  void push(Op op) { m_ops.push_back(std::move(op)); }

  void run() {
    std::unique_lock<std::mutex> lock(m_mu);
    for (;;) {
      m_cv.wait(lock, [this] { return m_stop || !m_ops.empty(); });
      if (m_ops.empty()) return;  // stopping, and all done
      Op op = std::move(m_ops.front());
      m_ops.pop_front();
      lock.unlock();
      perform(op);
      lock.lock();
    }
  }

  void perform(const Op& op) {
    switch (op.kind) {
      case Op::kWrite: {
        const bool written = qx::WriteFileAtomically(op.path, op.bytes, 0644);
        if (!written) QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "download queue: cannot write %s", op.path.c_str());
        if (op.ordered) m_listWritten = written;
        break;
      }
      case Op::kRemove:
        if (op.ordered && !m_listWritten) {
          QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "download queue: %s stays, the list was not written", op.path.c_str());
          break;
        }
        if (unlink(op.path.c_str()) == 0) {
          const int dir = open(FolderOf(op.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (dir >= 0) {
            fsync(dir);
            close(dir);
          }
        }
        break;
    }
  }

  std::mutex m_mu;
  std::condition_variable m_cv;
  std::deque<Op> m_ops;
  bool m_stop = false;
  bool m_listWritten = true;  // the Writer's thread only
  std::thread m_thread;  // last: starts once the rest is made
};

struct PLOV_DownloadManager::Request final : IMNotifyDownload {
  Request(PLOV_DownloadManager* owner, std::shared_ptr<PLOV_File> item)
      : owner(owner), file(std::move(item)), downloader(new QXDownloader(this)) {
    downloader->SetProgress(1);
    downloader->SetTimeoutRetries(1);
  }
  ~Request() { downloader->Cancel(); }

  void OnStarted(long long held, long long total) override { owner->onStarted(this, held, total); }
  void OnProgressBytes(long long received, long long total) override {
    owner->onProgress(this, received, total);
  }
  void OnDownload(unsigned int code, QXDownloader*) override { owner->onDone(this, code); }

  bool started() const { return downloader->GetStatus() == QXDownloader::STATUS_DOWNLOADING; }

  PLOV_DownloadManager* owner;
  std::shared_ptr<PLOV_File> file;
  std::unique_ptr<QXDownloader> downloader;
  double lastReport = -1;
};

PLOV_DownloadManager* PLOV_DownloadManager::shareDownloadManager() {
  static PLOV_DownloadManager* shared = new PLOV_DownloadManager();  // lives for the process
  return shared;
}

PLOV_DownloadManager::PLOV_DownloadManager() : m_writer(new Writer()) {
  const std::string session = PLOV_CommonStuff::getAppLibCaches() + "/dmsession";
  PLOV_CommonStuff::createDir(session);
  m_completeDB = session + "/complete.plist";
  restore();
  // Entries held back on a mobile network start when Wi-Fi returns or the user allows it.
  qx::NotificationCenter& nc = qx::NotificationCenter::Default();
  nc.AddObserver(this, qx::kReachabilityChangedNotification,
                 [this](const qx::Notification&) { downloadNextFile(); });
  nc.AddObserver(this, kNetworkPolicyChangedNotification,
                 [this](const qx::Notification&) { downloadNextFile(); });
}

bool PLOV_DownloadManager::mayStartTransfer() {
  if (qx::Reachability::Status() != qx::NetworkStatus::kCellular) return true;
  return qx::UserDefaults::Standard().GetBool(kMobileNetworkKey, false);
}

PLOV_DownloadManager::~PLOV_DownloadManager() {
  // The files stay as they are: they are what the next launch resumes from.
  *m_alive = false;
  qx::NotificationCenter::Default().RemoveObserver(this);
  for (auto& r : m_downloadingLists) r->downloader->Cancel();
  m_writer.reset();
}

void PLOV_DownloadManager::restore() {
  qx::PlistValue list;
  if (PLOV_CommonStuff::isPathExist(m_completeDB) && qx::ReadPlistFile(m_completeDB, &list) &&
      list.type == qx::PlistValue::kArray) {
    for (const qx::PlistValue& dict : list.items) {
      auto file = std::make_shared<PLOV_File>();
      if (!file->initWithDictionary(dict) || m_requestIDLists.count(file->fileID)) continue;
      m_completeRequestLists.push_back(file);
      registerID(file->fileID, file->fileName, kComplete);
    }
  }

  const std::string tmp = PLOV_CommonStuff::getAppLibCaches() + "/" + PLOV_File::kTempFolder;
  DIR* dir = opendir(tmp.c_str());
  if (!dir) return;
  std::vector<PLOV_File> found;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() <= 6 || name.compare(name.size() - 6, 6, ".plist") != 0) continue;
    PLOV_File file;
    // An item file only counts under the name its own address gives it.
    if (!file.initWithPlist(tmp + "/" + name) || file.fileName + ".plist" != name) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "download queue: ignoring item file %s", name.c_str());
      continue;
    }
    if (file.dlstatus == PLOV_File::kDone) continue;
    if (findRequestID(file.fileID) == kComplete) {
      std::remove((tmp + "/" + name).c_str());  // a finish cut short after its list was written
      continue;
    }
    if (std::none_of(found.begin(), found.end(),
                     [&](const PLOV_File& f) { return f.fileID == file.fileID; }) &&
        !m_requestIDLists.count(file.fileID))
      found.push_back(file);
  }
  closedir(dir);
  for (PLOV_File& f : sortbyTime(std::move(found))) {
    auto file = std::make_shared<PLOV_File>(f);
    file->dlstatus = PLOV_File::kPaused;
    m_downloadingLists.push_back(generateRequest(file));
    registerID(file->fileID, file->fileName, kInactive);
  }
}

std::unique_ptr<PLOV_DownloadManager::Request> PLOV_DownloadManager::generateRequest(
    std::shared_ptr<PLOV_File> file) {
  std::unique_ptr<Request> r(new Request(this, std::move(file)));
  r->downloader->SetTimeout(m_timeout);
  return r;
}

int PLOV_DownloadManager::isFileInQueue(const std::string& url) const {
  return findRequestID(PLOV_CommonStuff::md5(PLOV_File::fileNameForUrl(url)));
}

int PLOV_DownloadManager::findRequestID(const std::string& id) const {
  auto it = m_requestIDLists.find(id);
  return it == m_requestIDLists.end() ? kNotQueued : it->second.code;
}

void PLOV_DownloadManager::registerID(const std::string& id, const std::string& name, int code) {
  m_requestIDLists[id] = Registered{code, name};
}

void PLOV_DownloadManager::setMaxConcurrentCount(unsigned count) {
  m_maxConcurrent = count;
  downloadNextFile();
}

void PLOV_DownloadManager::addFileUrlToQueue(const std::string& url, const std::string& subPath) {
  if (!PLOV_File::isAcceptableUrl(url)) return;
  if (!subPath.empty() && !PLOV_File::isAcceptableSubPath(subPath)) return;
  const std::string name = PLOV_File::fileNameForUrl(url);
  const std::string id = PLOV_CommonStuff::md5(name);
  const int code = findRequestID(id);
  if (code == kActive) return;
  if (code == kInactive) {
    resumeRequest(id);
    return;
  }
  auto file = std::make_shared<PLOV_File>();
  file->initWithUrl(url, subPath);
  addFileToQueue(file);
}

void PLOV_DownloadManager::addFileToQueue(std::shared_ptr<PLOV_File> file) {
  if (!file || file->fileID.empty() || findRequestID(file->fileID) == kActive ||
      findRequestID(file->fileID) == kInactive)
    return;
  if (findRequestID(file->fileID) == kComplete) {  // a fresh copy replaces the finished one
    auto it = std::find_if(m_completeRequestLists.begin(), m_completeRequestLists.end(),
                           [&](const std::shared_ptr<PLOV_File>& f) { return f->fileID == file->fileID; });
    if (it != m_completeRequestLists.end()) m_completeRequestLists.erase(it);
  }
  file->dlstatus = PLOV_File::kWaiting;
  file->time = Now();
  file->isFirstRecive = true;
  m_downloadingLists.push_back(generateRequest(file));
  registerID(file->fileID, file->fileName, kActive);
  PLOV_CommonStuff::createDir(FolderOf(file->targetPath));
  PLOV_CommonStuff::createDir(FolderOf(file->tempPath));
  syncToFile(file);
  downloadNextFile();
}

void PLOV_DownloadManager::downloadNextFile() {
  if (!mayStartTransfer()) return;
  while (m_running < m_maxConcurrent) {
    auto it = std::find_if(m_downloadingLists.begin(), m_downloadingLists.end(),
                           [](const std::unique_ptr<Request>& r) {
                             return r->file->dlstatus == PLOV_File::kWaiting;
                           });
    if (it == m_downloadingLists.end()) return;
    downloadRequest(it->get());
  }
}

void PLOV_DownloadManager::downloadRequest(Request* request) {
  std::shared_ptr<PLOV_File> file = request->file;
  // A restored entry's folders may have gone since it was queued (a cleared cache): without
  // them every attempt would fail the same way. One that cannot be made fails this attempt.
  for (const std::string& folder : {FolderOf(file->targetPath), FolderOf(file->tempPath)})
    if (!PLOV_CommonStuff::createDir(folder))
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "download queue: cannot make the folder %s",
            folder.c_str());
  file->dlstatus = PLOV_File::kRequested;
  file->isFirstRecive = true;
  syncToFile(file);
  m_isDownloading = true;
  ++m_running;
  registerID(file->fileID, file->fileName, kActive);
  request->lastReport = -1;
  // The downloader asks "Range: bytes=N-" for the N bytes its partial file holds.
  request->downloader->Download(QXString(file->fileURL.c_str()), QXString(file->targetPath.c_str()),
                                QXString(file->tempPath.c_str()));
}

void PLOV_DownloadManager::onStarted(Request* request, long long held, long long total) {
  std::shared_ptr<PLOV_File> file = request->file;
  file->dlstatus = PLOV_File::kRunning;
  file->receiveSize = std::to_string(held);
  if (total > 0) file->fileSize = std::to_string(total);
  else file->fileSize = "0";  // unknown until the end mark
  syncToFile(file);
}

void PLOV_DownloadManager::onProgress(Request* request, long long received, long long total) {
  std::shared_ptr<PLOV_File> file = request->file;
  file->receiveSize = std::to_string(received);
  if (total > 0) file->fileSize = std::to_string(total);
  file->isFirstRecive = false;
  const double now = qx::Clock::Now();
  // The last bytes are told by the finish (a chunked reply learns its total only then); in
  // between, a few writes a second are plenty.
  if (total > 0 && received >= total) return;
  if (request->lastReport >= 0 && now - request->lastReport < kProgressInterval) return;
  request->lastReport = now;
  syncToFile(file);
}

void PLOV_DownloadManager::onDone(Request* request, unsigned code) {
  std::shared_ptr<PLOV_File> file = request->file;
  if (m_running > 0) --m_running;
  if (code == 0) {
    auto copy = std::make_shared<PLOV_File>(*file);
    copy->dlstatus = PLOV_File::kDone;
    copy->dlCompleteTime = Now();
    QXDownloadInfo info = request->downloader->GetCurrentInfo();
    copy->receiveSize = std::to_string(info.received);
    if (info.totalSize > 0) copy->fileSize = std::to_string(info.totalSize);
    else copy->fileSize = copy->receiveSize;
    m_completeRequestLists.push_back(copy);
    registerID(copy->fileID, copy->fileName, kComplete);
    dropRequest(request);
    // The list first: a crash between the two leaves the item in both, and the next launch
    // keeps it as complete.
    writeCompleteList();
    if (!copy->fileName.empty() && !copy->tempPath.empty()) m_writer->remove(copy->plistPath(), true);
    tell(copy);
    tellIfIdle();
    downloadNextFile();
    return;
  }
  if (code == HTTPC_TIMEOUT) {
    // The partial file stays: the next attempt at this address resumes from it.
    file->dlstatus = PLOV_File::kTimedOut;
    removeItem(*file);
    tell(file);
    m_requestIDLists.erase(file->fileID);
    dropRequest(request);
    updateDownloadStatus();
  } else {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_W, "download queue: transfer failed %u", code);
    file->dlstatus = PLOV_File::kStopped;
    file->reCalReceiveSize();
    registerID(file->fileID, file->fileName, kInactive);
    syncToFile(file);
  }
  syncToDB();
  downloadNextFile();
}

void PLOV_DownloadManager::dropRequest(Request* request) {
  auto it = std::find_if(m_downloadingLists.begin(), m_downloadingLists.end(),
                         [&](const std::unique_ptr<Request>& r) { return r.get() == request; });
  if (it == m_downloadingLists.end()) return;
  // Called from the downloader's own report: let it unwind before it goes.
  std::shared_ptr<Request> doomed(it->release());
  m_downloadingLists.erase(it);
  doomed->downloader->Cancel();
  qx::RunLoop::Main().Post([doomed] {});
}

PLOV_DownloadManager::Request* PLOV_DownloadManager::findRequest(const std::string& id) const {
  for (const auto& r : m_downloadingLists)
    if (r->file->fileID == id) return r.get();
  return nullptr;
}

void PLOV_DownloadManager::pauseRequest(const std::string& id) {
  if (findRequestID(id) == kActive) {
    Request* r = findRequest(id);
    if (r && (r->file->dlstatus == PLOV_File::kRunning || r->file->dlstatus == PLOV_File::kRequested)) {
      const bool wasRunning = r->started();
      r->downloader->Cancel();
      if (wasRunning && m_running > 0) --m_running;
      r->file->dlstatus = PLOV_File::kPaused;
      r->file->reCalReceiveSize();
      registerID(id, r->file->fileName, kInactive);
      syncToFile(r->file);
    } else if (r && r->file->dlstatus == PLOV_File::kWaiting) {
      r->file->dlstatus = PLOV_File::kPaused;
      registerID(id, r->file->fileName, kInactive);
      syncToFile(r->file);
    }
  }
  updateDownloadStatus();
  downloadNextFile();
}

void PLOV_DownloadManager::resumeRequest(const std::string& id) {
  if (findRequestID(id) != kInactive) return;
  Request* r = nullptr;
  for (const auto& each : m_downloadingLists)
    if (each->file->fileID == id && each->file->dlstatus != PLOV_File::kRunning) {
      r = each.get();
      break;
    }
  if (!r) return;
  std::shared_ptr<PLOV_File> file = r->file;
  file->dlstatus = PLOV_File::kWaiting;
  file->isFirstRecive = true;
  file->reCalReceiveSize();
  registerID(id, file->fileName, kActive);
  syncToFile(file);
  // A cancelled or failed transfer is not started again: a fresh one goes to the end.
  auto it = std::find_if(m_downloadingLists.begin(), m_downloadingLists.end(),
                         [&](const std::unique_ptr<Request>& each) { return each.get() == r; });
  std::unique_ptr<Request> old = std::move(*it);
  m_downloadingLists.erase(it);
  old->downloader->Cancel();
  m_downloadingLists.push_back(generateRequest(file));
  downloadNextFile();
}

void PLOV_DownloadManager::removeRequest(const std::string& id) {
  const int code = findRequestID(id);
  if (code == kNotQueued) return;
  if (code == kComplete) {
    auto it = std::find_if(m_completeRequestLists.begin(), m_completeRequestLists.end(),
                           [&](const std::shared_ptr<PLOV_File>& f) { return f->fileID == id; });
    if (it != m_completeRequestLists.end()) {
      (*it)->remove();
      removeItem(**it);
      m_completeRequestLists.erase(it);
    }
  } else if (Request* r = findRequest(id)) {
    // Its slot comes back now: a cancelled transfer sends no report that could return it.
    if (r->started() && m_running > 0) --m_running;
    r->downloader->Cancel();
    PLOV_File gone = *r->file;
    gone.dlstatus = PLOV_File::kStopped;
    gone.remove();
    removeItem(gone);  // after any write of it still waiting
    dropRequest(r);
  }
  m_requestIDLists.erase(id);
  updateDownloadStatus();
  syncToDB();
  downloadNextFile();
}

void PLOV_DownloadManager::clearAll() {
  m_completeRequestLists.clear();
  for (auto& r : m_downloadingLists) r->downloader->Cancel();
  m_downloadingLists.clear();
  m_requestIDLists.clear();
  syncToDB();
  m_maxConcurrent = 0;
  m_running = 0;
}

void PLOV_DownloadManager::syncToFile(const std::shared_ptr<PLOV_File>& file) {
  saveItem(*file);
  tell(file);
}

void PLOV_DownloadManager::saveItem(const PLOV_File& file) {
  if (file.fileName.empty() || file.tempPath.empty()) return;
  m_writer->write(file.plistPath(), qx::SerializePlist(file.fileStatus()), false);
}

void PLOV_DownloadManager::removeItem(const PLOV_File& file) {
  if (file.fileName.empty() || file.tempPath.empty()) return;
  m_writer->remove(file.plistPath());
}

void PLOV_DownloadManager::tell(const std::shared_ptr<PLOV_File>& file) {
  // The status of this change travels with the call, so quick changes are each told.
  std::weak_ptr<bool> alive = m_alive;
  const int status = file->dlstatus;
  qx::RunLoop::Main().Post([this, alive, file, status] {
    if (alive.expired()) return;
    if (downloadManagerDelegate* d = delegate()) d->requestChangeStatus(*file, status);
  });
}

bool PLOV_DownloadManager::anyRunningOrWaiting() const {
  return std::any_of(m_downloadingLists.begin(), m_downloadingLists.end(),
                     [](const std::unique_ptr<Request>& r) {
                       int s = r->file->dlstatus;
                       return s == PLOV_File::kWaiting || s == PLOV_File::kRequested ||
                              s == PLOV_File::kRunning;
                     });
}

void PLOV_DownloadManager::syncToDB() {
  writeCompleteList();
  tellIfIdle();
}

void PLOV_DownloadManager::writeCompleteList() {
  qx::PlistValue list = qx::PlistValue::Array();
  for (const auto& f : m_completeRequestLists) list.items.push_back(f->fileStatus());
  m_writer->write(m_completeDB, qx::SerializePlist(list), true);
}

void PLOV_DownloadManager::tellIfIdle() {
  if (!m_isDownloading || anyRunningOrWaiting()) return;
  m_isDownloading = false;
  std::weak_ptr<bool> alive = m_alive;
  qx::RunLoop::Main().Post([this, alive] {
    if (alive.expired()) return;
    if (downloadManagerDelegate* d = delegate()) d->requestGetFinish();
  });
}

void PLOV_DownloadManager::updateDownloadStatus() {
  if (m_isDownloading && !anyRunningOrWaiting()) m_isDownloading = false;
}

std::vector<PLOV_File> PLOV_DownloadManager::getRequestDownloadingList() const {
  std::vector<PLOV_File> out;
  for (const auto& r : m_downloadingLists) {
    PLOV_File f;
    f.initWithDictionary(r->file->fileStatus());
    out.push_back(f);
  }
  return out;
}

std::vector<PLOV_File> PLOV_DownloadManager::getRequestCompleteList() const {
  std::vector<PLOV_File> out;
  for (const auto& c : m_completeRequestLists) {
    PLOV_File f;
    f.initWithDictionary(c->fileStatus());
    out.push_back(f);
  }
  return out;
}

const PLOV_File* PLOV_DownloadManager::findFileFromRequestID(const std::string& id) const {
  const int code = findRequestID(id);
  if (code == kInactive || code == kActive) {
    Request* r = findRequest(id);
    return r ? r->file.get() : nullptr;
  }
  if (code == kComplete)
    for (const auto& c : m_completeRequestLists)
      if (c->fileID == id) return c.get();
  return nullptr;
}

void PLOV_DownloadManager::poDM() const {
  int index = 0;
  for (const PLOV_File& f : getRequestDownloadingList())
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_I, "index=%d,%s", ++index,
          QXLogger::MaskSecrets(qx::SerializePlist(f.fileStatus()).c_str()).c_str());
}

std::vector<PLOV_File> PLOV_DownloadManager::sortbyTime(std::vector<PLOV_File> items) {
  std::stable_sort(items.begin(), items.end(), [](const PLOV_File& a, const PLOV_File& b) {
    auto ta = PLOV_CommonStuff::stringToDate(a.time);
    auto tb = PLOV_CommonStuff::stringToDate(b.time);
    if (!ta || !tb) return false;
    return ta->getTime() < tb->getTime();
  });
  return items;
}
