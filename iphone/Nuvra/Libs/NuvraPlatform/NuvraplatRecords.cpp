/*
 * Builds plain records from a parsed reply and remembers where each book's file can be fetched.
 * One template walks the paged replies, and each list builder supplies the function that turns a
 * Record into an item. Book lists and details also pass their Records to the download map on the
 * way, when the caller gives one. That map is the only shared state here and is guarded by its own
 * lock; everything else works on values and the caller's tree.
 */
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"

#include <cstring>

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraXml.h"
#include "platform/foundation/text.h"

namespace {

// Copied into pagesize as a constant, not counted from the reply: a last page of three books still
// says 10.
constexpr int kPageSize = 10;

template <class Item, class Make>
NuvraList<Item> BuildList(const xmlNode* root, Make make) {
  NuvraList<Item> list;
  const xmlNode* total = nuvraxml::FirstChild(root, "TotalCount");
  // "TotalCount" alone decides validity. A reply that has it but no "Records" is a valid list with
  // no items.
  if (!total) return list;
  list.valid = true;
  list.totalCount = nuvraxml::Text(total);
  list.items.reserve(kPageSize);
  const xmlNode* records = nuvraxml::FirstChild(root, "Records");
  // Whitespace between elements shows up as text nodes, hence the type test before the name is
  // compared.
  for (const xmlNode* r = records ? records->children : nullptr; r; r = r->next) {
    if (r->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(r->name), "Record") == 0)
      list.items.push_back(make(r));
  }
  return list;
}

}  // namespace

NUvraplatBookItem NUvraplatBookItem::initWithXML(const xmlNode* record) {
  NUvraplatBookItem item;
  if (!record) return item;
  struct Field { const char* name; std::string NUvraplatBookItem::*member; };
  // Maps element names to string members, so a new text field needs only a row here and a member
  // in the struct.
  static const Field kFields[] = {
      {"Identifier", &NUvraplatBookItem::identifier}, {"CoverUrl", &NUvraplatBookItem::coverUrl},
      {"Title", &NUvraplatBookItem::title},           {"Creator", &NUvraplatBookItem::creator},
      {"Publisher", &NUvraplatBookItem::publisher},   {"ISBN", &NUvraplatBookItem::ISBN},
      {"Abstract", &NUvraplatBookItem::abstract},
  };
  for (const Field& f : kFields) {
    if (const xmlNode* c = nuvraxml::FirstChild(record, f.name)) item.*f.member = nuvraxml::Text(c);
  }
  // Kept out of the table because it is a number; "2a" is stored as 2, and a missing element
  // leaves the default 0.
  if (const xmlNode* c = nuvraxml::FirstChild(record, "BookStatus"))
    item.bookStatus = nuvraxml::LeadingInt(nuvraxml::Text(c));
  return item;
}

NuvraplatGroupItem NuvraplatGroupItem::initWithXML(const xmlNode* record) {
  NuvraplatGroupItem item;
  if (!record) return item;
  item.resGroupName = nuvraxml::ChildText(record, "ResGroupName");
  item.digitResGroupID = nuvraxml::LeadingInt(nuvraxml::ChildText(record, "DigitResGroupID"));
  return item;
}

bool NuvraIsWebAddress(const std::string& url) {
  const std::string lower = qx::AsciiLower(url.substr(0, 8));
  size_t after;
  if (lower.rfind("http://", 0) == 0) {
    after = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    after = 8;
  } else {
    return false;
  }
  if (after >= url.size() || url[after] == '/' || url[after] == '?' || url[after] == '#')
    return false;
  for (char c : url) {
    // The unsigned cast matters where char is signed: without it the bytes of non-ASCII UTF-8 text
    // would be negative and count as controls.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;  // no spaces or controls
  }
  return true;
}

void NuvraDownloadMap::Note(const xmlNode* record) {
  if (!record) return;
  const xmlNode* content = nuvraxml::FirstChild(record, "ContentURI");
  if (!content) return;
  const std::string id = nuvraxml::ChildText(record, "Identifier");
  NuvraDownloadRecord entry;
  entry.contentURI = nuvraxml::Text(content);
  // Both the key and the file address must be usable, or nothing is stored and an earlier entry
  // for the book stays as it was.
  if (id.empty() || !NuvraIsWebAddress(entry.contentURI)) return;
  const std::string cover = nuvraxml::ChildText(record, "CoverUrl");
  // A bad cover does not reject the record; its address is just left empty.
  if (NuvraIsWebAddress(cover)) entry.coverUrl = cover;
  // The tree is read before the lock is taken, so other threads wait only for the map update.
  std::lock_guard<std::mutex> hold(lock_);
  // A full map turns away new books but still updates the ones it holds.
  if (records_.size() >= kMaxRecords && records_.find(id) == records_.end()) return;
  // The entry is replaced whole, so a later Record without a web cover also drops the cover noted
  // before.
  records_[id] = std::move(entry);
}

std::optional<NuvraDownloadRecord> NuvraDownloadMap::Lookup(const std::string& identifier) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = records_.find(identifier);
  if (it == records_.end()) return std::nullopt;
  // Copied out while the lock is held, so a later Note or clear cannot disturb the caller's
  // record.
  return it->second;
}

size_t NuvraDownloadMap::size() const {
  std::lock_guard<std::mutex> hold(lock_);
  return records_.size();
}

void NuvraDownloadMap::clear() {
  std::lock_guard<std::mutex> hold(lock_);
  records_.clear();
}

namespace nuvrabuild {

NuvraBookList BookList(const xmlNode* root, NuvraDownloadMap* downloads) {
  NuvraBookList list = BuildList<NUvraplatBookItem>(root, [downloads](const xmlNode* r) {
    // Noted before the item is built because NUvraplatBookItem has no field for "ContentURI"; the
    // address would otherwise be lost with the tree.
    if (downloads) downloads->Note(r);
    return NUvraplatBookItem::initWithXML(r);
  });
  if (list.valid) list.pagesize = kPageSize;
  return list;
}

NuvraGroupList GroupList(const xmlNode* root) {
  return BuildList<NuvraplatGroupItem>(root, NuvraplatGroupItem::initWithXML);
}

NuvraAnnouncementList AnnouncementList(const xmlNode* root) {
  NuvraAnnouncementList list = BuildList<NuvraAnnouncement>(root, [](const xmlNode* r) {
    return NuvraAnnouncement{{"id", nuvraxml::ChildText(r, "id")},
                             {"title", nuvraxml::ChildText(r, "title")},
                             {"addtime", nuvraxml::ChildText(r, "add_time")},
                             {"detail", nuvraxml::ChildText(r, "content")}};
  });
  if (list.valid) list.pagesize = kPageSize;
  return list;
}

std::optional<NuvraDetail> Detail(const xmlNode* root, NuvraDownloadMap* downloads) {
  // A byte-for-byte comparison with libxml2's UTF-8 text, so this source must stay UTF-8. A
  // missing "Message" reads as "" and is refused too.
  if (!root || nuvraxml::Attribute(root, "Message") != "成功") return std::nullopt;
  const xmlNode* record = nuvraxml::FirstChild(root, "Record");
  if (!record) return std::nullopt;
  if (downloads) downloads->Note(record);
  return elementChildrenDic(record);
}

// An empty "token" element gives an empty string, not nothing; callers see a token in that case.
std::optional<std::string> Token(const xmlNode* root) {
  const xmlNode* token = nuvraxml::FirstChild(root, "token");
  if (!token) return std::nullopt;
  return nuvraxml::Text(token);
}

}  // namespace nuvrabuild
