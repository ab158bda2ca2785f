// QXWebImage: pictures named by web addresses, cached as files named by the MD5 of the
// address and fetched one at a time; the listener hears the caller's id for each picture.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "libs/network/qxdownloader.h"

/// result 0: the picture of id is in its cache file; -1: it failed or was refused;
/// 719 with id 0: offline, nothing fetched. Main thread; borrowed.
class IMGetImageListener {
 public:
  virtual void OnFinish(void* userData, int result, int id) = 0;

 protected:
  ~IMGetImageListener() = default;
};

/// Main thread only. A picture streams to its file as it arrives; one larger than
/// QXNetConnMgr::MaxPictureSize is refused. Loaders share fetches: while one fetches a file,
/// another asking for the same file waits for it and is told its result (a loader that goes
/// away mid-fetch hands the fetch to one that waits).
class QXWebImage final : public IMNotifyDownload {
 public:
  explicit QXWebImage(IMGetImageListener* listener);
  ~QXWebImage();
  QXWebImage(const QXWebImage&) = delete;
  QXWebImage& operator=(const QXWebImage&) = delete;
  void SetUserData(void* data) { m_userData = data; }

  /// True when the cache file exists (load it through GetFilePath). False when it was
  /// queued (every id asking for one address is told when it arrives) or refused (-1 at once).
  bool GetFromUrl(int id, const char* url);
  /// GetFromUrl with the picture kept at `file` (a path the caller made safe) instead of
  /// the cache; requests for one address and one file share a fetch.
  bool GetFromUrlToFile(int id, const char* url, const std::string& file);
  /// The cache file of the address when it exists, else null. Valid until the next call.
  const char* GetFilePath(const char* url);
  /// The cache file name for an address ("" when it has none), whether or not it exists.
  static std::string FormatFilePath(const char* url);

  void OnDownload(unsigned int result, QXDownloader* downloader) override;

 private:
  struct PicUrl {
    std::string url;
    std::string file;  // "" for the cache file of the address
    std::vector<int> ids;
  };
  void DownloadNext();
  /// The fetch of `path` this loader waited for has ended with `result`.
  void OnSharedFetch(const std::string& path, unsigned int result);
  /// Takes the head of the queue off and returns it.
  PicUrl TakeHead();

  IMGetImageListener* m_listener;
  void* m_userData = nullptr;
  std::unique_ptr<QXDownloader> m_downloader;
  std::vector<PicUrl> m_queue;
  std::string m_filePath;
  std::string m_fetching;  // the file this loader's downloader writes, "" when idle
  std::string m_awaiting;  // the file another loader fetches for this one, "" when none
  // Lets the shared-fetch table see whether this loader is still there.
  std::shared_ptr<QXWebImage*> m_self;
};
