// DemoPlatform: the areas are asked in turn; the first that answers wins. The counts pass
// last, over the replies of the fixtures that carry them.
#include "tools/demo/demoplatform.h"

#include <tinyxml.h>

#include <algorithm>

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

}  // namespace

DemoPlatform::DemoPlatform(const std::string& fixtures)
    : fixtures_(fixtures), exams_(fixtures), comments_(fixtures), surveys_(fixtures), signIns_(fixtures),
      catalogue_(fixtures) {}

bool DemoPlatform::Load(std::string* error) {
  return exams_.Load(error) && comments_.Load(error) && surveys_.Load(error) && catalogue_.Load(error);
}

bool DemoPlatform::Respond(const test::RecordedRequest& request, test::MadeReply* answer) {
  return LogIn(request, answer) || exams_.Respond(request, answer) || comments_.Respond(request, answer) ||
         surveys_.Respond(request, answer) || signIns_.Respond(request, answer) ||
         catalogue_.Respond(request, answer) || Page(request, answer) || Rate(request, answer) ||
         Counts(request, answer);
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
// device that holds the certificate of an earlier log-in needs no code.
bool DemoPlatform::LogIn(const test::RecordedRequest& request, test::MadeReply* answer) const {
  const std::string no = request.Command();
  if (no != "10" && no != "100") return false;
  if (no == "10" && request.Param("type") != "loginbind") return false;
  const bool account = request.Param("loginname") == kUser && request.Param("pwd") == PasswordDigest(kPassword);
  int refusal = 0;
  if (!account) refusal = kWrongPassword;
  else if (no == "100" && request.Param("cer") != kCertificate && request.Param("sms") != kSmsCode)
    refusal = kWrongSmsCode;
  if (refusal == 0) return false;  // the fixture's reply
  Answer(answer, EmptyReply(no, refusal));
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

// The home tab's badges (201) and the personal centre's (600) count what still waits for the
// user; records name their items' comment counts as the comments stand.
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
  }
  if (counted) comments_.Recount(root);
  Answer(answer, PrintReply(*doc));
  return true;
}

}  // namespace qx::demo
