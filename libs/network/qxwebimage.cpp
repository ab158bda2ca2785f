// QXWebImage: one queue of addresses, each with every id that asked for it; the head is
// downloaded while the rest wait. The session id rides only on the learning server's host.
// Across loaders, one file has one fetch at a time (two downloads of one file would race on
// it): a table of the files being fetched names the loader fetching each and the loaders
// waiting for it, held weakly, since any of them may go away meanwhile.
#include "libs/network/qxwebimage.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxfile.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"

namespace {

constexpr size_t kMaxUrl = 2048;  // longer addresses are refused rather than cut

// The extension of the last path segment when it is short and plain; "" otherwise, so a
// server's address never puts odd characters into a file name.
std::string Extension(const std::string& url) {
  std::string segment = url.substr(url.rfind('/') + 1);
  size_t dot = segment.rfind('.');
  if (dot == std::string::npos) return std::string();
  std::string ext = segment.substr(dot + 1);
  if (ext.size() >= 5) return std::string();
  for (char c : ext) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) return std::string();
  }
  return ext;
}

struct Fetch {
  std::weak_ptr<QXWebImage*> owner;
  std::vector<std::weak_ptr<QXWebImage*>> waiting;
};
// Main thread only, like the loaders.
std::map<std::string, Fetch>& InFlight() {
  static auto* table = new std::map<std::string, Fetch>();
  return *table;
}

}  // namespace

QXWebImage::QXWebImage(IMGetImageListener* listener)
    : m_listener(listener), m_self(std::make_shared<QXWebImage*>(this)) {}

QXWebImage::~QXWebImage() {
  m_self.reset();
  m_downloader.reset();  // ends our fetch before another starts on the same file
  if (!m_awaiting.empty()) {
    auto it = InFlight().find(m_awaiting);
    if (it != InFlight().end()) {
      auto& w = it->second.waiting;
      w.erase(std::remove_if(w.begin(), w.end(), [](const auto& p) { return p.expired(); }), w.end());
    }
  }
  if (!m_fetching.empty()) {
    auto it = InFlight().find(m_fetching);
    if (it == InFlight().end()) return;
    std::vector<std::weak_ptr<QXWebImage*>> waiting = std::move(it->second.waiting);
    InFlight().erase(it);
    for (const auto& w : waiting)
      if (auto alive = w.lock()) {
        (*alive)->m_awaiting.clear();
        (*alive)->DownloadNext();  // the first fetches for itself, the rest wait for it
      }
  }
}

std::string QXWebImage::FormatFilePath(const char* url) {
  if (!url || !strchr(url, '/')) return std::string();
  QXString key(url);
  if (key.IsEmpty()) return std::string();
  QXPath caches(QXPath::PATH_CACHES);
  return caches.String().Utf8() + QXFile::GetTempFileName(key, QXString()).Utf8() + "@2x." + Extension(url);
}

const char* QXWebImage::GetFilePath(const char* url) {
  m_filePath = FormatFilePath(url);
  if (m_filePath.empty() || !QXFile::FileExist(QXString(m_filePath.c_str()))) return nullptr;
  return m_filePath.c_str();
}

bool QXWebImage::GetFromUrl(int id, const char* url) { return GetFromUrlToFile(id, url, ""); }

bool QXWebImage::GetFromUrlToFile(int id, const char* url, const std::string& file) {
  if (!url || !*url || !strchr(url, '/') || strlen(url) > kMaxUrl || FormatFilePath(url).empty()) {
    if (m_listener) m_listener->OnFinish(m_userData, -1, id);
    return false;
  }
  if (file.empty() ? GetFilePath(url) != nullptr : QXFile::FileExist(QXString(file.c_str()))) return true;
  for (PicUrl& p : m_queue) {
    if (p.url == url && p.file == file) {  // one fetch; every id that asked hears of it
      p.ids.push_back(id);
      DownloadNext();  // the queue may have stalled offline; a busy downloader ignores this
      return false;
    }
  }
  m_queue.push_back(PicUrl{url, file, {id}});
  DownloadNext();
  return false;
}

void QXWebImage::DownloadNext() {
  if (QXNetConnMgr::Instance()->IsOffline()) {
    if (m_listener) m_listener->OnFinish(m_userData, 719, 0);
    return;
  }
  if (!m_downloader) m_downloader.reset(new QXDownloader(this));
  if (m_downloader->GetStatus() == QXDownloader::STATUS_DOWNLOADING || m_queue.empty() ||
      !m_awaiting.empty())
    return;
  const PicUrl& head = m_queue.front();
  std::string path = head.file.empty() ? FormatFilePath(head.url.c_str()) : head.file;
  Fetch& fetch = InFlight()[path];
  if (auto owner = fetch.owner.lock(); owner && *owner != this) {
    fetch.waiting.push_back(m_self);
    m_awaiting = path;
    return;
  }
  fetch.owner = m_self;
  m_fetching = path;
  m_downloader->SetMaxFileSize(QXNetConnMgr::Instance()->MaxPictureSize());
  QXString address = QXNetConnMgr::Instance()->AddSessionId(QXString(head.url.c_str()));
  m_downloader->Download(address, QXString(path.c_str()));
}

QXWebImage::PicUrl QXWebImage::TakeHead() {
  PicUrl head = std::move(m_queue.front());
  m_queue.erase(m_queue.begin());
  return head;
}

void QXWebImage::OnDownload(unsigned int result, QXDownloader*) {
  std::vector<std::weak_ptr<QXWebImage*>> waiting;
  const std::string path = m_fetching;
  m_fetching.clear();
  auto it = InFlight().find(path);
  if (it != InFlight().end()) {
    waiting = std::move(it->second.waiting);
    InFlight().erase(it);
  }
  if (m_queue.empty()) return;
  PicUrl done = TakeHead();
  if (!m_queue.empty()) DownloadNext();
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "QXWebImage %u for %zu ids", result, done.ids.size());
  IMGetImageListener* listener = m_listener;
  void* data = m_userData;
  std::weak_ptr<QXWebImage*> me = m_self;
  for (const auto& w : waiting)
    if (auto alive = w.lock()) (*alive)->OnSharedFetch(path, result);
  if (!listener || me.expired()) return;  // a waiter's listener may have taken us away
  for (int id : done.ids) listener->OnFinish(data, result == 0 ? 0 : -1, id);
}

void QXWebImage::OnSharedFetch(const std::string& path, unsigned int result) {
  if (m_awaiting != path || m_queue.empty()) return;
  m_awaiting.clear();
  PicUrl done = TakeHead();
  DownloadNext();
  IMGetImageListener* listener = m_listener;
  void* data = m_userData;
  if (!listener) return;
  for (int id : done.ids) listener->OnFinish(data, result == 0 ? 0 : -1, id);
}
