// Stream buffers of one size, kept by the thread that let them go for the next stream it
// opens. Freeing a block this size made the allocator merge its free lists and give memory
// back to the system, and the next block took it back page by page: streams opened for every
// part read or written paid that each time.
#pragma once

#include <memory>

constexpr long long kDKStreamBlockSize = 65536;

/// A block of kDKStreamBlockSize bytes, contents undefined; null when memory is out.
std::unique_ptr<unsigned char[]> DKTakeStreamBlock();
/// Keeps the block for the thread's next take (a few at most; others are freed). Null is
/// ignored.
void DKGiveBackStreamBlock(std::unique_ptr<unsigned char[]> block);
