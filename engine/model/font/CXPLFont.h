// Font units as resource parts hold them: the font with its embedded-font record, width
// table and descriptor. A font turns itself into the descriptor the font engine loads,
// registers with its document's engine, hands out its embedded data and draws one
// character into a 24-bit bitmap for callers of the plain interface.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/storage/IEosContainer.h"

#include <map>
#include <memory>

class CXPLParserContext;
class IEosXMLSAXWriter;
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
  __XPL_EMBEDDEDFONTINFO(const __XPL_EMBEDDEDFONTINFO&) = delete;
  __XPL_EMBEDDEDFONTINFO& operator=(const __XPL_EMBEDDEDFONTINFO&) = delete;

  /// The font file's bytes (held by the record once read); DKR_INVALIDARG
  /// without a context.
  long GetFontData(CXPLParserContext* context, unsigned char*& data, unsigned long& size);
  /// Replaces the held bytes by a copy; a font without a location gets a new one from the
  /// road map. DKR_INVALIDARG for a null context or empty data, DKR_OUTOFMEMORY without
  /// memory.
  long SetFontData(CXPLParserContext* context, const __DKFILEINFO& file);

  __XPL_EMBEDDEDFONTBASEINFO m_base;
  CUnicodeString m_strFontFile;  // empty when the data is in a cluster
  __XPL_EMBEDDEDFONTFILEEX m_fileEx;
  CXPLEmbeddedFontCluster* m_pCluster = nullptr;  // borrowed, set after parsing
  CXPLFont* m_pFont = nullptr;                    // borrowed, the owner
  bool m_bDataSet = false;
  std::unique_ptr<unsigned char[]> m_pData;
  unsigned m_nDataSize = 0;
};

constexpr long XPL_LOG_FONTCLUSTER = 1052;
constexpr long XPL_LOG_FONTSIZE = 1053;
constexpr long XPL_LOG_FONTNAME = 1054;

/// Glyph widths and vertical metrics of a font, in 1/1000 em. The sequence texts are parsed
/// on first lookup; lookups change the table, so they run under the font engine's lock.
class CXPLFontWidthTable : public CXPLObject {
 public:
  struct CharWidthV {
    int advance = 0;
    int originX = 0;
    int originY = 0;
    bool operator==(const CharWidthV& o) const {
      return advance == o.advance && originX == o.originX && originY == o.originY;
    }
  };
  /// Codes past this are dropped: a range "c1 c2 w" never reaches past Unicode.
  static constexpr unsigned long kMaxCode = 0x10FFFF;

  CXPLFontWidthTable() = default;
  ~CXPLFontWidthTable() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_FONTWIDTHTABLE; }
  /// Post-parse hook: XPL_LOG_FONTSIZE for a default width or vertical advance below 1.
  long PostParse();
  double GetCharWidthH(unsigned long code, double size);
  void GetCharWidthV(unsigned long code, double size, double& advance, double& originX,
                     double& originY);
  bool ReplaceCharCode(unsigned long oldCode, unsigned long newCode);
  /// The attributes and children of "WidthTable" (the caller writes the element).
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  void InitCharWidthMapH();
  void InitCharWidthMapV();

  /// Runs of codes: "c1 c2" share one value, "c [v...]" list values from c on. Ranges are
  /// kept as ranges, so a table stays as small as its text.
  template <typename V>
  struct Runs {
    struct Run {
      unsigned long first = 0, last = 0;
      std::vector<V> values;  // one value for a range, else one per code
    };
    std::map<unsigned long, Run> byFirst;  // disjoint, keyed by first code
    const V* Find(unsigned long code) const;
    /// Adds codes [first, last] with values (one, or last-first+1); codes already present
    /// keep theirs.
    void Insert(unsigned long first, unsigned long last, const std::vector<V>& values);
    bool Remove(unsigned long code, V& value);
    size_t CodeCount() const;
    bool Empty() const { return byFirst.empty(); }
  };

  int m_nDefaultWidth = 1000;
  int m_nDefaultVAdvance = 1000;
  int m_nDefaultVOriginX = 500;
  int m_nDefaultVOriginY = -880;
  std::unique_ptr<Runs<int>> m_pWidths;
  std::unique_ptr<Runs<CharWidthV>> m_pVMetrics;
  std::unique_ptr<DK_ARRAY> m_pDefaultVMetrics;  // "DefaultVMetrics" until post-parse
  std::unique_ptr<CUnicodeString> m_pWidthsText;    // "Widths"
  std::unique_ptr<CUnicodeString> m_pVMetricsText;  // "VMetrics"
  bool m_bHorzParsed = false;
  bool m_bVertParsed = false;
};

/// What a font hands out (id 37), in this order: what it is, its face, and the bitmaps, codes
/// and data it gives. Texts belong to the font; a bitmap or font data is the caller's until
/// the matching Free.
class IXEKFont {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKFont() = default;
  virtual bool IsEmbedded() const = 0;
  virtual bool IsEmbeddedFontCluster() const = 0;
  virtual bool IsUnicodeText() const = 0;
  /// Null when empty.
  virtual const wchar_t* GetFontName() const = 0;
  virtual const wchar_t* GetFamilyName() const = 0;
  virtual int GetItalic() const = 0;
  virtual int GetWeight() const = 0;
  virtual DK_FONT_ENCODING_TYPE GetEncoding() const = 0;
  /// One character on white, or on the background colour.
  virtual long GetCharBitmap(double size, const __DK_RGBCOLOR& text, unsigned long code,
                             bool antialias, unsigned char*& info, unsigned char*& bits) = 0;
  virtual long GetCharBitmap(double size, const __DK_RGBCOLOR& text,
                             const __DK_RGBCOLOR& background, unsigned long code,
                             bool antialias, unsigned char*& info, unsigned char*& bits) = 0;
  /// Either may be null.
  virtual void FreeCharBitmap(unsigned char* info, unsigned char* bits) = 0;
  /// A cluster font's codes: their number with codes null, else at most count of them.
  virtual long GetCharCode(unsigned long* codes, unsigned& count) = 0;
  virtual long GetEmbeddedFontData(__DKFILEINFO& data) = 0;
  virtual long FreeEmbeddedFontData(__DKFILEINFO& data) = 0;
};

/// A font unit. It carries the interface parts IXEKBaseUnit and IXEKFont.
class CXPLFont : public CXPLBaseUnit, public IXEKFont {
 public:
  CXPLFont() = default;
  ~CXPLFont() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_FONT; }
  void* QueryInterface(XEK_IID id) override;
  /// The font's one CXPLFontEditor.
  CXPLEditorObject* GetEditorObj() override;
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;
  /// Post-parse hook: links the embedded record (XPL_LOG_FONTCLUSTER when its cluster is not
  /// found), checks the name (XPL_LOG_FONTNAME), registers the font with the context's engine
  /// and the unit.
  long PostParse(CXPLBaseUnitCollection* collection);

  /// The font behind an interface the engine handed out; null for null.
  static CXPLFont* FromInterface(IXEKFont* face) { return static_cast<CXPLFont*>(face); }

  // IXEKFont.
  bool IsEmbedded() const override { return m_pEmbeddedFont != nullptr; }
  bool IsEmbeddedFontCluster() const override {
    return m_pEmbeddedFont && m_pEmbeddedFont->m_pCluster != nullptr;
  }
  bool IsUnicodeText() const override { return m_bUnicodeText; }
  const wchar_t* GetFontName() const override { return m_strFontName.GetBufferOrNull(); }
  const wchar_t* GetFamilyName() const override { return m_strFamilyName.GetBufferOrNull(); }
  int GetItalic() const override { return m_nItalic; }
  int GetWeight() const override { return m_nWeight; }
  DK_FONT_ENCODING_TYPE GetEncoding() const override { return m_nEncoding; }
  /// One character as a 24-bit bottom-up bitmap: info is a new 48-byte block beginning with
  /// a BITMAPINFOHEADER, bits new[] rows padded to 4 bytes. Free both with FreeCharBitmap.
  long GetCharBitmap(double size, const __DK_RGBCOLOR& text, unsigned long code,
                     bool antialias, unsigned char*& info, unsigned char*& bits) override;
  long GetCharBitmap(double size, const __DK_RGBCOLOR& text, const __DK_RGBCOLOR& background,
                     unsigned long code, bool antialias, unsigned char*& info,
                     unsigned char*& bits) override;
  void FreeCharBitmap(unsigned char* info, unsigned char* bits) override;
  long GetCharCode(unsigned long* codes, unsigned& count) override;
  /// A standalone font file (cluster fonts get a character map); free with
  /// FreeEmbeddedFontData.
  long GetEmbeddedFontData(__DKFILEINFO& data) override;
  long FreeEmbeddedFontData(__DKFILEINFO& data) override;

  bool NeedForceEmbedded() const { return !IsEmbedded() && m_bForceEmbedded; }
  /// The descriptor the engine loads; the size is left as the caller set it.
  void GetDKFont(__DK_FONT& font) const;

  CUnicodeString m_strFontName;
  CUnicodeString m_strFamilyName;
  int m_nItalic = 0;  // -1 default slant, > 0 an angle in degrees, else upright
  int m_nWeight = 0;  // -1 bold, -2 heavy, > 0 on the 100-900 scale, else normal
  bool m_bUnicodeText = true;
  DK_FONT_ENCODING_TYPE m_nEncoding = 1;
  std::unique_ptr<__XPL_EMBEDDEDFONTINFO> m_pEmbeddedFont;
  std::unique_ptr<CXPLFontWidthTable> m_pWidthTable;
  std::unique_ptr<XPL_FONTDESCRIPTOR> m_pDescriptor;
  const CUnicodeString* m_pResBaseLoc = nullptr;  // borrowed from its resource
  bool m_bForceEmbedded = false;
};
