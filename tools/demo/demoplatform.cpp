// DemoPlatform: the areas are asked in turn; the first that answers wins. The counts pass
// last, over the replies of the fixtures that carry them.
#include "tools/demo/demoplatform.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "libs/tools/qxmd5.h"
#include "platform/foundation/fileio.h"
#include "tools/demo/demofixtures.h"

namespace qx::demo {
namespace {

// The password digest the client sends: 30 hex digits out of the password's upper-case MD5.
std::string PasswordDigest(const std::string& password) {
  return MD5Hex(password.data(), password.size()).substr(1, 30);
}

// Replies whose records carry a comment count.
constexpr const char* kCommentCounted[] = {"201", "210", "211", "213", "214", "215", "216",
                                           "217", "218", "220", "230", "2124"};

// A password as the client sends it: its digest, 30 hexadecimal digits.
bool IsDigest(const std::string& s) {
  return s.size() == 30 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The content type of a picture the platform takes, PNG or JPEG; "" for anything else.
std::string PictureType(const std::string& bytes) {
  if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "image/png";
  if (bytes.rfind("\xff\xd8\xff", 0) == 0) return "image/jpeg";
  return "";
}

}  // namespace

DemoPlatform::DemoPlatform(const std::string& fixtures)
    : fixtures_(fixtures), exams_(fixtures), comments_(fixtures), surveys_(fixtures), signIns_(fixtures),
      catalogue_(fixtures), content_(fixtures), password_(PasswordDigest(kPassword)) {}

bool DemoPlatform::Load(std::string* error) {
  return exams_.Load(error) && comments_.Load(error) && surveys_.Load(error) && catalogue_.Load(error) &&
         content_.Load(error);
}

void DemoPlatform::SetAccountFile(const std::string& path) {
  std::string kept;
  std::lock_guard<std::mutex> lock(mu_);
  accountFile_ = path;
  if (ReadWholeFile(path, &kept, 1024)) {
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == '\r')) kept.pop_back();
    if (IsDigest(kept)) password_ = kept;
  }
}

bool DemoPlatform::Respond(const test::RecordedRequest& request, test::MadeReply* answer) {
  return LogIn(request, answer) || Password(request, answer) || Photo(request, answer) ||
         ChatPicture(request, answer) || exams_.Respond(request, answer) || comments_.Respond(request, answer) ||
         surveys_.Respond(request, answer) || signIns_.Respond(request, answer) ||
         catalogue_.Respond(request, answer) || Page(request, answer) || Rate(request, answer) ||
         Content(request, answer) || Counts(request, answer);
}

// A like counts once per user and item; the reply carries the item's new count of likes,
// its record's "pv" and the user's.
bool DemoPlatform::Rate(const test::RecordedRequest& request, test::MadeReply* answer) {
  const std::string no = request.Command(), id = request.Param("id");
  if (no != "250" && no != "251") return false;
  int likes = -1;
  for (const char* record : {"215", "218"}) {
    std::string body;
    std::unique_ptr<TiXmlDocument> doc;
    if (id.empty() || !ReadFixture(fixtures_, record, request, &body) || !(doc = ParseReply(body))) continue;
    for (const TiXmlElement* e = doc->RootElement()->FirstChildElement("item"); e && likes < 0;
         e = e->NextSiblingElement("item"))
      if (Attr(*e, "id") == id) likes = IntAttr(*e, "pv");
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (likes < 0) {
    Answer(answer, EmptyReply(no, -1));
  } else if (!rated_.insert(no + "/" + id).second) {
    Answer(answer, EmptyReply(no, kRatedBefore));
  } else {
    Answer(answer, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root no=\"" + no + "\" errno=\"0\" rating=\"" +
                       std::to_string(likes + 1) + "\"/>\n");
  }
  return true;
}

// A wrong account is refused as the platform refuses it, on the SMS-code request too; a
// device that holds the certificate of an earlier log-in needs no code. The code for finding
// a forgotten password goes only to the number the account is bound to.
bool DemoPlatform::LogIn(const test::RecordedRequest& request, test::MadeReply* answer) {
  const std::string no = request.Command();
  if (no != "10" && no != "100") return false;
  const std::string type = request.Param("type");
  if (no == "10" && type != "loginbind" && type != "findpwd") return false;
  int refusal = 0;
  if (type == "findpwd") {
    if (request.Param("loginname") != kUser || request.Param("phone") != kPhone) refusal = kWrongNameOrPhone;
  } else {
    std::lock_guard<std::mutex> lock(mu_);
    if (request.Param("loginname") != kUser || request.Param("pwd") != password_) refusal = kWrongPassword;
    else if (no == "100" && request.Param("cer") != kCertificate && request.Param("sms") != kSmsCode)
      refusal = kWrongSmsCode;
  }
  if (refusal == 0) return false;  // the fixture's reply
  Answer(answer, EmptyReply(no, refusal));
  return true;
}

// The password changed with the current one (110); a forgotten one looked for with the
// account, its number and an SMS code (121), then set with the same code (111). From then on
// only the new password logs in.
bool DemoPlatform::Password(const test::RecordedRequest& request, test::MadeReply* answer) {
  const std::string no = request.Command();
  if (no != "110" && no != "111" && no != "121") return false;
  const std::string fresh = request.Param("newpwd");
  int refusal = 0;
  std::lock_guard<std::mutex> lock(mu_);
  if (request.Param("loginname") != kUser) {
    refusal = no == "110" ? kWrongPassword : kWrongNameOrPhone;
  } else if (no == "110") {
    if (request.Param("oldpwd") != password_) refusal = kWrongPassword;
  } else if (no == "121" && request.Param("phone") != kPhone) {
    refusal = kWrongNameOrPhone;
  } else if (request.Param("sms") != kSmsCode) {
    refusal = kWrongSmsCode;
  }
  if (refusal == 0 && no != "121" && !IsDigest(fresh)) refusal = -1;
  // A password that could not be kept is not changed: the account would not log in with it
  // after the next start.
  if (refusal == 0 && no != "121" && !accountFile_.empty() && !WriteFileAtomically(accountFile_, fresh + "\n"))
    refusal = -1;
  if (refusal == 0 && no != "121") password_ = fresh;
  Answer(answer, EmptyReply(no, refusal));
  return true;
}

std::string DemoPlatform::PhotoName() const {
  return photos_ == 0 ? "" : "demo-" + std::to_string(photos_) + (photoType_ == "image/png" ? ".png" : ".jpg");
}

// The photo comes as the form part "pic" of command 601; the platform takes a PNG or JPEG
// picture and serves it under a new name, so a client's cached copy of the last one is not
// shown for it.
bool DemoPlatform::Photo(const test::RecordedRequest& request, test::MadeReply* answer) {
  std::lock_guard<std::mutex> lock(mu_);
  if (request.path.rfind(kPhotoPath, 0) == 0) {
    *answer = test::MadeReply();
    if (photos_ == 0 || request.path.substr(std::char_traits<char>::length(kPhotoPath)) != PhotoName()) {
      answer->status = 404;
      answer->content_type = "text/plain";
      answer->body = "no such photo\n";
    } else {
      answer->content_type = photoType_;
      answer->body = photo_;
    }
    return true;
  }
  if (request.Command() != "601") return false;
  const test::RecordedPart* pic = request.multipart_ok ? request.FindPart("pic") : nullptr;
  const std::string bytes = pic ? pic->content : "";
  const std::string type = PictureType(bytes);
  if (bytes.size() > kMaxPhoto || type.empty()) {
    Answer(answer, EmptyReply("601", -1));
    return true;
  }
  photo_ = bytes;
  photoType_ = type;
  ++photos_;
  Answer(answer, EmptyReply("601", 0));
  return true;
}

// A picture sent in a chat comes as the form part "pic" of command 803, a room's picture as
// that of 804; the reply's item names where the picture and its thumbnail are served, the
// links the chat message or the room then carries.
// The demo's thumbnail is the picture itself. The oldest pictures are dropped beyond the ones
// kept, so a long chat cannot fill the server's memory.
bool DemoPlatform::ChatPicture(const test::RecordedRequest& request, test::MadeReply* answer) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string prefix = kChatPicturePath;
  if (request.path.rfind(prefix, 0) == 0) {
    // "<n>.<ext>" or "<n>-thumb.<ext>", the extension the one the picture was served under.
    const std::string name = request.path.substr(prefix.size());
    size_t digits = 0;
    while (digits < name.size() && digits < 9 && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
    auto found = digits > 0 ? chatPictures_.find(std::atoi(name.substr(0, digits).c_str())) : chatPictures_.end();
    *answer = test::MadeReply();
    if (found != chatPictures_.end()) {
      const std::string ext = found->second.type == "image/png" ? ".png" : ".jpg";
      const std::string rest = name.substr(digits);
      if (rest == ext || rest == "-thumb" + ext) {
        answer->content_type = found->second.type;
        answer->body = found->second.bytes;
        return true;
      }
    }
    answer->status = 404;
    answer->content_type = "text/plain";
    answer->body = "no such picture\n";
    return true;
  }
  const std::string no = request.Command();
  if (no != "803" && no != "804") return false;
  const test::RecordedPart* pic = request.multipart_ok ? request.FindPart("pic") : nullptr;
  const std::string bytes = pic ? pic->content : "";
  const std::string type = PictureType(bytes);
  if (bytes.size() > kMaxPhoto || type.empty() || (no == "804" && request.Param("id").empty())) {
    Answer(answer, EmptyReply(no, -1));
    return true;
  }
  const int n = ++chatPictureCount_;
  chatPictures_[n] = Picture{bytes, type};
  while (chatPictures_.size() > kChatPicturesKept) chatPictures_.erase(chatPictures_.begin());
  const std::string base = "@BASE_URL@" + prefix + std::to_string(n), ext = type == "image/png" ? ".png" : ".jpg";
  TiXmlElement root("root");
  root.SetAttribute("no", no.c_str());
  root.SetAttribute("errno", 0);
  TiXmlElement item("item");
  item.SetAttribute("url", (base + ext).c_str());
  item.SetAttribute("thumb_url", (base + "-thumb" + ext).c_str());
  root.InsertEndChild(item);
  Answer(answer, PrintReply(root));
  return true;
}

bool DemoPlatform::Page(const test::RecordedRequest& request, test::MadeReply* answer) const {
  const std::string prefix = kPagesPath;
  if (request.path.rfind(prefix, 0) != 0) return false;
  const std::string name = request.path.substr(prefix.size());
  std::string body;
  *answer = test::MadeReply();
  answer->content_type = "text/html; charset=utf-8";
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.' ||
      !ReadWholeFile(fixtures_ + "/pages/" + name, &body)) {
    answer->status = 404;
    answer->body = "<html><body><p>没有这个页面。</p></body></html>";
  } else {
    answer->body = body;
  }
  return true;
}

bool DemoPlatform::Content(const test::RecordedRequest& request, test::MadeReply* answer) const {
  std::unique_ptr<TiXmlDocument> doc = content_.Reply(request);
  if (!doc) return false;
  if (comments_.Changed()) comments_.Recount(doc->RootElement());
  Answer(answer, PrintReply(*doc));
  return true;
}

// The home tab's badges (201) and the personal centre's (600) count what still waits for the
// user, and the profile names the photo last uploaded; records name their items' comment
// counts as the comments stand.
bool DemoPlatform::Counts(const test::RecordedRequest& request, test::MadeReply* answer) const {
  const std::string no = request.Command();
  const bool counted = std::find(std::begin(kCommentCounted), std::end(kCommentCounted), no) !=
                       std::end(kCommentCounted);
  if (no != "201" && no != "600" && !(counted && comments_.Changed())) return false;
  std::string body;
  std::unique_ptr<TiXmlDocument> doc;
  if (!ReadFixture(fixtures_, no, request, &body) || !(doc = ParseReply(body))) return false;
  TiXmlElement* root = doc->RootElement();
  for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
    const std::string type = Attr(*e, "type");
    if (no == "201" && type == "exam") e->SetAttribute("count", exams_.Pending());
    if (no == "201" && type == "survey") e->SetAttribute("count", surveys_.Pending());
    if (no == "600" && e->Attribute("undoexam")) e->SetAttribute("undoexam", exams_.Pending());
    if (no == "600") {
      std::lock_guard<std::mutex> lock(mu_);
      if (photos_ > 0) e->SetAttribute("headimage", ("@BASE_URL@" + std::string(kPhotoPath) + PhotoName()).c_str());
    }
  }
  if (counted) comments_.Recount(root);
  Answer(answer, PrintReply(*doc));
  return true;
}

}  // namespace qx::demo
