// The document editor's page copying: pages of another open document, of this one, or of a
// KTVF file opened for the purpose (by path or by the caller's file operations) inserted as
// new pages, and one page laid over a range of pages.
//
// The source is never changed by an insertion: every page, resource, layer and action of a
// copy is a copy of its own, renumbered into this document through its id table, so the
// source draws as before and can be edited or closed afterwards. A file opened here is
// closed again on every path; nothing of the copy points into it by then.
//
// Laying a page over pages changes the source page in one way only: its go-to actions, which
// could lead nowhere from another document, are dropped first. The forms that open their
// source themselves close it afterwards; a page of this document is left alone.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/base/DKGeometry.h"
#include "engine/editing/CXPLFormEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <new>
#include <set>

namespace {

// The context's id table, for the copy's renumbering (null without one).
CXPLIDBase* IDTableOf(CXPLParserContext* context) {
  return context ? context->InitBase(context->GetMaxUnitID()) : nullptr;
}

// A source document read from a KTVF file for one insertion or combination; the file is
// closed (its documents with it) when this goes.
struct SourceFile {
  std::unique_ptr<CXPLKTVFFile> file;
  CXPLDocument* doc = nullptr;
  ~SourceFile() {
    if (file) file->Close();
  }
};

struct OpenSites {
  long open;     // the file's Open failed
  long openDoc;  // the document's read failed
  long noDoc;    // the file gave no document
};

// Opens the file through op, or by path when there is none, and reads its document index.
// Files made here use the folders of this document's file (its working folder takes the
// package's temporary files).
long OpenSource(CXPLDocument* target, const wchar_t* path, IXEKCBFileOP* op, int flags,
                int index, const OpenSites& sites, SourceFile& out) {
  // Without a file of its own the document has no working folder to lend: the source's
  // temporary files would land wherever the process happens to stand.
  CXPLKTVFFile* own = target->GetParentFile();
  if (!own || own->GetWorkingFolder().IsEmpty()) return sites.open;
  const wchar_t* resources = own->GetResourceFolder().GetBuffer();
  out.file.reset(new (std::nothrow) CXPLKTVFFile(resources ? resources : L"",
                                                 own->GetWorkingFolder().GetBuffer()));
  if (!out.file) return DKR_OUTOFMEMORY;
  long rc = op ? out.file->Open(op, flags) : out.file->Open(path, flags);
  if (rc != 0) return DKSiteCode(rc, sites.open);
  rc = out.file->ParseDocument(index, out.doc);
  if (rc != 0) return DKSiteCode(rc, sites.openDoc);
  return out.doc ? 0 : sites.noDoc;
}

// Page object's number in doc (bound pages know it; others are looked for), 0 when doc does
// not hold it.
unsigned PageNumberIn(CXPLDocument* doc, CXPLObject* page) {
  auto* parsed = dynamic_cast<CXPLPage*>(page);
  const unsigned count = doc->GetPageCount();
  const unsigned hint = parsed ? parsed->GetPageNumber() : 0;
  if (hint >= 1 && hint <= count && doc->IsPageParsed(hint)) {
    CXPLObject* at = doc->GetPage(hint, false);
    doc->ReleasePage(hint, false);
    if (at == page) return hint;
  }
  for (unsigned n = 1; n <= count; ++n) {
    if (!doc->IsPageParsed(n)) continue;
    CXPLObject* at = doc->GetPage(n, false);
    doc->ReleasePage(n, false);
    if (at == page) return n;
  }
  return 0;
}

CXPLDocument* DocumentOf(CXPLObject* page) {
  auto* parsed = dynamic_cast<CXPLPage*>(page);
  if (parsed && parsed->GetParentDoc()) return parsed->GetParentDoc();
  return page ? dynamic_cast<CXPLDocument*>(page->GetParent()) : nullptr;
}

bool NearZero(double v) { return std::fabs(v) < 0.0001; }

// A page of doc, held while the copy reads it.
struct HeldPage {
  CXPLDocument* doc;
  unsigned n;
  CXPLPage* page = nullptr;
  HeldPage(CXPLDocument* d, unsigned number) : doc(d), n(number) {
    CXPLObject* object = doc->GetPage(n, false);
    CXPLPage::BindToDocument(doc, n, object);
    page = dynamic_cast<CXPLPage*>(object);
  }
  ~HeldPage() {
    if (page) doc->ReleasePage(n, false);
  }
  HeldPage(const HeldPage&) = delete;
  HeldPage& operator=(const HeldPage&) = delete;
};

}  // namespace

// ---- The public forms

long CXPLDocumentEditor::InsertPage(unsigned index, CXPLObject* source, CXPLObject*& out) {
  out = nullptr;
  if (!source) return DKSiteCode(DoInsertPage(index, 1, 0, &out), XPLR_DED_INSERTPAGE);
  CXPLDocument* sourceDoc = DocumentOf(source);
  const unsigned n = sourceDoc ? PageNumberIn(sourceDoc, source) : 0;
  if (n == 0) return DKR_INVALIDARG;  // not a page of an open document
  return DKSiteCode(DoInsertPage(index, sourceDoc, n, 1, 0, nullptr, &out), XPLR_DED_INSERTPAGE);
}

long CXPLDocumentEditor::InsertPage(unsigned index, const wchar_t* path, unsigned first,
                                    unsigned count) {
  if (count == 0) return 0;
  if (!path || !*path) return XPLR_DED_INSERTPATH_NOPATH;
  SourceFile source;
  long rc = OpenSource(Document(), path, nullptr, 0, 0,
                       {XPLR_DED_INSERTPATH_OPEN, XPLR_DED_INSERTPATH_OPENDOC,
                        XPLR_DED_INSERTPATH_NODOC},
                       source);
  if (rc != 0) return rc;
  const unsigned available = source.doc->GetPageCount();
  if (first < 1 || first > available || count > available - first + 1)
    return XPLR_DED_INSERTPATH_RANGE;
  return DKSiteCode(DoInsertPage(index, source.doc, first, count, 0, nullptr, nullptr),
                    XPLR_DED_INSERTPATH_COPY);
}

long CXPLDocumentEditor::InsertPage(unsigned index, const __XEKINSERTPAGEPARAM& param) {
  const __XEKSOURCEPARAM* from = param.m_pSource;
  if (!from)
    return DKSiteCode(DoInsertPage(index, nullptr, 1, 1, param.m_nAreaMode, &param.m_zoom,
                                   nullptr),
                      XPLR_DED_INSERTPARAM_BLANK);
  if (!from->m_pFileOp && (!from->m_pPath || !*from->m_pPath))
    return XPLR_DED_INSERTPARAM_NOPATH;
  SourceFile source;
  const long open = from->m_pFileOp ? XPLR_DED_INSERTPARAM_OPENOP : XPLR_DED_INSERTPARAM_OPENPATH;
  long rc = OpenSource(Document(), from->m_pPath, from->m_pFileOp, from->m_nOpenFlags,
                       from->m_nDocIndex,
                       {open, XPLR_DED_INSERTPARAM_OPENDOC, XPLR_DED_INSERTPARAM_NODOC}, source);
  if (rc != 0) return rc;
  const unsigned first = from->m_nFirstPage == 0 ? 1 : from->m_nFirstPage;
  const unsigned available = source.doc->GetPageCount();
  if (first > available) return DKR_INVALIDARG;
  const unsigned count = param.m_nCount == 0 ? available - first + 1 : param.m_nCount;
  return DKSiteCode(DoInsertPage(index, source.doc, first, count, param.m_nAreaMode,
                                 &param.m_zoom, nullptr),
                    XPLR_DED_INSERTPARAM_COPY);
}

long CXPLDocumentEditor::CombinePage(unsigned first, const wchar_t* path, unsigned sourcePage,
                                     DK_PAGE_COMBINE_TYPE type) {
  if (!path || !*path) return XPLR_DED_COMBINEPATH_NOPATH;
  SourceFile source;
  long rc = OpenSource(Document(), path, nullptr, 0, 0,
                       {XPLR_DED_COMBINEPATH_OPEN, XPLR_DED_COMBINEPATH_OPENDOC,
                        XPLR_DED_COMBINEPATH_NODOC},
                       source);
  if (rc != 0) return rc;
  // A number the source does not have would reach its page table unchecked.
  if (sourcePage < 1 || sourcePage > source.doc->GetPageCount()) return DKR_INVALIDARG;
  HeldPage held(source.doc, sourcePage);
  if (!held.page) return XPLR_DED_COMBINEPATH_COMBINE;
  return DKSiteCode(DoCombinePage(first, 1, held.page, type, nullptr),
                    XPLR_DED_COMBINEPATH_COMBINE);
}

long CXPLDocumentEditor::CombinePage(unsigned first, unsigned count,
                                     const __XEKCOMBINEPAGEPARAM& param) {
  if (!param.m_pFileOp && (!param.m_pPath || !*param.m_pPath))
    return XPLR_DED_COMBINEPARAM_NOPATH;
  SourceFile source;
  const long open =
      param.m_pFileOp ? XPLR_DED_COMBINEPARAM_OPENOP : XPLR_DED_COMBINEPARAM_OPENPATH;
  long rc = OpenSource(Document(), param.m_pPath, param.m_pFileOp, param.m_nOpenFlags,
                       param.m_nDocIndex,
                       {open, XPLR_DED_COMBINEPARAM_OPENDOC, XPLR_DED_COMBINEPARAM_NODOC},
                       source);
  if (rc != 0) return rc;
  const unsigned sourcePage = param.m_nSourcePage == 0 ? 1 : param.m_nSourcePage;
  if (sourcePage > source.doc->GetPageCount()) return XPLR_DED_COMBINE_SOURCEPAGE;
  HeldPage held(source.doc, sourcePage);
  if (!held.page) return XPLR_DED_COMBINEPARAM_COMBINE;
  return DKSiteCode(
      DoCombinePage(first, count, held.page, param.m_nCombineType, &param.m_zoom),
      XPLR_DED_COMBINEPARAM_COMBINE);
}

// ---- Inserting copies

long CXPLDocumentEditor::BeginCopy(CXPLDocument* source, unsigned index, unsigned first,
                                   unsigned count, CopyRun& run) {
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc->GetParserContext();
  CXPLIDBase* ids = IDTableOf(context);
  if (!ids || !ids->InitIDMapping()) return DKR_OUTOFMEMORY;
  run.source = source;
  run.range.m_nSourceFirst = first;
  run.range.m_nTargetFirst = index;
  run.range.m_nCount = count;
  run.param.m_pTargetContext = context;
  run.param.m_dUnitRatio =
      __XPLPAGEMOVEPARAM::UnitRatio(true, source->GetDocUnit(), doc->GetDocUnit());
  run.param.m_pPageRange = &run.range;
  run.param.m_pTargetIDs = ids;
  const bool self = source == doc;

  // What there was, for a copy that fails to take back what it added.
  run.entries.Take(context->DestContainer());
  CXPLResourceCollection* ownShared = doc->GetResourceCollection();
  run.sharedCount = ownShared ? ownShared->GetResourceCount() : 0;

  // A page copied within its own document keeps using the document's forms.
  CXPLObject* sourceForms = self ? nullptr : source->GetFormsObject();
  if (m_option.m_bCopyForms && sourceForms) {
    auto* had = dynamic_cast<CXPLForms*>(doc->GetFormsObject());
    run.formsCopied = true;
    run.formsMade = !had;
    run.formCount = had ? had->GetFormCount() : 0;
    run.styleCount = had ? had->GetControlStyleCount() : 0;
    CXPLForms* forms = CreateForms();
    auto* editor = forms ? dynamic_cast<CXPLFormsEditor*>(forms->GetEditorObj()) : nullptr;
    if (!editor) return XPLR_DED_COPY_FORMS_NOEDITOR;
    XPL_FORMSCOPYRENAMES renames;
    long rc = editor->CopyForms(static_cast<CXPLForms*>(sourceForms), renames);
    if (rc != 0) return DKSiteCode(rc, XPLR_DED_COPY_FORMS);
    run.formNames = std::move(renames.m_forms);
    run.param.m_pFormRenames = &run.formNames;
  }

  // The source's shared resources: this document's own for a copy within it; copied once
  // into this document's shared list for several pages; else with the one page.
  CXPLResourceCollection* shared = self ? nullptr : source->GetResourceCollection();
  if (shared && shared->GetResourceCount() > 0) {
    if (count > 1 && ownShared) {
      auto* editor = dynamic_cast<CXPLResourceCollectionFullEditor*>(ownShared->GetEditorObj());
      if (!editor) return DKR_OUTOFMEMORY;
      long rc = editor->Copy(shared, run.param);
      if (rc != 0) return DKSiteCode(rc, XPLR_DED_COPY_SHARED);
    } else {
      run.perPageResources = shared;
    }
  }

  // Links between the copied pages name them by id: the new ids are known before any copy.
  for (unsigned k = 0; k < count; ++k) {
    const long id = source->GetPageIDByNum(first + k);
    if (id > 0) ids->CollectID(id);
  }
  return 0;
}

long CXPLDocumentEditor::MakePage(unsigned n, unsigned index, XEK_USEPAGEAREA_TYPE areaMode,
                                  const __XEKZOOMALIGNOPT* zoom, unsigned sourcePage,
                                  CopyRun& run, std::unique_ptr<CXPLPage>& made, long& id) {
  made.reset();
  id = 0;
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc->GetParserContext();
  std::unique_ptr<HeldPage> held;
  if (sourcePage != 0 && run.source) {
    held.reset(new (std::nothrow) HeldPage(run.source, sourcePage));
    if (!held) return DKR_OUTOFMEMORY;
    if (!held->page) return XPLR_DED_COPY_PARSE;
  }
  CXPLPage* source = held ? held->page : nullptr;

  CUnicodeString location;
  long rc = context->RoadMap()->GenerateNewPageContentFileLoc(n, location);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_INSERT_PAGELOC);
  std::unique_ptr<CXPLPage> page(new (std::nothrow) CXPLPage(doc, n, location));
  if (!page) return DKR_OUTOFMEMORY;
  auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  editor->OnCreate();
  if (source && (rc = source->Parse(XPL_PAGE_PARSED_RESOURCES)) != 0) {
    DiscardPage(std::move(page));
    return DKSiteCode(rc, XPLR_DED_COPY_PARSE);
  }
  if ((rc = AutoCopyPageArea(areaMode, index, editor, source)) != 0) {
    DiscardPage(std::move(page));
    return rc;
  }
  // Nothing to read: the page counts as read.
  page->Adopt(doc, n, doc->GetResourceCollection());
  rc = DKSiteCode(page->Parse(XPL_PAGE_PARSED_RESOURCES), XPLR_DED_INSERT_BLANK);
  if (rc == 0 && !source) {
    rc = DKSiteCode(editor->CreateBlankPageContent(), XPLR_DED_INSERT_BLANK);
    if (rc == 0) id = context->AssignUnitID();
  } else if (rc == 0) {
    __DK_MATRIX matrix;
    rc = DKSiteCode(CalcPageTransformMatrix(page.get(), source, zoom, matrix),
                    XPLR_DED_COPY_MATRIX);
    if (rc == 0)
      rc = DKSiteCode(editor->Copy(source, run.param, matrix, DK_PAGE_COMBINE_OVER,
                                   run.perPageResources),
                      XPLR_DED_COPY_PAGE);
    // The templates a page names are its book's: a copy within the book names them too.
    if (rc == 0 && run.source == doc) editor->TakeOwnTemplates(source);
    if (rc == 0) {
      const long old = run.source->GetPageIDByNum(sourcePage);
      id = old > 0 ? run.param.GetNewID(old) : context->AssignUnitID();
    }
  }
  if (rc != 0) {
    DiscardPage(std::move(page));
    return rc;
  }
  made = std::move(page);
  return 0;
}

void CXPLDocumentEditor::DiscardPage(std::unique_ptr<CXPLPage> page) {
  if (!page) return;
  CXPLParserContext* context = Document()->GetParserContext();
  if (context)
    context->UnregisterChangedLocsUnder(page.get());
}

void CXPLDocumentEditor::PackageEntries::Take(IEosContainer* package) {
  std::list<CUnicodeString> locs;
  paths.clear();
  known = package && package->GetAllFileLocs(L"/", locs) == 0;
  for (const CUnicodeString& loc : locs) paths.emplace(loc.GetBuffer(), loc.Length());
}

void CXPLDocumentEditor::PackageEntries::DeleteNew(IEosContainer* package) const {
  std::list<CUnicodeString> locs;
  if (!known || !package || package->GetAllFileLocs(L"/", locs) != 0) return;
  for (const CUnicodeString& loc : locs)
    if (paths.count(std::wstring(loc.GetBuffer(), loc.Length())) == 0)
      package->DeleteFile(loc.GetBuffer());
}

void CXPLDocumentEditor::UndoCopy(const CopyRun& run) {
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc->GetParserContext();
  if (!run.source || !context) return;
  auto* forms = run.formsCopied ? dynamic_cast<CXPLForms*>(doc->GetFormsObject()) : nullptr;
  if (forms) {
    auto* editor = dynamic_cast<CXPLFormsEditor*>(forms->GetEditorObj());
    if (run.formsMade) {
      context->UnregisterChangedLocsUnder(forms);
      doc->SetForms(nullptr);
      doc->m_strFormsLoc.Empty();
    } else if (editor) {
      editor->DropCopiesAfter(run.formCount, run.styleCount);
    }
  }
  if (CXPLResourceCollection* shared = doc->GetResourceCollection()) {
    if (auto* editor = dynamic_cast<CXPLResourceCollectionFullEditor*>(shared->GetEditorObj()))
      editor->DropPartsAfter(run.sharedCount);
  }
  // Files the copy wrote: nothing names them any more.
  run.entries.DeleteNew(context->DestContainer());
}

long CXPLDocumentEditor::CopyFlowStructure(CXPLDocument* source, unsigned index, unsigned first,
                                           unsigned count) {
  // A copy within the document would merge the structure into itself.
  if (!m_option.m_bCopyFlowStructure || source == Document()) return 0;
  IXEKStructureDoc* stored = source->GetStructureDoc();
  if (!stored) return 0;
  CXPLStructureRoot* root = CreateStructureDoc();
  auto* editor = root ? dynamic_cast<CXPLStructureRootEditor*>(root->GetEditorObj()) : nullptr;
  if (!editor) return DKR_OUTOFMEMORY;
  return DKSiteCode(
      editor->Copy(static_cast<CXPLStructureRoot*>(stored), index, first, first + count),
      XPLR_DED_COPY_STRUCTURE);
}

// ---- Area and placement

long CXPLDocumentEditor::AutoCopyPageArea(XEK_USEPAGEAREA_TYPE mode, unsigned index,
                                          CXPLPageEditor* pageEditor, CXPLPage* sourcePage) {
  if (!pageEditor) return XPLR_DED_AREA_NOEDITOR;
  if (mode == 1) return 0;
  CXPLDocument* doc = Document();
  if (mode == 2) {
    // The page the new pages will stand next to: the one before them, or for pages put
    // first the one that will follow them.
    const unsigned n = index < 2 ? index : index - 1;
    if (n < 1 || n > doc->GetPageCount()) return 0;
    HeldPage neighbour(doc, n);
    if (!neighbour.page) return 0;
    const __DK_MATRIX same = {1, 0, 0, 1, 0, 0};
    return pageEditor->CopyPageArea(neighbour.page, same);
  }
  if (!sourcePage) return 0;
  if (long rc = sourcePage->Parse(XPL_PAGE_PARSED_PART)) return rc;
  const double ratio =
      __XPLPAGEMOVEPARAM::UnitRatio(true, sourcePage->GetPageUnit(), doc->GetDocUnit());
  const __DK_MATRIX scale = {static_cast<float>(ratio), 0, 0, static_cast<float>(ratio), 0, 0};
  return pageEditor->CopyPageArea(sourcePage, scale);
}

long CXPLDocumentEditor::CalcPageTransformMatrix(CXPLPage* newPage, CXPLPage* sourcePage,
                                                 const __XEKZOOMALIGNOPT* zoom,
                                                 __DK_MATRIX& matrix) {
  matrix = __DK_MATRIX{1, 0, 0, 1, 0, 0};
  if (!newPage || !sourcePage || sourcePage->GetParseLevel() < XPL_PAGE_PARSED_PART)
    return XPLR_DED_MATRIX_NOPAGE;
  const double r = __XPLPAGEMOVEPARAM::UnitRatio(true, sourcePage->GetPageUnit(),
                                                 newPage->GetPageUnit());
  __DK_BOX target, from;
  if (newPage->GetPageBox(0, target) != 0) return XPLR_DED_MATRIX_NEWBOX;
  if (sourcePage->GetPageBox(0, from) != 0) return XPLR_DED_MATRIX_SOURCEBOX;
  from = {from.x0 * r, from.y0 * r, from.x1 * r, from.y1 * r};
  const double tw = target.x1 - target.x0, th = target.y1 - target.y0;
  const double sw = from.x1 - from.x0, sh = from.y1 - from.y0;
  const __XEKZOOMALIGNOPT none;
  const __XEKZOOMALIGNOPT& opt = zoom ? *zoom : none;
  double sx = 1, sy = 1;
  if (opt.m_nZoom == 2) {
    if (!NearZero(tw) && !NearZero(th) && !NearZero(sw) && !NearZero(sh))
      sx = sy = std::min(tw / sw, th / sh);
  } else if (opt.m_nZoom == 1) {
    if (!NearZero(sw)) sx = tw / sw;
    if (!NearZero(sh)) sy = th / sh;
  }
  const __DK_BOX scaled = {from.x0 * sx, from.y0 * sy, from.x1 * sx, from.y1 * sy};
  auto offset = [](int align, double t0, double t1, double s0, double s1) {
    switch (align) {
      case 1: return (t0 + t1) / 2 - (s0 + s1) / 2;
      case 2: return t1 - s1;
      default: return t0 - s0;
    }
  };
  matrix.a = static_cast<float>(r * sx);
  matrix.d = static_cast<float>(r * sy);
  matrix.e = static_cast<float>(offset(opt.m_nHAlign, target.x0, target.x1, scaled.x0, scaled.x1));
  matrix.f = static_cast<float>(offset(opt.m_nVAlign, target.y0, target.y1, scaled.y0, scaled.y1));
  return 0;
}

// ---- Laying a page over pages

long CXPLDocumentEditor::DoCombinePage(unsigned first, unsigned count, CXPLPage* sourcePage,
                                       DK_PAGE_COMBINE_TYPE type, const __XEKZOOMALIGNOPT* zoom) {
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc->GetParserContext();
  if (!context || !sourcePage) return XPLR_DED_COMBINE_NOSOURCE;
  CXPLDocument* source = sourcePage->GetParentDoc();
  if (!source) source = dynamic_cast<CXPLDocument*>(sourcePage->GetParent());
  if (!source) return XPLR_DED_COMBINE_NOSOURCEDOC;
  const unsigned pages = doc->GetPageCount();
  if (first == 0 || first > pages) return XPLR_DED_COMBINE_RANGE;
  unsigned last = pages;
  if (count != 0 && count - 1 < pages - first) last = first + count - 1;
  if (!source->GetParserContext()) return XPLR_DED_COMBINE_NOSOURCECONTEXT;
  long rc = sourcePage->Parse(XPL_PAGE_PARSED_RESOURCES);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_COMBINE_PARSESOURCE);
  const bool self = source == doc;
  if (!self) {
    auto* sourceEditor = dynamic_cast<CXPLPageEditor*>(sourcePage->GetEditorObj());
    if (!sourceEditor) return DKR_OUTOFMEMORY;
    rc = sourceEditor->RemoveGotoActions(1, source->GetPageCount() + 1);
    if (rc != 0) return DKSiteCode(rc, XPLR_DED_COMBINE_GOTOS);
  }
  CXPLIDBase* ids = IDTableOf(context);
  if (!ids) return DKR_OUTOFMEMORY;

  // Each page gets copies of its own, its resources included: one id table per page keeps
  // every copied unit's id unique in the document.
  CXPLResourceCollection* shared = self ? nullptr : source->GetResourceCollection();
  for (unsigned n = first; n <= last; ++n) {
    if (!ids->InitIDMapping()) return DKR_OUTOFMEMORY;
    __XPLPAGEMOVEPARAM param;
    param.m_pTargetContext = context;
    param.m_dUnitRatio =
        __XPLPAGEMOVEPARAM::UnitRatio(true, source->GetDocUnit(), doc->GetDocUnit());
    param.m_pTargetIDs = ids;
    HeldPage target(doc, n);
    auto* editor = target.page ? dynamic_cast<CXPLPageEditor*>(target.page->GetEditorObj())
                               : nullptr;
    if (!editor) return XPLR_DED_COMBINE_NOPAGE;
    if ((rc = target.page->Parse(XPL_PAGE_PARSED_RESOURCES)) != 0)
      return DKSiteCode(rc, XPLR_DED_COMBINE_PARSEPAGE);
    editor->OnCreate();
    __DK_MATRIX matrix;
    if ((rc = CalcPageTransformMatrix(target.page, sourcePage, zoom, matrix)) != 0)
      return DKSiteCode(rc, XPLR_DED_COMBINE_MATRIX);
    // A page whose copy fails stays as it was, without the files the copy wrote; the pages
    // laid over before it keep what they got.
    PackageEntries entries;
    entries.Take(context->DestContainer());
    if ((rc = editor->Copy(sourcePage, param, matrix, type, shared)) != 0) {
      entries.DeleteNew(context->DestContainer());
      return DKSiteCode(rc, XPLR_DED_COMBINE_COPY);
    }
    editor->CreatResourceCollection();
    doc->SetPageChanged(n, true);
  }
  OnChange();
  return 0;
}
