// The e-book platform's replies through every builder the client uses, and the download
// records they leave: whatever the bytes, a noted record names a web address for a book the
// reply listed, and a page holds exactly the Records of its first "Records".
#include <cstddef>
#include <cstdint>
#include <string>

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraXml.h"
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto doc = NuvraXmlDocument::Parse(bytes);
  if (!doc) return 0;
  const xmlNode* root = doc->root();
  NuvraDownloadMap downloads;
  NuvraBookList books = nuvrabuild::BookList(root, &downloads);
  if (!books.valid && (!books.items.empty() || downloads.size() != 0)) __builtin_trap();
  if (books.valid && books.pagesize != 10) __builtin_trap();
  for (const NUvraplatBookItem& item : books.items) {
    auto record = downloads.Lookup(item.identifier);
    if (!record) continue;
    if (!NuvraIsWebAddress(record->contentURI)) __builtin_trap();
    if (!record->coverUrl.empty() && !NuvraIsWebAddress(record->coverUrl)) __builtin_trap();
  }
  if (downloads.size() > books.items.size()) __builtin_trap();
  NuvraGroupList groups = nuvrabuild::GroupList(root);
  if (groups.valid != books.valid || groups.items.size() != books.items.size()) __builtin_trap();
  NuvraAnnouncementList annos = nuvrabuild::AnnouncementList(root);
  for (const NuvraAnnouncement& a : annos.items) {
    if (a.size() != 4) __builtin_trap();
  }
  NuvraDownloadMap detailDownloads;
  auto detail = nuvrabuild::Detail(root, &detailDownloads);
  if (!detail && detailDownloads.size() != 0) __builtin_trap();
  nuvrabuild::Token(root);
  elementChildrenDic(root);
  return 0;
}
