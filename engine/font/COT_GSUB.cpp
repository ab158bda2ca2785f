// Vertical forms through GSUB. The walk is script -> language system -> feature indices ->
// "vert" feature -> lookups -> single substitution subtables; the first step that fails ends
// it and leaves the glyph as it was.
#include "engine/font/COT_GSUB.h"

#include <algorithm>

namespace {
// Finds a glyph's replacement by following offsets through the raw table on each call. Set must
// run first: it stores the header fields from which GetOneSubtitutionGlyphIndex chains the private
// steps, each passing on an offset from the table's start or a list of indices. Failures travel
// back as result codes. The tags hold four ASCII characters, the first in the top byte, so kChn
// ends in 0x20, its padding space.
const uint32_t kHani = 0x68616E69, kChn = 0x43484E20, kVert = 0x76657274;
}

void COT_GSUB::Set(CTTFSpan table) {
  m_table = table;
  version = m_table.U32(0);
  scriptListOffset = m_table.U16(4);
  featureListOffset = m_table.U16(6);
  lookupListOffset = m_table.U16(8);
  // Version 0 fails the test in GetOneSubtitutionGlyphIndex, so an unreadable header stops the
  // walk before its first step.
  if (!m_table.ok()) version = 0;
}

long COT_GSUB::GetOneSubtitutionGlyphIndex(unsigned long glyph, unsigned long& out) {
  out = glyph;
  long rc = OTGSUB_NONE;
  uint32_t script = 0, langSys = 0, feature = 0;
  std::vector<uint16_t> features, lookups;
  // The chain stops at the first failing step and rc keeps that step's code; with another version
  // rc stays OTGSUB_NONE.
  if (version == 0x00010000 && (rc = GetOneScriptTAbleOffset(script)) == DKR_OK &&
      (rc = GetOneLangSysTableOffset(script, langSys)) == DKR_OK &&
      (rc = GetFeatureIndices(script, langSys, features)) == DKR_OK &&
      (rc = GetVertFeartureTableOffset(features, feature)) == DKR_OK &&
      (rc = GetLookupIndices(feature, lookups)) == DKR_OK)
    rc = GetOneSbtsGlyphIndex(lookups, glyph, out);
  // GetOneSbtsGlyphIndex can store one lookup's substitute and still return a later lookup's
  // failure, so out is set back to the glyph here.
  if (rc != DKR_OK || !m_table.ok()) {
    out = glyph;
    return rc != DKR_OK ? rc : OTGSUB_NONE;
  }
  return DKR_OK;
}

long COT_GSUB::GetOneScriptTAbleOffset(uint32_t& script) {
  CTTFSpan t = m_table;
  uint32_t list = scriptListOffset;
  uint16_t count = t.U16(list);
  if (!t.ok()) return OTGSUB_NONE;
  if (count == 0) return OTGSUB_EMPTYSCRIPTS;
  for (uint32_t i = 0; i < count; ++i) {
    // After the 2-byte count come 6-byte records, a tag and then an offset counted from list: with
    // list at 10, record 2 starts at 24 and its offset is at 28.
    uint32_t rec = list + 2 + 6 * i;
    if (t.U32(rec) == kHani) {
      script = list + t.U16(rec + 4);
      return t.ok() ? long(DKR_OK) : long(OTGSUB_NONE);
    }
    if (!t.ok()) return OTGSUB_NONE;
  }
  return OTGSUB_NONE;
}

long COT_GSUB::GetOneLangSysTableOffset(uint32_t script, uint32_t& langSys) {
  CTTFSpan t = m_table;
  uint16_t defaultLangSys = t.U16(script), count = t.U16(script + 2);
  if (!t.ok()) return OTGSUB_NONE;
  // The default language system serves only a script that lists no others; once there are records,
  // one must carry kChn.
  if (count == 0) {
    if (defaultLangSys == 0xFFFF) return OTGSUB_EMPTYSCRIPTS;
    if (defaultLangSys == 0) return OTGSUB_NONE;
    langSys = script + defaultLangSys;
    return DKR_OK;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rec = script + 4 + 6 * i;
    if (t.U32(rec) == kChn) {
      langSys = script + t.U16(rec + 4);
      return t.ok() ? long(DKR_OK) : long(OTGSUB_NONE);
    }
    if (!t.ok()) return OTGSUB_NONE;
  }
  return OTGSUB_NONE;
}

long COT_GSUB::GetFeatureIndices(uint32_t, uint32_t langSys, std::vector<uint16_t>& features) {
  CTTFSpan t = m_table;
  uint16_t required = t.U16(langSys + 2), count = t.U16(langSys + 4);
  if (!t.ok()) return OTGSUB_NONE;
  if (count == 0) {
    // With no features listed, the required one is the sole candidate, and 0xFFFF means there is
    // none.
    if (required == 0xFFFF) return OTGSUB_NONE;
    features.push_back(required);
    return DKR_OK;
  }
  if (!t.Has(langSys + 6, 2ull * count)) return OTGSUB_NONE;
  for (uint32_t i = 0; i < count; ++i) features.push_back(t.U16(langSys + 6 + 2 * i));
  return DKR_OK;
}

long COT_GSUB::GetVertFeartureTableOffset(const std::vector<uint16_t>& features,
                                          uint32_t& feature) {
  CTTFSpan t = m_table;
  uint32_t list = featureListOffset;
  uint16_t count = t.U16(list);
  if (!t.ok() || count == 0) return OTGSUB_NONE;
  bool found = false;
  // The walk goes over the records because i is itself the feature index to match; a listed index
  // at or past count matches nothing.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rec = list + 2 + 6 * i;
    uint32_t tag = t.U32(rec);
    uint16_t offset = t.U16(rec + 4);
    if (!t.ok()) return OTGSUB_NONE;
    // When several "vert" records are listed, the last one counts.
    if (tag == kVert && std::find(features.begin(), features.end(), i) != features.end()) {
      feature = list + offset;
      found = true;
    }
  }
  return found ? long(DKR_OK) : long(OTGSUB_NONE);
}

long COT_GSUB::GetLookupIndices(uint32_t feature, std::vector<uint16_t>& lookups) {
  CTTFSpan t = m_table;
  uint16_t count = t.U16(feature + 2);
  if (!t.ok() || count == 0 || !t.Has(feature + 4, 2ull * count)) return OTGSUB_NONE;
  for (uint32_t i = 0; i < count; ++i) lookups.push_back(t.U16(feature + 4 + 2 * i));
  return DKR_OK;
}

long COT_GSUB::GetOneSbtsGlyphIndex(const std::vector<uint16_t>& lookups, unsigned long glyph,
                                    unsigned long& out) {
  CTTFSpan t = m_table;
  uint32_t list = lookupListOffset;
  uint16_t count = t.U16(list);
  if (!t.ok() || count == 0) return OTGSUB_NONE;
  long rc = 0;
  unsigned long result = glyph;
  // Each lookup sees the original glyph; the substitute written last stands.
  for (uint32_t i = 0; i < count; ++i) {
    // Lookups run in the order of the lookup list, whatever order the feature names them in, and
    // one named twice runs once.
    if (std::find(lookups.begin(), lookups.end(), i) == lookups.end()) continue;
    uint16_t offset = t.U16(list + 2 + 2 * i);
    if (!t.ok()) return OTGSUB_NONE;
    // A lookup that does not cover the glyph succeeds without touching sub, so starting from glyph
    // instead of result would undo an earlier substitution.
    unsigned long sub = result;
    rc = InterpreteOneLookupTable(list + offset, glyph, sub);
    if (rc == 0) result = sub;
  }
  out = result;
  return rc;
}

long COT_GSUB::InterpreteOneLookupTable(uint32_t lookup, unsigned long glyph,
                                        unsigned long& out) {
  CTTFSpan t = m_table;
  uint16_t type = t.U16(lookup), count = t.U16(lookup + 4);
  if (!t.ok() || count == 0) return OTGSUB_NONE;
  // Other lookup types have subtables of formats 1 and 2 too, with other fields: reading them
  // as single substitutions would invent glyphs.
  if (type != 1) return OTGSUB_NONE;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t offset = t.U16(lookup + 6 + 2 * i);
    uint32_t subtable = lookup + offset;
    uint16_t format = t.U16(subtable);
    if (!t.ok()) return OTGSUB_NONE;
    long rc;
    if (format == 1)
      rc = InterpreteSingleSubstFormat1(subtable, glyph, out);
    else if (format == 2)
      rc = InterpreteSingleSubstFormat2(subtable, glyph, out);
    else
      return OTGSUB_NONE;
    if (rc != 0) return rc;
  }
  return DKR_OK;
}

long COT_GSUB::InterpreteSingleSubstFormat1(uint32_t subtable, unsigned long glyph,
                                            unsigned long& out) {
  CTTFSpan t = m_table;
  uint16_t coverage = t.U16(subtable + 2), delta = t.U16(subtable + 4);
  if (!t.ok()) return OTGSUB_NONE;
  uint32_t index;
  // The sum wraps at 16 bits, so delta can step backwards: glyph 100 with delta 65526 gives 65626,
  // masked to 90. A glyph outside the coverage leaves out alone and still returns DKR_OK.
  if (CoverageIndex(subtable + coverage, glyph, index)) out = (glyph + delta) & 0xFFFF;
  return DKR_OK;
}

long COT_GSUB::InterpreteSingleSubstFormat2(uint32_t subtable, unsigned long glyph,
                                            unsigned long& out) {
  CTTFSpan t = m_table;
  uint16_t coverage = t.U16(subtable + 2), count = t.U16(subtable + 4);
  if (!t.ok()) return OTGSUB_NONE;
  uint32_t index;
  if (CoverageIndex(subtable + coverage, glyph, index)) {
    if (index >= count) return DKR_OK;  // a coverage longer than the substitutes maps nothing more
    // Substitutes run parallel to the coverage, two bytes each from offset 6, so index 3 is read
    // at subtable + 12.
    uint16_t g = t.U16(subtable + 6 + 2 * index);
    if (!t.ok()) return OTGSUB_NONE;
    out = g;
  }
  return DKR_OK;
}

bool COT_GSUB::CoverageIndex(uint32_t coverage, unsigned long glyph, uint32_t& index) {
  CTTFSpan t = m_table;
  uint16_t format = t.U16(coverage), count = t.U16(coverage + 2);
  if (!t.ok() || format != 1 || !t.Has(coverage + 4, 2ull * count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // The values read have 16 bits, so a glyph id above 0xFFFF matches nothing.
    if (t.U16(coverage + 4 + 2 * i) == glyph) {
      index = i;
      return true;
    }
  }
  return false;
}
