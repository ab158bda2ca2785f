// Stories and sections: their interfaces, the flat numbering of stories and sections, and the
// paragraph range of each. A section nests no deeper than the part parser lets elements nest,
// and the walks stop there too, so a tree built by other means cannot exhaust the stack.
#include "engine/structure/CXPLStructureRoot.h"

#include "engine/xml/parse/CXPLParserSAXHandler.h"

namespace {

// Answers queries over a tree whose stories hold sections and whose sections hold paragraphs and
// further sections. Numbering is preorder: a node comes first, then its sections in child order.
// The info walk writes that numbering out, and the range walk follows it again to turn a number
// into paragraph positions. The paragraph, count, info and range walks therefore need the same
// order and the same depth cut-off, or numbers and ranges drift apart. The range walk keeps its
// place in the caller's index and first, which it changes as it goes.
constexpr unsigned kMaxDepth = CXPLParserSAXHandler::kMaxDepth;

// A null child and a child of another type both give null here, so the walks below count either
// one as a paragraph.
const CXPLSection* AsSection(const CXPLSectionComponent* child) {
  return child && child->GetSectionCompType() == 0 ? static_cast<const CXPLSection*>(child)
                                                   : nullptr;
}

}  // namespace

void* CXPLSectionComponent::QueryInterface(XEK_IID id) {
  return id == XEK_IID_IXEKSectionComponent ? static_cast<IXEKSectionComponent*>(this)
                                            : CXPLObject::QueryInterface(id);
}

// ---- Sections

void* CXPLSection::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKSection: return static_cast<IXEKSection*>(this);
    case XEK_IID_IXEKSectionEditor: return EditorInterface(id);
    default: return CXPLSectionComponent::QueryInterface(id);
  }
}

IXEKSectionComponent* CXPLSection::GetChildByIndex(unsigned index) {
  return index < m_pComponents.size() ? m_pComponents[index].get() : nullptr;
}

bool CXPLSection::CollectParagraphs(std::vector<CXPLParagraph*>& out, unsigned depth) const {
  if (depth > kMaxDepth) return false;
  for (const auto& child : m_pComponents) {
    // The result of the nested call is ignored: a subtree past the limit adds nothing, and its
    // siblings are still collected.
    if (const CXPLSection* sub = AsSection(child.get())) sub->CollectParagraphs(out, depth + 1);
    else out.push_back(static_cast<CXPLParagraph*>(child.get()));
  }
  return true;
}

long CXPLSection::GetAllParagraphs(std::vector<CXPLParagraph*>& out) const {
  CollectParagraphs(out, 1);
  return DKR_OK;
}

void CXPLSection::CollectInfo(unsigned depth, std::vector<__DK_STRUCTSECTIONINFO>& out) const {
  if (depth > kMaxDepth) return;
  __DK_STRUCTSECTIONINFO info;
  info.kind = 1;
  // The index is the position in out, so it matches what GetSectionParaRange expects when the
  // story's walk began with an empty list.
  info.index = static_cast<unsigned>(out.size());
  info.depth = depth;
  info.name = GetName();
  out.push_back(info);
  for (const auto& child : m_pComponents) {
    if (const CXPLSection* sub = AsSection(child.get())) sub->CollectInfo(depth + 1, out);
  }
}

long CXPLSection::GetAllSectionInfo(unsigned depth,
                                    std::vector<__DK_STRUCTSECTIONINFO>& out) const {
  CollectInfo(depth, out);
  return DKR_OK;
}

unsigned CXPLSection::Count(unsigned depth) const {
  if (depth > kMaxDepth) return 0;
  unsigned count = 0;
  for (const auto& child : m_pComponents) {
    const CXPLSection* sub = AsSection(child.get());
    count += sub ? sub->Count(depth + 1) : 1;
  }
  return count;
}

unsigned CXPLSection::CountParagraphs() const { return Count(1); }

// Each visited section that is not the target uses up one index, and each paragraph passed moves
// first on by one. Take a section holding a paragraph, a subsection of two and another paragraph,
// with index 1 and first 0. Index drops to 0, the paragraph makes first 1, and the subsection
// matches with end 3, giving the half-open range 1 to 3.
bool CXPLSection::FindRange(unsigned& index, unsigned& first, unsigned& end,
                            unsigned depth) const {
  // A node past the nesting limit is not in the flat list either: it uses up no index.
  if (depth > kMaxDepth) return false;
  if (index == 0) {
    end = first + Count(depth);
    return true;
  }
  --index;
  for (const auto& child : m_pComponents) {
    const CXPLSection* sub = AsSection(child.get());
    if (!sub) ++first;
    else if (sub->FindRange(index, first, end, depth + 1)) return true;
  }
  return false;
}

bool CXPLSection::GetSectionParaRange(unsigned& index, unsigned& first, unsigned& end) const {
  return FindRange(index, first, end, 1);
}

// ---- Stories

void* CXPLStory::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKStory: return static_cast<IXEKStory*>(this);
    case XEK_IID_IXEKStoryEditor: return EditorInterface(id);
    default: return CXPLObject::QueryInterface(id);
  }
}

IXEKSection* CXPLStory::GetSectionByIndex(unsigned index) {
  return index < m_pSections.size() ? m_pSections[index].get() : nullptr;
}

long CXPLStory::GetAllParagraphs(std::vector<CXPLParagraph*>& out) const {
  for (const auto& section : m_pSections) section->GetAllParagraphs(out);
  return DKR_OK;
}

long CXPLStory::GetAllSectionInfo(std::vector<__DK_STRUCTSECTIONINFO>& out) const {
  __DK_STRUCTSECTIONINFO info;
  info.kind = 0;
  info.index = static_cast<unsigned>(out.size());
  info.depth = 0;
  info.name = GetName();
  out.push_back(info);
  for (const auto& section : m_pSections) section->GetAllSectionInfo(1, out);
  return DKR_OK;
}

// Index 0 is the story itself, with its sections numbered from 1. With sections of two and three
// paragraphs, index 2 and first 0 give the range 2 to 5. On false, index has been reduced by the
// nodes passed and first moved past their paragraphs, so a caller can carry both into a following
// story.
bool CXPLStory::GetSectionParaRange(unsigned& index, unsigned& first, unsigned& end) const {
  if (index == 0) {
    unsigned count = 0;
    for (const auto& section : m_pSections) count += section->CountParagraphs();
    end = first + count;
    return true;
  }
  --index;
  for (const auto& section : m_pSections) {
    if (section->GetSectionParaRange(index, first, end)) return true;
  }
  return false;
}
