// QXNetConnMgr: how the process reaches the network now (none, through an HTTP proxy,
// direct) and the network settings the client, downloader and web images share.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "libs/network/qxurl.h"
#include "libs/tools/qxmutex.h"

/// Process-wide; every method may be called from any thread (the worker threads ask for the
/// connection type and the proxy). Providers are called without the lock held.
class QXNetConnMgr {
 public:
  enum { CONN_NONE = 0, CONN_PROXY = 1, CONN_DIRECT = 2 };

  static QXNetConnMgr* Instance();

  /// 0 when the network is unreachable, 1 when the system names an HTTP proxy, else 2.
  int CurrentType();
  /// The same for one address: 0 also when its host is marked unreachable; 1 only when the
  /// address goes through a proxy (its scheme's proxy, unless no_proxy exempts the host).
  int CurrentType(const QXString& url);
  /// The same for an address already parsed (QXUrl::Parse succeeded, or empty), with its
  /// text in UTF-8: the client asks once a command and has both at hand.
  int CurrentType(const QXUrl& parsed, const std::string& utf8);
  /// The system's HTTP proxy as host and port (empty host when none), built under the lock
  /// from the current setting.
  QXUrl Proxy();
  /// The proxy the address goes through (empty host when direct).
  QXUrl Proxy(const QXString& url);

  /// The settings' value, kept for them; nothing in the network layer reads it.
  void SetConfig(int value);
  int GetConfig();

  /// Seconds of silence before a transfer gives 715 (30 by default).
  void SetTimeout(double seconds);
  double Timeout();
  /// A PEM file of CAs trusted beside the system's (a test CA, a company CA); "" for none.
  void SetCaFile(const std::string& path);
  std::string CaFile();
  /// The largest download accepted when a caller sets no limit of its own.
  void SetMaxDownloadSize(uint64_t bytes);
  uint64_t MaxDownloadSize();
  /// The largest web picture fetched into the picture cache (0: the default).
  void SetMaxPictureSize(uint64_t bytes);
  uint64_t MaxPictureSize();

  /// The learning server, from its address (the session sets it): only addresses of the same
  /// scheme, host (ignoring ASCII case) and port ever carry the session id. An address that
  /// does not parse, or an empty one, trusts no server.
  void SetLearningServer(const std::string& url);
  /// Whether `url` (parsed) is on the learning server.
  bool IsLearningServer(const QXUrl& url);
  /// Whether two addresses both parse and name one server: scheme, host (ignoring ASCII
  /// case) and port.
  static bool SameServer(const std::string& a, const std::string& b);
  /// Where the session id and the offline flag come from (the global object installs them).
  void SetSessionIdProvider(std::function<std::string()> provider);
  void SetOfflineProvider(std::function<bool()> provider);
  std::string SessionId();
  bool IsOffline();
  /// url with "sid=<id>" appended ("?" or "&") when its host is the learning server's host;
  /// any other url unchanged.
  QXString AddSessionId(const QXString& url);

  /// Every setting back to its default (tests).
  void ResetForTesting();

  static constexpr double kDefaultTimeoutSec = 30;
  static constexpr uint64_t kDefaultMaxDownload = 0xFFFFFFFFull;  // 4 GiB - 1
  // A camera's full photo fits; it streams to its file and is decoded reduced to the screen.
  static constexpr uint64_t kDefaultMaxPicture = 50ull * 1024 * 1024;

 private:
  QXNetConnMgr();

  QXMutex m_lock;
  int m_config = 0;
  int m_type = CONN_DIRECT;  // the last type found
  QXUrl m_proxy;             // the last proxy built
  double m_timeout = kDefaultTimeoutSec;
  std::string m_caFile;
  uint64_t m_maxDownload = kDefaultMaxDownload;
  uint64_t m_maxPicture = kDefaultMaxPicture;
  std::string m_learningOrigin;  // "scheme://host:port", lower case; empty: none
  std::function<std::string()> m_sessionId;
  std::function<bool()> m_offline;
};
