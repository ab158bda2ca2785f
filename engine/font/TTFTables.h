// The TrueType table objects the subsetter reads from a font and writes into the subset: the
// offset table and directory, head, maxp, hhea, hmtx, loca, name, post and the tables copied
// through unchanged (OS/2, cvt, fpgm, prep). Reading checks every field against its table.
#pragma once
#include "engine/font/OTResult.h"
#include "engine/font/TTFBytes.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CTT_GlyphObj;

/// Output bytes of one table, built by CreateOutputString and dropped once written.
class CITTFSerializeImp {
 public:
  virtual ~CITTFSerializeImp() = default;
  /// DKR_OK, or DKR_FAILED when the table cannot be written (a value does not fit its field).
  virtual long CreateOutputString() = 0;
  virtual const unsigned char* GetOutputString() const { return m_output.data(); }
  virtual unsigned long GetOutputStringLength() const { return m_output.size(); }
  virtual void ReleaseOutputString() { std::vector<unsigned char>().swap(m_output); }

 protected:
  std::vector<unsigned char> m_output;
};

/// Sum of the bytes as big-endian 32-bit words, the last one completed with zeros.
unsigned long CalcTableChecksum(const unsigned char* data, unsigned long length);

struct _BBox {
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

struct __TT_LONGHORMETRIC2 {
  uint16_t advanceWidth = 0;
  int16_t lsb = 0;
};

class CTT_FileHead : public CITTFSerializeImp {
 public:
  /// Also sets searchRange, entrySelector and rangeShift for that many tables.
  void SetNumOfTables(int count);
  long CreateOutputString() override;

  uint32_t sfntVersion = 0;
  uint16_t numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
};

struct CTT_TABLEDIRENTRY {
  uint32_t tag = 0, checkSum = 0, offset = 0, length = 0;
};

/// Directory entries in ascending tag order. Output lists the entries whose tags occur in the
/// filter string.
class CTT_TABLEDIRENTRYS : public CITTFSerializeImp {
 public:
  const CTT_TABLEDIRENTRY* Find(const char* tag) const;
  void Put(const CTT_TABLEDIRENTRY& entry) { m_entries[entry.tag] = entry; }
  void SetTableOffset(const char* tag, unsigned long value);
  void SetTableLength(const char* tag, unsigned long value);
  void SetTableCheckSum(const char* tag, unsigned long value);
  void SetFilterString(const std::string& filter) { m_filter = filter; }
  /// n entries of zeros: the placeholder written before the tables.
  void CreateOutputStringBlank(int n);
  long CreateOutputString() override;
  const std::map<uint32_t, CTT_TABLEDIRENTRY>& Entries() const { return m_entries; }

 private:
  bool Passes(uint32_t tag) const;
  std::map<uint32_t, CTT_TABLEDIRENTRY> m_entries;
  std::string m_filter;
};

class CTT_HEAD : public CITTFSerializeImp {
 public:
  /// false when the table is shorter than its 54 bytes.
  bool Read(CTTFSpan table);
  void setMaxBBox(const _BBox& box) { xMin = box.xMin, yMin = box.yMin, xMax = box.xMax, yMax = box.yMax; }
  long CreateOutputString() override;

  uint32_t version = 0, fontRevision = 0, checkSumAdjustment = 0, magicNumber = 0;
  uint16_t flags = 0, unitsPerEm = 0;
  unsigned char created[8] = {0}, modified[8] = {0};
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0, lowestRecPPEM = 0, fontDirectionHint = 0, indexToLocFormat = 0,
           glyphDataFormat = 0;
};

class CTT_MAXP : public CITTFSerializeImp {
 public:
  /// A version-1.0 table has 32 bytes, any other (CFF fonts) at least 6.
  bool Read(CTTFSpan table);
  long CreateOutputString() override;
  uint16_t numGlyphs() const { return fields[0]; }

  uint32_t version = 0;
  uint16_t fields[14] = {0};  // numGlyphs first, then the limits in file order
};

class CTT_HHEA : public CITTFSerializeImp {
 public:
  bool Read(CTTFSpan table);
  long CreateOutputString() override;
  uint16_t numberOfHMetrics() const { return fields[15]; }

  uint32_t version = 0;
  uint16_t fields[16] = {0};  // ascender ... metricDataFormat, numberOfHMetrics
};

class CTT_HMTX : public CITTFSerializeImp {
 public:
  CTT_HMTX(uint16_t numberOfHMetrics, uint16_t numGlyphs);
  /// The table must hold every pair and side bearing the counts promise.
  bool Read(CTTFSpan table);
  /// DKR_OK with the metric, or OTF_GLYPH_OUTOFRANGE for a glyph id not below numGlyphs.
  long GetAdvancedWidth(unsigned long glyph, __TT_LONGHORMETRIC2& metric) const;
  void SetIndexStart(int start) { m_indexStart = start; }
  void SetEmbeddingMatrix(const __TT_LONGHORMETRIC2& metric) { m_outMetrics.push_back(metric); }
  void ResetOutputMetrics() { m_outMetrics.clear(); }
  long CreateOutputString() override;

 private:
  uint16_t m_numGlyphs;
  std::vector<__TT_LONGHORMETRIC2> m_pairs;  // numberOfHMetrics of them
  std::vector<int16_t> m_lsbs;
  std::vector<__TT_LONGHORMETRIC2> m_outMetrics;
  int m_indexStart = 3;
};

class CTT_LOCA : public CITTFSerializeImp {
 public:
  CTT_LOCA(uint16_t indexToLocFormat, uint16_t numGlyphs, CTTFSpan table)
      : m_format(indexToLocFormat), m_numGlyphs(numGlyphs), m_table(table) {}
  /// The table must hold numGlyphs + 1 offsets of its format.
  bool Valid() const;
  /// 1 with the glyph's offsets inside glyf, 0 for a glyph id not below numGlyphs.
  long GetOneGlyfDataOffsetThrGlyfIndex(unsigned long& start, unsigned long& end,
                                        unsigned long glyph) const;
  void setIndexStart(int start) { m_indexStart = start; }
  void SetOutputGlyph(const std::vector<std::unique_ptr<CTT_GlyphObj>>* glyphs) { m_out = glyphs; }
  /// The format written: the font's, or long when short offsets cannot reach the glyphs.
  void SetOutputFormat(uint16_t format) { m_outFormat = format; }
  long CreateOutputString() override;
  uint16_t format() const { return m_format; }

 private:
  uint16_t m_format, m_numGlyphs;
  CTTFSpan m_table;
  int m_indexStart = 3;
  uint16_t m_outFormat = 0;
  const std::vector<std::unique_ptr<CTT_GlyphObj>>* m_out = nullptr;
};

struct TT_NAMERECORD2 {
  uint16_t platformID = 0, encodingID = 0, languageID = 0, nameID = 0, length = 0;
  uint32_t offset = 0;
};

class CTT_NAMETABLE : public CITTFSerializeImp {
 public:
  /// Keeps the Windows-platform records with copies of their strings; false when a record or
  /// its string lies outside the table.
  bool Read(CTTFSpan table);
  long CreateOutputString() override;

  uint16_t format = 0, count = 0, stringOffset = 0;
  std::vector<TT_NAMERECORD2> records;
  std::vector<std::vector<unsigned char>> strings;
};

class CTT_POST : public CITTFSerializeImp {
 public:
  bool Read(CTTFSpan table);
  long CreateOutputString() override;

  uint32_t version = 0, italicAngle = 0;
  int16_t underlinePosition = 0, underlineThickness = 0;
  uint32_t isFixedPitch = 0, minMemType42 = 0, maxMemType42 = 0, minMemType1 = 0,
           maxMemType1 = 0;
};

/// A table written back byte for byte.
class CTT_CopiedTable : public CITTFSerializeImp {
 public:
  explicit CTT_CopiedTable(CTTFSpan table) : m_table(table) {}
  long CreateOutputString() override;
  unsigned long length() const { return static_cast<unsigned long>(m_table.size()); }

 private:
  CTTFSpan m_table;
};

class CTT_OS2 : public CTT_CopiedTable {
 public:
  using CTT_CopiedTable::CTT_CopiedTable;
};
class CTT_CVT : public CTT_CopiedTable {
 public:
  using CTT_CopiedTable::CTT_CopiedTable;
};
class CTT_fpgm : public CTT_CopiedTable {
 public:
  using CTT_CopiedTable::CTT_CopiedTable;
};
class CTT_prep : public CTT_CopiedTable {
 public:
  using CTT_CopiedTable::CTT_CopiedTable;
};
