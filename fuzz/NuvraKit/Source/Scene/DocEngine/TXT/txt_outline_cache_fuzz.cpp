// The cache file of a plain-text book's chapter catalogue as the engine meets it on opening the
// book: a cache exists, so the catalogue is asked for its outline, which serves the cache or
// refuses it and reads the book again. The book is fixed (its size and modification time are
// what txt_outline_cache_seeds.py puts in the seeds), so inputs get past the check that the cache
// is this book's. Promises: every entry served lies inside the book, in order, with its title
// found by offset; and the next opening serves the same outline, so a refused cache was
// replaced by a good one rather than left to be refused for ever.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTCatalog.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

// UTF-8 without a mark (the engine's text coding 4); mirrored in txt_outline_cache_seeds.py.
constexpr char kBook[] =
    "第一章 风起\n"
    "　　河水静静地流过旧磨坊。\n"
    "第二章 云涌\r\n"
    "The quiet river carried small boats.\n"
    "【第三卷】\n"
    "最后一行";
constexpr int kCoding = 4;
constexpr long long kModifiedSec = 1700000000;
constexpr long long kModifiedNsec = 123456789;

struct Book {
  std::string path;
  std::string dir;
  long long size = 0;
  QXKArray outline;  // what reading the book gives
};

const Book& TheBook() {
  static const Book book = [] {
    Book b;
    b.dir = qx::fuzz::TempDir() + "/outlines";
    mkdir(b.dir.c_str(), 0700);
    b.size = static_cast<long long>(sizeof(kBook) - 1);
    b.path = qx::fuzz::WriteTemp("book.txt", reinterpret_cast<const uint8_t*>(kBook),
                                 sizeof(kBook) - 1);
    const timespec times[2] = {{kModifiedSec, kModifiedNsec}, {kModifiedSec, kModifiedNsec}};
    if (utimensat(AT_FDCWD, b.path.c_str(), times, 0) != 0) __builtin_trap();
    QXKTXTCatalog catalog(b.path, 0, kCoding, b.dir);
    catalog.deleteOutline(b.path);
    b.outline = catalog.getOutline();
    if (b.outline.size() != 3) __builtin_trap();
    return b;
  }();
  return book;
}

bool SameOutline(const QXKArray& a, const QXKArray& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].at("page").integer() != b[i].at("page").integer() ||
        a[i].at("title").string() != b[i].at("title").string())
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const Book& book = TheBook();
  QXKArray served;
  {
    QXKTXTCatalog catalog(book.path, 0, kCoding, book.dir);
    qx::fuzz::WriteFile(catalog.cachePath(book.path), data, size);
    if (!catalog.didGeneratingCatalog()) __builtin_trap();
    served = catalog.getOutline();
    long long last = -1;
    for (const QXKDictionary& e : served) {
      const long long page = e.at("page").integer();
      if (page < catalog.fileStartPos() || page >= book.size || page <= last) __builtin_trap();
      if (catalog.getCatalogTextByPageIndex(page) != e.at("title").string()) __builtin_trap();
      last = page;
    }
    if (!served.empty() && !catalog.getCatalogTextByPageIndex(served[0].at("page").integer() - 1).empty())
      __builtin_trap();
  }
  QXKTXTCatalog reopened(book.path, 0, kCoding, book.dir);
  if (!reopened.didGeneratingCatalog() || !SameOutline(reopened.getOutline(), served))
    __builtin_trap();
  return 0;
}
