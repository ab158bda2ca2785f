// Pages copied between books end to end: three pages of book B (1.2, and 1.0 in a 1.0
// container) inserted at 5 into the 10-page book A, checked in memory, then saved, reopened
// and drawn by ktvf-render against B's own pages; B's file is never touched. A copy whose
// source cannot read one image through the caller's file operations adds nothing and takes
// back the forms, resources and files it brought before, and a page copied from an open book
// (or within one) leaves its source as it was, also when the source is edited and closed
// afterwards.
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/page_copy_testutil.h"

#include <cairo.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using edit_test::EditingTest;

namespace {

using page_copy_test::Books;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Pixels differing by more than a small step in a channel; -1 when the pictures do not load
// or differ in size.
int Differing(const std::string& got, const std::string& want) {
  cairo_surface_t* a = cairo_image_surface_create_from_png(got.c_str());
  cairo_surface_t* b = cairo_image_surface_create_from_png(want.c_str());
  int differing = -1;
  if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS &&
      cairo_surface_status(b) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
      cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b)) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    differing = 0;
    for (int y = 0; y < h; ++y) {
      const unsigned char* p = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
      const unsigned char* q = cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
      for (int x = 0; x < 4 * w; x += 4)
        for (int c = 0; c < 4; ++c)
          if (std::abs(p[x + c] - q[x + c]) > 40) {
            ++differing;
            break;
          }
    }
  }
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  return differing;
}

// Pixels that are not white: a picture of a page with something on it.
int Inked(const std::string& png) {
  cairo_surface_t* a = cairo_image_surface_create_from_png(png.c_str());
  int inked = 0;
  if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    for (int y = 0; y < h; ++y) {
      const unsigned char* p = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
      for (int x = 0; x < 4 * w; x += 4)
        if (p[x] < 200 || p[x + 1] < 200 || p[x + 2] < 200) ++inked;
    }
  }
  cairo_surface_destroy(a);
  return inked;
}

// The graphic references of a page, depth first.
std::vector<CXPLGraphicRef*> RefsOf(CXPLPage* page) {
  std::vector<CXPLGraphicRef*> out;
  if (!page || !page->m_pContent) return out;
  for (const auto& layer : page->m_pContent->m_pLayers) {
    if (!layer) continue;
    for (const auto& block : layer->m_pBlocks) {
      if (!block) continue;
      std::vector<CXPLPageBlock*> blocks;
      block->GetChildBlockList(blocks);
      for (CXPLPageBlock* b : blocks) {
        if (!b->m_pUnits) continue;
        for (CXPLBaseUnit* unit : *b->m_pUnits)
          if (auto* ref = dynamic_cast<CXPLGraphicRef*>(unit)) out.push_back(ref);
      }
    }
  }
  return out;
}

// The go-to page numbers of a page's own actions, in order.
std::vector<unsigned> GotoPages(CXPLPage* page) {
  std::vector<unsigned> out;
  CXPLActions* actions = page ? page->m_pActions.get() : nullptr;
  for (unsigned i = 0; actions && i < actions->GetActionCount(); ++i) {
    auto* action = static_cast<CXPLAction*>(actions->GetActionByIndex(i));
    for (const auto& op : action->m_pOps)
      if (auto* go = dynamic_cast<CXPLGotoActionOp*>(op.get())) out.push_back(go->GetDestPageNum());
  }
  return out;
}

/// Caller file operations over a file whose reads fail over one stretch of bytes.
class FailingFileOp : public ktvf_test::DiskFileOp {
 public:
  FailingFileOp(const std::string& path, long long from, long long to)
      : DiskFileOp(path, true), path_(path), from_(from), to_(to) {}
  IXEKCBFileOP* Clone() override { return new FailingFileOp(path_, from_, to_); }
  long long Read(unsigned char* buffer, long long size) override {
    const long long at = GetPos();
    if (at >= 0 && at < to_ && at + size > from_) return -1;
    return DiskFileOp::Read(buffer, size);
  }

 private:
  std::string path_;
  long long from_, to_;
};

class PageCopyTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    // A new file first: it loads the engine's schemas, which the books do not carry.
    IXEKDoc* scratch = nullptr;
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
  }
  void TearDown() override {
    CloseSource();
    EditingTest::TearDown();
  }
  CXPLDocumentEditor* Editor() { return DocEditor(doc_); }

  /// A private copy of a book of the script opened as the test's document.
  CXPLDocument* OpenBook(const std::string& name) {
    path_ = work_ / ("copy_" + name);
    if (qx::test::RunCommand("cp '" + Books() + "/" + name + "' '" + path_ + "'", nullptr) != 0)
      return nullptr;
    return Reopen();
  }
  /// Another book open beside the test's document.
  CXPLDocument* OpenSource(const std::string& path) {
    CloseSource();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    if (!file) return nullptr;
    source_ = static_cast<CXPLKTVFFile*>(file);
    EXPECT_EQ(0, file->Open(ktvf_test::W(path).c_str(), 0));
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, source_->OpenDoc(doc, 0));
    return static_cast<CXPLDocument*>(doc);
  }
  void CloseSource() {
    if (source_) XEK_DestroyKTVFFile(source_);
    source_ = nullptr;
  }
  /// count pages from first of the book op reads, inserted at index.
  long InsertThrough(IXEKCBFileOP& op, unsigned first, unsigned count, unsigned index) {
    __XEKSOURCEPARAM source;
    source.m_pFileOp = &op;
    source.m_nFirstPage = first;
    __XEKINSERTPAGEPARAM param;
    param.m_pSource = &source;
    param.m_nCount = count;
    return Editor()->InsertPage(index, param);
  }

  CXPLPage* Page(CXPLDocument* doc, unsigned n) {
    auto* page = dynamic_cast<CXPLPage*>(doc->GetPage(n, false));
    if (!page) return nullptr;
    CXPLPage::BindToDocument(doc, n, page);
    EXPECT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
    return page;
  }
  /// The part page n of the test's document writes.
  std::string PageText(unsigned n) {
    CXPLPage* page = Page(doc_, n);
    auto* editor = page ? dynamic_cast<CXPLPageEditor*>(page->GetEditorObj()) : nullptr;
    if (!editor) return "no page";
    auto* stream = new CEosDynamicMemoryStream();
    EXPECT_EQ(0, editor->SaveToXML(stream, 16, 0x102));
    std::string text = edit_test::StreamText(stream);
    stream->Destroy();
    return text;
  }
  /// What a failed copy leaves as it was: the counts of forms, control styles and shared
  /// resource parts, and the package's entries (but the schema a save adds).
  std::string CopyState() {
    std::string out;
    auto* forms = dynamic_cast<CXPLForms*>(doc_->GetFormsObject());
    out += "forms " + std::to_string(forms ? forms->GetFormCount() : 0) + " styles " +
           std::to_string(forms ? forms->GetControlStyleCount() : 0);
    CXPLResourceCollection* shared = doc_->GetResourceCollection();
    out += " shared " + std::to_string(shared ? shared->GetResourceCount() : 0) + "\n";
    std::list<CUnicodeString> locs;
    EXPECT_EQ(0, doc_->GetParserContext()->DestContainer()->GetAllFileLocs(L"/", locs));
    for (const CUnicodeString& loc : locs) {
      const std::string path(loc.GetBuffer(), loc.GetBuffer() + loc.Length());
      if (path.rfind("/__ECSEnv/", 0) != 0) out += path + "\n";
    }
    return out;
  }
  /// The saved test's document passes the package checker.
  void ExpectSoundPackage() {
    int status = -1;
    const std::string verify = edit_test::PkgCheck("verify --strict '" + path_ + "'", &status);
    EXPECT_EQ(0, status) << verify;
  }

  /// Page n of a package drawn small by ktvf-render into the working folder.
  std::string Render(const std::string& package, unsigned n, const std::string& name) {
    const std::string out = work_ / (name + ".png");
    std::string log;
    const int rc = qx::test::RunCommand(edit_test::Binary() + "/tools/ktvf-render/ktvf-render '" +
                                            package + "' " + std::to_string(n) + " '" + out +
                                            "' --zoom 0.25 2>&1",
                                        &log);
    EXPECT_EQ(0, rc) << log;
    return out;
  }

  CXPLKTVFFile* source_ = nullptr;
};

TEST_F(PageCopyTest, ThreePagesOfBAtFiveIntoA) {
  struct Case {
    const char* name;
    const char* book;
    bool extras;  // B's pages have links, a part, a form field and a time line of their own
  };
  const Case kCases[] = {
      {"B at 1.2", "page_copy_b12.ktvf", true},
      {"B at 1.0 in a 1.0 container", "page_copy_b10.ktvf", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string b = Books() + "/" + c.book;
    const std::string bBefore = FileBytes(b);
    ASSERT_NE(nullptr, OpenBook("page_copy_a.ktvf"));
    ASSERT_EQ(10u, doc_->GetPageCount());
    std::vector<long> ids;
    for (unsigned n = 1; n <= 10; ++n) ids.push_back(doc_->GetPageIDByNum(n));

    ASSERT_EQ(0, Editor()->InsertPage(5, ktvf_test::W(b).c_str(), 1, 3));
    ASSERT_EQ(13u, doc_->GetPageCount());
    // The old pages 5 to 10 are 8 to 13, under their own ids; the copies have new ones.
    for (unsigned n = 5; n <= 10; ++n) EXPECT_EQ(ids[n - 1], doc_->GetPageIDByNum(n + 3)) << n;
    std::set<long> all;
    for (unsigned n = 1; n <= 13; ++n) all.insert(doc_->GetPageIDByNum(n));
    EXPECT_EQ(13u, all.size()) << "every page its own id";
    // A's outline held by id still names page id 7, now page 10; those by number moved once.
    CXPLOutlines* outlines = doc_->GetOutlines();
    ASSERT_NE(nullptr, outlines);
    std::vector<unsigned> outlinePages;
    for (unsigned i = 0; i < outlines->GetChildCount(); ++i) {
      CXPLActions* actions = outlines->GetChildByIndex(i)->GetXPLActions();
      auto* action = actions ? static_cast<CXPLAction*>(actions->GetActionByIndex(0)) : nullptr;
      auto* go = action ? dynamic_cast<CXPLGotoActionOp*>(action->m_pOps[0].get()) : nullptr;
      if (go) outlinePages.push_back(go->GetDestPageNum());
    }
    EXPECT_EQ((std::vector<unsigned>{1, 8, 12, 10}), outlinePages);

    // The copied links: to B's second page now page 6, to a page left behind nowhere.
    const std::vector<unsigned> links =
        c.extras ? std::vector<unsigned>{6, 0} : std::vector<unsigned>{};
    CXPLPage* five = Page(doc_, 5);
    ASSERT_NE(nullptr, five);
    EXPECT_EQ(links, GotoPages(five));
    doc_->ReleasePage(5);

    ASSERT_EQ(0, Editor()->Save(true));
    ASSERT_NE(nullptr, Reopen());
    ASSERT_EQ(13u, doc_->GetPageCount());
    five = Page(doc_, 5);
    ASSERT_NE(nullptr, five);
    EXPECT_EQ(links, GotoPages(five));
    doc_->ReleasePage(5);

    // Every reference of the copied pages finds its unit, whose files are in A's package.
    for (unsigned n = 5; n <= 7; ++n) {
      SCOPED_TRACE(n);
      CXPLPage* page = Page(doc_, n);
      ASSERT_NE(nullptr, page);
      const std::vector<CXPLGraphicRef*> refs = RefsOf(page);
      EXPECT_FALSE(refs.empty());
      for (CXPLGraphicRef* ref : refs) EXPECT_NE(nullptr, ref->m_pUnit) << ref->m_nRefID;
      if (n == 6 && c.extras) {
        CXPLControl* field = nullptr;
        for (CXPLGraphicRef* ref : refs)
          if (auto* control = dynamic_cast<CXPLControl*>(ref->m_pUnit)) field = control;
        ASSERT_NE(nullptr, field);
        {
          // B's "Survey" met A's own: the copy binds to the renamed one.
          const std::wstring binding = field->GetBinding();
          const std::wstring form = binding.substr(0, binding.find(L':'));
          EXPECT_NE(L"Survey", form);
          auto* forms = dynamic_cast<CXPLForms*>(doc_->GetFormsObject());
          ASSERT_NE(nullptr, forms);
          EXPECT_NE(nullptr, forms->GetFormByName(form.c_str())) << std::string(form.begin(), form.end());
          EXPECT_NE(nullptr, forms->GetFormByName(L"Survey"));
          CXPLTimeLine* line = page->GetTimeLine();
          ASSERT_NE(nullptr, line);
          ASSERT_EQ(1u, line->GetAnimationCount());
          const long target = line->GetAnimationByIndex(0)->GetRefIDByIndex(0);
          bool found = false;
          for (CXPLGraphicRef* ref : refs) found = found || ref->GetID() == target;
          EXPECT_TRUE(found) << "the animation names a reference of its page: " << target;
        }
      }
      doc_->ReleasePage(n);
    }
    // The flow of the copied pages names pages of A.
    if (auto* root = dynamic_cast<CXPLStructureRoot*>(doc_->GetStructureDoc())) {
      EXPECT_EQ(0, root->ParseToEnd());
      EXPECT_FALSE(root->m_pStories.empty());
    }
    Close();

    // Drawn like B's own pages.
    for (unsigned k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const std::string got = Render(path_, 5 + k, "a_" + std::to_string(k));
      const std::string want = Render(b, 1 + k, "b_" + std::to_string(k));
      EXPECT_GT(Inked(want), 100) << "B's page draws something";
      const int differing = Differing(got, want);
      EXPECT_GE(differing, 0);
      EXPECT_LE(differing, 40);
    }
    EXPECT_TRUE(FileBytes(b) == bBefore) << "B is unchanged on disk";
  }
}

// The source's one image entry does not read through the caller's file operations: the copy
// answers an error and A gains no page.
TEST_F(PageCopyTest, UnreadableImageAddsNoPage) {
  const std::string b = Books() + "/page_copy_b12.ktvf";
  const std::string bytes = FileBytes(b);
  // The image entry is stored as it is, so its bytes are found in the file.
  const std::string marker = "\x89PNG";
  size_t at = bytes.find(marker);
  // page 2's own image is the last picture written first: any picture will do.
  ASSERT_NE(std::string::npos, at);
  ASSERT_NE(nullptr, OpenBook("page_copy_a.ktvf"));
  FailingFileOp op(b, static_cast<long long>(at), static_cast<long long>(at + 16));
  EXPECT_NE(0, InsertThrough(op, 2, 1, 3));
  EXPECT_EQ(10u, doc_->GetPageCount());
  // The same copy through file operations that read: the failure was the image's.
  ktvf_test::DiskFileOp reading(b, true);
  EXPECT_EQ(0, InsertThrough(reading, 2, 1, 3));
  EXPECT_EQ(11u, doc_->GetPageCount());
  // Nothing of the failed copy is left for the save to write.
  ASSERT_EQ(0, Editor()->Save(true));
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(11u, doc_->GetPageCount());
  EXPECT_TRUE(FileBytes(b) == bytes);
}

// Three pages whose second cannot read its image: by then the copy has brought B's forms and
// its shared resources with their files. The failed copy takes all of it back, in a book with
// forms of its own and in one without: the forms, the shared resource parts and the package's
// entries are as they were, and the book saves and reopens as it was.
TEST_F(PageCopyTest, AFailedCopyTakesBackWhatItBrought) {
  const std::string b = Books() + "/page_copy_b12.ktvf";
  const std::string bytes = FileBytes(b);
  const size_t at = bytes.find("\x89PNG");  // page 2's own image
  ASSERT_NE(std::string::npos, at);
  struct Case {
    const char* name;
    bool withForms;
  };
  for (const Case& c : {Case{"A with its forms", true}, Case{"A without forms", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, OpenBook("page_copy_a.ktvf"));
    if (!c.withForms) {
      ASSERT_EQ(0, Editor()->RemoveForms());
      ASSERT_EQ(0, Editor()->Save(true));
      ASSERT_NE(nullptr, Reopen());
    }
    const std::string before = CopyState();
    FailingFileOp op(b, static_cast<long long>(at), static_cast<long long>(at + 16));
    EXPECT_NE(0, InsertThrough(op, 1, 3, 3));
    EXPECT_EQ(10u, doc_->GetPageCount());
    EXPECT_EQ(before, CopyState());

    ASSERT_EQ(0, Editor()->Save(true));
    ExpectSoundPackage();
    ASSERT_NE(nullptr, Reopen());
    EXPECT_EQ(10u, doc_->GetPageCount());
    EXPECT_EQ(before, CopyState());
    Close();
  }
}

// Page 2 of B laid over pages 3 and 4 cannot read its own image, after B's shared resources
// and their files came to page 3: page 3 writes the part it wrote before, the package holds
// none of the copy's files, and the book saves (it could not while the half copy stayed),
// checks and reopens as it was.
TEST_F(PageCopyTest, AFailedCombineLeavesThePageAsItWas) {
  const std::string b = Books() + "/page_copy_b12.ktvf";
  const std::string bytes = FileBytes(b);
  const size_t at = bytes.find("\x89PNG");
  ASSERT_NE(std::string::npos, at);
  ASSERT_NE(nullptr, OpenBook("page_copy_a.ktvf"));
  const std::string before = CopyState(), page = PageText(3);
  FailingFileOp op(b, static_cast<long long>(at), static_cast<long long>(at + 16));
  __XEKCOMBINEPAGEPARAM param;
  param.m_pFileOp = &op;
  param.m_nSourcePage = 2;
  EXPECT_NE(0, Editor()->CombinePage(3, 2, param));
  EXPECT_EQ(before, CopyState());
  EXPECT_EQ(page, PageText(3));

  ASSERT_EQ(0, Editor()->Save(true));
  ExpectSoundPackage();
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(before, CopyState());
  EXPECT_EQ(page, PageText(3));
}

// A page of an open book copied into another, and within one book: the source page writes
// the same part before and after, and survives being edited and closed.
TEST_F(PageCopyTest, OpenSourceStaysAsItWas) {
  const std::string b = work_ / "open_b.ktvf";
  ASSERT_EQ(0, qx::test::RunCommand("cp '" + Books() + "/page_copy_b12.ktvf' '" + b + "'",
                                    nullptr));
  struct Case {
    const char* name;
    bool same;  // within A itself
  };
  for (const Case& c : {Case{"from another open book", false}, Case{"within one book", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, OpenBook("page_copy_a.ktvf"));
    CXPLDocument* from = c.same ? doc_ : OpenSource(b);
    ASSERT_NE(nullptr, from);
    const unsigned fromPage = c.same ? 3 : 2;
    CXPLPage* page = Page(from, fromPage);
    ASSERT_NE(nullptr, page);
    auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
    ASSERT_NE(nullptr, pageEditor);
    auto partText = [&] {
      auto* stream = new CEosDynamicMemoryStream();
      EXPECT_EQ(0, pageEditor->SaveToXML(stream, 16, 0x102));
      std::string text = edit_test::StreamText(stream);
      stream->Destroy();
      return text;
    };
    const std::string before = partText();
    const size_t refsBefore = RefsOf(page).size();
    for (int round = 0; round < 2; ++round) {
      IXEKPage* made = nullptr;
      ASSERT_EQ(0, Editor()->InsertPage(doc_->GetPageCount() + 1, page, made));
      ASSERT_NE(nullptr, made);
    }
    EXPECT_EQ(before, partText());
    EXPECT_EQ(refsBefore, RefsOf(page).size());
    for (CXPLGraphicRef* ref : RefsOf(page)) EXPECT_NE(nullptr, ref->m_pUnit);
    // The source is edited and goes first; the copies keep what they were given.
    ASSERT_EQ(0, pageEditor->RemoveGotoActions(1, 100));
    from->ReleasePage(fromPage);
    if (!c.same) CloseSource();
    ASSERT_EQ(0, Editor()->Save(true));
    ASSERT_NE(nullptr, Reopen());
    EXPECT_EQ(12u, doc_->GetPageCount());
    for (unsigned n : {11u, 12u}) {
      CXPLPage* copy = Page(doc_, n);
      ASSERT_NE(nullptr, copy);
      for (CXPLGraphicRef* ref : RefsOf(copy)) EXPECT_NE(nullptr, ref->m_pUnit) << n;
      doc_->ReleasePage(n);
    }
    Close();
  }
}

}  // namespace
