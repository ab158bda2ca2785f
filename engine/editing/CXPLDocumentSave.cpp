// The save pipeline of one document: the main entry, then every changed part (every part, when
// a save as forces it) in a fixed order (signatures, extension parts, resources, template
// pages, pages, the pages removed since the last save, embedded fonts, the root part), then the
// container's commit.
//
// Nothing reports a part saved before the package holds it: the save runs inside a save
// batch for the document's and the file's contexts, which clears the part flags only when
// the commit succeeded. A cancelled or failed save leaves the parts it wrote uncommitted in
// the container and every change still reported, so the next save writes them again. The road
// map forgets its handed-out names only after a committed save into the document's own
// package: a save as writes elsewhere, and a name handed out but not yet stored here must
// stay taken.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/DKThread.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/CXPLFontDownloader.h"
#include "engine/model/resource/CXPLDocumentToolkit.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/sxc/CSXCPrecoder.h"


#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The flush of an object's editor when its editor rewrites parts; 0 (skipped) otherwise.
long FlushThroughEditor(CXPLObject* object, KTVF_SUBSET subset, KTVF_VERSION version,
                        CXPLFontDownloader* fonts, long site) {
  if (!object || !object->HasEditor()) return 0;
  auto* flush = dynamic_cast<IXPLPartFlush*>(object->GetEditorObj());
  return flush ? DKSiteCode(flush->FlushData(subset, version, fonts), site) : 0;
}

// Fewer pages than this are not worth a thread.
constexpr size_t kMinPrecodedPages = 4;

// Coding the page parts is most of what storing them costs, and the pages wait behind the
// resources. With a second processor the page parts the page loop is going to store are
// written now and coded there meanwhile; each store still checks that its text is the one
// coded, and codes it itself otherwise. Null (nothing started) with one processor, a binary
// subset that stores no SXC, too few pages, or no memory to spare.
std::unique_ptr<CSXCPrecoder> PrecodePages(CXPLDocument* doc, KTVF_SUBSET subset,
                                           KTVF_VERSION version) {
  if (subset == 1 || DKUsableProcessors() < 2) return nullptr;
  try {
    const std::vector<CXPLObject*> pages = doc->GetParsedPages();
    if (pages.size() < kMinPrecodedPages) return nullptr;
    std::unique_ptr<CSXCPrecoder> precoder(new CSXCPrecoder);
    for (CXPLObject* page : pages) {
      if (!page || !page->HasEditor()) continue;
      auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
      std::string text, records;
      if (!editor || !editor->WritePartText(subset, version, text, records)) continue;
      if (!precoder->Add(std::move(text), std::move(records))) break;  // the cap is reached
    }
    if (precoder->GetTextCount() < kMinPrecodedPages || !precoder->Start()) return nullptr;
    return precoder;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Ends the batches of a save whichever way it leaves.
class SaveBatch {
 public:
  explicit SaveBatch(CXPLParserContext* context) : m_pContext(context) {
    if (m_pContext && !XPLInSaveBatch(m_pContext)) {
      XPLBeginSaveBatch(m_pContext);
      m_bOwn = true;
    }
  }
  ~SaveBatch() {
    if (m_bOwn) XPLEndSaveBatch(m_pContext, m_bCommitted);
  }
  void Committed() { m_bCommitted = true; }

 private:
  CXPLParserContext* m_pContext;
  bool m_bOwn = false;
  bool m_bCommitted = false;
};

}  // namespace

long CXPLDocumentEditor::DoFlushData(bool incremental, bool second, IDKCBFileSave* callback) {
  CXPLDocument* doc = Document();
  CXPLKTVFFile* file = doc ? doc->GetParentFile() : nullptr;
  if (!file) return XPLR_DED_SAVE_VERSION;
  KTVF_VERSION version = 0;
  KTVF_SUBSET subset = 0;
  long rc = file->GetFileVersion(version, subset);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_SAVE_VERSION);
  auto* fileEditor = dynamic_cast<CXPLKTVFFileEditor*>(file->GetEditorObj());
  if (!fileEditor) return DKR_OUTOFMEMORY;
  // The main entry lives in the file's context: its flags wait for the same commit.
  SaveBatch entryBatch(file->GetParserContext());
  // A main entry that is not written would leave a saved document the package cannot list.
  if ((rc = fileEditor->FlushMainEntry()) != 0) return rc;
  rc = FlushData(subset, version, incremental, second, true, callback);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_SAVE_FLUSH);
  entryBatch.Committed();
  OnSaveToContainer();
  return 0;
}

long CXPLDocumentEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version, bool incremental,
                                   bool second, bool commit, IDKCBFileSave* callback) {
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc ? doc->GetParserContext() : nullptr;
  if (!context) return XPLR_DED_FLUSH_NOCONTEXT;
  IEosContainer* dest = context->DestContainer();
  if (!dest) return XPLR_DED_FLUSH_NODEST;
  const bool saveAs = context->IsSaveAs();
  const bool forced = context->IsForceSave();
  SaveBatch batch(context);
  long rc = 0;

  // 2. Ids handed out since the read are counted in the root's "MaxUnitID".
  if (!Flags().IsCreated() && !Flags().IsChanged() && HasAssignedUnitID()) OnChange();

  // Signatures added since the last save (the copy of a save as carries the stored ones
  // only: writing new ones there would mark them stored in the source).
  if (!saveAs && (rc = XPLSaveSignatureList(doc)) != 0)
    return DKSiteCode(rc, XPLR_DED_FLUSH_SIGNATURES);

  // 3. A placeholder where the root goes, so the new package lists it in order.
  if (saveAs) {
    const unsigned char zero = 0;
    rc = context->ReplaceFile(doc->m_strDocLoc, &zero, 1, DK_DECORATION_END);
    if (rc != 0) return DKSiteCode(rc, XPLR_DED_FLUSH_PLACEHOLDER);
  }

  // 4. Extension parts, then the flow structure's two parts.
  if (subset != 1 && (rc = FlushExtensionPartData()) != 0)
    return DKSiteCode(rc, XPLR_DED_FLUSH_EXTENSIONS);
  if ((rc = FlushStructureData(subset, version)) != 0)
    return DKSiteCode(rc, XPLR_DED_FLUSH_STRUCTURE);

  // 5. Embedded fonts the pages ask for: all of every font in an archival subset, else the
  // characters used of the fonts marked for embedding.
  std::unique_ptr<CXPLFontDownloader> fonts;
  if (subset == 1 || context->IsFontDownload()) {
    fonts.reset(new (std::nothrow) CXPLFontDownloader(context));
    if (!fonts) return DKR_OUTOFMEMORY;
    fonts->m_bEmbedAll = subset == 1;
  }

  // 6. Resources. Everything is rewritten on a forced save, in the target's version, so
  // resources nobody edited get their editor too.
  CXPLResourceCollection* resources = doc->GetResourceCollection();
  if (forced && resources && !resources->GetEditorObj()) return DKR_OUTOFMEMORY;
  std::unique_ptr<CSXCPrecoder> precoder = PrecodePages(doc, subset, version);
  rc = FlushThroughEditor(resources, subset, version, fonts.get(), XPLR_DED_FLUSH_RESOURCES);
  if (rc != 0) return rc;

  // 7. Template pages.
  if (version > 0x100) {
    for (unsigned i = 0; i < doc->GetTemplatePageCount(); ++i) {
      CXPLObject* content = nullptr;
      if (forced) {
        rc = doc->GetTemplatePageContent(i, content);
        if (rc != 0) return DKSiteCode(rc, XPLR_DED_FLUSH_TEMPLATE_PARSE);
      } else if (doc->GetTemplatePageByIndex(i, content) != 0) {
        content = nullptr;
      }
      rc = FlushThroughEditor(content, subset, version, fonts.get(), XPLR_DED_FLUSH_TEMPLATE);
      if (rc != 0) return rc;
    }
  }

  // The Forms part and its forms' changed data parts; forms nobody edited are rewritten only
  // when everything is. Format 1.0 has no forms: they are left out, and the root does not
  // name them.
  if (version > 0x100 && subset == 16 && !doc->m_strFormsLoc.IsEmpty()) {
    CXPLObject* forms = doc->GetFormsObject();
    if (forms && (forced || forms->HasEditor())) {
      rc = FlushThroughEditor(forms, subset, version, fonts.get(), XPLR_DED_FLUSH_FORMS);
      if (rc != 0) return rc;
    }
  }

  // 8. Pages in order, with progress and the caller's chance to stop. A forced save writes
  // every page in the target's form: one nobody edited is read from its part, written and
  // freed before the next, so the pages never pile up in memory.
  const unsigned count = doc->GetPageCount();
  for (unsigned n = 1; n <= count; ++n) {
    if (callback) callback->PageStart(count, n);
    bool flushed = false;
    if (doc->IsPageParsed(n)) {
      CXPLObject* page = doc->GetPage(n, false);
      flushed = page && page->HasEditor();
      rc = FlushThroughEditor(page, subset, version, fonts.get(), XPLR_DED_FLUSH_PAGE);
      doc->ReleasePage(n, false);
      if (rc != 0) return rc;
    }
    if (!flushed && forced) {
      const CUnicodeString* location = doc->GetPageLoc(n);
      if (!location || location->IsEmpty()) continue;  // nothing stored to write
      if ((rc = FlushStoredPage(n, *location, subset, version, fonts.get())) != 0) return rc;
    }
    if (callback) {
      callback->PageDone(count, n);
      if (callback->IsCancelled()) return XPLR_ED_CANCELLED;
    }
  }

  precoder.reset();

  // 9. Pages removed since the last save let their editors drop what they wrote; a save as
  // writes only the pages the document still has.
  if (!forced) {
    for (CXPLObject* page : doc->GetRemovedPages()) {
      if (page && page->HasEditor()) {
        auto* flush = dynamic_cast<IXPLPartFlush*>(page->GetEditorObj());
        if (flush && flush->FlushData(subset, version, fonts.get()) != 0)
          return XPLR_DED_FLUSH_REMOVEDPAGE;
      }
    }
  }

  // 10. The embedded font clusters.
  if (fonts && (rc = fonts->FlushData()) != 0) return DKSiteCode(rc, XPLR_DED_FLUSH_FONTS);

  // 11. The root part, when it changed or everything is rewritten.
  if (Flags().IsChanged() || forced) {
    if ((rc = FlushDocumentRootNode(subset, version)) != 0)
      return DKSiteCode(rc, XPLR_DED_FLUSH_ROOT);
  }

  // 12-13. The flags clear once the container holds the parts (not in a save as).
  if (!saveAs) OnSaveToContainer();
  if (commit) {
    if (callback) callback->BeforeContainerSave();
    if ((rc = dest->Save(incremental, second)) != 0) return DKSiteCode(rc, XPLR_DED_FLUSH_COMMIT);
    if (callback) callback->AfterContainerSave();
    batch.Committed();
  }

  // 14.
  if (commit && !saveAs) ClearCacheData();
  context->SetForceSave(false);
  return 0;
}

long CXPLDocumentEditor::FlushStoredPage(unsigned n, const CUnicodeString& location,
                                         KTVF_SUBSET subset, KTVF_VERSION version,
                                         CXPLFontDownloader* fonts) {
  std::unique_ptr<CXPLPage> page(new (std::nothrow) CXPLPage(Document(), n, location));
  if (!page) return DKR_OUTOFMEMORY;
  long rc = page->Parse(XPL_PAGE_PARSED_RESOURCES);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_FLUSH_STOREDPAGE_PARSE);
  auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  rc = DKSiteCode(editor->FlushData(subset, version, fonts), XPLR_DED_FLUSH_STOREDPAGE);
  // What the flush changed of the page (a font cluster for its resources) goes with it.
  editor->UnregisterParts();
  return rc;
}

long CXPLDocumentEditor::FlushExtensionPartData() {
  CXPLDocument* doc = Document();
  if (!doc || !doc->m_pExtension) return 0;
  for (const auto& part : doc->m_pExtension->m_pParts) {
    // A file never edited has nothing pending; a save as has carried it over already.
    if (!part || !part->m_data.HasEditor()) continue;
    auto* editor = dynamic_cast<CXPLContainerFileEditor*>(part->m_data.GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->FlushData();
    if (rc != 0) return DKSiteCode(rc, XPLR_DED_EXTFLUSH);
  }
  return 0;
}

long CXPLDocumentEditor::FlushDocumentRootNode(KTVF_SUBSET subset, KTVF_VERSION version) {
  std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)> stream(
      new (std::nothrow) CEosDynamicMemoryStream(), [](CEosDynamicMemoryStream* s) { s->Destroy(); });
  if (!stream) return XPLR_DED_ROOTNODE_STREAM;
  long rc = SaveToXML(stream.get(), subset, version);
  if (rc != 0) return DKSiteCode(rc, XPLR_DED_ROOTNODE_XML);
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc ? doc->GetParserContext() : nullptr;
  if (!context) return XPLR_DED_ROOTNODE_NOCONTEXT;
  const int encoding = subset == 1 ? DK_DECORATION_ZLIB : DK_DECORATION_SXC;
  return DKSiteCode(context->ReplaceFile(doc->m_strDocLoc, stream.get(), encoding),
                    XPLR_DED_ROOTNODE_STORE);
}

long CXPLDocumentEditor::ClearCacheData() {
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc ? doc->GetParserContext() : nullptr;
  if (context && context->RoadMap()) context->RoadMap()->Clear();
  if (doc) {
    doc->ClearRemovedPages();
    doc->ClearInsertedPageNums();
  }
  return 0;
}
