// Paragraphs: registration with the structure root's parse, their display-piece list and the
// page places and flow ranges their elements map to.
#include "engine/structure/CXPLStructureRoot.h"

#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/XPLStructureResult.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"

// Answers questions about one paragraph from two sources: its fragments, and a display-piece list
// that FullParseParagraph builds from them on demand. Queries by page ID or graphic reference ID
// read the fragments alone. Hit tests, fixed positions and element ranges hand the lent piece list
// to shared helpers as it stands, and none of them builds it, so FullParseParagraph has to run
// first. Questions about the paragraph's place in the flow climb to the structure root and ask it
// for the index.
CXPLParagraph::CXPLParagraph() = default;

CXPLParagraph::~CXPLParagraph() {
  // A section dropped by the parse after its paragraphs registered takes them with it.
  if (m_pRegistrar) m_pRegistrar->UnregisterParagraph(this);
}

void* CXPLParagraph::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKParagraph: return static_cast<IXEKParagraph*>(this);
    case XEK_IID_IXEKParagraphEditor: return EditorInterface(id);
    default: return CXPLSectionComponent::QueryInterface(id);
  }
}

CXPLStructureRoot* CXPLParagraph::FindRoot() const {
  // Paragraph, sections, story, root: never deeper than the parser lets elements nest.
  CXPLObject* at = GetParent();
  // The bound also ends the walk if the parent links ever form a loop; a paragraph not yet
  // attached to a root gives null, which callers have to handle.
  for (unsigned steps = 0; at && steps <= CXPLParserSAXHandler::kMaxDepth; ++steps) {
    if (at->GetObjType() == XPL_OBJ_STRUCTUREROOT) return static_cast<CXPLStructureRoot*>(at);
    at = at->GetParent();
  }
  return nullptr;
}

long CXPLParagraph::PostParse() {
  CXPLStructureRoot* root = FindRoot();
  // A paragraph outside a root, or under a root without a document, has nothing to register with,
  // and that counts as success.
  if (!root || !root->GetDocument()) return DKR_OK;
  // The paragraph source may be absent or of another type; the dynamic_cast yields null in both
  // cases and the parse reports XPLR_PARA_NOSOURCE.
  auto* parser = dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource());
  if (!parser) return XPLR_PARA_NOSOURCE;
  return parser->RegisterParagraph(this);
}

const wchar_t* CXPLParagraph::GetName() const {
  return m_pName ? m_pName->GetBufferOrNull() : nullptr;
}

CXPLFragment* CXPLParagraph::GetFragment(unsigned index) const {
  return index < m_pFragments.size() ? m_pFragments[index].get() : nullptr;
}

const XPLDispPieceList* CXPLParagraph::FullParseParagraph(CXPLPageProvider* provider,
                                                          bool textDelimiter) {
  // A list already built is returned as it is, so a different provider or delimiter has no effect
  // until ClearDispPieceList has run.
  if (m_pDispPieces) return &m_lentPieces;
  m_pDispPieces.reset(new (std::nothrow) XPLDispPieceOwners());
  m_nElementCount = 0;
  if (!m_pDispPieces) return nullptr;
  CXPLStructureRoot* root = FindRoot();
  m_nElementCount = XPLBuildParagraphDispPieces(
      m_pFragments, provider, textDelimiter, root ? root->GetStyleTableObj() : nullptr, m_nStyle,
      *m_pDispPieces);
  // The lent list is derived from the owning one and has to be refreshed whenever that is rebuilt,
  // since the element queries read only the lent list.
  m_lentPieces = XPLLendDispPieces(*m_pDispPieces);
  return &m_lentPieces;
}

long CXPLParagraph::ClearDispPieceList() {
  // The lent entries go before the pieces they were lent from; a list pointer obtained earlier
  // from FullParseParagraph then sees an empty list.
  m_lentPieces.clear();
  m_pDispPieces.reset();
  m_nElementCount = 0;
  return DKR_OK;
}

bool CXPLParagraph::StartsWithPage(long pageId) const {
  return !m_pFragments.empty() && m_pFragments.front()->m_nPageID == pageId;
}

bool CXPLParagraph::ContainsPage(long pageId) const {
  for (const auto& fragment : m_pFragments) {
    if (fragment->m_nPageID == pageId) return true;
  }
  return false;
}

bool CXPLParagraph::EndsWithPageBreak() const {
  // Before the display pieces are built the answer is false, whatever the fragments hold.
  return m_pDispPieces && !m_pDispPieces->empty() &&
         m_pDispPieces->back()->GetType() == XPL_DISPPIECE_PAGEBREAK;
}

long CXPLParagraph::GetFlowPositionRange(__DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) {
  // Both positions are reset first, so a failure leaves default values instead of the caller's old
  // ones.
  start = __DK_FLOWPOSITION();
  end = __DK_FLOWPOSITION();
  CXPLStructureRoot* root = FindRoot();
  if (!root) return XPLR_PARA_NOROOT;
  unsigned index = 0;
  long rc = root->GetParagraphIndex(this, true, index);
  // Only the general failure is translated to "not registered"; other codes from the root pass
  // through unchanged.
  if (rc == DKR_FAILED) return XPLR_PARA_NOTREGISTERED;
  if (rc != 0) return rc;
  start.nParaIndex = index;
  // The end is exclusive: paragraph 4 gives start 4 and end 5, with the element indexes left at
  // their defaults.
  end.nParaIndex = index + 1;
  return DKR_OK;
}

long CXPLParagraph::GetFlowPositionRange(unsigned fragmentIndex, __DK_FLOWPOSITION& start,
                                         __DK_FLOWPOSITION& end) {
  long rc = GetFlowPositionRange(start, end);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_PARA_FRAGRANGE_PARA);
  // The whole-paragraph range ends at the next paragraph, but a fragment's range lies inside this
  // one, so the end is pulled back and the element indexes alone tell start from end.
  end.nParaIndex = start.nParaIndex;
  if (fragmentIndex >= m_pFragments.size()) return XPLR_PARA_FRAGRANGE_INDEX;
  unsigned first = 0;
  // Piece indexes run on through all fragments. With 2, 3 and 4 pieces, fragment 1 starts at 2 and
  // ends before 5.
  for (unsigned i = 0; i < fragmentIndex; ++i) first += m_pFragments[i]->GetDispPieceCount();
  const unsigned last = first + m_pFragments[fragmentIndex]->GetDispPieceCount();
  rc = GetElemIndexRange(first, last, start.nElemIndex, end.nElemIndex);
  return DKSiteCode(rc, XPLR_PARA_FRAGRANGE_ELEMS);
}

long CXPLParagraph::GetFlowPositionRange(unsigned fragmentIndex, unsigned componentIndex,
                                         __DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) {
  long rc = GetFlowPositionRange(start, end);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_PARA_COMPRANGE_PARA);
  end.nParaIndex = start.nParaIndex;
  if (fragmentIndex >= m_pFragments.size()) return XPLR_PARA_COMPRANGE_FRAGMENT;
  const CXPLFragment& fragment = *m_pFragments[fragmentIndex];
  if (componentIndex >= fragment.m_pComponents.size()) return XPLR_PARA_COMPRANGE_INDEX;
  unsigned first = 0;
  for (unsigned i = 0; i < fragmentIndex; ++i) first += m_pFragments[i]->GetDispPieceCount();
  // Pieces of earlier components are added to those of earlier fragments. If the earlier fragments
  // hold 5 pieces and this one's components hold 2, 1 and 3, component 2 covers pieces 8 up to,
  // not including, 11.
  for (unsigned i = 0; i < componentIndex; ++i)
    first += fragment.m_pComponents[i]->GetDispPieceCount();
  const unsigned last = first + fragment.m_pComponents[componentIndex]->GetDispPieceCount();
  rc = GetElemIndexRange(first, last, start.nElemIndex, end.nElemIndex);
  return DKSiteCode(rc, XPLR_PARA_COMPRANGE_ELEMS);
}

bool CXPLParagraph::TextDelimiter() const {
  CXPLStructureRoot* root = FindRoot();
  // The graphic reference lookups take the option from here, while FullParseParagraph is given it
  // by its caller.
  return root ? root->GetTextDelimiterOption() : CXPLStructureRoot::kDefaultTextDelimiter;
}

bool CXPLParagraph::ContainsPage(long pageId, __DK_POS pos, double& distance,
                                 unsigned& elemIndex) const {
  return XPLParaHitTest(m_pFragments, m_lentPieces, pageId, pos, distance, elemIndex);
}

bool CXPLParagraph::ContainsPage(CXPLPage* page, long pageId, long blockId,
                                 const __DK_GREFELEMPOS& grefPos, unsigned& elemIndex) const {
  return XPLParaFindGRefPos(m_pFragments, m_lentPieces, page, pageId, blockId, TextDelimiter(),
                            grefPos, elemIndex);
}

bool CXPLParagraph::GetElemIndexForPage(long pageId, unsigned& elemIndex) const {
  return XPLParaGetElemIndexForPage(m_pFragments, m_lentPieces, pageId, elemIndex);
}

long CXPLParagraph::GetFixedPosition(unsigned elemIndex, long& pageId, __DK_POS& pos) const {
  return XPLParaGetFixedPosition(m_pFragments, m_lentPieces, elemIndex, pageId, pos);
}

long CXPLParagraph::GetFixedPosition(CXPLPageProvider* provider, unsigned elemIndex,
                                     long& pageId, __DK_GREFELEMPOS& grefPos) const {
  return XPLParaGetGRefPosition(m_pFragments, m_lentPieces, provider, TextDelimiter(),
                                elemIndex, pageId, grefPos);
}

long CXPLParagraph::GetElemIndexRange(unsigned firstPiece, unsigned endPiece,
                                      unsigned& startElem, unsigned& endElem) const {
  return XPLParaGetElemIndexRange(m_lentPieces, firstPiece, endPiece, startElem, endElem);
}

IXEKFragmentComponent* CXPLParagraph::GetFragmentCompByElemIndex(unsigned elemIndex) const {
  return XPLParaGetFragmentCompByElemIndex(m_pFragments, m_lentPieces, elemIndex);
}

bool CXPLParagraph::ContainsGraphicRef(long blockId, long grefId) const {
  // IDs below 1 can't match, so they are turned away before the search through the components.
  if (blockId < 1 || grefId < 1) return false;
  for (const auto& fragment : m_pFragments) {
    for (const auto& component : fragment->m_pComponents) {
      if (component->ContainsPageBlockOrGRef(blockId, grefId)) return true;
    }
  }
  return false;
}

void CXPLParagraph::CollectPageIDs(std::set<long>& ids) const {
  // IDs are added to what the caller's set already holds, so one set can gather several
  // paragraphs; pages shared by fragments appear once.
  for (const auto& fragment : m_pFragments) ids.insert(fragment->m_nPageID);
}
