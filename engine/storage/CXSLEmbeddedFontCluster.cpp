// Embedded font cluster. Reading takes the file whole, once, and checks every position and size
// against it; blocks stay where they lie in that copy (however many overlap), maps named by
// several index records are read once, and a map lying in another is not read at all, so what
// is kept is bounded by the file.
#include "engine/storage/CXSLEmbeddedFontCluster.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "engine/base/IEosStream.h"
#include "engine/storage/DKStorageResult.h"
#include "engine/storage/DKZPRUtil.h"

namespace {
// Checks no length itself, so LoadFrom and ReadMap compare the position with the file length
// before each call.
uint32_t U32(const unsigned char* p) { return static_cast<uint32_t>(DKGetLE(p, 4)); }
// Turns a failed write into the caller's site code, so Save can chain fields with || and stop at
// the first failure with the code of that very field.
long Put(IEosStream* s, uint64_t v, int width, long site) {
  std::vector<unsigned char> b;
  DKPutLE(b, v, width);
  return s->WriteData(b.data(), width) == 0 ? 0 : site;
}
}  // namespace

void CXSLEmbeddedFontCluster::Reset() {
  m_version = 1;
  flagA = flagB = 0;
  m_file.clear();
  // clear() alone keeps the capacity, so this asks for the memory of the file copy to be given
  // back as well.
  m_file.shrink_to_fit();
  m_blocks.clear();
  m_maps.clear();
  m_fonts.clear();
  m_blockAt.clear();
  m_mapAt.clear();
  m_mapRanges.clear();
}

// The old content goes before the stream is looked at, so a null stream also leaves the cluster
// empty. LoadFrom may throw while its containers grow; the exception ends here as a result code.
long CXSLEmbeddedFontCluster::Load(IEosStream* stream) {
  Reset();
  if (!stream) return DKR_INVALIDARG;
  long rc;
  try {
    rc = LoadFrom(stream);
  } catch (const std::bad_alloc&) {
    rc = DKR_OUTOFMEMORY;
  }
  // These tables only serve lookups within one load, so they are dropped on success, on failure
  // and after a caught exception alike.
  m_blockAt.clear();
  m_mapAt.clear();
  m_mapRanges.clear();
  return rc;
}

// The file is read whole once; every position and size of the index is then checked against
// it, and blocks are kept as places in it.
long CXSLEmbeddedFontCluster::LoadFrom(IEosStream* stream) {
  if (stream->Open(DK_OPENMODE_READ) != 0)
    return stream->AllowDirectSeek() ? DKR_EFC_LOAD_REOPEN : DKR_EFC_LOAD_OPEN;
  // Declared once the open has succeeded, so the stream is closed on every later return and also
  // when bad_alloc passes through.
  struct Closer {
    IEosStream* s;
    ~Closer() { s->Close(); }
  } closer{stream};
  {
    const long long length = stream->GetLength();
    // The reported length only sizes the reservation. What counts as the file is what the loop
    // below gets until GetData delivers nothing more.
    if (length > 0) m_file.reserve(static_cast<size_t>(length));
    unsigned char piece[65536];
    long long got = 0;
    for (;;) {
      if (stream->GetData(piece, sizeof piece, got) != 0) return DKR_EFC_LOAD_MAGICREAD;
      if (got <= 0) break;
      m_file.insert(m_file.end(), piece, piece + got);
    }
  }
  const unsigned char* f = m_file.data();
  const uint64_t fileLength = m_file.size();
  // The header takes 14 bytes: magic 4, version 4, two flags of 1 each, index position 4. A
  // shorter file fails with the code of the first field it cuts: 9 bytes hold flagA but not flagB,
  // hence DKR_EFC_LOAD_FLAGBREAD.
  if (fileLength < 4) return DKR_EFC_LOAD_MAGICREAD;
  if (fileLength < 8) return DKR_EFC_LOAD_VERSIONREAD;
  if (fileLength < 9) return DKR_EFC_LOAD_FLAGAREAD;
  if (fileLength < 10) return DKR_EFC_LOAD_FLAGBREAD;
  if (fileLength < 14) return DKR_EFC_LOAD_INDEXREAD;
  const uint32_t version = U32(f + 4), index = U32(f + 10);
  flagA = f[8];
  flagB = f[9];
  if (std::memcmp(f, "!EFC", 4) != 0) return DKR_EFC_LOAD_MAGIC;
  if (version != 1) return DKR_EFC_LOAD_VERSION;
  if (flagA > 1) return DKR_EFC_LOAD_FLAGA;
  if (flagB > 1) return DKR_EFC_LOAD_FLAGB;
  m_version = version;
  if (index > fileLength) return DKR_EFC_LOAD_INDEXSEEK;
  if (index + 4ull > fileLength) return DKR_EFC_LOAD_COUNT;
  const uint32_t count = U32(f + index);
  if (count == 0) return 0;
  // Each record takes 12 bytes after the 4-byte count: an index at 14 with 2 records needs 14 + 4
  // + 24 = 42 bytes. Tested before the reserve below, so a false count cannot ask for more fonts
  // than the file has room for.
  if (index + 4 + 12ull * count > fileLength) return DKR_EFC_LOAD_MAPPOS;
  m_fonts.reserve(count);
  // With both flags set no block or map is read: the fonts are counted but stay unusable, and Save
  // refuses such a cluster.
  const bool both = flagA == 1 && flagB == 1;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* record = f + index + 4 + 12ull * i;
    const uint32_t mapPos = U32(record), blockPos = U32(record + 4), blockSize = U32(record + 8);
    bool haveBlock = false, haveMap = false;
    uint32_t bi = 0, mi = 0;
    if (!both) {
      // Only successful reads are entered by position. After a failed one, a later record with the
      // same position and another size gets its own try.
      auto b = m_blockAt.find(blockPos);
      if (b != m_blockAt.end()) {
        bi = b->second;
        haveBlock = true;
      } else if (ReadBlock(blockPos, blockSize, bi) == 0) {
        m_blockAt[blockPos] = bi;
        haveBlock = true;
      }
      auto m = m_mapAt.find(mapPos);
      if (m != m_mapAt.end()) {
        mi = m->second;
        haveMap = true;
      } else if (ReadMap(mapPos, mi) == 0) {
        m_mapAt[mapPos] = mi;
        haveMap = true;
      }
    }
    // A font is appended even when its block or map failed, so that font numbers follow the index
    // records: the third record is font 3 whatever became of the second.
    Font font;
    font.block = bi;
    font.map = mi;
    font.usable = haveBlock && haveMap;
    m_fonts.push_back(font);
  }
  return 0;
}

// Copies nothing: the block is noted as a place in m_file, which must therefore stay unchanged
// while blocks refer to it. The sum is taken in 64 bits, since 0xFFFFFFF0 + 0x20 would wrap to
// 0x10 in 32 and pass.
long CXSLEmbeddedFontCluster::ReadBlock(uint32_t pos, uint32_t size, uint32_t& index) {
  if (size == 0) return DKR_EFC_BLOCK_SEEK;
  if (static_cast<uint64_t>(pos) + size > m_file.size()) return DKR_EFC_BLOCK_SEEK;
  Block b;
  b.offset = pos;
  b.size = size;
  b.inFile = true;
  m_blocks.push_back(std::move(b));
  index = static_cast<uint32_t>(m_blocks.size() - 1);
  return 0;
}

// A map is a 6-byte header (pair count, kind, width) followed by its pairs. All checks come before
// the pairs are allocated, so a false count costs no memory; on failure index is left alone and
// LoadFrom marks the font unusable.
long CXSLEmbeddedFontCluster::ReadMap(uint32_t pos, uint32_t& index) {
  const uint64_t fileLength = m_file.size();
  if (static_cast<uint64_t>(pos) > fileLength) return DKR_EFC_MAP_SEEK;
  if (pos + 4ull > fileLength) return DKR_EFC_MAP_COUNT;
  if (pos + 5ull > fileLength) return DKR_EFC_MAP_KIND;
  if (pos + 6ull > fileLength) return DKR_EFC_MAP_WIDTH;
  const unsigned char* header = m_file.data() + pos;
  const uint32_t count = U32(header);
  const uint8_t kind = header[4], width = header[5];
  if (kind == 2) return DKR_NOTSUPPORTED;
  if (kind > 2) return DKR_EFC_MAP_BADKIND;
  // A pair is a 4-byte code and w glyph bytes. With width 2, 3 pairs take 3 * 6 = 18 bytes and the
  // whole map 24. Width 0 leaves each glyph 0.
  const int w = width > 4 ? 4 : width;
  const uint64_t bytes = static_cast<uint64_t>(count) * (4 + w);
  if (pos + 6 + bytes > fileLength) return DKR_EFC_MAP_SHORT;
  // Pairs are kept converted and sorted, so a map is kept once: one lying in another read
  // before (a writer lays maps one after another) would have the same bytes kept again.
  const uint64_t start = pos, end = pos + 6 + bytes;
  // The kept ranges never overlap, so looking at the two neighbours is enough: the next one
  // starting after this map and the last one starting at or before it. With 100 to 124 kept, a map
  // at 110 is refused, while one at 124 only touches it and is read.
  auto after = m_mapRanges.upper_bound(start);
  if (after != m_mapRanges.end() && after->first < end) return DKR_EFC_MAP_READ;
  if (after != m_mapRanges.begin() && std::prev(after)->second > start) return DKR_EFC_MAP_READ;
  Map m;
  m.kind = kind;
  m.width = width;
  m.pairs.resize(count);
  const unsigned char* raw = header + 6;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* p = raw + static_cast<size_t>(i) * (4 + w);
    m.pairs[i].code = static_cast<uint32_t>(DKGetLE(p, 4));
    m.pairs[i].glyph = w ? static_cast<uint32_t>(DKGetLE(p + 4, w)) : 0;
  }
  // Stable, so pairs with the same code keep their order in the file.
  std::stable_sort(m.pairs.begin(), m.pairs.end(),
                   [](const DK_EFCGLYPHPAIR& a, const DK_EFCGLYPHPAIR& b) { return a.code < b.code; });
  m_mapRanges[start] = end;
  m_maps.push_back(std::move(m));
  index = static_cast<uint32_t>(m_maps.size() - 1);
  return 0;
}

// Writes header, blocks, maps and index in that order, then goes back to fill in the index
// position, so the stream must be able to seek. A failure midway leaves what was already written
// in the stream.
long CXSLEmbeddedFontCluster::Save(IEosStream* s) {
  if (flagA == 1 && flagB == 1) return DKR_NOTSUPPORTED;
  if (!s) return DKR_INVALIDARG;
  if (s->Open(DK_OPENMODE_WRITE) != 0) return DKR_EFC_SAVE_OPEN;
  struct Closer {
    IEosStream* s;
    ~Closer() { s->Close(); }
  } closer{s};
  long rc;
  if (s->SetPos(0, DK_SEEK_BEGIN) != 0) return DKR_EFC_SAVE_SEEK;
  if (s->WriteData(reinterpret_cast<const unsigned char*>("!EFC"), 4) != 0)
    return DKR_EFC_SAVE_MAGIC;
  if ((rc = Put(s, m_version, 4, DKR_EFC_SAVE_VERSION)) != 0 ||
      (rc = Put(s, flagA, 1, DKR_EFC_SAVE_FLAGA)) != 0 ||
      (rc = Put(s, flagB, 1, DKR_EFC_SAVE_FLAGB)) != 0 ||
      (rc = Put(s, 0, 4, DKR_EFC_SAVE_INDEXPOS)) != 0)
    return rc;
  // Run parallel to m_blocks and m_maps, so a font's block and map indexes find the written
  // positions. An empty block gets an entry too, otherwise the later ones would shift.
  std::vector<uint32_t> blockPos, mapPos;
  for (const Block& b : m_blocks) {
    blockPos.push_back(static_cast<uint32_t>(s->GetPos()));
    if (b.size && s->WriteData(BlockData(b), static_cast<long long>(b.size)) != 0)
      return DKR_EFC_SAVE_BLOCK;
  }
  for (const Map& m : m_maps) {
    mapPos.push_back(static_cast<uint32_t>(s->GetPos()));
    if ((rc = Put(s, m.pairs.size(), 4, DKR_EFC_SAVE_MAPCOUNT)) != 0 ||
        (rc = Put(s, m.kind, 1, DKR_EFC_SAVE_MAPKIND)) != 0 ||
        (rc = Put(s, m.width, 1, DKR_EFC_SAVE_MAPWIDTH)) != 0)
      return rc;
    for (const DK_EFCGLYPHPAIR& p : m.pairs) {
      if (m.kind >= 2) return DKR_NOTSUPPORTED;
      if (m.width != 2 && m.width != 4) return DKR_NOTSUPPORTED;
      if ((rc = Put(s, p.code, 4, DKR_EFC_SAVE_PAIRCODE)) != 0) return rc;
      // Width 2 keeps the low 16 bits of the glyph: 0x12345 is written as 0x2345.
      if ((rc = Put(s, m.width == 2 ? (p.glyph & 0xFFFF) : p.glyph, m.width,
                    m.width == 2 ? DKR_EFC_SAVE_GLYPH16 : DKR_EFC_SAVE_GLYPH32)) != 0)
        return rc;
    }
  }
  uint32_t index = static_cast<uint32_t>(s->GetPos());
  // The count stands before the records, so fonts are counted first. The condition here and in the
  // loop below must stay the same, or the count would not match the records. Skipped fonts shift
  // the numbers: if font 2 of 3 is unusable, font 3 is saved as font 2.
  uint32_t written = 0;
  for (const Font& f : m_fonts)
    if (f.usable && f.block < m_blocks.size() && f.map < m_maps.size()) ++written;
  if ((rc = Put(s, written, 4, DKR_EFC_SAVE_FONTCOUNT)) != 0) return rc;
  for (const Font& f : m_fonts) {
    if (!(f.usable && f.block < m_blocks.size() && f.map < m_maps.size())) continue;
    if ((rc = Put(s, mapPos[f.map], 4, DKR_EFC_SAVE_RECORDMAP)) != 0 ||
        (rc = Put(s, blockPos[f.block], 4, DKR_EFC_SAVE_RECORDBLOCK)) != 0 ||
        (rc = Put(s, m_blocks[f.block].size, 4, DKR_EFC_SAVE_RECORDSIZE)) != 0)
      return rc;
  }
  // 10 is where the zero placeholder was put: magic 4, version 4 and two flag bytes come before
  // it.
  if (s->SetPos(10, DK_SEEK_BEGIN) != 0) return DKR_EFC_SAVE_INDEXSEEK;
  if ((rc = Put(s, index, 4, DKR_EFC_SAVE_INDEXPATCH)) != 0) return rc;
  if (s->Flush() != 0) return DKR_EFC_SAVE_FLUSH;
  return 0;
}

// On failure out is left untouched. The pointers survive later adds: when m_blocks or m_maps
// grows, its elements are moved and their vectors keep their buffers.
long CXSLEmbeddedFontCluster::GetFont(uint32_t n, DK_EFCFONT& out) const {
  if (n == 0 || n > m_fonts.size()) return DKR_INVALIDARG;
  const Font& f = m_fonts[n - 1];
  if (!f.usable) return DKR_EFC_FONT_UNUSABLE;
  if (f.block >= m_blocks.size() || f.map >= m_maps.size()) return DKR_EFC_FONT_INDEX;
  out.data = BlockData(m_blocks[f.block]);
  out.length = m_blocks[f.block].size;
  out.pairs = m_maps[f.map].pairs.data();
  out.pairCount = static_cast<uint32_t>(m_maps[f.map].pairs.size());
  return 0;
}

// Copies the bytes, so the caller's buffer may go afterwards. Null data or length 0 makes an empty
// block, which still gets an index.
long CXSLEmbeddedFontCluster::AddFontData(const DK_EFCFONTDATA& block, uint32_t& index) {
  try {
    Block b;
    if (block.data && block.length) b.own.assign(block.data, block.data + block.length);
    b.size = static_cast<uint32_t>(b.own.size());
    m_blocks.push_back(std::move(b));
  } catch (...) {
    return DKR_OUTOFMEMORY;
  }
  index = static_cast<uint32_t>(m_blocks.size() - 1);
  return 0;
}

// Copies the pairs in the order given; unlike ReadMap it does not sort them. Kind and width are
// not checked here: Save turns down those it cannot write when it comes to the map's first pair.
long CXSLEmbeddedFontCluster::AddCMap(const DK_EFCCMAP& map, uint32_t& index) {
  try {
    Map m;
    if (map.pairs && map.count) m.pairs.assign(map.pairs, map.pairs + map.count);
    m.kind = static_cast<uint8_t>(map.kind);
    m.width = static_cast<uint8_t>(map.width);
    m_maps.push_back(std::move(m));
  } catch (...) {
    return DKR_OUTOFMEMORY;
  }
  index = static_cast<uint32_t>(m_maps.size() - 1);
  return 0;
}

// Several fonts may name the same block or map, which Save then writes once.
long CXSLEmbeddedFontCluster::AddFont(uint32_t blockIndex, uint32_t mapIndex, uint32_t& number) {
  if (blockIndex >= m_blocks.size() || mapIndex >= m_maps.size()) return DKR_INVALIDARG;
  Font f;
  f.block = blockIndex;
  f.map = mapIndex;
  m_fonts.push_back(f);
  number = static_cast<uint32_t>(m_fonts.size());
  return 0;
}
