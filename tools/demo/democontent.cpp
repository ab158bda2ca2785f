// DemoContent: the replies are made from the records the other replies carry, so a mark's
// list, a courseware item found by id, a topic and a notice's new items say what the lists
// and the course detail say.
#include "tools/demo/democontent.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/foundation/fileio.h"
#include "tools/demo/demofixtures.h"

namespace qx::demo {
namespace {

constexpr int kPageSize = 30;

// The comma-separated keys of a notice.
std::set<std::string> Keys(const std::string& text) {
  std::set<std::string> keys;
  size_t from = 0;
  while (from <= text.size()) {
    size_t to = text.find(',', from);
    if (to == std::string::npos) to = text.size();
    if (to > from) keys.insert(text.substr(from, to - from));
    from = to + 1;
  }
  return keys;
}

// The fixtures named "<no>.<key>=<value>.xml" for one command and key, in name order.
std::vector<std::string> KeyedFixtures(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<TiXmlDocument> Root(const std::string& no, int totalcount, int pageno) {
  auto doc = std::make_unique<TiXmlDocument>();
  TiXmlElement root("root");
  root.SetAttribute("no", no.c_str());
  root.SetAttribute("errno", 0);
  if (totalcount >= 0) {
    root.SetAttribute("totalcount", totalcount);
    root.SetAttribute("pageno", pageno);
  }
  doc->InsertEndChild(root);
  return doc;
}

}  // namespace

bool DemoContent::Load(std::string* error) {
  for (const std::string& file : KeyedFixtures(fixtures_, "210.categoryid=")) {
    std::string body;
    std::unique_ptr<TiXmlDocument> doc;
    if (!ReadWholeFile(file, &body) || !(doc = ParseReply(body))) {
      *error = "no course list in " + file;
      return false;
    }
    for (const TiXmlElement* e = doc->RootElement()->FirstChildElement("item"); e; e = e->NextSiblingElement("item")) {
      const std::string id = Attr(*e, "id");
      if (!records_.count(id)) records_[id].reset(static_cast<TiXmlElement*>(e->Clone()));
      if (std::atoi(Attr(*e, "markid").c_str()) == 0 ||
          std::any_of(marked_.begin(), marked_.end(), [&](const auto& m) { return Attr(*m, "id") == id; }))
        continue;
      marked_.push_back(std::unique_ptr<TiXmlElement>(static_cast<TiXmlElement*>(e->Clone())));
    }
  }
  for (const std::string& file : KeyedFixtures(fixtures_, "215.id=")) {
    std::string body;
    std::unique_ptr<TiXmlDocument> doc;
    if (!ReadWholeFile(file, &body) || !(doc = ParseReply(body))) {
      *error = "no course detail in " + file;
      return false;
    }
    for (const TiXmlElement* course = doc->RootElement()->FirstChildElement("item"); course;
         course = course->NextSiblingElement("item")) {
      for (const TiXmlElement* w = course->FirstChildElement("item"); w; w = w->NextSiblingElement("item")) {
        auto ware = std::unique_ptr<TiXmlElement>(static_cast<TiXmlElement*>(w->Clone()));
        // The item alone names its course, and may be commented on as its course may.
        ware->SetAttribute("setid", Attr(*course, "id").c_str());
        for (const char* inherited : {"enablecomment", "enablerating", "enabledownload"})
          if (!ware->Attribute(inherited) && course->Attribute(inherited))
            ware->SetAttribute(inherited, course->Attribute(inherited));
        coursewares_[Attr(*ware, "id")] = std::move(ware);
      }
    }
  }
  // The topics and the new items name their items; each must be one a list holds.
  auto expandAll = [&](const std::string& file, TiXmlElement* into,
                       std::vector<std::unique_ptr<TiXmlElement>>* items) {
    std::string body;
    std::unique_ptr<TiXmlDocument> doc;
    if (!ReadWholeFile(file, &body) || !(doc = ParseReply(body))) {
      *error = "no reply in " + file;
      return false;
    }
    if (into)
      for (const TiXmlAttribute* a = doc->RootElement()->FirstAttribute(); a; a = a->Next())
        into->SetAttribute(a->Name(), a->Value());
    for (const TiXmlElement* ref = doc->RootElement()->FirstChildElement("item"); ref;
         ref = ref->NextSiblingElement("item")) {
      auto item = std::make_unique<TiXmlElement>("item");
      if (!Expand(*ref, item.get())) {
        *error = file + " names \"" + Attr(*ref, "id") + "\", which no content list holds";
        return false;
      }
      if (into) into->InsertEndChild(*item);
      if (items) items->push_back(std::move(item));
    }
    return true;
  };
  const std::string topicPrefix = "211.id=";
  for (const std::string& file : KeyedFixtures(fixtures_, topicPrefix)) {
    const std::string name = std::filesystem::path(file).filename().string();
    auto root = std::make_unique<TiXmlElement>("root");
    if (!expandAll(file, root.get(), nullptr)) return false;
    topics_[name.substr(topicPrefix.size(), name.size() - topicPrefix.size() - 4)] = std::move(root);
  }
  const std::string fresh = fixtures_ + "/230.xml";
  std::error_code ec;
  if (std::filesystem::exists(fresh, ec) && !expandAll(fresh, nullptr, &newItems_)) return false;
  return true;
}

bool DemoContent::Expand(const TiXmlElement& reference, TiXmlElement* item) const {
  auto it = records_.find(Attr(reference, "id"));
  if (it == records_.end()) return false;
  for (const TiXmlAttribute* a = it->second->FirstAttribute(); a; a = a->Next()) item->SetAttribute(a->Name(), a->Value());
  for (const TiXmlAttribute* a = reference.FirstAttribute(); a; a = a->Next()) item->SetAttribute(a->Name(), a->Value());
  return true;
}

std::unique_ptr<TiXmlDocument> DemoContent::Reply(const test::RecordedRequest& request) const {
  const std::string no = request.Command();
  if (no == "216") return Marked(request);
  if (no == "217") return Courseware(request);
  if (no == "211") return Topic(request);
  if (no == "230") return NewItems(request);
  return nullptr;
}

// A mark's courses a page at a time, as the content lists page them.
std::unique_ptr<TiXmlDocument> DemoContent::Marked(const test::RecordedRequest& request) const {
  const std::string mark = request.Param("categoryid");
  const int page = std::max(1, std::atoi(request.Param("pageno").c_str()));
  int size = std::atoi(request.Param("pagesize").c_str());
  if (size <= 0) size = kPageSize;
  std::vector<const TiXmlElement*> found;
  for (const auto& e : marked_)
    if (!mark.empty() && Attr(*e, "markid") == mark) found.push_back(e.get());
  auto doc = Root("216", static_cast<int>(found.size()), page);
  const size_t from = std::min(found.size(), static_cast<size_t>(page - 1) * static_cast<size_t>(size));
  const size_t to = std::min(found.size(), from + static_cast<size_t>(size));
  for (size_t i = from; i < to; ++i) doc->RootElement()->InsertEndChild(*found[i]);
  return doc;
}

// An id the platform does not know finds nothing; the client then has no item to open.
std::unique_ptr<TiXmlDocument> DemoContent::Courseware(const test::RecordedRequest& request) const {
  auto doc = Root("217", -1, 0);
  auto it = coursewares_.find(request.Param("id"));
  if (it != coursewares_.end()) doc->RootElement()->InsertEndChild(*it->second);
  return doc;
}

// A topic the platform does not know is refused; a known one is its title, picture and items.
std::unique_ptr<TiXmlDocument> DemoContent::Topic(const test::RecordedRequest& request) const {
  auto it = topics_.find(request.Param("id"));
  auto doc = std::make_unique<TiXmlDocument>();
  if (it != topics_.end()) {
    doc->InsertEndChild(*it->second);
  } else {
    doc = Root("211", -1, 0);
    doc->RootElement()->SetAttribute("errno", -1);
  }
  return doc;
}

// Without a notice every new item; with one, the new items of its type whose ids it names, in
// the order of the list (none when it names none the platform has).
std::unique_ptr<TiXmlDocument> DemoContent::NewItems(const test::RecordedRequest& request) const {
  const std::string type = request.Param("cmdtype");
  const std::set<std::string> keys = Keys(request.Param("cmdkeys"));
  const bool all = type.empty() && keys.empty();
  auto doc = Root("230", -1, 0);
  for (const auto& item : newItems_) {
    const bool named = keys.count(Attr(*item, "id")) > 0;
    if (all || (Attr(*item, "tx_type") == type && named)) doc->RootElement()->InsertEndChild(*item);
  }
  return doc;
}

}  // namespace qx::demo
