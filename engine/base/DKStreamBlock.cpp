#include "engine/base/DKStreamBlock.h"

#include <new>

namespace {

constexpr int kKept = 4;  // a decorator over a file stream, with a zip stream's two

struct Spare {
  unsigned char* blocks[kKept] = {};
  int count = 0;
  ~Spare();
};

// Trivially destroyed, so still readable when a stream is let go after the thread's spare
// blocks were freed (at exit, by a static's destructor).
thread_local bool t_spareGone = false;
thread_local Spare t_spare;

Spare::~Spare() {
  for (int i = 0; i < count; ++i) delete[] blocks[i];
  count = 0;
  t_spareGone = true;
}

}  // namespace

std::unique_ptr<unsigned char[]> DKTakeStreamBlock() {
  if (!t_spareGone && t_spare.count > 0)
    return std::unique_ptr<unsigned char[]>(t_spare.blocks[--t_spare.count]);
  return std::unique_ptr<unsigned char[]>(new (std::nothrow)
                                              unsigned char[kDKStreamBlockSize]);
}

void DKGiveBackStreamBlock(std::unique_ptr<unsigned char[]> block) {
  if (!block || t_spareGone || t_spare.count >= kKept) return;
  t_spare.blocks[t_spare.count++] = block.release();
}
