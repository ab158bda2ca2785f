// QXSettings: the client's settings (servers, account, player and list options, enterprise,
// XMPP account and CA) from the settings file "quorbel.cfg": the bundle's copy, the global copy in
// the root data folder and the user's own copy. The password and log-in certificate live in
// the keychain, never in the file.
#pragma once
#include <cstdint>
#include <map>
#include <string>

/// Main thread. Text getters answer the field itself (never null). Setters change memory;
/// Save() keeps them.
class QXSettings {
 public:
  /// The longest user name and password kept; a longer one is refused whole, never cut.
  static constexpr size_t kMaxAccountBytes = 255;
  static constexpr const char* kFileName = "quorbel.cfg";

  /// Created and loaded on first use.
  static QXSettings* GetInstance();

  /// Reads the global file, then the user's file over it; true when the last file tried
  /// loaded. Then hands "iapid" to the connection manager (QXNetConnMgr::SetConfig).
  bool Load();
  /// Reads that account's own file over the fields (offline log-in); false when a name is
  /// empty or the file does not load.
  bool Load(const char* customer, const char* name);
  /// Writes the changeable values into the elements that the global and the user's file
  /// already hold, and the password and certificate into the keychain (an empty one is
  /// removed there). True when the user's file loaded and was written and the keychain took
  /// both; a secret it refused keeps the file's own value for it.
  bool Save();
  /// Copies the bundle's file into the root data folder when it is missing there.
  bool InstallGlobalFile();
  /// Copies the global file into the user's folder when it is missing there (first log-in).
  bool InstallUserFile();

  bool DeleteCache();
  bool Logout();
  bool LogoutWithClearSid();

  int GetBufTime() const { return m_bufTime; }
  void SetBufTime(int v) { m_bufTime = v; }
  int GetPlayMode() const { return m_playMode; }
  void SetPlayMode(int v) { m_playMode = static_cast<signed char>(v); }
  int GetFullScreenMode() const { return m_fullScreenMode; }
  void SetFullScreenMode(int v) { m_fullScreenMode = static_cast<signed char>(v); }
  signed char GetShake() const { return m_shake; }
  void SetShake(signed char v) { m_shake = v; }
  signed char GetAutoLoadMore() const { return m_autoLoadMore; }
  void SetAutoLoadMore(signed char v) { m_autoLoadMore = v; }
  signed char GetAutoLogin() const { return static_cast<signed char>(m_autoLogin); }
  void SetAutoLogin(signed char v) { m_autoLogin = v; }
  int GetIapId() const { return m_iapId; }

  /// User name and password: false (field unchanged, logged) for null text, text that is not
  /// UTF-8, or more than kMaxAccountBytes bytes.
  const char* GetUserName() const { return m_name.c_str(); }
  bool SetUserName(const char* name);
  /// Whether SetUserName and SetUserPass would keep text, asked before changing anything.
  static bool KeepsAccountText(const char* text);
  const char* GetUserPass() const { return m_pass.c_str(); }
  bool SetUserPass(const char* pass);
  /// The other texts are cut to their width on a character boundary.
  const char* GetUserId() const { return m_userId.c_str(); }
  void SetUserId(const char* v);
  const char* GetCustomer() const { return m_customer.c_str(); }
  void SetCustomer(const char* v);
  const char* GetServerUrl() const { return m_serverUrl.c_str(); }
  void SetServerUrl(const char* v);
  const char* GetCenterServerUrl() const { return m_centerServerUrl.c_str(); }
  /// The centre server normally comes from the bundle's file; a deployment or a test may
  /// point it elsewhere.
  void SetCenterServerUrl(const char* v);
  const char* GetCer() const { return m_cer.c_str(); }
  void setCer(const char* v);
  void SetSelServer(signed char v) { m_selServer = v; }
  signed char GetSelServer() const { return m_selServer; }

  const char* GetEnterpriseId() const { return m_enterpriseId.c_str(); }
  const char* GetEnterpriseTitle() const { return m_enterpriseTitle.c_str(); }
  const char* GetEnterpriseSlogan() const { return m_enterpriseSlogan.c_str(); }

  const char* GetXMPPJid() const { return m_xmppJid.c_str(); }
  void SetXMPPJid(const char* v) { m_xmppJid = v ? v : ""; }
  const char* GetXMPPPwd() const { return m_xmppPwd.c_str(); }
  void SetXMPPPwd(const char* v) { m_xmppPwd = v ? v : ""; }
  const char* GetXMPPHostname() const { return m_xmppHost.c_str(); }
  void SetXMPPHostname(const char* v) { m_xmppHost = v ? v : ""; }
  const char* GetXMPPManager() const { return m_xmppManager.c_str(); }
  void SetXMPPManager(const char* v) { m_xmppManager = v ? v : ""; }
  /// A PEM file of CAs the XMPP server's certificate may chain to beside the system's (a
  /// private server's); empty: the system's only. Like the centre server it is the
  /// deployment's: only the global file sets it, and signing out keeps it.
  const char* GetXMPPCaFile() const { return m_xmppCaFile.c_str(); }
  void SetXMPPCaFile(const char* v);

  /// Offline log-in keeps a salted slow digest of the password (never the password) per account.
  /// This starts deriving it for the current customer and user on a worker, so a sign-in never
  /// waits for it, and answers whether it started (false without a user name).
  /// The record is written to the keychain on the main loop when the worker hands it back, under
  /// the account captured here even if the user signs out or another signs in meanwhile. A later
  /// start for the same account supersedes this one: its result is then dropped, so an older
  /// password never overwrites a newer one. Until the record lands the account keeps its
  /// previous one (or none).
  bool RememberOfflinePassword(const char* password);
  /// False when nothing is kept for the account or the password does not match. Records are
  /// written whole on the main loop, so this never sees half of one.
  static bool CheckOfflinePassword(const char* customer, const char* name, const char* password);

  /// Paths of the two files (the user's file is empty while there is no known user).
  std::string GlobalFilePath() const;
  std::string UserFilePath() const;

  /// Tests: every field back to its initial value, nothing read.
  void ResetForTesting();

 private:
  QXSettings();
  void Reset();
  bool LoadFile(const std::string& path, const char* const* order, bool global);
  void LoadSecrets();
  /// Main loop: keeps the record a worker derived unless a newer derivation for the account
  /// was started since.
  void StoreOfflineRecord(const std::string& account, uint64_t serial, const std::string& record);

  int m_iapId;
  std::string m_centerServerUrl;
  int m_autoLogin;
  std::string m_serverUrl;
  std::string m_customer;
  std::string m_name;
  std::string m_pass;
  std::string m_cer;
  std::string m_userId;
  int m_bufTime;
  int m_rotation;
  signed char m_enableRoom;
  signed char m_newContent;
  signed char m_shake;
  signed char m_autoLoadMore;
  signed char m_playMode;
  signed char m_fullScreenMode;
  std::string m_enterpriseId;
  std::string m_enterpriseTitle;
  std::string m_enterpriseSlogan;
  signed char m_selServer;
  std::string m_xmppJid, m_xmppPwd, m_xmppHost, m_xmppManager;
  std::string m_xmppCaFile;
  // Offline digests under way: account key -> serial of the newest. Serials are never reused,
  // so a reset (which forgets the map) drops whatever is still under way.
  std::map<std::string, uint64_t> m_offlinePending;
  uint64_t m_offlineSerial = 0;
};
