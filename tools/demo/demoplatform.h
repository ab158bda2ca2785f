// DemoPlatform: the demo's learning platform where it must remember what the user did, as a
// TestServer responder over the demo's fixtures: the account check of the log-in, the
// password changed (with the old one or, found again, with an SMS code), the user's photo, exams
// handed in and marked, comments, surveys answered, sign-ins, the library's search, the
// courses of a mark and a courseware item by its id, and the
// platform's own pages (the user's title, the credit rules, an exam's ranking) and the user's
// likes of courses and news (250, 251), one each. Counts that
// other replies carry (pending exams and surveys, comment counts) follow. Every request it
// does not answer is left to the fixtures. Thread-safe: each area keeps its own lock.
#pragma once
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tools/demo/democatalogue.h"
#include "tools/demo/democomments.h"
#include "tools/demo/democontent.h"
#include "tools/demo/demoexams.h"
#include "tools/demo/demosignins.h"
#include "tools/demo/demosurveys.h"
#include "tools/testserver/testserver.h"

namespace qx::demo {

class DemoPlatform {
 public:
  // The demo account; the log-in asks the SMS code of a device without the certificate.
  static constexpr const char* kUser = "demo";
  static constexpr const char* kPassword = "demo123";
  static constexpr const char* kSmsCode = "246810";
  static constexpr const char* kCertificate = "demo-cert-01";
  /// The mobile number the account is bound to: a forgotten password is found with it.
  static constexpr const char* kPhone = "13800000001";
  /// Where the platform's own pages live; fixtures/pages/<name> answers "<kPagesPath><name>".
  static constexpr const char* kPagesPath = "/mlearn/pages/";
  /// Where the user's uploaded photo is served; the profile (600) names it.
  static constexpr const char* kPhotoPath = "/mlearn/photos/";
  /// The largest photo the platform takes, bytes.
  static constexpr size_t kMaxPhoto = 2u << 20;
  /// Where the pictures sent in chats (803) and rooms' pictures (804) are served, "<kChatPicturePath><n>.<png|jpg>" and
  /// their thumbnails "<kChatPicturePath><n>-thumb.<png|jpg>"; the platform keeps the last
  /// kChatPicturesKept.
  static constexpr const char* kChatPicturePath = "/mlearn/chatpics/";
  static constexpr size_t kChatPicturesKept = 32;

  /// The platform's refusals of a log-in, as "errno" carries them.
  enum LogInRefusal { kWrongPassword = -10, kWrongNameOrPhone = 30, kWrongSmsCode = 32 };
  /// A second like of the same item.
  static constexpr int kRatedBefore = -14;

  explicit DemoPlatform(const std::string& fixtures);
  /// Reads the fixtures the areas keep state over; false with the reason when one is missing.
  bool Load(std::string* error);
  /// Keeps the account's password in `path` from now on, as the platform keeps it from one
  /// start to the next: a password changed in an earlier run is read back from there.
  void SetAccountFile(const std::string& path);
  bool Respond(const test::RecordedRequest& request, test::MadeReply* answer);

 private:
  bool LogIn(const test::RecordedRequest& request, test::MadeReply* answer);
  bool Password(const test::RecordedRequest& request, test::MadeReply* answer);
  bool Photo(const test::RecordedRequest& request, test::MadeReply* answer);
  bool ChatPicture(const test::RecordedRequest& request, test::MadeReply* answer);
  std::string PhotoName() const;  // under mu_; "" before the first upload
  bool Page(const test::RecordedRequest& request, test::MadeReply* answer) const;
  bool Counts(const test::RecordedRequest& request, test::MadeReply* answer) const;
  bool Content(const test::RecordedRequest& request, test::MadeReply* answer) const;
  bool Rate(const test::RecordedRequest& request, test::MadeReply* answer);

  std::string fixtures_;
  DemoExams exams_;
  DemoComments comments_;
  DemoSurveys surveys_;
  DemoSignIns signIns_;
  DemoCatalogue catalogue_;
  DemoContent content_;
  mutable std::mutex mu_;
  std::set<std::string> rated_;  // "<command>/<id>": the user's likes
  std::string password_;         // the digest the account's password has now
  std::string accountFile_;      // where password_ is kept; "" keeps it for this run only
  std::string photo_, photoType_;  // the photo uploaded last, and its content type
  int photos_ = 0;                 // uploads taken: each photo gets a name of its own
  struct Picture {
    std::string bytes, type;
  };
  std::map<int, Picture> chatPictures_;  // the chat pictures kept, by number
  int chatPictureCount_ = 0;             // chat pictures taken
};

}  // namespace qx::demo
