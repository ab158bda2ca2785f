// What the page benchmarks read and check: a generated KTVF book opened through the engine's
// entry, the cairo PDF their mutool anchors read, and the hash a drawn page is compared by.
// Header only: compiled into the page benchmarks alone, which link the engine and cairo.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"

namespace qx::bench {

/// A book file and its document; the document belongs to the file, destroyed with this.
struct KtvfBook {
  IXEKKTVFFile* file = nullptr;
  CXPLDocument* doc = nullptr;

  KtvfBook() = default;
  ~KtvfBook() {
    if (file) XEK_DestroyKTVFFile(file);
  }
  KtvfBook(const KtvfBook&) = delete;
  KtvfBook& operator=(const KtvfBook&) = delete;

  /// Opens the book at path; true when it holds `pages` pages.
  bool Open(const std::string& path, unsigned pages) {
    if (XEK_CreateKTVFFile(file) != 0 || !file) return false;
    CUnicodeString name(path.c_str(), 1);
    IXEKDoc* opened = nullptr;
    if (file->Open(name.GetBuffer(), 0) != 0 || file->OpenDoc(opened, 0) != 0) return false;
    doc = dynamic_cast<CXPLDocument*>(opened);
    return doc && doc->GetPageCount() == pages;
  }
};

/// Frees cr, then finishes and frees the PDF surface it drew on; false when the file was not
/// written whole.
inline bool FinishPdf(cairo_t* cr, cairo_surface_t* surface) {
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

/// FNV-1a over n pixels: a page drawn again must hash the same.
inline uint64_t PixelHash(const uint32_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace qx::bench
