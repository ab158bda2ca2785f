// A book's bookmark file as an older version or a damaged disk left it, loaded as on opening the
// book, asked about, then added to as the reader does. Promise: nothing loaded is lost or
// changed by the save, so the next opening reads back every bookmark it had plus the new one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NuvraKit/Source/Scene/DocEngine/QXKDocAnnotation.h"
#include "fuzz/support/fuzzsupport.h"
#include "platform/foundation/dataroot.h"

namespace {

bool Same(const qx::PlistValue& a, const qx::PlistValue& b) {
  if (a.type != b.type || a.text != b.text || a.integer != b.integer ||
      a.items.size() != b.items.size() || a.entries.size() != b.entries.size())
    return false;
  for (size_t i = 0; i < a.items.size(); ++i)
    if (!Same(a.items[i], b.items[i])) return false;
  for (size_t i = 0; i < a.entries.size(); ++i)
    if (a.entries[i].first != b.entries[i].first || !Same(a.entries[i].second, b.entries[i].second))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool rooted = [] {
    qx::SetDataRoot(qx::fuzz::TempDir() + "/root");
    return true;
  }();
  (void)rooted;
  if (size > 256 * 1024) return 0;
  QXKDocAnnotation annotation;
  annotation.filePath = "/books/novel.txt";
  qx::fuzz::WriteFile(annotation.bookmarkFilePath(), data, size);
  annotation.loadBookMark();
  const std::vector<QXKDocAnnotation::Bookmark> loaded = annotation.getBookMark();
  for (const QXKDocAnnotation::Bookmark& b : loaded) {
    if (b.type != qx::PlistValue::kDict) __builtin_trap();
    const qx::PlistValue* page = b.Find("pageNo");
    if (page && page->type == qx::PlistValue::kInteger &&
        !annotation.hasBookMark(static_cast<int>(page->integer)) &&
        page->integer == static_cast<int>(page->integer))
      __builtin_trap();
  }
  QXKDocAnnotation::Bookmark added =
      QXKDocAnnotation::makeBookmark(3, 1, 2, "第三章 <风> & \"云\"\r\n");
  if (!annotation.addBookMark(added)) __builtin_trap();

  QXKDocAnnotation reopened;
  reopened.filePath = annotation.filePath;
  reopened.loadBookMark();
  const std::vector<QXKDocAnnotation::Bookmark> again = reopened.getBookMark();
  if (again.size() != loaded.size() + 1) __builtin_trap();
  for (size_t i = 0; i < loaded.size(); ++i)
    if (!Same(again[i], loaded[i])) __builtin_trap();
  if (!Same(again.back(), added) || !reopened.hasBookMark(3, 1, 2)) __builtin_trap();
  return 0;
}
