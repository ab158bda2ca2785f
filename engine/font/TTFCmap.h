// The cmap: the Windows-platform subtables of a font (formats 2, 4, 10, 12 and 14) with their
// character lookups, and the one format-4 subtable a subset with a character map carries.
#pragma once
#include "engine/font/TTFTables.h"

#include <memory>
#include <vector>

class CTT_Cmap2;

struct __CTT_CmapSubtableHead {
  uint16_t platformID = 0, encodingID = 0;
  uint32_t offset = 0;  // from the start of the cmap table
};

/// One subtable. Its view runs from the subtable to the end of the cmap (or to its own stated
/// length when that is shorter), and every lookup stays inside it.
class CMapSubtableFomat {
 public:
  CMapSubtableFomat(uint16_t format, CTTFSpan subtable, const CTT_Cmap2* owner)
      : m_format(format), m_sub(subtable), m_owner(owner) {}
  virtual ~CMapSubtableFomat() = default;
  virtual long TTFSerialize(std::vector<unsigned char>& out) {
    (void)out;
    return DKR_OK;
  }
  /// The glyph for a code, 0 when none. The flag does not change the result.
  virtual unsigned long GetOneGlyphIndex(unsigned long code, long flag) = 0;
  virtual void Reset() {}
  /// Whether the header and arrays the lookups rely on fit the view.
  virtual bool Valid() = 0;
  uint16_t format() const { return m_format; }

 protected:
  uint16_t m_format;
  CTTFSpan m_sub;
  const CTT_Cmap2* m_owner;
};

class CMapSubtableFomat2 : public CMapSubtableFomat {
 public:
  using CMapSubtableFomat::CMapSubtableFomat;
  unsigned long GetOneGlyphIndex(unsigned long code, long flag) override;
  bool Valid() override;
};

class CMapSubtableFomat4 : public CMapSubtableFomat {
 public:
  using CMapSubtableFomat::CMapSubtableFomat;
  unsigned long GetOneGlyphIndex(unsigned long code, long flag) override;
  bool Valid() override;
  long TTFSerialize(std::vector<unsigned char>& out) override;
  void Reset() override;
  /// One segment mapping a single code (startCode = endCode) for a written subtable.
  void AddSegment(uint16_t code, uint16_t idDelta);

  uint16_t segCountX2 = 0, segCount = 0, searchRange = 0, entrySelector = 0, rangeShift = 0,
           reservedPad = 0;
  std::vector<uint16_t> endCode, startCode, idDelta, idRangeOffset;
};

class CMapSubtableFomat10 : public CMapSubtableFomat {
 public:
  using CMapSubtableFomat::CMapSubtableFomat;
  unsigned long GetOneGlyphIndex(unsigned long code, long flag) override;
  bool Valid() override;
};

class CMapSubtableFomat12 : public CMapSubtableFomat {
 public:
  using CMapSubtableFomat::CMapSubtableFomat;
  unsigned long GetOneGlyphIndex(unsigned long code, long flag) override;
  bool Valid() override;
};

/// Variation sequences map (code, selector) pairs, never a single code: lookups give 0.
class CMapSubtableFomat14 : public CMapSubtableFomat {
 public:
  using CMapSubtableFomat::CMapSubtableFomat;
  unsigned long GetOneGlyphIndex(unsigned long, long) override { return 0; }
  bool Valid() override;
};

class CTT_Cmap2 : public CITTFSerializeImp {
 public:
  /// cmap: the whole cmap table.
  explicit CTT_Cmap2(CTTFSpan cmap) : m_cmap(cmap) {}
  /// Reads the encoding records and makes the Windows-platform subtables; false when a record
  /// or a subtable's header lies outside the table.
  bool SetCmap();
  /// The first nonzero glyph of the subtables of encodings 1 and 3, in record order.
  unsigned long GetOneGlyphIndex(unsigned long code);
  int GetIndexStart() const { return 3; }  // the first made glyph (an index)
  /// Replaces the font's subtables with one format-4 subtable mapping each code below 0x10000
  /// to 3 + its position in codes.
  void CreateCmapFormat4(const unsigned long* codes, unsigned long count);
  long TTFSerialize(std::vector<unsigned char>& out);
  long CreateOutputString() override;

  uint16_t version = 0, numTables = 0;
  std::vector<__CTT_CmapSubtableHead> heads;
  std::vector<std::unique_ptr<CMapSubtableFomat>> subtables;  // parallel to heads; may be null

 private:
  CTTFSpan m_cmap;
};
