// A KTVF package from outside, opened as a reader opens a book: the main entry, every
// document, every page asked whether it could hold go-tos, then fetched and released through
// a small cache, the resources looked up, the extension parts read; then the document check.
// A failed open must leave the file closed.
#include <cstdint>
#include <string>

#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr int kMaxDocuments = 4;
constexpr unsigned kMaxPages = 16;
constexpr unsigned kMaxParts = 8;

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

void ReadDocument(IXEKDoc* doc) {
  doc->SetPageCacheCapacity(3);
  const unsigned pages = doc->GetPageCount() < kMaxPages ? doc->GetPageCount() : kMaxPages;
  // The go-to upkeep of an edit first asks each stored page whether it could hold go-tos.
  auto* model = static_cast<CXPLDocument*>(doc);
  for (unsigned n = 1; n <= pages; ++n) model->PageMayHoldGotos(n);
  for (unsigned n = 1; n <= pages; ++n) {
    IXEKPage* page = doc->GetPage(n);
    if (page) doc->ReleasePage(page);
  }
  __DK_BOX box;
  doc->GetPageBox(1, box);
  auto* document = static_cast<CXPLDocument*>(doc);
  for (long id = 1; id < 32; ++id) XPLLookUpBaseUnit(document->GetResourceCollection(), id, 0);
  const unsigned parts =
      doc->GetExtensionPartCount() < kMaxParts ? doc->GetExtensionPartCount() : kMaxParts;
  for (unsigned i = 0; i < parts; ++i) {
    __DK_EXTENSION_PART part;
    doc->GetExtensionPartByIndex(i, part);
    doc->FreeExtensionPart(part);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    static const std::wstring res = W(qx::fuzz::TempDir() + "/res");
    static const std::wstring work = W(qx::fuzz::TempDir());
    return XEK_Initialize(res.c_str(), work.c_str()) == 0;
  }();
  if (!started) __builtin_trap();
  const std::wstring path = W(qx::fuzz::WriteTemp("book.ktvf", data, size));
  IXEKKTVFFile* file = nullptr;
  if (XEK_CreateKTVFFile(file) != 0) __builtin_trap();
  if (file->Open(path.c_str(), 0) != 0) {
    int count = -1;
    if (file->GetDocumentCount(count) != 1 || count != -1) __builtin_trap();
  } else {
    int documents = 0;
    file->GetDocumentCount(documents);
    for (int i = 0; i < documents && i < kMaxDocuments; ++i) {
      IXEKDoc* doc = nullptr;
      if (file->OpenDoc(doc, i) == 0) {
        if (!doc) __builtin_trap();
        ReadDocument(doc);
        file->CloseDoc(doc);
      } else if (doc) {
        __builtin_trap();
      }
      __XEK_VERIFYRESULT* results = nullptr;
      unsigned count = 0;
      file->VerifyDoc(i, results, count);
      file->FreeVerifyResult(results, count);
    }
  }
  XEK_DestroyKTVFFile(file);
  return 0;
}
