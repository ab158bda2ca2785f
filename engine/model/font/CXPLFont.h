// Font units as the resource parser fills them: the font with its embedded-font record,
// width table and descriptor, and the embedded font cluster. Loading faces, widths lookups
// and cluster reading come with the font layer built on these members.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLModelTypes.h"

#include <map>

class CXPLEmbeddedFontCluster;
class CXPLFont;

struct XPL_FONTDESCRIPTOR {
  bool m_bFixedPitch = false;
  bool m_bSerif = false;
  bool m_bItalic = false;
};

/// "Base" of an embedded font: the face the embedded data stands for.
struct __XPL_EMBEDDEDFONTBASEINFO {
  CUnicodeString m_strFontName;
  CUnicodeString m_strFamilyName;
  int m_nItalic = 0;
  int m_nWeight = 0;
};

/// "FontFileEx": font number m_nIndex (from 1) of the embedded font cluster m_nBaseRef.
struct __XPL_EMBEDDEDFONTFILEEX {
  long m_nBaseRef = 0;
  int m_nIndex = 0;
};

struct __XPL_EMBEDDEDFONTINFO {
  __XPL_EMBEDDEDFONTINFO() = default;
  ~__XPL_EMBEDDEDFONTINFO() { delete[] m_pData; }
  __XPL_EMBEDDEDFONTINFO(const __XPL_EMBEDDEDFONTINFO&) = delete;
  __XPL_EMBEDDEDFONTINFO& operator=(const __XPL_EMBEDDEDFONTINFO&) = delete;

  __XPL_EMBEDDEDFONTBASEINFO m_base;
  CUnicodeString m_strFontFile;  // empty when the data is in a cluster
  __XPL_EMBEDDEDFONTFILEEX m_fileEx;
  CXPLEmbeddedFontCluster* m_pCluster = nullptr;  // borrowed, set after parsing
  CXPLFont* m_pFont = nullptr;                    // borrowed, the owner
  bool m_bDataSet = false;
  unsigned char* m_pData = nullptr;  // owned array
  unsigned m_nDataSize = 0;
};

/// Glyph widths and vertical metrics of a font, in 1/1000 em.
class CXPLFontWidthTable : public CXPLObject {
 public:
  struct CharWidthV {
    int advance = 0;
    int originX = 0;
    int originY = 0;
  };

  CXPLFontWidthTable() = default;
  ~CXPLFontWidthTable() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FONTWIDTHTABLE; }
  /// Post-parse hook; the sequences are read on the first lookup, so nothing fails here.
  long PostParse() { return 0; }

  int m_nDefaultWidth = 1000;
  int m_nDefaultVAdvance = 1000;
  int m_nDefaultVOriginX = 500;
  int m_nDefaultVOriginY = -880;
  std::map<unsigned, int>* m_pWidths = nullptr;           // owned
  std::map<unsigned, CharWidthV>* m_pVMetrics = nullptr;  // owned
  DK_ARRAY* m_pDefaultVMetrics = nullptr;                 // owned; "DefaultVMetrics"
  CUnicodeString* m_pWidthsText = nullptr;                // owned; "Widths"
  CUnicodeString* m_pVMetricsText = nullptr;              // owned; "VMetrics"
  bool m_bHorzParsed = false;
  bool m_bVertParsed = false;
};

class CXPLFont : public CXPLBaseUnit {
 public:
  CXPLFont() = default;
  ~CXPLFont() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_FONT; }
  void* QueryInterface(XEK_IID id) override;
  /// Post-parse hook: links the embedded record to this font and registers the unit.
  long PostParse(CXPLBaseUnitCollection* collection);

  CUnicodeString m_strFontName;
  CUnicodeString m_strFamilyName;
  int m_nItalic = 0;  // -1 default slant, > 0 an angle in degrees, else upright
  int m_nWeight = 0;  // -1 bold, -2 heavy, > 0 on the 100-900 scale, else normal
  bool m_bUnicodeText = true;
  DK_FONT_ENCODING_TYPE m_nEncoding = 1;
  __XPL_EMBEDDEDFONTINFO* m_pEmbeddedFont = nullptr;  // owned
  CXPLFontWidthTable* m_pWidthTable = nullptr;        // owned
  XPL_FONTDESCRIPTOR* m_pDescriptor = nullptr;        // owned
  const CUnicodeString* m_pResBaseLoc = nullptr;      // borrowed from its resource
  bool m_bForceEmbedded = false;
};

class CXPLEmbeddedFontCluster : public CXPLBaseUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_EMBEDDEDFONTCLUSTER; }
  void* QueryInterface(XEK_IID id) override;
  /// Post-parse hook: registers the unit; the file is read on first use.
  long PostParse(CXPLBaseUnitCollection* collection);

  CUnicodeString m_strBaseLoc;
  bool m_bRead = false;
};
