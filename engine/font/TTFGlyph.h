// The glyf table of a subset: the records of the wanted glyphs, the closure over composite
// components (each source glyph given one new id, so a loop of components ends), and the
// written glyph data with component ids renumbered.
#pragma once
#include "engine/font/TTFTables.h"

#include <map>
#include <memory>
#include <vector>

class CTT_Cmap2;

/// One glyph of the subset: a range of the source glyf table.
class CTT_GlyphObj {
 public:
  CTT_GlyphObj(CTTFSpan glyf, unsigned long start, unsigned long end)
      : m_glyf(glyf), m_start(start), m_end(end) {}
  bool HasData() const { return m_end > m_start; }
  /// Reads numberOfContours and the box; DKR_FAILED when the data is shorter than the header.
  long GetOneGlyphBB(_BBox& box);
  /// Appends the glyph with component ids renumbered, padded to padUnit; DKR_FAILED on a
  /// malformed composite.
  long TTFSerializeAGlyph(std::vector<unsigned char>& out, const class CTT_Glyph* owner,
                          unsigned padUnit);
  unsigned long getObjLength() const { return m_outLength; }
  unsigned long outOffset() const { return m_outOffset; }
  CTTFSpan data() const { return m_glyf.Sub(m_start, m_end - m_start); }

  bool m_toExamine = true;
  int16_t m_numberOfContours = 0;
  _BBox m_box;

 private:
  friend class CTT_Glyph;
  CTTFSpan m_glyf;
  unsigned long m_start, m_end;
  unsigned long m_outOffset = 0, m_outLength = 0;
};

class CTT_Glyph : public CITTFSerializeImp {
 public:
  explicit CTT_Glyph(CTTFSpan glyf) : m_glyf(glyf) {}
  /// Appends a record for [start, end) of glyf; DKR_FAILED when the range is reversed or
  /// outside.
  long GetOneGlyphObjThrOffset(unsigned long start, unsigned long end);
  /// Appends the record and metric of a source glyph (empty for an id the font lacks); DKR_FAILED
  /// when its loca range lies outside glyf.
  long AddSourceGlyph(unsigned long glyph);
  /// Appends a record with no data (a glyph id the source does not have).
  void AddEmptyGlyph();
  unsigned long getNumOfGlyphs() const { return m_records.size(); }
  void SetTables(CTT_HMTX* hmtx, CTT_LOCA* loca, CTT_Cmap2* cmap) {
    m_hmtx = hmtx, m_loca = loca, m_cmap = cmap;
  }
  /// Empties the records, component map and box, so a subset can be generated again.
  void ResetOutput();
  /// Adds the components of every composite still to be examined, pass after pass, until a
  /// pass finds none. DKR_FAILED on a malformed glyph or a component outside the font.
  long CloseOverComponents();
  /// 1 for a composite glyph (its new components appended), 0 otherwise, -1 on bad data (a
  /// kind, not a result code).
  long ParseOneGlyph(CTT_GlyphObj& glyph);
  /// Glyph data is padded to m_padUnit bytes per glyph so that every loca offset is exact.
  void SetPadUnit(unsigned unit) { m_padUnit = unit; }
  /// Closure, then the glyphs in record order; DKR_FAILED on a malformed glyph.
  long CreateOutputString() override;
  void GetMaxBB(_BBox& box) const { box = m_box; }
  /// Total of the padded glyph data (the last loca offset).
  unsigned long TotalLength() const { return m_total; }
  /// The new id of a component source glyph; false when it is none.
  bool NewIdOf(uint16_t source, uint16_t& id) const;
  const std::vector<std::unique_ptr<CTT_GlyphObj>>& Records() const { return m_records; }

 private:
  bool HasComponentLoop() const;
  CTTFSpan m_glyf;
  std::vector<std::unique_ptr<CTT_GlyphObj>> m_records;
  _BBox m_box;
  std::map<uint16_t, uint16_t> m_components;
  CTT_HMTX* m_hmtx = nullptr;
  CTT_LOCA* m_loca = nullptr;
  CTT_Cmap2* m_cmap = nullptr;
  unsigned m_padUnit = 4;
  unsigned long m_total = 0;
  bool m_closed = false;
};
