// NuvraPlatform: the process's one client of the e-book library platform: its web API
// (sign-on, catalogue) and its content-management endpoint (new books, announcements,
// feedback). Every request but the feedback post blocks its caller.
#pragma once
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "iphone/Nuvra/Libs/NuvraPlatform/NUvraplatUser.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraXml.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"

/// Where the platform lives. Read from the user defaults at creation (keys below); tests and
/// the demo set it. Both addresses share the host.
struct NuvraPlatformConfig {
  std::string scheme = "https";
  std::string host = "library.quorbel.cn";
  int port = 443;
  std::string path = "/Usp/nuvra_usp/mobile.mvc";
  std::string cmsScheme = "https";
  int cmsPort = 8081;
  std::string cmsPath = "/index.php?g=Api";
  double timeoutSec = 20;  // silence before a request gives up

  /// "<scheme>://<host>:<port><path>"; "" when a part is unusable (a scheme other than http
  /// or https, a host with characters an address cannot carry, a port outside 1-65535).
  std::string platformAddress() const;
  std::string cmsAddress() const;

  /// The defaults overlaid with "NuvraPlatformScheme", "NuvraPlatformHost",
  /// "NuvraPlatformPort", "NuvraPlatformPath", "NuvraCMSScheme", "NuvraCMSPort", "NuvraCMSPath"
  /// and "NuvraPlatformTimeout" of the standard user defaults.
  static NuvraPlatformConfig FromUserDefaults();
};

/// Threads: the request operations run on the caller's thread, never the main loop's (each
/// may block for the time-out); `currentUser` is guarded, readers get a copy; the download
/// map is guarded. `cmsSubmitFeedback` and the "FeedbackNotify" notice belong to the main
/// loop. Failures are silent apart from a log line: empty lists, nothing, NO.
class NuvraPlatform {
 public:
  /// The one client, made on the first call, whichever thread calls first; never destroyed.
  static NuvraPlatform* sharePlatform();

  void setConfig(const NuvraPlatformConfig& config);
  NuvraPlatformConfig config() const;

  // ---- the request path ----
  /// The body of a complete 2xx reply; nothing for an error status, a failed transfer or a
  /// time-out.
  std::optional<std::string> getSyncUrl(const std::string& url);
  /// getSyncUrl with the given time-out, for clients that bound it otherwise.
  static std::optional<std::string> fetch(const std::string& url, double timeoutSec);
  /// The reply parsed (see NuvraXmlDocument::Parse); null when there is none.
  std::unique_ptr<NuvraXmlDocument> getRootElementFromSyncUrl(const std::string& url);

  // ---- sign-in ----
  /// Signs in with the record: by its digest ("singlelogin") when it has one, else by its
  /// Base64 password ("signin"). YES when the reply carries a "token"; `currentUser` then
  /// takes the user name, the digest (single sign-on), the token and the moment. NO, with
  /// `currentUser` untouched, for a null record, one without a name or without both digest
  /// and password, or a reply without a token.
  bool login(const NUvraplatUser* user);
  /// Single sign-on by the record's name alone: the digest is made now. On success
  /// `currentUser` takes the name, the token and the moment (not the digest).
  bool ssoLogin(const NUvraplatUser* user);
  /// YES when the platform answers the current token with "Code" "0"; NO without a token.
  bool isLogin();
  /// Any thread: a login or ssoLogin is under way. Each one that ends, signed in or not,
  /// posts kSignOnEndedNotification from the main loop afterwards, so a screen that saw this
  /// true on the main loop and then registered cannot miss the end.
  bool isSigningOn() const { return signingOn_.load() > 0; }
  static constexpr const char* kSignOnEndedNotification = "NuvraSignOnEnded";
  NUvraplatUser currentUser() const;
  void setCurrentUser(const NUvraplatUser& user);

  // ---- catalogue; each page asks for and reports 10 items ----
  NuvraBookList getRemondList(int page);
  NuvraBookList getNewList(int page);
  /// Search types: 0 all fields, 1 title, 2 author, 3 publisher, 4 abstract. The key is one
  /// query value whatever it holds.
  NuvraBookList bookSearch(const std::string& key, int page, int searchType);
  /// The resource groups, asked with the current token.
  NuvraGroupList getDigitresGroup();
  NuvraBookList getDigitresGroupList(int groupId, int page);
  /// The detail dictionary with "requestMetaid" set to `metaid`; nothing unless the reply's
  /// "Message" is "成功" and it has a "Record".
  std::optional<NuvraDetail> bookDetail(const std::string& metaid);
  /// No I/O: the download record noted from the Records of earlier replies; nothing when
  /// no reply named the book with a web "ContentURI". Any thread.
  std::optional<NuvraDownloadRecord> getDonwloadUrl(const std::string& metaid) const;

  // ---- content-management endpoint ----
  NuvraBookList getCMSNewBooksList(int page);
  /// The children dictionary of the book's Record, without "requestMetaid".
  std::optional<NuvraDetail> cmsbookDetail(const std::string& bookId);
  NuvraAnnouncementList getCMSAnnosList(int page);
  /// The announcement page's address (no request); "" when no address can be made.
  std::string getCMSAnnoDetailUrl(const std::string& annoId) const;
  /// Main loop: posts the text as the form field "content" and returns at once; a 2xx reply
  /// ends in "FeedbackNotify" with "success", anything else (an error status, no
  /// connection, silence) with "fail". Several posts may run at once, one notice each.
  /// Answers the post's number (1, 2, ...), which its notice carries under "post".
  int cmsSubmitFeedback(const std::string& text);
  /// Posts "FeedbackNotify" with the user info {"status": "success"} or {"status": "fail"}
  /// and {"post": "<number>"}.
  void sendFeedbackNotificationStatus(bool success, int post = 0);
  static constexpr const char* kFeedbackNotification = "FeedbackNotify";

  /// Tests: signed out, no download records, the configuration from the user defaults.
  void resetForTesting();

 private:
  NuvraPlatform();
  class FeedbackPost;
  friend class FeedbackPost;
  class SignOnScope;

  std::string platformRequest(const std::string& query) const;  // "" without an address
  std::string cmsRequest(const std::string& query) const;
  NuvraBookList fetchBookList(const std::string& url);
  std::optional<std::string> signInRequest(const std::string& url);
  void feedbackEnded(FeedbackPost* post, bool success);

  mutable std::mutex configLock_;
  NuvraPlatformConfig config_;
  mutable std::mutex userLock_;
  NUvraplatUser currentUser_;
  NuvraDownloadMap downloads_;
  std::atomic<int> signingOn_{0};
  std::list<std::unique_ptr<FeedbackPost>> posts_;  // main loop only
  int lastPost_ = 0;                                  // main loop only
};
