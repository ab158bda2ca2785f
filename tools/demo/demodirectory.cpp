// A search as the platform's directory answers it: a case-blind match of the keyword in the
// name or the JID (an empty keyword finds no one), the total of matches, then the page asked
// for ("pageno" from 1, "pagesize" people), or every match when the request pages nothing.
#include "tools/demo/demodirectory.h"

#include <dirent.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/fileio.h"
#include "platform/foundation/text.h"

namespace qx::demo {

namespace {

// Loads the staff records once into memory and answers keyword searches over them. Load turns each
// record into a jid, a name and the ready-printed XML of its element, so Respond only filters
// people_ and joins strings. Respond never changes people_, which is why it needs no lock as long
// as Load has finished first.
bool Contains(const std::string& text, const std::string& key) {
  return !key.empty() && qx::AsciiLower(text).find(qx::AsciiLower(key)) != std::string::npos;
}

// An absent value, text that atoi reads as 0, a zero and a negative number all end at the
// fallback, so "pageno=0" gives page 1.
int Number(const qx::test::RecordedRequest& r, const char* name, int fallback) {
  const std::string v = r.Param(name);
  const int n = v.empty() ? fallback : std::atoi(v.c_str());
  return n > 0 ? n : fallback;
}

}  // namespace

bool Directory::Load(const std::string& fixtures) {
  DIR* dir = opendir(fixtures.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.rfind("401.jid=", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
      names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    std::string text;
    if (!qx::ReadWholeFile(fixtures + "/" + name, &text)) continue;
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = doc.RootElement();
    for (const TiXmlElement* item = root ? root->FirstChildElement("item") : nullptr; item;
         item = item->NextSiblingElement("item")) {
      TiXmlPrinter printer;
      // Stream printing leaves out indentation and line breaks, so the stored elements can be
      // joined directly in a reply.
      printer.SetStreamPrinting();
      item->Accept(&printer);
      const char* jid = item->Attribute("jid");
      const char* who = item->Attribute("name");
      if (jid && *jid) people_.push_back(Person{jid, who ? who : "", printer.CStr()});
    }
  }
  // readdir promises no order; sorting by JID keeps the pages of one search consistent with each
  // other.
  std::sort(people_.begin(), people_.end(), [](const Person& a, const Person& b) { return a.jid < b.jid; });
  return !people_.empty();
}

bool Directory::Respond(const qx::test::RecordedRequest& r, qx::test::MadeReply* out) const {
  if (r.Command() != "410") return false;
  const std::string key = r.Param("key");
  std::vector<const Person*> found;
  for (const Person& p : people_)
    if (Contains(p.name, key) || Contains(p.jid, key)) found.push_back(&p);
  const bool paged = r.HasParam("pageno");
  const int page = Number(r, "pageno", 1);
  const int size = paged ? Number(r, "pagesize", 30) : static_cast<int>(found.size());
  std::string items;
  // With 65 matches and a pagesize of 30, page 2 starts at index 30 and page 3 holds the last
  // five. Page 4 starts at 90, so it carries no items but still reports totalcount 65.
  const size_t from = static_cast<size_t>(page - 1) * static_cast<size_t>(size);
  for (size_t i = from; i < found.size() && i < from + static_cast<size_t>(size); ++i) items += found[i]->item;
  out->body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"410\" errno=\"0\" totalcount=\"" +
              std::to_string(found.size()) + "\" pageno=\"" + std::to_string(page) + "\">" + items + "</root>";
  return true;
}

}  // namespace qx::demo
