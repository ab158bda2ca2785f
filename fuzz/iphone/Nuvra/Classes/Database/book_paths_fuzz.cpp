// Stored FilePath texts as the older book store reads them: through its path conversions,
// into book records (format from the extension, progress notice names) and the author rule.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "iphone/Nuvra/Classes/Database/BookDatabase.h"
#include "platform/foundation/dataroot.h"

namespace {

BookDatabase& Store() {
  // Over a file that is never there: only the folders and conversions are used.
  static BookDatabase* store = [] {
    qx::SetDataRoot(qx::fuzz::TempDir());
    return new BookDatabase(qx::fuzz::TempDir() + "/absent/books.sqlite");
  }();
  return *store;
}

bool Has(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BookDatabase& store = Store();
  const std::string stored(reinterpret_cast<const char*>(data), size);

  std::string absolute = store.getPathAbsoluted(stored).value_or("");
  const std::string& folder =
      Has(stored, "OnlineShop/") ? store.strDownloadBookDir() : store.strDocumentsDir();
  if (absolute.compare(0, folder.size(), folder) != 0) __builtin_trap();
  // A plain relative path survives the trip to absolute and back.
  if (!stored.empty() && stored[0] != '/' && !Has(stored, "Documents/") &&
      !Has(stored, "Caches/") && BookDatabase::getPathRelative(absolute) != stored)
    __builtin_trap();
  BookDatabase::getCoverPathRelative(stored);
  store.getCoverPathAbsoluted(stored);

  BookBaseFullInfo full(absolute);
  if (full.format() && *full.format() != "KTVF" && *full.format() != "PDF" &&
      *full.format() != "TXT" && *full.format() != "EPUB")
    __builtin_trap();
  BookDatabase::setBookInfoAuthor(stored, &full);
  // Only a book of no known format and no author is left without one.
  if (full.author().has_value() != (full.format() || !stored.empty())) __builtin_trap();

  BookInfoDownloaded downloaded(stored);
  std::string name = BookInfoDownloaded::progressNotificationName(stored);
  if (name.size() > 1 && Has(name, "/")) __builtin_trap();
  BookBaseFullInfo copy;
  copy.setBookInfo(&downloaded);
  if (copy.path() != downloaded.path()) __builtin_trap();
  return 0;
}
