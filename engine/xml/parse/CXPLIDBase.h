// CXPLIDBase: the document's unit-id allocator. The context reads and writes the current
// maximum directly; the map of renumbered ids belongs to the editors.
#pragma once
#include <cstdint>
#include <map>

class CXPLIDBase {
 public:
  explicit CXPLIDBase(long maximum) : m_nMaxID(static_cast<int32_t>(maximum)) {}

  int32_t m_nMaxID;                    // the largest unit id handed out or read
  std::map<long, long> m_mapRenumbered;  // old id to new id, kept by the editors
};
