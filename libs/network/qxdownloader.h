// QXDownloader: one URL at a time into a local file through its own QXHttpC, resuming from
// the ".tmp" file a failed attempt left; only a complete file gets the final name.
#pragma once
#include <cstdint>
#include <memory>

#include "libs/network/qxhttpc.h"
#include "libs/tools/qxstring.h"

class QXDownloader;
class QXFile;

/// The listener; calls come on the main run loop. Borrowed.
class IMNotifyDownload {
 public:
  IMNotifyDownload() = default;
  /// Percent of the file, in steps above 5 and at 100 (100 also for an unknown total).
  virtual void OnProgress(unsigned int percent) { (void)percent; }
  /// Every written portion: bytes held of the file, and its size (-1 while unknown).
  virtual void OnProgressBytes(long long received, long long total) { (void)received; (void)total; }
  /// A reply was accepted and its bytes are about to be written: bytes already held (kept
  /// from a partial file) and the whole size (-1 while unknown, as for a chunked reply).
  virtual void OnStarted(long long held, long long total) { (void)held; (void)total; }
  /// Exactly one per Download/Resume unless cancelled: 0 with the downloader when the file
  /// is complete, else the code (704/711/715, an HTTP status, 3 for a file error) and null.
  virtual void OnDownload(unsigned int code, QXDownloader* downloader) = 0;

 protected:
  ~IMNotifyDownload() = default;
};

struct QXDownloadInfo {
  QXString url;
  QXString localPath;
  long long totalSize = 0;
  long long received = 0;
  unsigned int lastRate = 0;     // bytes a second of the last read
  unsigned int averageRate = 0;  // bytes a second since the start
  int startTime = 0;             // seconds since 1970
  int lastReadTime = 0;
};

/// Main thread only. Log lines mask the URL.
class QXDownloader : public IMNotifyHttpC {
 public:
  enum { STATUS_IDLE = 0, STATUS_DOWNLOADING = 1, STATUS_FAILED = 3, STATUS_COMPLETED = 4 };
  enum : unsigned int { CODE_FILE = 3 };
  static constexpr int kChunk = 51200;          // bytes asked per read
  static constexpr int kProxyWindow = 204800;   // bytes per request through a proxy

  explicit QXDownloader(IMNotifyDownload* listener);
  virtual ~QXDownloader();
  QXDownloader(const QXDownloader&) = delete;
  QXDownloader& operator=(const QXDownloader&) = delete;

  /// Starts url into localPath (empty: Url2DownFileName(url)). Ignored while downloading.
  /// The partial file is tempPath when given, else localPath with ".tmp" added.
  void Download(const QXString& url, const QXString& localPath, const QXString& tempPath = QXString());
  /// The download folder's file for an address: the MD5 name of the address without its
  /// "sid" parameter, so one address names one file whatever session id it carries.
  static QXString Url2DownFileName(const QXString& url);
  /// The address without its "sid" query parameter (the rest kept in order).
  static QXString StripSessionId(const QXString& url);
  /// Stops a running download without a callback; the ".tmp" file stays to resume from.
  void Cancel();
  /// Continues a failed or cancelled download from its ".tmp" file.
  void Resume();
  void SetProgress(signed char on) { m_progress = on != 0; }
  /// The largest file accepted; 0 (the default) takes QXNetConnMgr::MaxDownloadSize.
  void SetMaxFileSize(uint64_t bytes) { m_maxSize = bytes; }
  /// Seconds of silence before 715; 0 takes the setting.
  void SetTimeout(double seconds);
  /// Attempts after a 715 before it is reported, each resuming from the partial file.
  void SetTimeoutRetries(int retries) { m_timeoutRetries = retries; }
  int GetStatus() const { return m_status; }
  void SetStatusCompleded() { m_status = STATUS_COMPLETED; }
  QXDownloadInfo GetCurrentInfo();
  const QXString& LocalPath() const { return m_info.localPath; }

  void OnResponse(unsigned int code, const QXHTTPRspHeader* header) override;
  void OnRead(unsigned int code, int len) override;

 private:
  void Restart();
  void RequestRange(long long from, long long to);  // to < 0: open-ended; from 0 and to < 0: none
  bool OpenTemp(bool append);
  void ReadNext();
  bool WritePortion(int len);
  void Complete();
  void Fail(unsigned int code, bool dropTemp);
  void ReportProgress(bool final);
  uint64_t Limit() const;

  IMNotifyDownload* m_listener;
  std::unique_ptr<QXHttpC> m_client;
  std::unique_ptr<QXFile> m_file;
  std::unique_ptr<char[]> m_buf;
  long long m_total = 0;      // whole file; 0 unknown yet, -1 unknown (no length)
  long long m_held = 0;       // bytes in the ".tmp" file
  long long m_remaining = 0;  // bytes still expected from this reply; -1 until the end mark
  long long m_rangeEnd = 0;   // last byte of this reply's window; 0 when not a window
  long long m_asked = 0;      // first byte the current request asked for
  int m_asking = 0;           // bytes of the outstanding Read
  int m_wapRetries = 0;       // a gateway page is asked past at most a few times
  bool m_window = false;      // fetching in proxy windows
  int m_status = STATUS_IDLE;
  QXString m_tempPath;
  bool m_progress = false;
  unsigned int m_lastPercent = 0;
  uint64_t m_maxSize = 0;
  double m_timeout = 0;
  int m_timeoutRetries = 0;
  int m_retriesLeft = 0;
  QXDownloadInfo m_info;
};
