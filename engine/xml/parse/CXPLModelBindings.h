// Member writers and hooks for objects held through a base class or handed a parent of
// another class: each reads the object as the type it was created as and converts to the base
// through the types it knows, so no class's layout is assumed.
#pragma once
#include "engine/xml/parser/CXPLParserBindings.h"

#include <new>
#include <vector>

/// A hook that reads its object as O and the parent as P, and hands the parent on as the A
/// that O's function takes (A is P or a base of it).
template <typename O, typename P, typename A>
class CXPLParentFuncPtr : public CXPLFuncPtr {
 public:
  typedef long (O::*Func)(A*);
  explicit CXPLParentFuncPtr(Func func) : m_func(func) {}
  long Execute(void* object, void* argument) override {
    if (!object) return 1;
    return (static_cast<O*>(object)->*m_func)(static_cast<A*>(static_cast<P*>(argument)));
  }

 private:
  Func m_func;
};

/// Appends a new T to the parent's list of its base B; the list owns it from then on.
template <typename P, typename B, typename T>
class CXPLBaseVectorDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLBaseVectorDataWriter(std::vector<B*>* P::*member) : m_member(member) {}
  long WriteData(void* parent, __DK_VARIANT value) override {
    if (!parent || value.type != __DK_VARIANT::OBJECT || !value.pObject) return 5;
    std::vector<B*>*& list = static_cast<P*>(parent)->*m_member;
    if (!list) {
      list = new (std::nothrow) std::vector<B*>();
      if (!list) return 8;
    }
    try {
      list->push_back(static_cast<B*>(static_cast<T*>(value.pObject)));
    } catch (const std::bad_alloc&) {
      return 8;
    }
    return 0;
  }

 private:
  std::vector<B*>* P::*m_member;
};

/// Stores a new T in the parent's pointer member of its base B. The parent owns it; one it
/// held before is freed (an element kind that may come in two forms can fill the member twice).
template <typename P, typename B, typename T>
class CXPLBaseMemberVarDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLBaseMemberVarDataWriter(B* P::*member) : m_member(member) {}
  long WriteData(void* parent, __DK_VARIANT value) override {
    if (!parent || value.type != __DK_VARIANT::OBJECT) return 5;
    B*& slot = static_cast<P*>(parent)->*m_member;
    B* object = static_cast<B*>(static_cast<T*>(value.pObject));
    if (slot != object) delete slot;
    slot = object;
    return 0;
  }

 private:
  B* P::*m_member;
};
