// COTFeature: reads a face's GSUB table and lists the single-substitution sub-tables of one
// feature under a script and language system (the font engine's vertical forms). Every
// offset and count is checked against the table; a bad table gives no sub-tables.
#pragma once
#include "engine/base/DKResult.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

/// One sub-table: for format 1 (single substitution) coverage[i] becomes substitutes[i].
struct COTLookupSubTable {
  int format = 0;
  std::vector<uint16_t> coverage;
  std::vector<uint16_t> substitutes;
};

class COTFeature {
 public:
  COTFeature() = default;
  /// DKR_OK with the table read, DKR_FAILED when the face has none.
  long LoadGSUBTable(FT_Face face);
  /// Same from the table's bytes.
  long LoadGSUBTable(const unsigned char* data, size_t size);
  /// DKR_OK when the feature was found under the script (the language system, else the
  /// script's default one); its single substitutions are in SubTables(). DKR_FAILED otherwise.
  /// Reading stops after a bound on sub-tables and glyphs (far above any real feature).
  long ParseLookUpTable(const char* script, const char* language, const char* feature);
  const std::vector<std::unique_ptr<COTLookupSubTable>>& SubTables() const { return m_subTables; }

 private:
  bool U16(size_t at, uint16_t& v) const;
  bool U32(size_t at, uint32_t& v) const;
  bool Tag(size_t at, const char* tag) const;
  void ReadLookup(size_t lookup);
  void ReadSingle(size_t subtable);
  bool ReadCoverage(size_t coverage, std::vector<uint16_t>& glyphs) const;

  std::vector<unsigned char> m_table;
  std::vector<std::unique_ptr<COTLookupSubTable>> m_subTables;
  size_t m_readsLeft = 0;  // of the feature being read; see kMaxFeatureReads
};
