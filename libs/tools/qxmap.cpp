// MMapData: the untyped skip-list steps under every QXMap (node levels, linking, freeing).
#include "libs/tools/qxmap.h"

#include <cstdlib>

// Links and unlinks the nodes of a skip list without knowing the key or value types. The caller
// searches first and passes the path it found in update, which node_create links behind and
// node_delete unlinks along. The header doubles as the end sentinel, so level 0 is a ring.
// Payloads lie offset bytes in front of the link part; the caller constructs and destroys them.
MMapData MMapData::shared_null = {
    &MMapData::shared_null, {&MMapData::shared_null}, 1, 0, 0, 0, 0, 1};

namespace {
// The counter's replacement value. Per thread, so maps on different threads never contend;
// any spread-out sequence keeps the expected logarithmic search.
uint32_t NextRandom() {
  thread_local uint32_t s = 0x9E3779B9u;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}
}  // namespace

MMapData* MMapData::createData() {
  MMapData* d = new MMapData;
  Node* e = d->End();
  d->backward = d;
  for (int i = 0; i <= LastLevel; ++i) d->forward[i] = nullptr;
  d->forward[0] = d;
  (void)e;
  d->ref = 1;
  d->topLevel = 0;
  d->size = 0;
  d->randomBits = 0;
  d->insertInOrder = 0;
  d->sharable = 1;
  return d;
}

void MMapData::continueFreeData(int offset) {
  Node* e = End();
  Node* cur = e->forward[0];
  while (cur != e) {
    Node* next = cur->forward[0];
    free(reinterpret_cast<char*>(cur) - offset);
    cur = next;
  }
  delete this;
}

MMapData::Node* MMapData::node_create(Node* update[], int offset) {
  int level = 0;
  uint32_t mask = (1u << Sparseness) - 1;
  // Each level needs three more low bits set: randomBits 7 gives level 1, 63 gives level 2.
  while ((randomBits & mask) == mask && level < LastLevel) {
    ++level;
    mask <<= Sparseness;
  }
  ++randomBits;
  if (level == 3 && !insertInOrder) randomBits = NextRandom();
  // The list grows by one level at a time, and the header is the only predecessor on a new level.
  if (level > topLevel) {
    Node* e = End();
    level = ++topLevel;
    e->forward[level] = e;
    update[level] = e;
  }
  void* mem = calloc(1, static_cast<size_t>(offset) + sizeof(Node) + sizeof(Node*) * static_cast<size_t>(level));
  if (!mem) abort();
  Node* n = reinterpret_cast<Node*>(static_cast<char*>(mem) + offset);
  n->backward = update[0];
  update[0]->forward[0]->backward = n;
  for (int i = level; i >= 0; --i) {
    n->forward[i] = update[i]->forward[i];
    update[i]->forward[i] = n;
    // Moves the path on to the new node, so a copy in order can append repeatedly without
    // searching.
    update[i] = n;
  }
  ++size;
  return n;
}

void MMapData::node_delete(Node* update[], int offset, Node* node) {
  node->forward[0]->backward = node->backward;
  for (int i = 0; i <= topLevel; ++i) {
    // Above the node's own height the path no longer points at it.
    if (update[i]->forward[i] != node) break;
    update[i]->forward[i] = node->forward[i];
  }
  --size;
  free(reinterpret_cast<char*>(node) - offset);
}
