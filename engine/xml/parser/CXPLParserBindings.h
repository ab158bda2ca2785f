// The bindings that make a parser tree build model objects: factories that provide the object a
// node fills, member writers that hand a finished object to its parent, member-function hooks,
// and the ParseAs shortcuts that install the usual combinations in one call.
//
// Ownership per occurrence: Create gives a target; after a parse the node calls Release (the
// object now belongs to the parent, or the value was copied) or CleanUp (free what Create made
// and clear the reference). Bindings are immutable once installed, so one tree serves parses on
// several threads.
#pragma once
#include "engine/xml/parser/CXPLTextDataWriter.h"
#include "engine/xml/parser/CXPLXMLNodeParser.h"

#include <new>
#include <type_traits>
#include <vector>

/// A new default-constructed T per occurrence; the member writer gives it to the parent.
template <typename T>
class CXPLNewObjectFactory : public CXPLObjectFactory {
 public:
  void* Create(void* parent) override {
    (void)parent;
    return new (std::nothrow) T();
  }
  void Release(void*& target) override { (void)target; }
  void CleanUp(void*& target) override {
    delete static_cast<T*>(target);
    target = nullptr;
  }
};

/// A carrier of one value (numbers zero, strings empty); the member writer copies it, so the
/// carrier is freed whatever happened.
template <typename T>
class CXPLTempObjectFactory : public CXPLObjectFactory {
 public:
  void* Create(void* parent) override {
    (void)parent;
    return new (std::nothrow) T();
  }
  void Release(void*& target) override { CleanUp(target); }
  void CleanUp(void*& target) override {
    delete static_cast<T*>(target);
    target = nullptr;
  }
};

/// The node fills a member of the parent in place; nothing is allocated. A null parent gives a
/// null target, which every value writer refuses instead of writing through it.
template <typename P, typename T>
class CXPLMemberVarFactory : public CXPLObjectFactory {
 public:
  explicit CXPLMemberVarFactory(T P::*member) : m_member(member) {}
  void* Create(void* parent) override {
    return parent ? static_cast<void*>(&(static_cast<P*>(parent)->*m_member)) : nullptr;
  }
  void Release(void*& target) override { (void)target; }
  void CleanUp(void*& target) override { (void)target; }

 private:
  T P::*m_member;
};

/// Stores the object carried by a type-0 value into a pointer member of the parent. The
/// parent owns it from then on; one it held before is freed (a repeat of an optional node
/// never reaches here, the element refuses it first).
template <typename P, typename T>
class CXPLMemberVarDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLMemberVarDataWriter(T* P::*member) : m_member(member) {}
  long WriteData(void* parent, __DK_VARIANT value) override {
    if (!parent || value.type != __DK_VARIANT::OBJECT) return 5;
    T*& slot = static_cast<P*>(parent)->*m_member;
    T* object = static_cast<T*>(value.pObject);
    if (slot != object) delete slot;
    slot = object;
    return 0;
  }

 private:
  T* P::*m_member;
};

/// Appends to a list the parent holds through a pointer, created at the first item. With a
/// pointer element type the parent takes the object; otherwise a copy of the value is kept.
template <typename P, typename T>
class CXPLMemPtrVectorDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLMemPtrVectorDataWriter(std::vector<T>* P::*member) : m_member(member) {}
  long WriteData(void* parent, __DK_VARIANT value) override {
    if (!parent || value.type != __DK_VARIANT::OBJECT || !value.pObject) return 5;
    std::vector<T>*& list = static_cast<P*>(parent)->*m_member;
    if (!list) {
      list = new (std::nothrow) std::vector<T>();
      if (!list) return 8;
    }
    try {
      if constexpr (std::is_pointer<T>::value)
        list->push_back(static_cast<T>(value.pObject));
      else
        list->push_back(*static_cast<const T*>(value.pObject));
    } catch (const std::bad_alloc&) {
      return 8;
    }
    return 0;
  }

 private:
  std::vector<T>* P::*m_member;
};

/// Appends a new T to the parent's list of its base B: the object is read as the T it was
/// created as and converted, so no class layout is assumed. The list owns it from then on.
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

/// Calls a member function of the element's object, with the parent's object as its argument
/// (A = void: no argument). 1 for a null object.
template <typename T, typename A>
class CXPLMemberFuncPtr : public CXPLFuncPtr {
 public:
  typedef long (T::*Func)(A*);
  explicit CXPLMemberFuncPtr(Func func) : m_func(func) {}
  long Execute(void* object, void* argument) override {
    if (!object) return 1;
    return (static_cast<T*>(object)->*m_func)(static_cast<A*>(argument));
  }

 private:
  Func m_func;
};

template <typename T>
class CXPLMemberFuncPtr<T, void> : public CXPLFuncPtr {
 public:
  typedef long (T::*Func)();
  explicit CXPLMemberFuncPtr(Func func) : m_func(func) {}
  long Execute(void* object, void* argument) override {
    (void)argument;
    if (!object) return 1;
    return (static_cast<T*>(object)->*m_func)();
  }

 private:
  Func m_func;
};

// ---- The shortcuts. Each installs factory, value writer and member writer and returns the
// node, so tree builders can chain them; on a null parser they do nothing.

namespace xpl_bindings {
// Installs Factory, T's text writer and Member(member) on a real node; a null one allocates
// nothing.
template <typename Factory, typename Member, typename T, typename Node, typename M>
Node* InstallText(Node* node, M member) {
  if (node->IsNull()) return node;
  node->SetFactory(new Factory());
  node->SetDataWriter(new CXPLTextDataWriter<T>());
  node->SetMemberWriter(new Member(member));
  return node;
}
}  // namespace xpl_bindings

template <typename P, typename T>
CXPLXMLAttributeParser* CXPLXMLAttributeParser::ParseAs(T* P::*member) {
  return xpl_bindings::InstallText<CXPLNewObjectFactory<T>, CXPLMemberVarDataWriter<P, T>, T>(
      this, member);
}

template <typename P, typename T>
CXPLXMLElementParser* CXPLXMLElementParser::ParseTextAs(T* P::*member) {
  return xpl_bindings::InstallText<CXPLNewObjectFactory<T>, CXPLMemberVarDataWriter<P, T>, T>(
      this, member);
}

template <typename T, typename P>
CXPLXMLElementParser* CXPLXMLElementParser::ParseTextAsVector(std::vector<T>* P::*member) {
  return xpl_bindings::InstallText<CXPLTempObjectFactory<T>, CXPLMemPtrVectorDataWriter<P, T>,
                                   T>(this, member);
}

template <typename T, typename B, typename P>
CXPLXMLElementParser* CXPLXMLElementParser::ParseTextAsVector(std::vector<B*>* P::*member) {
  static_assert(std::is_base_of<B, T>::value, "T must derive from B");
  return xpl_bindings::InstallText<CXPLNewObjectFactory<T>, CXPLBaseVectorDataWriter<P, B, T>,
                                   T>(this, member);
}

template <typename T, typename B, typename P>
CXPLXMLTextNodeParser* CXPLXMLTextNodeParser::ParseAsVector(std::vector<B*>* P::*member) {
  static_assert(std::is_base_of<B, T>::value, "T must derive from B");
  return xpl_bindings::InstallText<CXPLNewObjectFactory<T>, CXPLBaseVectorDataWriter<P, B, T>,
                                   T>(this, member);
}
