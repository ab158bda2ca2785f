// CEosEntryBlock: one revision of a package in memory: reads a "C.En" block (MD5 checked,
// name table and item list inflated, every item's path resolved), gives data items streams
// over their stored bytes, and writes a new block with its "C.BS" bit stream.
#pragma once
#include "engine/storage/CEosZPRNode.h"

#include <deque>
#include <map>
#include <vector>

class CEosZPRContainer;

class CEosEntryBlock {
 public:
  CEosEntryBlock(CEosZPRContainer* container, uint32_t revisionIndex, unsigned version,
                 DK_BITPARAM offsetWidth, DK_ENTY_NAME_TABLE_TYPE nameTableType, uint8_t flags);
  virtual ~CEosEntryBlock();
  CEosEntryBlock(const CEosEntryBlock&) = delete;
  CEosEntryBlock& operator=(const CEosEntryBlock&) = delete;

  void Clear();
  /// The block takes ownership of the items.
  void AddItems(const std::vector<__ZPR_ENTRYITEM*>& items);
  long SetEntryCompress(unsigned flags);
  bool IsBlankEntry() const;
  bool IsNotSaved() const;

  /// The byte ranges [start, end) of the blocks of a chain read so far, by start.
  typedef std::map<int64_t, int64_t> BlockRanges;
  /// Reads the block at position: DKR_INVALIDARG, DKR_ZPR_BLOCKSETUP, or the failing step's code,
  /// DKR_ZPR_BASICINFO to DKR_ZPR_ITEMLIST (the block is then empty); DKR_ZPR_CHAINBROKEN when
  /// readBefore is given and the block overlaps one of its ranges (the block's own range is
  /// added on success). On success the items have been handed to the container.
  long Read(IEosStream* stream, int64_t position, BlockRanges* readBefore = nullptr);
  /// Gives a data item of this block its data stream; DKR_EB_BITS_NOOFFSET to DKR_EB_BITS_WINDOW
  /// for a record the file does not hold.
  long ReadBitStream(__ZPR_ENTRYITEM* item);

  long SaveBegin(IEosStream* stream, bool keepOffsets);
  long SaveEnd(CEosEntryBlock* source);
  long AutoSaveBegin(IEosStream* stream);
  long AutoSaveEnd();
  /// Makes a data item from source coded by the codes (up to the first 0xFF) and stores its
  /// data (in auto-save mode straight into the package; otherwise in temporary storage whose
  /// shared file is temps.front()). coded: source already holds what the codes make of the
  /// data; the codes are recorded, not applied.
  long AddFile(const CUnicodeString& name, __ZPR_ENTRYITEM*& out,
               std::deque<__ZPR_DECORATEDSTREAM>& temps, IEosStream* source,
               const __DKDECORATIONINFO* codes, int codeCount, int op, bool coded = false);
  long DeleteFile(const CUnicodeString& name, __ZPR_ENTRYITEM*& out);
  long ModifyNextField(int64_t position);
  long ModifyDstBSOffset(int64_t position);
  /// After a save the written stream becomes the read source; items drop their data streams.
  void SwitchDstSrc(IEosStream* stream, int64_t blockPos, int64_t bitStreamPos);

  const std::vector<__ZPR_ENTRYITEM*>& Items() const { return m_items; }
  uint32_t RevisionIndex() const { return m_revisionIndex; }
  int64_t SrcBlockPos() const { return m_srcBlockPos; }
  int64_t SrcBitStreamPos() const { return m_srcBitStreamPos; }
  int64_t DstBlockPos() const { return m_dstBlockPos; }
  int64_t DstBitStreamPos() const { return m_dstBitStreamPos; }
  int64_t NextBlockPos() const { return m_nextBlockPos; }
  IEosStream* SrcStream() const { return m_srcStream; }

  static constexpr long long kInMemoryLimit = 52428800;  // 50 MiB: larger data gets its own file

 private:
  static bool Overlaps(const BlockRanges& ranges, int64_t start, int64_t end);
  long ReadBasicInfo();
  long ReadChecksummedBody(std::vector<unsigned char>& body);
  long ReadNameTable(const std::vector<unsigned char>& body);
  long ReadItemList(const std::vector<unsigned char>& body);
  long WriteTables(bool keepOffsets, int64_t bitStreamPos);
  long CheckLayout(size_t namesSize, size_t itemsSize, int64_t bitStreamPos) const;
  long WriteBasicInfo();
  // The tables as written before any deflate; WriteTables stores them.
  long BuildNameTable(std::vector<unsigned char>& table);
  long BuildItemList(bool keepOffsets, std::vector<unsigned char>& list);
  long WriteBitStream(CEosEntryBlock* source);
  long ReWriteBasicInfo();
  long StoreData(__ZPR_ENTRYITEM* item, __ZPR_DECORATEDSTREAM& record,
                 std::deque<__ZPR_DECORATEDSTREAM>& temps, bool inMemory);

  uint32_t m_revisionIndex;
  CEosZPRContainer* m_pContainer;
  unsigned m_version;
  int m_offsetWidth;
  [[maybe_unused]] DK_ENTY_NAME_TABLE_TYPE m_nameTableType;  // kept with the block; the package header stores it
  uint8_t m_compressFlags;
  bool m_autoSaveMode = false;
  bool m_bitsMagicChecked = false;
  std::vector<__ZPR_ENTRYITEM*> m_items;
  IEosStream* m_srcStream = nullptr;
  int64_t m_srcBlockPos = 0;
  int64_t m_srcBitStreamPos = 0;
  IEosStream* m_dstStream = nullptr;
  int64_t m_dstBitStreamPos = 0;
  int64_t m_dstBlockPos = 0;
  uint32_t m_blockLength = 0;
  uint32_t m_nameTableSize = 0;
  int64_t m_nextBlockPos = 0;
  int64_t m_blockEnd = 0;
  int64_t m_nameTableStart = 0;
  int64_t m_nameTableEnd = 0;
  int32_t m_enabledItemCount = -1;
  int32_t m_nameCount = 0;
  // The names of the block being read: each key's path, and per path how many name records
  // it has and how many items have named it so far.
  struct ReadPath {
    CUnicodeString path;
    uint32_t records = 0;
    uint32_t used = 0;
  };
  std::map<__ZPRNVALUE, uint32_t> m_readNames;  // key -> index into m_readPaths
  std::vector<ReadPath> m_readPaths;
  std::map<CUnicodeString, __ZPRNVALUE, CompareWString> m_writtenNames;
  unsigned char m_checksum[16] = {0};
};
