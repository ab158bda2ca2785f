// DemoSignIns: each sign-in's record is its fixture 2111.id=<id>.xml; the lists are their
// fixtures with the user's sign-ins moved across.
#include "tools/demo/demosignins.h"

#include <tinyxml.h>

#include <algorithm>

#include "platform/foundation/fileio.h"
#include "tools/demo/demofixtures.h"

namespace qx::demo {
namespace {

// The record of one sign-in as its fixture gives it; null when there is none.
std::unique_ptr<TiXmlDocument> LoadRecord(const std::string& fixtures, const std::string& id) {
  std::string body;
  // The id becomes part of a file name, so an empty one, or one holding "/" or "..", is turned
  // away before the disk is touched; id "7" reads 2111.id=7.xml.
  if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos ||
      !ReadWholeFile(fixtures + "/2111.id=" + id + ".xml", &body))
    return nullptr;
  std::unique_ptr<TiXmlDocument> doc = ParseReply(body);
  // Callers use the root's "item" without a null check, so a record lacking one counts as no
  // record. The explicit move is needed because a conditional expression does not move a local by
  // itself.
  return doc && doc->RootElement()->FirstChildElement("item") ? std::move(doc) : nullptr;
}

// Works on a document parsed afresh for the request, so the count never builds up: a fixture's 12
// shows as 13 however often it is asked for.
void MarkSigned(TiXmlElement* item, const std::string& when) {
  item->SetAttribute("flag", "signin");
  item->SetAttribute("signintime", when.c_str());
  item->SetAttribute("signinnum", IntAttr(*item, "signinnum") + 1);
}

}  // namespace

bool DemoSignIns::Respond(const test::RecordedRequest& request, test::MadeReply* answer) {
  const std::string no = request.Command();
  std::string body;
  if (no == "2110") body = List(request);
  else if (no == "2111") body = Record(request);
  else if (no == "2112") body = SignIn(request);
  else return false;
  // An empty body means the list or record could not be read; returning false passes the request
  // on to the next responder.
  if (body.empty()) return false;
  Answer(answer, body);
  return true;
}

std::string DemoSignIns::List(const test::RecordedRequest& request) {
  std::string body;
  std::unique_ptr<TiXmlDocument> doc;
  if (!ReadFixture(fixtures_, "2110", request, &body) || !(doc = ParseReply(body))) return "";
  TiXmlElement* root = doc->RootElement();
  const std::string flag = request.Param("flag");
  std::lock_guard<std::mutex> lock(mu_);
  if (flag == "nosignin") {
    for (TiXmlElement* e = root->FirstChildElement("item"); e;) {
      // RemoveChild deletes the element, so its sibling has to be fetched first.
      TiXmlElement* next = e->NextSiblingElement("item");
      if (times_.count(Attr(*e, "id"))) root->RemoveChild(e);
      e = next;
    }
  } else if (flag == "signin") {
    // The latest sign-in first, before those the list held already.
    for (const std::string& id : signed_) {
      std::unique_ptr<TiXmlDocument> record = LoadRecord(fixtures_, id);
      if (!record) continue;
      TiXmlElement item = *record->RootElement()->FirstChildElement("item");
      MarkSigned(&item, times_[id]);
      // TinyXML inserts a clone, so the local item may go out of scope. An empty list has no child
      // to insert before, hence the append.
      if (TiXmlElement* first = root->FirstChildElement("item")) root->InsertBeforeChild(first, item);
      else root->InsertEndChild(item);
    }
  }
  // Counted after the edits, so both totals match the items sent, whatever the flag.
  int n = 0;
  for (TiXmlElement* e = root->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) ++n;
  root->SetAttribute("count", n);
  root->SetAttribute("totalcount", n);
  return PrintReply(*doc);
}

std::string DemoSignIns::Record(const test::RecordedRequest& request) {
  const std::string id = request.Param("id");
  std::unique_ptr<TiXmlDocument> record = LoadRecord(fixtures_, id);
  if (!record) return "";
  std::lock_guard<std::mutex> lock(mu_);
  // Looked up with find, since operator[] would add an entry and SignIn would then take the id as
  // signed.
  auto when = times_.find(id);
  if (when != times_.end()) MarkSigned(record->RootElement()->FirstChildElement("item"), when->second);
  return PrintReply(*record);
}

std::string DemoSignIns::SignIn(const test::RecordedRequest& request) {
  const std::string id = request.Param("id");
  std::unique_ptr<TiXmlDocument> record = LoadRecord(fixtures_, id);
  if (!record) return EmptyReply("2112", kFailed);
  const std::string flag = Attr(*record->RootElement()->FirstChildElement("item"), "flag");
  std::lock_guard<std::mutex> lock(mu_);
  // The fixture still says "nosignin" after a sign-in, so times_ is what catches a repeat. Check
  // and insert share one lock, so of two simultaneous requests only one succeeds.
  if (flag == "signin" || times_.count(id)) return EmptyReply("2112", kAlreadySigned);
  if (flag != "nosignin") return EmptyReply("2112", kTimeOver);
  // Both containers change under the same lock; List counts on every id in signed_ having its time
  // here.
  times_[id] = NowText();
  signed_.insert(signed_.begin(), id);
  return EmptyReply("2112", 0);
}

}  // namespace qx::demo
