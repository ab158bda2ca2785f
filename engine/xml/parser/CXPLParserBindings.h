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

#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace xpl_bindings {
// The slot takes the object unless it already holds it (a node written twice).
template <typename T>
void Store(T*& slot, T* object) {
  if (slot != object) delete slot;
  slot = object;
}
template <typename T, typename D>
void Store(std::unique_ptr<T, D>& slot, T* object) {
  if (slot.get() != object) slot.reset(object);
}

// Appends an object the list takes only on success: when growing fails it stays the caller's,
// whose CleanUp frees it.
template <typename T>
long AppendOwned(std::vector<std::unique_ptr<T>>& list, T* object) {
  try {
    list.emplace_back();
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  list.back().reset(object);
  return DKR_OK;
}

template <typename T>
long AppendCopy(std::vector<T>& list, const T& value) {
  try {
    list.push_back(value);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  return DKR_OK;
}

// A list held through a pointer, made at its first item.
template <typename T>
long MakeList(std::vector<T>*& list) {
  if (!list) list = new (std::nothrow) std::vector<T>();
  return list ? DKR_OK : DKR_OUTOFMEMORY;
}
}  // namespace xpl_bindings

/// The object a pointer member holds, raw or owning, and what frees it.
template <typename M>
struct XPLHeld;
template <typename T>
struct XPLHeld<T*> {
  using type = T;
  using deleter = std::default_delete<T>;
};
template <typename T, typename D>
struct XPLHeld<std::unique_ptr<T, D>> {
  using type = T;
  using deleter = D;
};

/// The base of the objects a list member holds: a list through a pointer or a vector of owners.
template <typename L>
struct XPLListed;
template <typename B>
struct XPLListed<std::vector<B*>*> {
  using type = B;
};
template <typename B>
struct XPLListed<std::vector<std::unique_ptr<B>>> {
  using type = B;
};

/// The value a list of values holds: a list through a pointer or a plain vector.
template <typename L>
struct XPLValues;
template <typename T>
struct XPLValues<std::vector<T>*> {
  using type = T;
};
template <typename T>
struct XPLValues<std::vector<T>> {
  using type = T;
};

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

/// Stores the object carried by a type-0 value into a pointer member of the parent, raw or
/// std::unique_ptr (with deleter D). The parent owns it from then on; one it held before is
/// freed (a repeat of an optional node never reaches here, the element refuses it first).
template <typename P, typename T, typename D = std::default_delete<T>>
class CXPLMemberVarDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLMemberVarDataWriter(T* P::*member) : m_raw(member) {}
  explicit CXPLMemberVarDataWriter(std::unique_ptr<T, D> P::*member) : m_owned(member) {}
  long WriteData(void* parent, __DK_VARIANT value) override {
    if (!parent || value.type != __DK_VARIANT::OBJECT) return DKR_INVALIDARG;
    P* owner = static_cast<P*>(parent);
    T* object = static_cast<T*>(value.pObject);
    if (m_owned)
      xpl_bindings::Store(owner->*m_owned, object);
    else
      xpl_bindings::Store(owner->*m_raw, object);
    return DKR_OK;
  }

 private:
  T* P::*m_raw = nullptr;
  std::unique_ptr<T, D> P::*m_owned = nullptr;
};

/// Appends to a list of the parent: one held through a pointer and made at the first item, or
/// a plain std::vector member. With a pointer element type T = E* the parent takes the object
/// (the plain member then holds std::unique_ptr<E>); otherwise a copy of the value is kept.
template <typename P, typename T>
class CXPLMemPtrVectorDataWriter : public CXPLDataWriter {
 public:
  using Element = std::remove_pointer_t<T>;
  using Held = std::conditional_t<std::is_pointer<T>::value,
                                  std::vector<std::unique_ptr<Element>>, std::vector<T>>;
  explicit CXPLMemPtrVectorDataWriter(std::vector<T>* P::*member) : m_raw(member) {}
  explicit CXPLMemPtrVectorDataWriter(Held P::*member) : m_held(member) {}
  long WriteData(void* parent, __DK_VARIANT value) override {
    if (!parent || value.type != __DK_VARIANT::OBJECT || !value.pObject) return DKR_INVALIDARG;
    P* owner = static_cast<P*>(parent);
    if (m_held) {
      if constexpr (std::is_pointer<T>::value)
        return xpl_bindings::AppendOwned(owner->*m_held, static_cast<T>(value.pObject));
      else
        return xpl_bindings::AppendCopy(owner->*m_held, *static_cast<const T*>(value.pObject));
    }
    std::vector<T>*& list = owner->*m_raw;
    if (xpl_bindings::MakeList(list) != DKR_OK) return DKR_OUTOFMEMORY;
    if constexpr (std::is_pointer<T>::value)
      return xpl_bindings::AppendCopy(*list, static_cast<T>(value.pObject));
    else
      return xpl_bindings::AppendCopy(*list, *static_cast<const T*>(value.pObject));
  }

 private:
  std::vector<T>* P::*m_raw = nullptr;
  Held P::*m_held = nullptr;
};

/// Appends a new T to the parent's list of its base B (held through a pointer and made at the
/// first item, or a plain vector of std::unique_ptr<B>): the object is read as the T it was
/// created as and converted, so no class layout is assumed. The list owns it from then on.
template <typename P, typename B, typename T>
class CXPLBaseVectorDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLBaseVectorDataWriter(std::vector<B*>* P::*member) : m_raw(member) {}
  explicit CXPLBaseVectorDataWriter(std::vector<std::unique_ptr<B>> P::*member)
      : m_owned(member) {}
  long WriteData(void* parent, __DK_VARIANT value) override {
    if (!parent || value.type != __DK_VARIANT::OBJECT || !value.pObject) return DKR_INVALIDARG;
    P* owner = static_cast<P*>(parent);
    B* object = static_cast<B*>(static_cast<T*>(value.pObject));
    if (m_owned) return xpl_bindings::AppendOwned(owner->*m_owned, object);
    std::vector<B*>*& list = owner->*m_raw;
    if (xpl_bindings::MakeList(list) != DKR_OK) return DKR_OUTOFMEMORY;
    return xpl_bindings::AppendCopy(*list, object);
  }

 private:
  std::vector<B*>* P::*m_raw = nullptr;
  std::vector<std::unique_ptr<B>> P::*m_owned = nullptr;
};

/// Stores a new T in the parent's pointer member of its base B, raw or std::unique_ptr. The
/// parent owns it; one it held before is freed (an element kind that may come in two forms can
/// fill the member twice).
template <typename P, typename B, typename T>
class CXPLBaseMemberVarDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLBaseMemberVarDataWriter(B* P::*member) : m_raw(member) {}
  explicit CXPLBaseMemberVarDataWriter(std::unique_ptr<B> P::*member) : m_owned(member) {}
  long WriteData(void* parent, __DK_VARIANT value) override {
    if (!parent || value.type != __DK_VARIANT::OBJECT) return DKR_INVALIDARG;
    P* owner = static_cast<P*>(parent);
    B* object = static_cast<B*>(static_cast<T*>(value.pObject));
    if (m_owned)
      xpl_bindings::Store(owner->*m_owned, object);
    else
      xpl_bindings::Store(owner->*m_raw, object);
    return DKR_OK;
  }

 private:
  B* P::*m_raw = nullptr;
  std::unique_ptr<B> P::*m_owned = nullptr;
};

/// Calls a member function of the element's object, with the parent's object as its argument
/// (A = void: no argument). 1 for a null object.
template <typename T, typename A>
class CXPLMemberFuncPtr : public CXPLFuncPtr {
 public:
  typedef long (T::*Func)(A*);
  explicit CXPLMemberFuncPtr(Func func) : m_func(func) {}
  long Execute(void* object, void* argument) override {
    if (!object) return DKR_FAILED;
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
    if (!object) return DKR_FAILED;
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

template <typename P, typename T>
CXPLXMLAttributeParser* CXPLXMLAttributeParser::ParseAs(std::unique_ptr<T> P::*member) {
  return xpl_bindings::InstallText<CXPLNewObjectFactory<T>, CXPLMemberVarDataWriter<P, T>, T>(
      this, member);
}

template <typename P, typename T>
CXPLXMLElementParser* CXPLXMLElementParser::ParseTextAs(std::unique_ptr<T> P::*member) {
  return xpl_bindings::InstallText<CXPLNewObjectFactory<T>, CXPLMemberVarDataWriter<P, T>, T>(
      this, member);
}

template <typename T, typename P>
CXPLXMLElementParser* CXPLXMLElementParser::ParseTextAsVector(std::vector<T> P::*member) {
  return xpl_bindings::InstallText<CXPLTempObjectFactory<T>, CXPLMemPtrVectorDataWriter<P, T>,
                                   T>(this, member);
}

template <typename T, typename B, typename P>
CXPLXMLElementParser* CXPLXMLElementParser::ParseTextAsVector(
    std::vector<std::unique_ptr<B>> P::*member) {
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

template <typename T, typename B, typename P>
CXPLXMLTextNodeParser* CXPLXMLTextNodeParser::ParseAsVector(
    std::vector<std::unique_ptr<B>> P::*member) {
  static_assert(std::is_base_of<B, T>::value, "T must derive from B");
  return xpl_bindings::InstallText<CXPLNewObjectFactory<T>, CXPLBaseVectorDataWriter<P, B, T>,
                                   T>(this, member);
}
