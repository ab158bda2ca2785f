// NuvraPlatform: the catalogue requests of the web API and the content-management endpoint's
// lists and details. Every value placed in a query is percent-escaped as one component, so a
// search key such as "C++ & 中文" stays one "key".
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraPlatform.h"

#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"

namespace {

// The page size sent with each paged catalogue query. The builders write their own constant of 10
// into a list's pagesize, so the two must change together.
constexpr int kCataloguePageSize = 10;

// For free text and tokens only; the int parameters go through Num, whose digits and minus sign
// need no escaping.
std::string CatalogueEsc(const std::string& value) { return PLOV_String::URLEncodedString(value); }
std::string Num(int value) { return std::to_string(value); }

}  // namespace

// The shared path of the book lists: fetch, parse, build. A failed fetch or parse returns a list
// with valid false, just as a reply without "TotalCount" does, so callers cannot tell the two
// apart.
NuvraBookList NuvraPlatform::fetchBookList(const std::string& url) {
  std::unique_ptr<NuvraXmlDocument> doc = getRootElementFromSyncUrl(url);
  if (!doc) return NuvraBookList();
  // Handing over downloads_ lets the builder note each Record's file address while it reads the
  // list; getDonwloadUrl depends on that.
  return nuvrabuild::BookList(doc->root(), &downloads_);
}

NuvraBookList NuvraPlatform::getRemondList(int page) {
  return fetchBookList(platformRequest("?api=commendlist&page=" + Num(page) +
                                       "&pagesize=" + Num(kCataloguePageSize)));
}

NuvraBookList NuvraPlatform::getNewList(int page) {
  return fetchBookList(
      platformRequest("?api=newlist&page=" + Num(page) + "&pagesize=" + Num(kCataloguePageSize)));
}

NuvraBookList NuvraPlatform::bookSearch(const std::string& key, int page, int searchType) {
  return fetchBookList(platformRequest("?api=metadatasearch&type=" + Num(searchType) +
                                       "&key=" + CatalogueEsc(key) + "&order=1&ordertype=0&page=" +
                                       Num(page) + "&pagesize=" + Num(kCataloguePageSize)));
}

NuvraGroupList NuvraPlatform::getDigitresGroup() {
  const std::string token = currentUser().token;  // a copy: sign-ins run on other queues
  std::unique_ptr<NuvraXmlDocument> doc = getRootElementFromSyncUrl(
      platformRequest("?api=getdigitresgroup&token=" + CatalogueEsc(token)));
  if (!doc) return NuvraGroupList();
  return nuvrabuild::GroupList(doc->root());
}

// The same "metadatasearch" request as bookSearch, with type fixed at 0 and a group id in place of
// the key.
NuvraBookList NuvraPlatform::getDigitresGroupList(int groupId, int page) {
  return fetchBookList(platformRequest("?api=metadatasearch&type=0&order=1&ordertype=0&page=" +
                                       Num(page) + "&pagesize=" + Num(kCataloguePageSize) +
                                       "&digitresgroupid=" + Num(groupId)));
}

std::optional<NuvraDetail> NuvraPlatform::bookDetail(const std::string& metaid) {
  std::unique_ptr<NuvraXmlDocument> doc = getRootElementFromSyncUrl(
      platformRequest("?api=bookdetail&metaid=" + CatalogueEsc(metaid) + "&type=0"));
  if (!doc) return std::nullopt;
  std::optional<NuvraDetail> detail = nuvrabuild::Detail(doc->root(), &downloads_);
  // The id that was asked for is kept under its own name, since the reply's "Identifier" may be
  // absent or differ. It replaces a child element of that name.
  if (detail) (*detail)["requestMetaid"] = metaid;
  return detail;
}

// Sends no request: it finds only books whose Record has already passed through a list or detail
// fetched by this object, keyed by the Record's "Identifier".
std::optional<NuvraDownloadRecord> NuvraPlatform::getDonwloadUrl(const std::string& metaid) const {
  return downloads_.Lookup(metaid);
}

// No page size is sent here, yet a valid list still reports 10.
NuvraBookList NuvraPlatform::getCMSNewBooksList(int page) {
  return fetchBookList(cmsRequest("&m=newBookRemond&a=index&p=" + Num(page)));
}

std::optional<NuvraDetail> NuvraPlatform::cmsbookDetail(const std::string& bookId) {
  std::unique_ptr<NuvraXmlDocument> doc = getRootElementFromSyncUrl(
      cmsRequest("&m=newBookRemond&a=getBook&id=" + CatalogueEsc(bookId)));
  if (!doc) return std::nullopt;
  // Notes the download address as bookDetail does, but adds no "requestMetaid".
  return nuvrabuild::Detail(doc->root(), &downloads_);
}

NuvraAnnouncementList NuvraPlatform::getCMSAnnosList(int page) {
  std::unique_ptr<NuvraXmlDocument> doc =
      getRootElementFromSyncUrl(cmsRequest("&m=sysAnno&a=index&p=" + Num(page)));
  if (!doc) return NuvraAnnouncementList();
  return nuvrabuild::AnnouncementList(doc->root());
}

// Only builds the address and fetches nothing. The announcement id travels in "p", the parameter
// that carries the page number in the list requests.
std::string NuvraPlatform::getCMSAnnoDetailUrl(const std::string& annoId) const {
  return cmsRequest("&m=sysAnno&a=getAnno&p=" + CatalogueEsc(annoId));
}
