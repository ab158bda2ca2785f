// A reader of an OpenType font's GSUB table that finds the single substitutions of one
// feature ("vert": the vertical forms of CJK punctuation and brackets). The table comes from
// fonts inside books, so every offset and count is checked against the table's length; a
// table that points outside itself yields no substitutions at all.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

class CMercOTFeature {
 public:
  CMercOTFeature() = default;
  virtual ~CMercOTFeature() = default;
  CMercOTFeature(const CMercOTFeature&) = delete;
  CMercOTFeature& operator=(const CMercOTFeature&) = delete;

  /// Drops what it holds, then copies the face's whole GSUB table; false when the face has
  /// none (or FreeType cannot read it).
  bool LoadGSUBTable(FT_Face face);
  /// The same from bytes in memory (the caller keeps its buffer).
  bool LoadGSUBTable(const uint8_t* data, size_t size);
  /// Collects the lookups of every feature record tagged `feature` (the script and language
  /// tags do not narrow the search; fonts file "vert" under any of them) and reads their
  /// single-substitution subtables. Returns 0; a table that is not version 1.0, or that is
  /// damaged, leaves nothing collected.
  int ParseLookUpTable(const char* script, const char* language, const char* feature);
  void UnLoadGSUBTable();

  /// The substitute of a glyph from the first subtable whose coverage holds it: format 2's
  /// listed substitute, or format 1's glyph + delta (mod 65536). found false and the glyph
  /// itself when none holds it.
  uint32_t Substitute(uint32_t glyph, bool* found) const;

  bool HasTable() const { return !m_table.empty(); }
  const std::vector<uint16_t>& LookupIndices() const { return m_lookupIndices; }
  size_t SubtableCount() const { return m_subtables.size(); }

 private:
  struct CoverageRange {
    uint16_t first = 0, last = 0;
    uint32_t position = 0;  // coverage index of `first`, counted over the ranges before it
  };
  struct SingleSubst {
    int kind = 1;
    int format = 0;
    int16_t delta = 0;
    uint32_t covered = 0;  // glyphs in the coverage
    std::vector<CoverageRange> coverage;
    std::vector<uint16_t> substitutes;  // format 2
  };
  class Cursor;

  bool ReadLookup(uint16_t index);
  bool ReadSingleSubst(size_t at);
  bool ReadCoverage(size_t at, SingleSubst* s);

  // Damaged tables may point every lookup at one huge coverage; beyond this many ranges in
  // all the table is refused rather than expanded.
  static constexpr size_t kMaxRanges = 1 << 20;

  std::vector<uint8_t> m_table;
  uint16_t m_scriptList = 0, m_featureList = 0, m_lookupList = 0;
  std::vector<uint16_t> m_lookupIndices;
  std::vector<SingleSubst> m_subtables;
  size_t m_rangeCount = 0;
};

/// The page font engine's reader: the same table, the same answers.
class COTFeature final : public CMercOTFeature {};
