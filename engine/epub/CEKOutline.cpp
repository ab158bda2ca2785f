// The outline and its entries.
#include "engine/epub/CEKOutline.h"

#include "engine/epub/CEKBaseBook.h"

void CEKOutlineElem::SetDest(const __EKHTMLHREFINFO& target) {
  m_pDest.reset(new __EKOUTLINEDEST());
  // A target with no manifest item yields chapter 0, the same number as a target whose spineIndex
  // is 0.
  m_pDest->chapterNum = target.manifest ? target.manifest->spineIndex : 0;
  m_pDest->anchor = target.anchor.IsEmpty() ? nullptr : target.anchor.GetBuffer();
}

void CEKOutlineElem::Init(const __EKNCXPOINT& point, size_t depth) {
  m_pTitle = point.label.GetBuffer();
  SetDest(point.target);
  // Init and ParseBaseBookToc call each other, one level deeper each time; at kEKMaxNavPointDepth
  // the latter returns at once, leaving the deepest entry childless.
  if (point.children) CEKOutline::ParseBaseBookToc(*point.children, m_children, depth + 1);
}

void CEKOutlineElem::Init(const __EKEPUBTOC& entry, size_t) {
  m_pTitle = entry.title.GetBuffer();
  SetDest(entry.target);
}

IEPKOutlineElem* CEKOutlineElem::GetFirstChild() {
  m_nCursor = 0;
  return m_children.empty() ? nullptr : m_children.front().get();
}

IEPKOutlineElem* CEKOutlineElem::GetNextChild(IEPKOutlineElem* entry) {
  return CEKOutline::NextIn(m_children, m_nCursor, entry);
}

IEPKOutlineElem* CEKOutline::NextIn(std::vector<std::unique_ptr<CEKOutlineElem>>& list,
                                    size_t& cursor, IEPKOutlineElem* entry) {
  if (!entry) return nullptr;
  // The cursor is only a hint that spares the search: in A, B, C, asking after A returns B and
  // sets it to 1, so asking after B matches at once. Any other entry is searched for from the
  // start.
  size_t i = cursor < list.size() && list[cursor].get() == entry ? cursor : 0;
  for (; i < list.size(); ++i) {
    if (list[i].get() == entry) break;
  }
  // Covers both the last entry and one not found, where i equals the list size; the cursor then
  // stays put.
  if (i + 1 >= list.size()) return nullptr;
  cursor = i + 1;
  return list[cursor].get();
}

void CEKOutline::Parse() {
  // Destroys the old entries, so pointers handed out before this call dangle.
  m_roots.clear();
  m_nCursor = 0;
  if (!m_pBook) return;
  if (!m_pBook->navPoints.empty()) {
    ParseBaseBookToc(m_pBook->navPoints, m_roots);
  } else {
    ParseBaseBookToc(m_pBook->guide, m_roots);
  }
}

IEPKOutlineElem* CEKOutline::GetFirstChild() {
  m_nCursor = 0;
  return m_roots.empty() ? nullptr : m_roots.front().get();
}

IEPKOutlineElem* CEKOutline::GetNextChild(IEPKOutlineElem* entry) {
  return NextIn(m_roots, m_nCursor, entry);
}
