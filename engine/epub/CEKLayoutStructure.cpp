// What a chapter layout tells a converting host beyond the page content: structure pieces (one
// per piece and page, naming the data nodes placed for it) when the book asks for them, and at
// a chapter's end the borders and fills the layout drew in its own collection.
#include "engine/epub/CEKLayoutProcessor.h"

#include "engine/epub/CE2XBookCallBack.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKCrossPageGraphs.h"
#include "engine/epub/EKLayoutState.h"
#include "engine/epub/EKXHTMLTags.h"

namespace {

constexpr long kAppConverter = 1;
// The host's layer numbers: the inline layer's graphs go under the page content, the block
// layer's under those.
constexpr int kHostInlineLayer = 1, kHostBlockLayer = 3;

}  // namespace

void CEKLayoutProcessor::TrackStructurePiece(const __EKHTMLPIECE* piece,
                                             __EKPAGELAYOUTDATA& layout) {
  if (m_pCurrentStructure &&
      (piece != m_pStructureSource || m_pCurrentStructure->page != layout.page)) {
    SaveStructurePieceIDs();
  }
  __EKPIECEPAGEMAPDATA* map = Map(m_lCurrentChapter);
  if (m_pCurrentStructure || !piece || !map) return;
  auto record = std::make_unique<__EKSTRUCTUREPIECE>();
  record->id = m_pParams->baseBook->GenerateID();
  record->styleId = piece->style ? piece->style->id : 0;
  record->flags = piece->flags;
  record->page = layout.page;
  const unsigned long paragraph = static_cast<unsigned long>(piece->paragraphIndex);
  record->newParagraph = paragraph != m_lastParagraph;
  m_lastParagraph = paragraph;
  const bool br = piece->type == EK_PIECE_BREAK && piece->tagType == kTagBr;
  record->breakMark = br ? 1 : layout.breakMark;
  layout.breakMark = 0;  // told once
  m_pCurrentStructure = record.get();
  m_pStructureSource = piece;
  map->structurePieces.push_back(std::move(record));
  m_pParams->callback->AddStructurePiece(m_pCurrentStructure);
}

void CEKLayoutProcessor::AddStructureNode(__EKDATANODE& node, long nodeId) {
  if (!m_pCurrentStructure) return;
  node.structureId = m_pCurrentStructure->id;
  m_structureIds.push_back(nodeId);
}

void CEKLayoutProcessor::SaveStructurePieceIDs() {
  if (m_pCurrentStructure) {
    m_pCurrentStructure->nodeIds.insert(m_pCurrentStructure->nodeIds.end(),
                                        m_structureIds.begin(), m_structureIds.end());
  }
  m_structureIds.clear();
  m_pCurrentStructure = nullptr;
  m_pStructureSource = nullptr;
}

void CEKLayoutProcessor::HandOverGraphs(long chapter) {
  if (m_bMeasureOnly || m_pParams->callback->GetAppType() != kAppConverter) return;
  if (!m_ownGraphs) m_ownGraphs = std::make_unique<__EKCROSSPAGEGRAPHS>();
  __EKCROSSPAGEGRAPHS& g = *m_ownGraphs;
  const int kInline = __EKCROSSPAGEGRAPHS::kInlineLayer, kBlock = __EKCROSSPAGEGRAPHS::kBlockLayer;
  m_pParams->callback->AddGraphs(&g.borders[kInline], &g.fills[kInline], chapter,
                                 kHostInlineLayer);
  m_pParams->callback->AddGraphs(&g.borders[kBlock], &g.fills[kBlock], chapter, kHostBlockLayer);
}
