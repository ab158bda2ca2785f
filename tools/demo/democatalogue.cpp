// DemoCatalogue: the search types are those of the library's screen: 0 every field, 1 the
// title, 2 the author, 3 the publisher, 4 the abstract. Words match anywhere in the field,
// Latin letters in either case.
#include "tools/demo/democatalogue.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>

#include "platform/foundation/fileio.h"
#include "tools/demo/demofixtures.h"

namespace qx::demo {
namespace {

// Used when "pagesize" does not parse to a positive number.
constexpr int kSearchPage = 10;

// A missing child and a child without text both give an empty string; the null check matters
// because a std::string cannot be built from a null pointer.
std::string ChildText(const TiXmlElement& e, const char* name) {
  const TiXmlElement* c = e.FirstChildElement(name);
  return c && c->GetText() ? c->GetText() : "";
}

// Only the bytes A to Z change. Every byte of a multi-byte UTF-8 character lies outside that
// range, so Chinese text passes through intact.
std::string Folded(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Folds the field only: the word must already be folded, or a capital in it would never match. An
// empty word would match every field, so Respond rules it out first.
bool Holds(const std::string& field, const std::string& word) { return Folded(field).find(word) != std::string::npos; }

}  // namespace

bool DemoCatalogue::Load(std::string* error) {
  for (const char* list : {"newlist", "commendlist"}) {
    const std::string file = fixtures_ + "/nuvra/" + list + ".xml";
    std::string body;
    std::unique_ptr<TiXmlDocument> doc;
    if (!ReadWholeFile(file, &body) || !(doc = ParseReply(body))) {
      *error = "no book list in " + file;
      return false;
    }
    // A reply without "Records" counts as an empty list, not as an error.
    const TiXmlElement* records = doc->RootElement()->FirstChildElement("Records");
    for (const TiXmlElement* r = records ? records->FirstChildElement("Record") : nullptr; r;
         r = r->NextSiblingElement("Record")) {
      Book b;
      b.id = ChildText(*r, "Identifier");
      // The scan covers both lists, so a book named twice keeps its record from "newlist", which
      // is read first. A record without an identifier is skipped.
      if (b.id.empty() || std::any_of(books_.begin(), books_.end(), [&](const Book& o) { return o.id == b.id; }))
        continue;
      b.title = ChildText(*r, "Title");
      b.creator = ChildText(*r, "Creator");
      b.publisher = ChildText(*r, "Publisher");
      b.abstract = ChildText(*r, "Abstract");
      TiXmlPrinter printer;
      // Stream printing leaves out indentation and line breaks, so each record takes up no extra
      // lines in the reply.
      printer.SetStreamPrinting();
      r->Accept(&printer);
      b.record = printer.Str();
      books_.push_back(std::move(b));
    }
  }
  return true;
}

bool DemoCatalogue::Respond(const test::RecordedRequest& request, test::MadeReply* answer) {
  if (request.path != kPlatformPath || request.Param("api") != "metadatasearch" || request.HasParam("digitresgroupid"))
    return false;
  const std::string word = Folded(request.Param("key"));
  const int type = std::atoi(request.Param("type").c_str());
  // Text without a number parses as 0 and becomes page 1. This also keeps page - 1 from going
  // negative before the cast to size_t below.
  const int page = std::max(1, std::atoi(request.Param("page").c_str()));
  int size = std::atoi(request.Param("pagesize").c_str());
  if (size <= 0) size = kSearchPage;
  std::vector<const Book*> found;
  for (const Book& b : books_) {
    // Type 0 and any unlisted type fall through to the search of all four fields.
    const bool hit = word.empty() ? false
                     : type == 1  ? Holds(b.title, word)
                     : type == 2  ? Holds(b.creator, word)
                     : type == 3  ? Holds(b.publisher, word)
                     : type == 4  ? Holds(b.abstract, word)
                                  : Holds(b.title, word) || Holds(b.creator, word) || Holds(b.publisher, word) ||
                                       Holds(b.abstract, word);
    if (hit) found.push_back(&b);
  }
  std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Result Code=\"0\">\n  <TotalCount>" +
                     std::to_string(found.size()) + "</TotalCount>\n  <Records>";
  // Both ends are clamped to the matches: with 23 of them and a size of 10, page 3 runs from 20 to
  // 23, and page 4 from 23 to 23, which is empty but still a valid reply.
  const size_t from = std::min(found.size(), static_cast<size_t>(page - 1) * size);
  const size_t to = std::min(found.size(), from + size);
  // The records are already serialized XML, so they go in without further escaping.
  for (size_t i = from; i < to; ++i) body += "\n    " + found[i]->record;
  body += "\n  </Records>\n</Result>\n";
  Answer(answer, body);
  return true;
}

}  // namespace qx::demo
