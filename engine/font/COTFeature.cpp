// Offsets are from the start of the structure that holds them (GSUB header, list, table);
// every read goes through U16/U32, which refuse anything past the table's end, so a damaged
// table ends the walk instead of reading outside it.
#include "engine/font/COTFeature.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kGSUB = ('G' << 24) | ('S' << 16) | ('U' << 8) | 'B';
constexpr uint16_t kMaxCoverage = 0xFFFF;
// Sub-table offsets visited plus glyphs listed while reading one feature. A real vertical-forms
// feature lists a few hundred glyphs; without a bound, lookups and sub-tables that all point at
// one large coverage table make a small table list millions.
constexpr size_t kMaxFeatureReads = size_t{1} << 18;
}  // namespace

long COTFeature::LoadGSUBTable(FT_Face face) {
  m_table.clear();
  m_subTables.clear();
  if (!face || !FT_IS_SFNT(face)) return DKR_FAILED;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, kGSUB, 0, nullptr, &length) != 0 || length == 0) return DKR_FAILED;
  m_table.resize(length);
  if (FT_Load_Sfnt_Table(face, kGSUB, 0, m_table.data(), &length) != 0) {
    m_table.clear();
    return DKR_FAILED;
  }
  return DKR_OK;
}

long COTFeature::LoadGSUBTable(const unsigned char* data, size_t size) {
  m_subTables.clear();
  if (!data || size == 0) {
    m_table.clear();
    return DKR_FAILED;
  }
  m_table.assign(data, data + size);
  return DKR_OK;
}

bool COTFeature::U16(size_t at, uint16_t& v) const {
  if (at > m_table.size() || m_table.size() - at < 2) return false;
  v = static_cast<uint16_t>((m_table[at] << 8) | m_table[at + 1]);
  return true;
}

bool COTFeature::U32(size_t at, uint32_t& v) const {
  uint16_t hi = 0, lo = 0;
  if (!U16(at, hi) || !U16(at + 2, lo)) return false;
  v = (static_cast<uint32_t>(hi) << 16) | lo;
  return true;
}

bool COTFeature::Tag(size_t at, const char* tag) const {
  if (at > m_table.size() || m_table.size() - at < 4) return false;
  char padded[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && tag[i]; ++i) padded[i] = tag[i];
  return std::memcmp(&m_table[at], padded, 4) == 0;
}

long COTFeature::ParseLookUpTable(const char* script, const char* language, const char* feature) {
  m_subTables.clear();
  if (!script || !feature) return DKR_FAILED;
  uint16_t scriptList = 0, featureList = 0, lookupList = 0;
  if (!U16(4, scriptList) || !U16(6, featureList) || !U16(8, lookupList)) return DKR_FAILED;

  uint16_t scriptCount = 0;
  if (!U16(scriptList, scriptCount)) return DKR_FAILED;
  size_t scriptTable = 0;
  for (uint16_t i = 0; i < scriptCount; ++i) {
    size_t rec = scriptList + 2u + 6u * i;
    uint16_t off = 0;
    if (!U16(rec + 4, off)) return DKR_FAILED;
    if (Tag(rec, script)) {
      scriptTable = scriptList + off;
      break;
    }
  }
  if (!scriptTable) return DKR_FAILED;

  uint16_t defaultLangSys = 0, langCount = 0;
  if (!U16(scriptTable, defaultLangSys) || !U16(scriptTable + 2, langCount)) return DKR_FAILED;
  size_t langSys = defaultLangSys ? scriptTable + defaultLangSys : 0;
  for (uint16_t i = 0; language && i < langCount; ++i) {
    size_t rec = scriptTable + 4u + 6u * i;
    uint16_t off = 0;
    if (!U16(rec + 4, off)) return DKR_FAILED;
    if (Tag(rec, language)) {
      langSys = scriptTable + off;
      break;
    }
  }
  if (!langSys) return DKR_FAILED;

  uint16_t featureCount = 0, listCount = 0;
  if (!U16(langSys + 4, featureCount) || !U16(featureList, listCount)) return DKR_FAILED;
  bool found = false;
  std::vector<uint16_t> lookups;
  for (uint16_t i = 0; i < featureCount; ++i) {
    uint16_t index = 0;
    if (!U16(langSys + 6u + 2u * i, index)) break;  // the rest lie past the table too
    if (index >= listCount) continue;
    size_t rec = featureList + 2u + 6u * index;
    uint16_t off = 0;
    if (!U16(rec + 4, off) || !Tag(rec, feature)) continue;
    found = true;
    size_t table = featureList + off;
    uint16_t count = 0;
    if (!U16(table + 2, count)) continue;
    for (uint16_t k = 0; k < count; ++k) {
      uint16_t lookup = 0;
      if (!U16(table + 4u + 2u * k, lookup)) break;
      lookups.push_back(lookup);
    }
  }
  if (!found) return DKR_FAILED;
  // A lookup named by several features (or twice by one) applies once.
  std::sort(lookups.begin(), lookups.end());
  lookups.erase(std::unique(lookups.begin(), lookups.end()), lookups.end());

  uint16_t lookupCount = 0;
  if (!U16(lookupList, lookupCount)) return DKR_FAILED;
  m_readsLeft = kMaxFeatureReads;
  for (uint16_t index : lookups) {
    uint16_t off = 0;
    if (index < lookupCount && U16(lookupList + 2u + 2u * index, off)) ReadLookup(lookupList + off);
  }
  return DKR_OK;
}

void COTFeature::ReadLookup(size_t lookup) {
  uint16_t type = 0, count = 0;
  if (!U16(lookup, type) || !U16(lookup + 4, count)) return;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t off = 0;
    if (m_readsLeft == 0 || !U16(lookup + 6u + 2u * i, off)) return;
    --m_readsLeft;
    size_t sub = lookup + off;
    if (type == 1) {
      ReadSingle(sub);
    } else if (type == 7) {  // extension: the real sub-table is further on
      uint16_t format = 0, extType = 0;
      uint32_t extOff = 0;
      if (U16(sub, format) && format == 1 && U16(sub + 2, extType) && extType == 1 &&
          U32(sub + 4, extOff))
        ReadSingle(sub + extOff);
    }
  }
}

void COTFeature::ReadSingle(size_t sub) {
  uint16_t format = 0, coverageOff = 0;
  if (!U16(sub, format) || !U16(sub + 2, coverageOff)) return;
  auto table = std::make_unique<COTLookupSubTable>();
  // Glyphs read count against the bound even when the coverage then proves broken.
  const bool covered = ReadCoverage(sub + coverageOff, table->coverage);
  if (table->coverage.size() > m_readsLeft) {
    m_readsLeft = 0;  // what was read so far stays
    return;
  }
  m_readsLeft -= table->coverage.size();
  if (!covered) return;
  if (format == 1) {
    uint16_t delta = 0;
    if (!U16(sub + 4, delta)) return;
    for (uint16_t g : table->coverage)
      table->substitutes.push_back(static_cast<uint16_t>(g + delta));
  } else if (format == 2) {
    uint16_t count = 0;
    if (!U16(sub + 4, count)) return;
    if (count != table->coverage.size()) return;  // substitutes must pair with coverage
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t g = 0;
      if (!U16(sub + 6u + 2u * i, g)) return;
      table->substitutes.push_back(g);
    }
  } else {
    return;
  }
  table->format = 1;  // both encodings are single substitutions
  m_subTables.push_back(std::move(table));
}

bool COTFeature::ReadCoverage(size_t coverage, std::vector<uint16_t>& glyphs) const {
  uint16_t format = 0, count = 0;
  if (!U16(coverage, format) || !U16(coverage + 2, count)) return false;
  if (format == 1) {
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t g = 0;
      if (!U16(coverage + 4u + 2u * i, g)) return false;
      glyphs.push_back(g);
    }
    return true;
  }
  if (format == 2) {
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t start = 0, end = 0, startIndex = 0;
      size_t rec = coverage + 4u + 6u * i;
      if (!U16(rec, start) || !U16(rec + 2, end) || !U16(rec + 4, startIndex)) return false;
      if (end < start || glyphs.size() + (end - start) > kMaxCoverage) return false;
      for (uint32_t g = start; g <= end; ++g) glyphs.push_back(static_cast<uint16_t>(g));
    }
    return true;
  }
  return false;
}
