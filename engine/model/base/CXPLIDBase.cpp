// Unit-id renumbering for copied content.
#include "engine/model/base/CXPLIDBase.h"

#include <new>

bool CXPLIDBase::InitIDMapping() {
  m_pMapping.reset(new (std::nothrow) std::map<long, long>());
  return m_pMapping != nullptr;
}

long CXPLIDBase::CollectID(long oldID) {
  // 0 is "no unit": a new id for it would turn every empty reference of the copy into one.
  if (!m_pMapping || oldID == 0) return oldID;
  auto it = m_pMapping->find(oldID);
  if (it != m_pMapping->end()) return it->second;
  long id = ++m_nMaxID;
  m_pMapping->emplace(oldID, id);
  return id;
}

long CXPLIDBase::GetNewID(long oldID) const {
  if (!m_pMapping) return oldID;
  auto it = m_pMapping->find(oldID);
  return it == m_pMapping->end() ? oldID : it->second;
}
