// Plain types of the package storage: the stream release rule, item operations, decoration
// codes and records, the decorated-stream handle and name keys (result codes: DKStorageResult.h).
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/storage/DKStorageResult.h"

#include <cstdint>
#include <memory>

class IEosStream;

/// The one rule by which storage lets go of a stream, fixed when the stream is taken on.
enum class DKStreamRelease : uint8_t {
  kBorrowed,  // the caller's: closed, never deleted
  kDelete,    // ours over storage that outlives it (a named file, caller bytes): deleted
  kDestroy,   // ours over storage of its own (a temporary file or memory): Destroy removes both
};
struct DKStreamReleaser {
  DKStreamRelease rule = DKStreamRelease::kDestroy;
  void operator()(IEosStream* stream) const;
};
typedef std::unique_ptr<IEosStream, DKStreamReleaser> DKStreamPtr;
inline DKStreamPtr DKHoldStream(IEosStream* stream, DKStreamRelease rule) {
  return DKStreamPtr(stream, DKStreamReleaser{rule});
}

// Operation of an item in an entry block's item list.
typedef int DK_ITEM_OP_TYPE;
enum : int {
  DK_ITEM_OP_NONE = 0,
  DK_ITEM_OP_INSERT = 1,
  DK_ITEM_OP_APPEND = 2,
  DK_ITEM_OP_REPLACE = 3,
  DK_ITEM_OP_DELETE = 4,
  DK_ITEM_OP_END = 15,
};
inline bool DKIsDataOp(int op) { return op >= DK_ITEM_OP_INSERT && op <= DK_ITEM_OP_REPLACE; }

// Decoration codes of stored data, applied in list order when storing.
enum : unsigned {
  DK_DECORATION_NONE = 0,  // as an extraction request: the stored bytes as they are
  DK_DECORATION_SXC = 1,   // binary XML
  DK_DECORATION_ZLIB = 2,
  DK_DECORATION_END = 0xFF,
};
struct __DKDECORATIONINFO {
  unsigned code = DK_DECORATION_END;
};

// Offset width N of a package and its name-table type.
typedef int DK_BITPARAM;
typedef int DK_ENTY_NAME_TABLE_TYPE;
inline bool DKIsValidOffsetWidth(int n) { return n == 2 || n == 4 || n == 8; }

enum : unsigned {
  DK_PACKAGE_VERSION_1_0 = 0x0100,
  DK_PACKAGE_VERSION_1_1 = 0x0101,
};
inline bool DKIsValidPackageVersion(unsigned v) {
  return v == DK_PACKAGE_VERSION_1_0 || v == DK_PACKAGE_VERSION_1_1;
}

/// A name key: 16 bytes read as one little-endian 128-bit number.
struct __ZPRNVALUE {
  uint64_t lo = 0;
  uint64_t hi = 0;
  bool operator<(const __ZPRNVALUE& o) const { return hi != o.hi ? hi < o.hi : lo < o.lo; }
};

/// The container's handle on a stream it made: the outermost stream (decoding layers
/// included) and the innermost one it is stacked on.
struct __ZPR_DECORATEDSTREAM {
  IEosStream* stream = nullptr;
  IEosStream* baseStream = nullptr;
  CUnicodeString filePath;   // the temporary file behind the base; empty for memory
  uint32_t revision = 0;
  uint8_t inPackage = 0;     // reads the package stream itself (through its own copy)
  uint8_t unusable = 0;
  unsigned requestCode = DK_DECORATION_END;    // the extraction request it was made under
  unsigned deliveredCode = DK_DECORATION_END;  // what the stream holds (see ExtractFile)
  void Clear() { *this = __ZPR_DECORATEDSTREAM(); }
};
