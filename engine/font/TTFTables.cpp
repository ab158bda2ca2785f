// Reading and writing of the simple table objects. Reads go through CTTFSpan, so a table
// shorter than its fields fails its Read instead of reaching past the image.
#include "engine/font/TTFTables.h"

#include "engine/font/TTFGlyph.h"

#include <cstring>

// Turns big-endian table bytes into plain fields and writes those fields back as the tables of a
// subset. A Read returns false on input it cannot accept, and a CreateOutputString rebuilds
// m_output from empty, so it can be called again after fields change. The hmtx and loca objects do
// more: they answer lookups by source glyph id while CTT_Glyph gathers its records, then write
// entries for the new ids, reserved ones first. Glyph data must be serialized before loca, which
// takes its offsets from the finished records.
unsigned long CalcTableChecksum(const unsigned char* data, unsigned long length) {
  uint32_t sum = 0;
  unsigned long i = 0;
  for (; i + 4 <= length; i += 4)
    sum += (uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) |
           (uint32_t(data[i + 2]) << 8) | data[i + 3];
  // One to three bytes are left over here and count as the high bytes of a final word: 00 00 00 01
  // 02 sums to 0x00000001 + 0x02000000 = 0x02000001. The sum wraps modulo 2^32.
  if (i < length) {
    unsigned char last[4] = {0, 0, 0, 0};
    std::memcpy(last, data + i, length - i);
    sum += (uint32_t(last[0]) << 24) | (uint32_t(last[1]) << 16) | (uint32_t(last[2]) << 8) |
           last[3];
  }
  return sum;
}

void CTT_FileHead::SetNumOfTables(int count) {
  numTables = static_cast<uint16_t>(count);
  uint16_t power = 1, log = 0;
  while (count > 0 && power * 2 <= count) power *= 2, ++log;
  // power is the largest power of two not above count, and a directory entry has 16 bytes. For 9
  // tables power is 8 and log 3, giving searchRange 128, entrySelector 3 and rangeShift 144 - 128
  // = 16.
  searchRange = count > 0 ? static_cast<uint16_t>(power * 16) : 0;
  entrySelector = count > 0 ? log : 0;
  rangeShift = static_cast<uint16_t>(numTables * 16 - searchRange);
}

long CTT_FileHead::CreateOutputString() {
  m_output.clear();
  CTTFWriter w(m_output);
  w.U32(sfntVersion);
  w.U16(numTables);
  w.U16(searchRange);
  w.U16(entrySelector);
  w.U16(rangeShift);
  return DKR_OK;
}

const CTT_TABLEDIRENTRY* CTT_TABLEDIRENTRYS::Find(const char* tag) const {
  auto it = m_entries.find(TagOf(tag));
  return it == m_entries.end() ? nullptr : &it->second;
}

// A tag without an entry is ignored, here and in the two setters below, so setting a value cannot
// add a table to the directory.
void CTT_TABLEDIRENTRYS::SetTableOffset(const char* tag, unsigned long value) {
  auto it = m_entries.find(TagOf(tag));
  if (it != m_entries.end()) it->second.offset = static_cast<uint32_t>(value);
}

void CTT_TABLEDIRENTRYS::SetTableLength(const char* tag, unsigned long value) {
  auto it = m_entries.find(TagOf(tag));
  if (it != m_entries.end()) it->second.length = static_cast<uint32_t>(value);
}

void CTT_TABLEDIRENTRYS::SetTableCheckSum(const char* tag, unsigned long value) {
  auto it = m_entries.find(TagOf(tag));
  if (it != m_entries.end()) it->second.checkSum = static_cast<uint32_t>(value);
}

// Unpacks the tag into text, high byte first, and looks for it in the filter. Spaces count:
// 0x63767420 becomes "cvt " with its trailing space.
bool CTT_TABLEDIRENTRYS::Passes(uint32_t tag) const {
  char text[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
  return m_filter.find(text) != std::string::npos;
}

// Four 32-bit fields make 16 bytes an entry, so n has to equal the number of entries that pass the
// filter for the real directory to fill the same space later.
void CTT_TABLEDIRENTRYS::CreateOutputStringBlank(int n) { m_output.assign(size_t(n) * 16, 0); }

long CTT_TABLEDIRENTRYS::CreateOutputString() {
  m_output.clear();
  CTTFWriter w(m_output);
  // The map iterates by numeric tag, which gives the ascending order that readers searching the
  // directory by halves depend on.
  for (const auto& [tag, e] : m_entries) {
    if (!Passes(tag)) continue;
    w.U32(e.tag);
    w.U32(e.checkSum);
    w.U32(e.offset);
    w.U32(e.length);
  }
  return DKR_OK;
}

bool CTT_HEAD::Read(CTTFSpan t) {
  // This check must come first because the two date fields are copied through the raw data
  // pointer, which has no bounds check of its own.
  if (!t.Has(0, 54)) return false;
  version = t.U32(0);
  fontRevision = t.U32(4);
  checkSumAdjustment = t.U32(8);
  magicNumber = t.U32(12);
  flags = t.U16(16);
  unitsPerEm = t.U16(18);
  std::memcpy(created, t.data() + 20, 8);
  std::memcpy(modified, t.data() + 28, 8);
  xMin = t.S16(36);
  yMin = t.S16(38);
  xMax = t.S16(40);
  yMax = t.S16(42);
  macStyle = t.U16(44);
  lowestRecPPEM = t.U16(46);
  fontDirectionHint = t.U16(48);
  indexToLocFormat = t.U16(50);
  glyphDataFormat = t.U16(52);
  // Only 0 (short) and 1 (long) are defined loca formats. CTT_LOCA would take any other nonzero
  // value as long, so it is refused here.
  return t.ok() && indexToLocFormat <= 1;
}

// Writes the fields in the order Read takes them. indexToLocFormat goes out as it stands and must
// agree with the format CTT_LOCA writes, or readers misread every glyph offset.
long CTT_HEAD::CreateOutputString() {
  m_output.clear();
  CTTFWriter w(m_output);
  w.U32(version);
  w.U32(fontRevision);
  w.U32(checkSumAdjustment);
  w.U32(magicNumber);
  w.U16(flags);
  w.U16(unitsPerEm);
  w.Bytes(created, 8);
  w.Bytes(modified, 8);
  w.U16(uint16_t(xMin));
  w.U16(uint16_t(yMin));
  w.U16(uint16_t(xMax));
  w.U16(uint16_t(yMax));
  w.U16(macStyle);
  w.U16(lowestRecPPEM);
  w.U16(fontDirectionHint);
  w.U16(indexToLocFormat);
  w.U16(glyphDataFormat);
  return DKR_OK;
}

bool CTT_MAXP::Read(CTTFSpan t) {
  version = t.U32(0);
  fields[0] = t.U16(4);
  if (!t.ok()) return false;
  // Version 1.0 adds 13 limits after numGlyphs, the last at offset 4 + 2 * 13 = 30, hence 32
  // bytes. For other versions those limits are not read.
  if (version == 0x00010000) {
    if (!t.Has(0, 32)) return false;
    for (int i = 1; i < 14; ++i) fields[i] = t.U16(4 + 2 * i);
  }
  return t.ok();
}

long CTT_MAXP::CreateOutputString() {
  m_output.clear();
  CTTFWriter w(m_output);
  w.U32(version);
  w.U16(fields[0]);
  if (version == 0x00010000)
    for (int i = 1; i < 14; ++i) w.U16(fields[i]);
  return DKR_OK;
}

bool CTT_HHEA::Read(CTTFSpan t) {
  if (!t.Has(0, 36)) return false;
  version = t.U32(0);
  for (int i = 0; i < 16; ++i) fields[i] = t.U16(4 + 2 * i);
  return t.ok();
}

// numberOfHMetrics is written as held in fields[15], so it must already equal the number of full
// pairs in the written hmtx.
long CTT_HHEA::CreateOutputString() {
  m_output.clear();
  CTTFWriter w(m_output);
  w.U32(version);
  for (int i = 0; i < 16; ++i) {
    // caretOffset and the four reserved fields are written as 0.
    w.U16(i >= 9 && i <= 13 ? 0 : fields[i]);
  }
  return DKR_OK;
}

// Glyphs beyond the pairs have only a side bearing: 10 glyphs with 4 metrics give 4 pairs and 6
// bearings. The comparison keeps the second size from going negative when there are at least as
// many metrics as glyphs.
CTT_HMTX::CTT_HMTX(uint16_t numberOfHMetrics, uint16_t numGlyphs)
    : m_numGlyphs(numGlyphs),
      m_pairs(numberOfHMetrics),
      m_lsbs(numGlyphs > numberOfHMetrics ? numGlyphs - numberOfHMetrics : 0) {}

bool CTT_HMTX::Read(CTTFSpan t) {
  uint64_t need = 4ull * m_pairs.size() + 2ull * m_lsbs.size();
  if (!t.Has(0, need)) return false;
  for (size_t i = 0; i < m_pairs.size(); ++i) {
    m_pairs[i].advanceWidth = t.U16(4 * i);
    m_pairs[i].lsb = t.S16(4 * i + 2);
  }
  uint64_t base = 4ull * m_pairs.size();
  for (size_t i = 0; i < m_lsbs.size(); ++i) m_lsbs[i] = t.S16(base + 2 * i);
  return t.ok();
}

// An id out of range leaves metric untouched; CTT_Glyph::AddSourceGlyph then substitutes a zero
// metric.
long CTT_HMTX::GetAdvancedWidth(unsigned long glyph, __TT_LONGHORMETRIC2& metric) const {
  if (glyph >= m_numGlyphs) return OTF_GLYPH_OUTOFRANGE;
  if (glyph < m_pairs.size()) {
    metric = m_pairs[glyph];
    return DKR_OK;
  }
  // Past the last pair: its advance, the glyph's own side bearing. With no pairs at all the
  // advance is 0 rather than a read before the array.
  metric.advanceWidth = m_pairs.empty() ? 0 : m_pairs.back().advanceWidth;
  // With 4 pairs, glyph 7 takes the advance of pair 3 and the side bearing at index 3.
  size_t k = glyph - m_pairs.size();
  metric.lsb = k < m_lsbs.size() ? m_lsbs[k] : 0;
  return DKR_OK;
}

long CTT_HMTX::CreateOutputString() {
  m_output.clear();
  CTTFWriter w(m_output);
  // The reserved ids get a fixed metric. Those after them follow the order of SetEmbeddingMatrix
  // calls, which must match the order of the glyph records, since a metric is tied to its glyph by
  // position alone.
  for (int i = 0; i < m_indexStart; ++i) {
    w.U16(256);
    w.U16(2);
  }
  for (const auto& m : m_outMetrics) {
    w.U16(m.advanceWidth);
    w.U16(uint16_t(m.lsb));
  }
  return DKR_OK;
}

// The extra offset marks the end of the last glyph: 100 glyphs need 202 bytes in short format and
// 404 in long.
bool CTT_LOCA::Valid() const {
  uint64_t entry = m_format ? 4 : 2;
  return m_table.Has(0, entry * (uint64_t(m_numGlyphs) + 1));
}

long CTT_LOCA::GetOneGlyfDataOffsetThrGlyfIndex(unsigned long& start, unsigned long& end,
                                                unsigned long glyph) const {
  if (glyph >= m_numGlyphs) return 0;
  CTTFSpan t = m_table;
  if (m_format) {
    start = t.U32(4ull * glyph);
    end = t.U32(4ull * glyph + 4);
  } else {
    // Short entries hold half the byte offset, so a stored 50 means byte 100. Neither branch
    // checks that start precedes end or lies within glyf; GetOneGlyphObjThrOffset does that.
    start = 2ul * t.U16(2ull * glyph);
    end = 2ul * t.U16(2ull * glyph + 2);
  }
  if (!t.ok()) return 0;
  return 1;  // found (a flag, not a result code)
}

long CTT_LOCA::CreateOutputString() {
  m_output.clear();
  if (!m_out) return DKR_FAILED;
  // The reserved ids start at 0, as does the first real glyph, so they have zero length. With 3 of
  // them and glyphs of 20 and 12 bytes the offsets are 0, 0, 0, 0, 20, 32.
  std::vector<uint32_t> offsets(m_indexStart, 0);
  uint32_t total = 0;
  for (const auto& g : *m_out) {
    offsets.push_back(static_cast<uint32_t>(g->outOffset()));
    total = static_cast<uint32_t>(g->outOffset() + g->getObjLength());
  }
  offsets.push_back(total);
  CTTFWriter w(m_output);
  for (uint32_t o : offsets) {
    if (m_outFormat) {
      w.U32(o);
    } else {
      // Halving would lose the low bit of an odd offset, and the largest offset a short entry can
      // express is 2 * 65535 = 131070.
      if ((o & 1) || o / 2 > 0xFFFF) return DKR_FAILED;  // the caller pads glyphs and picks the format
      w.U16(o / 2);
    }
  }
  // Exactly numGlyphs + 1 entries: readers take the table's length as the entry count, so
  // alignment padding goes between tables, outside the length.
  return DKR_OK;
}

bool CTT_NAMETABLE::Read(CTTFSpan t) {
  format = t.U16(0);
  uint16_t fileCount = t.U16(2);
  stringOffset = t.U16(4);
  if (!t.ok() || !t.Has(6, 12ull * fileCount)) return false;
  for (uint16_t i = 0; i < fileCount; ++i) {
    uint64_t r = 6 + 12ull * i;
    TT_NAMERECORD2 rec;
    rec.platformID = t.U16(r);
    if (rec.platformID != 3) continue;
    rec.encodingID = t.U16(r + 2);
    rec.languageID = t.U16(r + 4);
    // Language-tag ids point into a format-1 table's tag list, which the subset does not carry.
    if (rec.languageID >= 0x8000) continue;
    rec.nameID = t.U16(r + 6);
    rec.length = t.U16(r + 8);
    rec.offset = t.U16(r + 10);
    // The record's offset counts from the string area, not from the table start. The range is
    // checked before the bytes are copied through raw pointers.
    uint64_t at = uint64_t(stringOffset) + rec.offset;
    if (!t.Has(at, rec.length)) return false;
    std::vector<unsigned char> text(t.data() + at, t.data() + at + rec.length);
    if (rec.nameID == 6) {
      // The PostScript name is stored as U+4E2D twice in its first bytes, its length kept.
      static const unsigned char kMark[4] = {0x4E, 0x2D, 0x4E, 0x2D};
      for (size_t k = 0; k < text.size() && k < 4; ++k) text[k] = kMark[k];
    }
    // Both lists grow together, since CreateOutputString pairs a record with its string by
    // position.
    records.push_back(rec);
    strings.push_back(std::move(text));
  }
  count = static_cast<uint16_t>(records.size());
  return t.ok();
}

long CTT_NAMETABLE::CreateOutputString() {
  m_output.clear();
  CTTFWriter w(m_output);
  w.U16(0);  // no language tags follow the records
  w.U16(uint16_t(records.size()));
  w.U16(uint16_t(6 + 12 * records.size()));
  // Offsets are recomputed because dropped records leave gaps in the source string area. Three
  // strings of 10, 10 and 24 bytes get offsets 0, 10 and 20, and the area starts at 6 + 36 = 42.
  uint32_t offset = 0;
  for (const auto& r : records) {
    w.U16(r.platformID);
    w.U16(r.encodingID);
    w.U16(r.languageID);
    w.U16(r.nameID);
    w.U16(r.length);
    if (offset > 0xFFFF) return DKR_FAILED;
    w.U16(offset);
    offset += r.length;
  }
  for (const auto& s : strings) w.Bytes(s.data(), s.size());
  return DKR_OK;
}

// Takes just the 32-byte header; any glyph names after it are not read.
bool CTT_POST::Read(CTTFSpan t) {
  if (!t.Has(0, 32)) return false;
  version = t.U32(0);
  italicAngle = t.U32(4);
  underlinePosition = t.S16(8);
  underlineThickness = t.S16(10);
  isFixedPitch = t.U32(12);
  minMemType42 = t.U32(16);
  maxMemType42 = t.U32(20);
  minMemType1 = t.U32(24);
  maxMemType1 = t.U32(28);
  return t.ok();
}

long CTT_POST::CreateOutputString() {
  m_output.clear();
  CTTFWriter w(m_output);
  w.U32(0x00030000);  // no glyph names: the subset's ids are not the font's
  w.U32(italicAngle);
  w.U16(uint16_t(underlinePosition));
  w.U16(uint16_t(underlineThickness));
  w.U32(isFixedPitch);
  w.U32(minMemType42);
  w.U32(maxMemType42);
  w.U32(minMemType1);
  w.U32(maxMemType1);
  return DKR_OK;
}

// The length is that of the source table, with no padding added.
long CTT_CopiedTable::CreateOutputString() {
  m_output.assign(m_table.data(), m_table.data() + m_table.size());
  return DKR_OK;
}
