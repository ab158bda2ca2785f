// The KTVF page tools open a package the same way: the package, one of its documents, and the
// page number checked against that document, each failure told under the tool's name.
#pragma once
#include <cstdio>

#include "engine/base/CUnicodeString.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"

class KtvfOpenedDocument {
 public:
  KtvfOpenedDocument() = default;
  ~KtvfOpenedDocument() {
    if (file_) XEK_DestroyKTVFFile(file_);
  }
  KtvfOpenedDocument(const KtvfOpenedDocument&) = delete;
  KtvfOpenedDocument& operator=(const KtvfOpenedDocument&) = delete;

  /// The document holding `page` (1-based), or null once the reason is printed to stderr.
  CXPLDocument* Open(const char* tool, const char* path, int doc, int page) {
    if (XEK_CreateKTVFFile(file_) != 0 || !file_) return nullptr;
    CUnicodeString widePath(path, 1);
    long rc = file_->Open(widePath.GetBuffer(), 0);
    if (rc != 0) {
      std::fprintf(stderr, "%s: the package did not open (%ld)\n", tool, rc);
      return nullptr;
    }
    IXEKDoc* opened = nullptr;
    rc = file_->OpenDoc(opened, doc);
    auto* document = dynamic_cast<CXPLDocument*>(opened);
    if (rc != 0 || !document) {
      std::fprintf(stderr, "%s: document %d did not open (%ld)\n", tool, doc, rc);
      return nullptr;
    }
    if (page < 1 || static_cast<unsigned>(page) > document->GetPageCount()) {
      std::fprintf(stderr, "%s: no page %d (the document has %u)\n", tool, page,
                   document->GetPageCount());
      return nullptr;
    }
    return document;
  }

 private:
  IXEKKTVFFile* file_ = nullptr;
};
