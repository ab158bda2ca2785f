// CEKOutline: the book's outline, built from the NCX navigation points or, without them, from
// the OPF guide. Titles and anchors point into the base book, which outlives the outline.
#pragma once
#include "engine/epub/EKPackageRecords.h"

#include <memory>
#include <vector>

class CEKBaseBook;

class IEPKOutlineElem {
 public:
  virtual const wchar_t* GetTitle() = 0;
  virtual bool GetExpand() = 0;
  virtual const __EKOUTLINEDEST* GetDest() = 0;
  virtual IEPKOutlineElem* GetFirstChild() = 0;
  virtual IEPKOutlineElem* GetNextChild(IEPKOutlineElem* entry) = 0;
  virtual ~IEPKOutlineElem() = default;
};

class CEKOutlineElem : public IEPKOutlineElem {
 public:
  CEKOutlineElem() = default;
  /// From a navigation point, with one child per sub-point, recursively down to
  /// kEKMaxNavPointDepth levels (depth: this entry's, 0 for a root).
  void Init(const __EKNCXPOINT& point, size_t depth = 0);
  /// From a guide entry; no children.
  void Init(const __EKEPUBTOC& entry, size_t depth = 0);

  const wchar_t* GetTitle() override { return m_pTitle; }
  bool GetExpand() override { return false; }
  const __EKOUTLINEDEST* GetDest() override { return m_pDest.get(); }
  IEPKOutlineElem* GetFirstChild() override;
  IEPKOutlineElem* GetNextChild(IEPKOutlineElem* entry) override;

 private:
  void SetDest(const __EKHTMLHREFINFO& target);

  std::vector<std::unique_ptr<CEKOutlineElem>> m_children;
  size_t m_nCursor = 0;
  const wchar_t* m_pTitle = nullptr;
  std::unique_ptr<__EKOUTLINEDEST> m_pDest;
};

class CEKOutline {
 public:
  explicit CEKOutline(CEKBaseBook* book) : m_pBook(book) {}
  virtual ~CEKOutline() = default;
  /// Drops earlier roots and builds them again.
  void Parse();
  virtual IEPKOutlineElem* GetFirstChild();
  /// The root after entry; null when entry is the last, null, or no root. One step per call
  /// when walking in order.
  virtual IEPKOutlineElem* GetNextChild(IEPKOutlineElem* entry);

  /// Entries at depth (0 for the roots) from sources; none past kEKMaxNavPointDepth levels.
  template <class Source>
  static void ParseBaseBookToc(const std::vector<std::unique_ptr<Source>>& sources,
                               std::vector<std::unique_ptr<CEKOutlineElem>>& roots,
                               size_t depth = 0) {
    if (depth >= kEKMaxNavPointDepth) return;
    for (const auto& s : sources) {
      if (!s) continue;
      std::unique_ptr<CEKOutlineElem> e(new CEKOutlineElem());
      e->Init(*s, depth);
      roots.push_back(std::move(e));
    }
  }

  /// Shared walk of a child list from a cursor.
  static IEPKOutlineElem* NextIn(std::vector<std::unique_ptr<CEKOutlineElem>>& list,
                                 size_t& cursor, IEPKOutlineElem* entry);

 private:
  CEKBaseBook* m_pBook;
  std::vector<std::unique_ptr<CEKOutlineElem>> m_roots;
  size_t m_nCursor = 0;
};
