// GSUB walk: header -> FeatureList (tag, offset) -> Feature (lookup indices) -> LookupList ->
// Lookup type 1 -> SingleSubst format 1 (delta) or 2 (substitute array) -> Coverage format 1
// (glyph array) or 2 (ranges). All values big-endian; offsets relative to their structure.
#include "engine/layout/core/CMercOTFeature.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstring>

class CMercOTFeature::Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& t) : m_t(t) {}
  bool U16(size_t at, uint16_t* v) const {
    if (at > m_t.size() || m_t.size() - at < 2) return false;
    *v = static_cast<uint16_t>(m_t[at] << 8 | m_t[at + 1]);
    return true;
  }
  bool Has(size_t at, size_t bytes) const { return at <= m_t.size() && m_t.size() - at >= bytes; }
  const uint8_t* At(size_t at) const { return m_t.data() + at; }

 private:
  const std::vector<uint8_t>& m_t;
};

bool CMercOTFeature::LoadGSUBTable(FT_Face face) {
  UnLoadGSUBTable();
  if (!face) return false;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length) != 0 || length == 0) return false;
  m_table.resize(length);
  if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, m_table.data(), &length) != 0) {
    m_table.clear();
    return false;
  }
  return true;
}

bool CMercOTFeature::LoadGSUBTable(const uint8_t* data, size_t size) {
  UnLoadGSUBTable();
  if (!data || size == 0) return false;
  m_table.assign(data, data + size);
  return true;
}

void CMercOTFeature::UnLoadGSUBTable() {
  m_table.clear();
  m_table.shrink_to_fit();
  m_subtables.clear();
  m_lookupIndices.clear();
  m_scriptList = m_featureList = m_lookupList = 0;
  m_rangeCount = 0;
}

int CMercOTFeature::ParseLookUpTable(const char* /*script*/, const char* /*language*/,
                                     const char* feature) {
  m_lookupIndices.clear();
  m_subtables.clear();
  m_rangeCount = 0;
  if (!feature || strlen(feature) < 4) return 0;
  Cursor c(m_table);
  if (!c.Has(0, 10) || memcmp(c.At(0), "\x00\x01\x00\x00", 4) != 0) return 0;
  bool ok = c.U16(4, &m_scriptList) && c.U16(6, &m_featureList) && c.U16(8, &m_lookupList);
  uint16_t featureCount = 0;
  ok = ok && c.U16(m_featureList, &featureCount);
  for (uint32_t i = 0; ok && i < featureCount; ++i) {
    size_t record = m_featureList + 2 + 6u * i;
    uint16_t offset = 0;
    ok = c.Has(record, 6) && c.U16(record + 4, &offset);
    if (!ok || memcmp(c.At(record), feature, 4) != 0) continue;
    size_t table = m_featureList + size_t(offset);
    uint16_t count = 0;
    ok = c.U16(table + 2, &count);
    for (uint32_t k = 0; ok && k < count; ++k) {
      uint16_t index = 0;
      ok = c.U16(table + 4 + 2u * k, &index);
      if (ok && std::find(m_lookupIndices.begin(), m_lookupIndices.end(), index) ==
                    m_lookupIndices.end())
        m_lookupIndices.push_back(index);
    }
  }
  for (size_t i = 0; ok && i < m_lookupIndices.size(); ++i) ok = ReadLookup(m_lookupIndices[i]);
  if (!ok) {
    m_lookupIndices.clear();
    m_subtables.clear();
  }
  return 0;
}

bool CMercOTFeature::ReadLookup(uint16_t index) {
  Cursor c(m_table);
  uint16_t count = 0, offset = 0;
  if (!c.U16(m_lookupList, &count) || index >= count) return false;
  if (!c.U16(m_lookupList + 2 + 2u * index, &offset)) return false;
  size_t lookup = m_lookupList + size_t(offset);
  uint16_t type = 0, subCount = 0;
  if (!c.U16(lookup, &type) || !c.U16(lookup + 4, &subCount)) return false;
  if (type != 1) return true;
  for (uint32_t k = 0; k < subCount; ++k) {
    uint16_t sub = 0;
    if (!c.U16(lookup + 6 + 2u * k, &sub)) return false;
    if (!ReadSingleSubst(lookup + sub)) return false;
  }
  return true;
}

bool CMercOTFeature::ReadSingleSubst(size_t at) {
  Cursor c(m_table);
  uint16_t format = 0, coverage = 0;
  if (!c.U16(at, &format) || !c.U16(at + 2, &coverage)) return false;
  SingleSubst s;
  s.format = format;
  if (format == 1) {
    uint16_t delta = 0;
    if (!c.U16(at + 4, &delta)) return false;
    s.delta = static_cast<int16_t>(delta);
  } else if (format == 2) {
    uint16_t count = 0;
    if (!c.U16(at + 4, &count) || !c.Has(at + 6, 2u * count)) return false;
    s.substitutes.resize(count);
    for (uint32_t k = 0; k < count; ++k) c.U16(at + 6 + 2u * k, &s.substitutes[k]);
  } else {
    return true;  // no other single-substitution format exists; skip what we cannot read
  }
  if (!ReadCoverage(at + coverage, &s)) return false;
  m_subtables.push_back(std::move(s));
  return true;
}

bool CMercOTFeature::ReadCoverage(size_t at, SingleSubst* s) {
  Cursor c(m_table);
  uint16_t format = 0, count = 0;
  if (!c.U16(at, &format)) return false;
  if (format != 1 && format != 2) return true;  // an unknown coverage covers nothing
  if (!c.U16(at + 2, &count)) return false;
  size_t item = format == 1 ? 2 : 6;
  if (!c.Has(at + 4, item * count)) return false;
  m_rangeCount += count;
  if (m_rangeCount > kMaxRanges) return false;
  s->coverage.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    CoverageRange r;
    size_t p = at + 4 + item * k;
    c.U16(p, &r.first);
    r.last = r.first;
    if (format == 2) {
      c.U16(p + 2, &r.last);
      if (r.last < r.first) continue;  // an empty range lists no glyph
    }
    r.position = s->covered;
    s->covered += uint32_t(r.last) - r.first + 1;
    s->coverage.push_back(r);
  }
  return true;
}

uint32_t CMercOTFeature::Substitute(uint32_t glyph, bool* found) const {
  if (found) *found = false;
  for (const SingleSubst& s : m_subtables) {
    if (s.format == 2 && s.substitutes.size() != s.covered) continue;
    for (const CoverageRange& r : s.coverage) {
      if (glyph < r.first || glyph > r.last) continue;
      if (found) *found = true;
      if (s.format == 1) return (glyph + static_cast<uint32_t>(s.delta)) & 0xFFFF;
      return s.substitutes[r.position + (glyph - r.first)];
    }
  }
  return glyph;
}
