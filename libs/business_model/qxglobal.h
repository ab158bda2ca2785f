// QXGlobal: the business layer's process-wide state (session id, offline flag, update URL) and
// the helpers every request needs: data folders, the password digest, percent-encoding.
// QXGlobalListener: the one receiver of the server's "signed in elsewhere" and "log in again".
#pragma once
#include <string>

#include "libs/tools/qxstring.h"

/// What the log-in request tells the server about the device.
struct TSystemInfo {
  int m_nWidth;          // screen pixels
  int m_nHeight;
  char m_szAccept[200];  // the media types the client plays
  char m_szLang[20];     // first preferred language, or "zh-Hans"
};

/// Main thread. Lives for the process; tests reset it with ResetForTesting.
class QXGlobal {
 public:
  static QXGlobal* TheOne();
  virtual ~QXGlobal();

  /// False (out untouched) when there is no session id.
  bool GetSessionID(QXString& out) const;
  bool HasSessionID() const { return !m_sessionId.empty(); }
  /// An empty text clears it.
  void SetSessionID(const QXString& sid);
  void SetUpdateUrl(const QXString& url);
  QXString GetUpdateUrl() const { return QXString(m_updateUrl.c_str()); }
  void SetUserStatus(signed char status) { m_userStatus = status; }
  signed char GetUserStatus() const { return m_userStatus; }
  bool IsOffline() const { return m_offline != 0; }
  void SetOffline(signed char offline) { m_offline = offline; }

  /// The digest the servers expect as "pwd": the upper-case hex MD5 of the password without
  /// its first and last digit (30 digits).
  static QXString EncryptPass(const char* password);
  /// A percent-encoded copy the caller frees with delete[]; null for null text. Besides the
  /// URL delimiters, every byte 0x80-0xFF and every control byte is escaped.
  static char* Encode(const char* text);
  static std::string EncodeString(const std::string& text);
  /// "name=<encoded value>", the form every request parameter takes.
  static std::string Param(const char* name, const std::string& value);
  /// The address with "sid=<session id>" added as a query parameter, before any fragment;
  /// unchanged when its host is not the learning server's (QXNetConnMgr::LearningHost), when
  /// it already has a parameter named "sid" or there is no session id. "" for null.
  static std::string UrlWithSessionId(const char* url);
  /// Whether the query of url has a parameter named exactly name ("usid" is not "sid").
  static bool HasQueryParam(const char* url, const char* name);

  /// "<data root>/Documents/rvq/", created when missing.
  QXString GetRootDir() const;
  /// The signed-in user's folder "<root dir><customer>/<user>/" when a session id exists or
  /// the client is offline and both names are set; the root dir otherwise.
  QXString GetUserDir() const;
  /// The user's folder as above, but false when there is no known user (nothing is created).
  bool GetKnownUserDir(std::string* dir) const;
  /// A user or customer name as one folder name that cannot leave its parent: bytes outside
  /// [A-Za-z0-9_-.@] and non-ASCII UTF-8 become "%XX", a leading dot too; a name too long for
  /// one folder becomes "~" and its MD5. Empty for an empty name.
  static std::string FolderName(const std::string& name);

  /// Empties the caches folder (but "books", "cover", "dmsession" and "dmtmp"), then the user
  /// database's "cacheinfo". False, touching nothing, when the folder resolves outside the
  /// data root; false when an entry could not be removed or the table not emptied.
  bool ClearCache();
  /// Gathered on first use and kept.
  const TSystemInfo* SystemInfo();
  /// The screen size the shell reports (before the first SystemInfo); 640x1136 otherwise.
  void SetScreenPixels(int width, int height);
  /// Whether the network is reachable (Wi-Fi or cellular).
  bool IsExistNetwork() const;

  /// Tests: no session, online, no update URL, system information gathered again.
  void ResetForTesting();

 private:
  QXGlobal();

  std::string m_sessionId;
  std::string m_updateUrl;
  TSystemInfo* m_pSystemInfo = nullptr;  // owned
  int m_screenWidth = 640;
  int m_screenHeight = 1136;
  signed char m_userStatus = 0;
  signed char m_offline = 0;
};

/// The application's receiver of kick-out (-4) and relogin (-10) verdicts. Borrowed: the
/// installer removes it (SetListener(nullptr)) before it goes away.
class QXGlobalListener {
 public:
  virtual ~QXGlobalListener();
  virtual void OnKicked(int code) = 0;

  static void SetListener(QXGlobalListener* listener);
  static QXGlobalListener* GetListener();

 private:
  static QXGlobalListener* m_pTHIS;
};
