// The package header ("@ZPR", version, revision count, name-table type, offset width, first
// block position) and the field helpers through which every fixed-width field is read and
// written (little-endian, into the low-order bytes of a variable).
#pragma once
#include "engine/storage/DKZPRTypes.h"

/// Reads width bytes at the stream's position into the variable (zeroed first). 5 for a null
/// stream; 10040151 for a bad width; 10040152 for a generic read failure; 10040153 when short.
long ObtainFieldInfo(IEosStream* stream, void* variable, int variableSize, int width);
/// Writes the low width bytes of the variable. 10040161 bad width; 5 null stream; 10040163.
long FillFieldInfo(IEosStream* stream, const void* variable, int variableSize, int width);

class CEosHeaderBlock {
 public:
  CEosHeaderBlock(DK_ENTY_NAME_TABLE_TYPE nameTableType, DK_BITPARAM width);

  /// From position 0: 5000 magic, 5001 version, 5002 count/type/width/position, 5003 short.
  long Read(IEosStream* stream);
  /// The whole header at the stream's position: 5004 or 5005 on write failures.
  long Save(IEosStream* stream);
  /// Rewrites the revision count, and the first-block position unless position < 0.
  long SaveModify(IEosStream* stream, int32_t revisions, int64_t position);
  long SetVersion(unsigned version);

  static constexpr int kHeaderFixedSize = 22;  // the first-block position (N bytes) follows

  DK_ENTY_NAME_TABLE_TYPE nameTableType;
  unsigned version = DK_PACKAGE_VERSION_1_1;
  int offsetWidth;
  int storedOffsetWidth;
  int32_t revisionCount = 0;
  int64_t firstEntryBlockPos = 0;
  uint8_t flag = 0;
};
