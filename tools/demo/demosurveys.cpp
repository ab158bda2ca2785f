// DemoSurveys: answering a survey twice counts the user once, as the platform counts people,
// not sheets; the later sheet replaces the earlier one.
#include "tools/demo/demosurveys.h"

#include <tinyxml.h>

#include "platform/foundation/fileio.h"
#include "tools/demo/demofixtures.h"

namespace qx::demo {

bool DemoSurveys::Load(std::string* error) {
  std::string body;
  std::unique_ptr<TiXmlDocument> doc;
  if (!ReadWholeFile(fixtures_ + "/300.xml", &body) || !(doc = ParseReply(body))) {
    *error = "no survey list in " + fixtures_ + "/300.xml";
    return false;
  }
  for (const TiXmlElement* e = doc->RootElement()->FirstChildElement("item"); e; e = e->NextSiblingElement("item"))
    listed_.push_back(Attr(*e, "id"));
  return true;
}

int DemoSurveys::Pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  int pending = 0;
  for (const std::string& id : listed_) pending += answered_.count(id) == 0;
  return pending;
}

bool DemoSurveys::Respond(const test::RecordedRequest& request, test::MadeReply* answer) {
  const std::string no = request.Command();
  if (no == "320") {
    Answer(answer, Commit(request));
    return true;
  }
  if (no != "300" && no != "301" && no != "2127") return false;
  const std::string body = List(no, request);
  if (body.empty()) return false;
  Answer(answer, body);
  return true;
}

std::string DemoSurveys::List(const std::string& no, const test::RecordedRequest& request) {
  std::string body;
  std::unique_ptr<TiXmlDocument> doc;
  if (!ReadFixture(fixtures_, no, request, &body) || !(doc = ParseReply(body))) return "";
  std::lock_guard<std::mutex> lock(mu_);
  for (TiXmlElement* e = doc->RootElement()->FirstChildElement("item"); e; e = e->NextSiblingElement("item"))
    if (answered_.count(Attr(*e, "id"))) e->SetAttribute("completecount", IntAttr(*e, "completecount") + 1);
  return PrintReply(*doc);
}

// The sheet is <body><item id=..>...</item></body>; a survey the platform does not hold, or a
// sheet that is not one, is refused.
std::string DemoSurveys::Commit(const test::RecordedRequest& request) {
  const std::string id = request.Param("surveyid");
  std::string questions;
  std::unique_ptr<TiXmlDocument> sheet = ParseReply(request.body);
  if (id.empty() || !ReadWholeFile(fixtures_ + "/310.surveyid=" + id + ".xml", &questions) || !sheet ||
      std::string(sheet->RootElement()->Value()) != "body")
    return EmptyReply("320", -1);
  std::lock_guard<std::mutex> lock(mu_);
  answered_[id] = request.body;
  return EmptyReply("320", 0);
}

}  // namespace qx::demo
