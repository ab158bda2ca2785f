// Hooks handed a parent of another class than the one their function takes: the parent is
// read as the type it was created as and converted through the types the hook knows. The
// writers for objects held through a base class sit with the other bindings.
#pragma once
#include "engine/xml/parser/CXPLParserBindings.h"

/// A hook that reads its object as O and the parent as P, and hands the parent on as the A
/// that O's function takes (A is P or a base of it).
template <typename O, typename P, typename A>
class CXPLParentFuncPtr : public CXPLFuncPtr {
 public:
  typedef long (O::*Func)(A*);
  explicit CXPLParentFuncPtr(Func func) : m_func(func) {}
  long Execute(void* object, void* argument) override {
    if (!object) return DKR_FAILED;
    return (static_cast<O*>(object)->*m_func)(static_cast<A*>(static_cast<P*>(argument)));
  }

 private:
  Func m_func;
};

