// QXWebImage: one queue of addresses, each with every id that asked for it; the head is
// downloaded while the rest wait. The session id rides only on the learning server's host.
#include "libs/network/qxwebimage.h"

#include <cstring>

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

}  // namespace

QXWebImage::QXWebImage(IMGetImageListener* listener) : m_listener(listener) {}

QXWebImage::~QXWebImage() = default;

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
  if (m_downloader->GetStatus() == QXDownloader::STATUS_DOWNLOADING || m_queue.empty()) return;
  m_downloader->SetMaxFileSize(QXNetConnMgr::Instance()->MaxPictureSize());
  const PicUrl& head = m_queue.front();
  std::string path = head.file.empty() ? FormatFilePath(head.url.c_str()) : head.file;
  QXString address = QXNetConnMgr::Instance()->AddSessionId(QXString(head.url.c_str()));
  m_downloader->Download(address, QXString(path.c_str()));
}

void QXWebImage::OnDownload(unsigned int result, QXDownloader*) {
  if (m_queue.empty()) return;
  PicUrl done = std::move(m_queue.front());
  m_queue.erase(m_queue.begin());
  if (!m_queue.empty()) DownloadNext();
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "QXWebImage %u for %zu ids", result, done.ids.size());
  if (!m_listener) return;
  IMGetImageListener* listener = m_listener;
  void* data = m_userData;
  for (int id : done.ids) listener->OnFinish(data, result == 0 ? 0 : -1, id);
}
