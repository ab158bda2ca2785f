// Chapter catalogues of plain-text books. The first byte picks the encoding; the rest is read
// twice: as a book (every heading must lie inside it, in order, at a line start of the
// encoding's alignment) and as that book's cache file (a cache the reader accepts must describe
// the book within its bounds; anything else is refused and rebuilt, never served).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTCatalog.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

void CheckEntries(const QXKTXTCatalog& catalog, const QXKArray& entries, long long size,
                  int coding) {
  long long last = -1;
  for (const QXKDictionary& e : entries) {
    const long long page = e.at("page").integer();
    if (page < catalog.fileStartPos() || page >= size || page <= last) __builtin_trap();
    if ((coding == 2 || coding == 3) && page % 2 != 0) __builtin_trap();
    if (e.at("title").string().empty()) __builtin_trap();
    last = page;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  const int coding = 1 + data[0] % 5;
  const std::string dir = qx::fuzz::TempDir() + "/outlines";
  mkdir(dir.c_str(), 0700);
  const std::string book = qx::fuzz::WriteTemp("book.txt", data + 1, size - 1);
  const long long bookSize = static_cast<long long>(size - 1);
  {
    QXKTXTCatalog catalog(book, 0, coding, dir);
    catalog.deleteOutline(book);
    CheckEntries(catalog, catalog.getOutline(), bookSize, coding);
    if (!catalog.arrayOfCatalog().empty()) {
      QXKTXTCatalog reopened(book, 0, coding, dir);
      if (!reopened.loadOutline(book, 0, coding)) __builtin_trap();
      if (reopened.arrayOfCatalog().size() != catalog.arrayOfCatalog().size()) __builtin_trap();
    }
    // The same bytes as the cache of that book.
    qx::fuzz::WriteFile(catalog.cachePath(book), data + 1, size - 1);
    if (catalog.loadOutline(book, 0, coding))
      CheckEntries(catalog, catalog.arrayOfCatalog(), bookSize, coding);
    catalog.deleteOutline(book);
  }
  qx::fuzz::Remove(book);
  return 0;
}
