// CXPLRoadMap: hands out new part locations inside one package. This is the least form the
// context needs (made over its container, nothing handed out yet); the document model gives
// the location rules.
#pragma once
class IEosContainer;

class CXPLRoadMap {
 public:
  explicit CXPLRoadMap(IEosContainer* container) : m_pContainer(container) {}
  virtual ~CXPLRoadMap() = default;
  IEosContainer* Container() const { return m_pContainer; }

 private:
  IEosContainer* m_pContainer;
};
