// QXList<T>: the business layer's implicitly shared, copy-on-write list over one block of
// pointer-size slots (MListData); copying a list costs one count increment.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

/// The untyped block and its slot arithmetic. Every operation but detach2 expects a block that
/// only this list holds. Reference counts are plain ints: see QXList for the thread rule.
struct MListData {
  struct Data {
    int32_t ref;       // lists sharing the block (shared_null is never counted)
    int32_t alloc;     // slots allocated
    int32_t begin;     // first used slot
    int32_t end;       // one past the last used slot
    uint32_t sharable : 1;
    void* array[1];    // alloc slots, allocated with the header in one piece
  };
  /// The process-wide empty block. Its count is never touched, so lists on any thread may
  /// point to it without a data race; "is it shared" asks IsShared().
  static Data shared_null;

  /// Gives the list a copy of the header and every slot (count 1, sharable); answers the old.
  Data* detach2();
  void realloc(int n);
  void** append();
  void** append(const MListData& other);
  void** prepend();
  void remove(int i);
  void** at(int i) const { return d->array + d->begin + i; }
  void** begin() const { return d->array + d->begin; }
  void** end() const { return d->array + d->end; }
  int size() const { return d->end - d->begin; }
  bool IsShared() const { return d == &shared_null || d->ref != 1; }
  /// Growth rule in bytes, computed in 32-bit units (4-byte slots, 20-byte header) so that
  /// capacities run 3, 5, 7, 9, 11, 27, 59, 123, ... slots whatever the pointer size.
  static int allocmore(int alloc, int extra);

  static void Ref(Data* x) { if (x != &shared_null) ++x->ref; }
  /// Takes one from the count; true when the caller must destroy the elements and Free it.
  static bool Deref(Data* x) { return x != &shared_null && --x->ref == 0; }
  static void Free(Data* x);

  Data* d;
};

/// An ordered list. Pointer elements live in the slots (the list never deletes what they point
/// to); other element types are copied onto the heap with T's copy constructor and destroyed
/// by the list.
/// Threads: not atomic. A list and every copy sharing its block are used by one thread at a
/// time; hand a list to another thread only when no copy stays behind in use.
/// Mutating calls (including non-const at(), begin(), end()) detach first, so references
/// and iterators into a list stay valid only until the next change of that list.
template <typename T>
class QXList {
  static constexpr bool kInSlot = std::is_pointer<T>::value;
  static_assert(!kInSlot || sizeof(T) == sizeof(void*), "pointer elements fill one slot");

 public:
  class iterator {
   public:
    iterator() : i(nullptr) {}
    explicit iterator(void** slot) : i(slot) {}
    T& operator*() const { return QXList::Ref(i); }
    T* operator->() const { return &QXList::Ref(i); }
    iterator operator++(int) { iterator old = *this; ++i; return old; }
    iterator& operator++() { ++i; return *this; }
    bool operator!=(const iterator& o) const { return i != o.i; }
    bool operator==(const iterator& o) const { return i == o.i; }
    bool operator<(const iterator& o) const { return i < o.i; }
   private:
    void** i;
  };
  class const_iterator {
   public:
    explicit const_iterator(void* const* slot) : i(slot) {}
    const T& operator*() const { return QXList::Ref(const_cast<void**>(i)); }
    const_iterator operator++(int) { const_iterator old = *this; ++i; return old; }
    const_iterator& operator++() { ++i; return *this; }
    bool operator!=(const const_iterator& o) const { return i != o.i; }
    bool operator<(const const_iterator& o) const { return i < o.i; }
   private:
    void* const* i;
  };

  QXList() { p.d = &MListData::shared_null; }
  QXList(const QXList& l) : p(l.p) {
    MListData::Ref(p.d);
    if (!p.d->sharable) detach_helper();
  }
  ~QXList() { Release(p.d); }
  QXList& operator=(const QXList& l) {
    if (p.d != l.p.d) {
      MListData::Data* old = p.d;
      MListData::Ref(l.p.d);
      p.d = l.p.d;
      Release(old);
      if (!p.d->sharable) detach_helper();
    }
    return *this;
  }

  /// Gives the list a private block when it shares one.
  void detach() { if (p.IsShared()) detach_helper(); }

  /// t may be an element of this list: a pointer element is taken by value before the
  /// block can grow or move under it (other elements live outside the block).
  void append(const T& t) {
    if constexpr (kInSlot) return AppendSlot(t);
    detach();
    Store(p.append(), t);
  }
  /// The same, moving t into the element's own copy (a record of strings costs no copies).
  void append(T&& t) {
    if constexpr (kInSlot) return AppendSlot(t);
    detach();
    Store(p.append(), std::move(t));
  }
  void push_back(const T& t) { append(t); }
  void prepend(const T& t) {
    if constexpr (kInSlot) return PrependSlot(t);
    detach();
    Store(p.prepend(), t);
  }
  void push_front(const T& t) { prepend(t); }
  void append(const QXList& l) {
    if (l.size() == 0) return;
    QXList hold(l);  // l may be this list
    detach();
    void** to = p.append(hold.p);
    for (void** from = hold.p.begin(); from != hold.p.end(); ++from, ++to) Store(to, Ref(from));
  }
  QXList& operator+=(const QXList& l) { append(l); return *this; }

  /// Element i, 0 <= i < size(). The non-const form detaches.
  T& at(int i) { detach(); return Ref(p.at(i)); }
  const T& at(int i) const { return Ref(p.at(i)); }
  T& operator[](int i) { return at(i); }
  const T& operator[](int i) const { return at(i); }

  int size() const { return p.size(); }
  int count() const { return p.size(); }
  bool isEmpty() const { return p.size() == 0; }

  /// Out-of-range indexes change nothing.
  void removeAt(int i) {
    if (i < 0 || i >= p.size()) return;
    detach();
    Destroy(p.at(i));
    p.remove(i);
  }
  /// Empties this list only; lists that shared its block keep their elements. Keeps capacity.
  void clear() {
    if (p.size() == 0) return;
    detach();
    while (p.size() > 0) {
      Destroy(p.at(0));
      p.remove(0);
    }
  }
  /// from < 0 counts from the end. Compares with T::operator== (pointers by address).
  int indexOf(const T& t, int from = 0) const {
    if (from < 0) from = p.size() + from < 0 ? 0 : p.size() + from;
    for (int i = from; i < p.size(); ++i) {
      if (Ref(p.at(i)) == t) return i;
    }
    return -1;
  }
  bool contains(const T& t) const { return indexOf(t) >= 0; }

  iterator begin() { detach(); return iterator(p.begin()); }
  iterator end() { detach(); return iterator(p.end()); }
  const_iterator begin() const { return const_iterator(p.begin()); }
  const_iterator end() const { return const_iterator(p.end()); }

  /// Slot view, for diagnostics and tests: slots allocated and the index of the first used.
  int capacity() const { return p.d->alloc; }
  int firstSlot() const { return p.d->begin; }

 private:
  static T& Ref(void** slot) {
    if constexpr (kInSlot) return *static_cast<T*>(static_cast<void*>(slot));
    else return *static_cast<T*>(*slot);
  }
  static void Store(void** slot, const T& t) {
    if constexpr (kInSlot) new (slot) T(t);
    else *slot = new T(t);
  }
  static void Store(void** slot, T&& t) {
    if constexpr (kInSlot) new (slot) T(std::move(t));
    else *slot = new T(std::move(t));
  }
  void AppendSlot(T value) {
    detach();
    Store(p.append(), value);
  }
  void PrependSlot(T value) {
    detach();
    Store(p.prepend(), value);
  }
  static void Destroy(void** slot) {
    if constexpr (!kInSlot) delete static_cast<T*>(*slot);
    else (void)slot;
  }
  static void Release(MListData::Data* x) {
    if (!MListData::Deref(x)) return;
    if constexpr (!kInSlot) {
      for (int i = x->begin; i < x->end; ++i) delete static_cast<T*>(x->array[i]);
    }
    MListData::Free(x);
  }
  void detach_helper() {
    MListData::Data* old = p.detach2();
    for (int i = p.d->begin; i < p.d->end; ++i) {
      if constexpr (!kInSlot) p.d->array[i] = new T(*static_cast<T*>(old->array[i]));
    }
    Release(old);
  }

  MListData p;
};
