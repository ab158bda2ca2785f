// A started PDF engine and a temporary folder for the adapter's tests, with the books they use.
#pragma once
#include <gtest/gtest.h>

#include "platform/pdf/dpkdoc.h"
#include "platform/ui/screen.h"
#include "tests/platform/pdf/testpdf.h"
#include "tests/support/testenv.h"

// The real document, counting outline requests and the pages held.
class CountingDoc : public IDPKDoc {
 public:
  // The wrapper keeps a plain pointer and declares no destructor that would close or delete the
  // document, so the wrapped object must outlive it and its owner must still dispose of it.
  explicit CountingDoc(IDPKDoc* doc) : doc_(doc) {}
  long OpenDoc(const wchar_t* p, const char* pw, size_t n) override {
    return doc_->OpenDoc(p, pw, n);
  }
  long IsEncryptPDF() override { return doc_->IsEncryptPDF(); }
  long GetPageCount() override { return doc_->GetPageCount(); }
  void SetPageCacheCapacity(int c) override { doc_->SetPageCacheCapacity(c); }
  void SetDefaultFontFaceName(const wchar_t* f, int c) override {
    doc_->SetDefaultFontFaceName(f, c);
  }
  long GetDocMetaData(std::wstring* t, std::wstring* a) override {
    return doc_->GetDocMetaData(t, a);
  }
  IDPKPage* GetPage(int n) override {
    IDPKPage* page = doc_->GetPage(n);
    // A null page is not counted, so held rises only for pages the caller has to hand back.
    held += page != nullptr;
    return page;
  }
  void ReleasePage(IDPKPage* p, bool d) override {
    // Mirrors the rule in GetPage: releasing null leaves the count alone, so balanced use ends at
    // 0.
    held -= p != nullptr;
    doc_->ReleasePage(p, d);
  }
  long RenderPage(const __DK_RENDERINFO& i, void* d) override { return doc_->RenderPage(i, d); }
  IDPKOutline* GetOutline() override {
    ++outlines;
    return doc_->GetOutline();
  }
  void CloseDoc() override { doc_->CloseDoc(); }
  void AbortRender() override { doc_->AbortRender(); }
  bool IsRendering() override { return doc_->IsRendering(); }
  int outlines = 0;
  int held = 0;  // pages taken and not handed back

 private:
  IDPKDoc* doc_;
};

// A derived fixture calls this SetUp before opening a document and this TearDown after closing its
// last one, because the PDF engine runs only between the two.
class PDFBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, DPK_Initialize(L"/res/"));
    qx::ui::Screen::set({768, 1024}, 2);
  }
  void TearDown() override {
    qx::ui::Screen::reset();
    DPK_Destroy();
  }
  // A failed write is reported but the path is still returned, and the same name gives the same
  // path again.
  std::string Book(const std::string& name, const qx::testpdf::Doc& doc) {
    std::string path = dir_ / name;
    EXPECT_TRUE(qx::testpdf::Write(path, doc));
    return path;
  }

  qx::test::TempDir dir_;
};
