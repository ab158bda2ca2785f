// CXPLIDBase: the document's unit-id allocator, and the record of how ids were renumbered
// while content is copied in from another document (CollectID gives each copied unit a new
// id, GetNewID then rewrites every reference to it).
#pragma once
#include <map>
#include <memory>

class CXPLIDBase {
 public:
  explicit CXPLIDBase(long base) : m_nMaxID(base), m_nBaseID(base) {}
  CXPLIDBase(const CXPLIDBase&) = delete;
  CXPLIDBase& operator=(const CXPLIDBase&) = delete;

  /// Starts a fresh mapping (false when memory runs out; there is then no mapping).
  bool InitIDMapping();
  /// The new id of a copied unit: a new id on its first call, the same id on every later
  /// call for that old id, so a unit and the references to it agree. Without a mapping, and
  /// for 0 (no unit), the old id is kept.
  long CollectID(long oldID);
  /// The id mapped for the old one, else the old id itself.
  long GetNewID(long oldID) const;
  long BaseID() const { return m_nBaseID; }

  long m_nMaxID;  // the largest unit id handed out or read; the context keeps it current

 private:
  std::unique_ptr<std::map<long, long>> m_pMapping;  // old id to new id
  long m_nBaseID;
};
