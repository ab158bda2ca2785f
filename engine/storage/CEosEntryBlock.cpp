// Entry block. Reading takes the whole stored body (name table and item list) into memory once:
// the MD5 needs every byte anyway, and every count and offset is then checked against the
// buffer it indexes. Writing builds both tables in memory, writes them, and patches the
// placeholders of the basic information once the bit stream's place is known.
#include "engine/storage/CEosEntryBlock.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/CEosHeaderBlock.h"
#include "engine/storage/CEosZPRContainer.h"
#include "engine/storage/DKZPRUtil.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <system_error>

namespace {

// What a stored table may inflate to. Our tables deflate by 5 to 20 times (a block naming one
// long path thousands of times, a little over 200); a stream that claims more than 256 times
// its stored size is refused, so that a small block cannot make the reader hold a table, and
// an item per record of it, far beyond what the block is.
constexpr size_t kTableInflateLimit = 256u * 1024 * 1024;
constexpr size_t kTableInflateFloor = 1u << 20;
constexpr size_t kTableInflateRatio = 256;
size_t TableInflateLimit(size_t stored) {
  const size_t limit = stored > kTableInflateLimit / kTableInflateRatio ? kTableInflateLimit
                                                                         : stored * kTableInflateRatio;
  return limit < kTableInflateFloor ? kTableInflateFloor : limit;
}

// Writing refuses what the reader would take back as another value: a field of width N
// holds positions and lengths below 2^(8N) only.
long WriteField(IEosStream* s, int64_t value, int width) {
  if (!DKFitsOffsetField(value, width)) return DKR_ZPR_FIELDWIDTH;
  return FillFieldInfo(s, &value, 8, width);
}

long ReadField(IEosStream* s, int64_t& value, int width) {
  value = 0;
  return ObtainFieldInfo(s, &value, 8, width);
}

// A table as it is stored: deflated when asked.
long StoreTable(std::vector<unsigned char>& raw, bool zlib, std::vector<unsigned char>& stored,
                long deflateSite) {
  if (!zlib) {
    stored.swap(raw);
    return 0;
  }
  return DKZlibDeflate(raw.data(), raw.size(), stored) ? 0 : deflateSite;
}

// Below this a thread costs more than the level-9 deflate it would take off the save's path.
constexpr size_t kOwnThreadTable = 4u * 1024;

// The name table stored while the item list is made: the deflate reads only the raw table and
// writes only the stored one, both held by the caller until Finish, which every path reaches
// (the destructor joins too). The stored buffer is reserved here, on the saving thread, so the
// allocations stay with the save.
class NameTableStore {
 public:
  NameTableStore(std::vector<unsigned char>& raw, bool zlib, std::vector<unsigned char>& stored)
      : m_raw(raw), m_zlib(zlib), m_stored(stored) {
    if (!zlib || raw.size() < kOwnThreadTable) return;
    stored.reserve(compressBound(static_cast<uLong>(raw.size())));
    try {
      m_job = std::async(std::launch::async, [this] {
        return StoreTable(m_raw, true, m_stored, DKR_EB_WRITENAMES_DEFLATE);
      });
    } catch (const std::system_error&) {
      // No thread to be had: Finish deflates here, as a small table always does.
    }
  }
  NameTableStore(const NameTableStore&) = delete;
  NameTableStore& operator=(const NameTableStore&) = delete;
  ~NameTableStore() {
    if (m_job.valid()) m_job.wait();
  }

  long Finish() {
    if (m_job.valid()) return m_job.get();
    return StoreTable(m_raw, m_zlib, m_stored, DKR_EB_WRITENAMES_DEFLATE);
  }

 private:
  std::vector<unsigned char>& m_raw;
  const bool m_zlib;
  std::vector<unsigned char>& m_stored;
  std::future<long> m_job;
};

}  // namespace

CEosEntryBlock::CEosEntryBlock(CEosZPRContainer* container, uint32_t revisionIndex,
                               unsigned version, DK_BITPARAM offsetWidth,
                               DK_ENTY_NAME_TABLE_TYPE nameTableType, uint8_t flags)
    : m_revisionIndex(revisionIndex),
      m_pContainer(container),
      m_version(version),
      m_offsetWidth(offsetWidth),
      m_nameTableType(nameTableType),
      m_compressFlags(flags & 3) {
  Clear();
}

CEosEntryBlock::~CEosEntryBlock() { Clear(); }

void CEosEntryBlock::Clear() {
  m_nameCount = 0;
  m_srcStream = m_dstStream = nullptr;
  m_srcBlockPos = m_srcBitStreamPos = m_dstBitStreamPos = m_dstBlockPos = 0;
  m_blockLength = m_nameTableSize = 0;
  m_nextBlockPos = m_blockEnd = m_nameTableStart = m_nameTableEnd = 0;
  m_enabledItemCount = -1;
  m_autoSaveMode = false;
  m_bitsMagicChecked = false;
  std::memset(m_checksum, 0, sizeof m_checksum);
  m_readNames.clear();
  m_readPaths.clear();
  m_writtenNames.clear();
  for (__ZPR_ENTRYITEM* item : m_items) delete item;
  m_items.clear();
}

void CEosEntryBlock::AddItems(const std::vector<__ZPR_ENTRYITEM*>& items) {
  m_items.insert(m_items.end(), items.begin(), items.end());
}

long CEosEntryBlock::SetEntryCompress(unsigned flags) {
  if (flags & ~3u) return DKR_EB_COMPRESS_FLAGS;
  m_compressFlags = static_cast<uint8_t>(flags);
  return 0;
}

bool CEosEntryBlock::IsBlankEntry() const {
  for (const __ZPR_ENTRYITEM* item : m_items)
    if (item && item->enabled) return false;
  return true;
}

bool CEosEntryBlock::IsNotSaved() const {
  return !m_dstStream || m_dstStream != m_srcStream || m_autoSaveMode;
}

// ---------------------------------------------------------------------------------------------
// Reading

long CEosEntryBlock::Read(IEosStream* stream, int64_t position, BlockRanges* readBefore) {
  if (!stream || position < 0) return DKR_INVALIDARG;
  if (!m_pContainer || !DKIsValidOffsetWidth(m_offsetWidth) || !DKIsValidPackageVersion(m_version))
    return DKR_ZPR_BLOCKSETUP;
  Clear();
  m_srcStream = stream;
  m_srcBlockPos = position;
  long rc = 0;
  std::vector<unsigned char> body;
  if ((rc = ReadBasicInfo()) != 0) rc = DKOrOutOfMemory(rc, DKR_ZPR_BASICINFO);
  else if (readBefore && Overlaps(*readBefore, m_srcBlockPos, m_blockEnd)) rc = DKR_ZPR_CHAINBROKEN;
  else if ((rc = ReadChecksummedBody(body)) != 0) rc = DKOrOutOfMemory(rc, DKR_ZPR_CHECKSUM);
  else if ((rc = ReadNameTable(body)) != 0) rc = DKOrOutOfMemory(rc, DKR_ZPR_NAMETABLE);
  else if ((rc = ReadItemList(body)) != 0) rc = DKOrOutOfMemory(rc, DKR_ZPR_ITEMLIST);
  if (rc == 0 && readBefore) {
    try {
      (*readBefore)[m_srcBlockPos] = m_blockEnd;
    } catch (const std::bad_alloc&) {
      rc = DKR_OUTOFMEMORY;
    }
  }
  if (rc != 0) {
    Clear();
    return rc;
  }
  m_dstStream = m_srcStream;
  m_dstBlockPos = m_srcBlockPos;
  m_dstBitStreamPos = m_srcBitStreamPos;
  m_readNames.clear();
  m_readPaths.clear();
  return 0;
}

// A block is hashed whole and its tables read whole: a chain whose blocks lie in one another
// would have the same bytes read once per block.
bool CEosEntryBlock::Overlaps(const BlockRanges& ranges, int64_t start, int64_t end) {
  auto after = ranges.upper_bound(start);
  if (after != ranges.end() && after->first < end) return true;
  if (after == ranges.begin()) return false;
  --after;
  return after->second > start;
}

long CEosEntryBlock::ReadBasicInfo() {
  IEosStream* s = m_srcStream;
  const int n = m_offsetWidth;
  if (s->SetPos(m_srcBlockPos, DK_SEEK_BEGIN) != 0) return DKR_EB_BASIC_SEEK;
  unsigned char magic[4];
  long long got = 0;
  if (s->GetData(magic, 4, got) != 0 || got != 4) return DKR_EB_BASIC_MAGICREAD;
  if (std::memcmp(magic, "C.En", 4) != 0) return DKR_EB_BASIC_MAGIC;
  uint32_t length = 0;
  if (ObtainFieldInfo(s, &length, 4, 4) != 0) return DKR_EB_BASIC_LENGTH;
  m_blockLength = length;
  if (ReadField(s, m_srcBitStreamPos, n) != 0) return DKR_EB_BASIC_BSPOSREAD;
  if (m_srcBitStreamPos < 0) return DKR_EB_BASIC_BSPOSNEGATIVE;
  if (ReadField(s, m_nextBlockPos, n) != 0) return DKR_EB_BASIC_NEXTREAD;
  if (m_nextBlockPos < 0) return DKR_EB_BASIC_NEXTNEGATIVE;
  uint8_t flags = 0;
  if (ObtainFieldInfo(s, &flags, 1, 1) != 0) return DKR_EB_BASIC_FLAGS;
  m_compressFlags = flags & 3;
  if (s->GetData(m_checksum, 16, got) != 0 || got != 16) return DKR_EB_BASIC_CHECKSUMREAD;
  uint32_t ntSize = 0;
  if (ObtainFieldInfo(s, &ntSize, 4, 4) != 0) return DKR_EB_BASIC_NAMESIZEREAD;
  m_nameTableSize = ntSize;
  if (ntSize >= m_blockLength) return DKR_EB_BASIC_NAMESIZE;
  m_blockEnd = m_srcBlockPos + static_cast<int64_t>(m_blockLength);
  m_nameTableStart = s->GetPos();
  m_nameTableEnd = m_nameTableStart + ntSize;
  if (m_nameTableEnd > m_blockEnd) return DKR_EB_BASIC_NAMETABLEEND;
  return 0;
}

long CEosEntryBlock::ReadChecksummedBody(std::vector<unsigned char>& body) {
  IEosStream* s = m_srcStream;
  if (m_blockEnd <= m_nameTableStart) return DKR_EB_BODY_NONAMETABLE;
  long long fileLength = s->GetLength();
  if (fileLength >= 0 && m_blockEnd > fileLength)
    return DKR_EB_BODY_SHORT;  // checked before allocating
  if (s->SetPos(m_nameTableStart, DK_SEEK_BEGIN) != 0) return DKR_EB_BODY_SEEK;
  size_t size = static_cast<size_t>(m_blockEnd - m_nameTableStart);
  try {
    body.resize(size);
  } catch (...) {
    return DKR_OUTOFMEMORY;
  }
  long long got = 0;
  if (s->GetData(body.data(), static_cast<long long>(size), got) != 0) return DKR_EB_BODY_READ;
  if (got != static_cast<long long>(size)) return DKR_EB_BODY_SHORT;
  unsigned char digest[16];
  DKMD5(body.data(), size, digest);
  if (std::memcmp(digest, m_checksum, 16) != 0) return DKR_EB_BODY_CHECKSUM;
  return 0;
}

long CEosEntryBlock::ReadNameTable(const std::vector<unsigned char>& body) {
  if (!m_pContainer) return DKR_EB_NAMES_NOCONTAINER;
  m_readNames.clear();
  m_readPaths.clear();
  if (m_nameTableSize == 0) return 0;
  std::vector<unsigned char> inflated;
  const unsigned char* table = body.data();
  size_t length = m_nameTableSize;
  if (m_compressFlags & 1) {
    if (!DKZlibInflate(body.data(), m_nameTableSize, inflated, TableInflateLimit(m_nameTableSize)))
      return DKR_EB_NAMES_INFLATE;
    table = inflated.data();
    length = inflated.size();
  }
  if (length < 4) return DKR_EB_NAMES_SHORT;
  int32_t count = static_cast<int32_t>(DKGetLE(table, 4));
  if (count < 0 || static_cast<uint64_t>(count) * 16 >= length) return DKR_EB_NAMES_COUNT;
  std::map<CUnicodeString, uint32_t, CompareWString> byPath;
  // Most records name a path of their own; no more records fit than 19-byte ones (a key, a
  // two-byte name and its NUL), whatever the count says. The room taken before a record is
  // read stops at a large book's table: a deflated table of zeros can claim records by the
  // million, and a longer list grows as its records are read.
  constexpr size_t kReservedPaths = size_t{1} << 14;
  m_readPaths.reserve(std::min({static_cast<size_t>(count), (length - 4) / 19, kReservedPaths}));
  size_t p = 4;
  for (int32_t i = 0; i < count; ++i) {
    size_t start = p + 16;
    if (start >= length) return DKR_EB_NAMES_BADNAME;
    const void* zero = std::memchr(table + start, 0, length - start);
    if (!zero) return DKR_EB_NAMES_BADNAME;
    size_t end = static_cast<const unsigned char*>(zero) - table;
    if (end - start < 2) return DKR_EB_NAMES_BADNAME;
    __ZPRNVALUE key;
    key.lo = DKGetLE(table + p, 8);
    key.hi = DKGetLE(table + p + 8, 8);
    std::string raw(reinterpret_cast<const char*>(table + start), end - start);
    for (char& c : raw)
      if (c == '\\') c = '/';
    p = end + 1;
    wchar_t* wide = nullptr;
    const long chars = UTF8ToWChar(wide, raw.c_str(), static_cast<long>(raw.size()));
    if (chars == DK_UTF8_NOMEMORY) return DKR_OUTOFMEMORY;
    if (chars < 0 || !wide) continue;
    CUnicodeString path(wide);
    delete[] wide;
    if (m_readNames.count(key)) continue;  // a second record of a key is ignored
    auto known = byPath.find(path);
    if (known == byPath.end()) {
      known = byPath.emplace(path, static_cast<uint32_t>(m_readPaths.size())).first;
      m_readPaths.push_back(ReadPath{path, 0, 0});
    }
    ++m_readPaths[known->second].records;
    m_readNames[key] = known->second;
  }
  return 0;
}

long CEosEntryBlock::ReadItemList(const std::vector<unsigned char>& body) {
  if (!m_pContainer) return DKR_EB_ITEMS_NOCONTAINER;
  if (m_blockEnd <= m_nameTableEnd) return 0;
  std::vector<unsigned char> inflated;
  const unsigned char* list = body.data() + m_nameTableSize;
  size_t length = body.size() - m_nameTableSize;
  const int n = m_offsetWidth;
  const size_t recordSize = static_cast<size_t>(n) + 17;
  bool cut = false;
  if (m_compressFlags & 2) {
    // A list holds one item per name record and its end record: inflating further could only
    // give items the block may not have (or bytes after the end record, which are not read).
    size_t limit = TableInflateLimit(length);
    const size_t useful = (static_cast<size_t>(m_readNames.size()) + 2) * recordSize;
    if (useful < limit) limit = useful;
    bool complete = false;
    if (!DKZlibInflatePrefix(list, length, inflated, limit, complete)) return DKR_EB_ITEMS_INFLATE;
    cut = !complete;
    list = inflated.data();
    length = inflated.size();
  }
  std::vector<__ZPR_ENTRYITEM*> items;
  auto fail = [&items](long code) {
    for (__ZPR_ENTRYITEM* it : items) delete it;
    return code;
  };
  for (size_t p = 0; length - p >= recordSize; p += recordSize) {
    const unsigned char* r = list + p;
    int op = r[0] & 0x0F;
    if (op > 4 && op != DK_ITEM_OP_END) return fail(DKR_EB_ITEMS_OPERATION);
    if (op == DK_ITEM_OP_END) {
      cut = false;
      break;
    }
    __ZPR_ENTRYITEM* item = new (std::nothrow) __ZPR_ENTRYITEM;
    if (!item) return fail(DKR_OUTOFMEMORY);
    item->Init();
    item->revisionIndex = m_revisionIndex;
    m_pContainer->SetLinearizeID(item);
    item->opType = static_cast<uint8_t>(op);
    item->skippable = (r[0] >> 4) & 1;
    item->srcDataOffset = item->dstDataOffset = DKGetOffsetField(r + 1, n);
    if (item->srcDataOffset < 0) {
      delete item;
      return fail(DKR_EB_ITEMS_NEGATIVEOFFSET);
    }
    __ZPRNVALUE key;
    key.lo = DKGetLE(r + 1 + n, 8);
    key.hi = DKGetLE(r + 9 + n, 8);
    auto found = m_readNames.find(key);
    if (found == m_readNames.end()) {
      delete item;
      return fail(DKR_EB_ITEMS_UNKNOWNNAME);
    }
    // One name record per item: the writer gives every item of a block a record of its path
    // (two items of one path may name either of the path's two), so a path named by more items
    // than it has records is a list that repeats items the block does not hold.
    ReadPath& named = m_readPaths[found->second];
    if (++named.used > named.records) {
      delete item;
      return fail(DKR_EB_ITEMS_NAMEREUSED);
    }
    item->name = named.path;
    item->enabled = 1;
    items.push_back(item);
  }
  if (cut) return fail(DKR_EB_ITEMS_NAMEREUSED);  // more items than names, at least
  m_items = items;
  const long added = m_pContainer->AddItems(m_items);
  if (added != 0) return DKOrOutOfMemory(added, DKR_EB_ITEMS_ADD);
  return 0;
}

long CEosEntryBlock::ReadBitStream(__ZPR_ENTRYITEM* item) {
  if (!item) return DKR_INVALIDARG;
  if (!DKIsDataOp(item->opType) || item->dataStream) return 0;
  if (item->srcDataOffset <= 0 || !m_srcStream) return DKR_EB_BITS_NOOFFSET;
  if (m_srcBitStreamPos < 0) return DKR_EB_BITS_NOPOSITION;
  IEosStream* s = m_srcStream;
  if (!s->IsOpen()) {
    const long opened = s->Open(DK_OPENMODE_READ);
    if (opened != 0) return DKOrOutOfMemory(opened, DKR_EB_BITS_SEEK);
  }
  if (!m_bitsMagicChecked) {
    // A bit stream must begin with its magic; without it no record of the block is trusted.
    unsigned char magic[4];
    long long got = 0;
    if (s->SetPos(m_srcBitStreamPos, DK_SEEK_BEGIN) != 0 || s->GetData(magic, 4, got) != 0 ||
        got != 4 || std::memcmp(magic, "C.BS", 4) != 0)
      return DKR_ZPR_DATAUNREADABLE;
    m_bitsMagicChecked = true;
  }
  long long at = 0;
  long rc = 0;
  if (!DKAddOffset(m_srcBitStreamPos, item->srcDataOffset, at) || s->SetPos(at, DK_SEEK_BEGIN) != 0)
    return DKR_EB_BITS_SEEK;
  uint8_t check = 0;
  if (ObtainFieldInfo(s, &check, 1, 1) != 0) return DKR_EB_BITS_CHECKBYTE;
  int64_t length = 0;
  if (ReadField(s, length, m_offsetWidth) != 0) return DKR_EB_BITS_LENGTH;
  item->checkByte = check;
  item->ClearCodes();
  for (;;) {
    int ch = -1;
    if (s->GetChar(ch) != 0) return DKR_EB_BITS_CODEREAD;
    if (ch < 0) return DKR_EB_BITS_CODEEND;
    if (ch == 0xFF) break;
    if (item->codeCount >= 8) return DKR_EB_BITS_TOOMANYCODES;
    if (ch == 0) return DKR_EB_BITS_CODEZERO;
    if (!item->AddCode(static_cast<unsigned char>(ch))) return DKR_EB_BITS_CODEADD;
  }
  int64_t start = s->GetPos();
  long long end = 0;
  long long fileLength = s->GetLength();
  if (length < 0 || !DKAddOffset(start, length, end) || (fileLength >= 0 && end > fileLength))
    return DKR_EB_BITS_WINDOW;
  if (m_pContainer && (rc = m_pContainer->ClaimRecord(item, at, end)) != 0) return rc;
  IEosStream* sub = nullptr;
  rc = DKMakeSubRange(s, start, length, sub, DKR_EB_BITS_NOCOPY, DKR_EB_BITS_WINDOW);
  if (rc != 0) return rc;
  item->dataStream.reset(sub);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

long CEosEntryBlock::SaveBegin(IEosStream* stream, bool keepOffsets) {
  if (!stream) return DKR_INVALIDARG;
  if (m_autoSaveMode) return DKR_EB_SAVEBEGIN_AUTOSAVING;
  m_dstStream = stream;
  if (stream->SetPos(0, DK_SEEK_END) != 0) {
    m_dstStream = nullptr;
    return DKR_EB_SAVEBEGIN_SEEKEND;
  }
  m_dstBlockPos = stream->GetPos();
  const long rc = WriteTables(keepOffsets, -1);
  m_writtenNames.clear();
  if (rc != 0) m_dstStream = nullptr;
  return rc;
}

// Both tables are made in memory first, so the whole layout of the block and of the bit
// stream that follows it is known, and checked against the offset width, before a byte is
// written: a save that cannot be read back is refused rather than written.
long CEosEntryBlock::WriteTables(bool keepOffsets, int64_t bitStreamPos) {
  std::vector<unsigned char> rawNames, names, rawItems, items;
  long rc = 0;
  if ((rc = BuildNameTable(rawNames)) != 0) return DKOrOutOfMemory(rc, DKR_ZPR_WRITENAMES);
  long itemsRc = 0;
  {
    // The two tables are independent buffers, each deflated at level 9, the most costly step of
    // a block's save: the name table's runs beside the item list's.
    NameTableStore nameStore(rawNames, (m_compressFlags & 1) != 0, names);
    itemsRc = BuildItemList(keepOffsets, rawItems);
    if (itemsRc == 0)
      itemsRc = StoreTable(rawItems, (m_compressFlags & 2) != 0, items, DKR_EB_WRITEITEMS_DEFLATE);
    rc = nameStore.Finish();
  }
  if (rc != 0) return DKOrOutOfMemory(rc, DKR_ZPR_WRITENAMES);
  if ((rc = itemsRc) != 0) return DKOrOutOfMemory(rc, DKR_ZPR_WRITEITEMS);
  if ((rc = CheckLayout(names.size(), items.size(), bitStreamPos)) != 0) return rc;
  if ((rc = WriteBasicInfo()) != 0) return DKOrOutOfMemory(rc, DKR_ZPR_WRITEBASIC);
  if (m_nameTableStart <= 0 || m_nameTableStart > m_blockEnd) return DKR_ZPR_WRITENAMES;
  if (m_dstStream->WriteData(names.data(), static_cast<long long>(names.size())) != 0)
    return DKR_ZPR_WRITENAMES;
  m_nameTableEnd = m_dstStream->GetPos();
  if (m_dstStream->WriteData(items.data(), static_cast<long long>(items.size())) != 0)
    return DKR_ZPR_WRITEITEMS;
  m_blockEnd = m_dstStream->GetPos();
  std::vector<unsigned char> both;
  try {
    both.reserve(names.size() + items.size());
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  both.insert(both.end(), names.begin(), names.end());
  both.insert(both.end(), items.begin(), items.end());
  DKMD5(both.data(), both.size(), m_checksum);
  return 0;
}

// Every field the save will write: the block's position (linked from the header or the block
// before), its length and name-table size (4 bytes each), the bit stream's position, and each
// record's offset and stored length. bitStreamPos < 0: the bit stream follows the block.
long CEosEntryBlock::CheckLayout(size_t namesSize, size_t itemsSize, int64_t bitStreamPos) const {
  const int n = m_offsetWidth;
  const int64_t basic = 29 + 2LL * n;
  const uint64_t length = static_cast<uint64_t>(basic) + namesSize + itemsSize;
  if (namesSize > 0xFFFFFFFFu || length > 0xFFFFFFFFu) return DKR_ZPR_FIELDWIDTH;
  long long blockEnd = 0, bits = bitStreamPos;
  if (!DKAddOffset(m_dstBlockPos, static_cast<long long>(length), blockEnd)) return DKR_ZPR_FIELDWIDTH;
  if (bits < 0) bits = blockEnd;
  if (!DKFitsOffsetField(m_dstBlockPos, n) || !DKFitsOffsetField(bits, n) ||
      !DKFitsOffsetField(m_nextBlockPos, n))
    return DKR_ZPR_FIELDWIDTH;
  for (const __ZPR_ENTRYITEM* item : m_items) {
    if (!item->enabled || !DKIsDataOp(item->opType)) continue;
    if (!DKFitsOffsetField(item->dstDataOffset, n)) return DKR_ZPR_FIELDWIDTH;
    const long long data = item->dataStream ? item->dataStream->GetLength() : 0;
    if (!DKFitsOffsetField(data, n)) return DKR_ZPR_FIELDWIDTH;
  }
  return 0;
}

long CEosEntryBlock::WriteBasicInfo() {
  IEosStream* s = m_dstStream;
  const int n = m_offsetWidth;
  if (!s || m_dstBlockPos < 0 || !DKIsValidOffsetWidth(n) || (m_compressFlags & ~3))
    return DKR_EB_WRITEBASIC_SETUP;
  if (s->WriteData(reinterpret_cast<const unsigned char*>("C.En"), 4) != 0)
    return DKR_EB_WRITEBASIC_MAGIC;
  if (WriteField(s, 0, 4) != 0) return DKR_EB_WRITEBASIC_LENGTH;
  if (WriteField(s, 0, n) != 0) return DKR_EB_WRITEBASIC_BSPOS;
  if (WriteField(s, m_nextBlockPos, n) != 0) return DKR_EB_WRITEBASIC_NEXT;
  if (s->WriteChar(m_compressFlags) != 0) return DKR_EB_WRITEBASIC_FLAGS;
  if (s->WriteData(m_checksum, 16) != 0) return DKR_EB_WRITEBASIC_CHECKSUM;
  if (WriteField(s, 0, 4) != 0) return DKR_EB_WRITEBASIC_NAMESIZE;
  m_nameTableStart = m_nameTableEnd = m_blockEnd = s->GetPos();
  return 0;
}

long CEosEntryBlock::BuildNameTable(std::vector<unsigned char>& table) {
  if (!m_dstStream) return DKR_INVALIDARG;
  if (!m_pContainer) return DKR_EB_WRITENAMES_NOCONTAINER;
  m_nameCount = 0;
  int32_t count = 0;
  for (const __ZPR_ENTRYITEM* item : m_items) {
    if (!item) return DKR_EB_WRITENAMES_NOITEM;
    if (item->enabled && item->name.IsEmpty()) return DKR_EB_WRITENAMES_NONAME;
    if (item->enabled) ++count;
  }
  m_enabledItemCount = m_nameCount = count;
  table.clear();
  DKPutLE(table, static_cast<uint32_t>(count), 4);
  uint64_t number = 0;
  for (__ZPR_ENTRYITEM* item : m_items) {
    if (!item->enabled) continue;
    __ZPRNVALUE key;
    key.lo = ++number;
    m_writtenNames[item->name] = key;
    DKPutLE(table, key.lo, 8);
    DKPutLE(table, key.hi, 8);
    char* utf8 = nullptr;
    long bytes = WCharToUTF8(utf8, item->name.GetBuffer(), static_cast<long>(item->name.Length()));
    if (bytes == DK_UTF8_NOMEMORY) return DKR_OUTOFMEMORY;
    if (bytes <= 0 || !utf8) {
      delete[] utf8;
      return DKR_EB_WRITENAMES_UTF8;
    }
    table.insert(table.end(), utf8, utf8 + bytes);
    table.push_back(0);
    delete[] utf8;
  }
  return 0;
}

long CEosEntryBlock::BuildItemList(bool keepOffsets, std::vector<unsigned char>& list) {
  const int n = m_offsetWidth;
  if (!m_pContainer || !m_dstStream || m_enabledItemCount < 0) return DKR_EB_WRITEITEMS_SETUP;
  list.clear();
  int64_t running = 4;
  int64_t endOffset = 0;
  for (__ZPR_ENTRYITEM* item : m_items) {
    if (!item->enabled) continue;
    int op = item->opType;
    if (op > 4 && op != DK_ITEM_OP_END) return DKR_EB_WRITEITEMS_OPERATION;
    bool skip = item->skippable && m_version > DK_PACKAGE_VERSION_1_0;
    list.push_back(static_cast<unsigned char>(op | (skip ? 0x10 : 0)));
    if (DKIsDataOp(op)) {
      // The data's length is part of the layout checked before writing.
      if (!item->dataStream) {
        CEosEntryBlock* owner = m_pContainer->BlockOfItem(item);
        const long read = owner ? owner->ReadBitStream(item) : DKR_EB_WRITEITEMS_READDATA;
        if (read != 0) return DKOrOutOfMemory(read, DKR_EB_WRITEITEMS_READDATA);
        if (!item->dataStream) return DKR_EB_WRITEITEMS_NODATA;
      }
      if (!keepOffsets && !m_autoSaveMode) {
        item->dstDataOffset = running;
        long long length = item->dataStream->GetLength();
        if (length < 0) return DKR_EB_WRITEITEMS_NOLENGTH;
        running += length + n + item->codeCount + 2;
      }
      if (skip && endOffset == 0 && m_version == DK_PACKAGE_VERSION_1_1) endOffset = item->dstDataOffset;
    } else {
      item->dstDataOffset = 0;
    }
    DKPutLE(list, static_cast<uint64_t>(item->dstDataOffset), n);
    auto found = m_writtenNames.find(item->name);
    if (found == m_writtenNames.end()) return DKR_EB_WRITEITEMS_NONAME;
    DKPutLE(list, found->second.lo, 8);
    DKPutLE(list, found->second.hi, 8);
  }
  list.push_back(DK_ITEM_OP_END);
  DKPutLE(list, static_cast<uint64_t>(endOffset), n);
  list.insert(list.end(), 16, 0);
  return 0;
}

long CEosEntryBlock::SaveEnd(CEosEntryBlock* source) {
  if (!m_dstStream || m_autoSaveMode) return DKR_EB_SAVEEND_NOSTREAM;
  long rc = WriteBitStream(source);
  if (rc != 0) return DKOrOutOfMemory(rc, DKR_ZPR_WRITEBITS);
  if ((rc = ReWriteBasicInfo()) != 0) return DKOrOutOfMemory(rc, DKR_ZPR_REWRITEBASIC);
  if (source && source->m_nextBlockPos != m_dstBlockPos) {
    const int n = m_offsetWidth;
    if (!DKFitsOffsetField(m_dstBlockPos, n)) return DKR_ZPR_FIELDWIDTH;
    if (m_dstStream->SetPos(source->m_dstBlockPos + 8 + n, DK_SEEK_BEGIN) != 0 ||
        WriteField(m_dstStream, m_dstBlockPos, n) != 0)
      return DKR_ZPR_WRITELINK;
    source->m_nextBlockPos = m_dstBlockPos;
  }
  return 0;
}

long CEosEntryBlock::WriteBitStream(CEosEntryBlock* source) {
  IEosStream* s = m_dstStream;
  const int n = m_offsetWidth;
  if (!s) return DKR_EB_WRITEBITS_NOSTREAM;
  if (source) {
    if (source->m_dstBitStreamPos < 0) return DKR_EB_WRITEBITS_SOURCEPOS;
    m_dstBitStreamPos = source->m_dstBitStreamPos;
  } else {
    if (s->SetPos(0, DK_SEEK_END) != 0) return DKR_EB_WRITEBITS_SEEKEND;
    m_dstBitStreamPos = s->GetPos();
    if (m_dstBitStreamPos < 0) return DKR_EB_WRITEBITS_POSITION;
    if (s->WriteData(reinterpret_cast<const unsigned char*>("C.BS"), 4) != 0)
      return DKR_EB_WRITEBITS_MAGIC;
  }
  static const std::vector<unsigned char> kFill(4096, 0xFF);
  for (__ZPR_ENTRYITEM* item : m_items) {
    if (!item) return DKR_EB_WRITEBITS_NOITEM;
    if (!item->enabled || !DKIsDataOp(item->opType)) continue;
    if (s->SetPos(0, DK_SEEK_END) != 0) return DKR_EB_WRITEBITS_ITEMSEEKEND;
    if (item->dstDataOffset <= 0) return DKR_EB_WRITEBITS_NOOFFSET;
    int64_t target = m_dstBitStreamPos + item->dstDataOffset;
    int64_t end = s->GetPos();
    while (end < target) {
      long long piece = target - end < 4096 ? target - end : 4096;
      if (s->WriteData(kFill.data(), piece) != 0) return DKR_EB_WRITEBITS_FILL;
      end += piece;
    }
    if (s->SetPos(target, DK_SEEK_BEGIN) != 0) return DKR_EB_WRITEBITS_FILL;
    if (!item->dataStream) {
      CEosEntryBlock* owner = m_pContainer ? m_pContainer->BlockOfItem(item) : nullptr;
      const long read = owner ? owner->ReadBitStream(item) : DKR_EB_WRITEBITS_NODATA;
      if (read != 0 || !item->dataStream) return DKOrOutOfMemory(read, DKR_EB_WRITEBITS_NODATA);
    }
    if (s->WriteChar(0) != 0) return DKR_EB_WRITEBITS_CHECKBYTE;
    if (WriteField(s, 0, n) != 0) return DKR_EB_WRITEBITS_LENGTH;
    if (item->codeCount > 8) return DKR_EB_WRITEBITS_TOOMANYCODES;
    for (uint32_t i = 0; i < item->codeCount; ++i) {
      if (item->decorationCodes[i] == 0xFF) break;
      if (s->WriteChar(item->decorationCodes[i]) != 0) return DKR_EB_WRITEBITS_CODE;
    }
    if (s->WriteChar(0xFF) != 0) return DKR_EB_WRITEBITS_CODEEND;
    IEosStream* data = item->dataStream.get();
    long rc = data->Open(DK_OPENMODE_READ);
    if (rc != 0) return DKOrOutOfMemory(rc, DKR_EB_WRITEBITS_NODATA);
    unsigned char check = 0;
    int64_t dataStart = s->GetPos();
    rc = IEosStream::CopyStreamData(s, data, &check, DK_SEEK_CURRENT, DK_SEEK_BEGIN, 0, 0);
    long long length = data->GetLength();
    data->Close();
    if (rc != 0) return DKOrOutOfMemory(rc, DKR_EB_WRITEBITS_COPY);
    int64_t recordEnd = s->GetPos();
    if (recordEnd - dataStart != length) return DKR_EB_WRITEBITS_COPY;
    item->checkByte = check;
    if (s->SetPos(target, DK_SEEK_BEGIN) != 0) return DKR_EB_WRITEBITS_SEEKBACK;
    if (s->WriteChar(check) != 0) return DKR_EB_WRITEBITS_PATCHCHECK;
    if (WriteField(s, length, n) != 0) return DKR_EB_WRITEBITS_PATCHLENGTH;
    if (s->SetPos(recordEnd, DK_SEEK_BEGIN) != 0) return DKR_EB_WRITEBITS_SEEKEND2;
  }
  return 0;
}

long CEosEntryBlock::ReWriteBasicInfo() {
  IEosStream* s = m_dstStream;
  const int n = m_offsetWidth;
  if (!s || m_dstBitStreamPos < 0 || m_dstBlockPos < 0) return DKR_EB_REWRITE_SETUP;
  if (s->SetPos(m_dstBlockPos + 4, DK_SEEK_BEGIN) != 0) return DKR_EB_REWRITE_SEEK;
  int64_t length = m_blockEnd - m_dstBlockPos;
  if (length <= 0 || length > 0xFFFFFFFFLL) return DKR_EB_REWRITE_LENGTH;
  if (WriteField(s, length, 4) != 0) return DKR_EB_REWRITE_WRITELENGTH;
  if (WriteField(s, m_dstBitStreamPos, n) != 0) return DKR_EB_REWRITE_BSPOS;
  if (s->SetPos(n + 1, DK_SEEK_CURRENT) != 0) return DKR_EB_REWRITE_SKIP;
  if (s->WriteData(m_checksum, 16) != 0) return DKR_EB_REWRITE_CHECKSUM;
  int64_t ntSize = m_nameTableEnd - m_nameTableStart;
  if (ntSize <= 0) return DKR_EB_REWRITE_NAMESIZE;
  if (WriteField(s, ntSize, 4) != 0) return DKR_EB_REWRITE_WRITENAMESIZE;
  if (s->SetPos(m_blockEnd, DK_SEEK_BEGIN) != 0) return DKR_EB_REWRITE_SEEKEND;
  m_blockLength = static_cast<uint32_t>(length);
  m_nameTableSize = static_cast<uint32_t>(ntSize);
  return 0;
}

long CEosEntryBlock::AutoSaveBegin(IEosStream* stream) {
  if (!stream) return DKR_INVALIDARG;
  if (m_autoSaveMode) return 0;
  m_dstStream = stream;
  if (stream->SetPos(0, DK_SEEK_END) != 0) return DKR_EB_AUTOBEGIN_SEEKEND;
  m_dstBitStreamPos = stream->GetPos();
  m_dstBlockPos = m_dstBitStreamPos + 4;
  if (stream->WriteData(reinterpret_cast<const unsigned char*>("C.BS"), 4) != 0)
    return DKR_EB_AUTOBEGIN_MAGIC;
  m_enabledItemCount = 0;
  m_autoSaveMode = true;
  return 0;
}

long CEosEntryBlock::AutoSaveEnd() {
  if (!m_autoSaveMode) return 0;
  IEosStream* s = m_dstStream;
  if (!s || m_dstBitStreamPos < 0 || m_dstBitStreamPos > m_dstBlockPos)
    return DKR_EB_AUTOEND_POSITIONS;
  if (s->SetPos(0, DK_SEEK_END) != 0) return DKR_EB_AUTOEND_SEEKEND;
  m_dstBlockPos = s->GetPos();
  long rc = WriteTables(true, m_dstBitStreamPos);
  if (rc == 0 && (rc = ReWriteBasicInfo()) != 0) rc = DKOrOutOfMemory(rc, DKR_ZPR_REWRITEBASIC);
  if (rc == 0 && s->Flush() != 0) rc = DKR_ZPR_REWRITEBASIC;
  m_writtenNames.clear();
  if (rc == 0) {
    // Written where it will be read: the block now counts as saved.
    m_autoSaveMode = false;
    m_srcStream = m_dstStream;
    m_srcBlockPos = m_dstBlockPos;
    m_srcBitStreamPos = m_dstBitStreamPos;
  }
  return rc;
}

long CEosEntryBlock::AddFile(const CUnicodeString& name, __ZPR_ENTRYITEM*& out,
                             std::deque<__ZPR_DECORATEDSTREAM>& temps, IEosStream* source,
                             const __DKDECORATIONINFO* codes, int codeCount, int op, bool coded) {
  out = nullptr;
  if (!m_pContainer || !source) return DKR_INVALIDARG;
  if (op > 4 && op != DK_ITEM_OP_END) return DKR_EB_ADD_OPERATION;
  if (!m_autoSaveMode && (temps.empty() || !temps.front().baseStream))
    return DKR_EB_ADD_NOTEMPORARY;
  std::unique_ptr<__ZPR_ENTRYITEM> item(new (std::nothrow) __ZPR_ENTRYITEM);
  if (!item) return DKR_OUTOFMEMORY;
  item->Init();
  item->opType = static_cast<uint8_t>(op);
  // Codes up to the first end mark; only the two codings we can apply.
  __DKDECORATIONINFO steps[9];
  int stepCount = 0;
  for (int i = 0; i < codeCount && codes; ++i) {
    unsigned c = codes[i].code;
    if (c == DK_DECORATION_END) break;
    if (c != DK_DECORATION_SXC && c != DK_DECORATION_ZLIB) return DKR_EB_ADD_BADSTEP;
    if (stepCount >= 7) return DKR_EB_ADD_TOOMANYSTEPS;
    steps[stepCount++].code = c;
    item->AddCode(static_cast<unsigned char>(c));
  }
  steps[stepCount].code = DK_DECORATION_END;
  long long sourceLength = source->GetLength();
  bool inMemory = sourceLength >= 0 && sourceLength < kInMemoryLimit;
  __ZPR_DECORATEDSTREAM record;
  long rc = m_pContainer->CreateDecoratedStreamStruct(record, coded ? steps + stepCount : steps,
                                                      coded ? 1 : stepCount + 1, inMemory);
  if (rc != 0) return DKSiteCode(rc, DKR_EB_ADD_STORE);
  auto dropRecord = [&record]() {
    if (record.stream) record.stream->Destroy();
    record.Clear();
  };
  if ((rc = record.stream->Open(DK_OPENMODE_WRITE)) != 0) {
    dropRecord();
    return DKSiteCode(rc, DKR_EB_ADD_STACK);
  }
  if ((rc = IEosStream::CopyStreamData(record.stream, source, nullptr, DK_SEEK_BEGIN, DK_SEEK_BEGIN,
                                       0, 0)) != 0) {
    dropRecord();
    return DKSiteCode(rc, DKR_EB_ADD_OPENSTACK);
  }
  // Closing the outer stream finishes every coding layer into the base.
  if ((rc = record.stream->Close()) != 0) {
    dropRecord();
    return DKSiteCode(rc, DKR_EB_ADD_COPY);
  }
  if (!coded && stepCount > 0 && steps[stepCount - 1].code == DK_DECORATION_ZLIB) {
    // The zip writer leaves nothing for an empty input; store the zlib stream of nothing so
    // that the data is a complete zlib stream for every reader.
    if (record.baseStream->Open(DK_OPENMODE_READWRITE) == 0) {
      if (record.baseStream->GetLength() == 0) {
        std::vector<unsigned char> empty;
        if (DKZlibDeflate(nullptr, 0, empty))
          record.baseStream->WriteData(empty.data(), static_cast<long long>(empty.size()));
      }
      record.baseStream->Close();
    }
  }
  if ((rc = record.baseStream->Open(DK_OPENMODE_READ)) != 0) {
    dropRecord();
    return DKSiteCode(rc, DKR_EB_ADD_CLOSESTACK);
  }
  item->revisionIndex = m_revisionIndex;
  m_pContainer->SetLinearizeID(item.get());
  item->enabled = 1;
  item->name = name;
  item->checkByte = 0;
  rc = StoreData(item.get(), record, temps, inMemory);
  if (rc != 0) {
    dropRecord();
    return rc;
  }
  m_items.push_back(item.get());
  out = item.release();
  return 0;
}

// Puts a coded record's stored bytes where the item will read them from; the record is
// released here unless a temporary file of its own is kept in temps.
long CEosEntryBlock::StoreData(__ZPR_ENTRYITEM* item, __ZPR_DECORATEDSTREAM& record,
                               std::deque<__ZPR_DECORATEDSTREAM>& temps, bool inMemory) {
  IEosStream* base = record.baseStream;
  long long length = base->GetLength();
  if (length < 0) return DKR_EB_STORE_NOLENGTH;
  IEosStream* data = nullptr;
  long rc = 0;
  if (m_autoSaveMode) {
    IEosStream* s = m_dstStream;
    const int n = m_offsetWidth;
    if (!s || m_dstBlockPos < m_dstBitStreamPos) return DKR_EB_STORE_SETUP;
    // The record goes into the package at once and the block after it: its offset, its
    // length and the place where the block will start must all fit the width.
    const int64_t offset = m_dstBlockPos - m_dstBitStreamPos;
    long long recordEnd = 0;
    if (!DKFitsOffsetField(offset, n) || !DKFitsOffsetField(length, n) ||
        !DKAddOffset(m_dstBlockPos, 2LL + n + item->codeCount + length, recordEnd) ||
        !DKFitsOffsetField(recordEnd, n))
      return DKR_ZPR_FIELDWIDTH;
    item->dstDataOffset = item->srcDataOffset = offset;
    if (s->SetPos(m_dstBlockPos, DK_SEEK_BEGIN) != 0) return DKR_EB_STORE_SEEK;
    if (s->WriteChar(0) != 0) return DKR_EB_STORE_CHECKBYTE;
    if (WriteField(s, 0, n) != 0) return DKR_EB_STORE_LENGTH;
    for (uint32_t i = 0; i < item->codeCount; ++i)
      if (s->WriteChar(item->decorationCodes[i]) != 0) return DKR_EB_STORE_CODE;
    if (s->WriteChar(0xFF) != 0) return DKR_EB_STORE_CODEEND;
    int64_t dataStart = s->GetPos();
    unsigned char check = 0;
    if (IEosStream::CopyStreamData(s, base, &check, DK_SEEK_CURRENT, DK_SEEK_BEGIN, 0, 0) != 0)
      return DKR_EB_STORE_COPY;
    int64_t dataEnd = s->GetPos();
    if (dataEnd - dataStart != length) return DKR_EB_STORE_COUNT;
    if (s->SetPos(m_dstBlockPos, DK_SEEK_BEGIN) != 0) return DKR_EB_STORE_SEEKBACK;
    if (s->WriteChar(check) != 0) return DKR_EB_STORE_PATCHCHECK;
    if (WriteField(s, length, n) != 0) return DKR_EB_STORE_PATCHLENGTH;
    if (s->Flush() != 0) return DKR_EB_STORE_FLUSH;
    if (s->SetPos(dataEnd, DK_SEEK_BEGIN) != 0) return DKR_EB_STORE_FLUSH;
    item->checkByte = check;
    m_dstBlockPos = dataEnd;
    if (s->GetStreamType() == DK_STREAM_DYNAMICMEMORY)
      rc = DKMakeSubRange(base, 0, length, data, DKR_EB_STORE_NOCOPY,
                          DKR_EB_STORE_WINDOW);  // not a copy of the package
    else
      rc = DKMakeSubRange(s, dataStart, length, data, DKR_EB_STORE_NOCOPY, DKR_EB_STORE_WINDOW);
    base->Close();
    if (rc != 0) return rc;
    record.stream->Destroy();
    record.Clear();
  } else if (!inMemory || !m_pContainer->HasTempFolder()) {
    // Its own storage: a temporary file kept in the list, or (without a temporary folder) the
    // memory it was coded into.
    if (base->Close() != 0) return DKR_EB_STORE_CLOSE;
    unsigned char check = 0;
    if (base->Open(DK_OPENMODE_READ) == 0) {
      std::vector<unsigned char> buf(65536);
      long long got = 0;
      while (base->GetData(buf.data(), 65536, got) == 0 && got > 0)
        for (long long i = 0; i < got; ++i) check ^= buf[i];
      base->Close();
    }
    item->checkByte = check;
    rc = DKMakeSubRange(base, 0, length, data, DKR_EB_STORE_NOCOPY, DKR_EB_STORE_WINDOW);
    if (rc != 0) return rc;
    if (record.filePath.IsEmpty()) {
      record.stream->Destroy();  // the item holds a copy of the memory
      record.Clear();
    } else {
      temps.push_back(record);
      record.Clear();
    }
  } else {
    IEosStream* shared = temps.front().baseStream;
    if (shared->SetPos(0, DK_SEEK_END) != 0) return DKR_EB_STORE_SHAREDSEEK;
    int64_t start = shared->GetPos();
    unsigned char check = 0;
    if ((rc = IEosStream::CopyStreamData(shared, base, &check, DK_SEEK_END, DK_SEEK_BEGIN, 0, 0)) != 0)
      return DKOrOutOfMemory(rc, DKR_EB_STORE_SHAREDCOPY);
    if (shared->Flush() != 0) return DKR_EB_STORE_SHAREDCOPY;
    item->checkByte = check;
    base->Close();
    rc = DKMakeSubRange(shared, start, length, data, DKR_EB_STORE_NOCOPY, DKR_EB_STORE_WINDOW);
    if (rc != 0) return rc;
    record.stream->Destroy();
    record.Clear();
  }
  item->dataStream.reset(data);
  return 0;
}

long CEosEntryBlock::DeleteFile(const CUnicodeString& name, __ZPR_ENTRYITEM*& out) {
  out = nullptr;
  if (!m_pContainer) return DKR_INVALIDARG;
  __ZPR_ENTRYITEM* item = new (std::nothrow) __ZPR_ENTRYITEM;
  if (!item) return DKR_OUTOFMEMORY;
  item->Init();
  item->opType = DK_ITEM_OP_DELETE;
  item->name = name;
  item->revisionIndex = m_revisionIndex;
  m_pContainer->SetLinearizeID(item);
  item->enabled = 1;
  m_items.push_back(item);
  out = item;
  return 0;
}

long CEosEntryBlock::ModifyNextField(int64_t position) {
  if (position < 0) return DKR_ZPR_WRITELINK;
  if (!m_dstStream || m_dstBlockPos < 0) return DKR_EB_NEXTFIELD_NOSTREAM;
  if (!DKFitsOffsetField(position, m_offsetWidth)) return DKR_ZPR_FIELDWIDTH;
  if (m_dstStream->SetPos(m_dstBlockPos + 8 + m_offsetWidth, DK_SEEK_BEGIN) != 0 ||
      WriteField(m_dstStream, position, m_offsetWidth) != 0)
    return DKR_ZPR_WRITELINK;
  m_nextBlockPos = position;
  return 0;
}

long CEosEntryBlock::ModifyDstBSOffset(int64_t position) {
  if (position < 0) return DKR_ZPR_WRITEBSOFFSET;
  if (!m_dstStream || m_dstBlockPos < 0) return DKR_EB_BSOFFSET_NOSTREAM;
  if (!DKFitsOffsetField(position, m_offsetWidth)) return DKR_ZPR_FIELDWIDTH;
  if (m_dstStream->SetPos(m_dstBlockPos + 8, DK_SEEK_BEGIN) != 0 ||
      WriteField(m_dstStream, position, m_offsetWidth) != 0)
    return DKR_ZPR_WRITEBSOFFSET;
  m_dstBitStreamPos = position;
  return 0;
}

void CEosEntryBlock::SwitchDstSrc(IEosStream* stream, int64_t blockPos, int64_t bitStreamPos) {
  // Records are read from new places now: what was claimed where is the past.
  if (m_pContainer) m_pContainer->ForgetRecordClaims();
  if (stream) m_dstStream = stream;
  if (blockPos >= 0) m_dstBlockPos = blockPos;
  if (bitStreamPos >= 0) m_dstBitStreamPos = bitStreamPos;
  if (m_dstStream) m_srcStream = m_dstStream;
  m_bitsMagicChecked = false;
  m_srcBitStreamPos = m_dstBitStreamPos;
  m_srcBlockPos = m_dstBlockPos;
  for (__ZPR_ENTRYITEM* item : m_items) {
    if (!item->enabled) continue;
    item->srcDataOffset = item->dstDataOffset;
    item->dataStream.reset();
  }
}
