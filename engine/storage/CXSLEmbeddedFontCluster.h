// CXSLEmbeddedFontCluster: reader and writer of the embedded font cluster ("!EFC"): blocks of
// subset TrueType data, code-to-glyph maps, and fonts that pair one block with one map.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

class IEosStream;

struct DK_EFCGLYPHPAIR {
  uint32_t code = 0;
  uint32_t glyph = 0;
};
struct DK_EFCFONTDATA {
  const unsigned char* data = nullptr;
  uint32_t length = 0;
};
struct DK_EFCCMAP {
  const DK_EFCGLYPHPAIR* pairs = nullptr;
  uint32_t count = 0;
  uint32_t kind = 0;   // 0 or 1, carried unchanged
  uint32_t width = 4;  // glyph index bytes written: 2 or 4
};
/// Pointers into the cluster, valid until it is reset, loaded again or destroyed.
struct DK_EFCFONT {
  const unsigned char* data = nullptr;
  uint32_t length = 0;
  const DK_EFCGLYPHPAIR* pairs = nullptr;
  uint32_t pairCount = 0;
};

class CXSLEmbeddedFontCluster {
 public:
  CXSLEmbeddedFontCluster() = default;
  virtual ~CXSLEmbeddedFontCluster() = default;

  void Reset();
  /// A damaged header or index fails with a DKR_EFC_ code; a damaged block or map only makes its
  /// fonts unusable, and so does a map lying in one read before (its pairs would be kept again).
  /// What is kept is one copy of the file and the pairs of maps apart: DKR_OUTOFMEMORY when even
  /// that cannot be had. The stream is closed at the end.
  long Load(IEosStream* stream);
  /// Writes from the stream's start; the font count is the number of records written.
  long Save(IEosStream* stream);
  /// n from 1: DKR_INVALIDARG out of range, DKR_EFC_FONT_UNUSABLE unusable.
  long GetFont(uint32_t n, DK_EFCFONT& out) const;
  long AddFontData(const DK_EFCFONTDATA& block, uint32_t& index);
  long AddCMap(const DK_EFCCMAP& map, uint32_t& index);
  /// out = the new font's number (from 1); DKR_INVALIDARG when an index is out of range.
  long AddFont(uint32_t blockIndex, uint32_t mapIndex, uint32_t& number);
  uint32_t GetFontCount() const { return static_cast<uint32_t>(m_fonts.size()); }
  uint8_t flagA = 0;
  uint8_t flagB = 0;

 private:
  struct Map {
    std::vector<DK_EFCGLYPHPAIR> pairs;
    uint8_t kind = 0;
    uint8_t width = 4;
  };
  // A block read is where it lies in the file's one copy; a block added is its own copy.
  struct Block {
    uint32_t offset = 0;
    uint32_t size = 0;
    bool inFile = false;
    std::vector<unsigned char> own;
  };
  struct Font {
    uint32_t block = 0;
    uint32_t map = 0;
    bool usable = true;
  };
  long LoadFrom(IEosStream* stream);
  long ReadBlock(uint32_t pos, uint32_t size, uint32_t& index);
  long ReadMap(uint32_t pos, uint32_t& index);
  const unsigned char* BlockData(const Block& b) const {
    return b.inFile ? m_file.data() + b.offset : b.own.data();
  }

  uint32_t m_version = 1;
  std::vector<unsigned char> m_file;  // the cluster's bytes as loaded
  std::vector<Block> m_blocks;
  std::vector<Map> m_maps;
  std::vector<Font> m_fonts;
  // While loading: the blocks and maps read, by file position, and the byte ranges of the maps.
  std::map<uint32_t, uint32_t> m_blockAt, m_mapAt;
  std::map<uint64_t, uint64_t> m_mapRanges;
};
