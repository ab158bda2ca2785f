// QXMap<K,V>: an implicitly shared map ordered by K::operator<, a skip list over shared node
// data (MMapData). It holds the header lines of HTTP messages as QXMap<QXString, QXString>.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

/// The untyped header, which is also the end sentinel of the node chain. A node is one
/// zero-filled allocation: the payload (key, then value) directly in front of its link part.
struct MMapData {
  struct Node {
    Node* backward;
    Node* forward[1];  // level + 1 links
  };
  enum { LastLevel = 11, Sparseness = 3 };

  MMapData* backward;              // the last node (the header itself when empty)
  MMapData* forward[LastLevel + 1];
  int32_t ref;
  int32_t topLevel;
  int32_t size;
  uint32_t randomBits;             // source of the levels of new nodes
  uint32_t insertInOrder : 1;
  uint32_t sharable : 1;

  /// The static empty header. Its count is never touched (see MListData::shared_null).
  static MMapData shared_null;

  static MMapData* createData();
  /// Frees every node's allocation (payload destroyed by the caller) and the header.
  void continueFreeData(int offset);
  /// Creates and links a node after the path in update; answers its link part.
  Node* node_create(Node* update[], int offset);
  /// Unlinks and frees a node whose payload the caller destroyed.
  void node_delete(Node* update[], int offset, Node* node);

  Node* End() { return reinterpret_cast<Node*>(this); }
  bool IsShared() const { return this == &shared_null || ref != 1; }
  static void Ref(MMapData* x) { if (x != &shared_null) ++x->ref; }
  static bool Deref(MMapData* x) { return x != &shared_null && --x->ref == 0; }
};

/// Keys are unique for insert(); insertMulti() adds equal keys, newest first.
/// Threads: reference counts are not atomic; a map and every copy sharing its nodes are used by
/// one thread at a time. Mutating calls detach first, so iterators stay valid only until the
/// next change of that map.
template <class K, class V>
class QXMap {
  struct Payload {
    K key;
    V value;
    MMapData::Node link;
  };
  static int payload() { return static_cast<int>(offsetof(Payload, link)); }
  static Payload* concrete(MMapData::Node* n) {
    return reinterpret_cast<Payload*>(reinterpret_cast<char*>(n) - payload());
  }

 public:
  class const_iterator {
   public:
    explicit const_iterator(MMapData::Node* n = nullptr) : i(n) {}
    const K& key() const { return concrete(i)->key; }
    const V& value() const { return concrete(i)->value; }
    const V& operator*() const { return value(); }
    const_iterator& operator++() { i = i->forward[0]; return *this; }
    const_iterator operator++(int) { const_iterator old = *this; i = i->forward[0]; return old; }
    const_iterator& operator--() { i = i->backward; return *this; }
    bool operator==(const const_iterator& o) const { return i == o.i; }
    bool operator!=(const const_iterator& o) const { return i != o.i; }
   private:
    MMapData::Node* i;
  };

  QXMap() : d(&MMapData::shared_null) {}
  QXMap(const QXMap& other) : d(other.d) {
    MMapData::Ref(d);
    if (!d->sharable) detach_helper();
  }
  ~QXMap() { if (MMapData::Deref(d)) freeData(d); }
  QXMap& operator=(const QXMap& other) {
    if (d != other.d) {
      MMapData* old = d;
      MMapData::Ref(other.d);
      d = other.d;
      if (MMapData::Deref(old)) freeData(old);
      if (!d->sharable) detach_helper();
    }
    return *this;
  }

  int size() const { return d->size; }
  bool isEmpty() const { return d->size == 0; }

  /// Adds the key, or replaces the value of the existing equal key (size unchanged).
  const_iterator insert(const K& key, const V& value) {
    detach();
    MMapData::Node* update[MMapData::LastLevel + 1];
    MMapData::Node* node = mutableFindNode(update, key);
    if (node == d->End()) node = node_create(update, key, value);
    else concrete(node)->value = value;
    return const_iterator(node);
  }
  /// The same, taking both (a header's fields are built for the map and not used after).
  const_iterator insert(K&& key, V&& value) {
    detach();
    MMapData::Node* update[MMapData::LastLevel + 1];
    MMapData::Node* node = mutableFindNode(update, key);
    if (node == d->End()) node = node_create(update, std::move(key), std::move(value));
    else concrete(node)->value = std::move(value);
    return const_iterator(node);
  }
  /// Always adds a node, in front of the entries with an equal key.
  const_iterator insertMulti(const K& key, const V& value) {
    detach();
    MMapData::Node* update[MMapData::LastLevel + 1];
    mutableFindNode(update, key);
    return const_iterator(node_create(update, key, value));
  }
  /// insertMulti of every entry of other, last to first: other's entries keep their order and
  /// come before this map's entries with an equal key. other may be this map.
  QXMap& unite(const QXMap& other) {
    QXMap copy(other);
    const_iterator it = copy.end();
    while (it != copy.begin()) {
      --it;
      insertMulti(it.key(), it.value());
    }
    return *this;
  }
  /// Removes every entry with the key; answers how many.
  int remove(const K& key) {
    detach();
    MMapData::Node* update[MMapData::LastLevel + 1];
    MMapData::Node* node = mutableFindNode(update, key);
    int removed = 0;
    while (node != d->End() && !(key < concrete(node)->key)) {
      MMapData::Node* next = node->forward[0];
      concrete(node)->key.~K();
      concrete(node)->value.~V();
      d->node_delete(update, payload(), node);
      node = next;
      ++removed;
    }
    return removed;
  }
  /// The map becomes the empty map; copies that shared it keep their entries.
  void clear() { *this = QXMap(); }

  bool contains(const K& key) const { return find(key) != end(); }
  /// The value of the first entry with the key, or defaultValue.
  V value(const K& key, const V& defaultValue = V()) const {
    const_iterator it = find(key);
    return it == end() ? defaultValue : it.value();
  }
  /// The first entry with the key (the newest of equal keys), or end().
  const_iterator find(const K& key) const {
    MMapData::Node* e = const_cast<MMapData*>(d)->End();
    MMapData::Node* cur = e;
    for (int i = d->topLevel; i >= 0; --i) {
      MMapData::Node* next;
      while ((next = cur->forward[i]) != e && concrete(next)->key < key) cur = next;
    }
    MMapData::Node* next = cur->forward[0];
    return (next != e && !(key < concrete(next)->key)) ? const_iterator(next) : end();
  }
  /// Detaches; inserts a default value when the key is absent.
  V& operator[](const K& key) {
    detach();
    MMapData::Node* update[MMapData::LastLevel + 1];
    MMapData::Node* node = mutableFindNode(update, key);
    if (node == d->End()) node = node_create(update, key, V());
    return concrete(node)->value;
  }

  const_iterator begin() const { return const_iterator(reinterpret_cast<MMapData::Node*>(d->forward[0])); }
  const_iterator end() const { return const_iterator(const_cast<MMapData*>(d)->End()); }

  void detach() { if (d->IsShared()) detach_helper(); }

  /// The search: fills the update path; answers the node with the key or the header.
  MMapData::Node* mutableFindNode(MMapData::Node* update[], const K& key) {
    MMapData::Node* e = d->End();
    MMapData::Node* cur = e;
    for (int i = d->topLevel; i >= 0; --i) {
      MMapData::Node* next;
      while ((next = cur->forward[i]) != e && concrete(next)->key < key) cur = next;
      update[i] = cur;
    }
    MMapData::Node* next = cur->forward[0];
    return (next != e && !(key < concrete(next)->key)) ? next : e;
  }

 private:
  MMapData::Node* node_create(MMapData::Node* update[], const K& key, const V& value) {
    MMapData::Node* n = d->node_create(update, payload());
    Payload* c = concrete(n);
    new (&c->key) K(key);
    new (&c->value) V(value);
    return n;
  }
  MMapData::Node* node_create(MMapData::Node* update[], K&& key, V&& value) {
    MMapData::Node* n = d->node_create(update, payload());
    Payload* c = concrete(n);
    new (&c->key) K(std::move(key));
    new (&c->value) V(std::move(value));
    return n;
  }
  void detach_helper() {
    MMapData* x = MMapData::createData();
    if (d->size) {
      x->insertInOrder = 1;
      MMapData::Node* update[MMapData::LastLevel + 1];
      MMapData::Node* e = d->End();
      update[0] = x->End();
      for (MMapData::Node* cur = e->forward[0]; cur != e; cur = cur->forward[0]) {
        MMapData::Node* n = x->node_create(update, payload());
        new (&concrete(n)->key) K(concrete(cur)->key);
        new (&concrete(n)->value) V(concrete(cur)->value);
      }
      x->insertInOrder = 0;
    }
    if (MMapData::Deref(d)) freeData(d);
    d = x;
  }
  static void freeData(MMapData* x) {
    MMapData::Node* e = x->End();
    for (MMapData::Node* cur = e->forward[0]; cur != e; cur = cur->forward[0]) {
      concrete(cur)->key.~K();
      concrete(cur)->value.~V();
    }
    x->continueFreeData(payload());
  }

  MMapData* d;
};
