// The structure root: starting the paragraph source, the style table it readies, the cache of
// fully parsed paragraphs and the walks over its stories.
#include "engine/structure/CXPLStructureRoot.h"

#include "engine/base/DKFile.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CParagraphMRUList.h"
#include "engine/structure/CXPLFlowLayoutEngine.h"  // the root owns its engine
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureView.h"
#include "engine/structure/XPLStructureResult.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <new>

CXPLStructureRoot::CXPLStructureRoot() : m_pCache(new CParagraphMRUList()) {}

CXPLStructureRoot::CXPLStructureRoot(CXPLDocument* doc, DK_STRUCTURE_MODE mode,
                                     const wchar_t* location)
    : m_pDoc(doc), m_strLocation(location), m_nMode(mode), m_pCache(new CParagraphMRUList()) {
  SetParent(doc);
  if (mode == DK_STRUCTURE_STORED) m_pSource.reset(new (std::nothrow) CXPLStructureParser(this));
  // A structure built from the pages has its style table from the start; its builder comes
  // with its own layer, so such a root has no paragraph source yet.
  if (mode == DK_STRUCTURE_BUILT)
    m_pStyleTable.reset(new (std::nothrow) CXPLStyleTable(this, CUnicodeString()));
}

CXPLStructureRoot::~CXPLStructureRoot() {
  // A pagination thread uses the whole flow: it is stopped and joined before anything goes.
  m_pView.reset();
  // The parse thread writes into the stories: it is stopped and joined before they go, and
  // the paragraphs no longer report to the parser when they are deleted.
  if (auto* parser = dynamic_cast<CXPLStructureParser*>(m_pSource.get())) parser->Shutdown();
  m_pStories.clear();
  m_pSource.reset();
  m_pStyleTable.reset();
}

void* CXPLStructureRoot::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKStructureRoot: return static_cast<IXEKStructureDoc*>(this);
    case XEK_IID_IXEKStructureRootEditor: return EditorInterface(id);
    case XEK_IID_IXEKStructureView:
      return static_cast<IXEKStructureView*>(GetOrCreateStructureView());
    default: return CXPLObject::QueryInterface(id);
  }
}

long CXPLStructureRoot::StartParse() {
  if (!m_pSource) return XPLR_STRUCTROOT_NOSOURCE;
  if (m_nMode == DK_STRUCTURE_STORED && m_strLocation.IsEmpty()) return XPLR_STRUCTROOT_NOLOC;
  long rc = m_pSource->Start(this);
  if (rc == DKR_FAILED) return XPLR_STRUCTROOT_START;
  if (rc != 0) return rc;
  if (m_nMode != DK_STRUCTURE_STORED) return m_pStyleTable ? DKR_OK : DKR_OUTOFMEMORY;
  // The thread sleeps now, so the "Styles" text it read before the first paragraph is ours to
  // read. Paragraphs find the table through their root.
  return PrepareStyleTable();
}

long CXPLStructureRoot::PrepareStyleTable() {
  CUnicodeString folder(L"/");
  const int slash = std::max(m_strLocation.ReverseFind(L'/'), m_strLocation.ReverseFind(L'\\'));
  if (slash >= 0) folder = m_strLocation.Left(static_cast<unsigned>(slash) + 1);
  CXPLParserContext* context = GetParserContext();
  if (m_strStyleTableLoc.IsEmpty()) {
    CXPLRoadMap* roadMap = context ? context->RoadMap() : nullptr;
    if (roadMap) {
      if (roadMap->GenerateStyleTableLoc(folder, m_strStyleTableLoc) == DKR_OUTOFMEMORY)
        return DKR_OUTOFMEMORY;
    } else {
      m_strStyleTableLoc = folder;
      m_strStyleTableLoc += L"StyleTable.xml";
    }
    m_pStyleTable.reset(new (std::nothrow) CXPLStyleTable(this, m_strStyleTableLoc));
    return m_pStyleTable ? DKR_OK : DKR_OUTOFMEMORY;
  }
  // A location climbing above the package root names nothing; the table stays empty.
  if (!RelToAbsLoc(m_strStyleTableLoc, folder)) m_strStyleTableLoc.Empty();
  m_pStyleTable.reset(new (std::nothrow) CXPLStyleTable(this, m_strStyleTableLoc));
  if (!m_pStyleTable) return DKR_OUTOFMEMORY;
  if (m_strStyleTableLoc.IsEmpty() || m_pStyleTable->Parse() != 0) {
    // A table that does not read leaves default styles for the whole flow.
    m_pStyleTable.reset(new (std::nothrow) CXPLStyleTable(this, m_strStyleTableLoc));
    if (!m_pStyleTable) return DKR_OUTOFMEMORY;
  }
  return DKR_OK;
}

long CXPLStructureRoot::ParseToEnd() {
  CXPLPageProvider provider(m_pDoc);
  if (!m_pSource) return XPLR_STRUCTROOT_ENDNOSOURCE;
  long rc = m_pSource->ParseToEnd(&provider);
  return rc == DKR_FAILED ? XPLR_STRUCTROOT_END : rc;
}

bool CXPLStructureRoot::IsEmpty() { return !m_pSource || m_pSource->IsEmpty(); }

void CXPLStructureRoot::SetTextDelimiterOption(bool option) {
  if (option == m_bTextDelimiter) return;
  m_bTextDelimiter = option;
  ClearAllDispPieces();
}

IXEKStyleTable* CXPLStructureRoot::GetStyleTable() {
  return m_pStyleTable ? static_cast<IXEKStyleTable*>(m_pStyleTable.get()) : nullptr;
}

unsigned CXPLStructureRoot::GetStoryCount() {
  if (ParseToEnd() != 0) return 0;
  return static_cast<unsigned>(m_pStories.size());
}

IXEKStory* CXPLStructureRoot::GetStoryByIndex(unsigned index) {
  if (ParseToEnd() != 0 || index >= m_pStories.size()) return nullptr;
  return m_pStories[index].get();
}

void CXPLStructureRoot::ClearAllDispPieces() { DropDisplayedForms(); }

long CXPLStructureRoot::DropDisplayedForms() {
  // The last layout points into the pieces about to go.
  if (m_pFlowEngine) m_pFlowEngine->ResetFlowResult();
  m_laidOutPieces.clear();
  m_pCache->Hold({});
  // Built paragraphs are the pages' text as it was read, styled from its fonts: both are made
  // again from the pages as they are now.
  if (m_nMode == DK_STRUCTURE_BUILT) return RebuildBuiltParagraphs();
  // The cache keeps its entries: each is corrected when evicted or touched again.
  if (m_nMode != DK_STRUCTURE_STORED || !m_pSource) return DKR_OK;
  const unsigned count = m_pSource->GetParaCount();
  for (unsigned i = 0; i < count; ++i) {
    if (IXPLParagraph* paragraph = m_pSource->GetParagraph(i)) paragraph->ClearDispPieceList();
  }
  return DKR_OK;
}

long CXPLStructureRoot::GetAllParagraphs(std::vector<CXPLParagraph*>& out) const {
  out.clear();
  for (const auto& story : m_pStories) story->GetAllParagraphs(out);
  return DKR_OK;
}

long CXPLStructureRoot::GetAllSectionInfo(std::vector<__DK_STRUCTSECTIONINFO>& out) const {
  for (const auto& story : m_pStories) story->GetAllSectionInfo(out);
  return DKR_OK;
}

bool CXPLStructureRoot::GetSectionParaRange(unsigned sectionIndex, unsigned& first,
                                            unsigned& end) const {
  unsigned index = sectionIndex;
  first = 0;
  end = 0;
  for (const auto& story : m_pStories) {
    if (story->GetSectionParaRange(index, first, end)) return true;
  }
  return false;
}

long CXPLStructureRoot::GetParagraphIndex(const CXPLParagraph* paragraph, bool fullParse,
                                          unsigned& index) {
  auto* parser = dynamic_cast<CXPLStructureParser*>(m_pSource.get());
  if (m_nMode != DK_STRUCTURE_STORED || !parser) return DKR_FAILED;
  if (!paragraph) return DKR_INVALIDARG;
  const unsigned count = parser->GetParaCount();
  for (unsigned i = 0; i < count; ++i) {
    if (parser->GetRegistered(i) != paragraph) continue;
    if (fullParse) {
      CXPLPageProvider provider(m_pDoc);
      GetFullParsedParagraph(&provider, i);
    }
    index = i;
    return DKR_OK;
  }
  return DKR_FAILED;
}

unsigned CXPLStructureRoot::CacheLimit() const {
  if (m_nCacheLimitOverride != 0) return m_nCacheLimitOverride;
  const uint64_t twice = 2ull * std::max(m_nGatheredElems, m_nShownElems);
  return static_cast<unsigned>(std::min<uint64_t>(
      std::max<uint64_t>(twice, kMinCacheElements), 0xFFFFFFFFu));
}

IXPLParagraph* CXPLStructureRoot::GetFullParsedParagraph(CXPLPageProvider* provider,
                                                         unsigned index) {
  if (!m_pSource) return nullptr;
  // Before the touch, so the paragraph returned is never the one evicted.
  m_pCache->CleanUp(CacheLimit());
  IXPLParagraph* paragraph = m_pSource->GetParagraph(index);
  if (!paragraph) return nullptr;
  paragraph->FullParseParagraph(provider, m_bTextDelimiter);
  m_pCache->Touch(paragraph);
  return paragraph;
}

long CXPLStructureRoot::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  if (!m_strStyleTableLoc.IsEmpty()) locs.push_back(m_strStyleTableLoc);
  if (m_pStyleTable) m_pStyleTable->GetReferendedLocs(locs);
  return DKR_OK;
}

long CXPLStructureRoot::ReloadParagraphs() {
  m_pCache->ReleaseAll();
  auto* parser = dynamic_cast<CXPLStructureParser*>(m_pSource.get());
  return parser ? parser->ReloadParagraphList() : DKR_OK;
}

CXPLStructureView* CXPLStructureRoot::GetOrCreateStructureView() {
  if (!m_pView) m_pView.reset(new (std::nothrow) CXPLStructureView(this));
  return m_pView.get();
}
