// Embedded font cluster. Reading checks every position and size against the file before it
// allocates or seeks; blocks and maps named by several index records are read once.
#include "engine/storage/CXSLEmbeddedFontCluster.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/IEosStream.h"
#include "engine/storage/DKStorageResult.h"
#include "engine/storage/DKZPRUtil.h"

namespace {
long ReadU32(IEosStream* s, uint32_t& v, long site) {
  unsigned char b[4];
  long long got = 0;
  if (s->GetData(b, 4, got) != 0 || got != 4) return site;
  v = static_cast<uint32_t>(DKGetLE(b, 4));
  return 0;
}
long ReadU8(IEosStream* s, uint8_t& v, long site) {
  unsigned char b;
  long long got = 0;
  if (s->GetData(&b, 1, got) != 0 || got != 1) return site;
  v = b;
  return 0;
}
long Put(IEosStream* s, uint64_t v, int width, long site) {
  std::vector<unsigned char> b;
  DKPutLE(b, v, width);
  return s->WriteData(b.data(), width) == 0 ? 0 : site;
}
}  // namespace

void CXSLEmbeddedFontCluster::Reset() {
  m_version = 1;
  flagA = flagB = 0;
  m_blocks.clear();
  m_maps.clear();
  m_fonts.clear();
}

long CXSLEmbeddedFontCluster::Load(IEosStream* stream) {
  Reset();
  if (!stream) return DKR_INVALIDARG;
  std::unique_ptr<IEosStream, void (*)(IEosStream*)> buffered(nullptr, [](IEosStream* p) { delete p; });
  IEosStream* s = stream;
  if (!stream->AllowDirectSeek()) {
    if (stream->Open(DK_OPENMODE_READ) != 0) return DKR_EFC_LOAD_OPEN;
    IEosStream* copy = IEosStream::NewBufferStreamForStreamData(stream);
    stream->Close();
    if (!copy) return DKR_OUTOFMEMORY;
    buffered.reset(copy);
    s = copy;
  }
  if (s->Open(DK_OPENMODE_READ) != 0) return DKR_EFC_LOAD_REOPEN;
  struct Closer {
    IEosStream* s;
    ~Closer() { s->Close(); }
  } closer{s};
  const long long fileLength = s->GetLength();
  unsigned char magic[4];
  long long got = 0;
  if (s->GetData(magic, 4, got) != 0 || got != 4) return DKR_EFC_LOAD_MAGICREAD;
  uint32_t version = 0, index = 0;
  long rc;
  if ((rc = ReadU32(s, version, DKR_EFC_LOAD_VERSIONREAD)) != 0) return rc;
  if ((rc = ReadU8(s, flagA, DKR_EFC_LOAD_FLAGAREAD)) != 0) return rc;
  if ((rc = ReadU8(s, flagB, DKR_EFC_LOAD_FLAGBREAD)) != 0) return rc;
  if ((rc = ReadU32(s, index, DKR_EFC_LOAD_INDEXREAD)) != 0) return rc;
  if (std::memcmp(magic, "!EFC", 4) != 0) return DKR_EFC_LOAD_MAGIC;
  if (version != 1) return DKR_EFC_LOAD_VERSION;
  if (flagA > 1) return DKR_EFC_LOAD_FLAGA;
  if (flagB > 1) return DKR_EFC_LOAD_FLAGB;
  m_version = version;
  if (index > fileLength || s->SetPos(index, DK_SEEK_BEGIN) != 0) return DKR_EFC_LOAD_INDEXSEEK;
  uint32_t count = 0;
  if ((rc = ReadU32(s, count, DKR_EFC_LOAD_COUNT)) != 0) return rc;
  if (count == 0) return 0;
  if (index + 4 + 12ull * count > static_cast<unsigned long long>(fileLength))
    return DKR_EFC_LOAD_MAPPOS;
  std::map<uint32_t, uint32_t> blockAt, mapAt;
  const bool both = flagA == 1 && flagB == 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (s->SetPos(index + 4 + 12ll * i, DK_SEEK_BEGIN) != 0) return DKR_EFC_LOAD_RECORDSEEK;
    uint32_t mapPos = 0, blockPos = 0, blockSize = 0;
    if ((rc = ReadU32(s, mapPos, DKR_EFC_LOAD_MAPPOS)) != 0 ||
        (rc = ReadU32(s, blockPos, DKR_EFC_LOAD_BLOCKPOS)) != 0 ||
        (rc = ReadU32(s, blockSize, DKR_EFC_LOAD_BLOCKSIZE)) != 0)
      return rc;
    bool haveBlock = false, haveMap = false;
    uint32_t bi = 0, mi = 0;
    if (!both) {
      auto b = blockAt.find(blockPos);
      if (b != blockAt.end()) {
        bi = b->second;
        haveBlock = true;
      } else if (ReadBlock(s, blockPos, blockSize, fileLength, bi) == 0) {
        blockAt[blockPos] = bi;
        haveBlock = true;
      }
      auto m = mapAt.find(mapPos);
      if (m != mapAt.end()) {
        mi = m->second;
        haveMap = true;
      } else if (ReadMap(s, mapPos, fileLength, mi) == 0) {
        mapAt[mapPos] = mi;
        haveMap = true;
      }
    }
    Font f;
    f.block = bi;
    f.map = mi;
    f.usable = haveBlock && haveMap;
    m_fonts.push_back(f);
  }
  return 0;
}

long CXSLEmbeddedFontCluster::ReadBlock(IEosStream* s, uint32_t pos, uint32_t size,
                                        long long fileLength, uint32_t& index) {
  if (size == 0) return DKR_EFC_BLOCK_SEEK;
  if (static_cast<long long>(pos) + size > fileLength || s->SetPos(pos, DK_SEEK_BEGIN) != 0)
    return DKR_EFC_BLOCK_SEEK;
  std::vector<unsigned char> data(size);
  long long got = 0;
  if (s->GetData(data.data(), size, got) != 0 || got != size) return DKR_EFC_BLOCK_READ;
  m_blocks.push_back(std::move(data));
  index = static_cast<uint32_t>(m_blocks.size() - 1);
  return 0;
}

long CXSLEmbeddedFontCluster::ReadMap(IEosStream* s, uint32_t pos, long long fileLength,
                                      uint32_t& index) {
  if (static_cast<long long>(pos) + 6 > fileLength || s->SetPos(pos, DK_SEEK_BEGIN) != 0)
    return DKR_EFC_MAP_SEEK;
  uint32_t count = 0;
  uint8_t kind = 0, width = 0;
  long rc;
  if ((rc = ReadU32(s, count, DKR_EFC_MAP_COUNT)) != 0 ||
      (rc = ReadU8(s, kind, DKR_EFC_MAP_KIND)) != 0 ||
      (rc = ReadU8(s, width, DKR_EFC_MAP_WIDTH)) != 0)
    return rc;
  if (kind == 2) return DKR_NOTSUPPORTED;
  if (kind > 2) return DKR_EFC_MAP_BADKIND;
  int w = width > 4 ? 4 : width;
  unsigned long long bytes = static_cast<unsigned long long>(count) * (4 + w);
  if (pos + 6 + bytes > static_cast<unsigned long long>(fileLength)) return DKR_EFC_MAP_SHORT;
  std::vector<unsigned char> raw(static_cast<size_t>(bytes));
  long long got = 0;
  if (bytes && (s->GetData(raw.data(), static_cast<long long>(bytes), got) != 0))
    return DKR_EFC_MAP_READ;
  if (got != static_cast<long long>(bytes)) return DKR_EFC_MAP_SHORT;
  Map m;
  m.kind = kind;
  m.width = width;
  m.pairs.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* p = raw.data() + static_cast<size_t>(i) * (4 + w);
    m.pairs[i].code = static_cast<uint32_t>(DKGetLE(p, 4));
    m.pairs[i].glyph = w ? static_cast<uint32_t>(DKGetLE(p + 4, w)) : 0;
  }
  std::stable_sort(m.pairs.begin(), m.pairs.end(),
                   [](const DK_EFCGLYPHPAIR& a, const DK_EFCGLYPHPAIR& b) { return a.code < b.code; });
  m_maps.push_back(std::move(m));
  index = static_cast<uint32_t>(m_maps.size() - 1);
  return 0;
}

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
  std::vector<uint32_t> blockPos, mapPos;
  for (const auto& b : m_blocks) {
    blockPos.push_back(static_cast<uint32_t>(s->GetPos()));
    if (!b.empty() && s->WriteData(b.data(), static_cast<long long>(b.size())) != 0)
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
      if ((rc = Put(s, m.width == 2 ? (p.glyph & 0xFFFF) : p.glyph, m.width,
                    m.width == 2 ? DKR_EFC_SAVE_GLYPH16 : DKR_EFC_SAVE_GLYPH32)) != 0)
        return rc;
    }
  }
  uint32_t index = static_cast<uint32_t>(s->GetPos());
  uint32_t written = 0;
  for (const Font& f : m_fonts)
    if (f.usable && f.block < m_blocks.size() && f.map < m_maps.size()) ++written;
  if ((rc = Put(s, written, 4, DKR_EFC_SAVE_FONTCOUNT)) != 0) return rc;
  for (const Font& f : m_fonts) {
    if (!(f.usable && f.block < m_blocks.size() && f.map < m_maps.size())) continue;
    if ((rc = Put(s, mapPos[f.map], 4, DKR_EFC_SAVE_RECORDMAP)) != 0 ||
        (rc = Put(s, blockPos[f.block], 4, DKR_EFC_SAVE_RECORDBLOCK)) != 0 ||
        (rc = Put(s, m_blocks[f.block].size(), 4, DKR_EFC_SAVE_RECORDSIZE)) != 0)
      return rc;
  }
  if (s->SetPos(10, DK_SEEK_BEGIN) != 0) return DKR_EFC_SAVE_INDEXSEEK;
  if ((rc = Put(s, index, 4, DKR_EFC_SAVE_INDEXPATCH)) != 0) return rc;
  if (s->Flush() != 0) return DKR_EFC_SAVE_FLUSH;
  return 0;
}

long CXSLEmbeddedFontCluster::GetFont(uint32_t n, DK_EFCFONT& out) const {
  if (n == 0 || n > m_fonts.size()) return DKR_INVALIDARG;
  const Font& f = m_fonts[n - 1];
  if (!f.usable) return DKR_EFC_FONT_UNUSABLE;
  if (f.block >= m_blocks.size() || f.map >= m_maps.size()) return DKR_EFC_FONT_INDEX;
  out.data = m_blocks[f.block].data();
  out.length = static_cast<uint32_t>(m_blocks[f.block].size());
  out.pairs = m_maps[f.map].pairs.data();
  out.pairCount = static_cast<uint32_t>(m_maps[f.map].pairs.size());
  return 0;
}

long CXSLEmbeddedFontCluster::AddFontData(const DK_EFCFONTDATA& block, uint32_t& index) {
  try {
    m_blocks.emplace_back(block.data && block.length ? block.data + 0 : nullptr,
                          block.data && block.length ? block.data + block.length : nullptr);
  } catch (...) {
    return DKR_OUTOFMEMORY;
  }
  index = static_cast<uint32_t>(m_blocks.size() - 1);
  return 0;
}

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

long CXSLEmbeddedFontCluster::AddFont(uint32_t blockIndex, uint32_t mapIndex, uint32_t& number) {
  if (blockIndex >= m_blocks.size() || mapIndex >= m_maps.size()) return DKR_INVALIDARG;
  Font f;
  f.block = blockIndex;
  f.map = mapIndex;
  m_fonts.push_back(f);
  number = static_cast<uint32_t>(m_fonts.size());
  return 0;
}
