// MListData: the untyped slot block under every QXList. Blocks are malloc'ed with their header
// so that growth can resize them in place.
#include "libs/tools/qxlist.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// Manages a block whose used slots run from begin to end, with free room possible on both sides,
// so adding or removing at either end is often cheap. Slots are moved as raw pointers; QXList
// creates and destroys the elements. It must detach before a change, since shared_null is static
// and must never reach realloc.
MListData::Data MListData::shared_null = {1, 0, 0, 0, 1, {nullptr}};

namespace {
constexpr int kSlotUnit = 4;     // the rule's slot size: a 32-bit pointer
constexpr int kHeaderUnit = 20;  // the rule's header: five 32-bit words

size_t BlockBytes(int slots) {
  // At least one slot is counted, matching array[1], so copying the empty block stays within
  // shared_null.
  return offsetof(MListData::Data, array) + sizeof(void*) * static_cast<size_t>(slots > 0 ? slots : 1);
}

int Grow(int slots) {
  return MListData::allocmore(slots * kSlotUnit, kHeaderUnit) / kSlotUnit;
}
}  // namespace

// Rounds header and slots together. One slot is 4 + 20 = 24, rounded to 32, which leaves 12 bytes
// or 3 slots; twelve slots are 68, rounded to 128, which leaves 27.
int MListData::allocmore(int alloc, int extra) {
  if (alloc == 0 && extra == 0) return 0;
  const long long total = static_cast<long long>(alloc) + extra;
  if (total < 64) return static_cast<int>(((total + 8) & ~7LL) - extra);
  if (total > 0x3FFFFFFE) return 2147483647;
  long long v = total < 4096 ? 8 : 4096;
  while (v < total) v *= 2;
  if (v > 2147483647) return 2147483647;
  return static_cast<int>(v - extra);
}

MListData::Data* MListData::detach2() {
  Data* x = d;
  Data* t = static_cast<Data*>(malloc(BlockBytes(x->alloc)));
  if (!t) abort();
  // The copied slots still point to the old block's elements until QXList replaces them with its
  // own copies.
  memcpy(t, x, BlockBytes(x->alloc > 0 ? x->alloc : 0));
  t->ref = 1;
  t->sharable = 1;
  if (!t->alloc) t->begin = t->end = 0;
  d = t;
  // The old block loses this list's reference; the caller releases it (elements included).
  return x;
}

void MListData::realloc(int n) {
  Data* x = static_cast<Data*>(::realloc(d, BlockBytes(n)));
  if (!x) abort();
  d = x;
  d->alloc = n;
  if (!n) d->begin = d->end = 0;
}

void** MListData::append() {
  if (d->end == d->alloc) {
    int n = d->end - d->begin;
    // Room freed at the front is reused before growing: with alloc 9, begin 7 and end 9, the two
    // slots move to 2 and 3.
    if (d->begin > 2 * d->alloc / 3) {
      memmove(d->array + n, d->array + d->begin, static_cast<size_t>(n) * sizeof(void*));
      d->begin = n;
      d->end = 2 * n;
    } else {
      realloc(Grow(d->alloc + 1));
    }
  }
  return d->array + d->end++;
}

void** MListData::append(const MListData& other) {
  int n = other.size();
  int e = d->end;
  if (n > 0 && e + n > d->alloc) realloc(Grow(e + n));
  memcpy(d->array + e, other.begin(), static_cast<size_t>(n) * sizeof(void*));
  d->end = e + n;
  return d->array + e;
}

void** MListData::prepend() {
  if (d->begin == 0) {
    if (d->end >= d->alloc / 3) realloc(Grow(d->alloc + 1));
    // A sparse block keeps room at the tail too: alloc 9 and end 2 give begin 5 and end 7.
    // Otherwise the slots go right to the end.
    if (d->end < d->alloc / 3) d->begin = d->alloc - 2 * d->end;
    else d->begin = d->alloc - d->end;
    memmove(d->array + d->begin, d->array, static_cast<size_t>(d->end) * sizeof(void*));
    d->end += d->begin;
  }
  return d->array + --d->begin;
}

void MListData::remove(int i) {
  i += d->begin;
  // Shifts the shorter side, so removing the first or last slot moves nothing.
  if (i - d->begin < d->end - i) {
    if (int offset = i - d->begin) memmove(d->array + d->begin + 1, d->array + d->begin, offset * sizeof(void*));
    d->begin++;
  } else {
    if (int offset = d->end - i - 1) memmove(d->array + i, d->array + i + 1, offset * sizeof(void*));
    d->end--;
  }
}

void MListData::Free(Data* x) { free(x); }
