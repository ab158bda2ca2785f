// COT_GSUB: the vertical form of a glyph from the font's GSUB "vert" feature for Chinese
// (script "hani", language system "CHN "), through single substitutions. Every list and
// offset is checked against the GSUB table before it is read; a bad table substitutes nothing.
#pragma once
#include "engine/font/OTResult.h"
#include "engine/font/TTFBytes.h"

#include <vector>

class COT_GSUB {
 public:
  /// table: the GSUB table. Reads the version and the three list offsets.
  void Set(CTTFSpan table);
  /// DKR_OK with out the vertical form; any other result (OTResult.h) with out = glyph.
  long GetOneSubtitutionGlyphIndex(unsigned long glyph, unsigned long& out);

  uint32_t version = 0;
  uint16_t scriptListOffset = 0, featureListOffset = 0, lookupListOffset = 0;

 private:
  long GetOneScriptTAbleOffset(uint32_t& script);
  long GetOneLangSysTableOffset(uint32_t script, uint32_t& langSys);
  long GetFeatureIndices(uint32_t script, uint32_t langSys, std::vector<uint16_t>& features);
  long GetVertFeartureTableOffset(const std::vector<uint16_t>& features, uint32_t& feature);
  long GetLookupIndices(uint32_t feature, std::vector<uint16_t>& lookups);
  long GetOneSbtsGlyphIndex(const std::vector<uint16_t>& lookups, unsigned long glyph,
                            unsigned long& out);
  long InterpreteOneLookupTable(uint32_t lookup, unsigned long glyph, unsigned long& out);
  long InterpreteSingleSubstFormat1(uint32_t subtable, unsigned long glyph, unsigned long& out);
  long InterpreteSingleSubstFormat2(uint32_t subtable, unsigned long glyph, unsigned long& out);
  /// The glyph's index in a format-1 coverage; false when absent or of another format.
  bool CoverageIndex(uint32_t coverage, unsigned long glyph, uint32_t& index);

  CTTFSpan m_table;  // offsets below are from its start
};
