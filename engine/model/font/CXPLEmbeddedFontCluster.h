// CXPLEmbeddedFontCluster: the resource unit naming an embedded font cluster file; it reads
// the file on first need and keeps one CXPLEFCFont per font. A CXPLEFCFont is one subset
// font: TrueType data without a usable character map, and the sorted code-to-glyph pairs
// that replace it.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLResult.h"
#include "engine/storage/CXSLEmbeddedFontCluster.h"

#include <memory>
#include <vector>

constexpr long XPL_LOG_EFCFILENAME = 1050;
constexpr long XPL_LOG_EFCFONT = 1051;

class CXPLEFCFont {
 public:
  /// Looks its codes up in the cluster reader's pairs (sorted by code), which must outlive it.
  explicit CXPLEFCFont(const DK_EFCFONT& font);
  /// 0 when the code has no pair.
  unsigned long GetGlyphIndex(unsigned long code) const;
  unsigned GetCharCodeCount() const { return static_cast<unsigned>(m_count); }
  unsigned long GetCharCode(unsigned i) const { return i < m_count ? m_pairs[i].code : 0; }
  /// old takes code new (and new's glyph when new had a pair); false when old has none.
  bool ReplaceCharCode(unsigned long oldCode, unsigned long newCode);
  /// A standalone TrueType font whose character map comes from the pairs; file.data is
  /// new[] (freed with CXPLFont::FreeEmbeddedFontData). The subset is made in memory: no
  /// temporary file is written.
  long GetTTFData(__DKFILEINFO& file) const;

  const unsigned char* Data() const { return m_pData; }
  uint32_t Size() const { return m_nSize; }

 private:
  // The reader's pairs, shared by every font naming the same map, until a code is renamed:
  // then the font's own copy (m_own), sorted by code either way.
  const DK_EFCGLYPHPAIR* m_pairs = nullptr;
  size_t m_count = 0;
  std::vector<DK_EFCGLYPHPAIR> m_own;
  const unsigned char* m_pData = nullptr;  // the cluster reader's
  uint32_t m_nSize = 0;
};

class CXPLEmbeddedFontCluster : public CXPLBaseUnit {
 public:
  CXPLEmbeddedFontCluster();
  ~CXPLEmbeddedFontCluster() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_EMBEDDEDFONTCLUSTER; }
  void* QueryInterface(XEK_IID id) override;
  /// The cluster's one CXPLEmbeddedFontClusterEditor.
  CXPLEditorObject* GetEditorObj() override;
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;
  /// Post-parse hook: makes the location absolute; reads the file now when verifying.
  long PostParse(CXPLBaseUnitCollection* collection);
  /// Reads the file once (also after a failure); a bad font leaves its slot empty
  /// (XPL_LOG_EFCFONT).
  long ParseEFCData();
  /// 1-based; null out of range or for a font that could not be read.
  CXPLEFCFont* GetFont(int index);
  /// The number of fonts in the file (read when needed), unreadable ones included.
  int FontCount() {
    ParseEFCData();
    return static_cast<int>(m_fonts.size());
  }
  long GetCharCode(int index, unsigned long* codes, unsigned& count);

  CUnicodeString m_strBaseLoc;
  bool m_bRead = false;

 private:
  long ReadFonts();

  std::unique_ptr<CXSLEmbeddedFontCluster> m_pReader;
  std::vector<std::unique_ptr<CXPLEFCFont>> m_fonts;
};
