// The paragraph cache of a structure root.
#include "engine/structure/CParagraphMRUList.h"

void CParagraphMRUList::Touch(IXPLParagraph* paragraph) {
  if (!paragraph) return;
  const uint32_t count = paragraph->GetElementCount();
  auto found = m_index.find(paragraph);
  if (found != m_index.end()) {
    Entry entry = *found->second;
    m_entries.erase(found->second);
    // The old share leaves before the new one enters: with a total of 100, an entry that added 30
    // and now counts 45 gives 115.
    m_nTotal = m_nTotal - entry.added + count;
    entry.added = count;
    entry.pinned = entry.pinned || m_nPins > 0;
    m_entries.push_back(entry);
    found->second = std::prev(m_entries.end());
    return;
  }
  m_entries.push_back(Entry{paragraph, count, m_nPins > 0});
  m_index[paragraph] = std::prev(m_entries.end());
  m_nTotal += count;
}

// The total can stay above limit when only pinned or held entries remain. With limit 50 and counts
// 30, 40 (pinned), 20, the first and last go, leaving 40.
void CParagraphMRUList::CleanUp(uint32_t limit) {
  auto it = m_entries.begin();
  while (m_nTotal > limit && it != m_entries.end()) {
    if (it->pinned || m_held.count(it->paragraph)) {
      ++it;
      continue;
    }
    m_nTotal -= it->added;
    // This dereferences the borrowed pointer, so a paragraph must go through Forget or ReleaseAll
    // before it is destroyed.
    it->paragraph->ClearDispPieceList();
    m_index.erase(it->paragraph);
    it = m_entries.erase(it);
  }
}

// m_nPins stays as it is, so a Pin still alive keeps marking later touches and its destructor
// stays balanced.
void CParagraphMRUList::ReleaseAll() {
  m_held.clear();
  m_entries.clear();
  m_index.clear();
  m_nTotal = 0;
}

void CParagraphMRUList::Forget(IXPLParagraph* paragraph) {
  // Done before the early return because a paragraph can be held without being cached.
  m_held.erase(paragraph);
  auto found = m_index.find(paragraph);
  if (found == m_index.end()) return;
  m_nTotal -= found->second->added;
  m_entries.erase(found->second);
  m_index.erase(found);
}

// Evicts nothing itself; any excess stays until the next CleanUp.
void CParagraphMRUList::Unpin() {
  for (Entry& entry : m_entries) entry.pinned = false;
}
