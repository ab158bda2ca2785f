// The e-book platform's reply records and the builders that turn a parsed reply into them:
// books, resource groups, the page dictionaries, details, announcements, and the map of
// download records that `getDonwloadUrl:` answers from.
#pragma once
#include <libxml/tree.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// One book of a list (a "Record"). Plain value; fields empty or 0 when the Record lacks them.
struct NUvraplatBookItem {
  std::string identifier;  // "Identifier": the book's metaid
  std::string coverUrl;    // "CoverUrl"
  std::string title;       // "Title"
  std::string creator;     // "Creator"
  std::string publisher;   // "Publisher"
  std::string ISBN;        // "ISBN"
  std::string abstract;    // "Abstract"
  int bookStatus = 0;      // "BookStatus": its leading decimal digits

  /// The fields of a "Record" element; null gives the empty record.
  static NUvraplatBookItem initWithXML(const xmlNode* record);
};

/// One resource group.
struct NuvraplatGroupItem {
  std::string resGroupName;  // "ResGroupName"
  int digitResGroupID = 0;   // "DigitResGroupID"

  static NuvraplatGroupItem initWithXML(const xmlNode* record);
};

/// One announcement: "id", "title", "addtime" (from "add_time"), "detail" (from "content").
using NuvraAnnouncement = std::map<std::string, std::string>;
/// The children dictionary of a detail "Record" (`elementChildrenDic`).
using NuvraDetail = std::map<std::string, std::string>;

/// A page dictionary: "totalCount", "pagesize" and "items". `valid` is false for the empty
/// dictionary (no reply, an unparsable one, or one without "TotalCount"), which has none of
/// the three keys; screens treat it as an empty page.
template <class Item>
struct NuvraList {
  bool valid = false;
  std::string totalCount;  // the text of "TotalCount", a number or not
  int pagesize = 0;        // 10 in every valid page dictionary; absent (0) for groups
  std::vector<Item> items;
  bool empty() const { return !valid; }
};
using NuvraBookList = NuvraList<NUvraplatBookItem>;
using NuvraGroupList = NuvraList<NuvraplatGroupItem>;
using NuvraAnnouncementList = NuvraList<NuvraAnnouncement>;

/// A book's download record: where its file and its cover are, both http or https.
struct NuvraDownloadRecord {
  std::string contentURI;  // "ContentURI"
  std::string coverUrl;    // "CoverUrl"; "" when the Record named none or a non-web one
};

/// Download records by book identifier, noted from every "Record" that carries a web
/// "ContentURI". Thread-safe: lists are parsed on background queues, the rows ask on main.
class NuvraDownloadMap {
 public:
  /// Notes the record's download addresses when it has an "Identifier" and an http(s)
  /// "ContentURI"; a later note of the same book replaces the earlier one.
  void Note(const xmlNode* record);
  std::optional<NuvraDownloadRecord> Lookup(const std::string& identifier) const;
  size_t size() const;
  void clear();

  static constexpr size_t kMaxRecords = 100000;  // a hostile server cannot grow it for ever

 private:
  mutable std::mutex lock_;
  std::map<std::string, NuvraDownloadRecord> records_;
};

/// True for an absolute http or https address (scheme compared ignoring case) with a host.
bool NuvraIsWebAddress(const std::string& url);

namespace nuvrabuild {

/// The paged list: the first "TotalCount" and the "Record" children of the first "Records"
/// of the root; every Record is also noted in `downloads` when given.
NuvraBookList BookList(const xmlNode* root, NuvraDownloadMap* downloads);
/// The groups: "totalCount" and "items" only (pagesize stays 0).
NuvraGroupList GroupList(const xmlNode* root);
/// The announcements of the content-management endpoint.
NuvraAnnouncementList AnnouncementList(const xmlNode* root);
/// A detail: the children dictionary of the root's first "Record" when the root's
/// "Message" is exactly "成功"; nothing otherwise.
std::optional<NuvraDetail> Detail(const xmlNode* root, NuvraDownloadMap* downloads);
/// The text of the root's first direct "token" child; nothing when there is none.
std::optional<std::string> Token(const xmlNode* root);

}  // namespace nuvrabuild
