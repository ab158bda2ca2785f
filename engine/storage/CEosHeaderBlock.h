// The package header ("@ZPR", version, revision count, name-table type, offset width, first
// block position) and the field helpers through which every fixed-width field is read and
// written (little-endian, into the low-order bytes of a variable).
#pragma once
#include "engine/storage/DKZPRTypes.h"

/// Reads width bytes at the stream's position into the variable (zeroed first). DKR_INVALIDARG
/// for a null stream; DKR_FIELD_READ_WIDTH for a bad width; DKR_FIELD_READ for a generic read
/// failure; DKR_FIELD_READ_SHORT when short.
long ObtainFieldInfo(IEosStream* stream, void* variable, int variableSize, int width);
/// Writes the low width bytes of the variable. DKR_FIELD_WRITE_WIDTH bad width; DKR_INVALIDARG
/// null stream; DKR_FIELD_WRITE.
long FillFieldInfo(IEosStream* stream, const void* variable, int variableSize, int width);

class CEosHeaderBlock {
 public:
  CEosHeaderBlock(DK_ENTY_NAME_TABLE_TYPE nameTableType, DK_BITPARAM width);

  /// From position 0: DKR_ZPR_BADMAGIC magic, DKR_ZPR_BADVERSION version, DKR_ZPR_BADHEADER
  /// count/type/width/position, DKR_ZPR_HEADERREAD short.
  long Read(IEosStream* stream);
  /// The whole header at the stream's position: DKR_ZPR_HEADERWRITE or DKR_ZPR_HEADERMODIFY on
  /// write failures.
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
