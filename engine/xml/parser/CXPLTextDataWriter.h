// CXPLTextDataWriter<T>: the value writers that turn an attribute value or a text into a
// typed target, for every value type of the part schemas, and the keyword tables of the
// schemas' enumerations. Writers are stateless: one instance may serve any number of nodes
// and parses at once. Numbers never depend on the process locale.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKColor.h"
#include "engine/base/DKValueText.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parser/CXPLXMLNodeParser.h"

#include <memory>
#include <vector>

// WriteData results: DKR_OK stored; DKR_FAILED the text could not be parsed (the target may be
// partly changed); DKR_INVALIDARG a value type the writer does not take (target untouched);
// DKR_OUTOFMEMORY no memory.

/// The primary template covers the plain numbers (double, float, long, int, unsigned, bool)
/// and the texts and structured values; each is defined in the .cpp for its T.
template <typename T>
class CXPLTextDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override;
};

template <>
long CXPLTextDataWriter<double>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<float>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<long>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<int>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<unsigned>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<bool>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<CUnicodeString>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<__DK_POS>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<__DK_BOX>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<__DK_MATRIX>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<__DK_COLOR>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<DK_ARRAY>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<__XPL_DASH>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<DK_CLOCKTIME>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<DK_REPEATCOUNT>::WriteData(void* target, __DK_VARIANT value);
template <>
long CXPLTextDataWriter<std::vector<long>>::WriteData(void* target, __DK_VARIANT value);

/// An integer-valued enumeration stored as T: any value kept (shading extend, kerning).
template <typename T>
class CXPLIntEnumDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override {
    int n = 0;
    long rc = ReadInt(value, n);
    if (rc == 0) *static_cast<T*>(target) = static_cast<T>(n);
    return rc;
  }
  /// Type 3 as it is, type 1 through Str2Int; DKR_INVALIDARG otherwise.
  static long ReadInt(__DK_VARIANT value, int& out);
};

template <typename T>
long CXPLIntEnumDataWriter<T>::ReadInt(__DK_VARIANT value, int& out) {
  if (value.type == __DK_VARIANT::INT) {
    out = value.nValue;
    return DKR_OK;
  }
  if (value.type == __DK_VARIANT::TEXT) {
    out = Str2Int(value.pText);
    return DKR_OK;
  }
  return DKR_INVALIDARG;
}

/// Character and reading directions: 90, 180 and 270 kept, anything else 0.
template <typename T>
class CXPLDirectionDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override {
    int n = 0;
    long rc = CXPLIntEnumDataWriter<int>::ReadInt(value, n);
    if (rc == 0) *static_cast<T*>(target) = static_cast<T>(n == 90 || n == 180 || n == 270 ? n : 0);
    return rc;
  }
};

/// Line caps and joins: the document's 1 and 2 are the engine's 2 and 1; anything else 0.
template <typename T>
class CXPLLineStyleDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override {
    int n = 0;
    long rc = CXPLIntEnumDataWriter<int>::ReadInt(value, n);
    if (rc == 0) *static_cast<T*>(target) = static_cast<T>(n == 1 ? 2 : n == 2 ? 1 : 0);
    return rc;
  }
};

/// One keyword enumeration: keywords compared in order, ASCII case ignored, nothing trimmed;
/// a text that matches none stores the default.
struct XPLKeyword {
  const wchar_t* keyword;
  int value;
};
struct XPLKeywordTable {
  const char* typeName;
  const XPLKeyword* keywords;
  int count;
  int defaultValue;

  int Lookup(const wchar_t* text) const;
};

/// Stores the keyword's value as T; type 1 only (else DKR_INVALIDARG); never fails otherwise.
template <typename T>
class CXPLKeywordDataWriter : public CXPLDataWriter {
 public:
  explicit CXPLKeywordDataWriter(const XPLKeywordTable& table) : m_table(table) {}
  long WriteData(void* target, __DK_VARIANT value) override {
    if (value.type != __DK_VARIANT::TEXT) return DKR_INVALIDARG;
    *static_cast<T*>(target) = static_cast<T>(m_table.Lookup(value.pText));
    return DKR_OK;
  }

 private:
  const XPLKeywordTable& m_table;
};

extern const XPLKeywordTable XPLKeywords_XEK_PIECESTYLE_FONTWEIGHT;
extern const XPLKeywordTable XPLKeywords_XEK_PIECESTYLE_FONTSTYLE;
extern const XPLKeywordTable XPLKeywords_XEK_PIECESTYLE_TEXTALIGN;
extern const XPLKeywordTable XPLKeywords_XEK_PIECE_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_SECTION_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_RUBYGROUP_POSITION;
extern const XPLKeywordTable XPLKeywords_XEK_RUBYGROUP_ALIGN;
extern const XPLKeywordTable XPLKeywords_XEK_MARKER_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_PIECEWRAP_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_PIECEALIGN_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ANNOT_TYPE;
extern const XPLKeywordTable XPLKeywords_XPL_RICHEDITCONTENTTYPE;
extern const XPLKeywordTable XPLKeywords_DK_RADIO_MARK_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_CHECKBOX_MARK_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_RADIO_SHAPE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_CHECKBOX_SHAPE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_BUTTON_HIGHLIGHTING_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_FORM_TEXTVALIGN_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_FORM_TEXTHALIGN_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_DASHSTYLE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_FORMBORDER_APPEARANCE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ANIMACCUM_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ANIMADDITIVE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ANIMFILL_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_SHADINGMAP_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_SCRIPTLANGUAGE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_AUDIOICON_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_REFLECTMETHOD_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_FILLRULE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_FONT_ENCODING_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_COLORSPACE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_MOTIONANIMROTATE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ANIMTRIGGER_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_PAGESECTION_NUMBERSTYLE_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_READINGMODE_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_SCREENSIZE;
extern const XPLKeywordTable XPLKeywords_XEK_TEMPLATEPAGEZORDER_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_PAGEBLOCKLAYOUT_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_PAGEBLOCKFLAG_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ACTIONS_HIGHLIGHTMODE_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ACTION_MOVIE_OPTYPE;
extern const XPLKeywordTable XPLKeywords_DK_ACTION_LAUNCH_OSTYPE;
/// An unknown submit type reads as "Http", what a new submit operation sends with.
extern const XPLKeywordTable XPLKeywords_DK_ACTION_SUBMIT_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ACTION_EVENT_TYPE;
extern const XPLKeywordTable XPLKeywords_DK_ACTION_DEST_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_BINARYSIGNDATA_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_SIGNATURE_TYPE;
extern const XPLKeywordTable XPLKeywords_XEK_ALGORITHM_TYPE;
/// Every table above, ending with null.
extern const XPLKeywordTable* const XPLAllKeywordTables[];

/// "major.minor" into (major << 8) | minor, both at most 255; the target is 0 first and
/// stays 0 on failure (DKR_FAILED). Text after the minor digits is ignored; no leading space.
class CXPLVersionDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override;
  static long ParseVersion(const wchar_t* text, KTVF_VERSION& version);
};

/// "KTVF_Full" 16, "KTVF_A" 1, "KTVF_M" 8, "KTVF_P" 2, "KTVF_I" 4, "KTVF_A-1" 1, "OFD" 1;
/// anything else 0.
class CXPLSubsetDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override;
};
extern const XPLKeywordTable XPLKeywords_KTVF_SUBSET;

typedef int KTVF_PHYSICALMODEL_TYPE;  // 1 the ZPR package, 0 unknown
/// "ZPR" 1 in any letter case, anything else 0.
class CXPLPhysicalModelDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override;
};

/// A layer's kind, with its own name when it is none of the five keywords (kind 3).
struct __XPL_LAYERTYPETAG {
  int kind = 4;
  std::unique_ptr<CUnicodeString> customName;
};
class CXPLLayerTypeDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override;
};
extern const XPLKeywordTable XPLKeywords_LAYERTYPE;

/// A record whose first field points to a list of ids; the list is made when missing.
class CXPLIDListRecordDataWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override;
};
