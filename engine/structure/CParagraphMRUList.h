// CParagraphMRUList: the fully parsed paragraphs a structure root keeps, least recently used
// first, bounded by their total element count. Eviction frees a paragraph's display pieces
// only; the paragraph stays registered.
//
// Each entry remembers the count it added to the total, so a paragraph rebuilt with another
// count while cached can neither make the total drift nor wrap it. A Pin held over one
// operation keeps every paragraph touched meanwhile: an operation that gathers the pieces of
// several paragraphs never sees earlier ones freed by a later fetch.
#pragma once
#include "engine/structure/IXPLParagraph.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>

class CParagraphMRUList {
 public:
  /// While alive, paragraphs touched through the list are not evicted. Pins nest.
  class Pin {
   public:
    explicit Pin(CParagraphMRUList& list) : m_list(list) { ++m_list.m_nPins; }
    ~Pin() {
      if (--m_list.m_nPins == 0) m_list.Unpin();
    }
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

   private:
    CParagraphMRUList& m_list;
  };

  CParagraphMRUList() = default;
  CParagraphMRUList(const CParagraphMRUList&) = delete;
  CParagraphMRUList& operator=(const CParagraphMRUList&) = delete;

  /// Makes the paragraph the most recent (null is ignored); its current element count
  /// replaces what it added before.
  void Touch(IXPLParagraph* paragraph);
  /// Evicts from the least recent end, passing over pinned entries, while the total exceeds
  /// limit.
  void CleanUp(uint32_t limit);
  /// Forgets every paragraph without touching them (they may be gone).
  void ReleaseAll();
  /// Forgets one paragraph (being deleted) without touching it.
  void Forget(IXPLParagraph* paragraph);
  /// The paragraphs the last layout points into: never evicted until the next Hold, so rows
  /// asked about after other reading still name live pieces. Replaces what was held.
  void Hold(std::set<IXPLParagraph*> paragraphs) { m_held.swap(paragraphs); }

  uint32_t Total() const { return m_nTotal; }
  size_t Size() const { return m_entries.size(); }
  bool Contains(IXPLParagraph* paragraph) const { return m_index.count(paragraph) != 0; }

 private:
  struct Entry {
    IXPLParagraph* paragraph;  // borrowed
    uint32_t added;            // what this entry put into the total
    bool pinned;
  };
  void Unpin();

  uint32_t m_nTotal = 0;
  std::list<Entry> m_entries;  // least recent first
  std::map<IXPLParagraph*, std::list<Entry>::iterator> m_index;
  unsigned m_nPins = 0;
  std::set<IXPLParagraph*> m_held;  // borrowed
};
