// Package header and field helpers.
#include "engine/storage/CEosHeaderBlock.h"

#include "engine/base/IEosStream.h"
#include "engine/storage/DKZPRUtil.h"

#include <cstring>

// Reads and writes the fixed header at the start of a package, along with the helpers that move
// one little-endian field between a stream and a variable. Read parses and checks the fields in
// file order, Save writes them in the same order, and SaveModify patches the revision count and
// first-block position in place. The last field is offsetWidth bytes wide, so that width has to be
// settled before a position can be written. A failed Read leaves the fields it has already parsed
// in the object.
long ObtainFieldInfo(IEosStream* stream, void* variable, int variableSize, int width) {
  if (!stream) return DKR_INVALIDARG;
  if (width < 1 || width > variableSize || !variable) return DKR_FIELD_READ_WIDTH;
  unsigned char bytes[16];
  if (width > 16) return DKR_FIELD_READ_WIDTH;
  long long got = 0;
  long rc = stream->GetData(bytes, width, got);
  if (rc != 0) return DKSiteCode(rc, DKR_FIELD_READ);
  // A short read returns before the variable is cleared, so the caller's value is left as it was.
  if (got < width) return DKR_FIELD_READ_SHORT;
  // Little-endian host: the stored bytes are the variable's low-order bytes.
  std::memset(variable, 0, static_cast<size_t>(variableSize));
  std::memcpy(variable, bytes, static_cast<size_t>(width));
  return 0;
}

// Bytes above width are dropped without an error, so a caller writing a narrow field has to check
// the range first, as Save does with DKFitsOffsetField.
long FillFieldInfo(IEosStream* stream, const void* variable, int variableSize, int width) {
  if (width < 1 || width > variableSize || !variable) return DKR_FIELD_WRITE_WIDTH;
  if (!stream) return DKR_INVALIDARG;
  long rc = stream->WriteData(static_cast<const unsigned char*>(variable), width);
  return DKSiteCode(rc, DKR_FIELD_WRITE);
}

// An invalid width falls back to 4 for use, while storedOffsetWidth keeps the value as given.
CEosHeaderBlock::CEosHeaderBlock(DK_ENTY_NAME_TABLE_TYPE type, DK_BITPARAM width)
    : nameTableType(type),
      offsetWidth(DKIsValidOffsetWidth(width) ? width : 4),
      storedOffsetWidth(width) {}

long CEosHeaderBlock::SetVersion(unsigned v) {
  if (!DKIsValidPackageVersion(v)) return DKR_HB_SETVERSION_BAD;
  version = v;
  return 0;
}

long CEosHeaderBlock::Read(IEosStream* stream) {
  if (!stream) return DKR_INVALIDARG;
  if (stream->SetPos(0, DK_SEEK_BEGIN) != 0) return DKR_ZPR_HEADERREAD;
  unsigned char magic[14];
  long long got = 0;
  if (stream->GetData(magic, 14, got) != 0 || got != 14) return DKR_ZPR_HEADERREAD;
  if (std::memcmp(magic, "@ZPR", 4) != 0) return DKR_ZPR_BADMAGIC;
  unsigned char ver[2];
  if (stream->GetData(ver, 2, got) != 0 || got != 2) return DKR_ZPR_HEADERREAD;
  // The version is stored high byte first, unlike the other fields: bytes 1 and 1 give 1 * 256 + 1
  // = 257.
  version = ver[0] * 256u + ver[1];
  if (!DKIsValidPackageVersion(version)) return DKR_ZPR_BADVERSION;
  int32_t count = 0;
  if (ObtainFieldInfo(stream, &count, 4, 4) != 0) return DKR_ZPR_HEADERREAD;
  revisionCount = count;
  if (count < 0) return DKR_ZPR_BADHEADER;
  uint8_t byte = 0;
  if (ObtainFieldInfo(stream, &byte, 1, 1) != 0) return DKR_ZPR_HEADERREAD;
  nameTableType = byte;
  if (byte != 0) return DKR_ZPR_BADHEADER;
  if (ObtainFieldInfo(stream, &byte, 1, 1) != 0) return DKR_ZPR_HEADERREAD;
  storedOffsetWidth = byte;
  // A stored width of 0 is read as 4; storedOffsetWidth still records the 0.
  int n = byte ? byte : 4;
  if (!DKIsValidOffsetWidth(n)) return DKR_ZPR_BADHEADER;
  offsetWidth = n;
  int64_t pos = 0;
  if (ObtainFieldInfo(stream, &pos, 8, n) != 0) return DKR_ZPR_HEADERREAD;
  firstEntryBlockPos = pos;
  // Position 0 means there is no first block. Any other position must lie past the header, so with
  // a width of 4 the smallest is 22 + 4 = 26. A negative value from an 8-byte field fails here
  // too.
  if (pos != 0 && pos < kHeaderFixedSize + n) return DKR_ZPR_BADHEADER;
  return 0;
}

long CEosHeaderBlock::Save(IEosStream* stream) {
  if (!stream) return DKR_INVALIDARG;
  // Checked before the first byte: a header that cannot hold its position is not begun.
  if (!DKFitsOffsetField(firstEntryBlockPos, offsetWidth)) return DKR_ZPR_FIELDWIDTH;
  unsigned char magic[14] = {'@', 'Z', 'P', 'R'};
  if (stream->WriteData(magic, 14) != 0) return DKR_ZPR_HEADERWRITE;
  if (!DKIsValidPackageVersion(version)) return DKR_HB_SAVE_BADVERSION;
  unsigned char ver[2] = {static_cast<unsigned char>(version >> 8),
                          static_cast<unsigned char>(version & 0xFF)};
  if (stream->WriteData(ver, 2) != 0) return DKR_ZPR_HEADERMODIFY;
  uint8_t type = static_cast<uint8_t>(nameTableType & 0xFF);
  uint8_t width = static_cast<uint8_t>(offsetWidth);
  if (FillFieldInfo(stream, &revisionCount, 4, 4) != 0 || FillFieldInfo(stream, &type, 1, 1) != 0 ||
      FillFieldInfo(stream, &width, 1, 1) != 0 ||
      FillFieldInfo(stream, &firstEntryBlockPos, 8, offsetWidth) != 0)
    return DKR_ZPR_HEADERWRITE;
  storedOffsetWidth = offsetWidth;
  return 0;
}

// The version and position checks run before anything changes, so a refused call leaves both the
// object and the stream untouched.
long CEosHeaderBlock::SaveModify(IEosStream* stream, int32_t revisions, int64_t position) {
  if (!stream) return DKR_ZPR_HEADERMODIFY;
  if (!DKIsValidPackageVersion(version)) return DKR_HB_MODIFY_BADVERSION;
  if (position > 0 && position < kHeaderFixedSize + offsetWidth) return DKR_HB_MODIFY_POSITION;
  if (position >= 0 && !DKFitsOffsetField(position, offsetWidth)) return DKR_ZPR_FIELDWIDTH;
  revisionCount = revisions;
  if (position >= 0) firstEntryBlockPos = position;
  // The count follows 14 magic bytes and 2 version bytes, hence offset 16.
  if (stream->SetPos(16, DK_SEEK_BEGIN) != 0 || FillFieldInfo(stream, &revisionCount, 4, 4) != 0)
    return DKR_ZPR_HEADERMODIFY;
  if (position >= 0 && (stream->SetPos(kHeaderFixedSize, DK_SEEK_BEGIN) != 0 ||
                        FillFieldInfo(stream, &firstEntryBlockPos, 8, offsetWidth) != 0))
    return DKR_ZPR_HEADERMODIFY;
  return 0;
}
