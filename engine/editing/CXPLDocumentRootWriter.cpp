// The document root part ("Document" with its "CommonData") as the document editor writes
// it, and the records a new empty document needs before it can be written.
//
// Temporary graphic-reference ids (-1, -2, ... in a version 1.0 context) are counted into
// "MaxUnitID" when the root is written at a later version, and the context's maximum is
// raised past them; the context keeps counting below the ones already handed out, since the
// references holding them stay in memory, and a new one must not repeat one of theirs.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/DKValueText.h"
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLExtensionPartEditor.h"
#include "engine/editing/CXPLOutlineEditors.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "engine/xml/writer/XMLWriteSteps.h"

#include <memory>
#include <new>

namespace {

constexpr double kRootDefaultUnit = 0.1;

CUnicodeString RootDecimal(long value) {
  CUnicodeString text;
  text.Format(L"%ld", value);
  return text;
}

CUnicodeString RootRelative(IEosXMLSAXWriter* w, const CUnicodeString& location) {
  CUnicodeString text = location;
  w->AbsToRelLoc(text);
  return text;
}

// An optional element that an editor fills; nothing when it has nothing to write.
template <typename Editor>
long EditorElement(Editor* editor, const wchar_t* name, IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                   KTVF_VERSION version) {
  if (!editor) return DKR_OUTOFMEMORY;
  if (!editor->IsNotEmpty(subset, version)) return 0;
  long rc = w->WriteStartElement(name);
  if (rc == 0) rc = editor->Write(w, subset, version);
  if (rc == 0) rc = w->WriteEndElement(name);
  return rc;
}

}  // namespace

bool CXPLDocumentEditor::HasAssignedUnitID() const {
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc ? doc->GetParserContext() : nullptr;
  if (!context || !doc->m_pCommonData) return false;
  return doc->m_pCommonData->m_nMaxUnitID != context->GetMaxUnitID();
}

long CXPLDocumentEditor::SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!stream) return DKR_INVALIDARG;
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc ? doc->GetParserContext() : nullptr;
  if (!context) return XPLR_DED_ROOT_NOCONTEXT;
  std::unique_ptr<IEosXMLSAXWriter> writer(
      IEosXMLSAXWriter::CreateXMLSAXWriter(stream, doc->m_strDocLoc));
  if (!writer) return XPLR_DED_ROOT_WRITER;
  IEosXMLSAXWriter* w = writer.get();
  long rc = DKSiteCode(w->WriteStartDocument(nullptr), XPLR_DED_ROOT_START);
  if (rc != 0) return rc;
  XPL_DOCCOMMONDATA* common = doc->m_pCommonData.get();
  if (!common) return XPLR_DED_ROOT_NODATA;

  if ((rc = DKSiteCode(w->WriteStartElement(L"Document"), XPLR_DED_ROOT_START)) != 0) return rc;
  if ((rc = DKSiteCode(w->WriteStartElement(L"CommonData"), XPLR_DED_ROOT_START)) != 0) return rc;

  // 1. The unit, only when it is not the default.
  if (common->m_dDefaultUnit - kRootDefaultUnit > 0.0001 || kRootDefaultUnit - common->m_dDefaultUnit > 0.0001) {
    CUnicodeString unit;
    Double2Str(common->m_dDefaultUnit, unit, 5);
    if ((rc = XMLWriteElementStep(w, XPLR_DED_ROOT_UNIT, L"DefaultUnit", unit)) != 0) return rc;
  }

  // 2. The id counter, with the temporary ids handed out. The pages, written before, gave
  // temporary id -k the id maximum + k, so the counter must pass the maximum by all of them,
  // those an earlier save counted too: the count goes on from there.
  long maxID = context->GetMaxUnitID();
  if (version > 0x100) {
    const long before = context->GetMaxUnitID();
    context->ResetTempGRefID();  // raises the maximum by the count and restarts the count
    const long handedOut = context->GetMaxUnitID() - before;
    maxID = before + handedOut;
    // The references holding them live on: the count resumes where it was.
    for (long i = 0; i < handedOut; ++i) context->AssignGraphicRefID();
  }
  common->m_nMaxUnitID = maxID;
  context->SetMaxUnitID(maxID);
  if ((rc = XMLWriteElementStep(w, XPLR_DED_ROOT_MAXID, L"MaxUnitID", RootDecimal(maxID))) != 0) return rc;

  // 3. The page area.
  const __XPL_PAGEAREA& area = common->m_area;
  if (!area.m_pPhysicalBox) return XPLR_DED_ROOT_NOBOX;
  const __DK_BOX& physical = *area.m_pPhysicalBox;
  if ((rc = DKSiteCode(w->WriteStartElement(L"PageArea"), XPLR_DED_ROOT_BOXES)) != 0) return rc;
  if ((rc = XMLWriteElementStep(w, XPLR_DED_ROOT_BOXES, L"PhysicalBox", physical)) != 0) return rc;
  rc = XMLWriteElementStep(w, XPLR_DED_ROOT_BOXES, L"ApplicationBox", area.m_pApplicationBox ? *area.m_pApplicationBox : physical);
  if (rc != 0) return rc;
  if (version < 0x102 || area.m_pContentBox) {
    rc = XMLWriteElementStep(w, XPLR_DED_ROOT_BOXES, L"ContentBox", area.m_pContentBox ? *area.m_pContentBox : physical);
    if (rc != 0) return rc;
  }
  if (area.m_pBleedBox &&
      (rc = XMLWriteElementStep(w, XPLR_DED_ROOT_BOXES, L"BleedBox", *area.m_pBleedBox)) != 0)
    return rc;
  if ((rc = DKSiteCode(w->WriteEndElement(L"PageArea"), XPLR_DED_ROOT_BOXES)) != 0) return rc;

  // 4. The shared resource parts.
  if (CXPLResourceCollection* resources = doc->GetResourceCollection()) {
    std::vector<CUnicodeString> locs;
    resources->GetResourceLocs(locs);
    for (const CUnicodeString& loc : locs) {
      if ((rc = XMLWriteElementStep(w, XPLR_DED_ROOT_PUBLICRES, L"PublicRes", RootRelative(w, loc))) != 0)
        return rc;
    }
  }

  // 5. Template pages.
  if (version > 0x100 && common->m_pTemplatePages) {
    for (CXPLTemplatePage* tpl : *common->m_pTemplatePages) {
      if (!tpl) continue;
      if ((rc = DKSiteCode(w->WriteStartElement(L"TemplatePage"), XPLR_DED_ROOT_TEMPLATE)) != 0)
        return rc;
      if ((rc = XMLWriteAttributeStep(w, XPLR_DED_ROOT_TEMPLATE, L"ID", RootDecimal(tpl->GetID()))) != 0) return rc;
      rc = XMLWriteAttributeStep(w, XPLR_DED_ROOT_TEMPLATE, L"BaseLoc", RootRelative(w, tpl->m_strBaseLoc));
      if (rc != 0) return rc;
      if (!tpl->m_strName.IsEmpty() &&
          (rc = XMLWriteAttributeStep(w, XPLR_DED_ROOT_TEMPLATE, L"Name", tpl->m_strName)) != 0)
        return rc;
      rc = XMLWriteAttributeStep(w, XPLR_DED_ROOT_TEMPLATE, L"ZOrderType", CUnicodeString(tpl->GetZOrder() == 0 ? L"Foreground" : L"Background"));
      if (rc != 0) return rc;
      if ((rc = DKSiteCode(w->WriteEndElement(L"TemplatePage"), XPLR_DED_ROOT_TEMPLATE)) != 0)
        return rc;
    }
  }

  // 6. The default colour space.
  if (common->m_nDefaultCS != 0 &&
      (rc = XMLWriteElementStep(w, XPLR_DED_ROOT_DEFAULTCS, L"DefaultCS", RootDecimal(common->m_nDefaultCS))) != 0)
    return rc;

  // 7. Reading modes.
  if (version >= 0x102 && subset != 1 && common->m_pReadingModes) {
    const XPL_PREFERREDREADINGMODE& modes = *common->m_pReadingModes;
    const long site = XPLR_DED_ROOT_READINGMODE;
    if ((rc = DKSiteCode(w->WriteStartElement(L"PreferredReadingMode"), site)) != 0) return rc;
    rc = XMLWriteAttributeStep(w, site, L"DefaultType", CUnicodeString(modes.m_nDefaultType == 1 ? L"Reflow" : L"Fixed"));
    if (rc != 0) return rc;
    for (const XEK_READINGMODE& mode : modes.m_pModes) {
      const wchar_t* size = mode.m_nScreenSize == 0 ? L"Small"
                            : mode.m_nScreenSize == 1 ? L"Medium" : L"Large";
      if ((rc = DKSiteCode(w->WriteStartElement(L"ReadingMode"), site)) != 0) return rc;
      if ((rc = XMLWriteAttributeStep(w, site, L"ScreenSize", CUnicodeString(size))) != 0) return rc;
      rc = XMLWriteAttributeStep(w, site, L"Type", CUnicodeString(mode.m_nType == 1 ? L"Reflow" : L"Fixed"));
      if (rc != 0) return rc;
      if ((rc = DKSiteCode(w->WriteEndElement(L"ReadingMode"), site)) != 0) return rc;
    }
    if ((rc = DKSiteCode(w->WriteEndElement(L"PreferredReadingMode"), site)) != 0) return rc;
  }
  if ((rc = DKSiteCode(w->WriteEndElement(L"CommonData"), XPLR_DED_ROOT_END)) != 0) return rc;

  // The page tree.
  if (!doc->m_pPages) return XPLR_DED_ROOT_NOPAGES;
  if ((rc = DKSiteCode(w->WriteStartElement(L"Pages"), XPLR_DED_ROOT_PAGES)) != 0) return rc;
  if ((rc = DKSiteCode(doc->m_pPages->Write(w, subset, version), XPLR_DED_ROOT_PAGES)) != 0) return rc;
  if ((rc = DKSiteCode(w->WriteEndElement(L"Pages"), XPLR_DED_ROOT_PAGES)) != 0) return rc;

  if (doc->m_pOutlines) {
    auto* editor = dynamic_cast<CXPLOutlinesEditor*>(doc->m_pOutlines->GetEditorObj());
    if ((rc = EditorElement(editor, L"Outlines", w, subset, version)) != 0)
      return DKSiteCode(rc, XPLR_DED_ROOT_OUTLINES);
  }

  if (subset != 1) {
    // Forms exist from 1.1 on; a 1.0 save writes none, so it names none.
    if (version > 0x100 && subset == 16 && !doc->m_strFormsLoc.IsEmpty() &&
        (rc = XMLWriteElementStep(w, XPLR_DED_ROOT_FORMS, L"Forms", RootRelative(w, doc->m_strFormsLoc))) != 0)
      return rc;
    if (doc->m_pActions) {
      auto* editor = dynamic_cast<CXPLActionsEditor*>(doc->m_pActions->GetEditorObj());
      if ((rc = EditorElement(editor, L"Actions", w, subset, version)) != 0)
        return DKSiteCode(rc, XPLR_DED_ROOT_ACTIONS);
    }
    if (version > 0x100) {
      if (!doc->m_strStructureLoc.IsEmpty()) {
        rc = XMLWriteElementStep(w, XPLR_DED_ROOT_STRUCTURE, L"StructureRoot", RootRelative(w, doc->m_strStructureLoc));
        if (rc != 0) return rc;
      } else if (subset == 8) {
        return XPLR_DED_ROOT_NOSTRUCTURE;
      }
    }
    if (doc->m_pExtension) {
      if ((rc = DKSiteCode(w->WriteStartElement(L"Extension"), XPLR_DED_ROOT_EXT_START)) != 0)
        return rc;
      for (const auto& part : doc->m_pExtension->m_pParts) {
        auto* editor = dynamic_cast<CXPLExtensionPartEditor*>(part ? part->GetEditorObj() : nullptr);
        if (!editor) return DKR_OUTOFMEMORY;
        if ((rc = DKSiteCode(w->WriteStartElement(L"ExtPart"), XPLR_DED_ROOT_EXT_PART)) != 0)
          return rc;
        if ((rc = DKSiteCode(editor->Write(w, subset, version), XPLR_DED_ROOT_EXT_PART)) != 0)
          return rc;
        if ((rc = DKSiteCode(w->WriteEndElement(L"ExtPart"), XPLR_DED_ROOT_EXT_PART)) != 0)
          return rc;
      }
      if ((rc = DKSiteCode(w->WriteEndElement(L"Extension"), XPLR_DED_ROOT_EXT_END)) != 0) return rc;
    }
  }
  if ((rc = DKSiteCode(w->WriteEndElement(L"Document"), XPLR_DED_ROOT_END)) != 0) return rc;
  return DKSiteCode(w->WriteEndDocument(), XPLR_DED_ROOT_END);
}

long CXPLDocumentEditor::InitEmptyDoc() {
  CXPLDocument* doc = Document();
  CXPLParserContext* context = doc ? doc->GetParserContext() : nullptr;
  if (!context) return DKR_OUTOFMEMORY;
  if (!doc->m_pCommonData) {
    doc->m_pCommonData.reset(new (std::nothrow) XPL_DOCCOMMONDATA());
    if (!doc->m_pCommonData) return DKR_OUTOFMEMORY;
    doc->m_pCommonData->m_area.m_pPhysicalBox.reset(new (std::nothrow) __DK_BOX());
    if (!doc->m_pCommonData->m_area.m_pPhysicalBox) return DKR_OUTOFMEMORY;
  }
  if (!doc->m_pPages) {
    doc->m_pPages.reset(new (std::nothrow) CXPLPages());
    if (!doc->m_pPages) return DKR_OUTOFMEMORY;
    long rc = doc->m_pPages->InitEmptyPages();
    if (rc != 0) return DKSiteCode(rc, XPLR_DED_EMPTY_PAGES);
  }
  if (!context->InitBase(0)) return XPLR_DED_EMPTY_IDBASE;
  long rc = context->InitFontEngine();
  // Without a font layer in the process the document is still written; text needs it later.
  if (rc != 0 && rc != DKR_NOTSUPPORTED) return DKSiteCode(rc, XPLR_DED_EMPTY_FONTENGINE);
  GetMaxPath(doc->m_strDocLoc, doc->m_strBaseLoc);
  if (!context->RoadMap()) {
    context->UnInitFontEngine();
    return XPLR_DED_EMPTY_ROADMAP;
  }
  context->RoadMap()->SetDocFolder(doc->m_strBaseLoc);
  // The page tables and the empty resource collection in the document's folder.
  if ((rc = doc->InitEmptyTables()) != 0) {
    context->UnInitFontEngine();
    return DKSiteCode(rc, XPLR_DED_EMPTY_TABLES);
  }
  OnCreate();
  OnChange();
  return 0;
}
