// Value writers. Text conversions of numbers never fail (no digits read 0); structured texts
// fail with DKR_FAILED when the conversion function finds the text lacking.
#include "engine/xml/parser/CXPLTextDataWriter.h"

#include <cwctype>
#include <new>

namespace {

bool IsText(__DK_VARIANT v) { return v.type == __DK_VARIANT::TEXT; }
// A TEXT variant may carry a null pointer. It is read here as an empty text, so the conversion
// functions called with this result are not handed null.
const wchar_t* TextOf(__DK_VARIANT v) { return v.pText ? v.pText : L""; }

}  // namespace

// Linear search that returns the first entry whose whole keyword matches. The default comes back
// as an ordinary value, so a caller can tell "no match" from a keyword only when no entry shares
// the default's number. In the font weight table "bold" gives 1, while " bold" with a leading
// space matches nothing and gives 0.
int XPLKeywordTable::Lookup(const wchar_t* text) const {
  if (!text) return defaultValue;
  // The count is written by hand in each table. It must not exceed the array's length, or this
  // loop reads past its end; an entry beyond the count is not found.
  for (int i = 0; i < count; ++i)
    if (DKWcsCaseCmp(text, keywords[i].keyword) == 0) return keywords[i].value;
  return defaultValue;
}

// ---- Numbers

template <>
long CXPLTextDataWriter<double>::WriteData(void* target, __DK_VARIANT value) {
  // The target arrives as void* with no type check, so the caller must pair each writer with a
  // field of exactly its T.
  double& out = *static_cast<double*>(target);
  switch (value.type) {
    case __DK_VARIANT::DOUBLE: out = value.dValue; return DKR_OK;
    case __DK_VARIANT::INT: out = value.nValue; return DKR_OK;
    case __DK_VARIANT::TEXT: out = Str2Double(TextOf(value)); return DKR_OK;
    // A BOOL variant ends here too, and the target keeps its old value.
    default: return DKR_INVALIDARG;
  }
}

// Reuses the double writer, so a float field takes the same variant types and text forms as a
// double field.
template <>
long CXPLTextDataWriter<float>::WriteData(void* target, __DK_VARIANT value) {
  // The double writer stores a whole double through its target. Handing it the float's address
  // would overwrite the bytes after the field, so the value goes through this local first.
  double d = 0;
  long rc = CXPLTextDataWriter<double>().WriteData(&d, value);
  // The float is assigned only on success, so a refused variant type leaves it as it was.
  if (rc == 0) *static_cast<float*>(target) = static_cast<float>(d);
  return rc;
}

// Text goes through Str2Id here, not Str2Int as in the int writer, so whether a field is declared
// long or int decides how its text is converted. A DOUBLE variant is refused rather than rounded.
template <>
long CXPLTextDataWriter<long>::WriteData(void* target, __DK_VARIANT value) {
  long& out = *static_cast<long*>(target);
  if (value.type == __DK_VARIANT::INT) out = value.nValue;
  else if (IsText(value)) out = Str2Id(TextOf(value));
  else return DKR_INVALIDARG;
  return DKR_OK;
}

template <>
long CXPLTextDataWriter<int>::WriteData(void* target, __DK_VARIANT value) {
  int& out = *static_cast<int*>(target);
  if (value.type == __DK_VARIANT::INT) out = value.nValue;
  else if (IsText(value)) out = Str2Int(TextOf(value));
  else return DKR_INVALIDARG;
  return DKR_OK;
}

// An integer variant and a text take separate routes: the clamp below covers only the integer,
// while a text is left wholly to Str2UInt.
template <>
long CXPLTextDataWriter<unsigned>::WriteData(void* target, __DK_VARIANT value) {
  unsigned& out = *static_cast<unsigned*>(target);
  // Negative integers are clamped to 0. A plain cast would wrap, turning -5 into 4294967291 with a
  // 32-bit unsigned.
  if (value.type == __DK_VARIANT::INT) out = value.nValue < 0 ? 0u : static_cast<unsigned>(value.nValue);
  else if (IsText(value)) out = Str2UInt(TextOf(value));
  else return DKR_INVALIDARG;
  return DKR_OK;
}

// Takes BOOL as well as integers and texts. Any nonzero integer is true, so both 2 and -1 store
// true.
template <>
long CXPLTextDataWriter<bool>::WriteData(void* target, __DK_VARIANT value) {
  bool& out = *static_cast<bool*>(target);
  if (value.type == __DK_VARIANT::BOOL) out = value.bValue;
  else if (value.type == __DK_VARIANT::INT) out = value.nValue != 0;
  else if (IsText(value)) out = Str2Bool(TextOf(value));
  else return DKR_INVALIDARG;
  return DKR_OK;
}

// ---- Texts and structured values (type 1 only)

template <>
long CXPLTextDataWriter<CUnicodeString>::WriteData(void* target, __DK_VARIANT value) {
  // Only the variant type is checked. A TEXT variant with a null pointer passes and stores an
  // empty string through TextOf.
  if (!IsText(value)) return DKR_INVALIDARG;
  *static_cast<CUnicodeString*>(target) = TextOf(value);
  return DKR_OK;
}

template <>
long CXPLTextDataWriter<__DK_POS>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  // The conversion writes straight into the caller's object with no temporary between. A caller
  // that needs the old position after DKR_FAILED must keep its own copy. The box, matrix, color,
  // array, dash, clock time and repeat count writers below work the same way.
  return Str2Pos(TextOf(value), *static_cast<__DK_POS*>(target)) ? DKR_OK : DKR_FAILED;
}

template <>
long CXPLTextDataWriter<__DK_BOX>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  return Str2Box(TextOf(value), *static_cast<__DK_BOX*>(target)) ? DKR_OK : DKR_FAILED;
}

template <>
long CXPLTextDataWriter<__DK_MATRIX>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  return Str2Matrix(TextOf(value), *static_cast<__DK_MATRIX*>(target)) ? DKR_OK : DKR_FAILED;
}

template <>
long CXPLTextDataWriter<__DK_COLOR>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  return Str2Color(TextOf(value), *static_cast<__DK_COLOR*>(target)) ? DKR_OK : DKR_FAILED;
}

template <>
long CXPLTextDataWriter<DK_ARRAY>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  // An empty or null text is not rejected by the writer itself. It reaches Str2Array as L"", and
  // that function's result decides between DKR_OK and DKR_FAILED.
  return Str2Array(TextOf(value), *static_cast<DK_ARRAY*>(target)) ? DKR_OK : DKR_FAILED;
}

template <>
long CXPLTextDataWriter<__XPL_DASH>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  return Str2Dash(TextOf(value), *static_cast<__XPL_DASH*>(target)) ? DKR_OK : DKR_FAILED;
}

template <>
long CXPLTextDataWriter<DK_CLOCKTIME>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  return Str2ClockTime(TextOf(value), *static_cast<DK_CLOCKTIME*>(target)) ? DKR_OK : DKR_FAILED;
}

template <>
long CXPLTextDataWriter<DK_REPEATCOUNT>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  return Str2RepeatCount(TextOf(value), *static_cast<DK_REPEATCOUNT*>(target)) ? DKR_OK : DKR_FAILED;
}

// An integer appends; a text replaces the whole list; anything else is DKR_FAILED, not
// DKR_INVALIDARG.
template <>
long CXPLTextDataWriter<std::vector<long>>::WriteData(void* target, __DK_VARIANT value) {
  // The target is the vector itself, not a pointer to one. CXPLIDListRecordDataWriter below
  // handles the case of a field that points to a list.
  std::vector<long>& ids = *static_cast<std::vector<long>*>(target);
  try {
    if (value.type == __DK_VARIANT::INT) {
      // Successive integers accumulate: writing 7 and then 9 to an empty list leaves {7, 9}. The
      // order of calls is the order of the ids, and duplicates are kept. A caller that wants a
      // fresh list must clear it first.
      ids.push_back(value.nValue);
      return DKR_OK;
    }
    if (IsText(value)) {
      // The old ids are dropped before the new text is converted, so they are already gone if
      // memory runs out during the conversion.
      ids.clear();
      ArrayToIDList(TextOf(value), ids);
      return DKR_OK;
    }
  } catch (const std::bad_alloc&) {
    // A failed push_back leaves the list as it was. After a failed text conversion the list no
    // longer holds its former ids and may hold some of the new ones.
    return DKR_OUTOFMEMORY;
  }
  return DKR_FAILED;
}

// Takes texts only. Unlike the vector writer above, an integer is refused here with DKR_INVALIDARG
// and not appended.
long CXPLIDListRecordDataWriter::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  // The record's address is taken as the address of its first field, so the list pointer must stay
  // the first member. It must also be null or point to a live vector, because it is dereferenced
  // below. Binding by reference lets a newly made list be stored back into the record.
  std::vector<long>*& list = *static_cast<std::vector<long>**>(target);
  try {
    // The list is made with plain new and left in the record, which then has to see to its
    // deletion. If this allocation throws, the pointer stays null.
    if (!list) list = new std::vector<long>;
    // An existing list is emptied and reused, so other holders of the same pointer see the new
    // ids.
    list->clear();
    ArrayToIDList(TextOf(value), *list);
  } catch (const std::bad_alloc&) {
    // If the conversion ran out of memory, the list stays attached to the record, possibly holding
    // part of the ids.
    return DKR_OUTOFMEMORY;
  }
  return DKR_OK;
}

// ---- Version, subset, physical model, layer type

long CXPLVersionDataWriter::ParseVersion(const wchar_t* text, KTVF_VERSION& version) {
  // Cleared before any check, so each failing return below leaves 0 without having to reset it.
  version = 0;
  if (!text) return DKR_FAILED;
  const wchar_t* p = text;
  unsigned major = 0, minor = 0;
  // Digit counts are kept apart from the values because 0 is a legal number: "0.0" succeeds with
  // version 0, while "." has no digits and must fail.
  int majorDigits = 0, minorDigits = 0;
  // Digits are counted past 255 only to know the number is too large; no overflow.
  for (; *p >= L'0' && *p <= L'9'; ++p, ++majorDigits)
    if (major <= 255) major = major * 10 + static_cast<unsigned>(*p - L'0');
  // The digit loop also stops at the terminating null, so "1" fails here for want of a dot and
  // ".5" for want of major digits. A major number that is too large is not refused until the minor
  // part has been read.
  if (majorDigits == 0 || *p != L'.') return DKR_FAILED;
  // Steps over the dot first. As with the major part, the value stops growing once it passes 255;
  // the largest it can reach is 255 * 10 + 9 = 2559.
  for (++p; *p >= L'0' && *p <= L'9'; ++p, ++minorDigits)
    if (minor <= 255) minor = minor * 10 + static_cast<unsigned>(*p - L'0');
  if (minorDigits == 0 || major > 255 || minor > 255) return DKR_FAILED;
  // The minor part is a whole number, not a decimal fraction: "1.2" gives 256 + 2 = 258 and "1.10"
  // gives 256 + 10 = 266, so packed versions compare in the right order. The largest result is
  // 65535, for "255.255".
  version = (major << 8) | minor;
  return DKR_OK;
}

long CXPLVersionDataWriter::WriteData(void* target, __DK_VARIANT value) {
  KTVF_VERSION& version = *static_cast<KTVF_VERSION*>(target);
  // Cleared ahead of the type check, so even DKR_INVALIDARG changes the target here, unlike in the
  // other writers.
  version = 0;
  // A null text is refused as a bad argument instead of being read as empty. ParseVersion called
  // directly with null returns DKR_FAILED.
  if (!IsText(value) || !value.pText) return DKR_INVALIDARG;
  return ParseVersion(value.pText, version);
}

// Three keywords share the value 1, so the stored number cannot tell which of them was written.
// Whole texts are compared, so "KTVF_A-1" is not taken for "KTVF_A" despite coming later.
// "KTVF_Full" has its own bit, 16, and is not the union of the others, which would be 15; a test
// for one subset's bit does not succeed on it.
static const XPLKeyword kSubsets[] = {{L"KTVF_Full", 16}, {L"KTVF_A", 1}, {L"KTVF_M", 8},
                                      {L"KTVF_P", 2},     {L"KTVF_I", 4}, {L"KTVF_A-1", 1},
                                      {L"OFD", 1}};
// This table and XPLKeywords_LAYERTYPE are not listed in XPLAllKeywordTables, so code walking that
// list does not meet them.
const XPLKeywordTable XPLKeywords_KTVF_SUBSET = {"KTVF_SUBSET", kSubsets, 7, 0};

// An unknown or null text is no error: it stores 0 with DKR_OK, and the caller has to check for 0.
// The pointer goes in without TextOf because Lookup handles null itself.
long CXPLSubsetDataWriter::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  *static_cast<KTVF_SUBSET*>(target) = XPLKeywords_KTVF_SUBSET.Lookup(value.pText);
  return DKR_OK;
}

// The result is DKR_OK for any text, so an unrecognized model shows only as a stored 0.
long CXPLPhysicalModelDataWriter::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  *static_cast<KTVF_PHYSICALMODEL_TYPE*>(target) =
      CUnicodeString(TextOf(value)).CompareNoCase(L"ZPR") == 0 ? 1 : 0;
  return DKR_OK;
}

// No keyword has the value 3, because that number marks a custom layer. Giving it to a keyword
// would make the writer below store a name for that keyword as well.
static const XPLKeyword kLayers[] = {{L"Body", 4}, {L"Annotation", 0}, {L"Form", 1},
                                     {L"Foreground", 2}, {L"Background", 5}};
// The default of 3 and the test for kind 3 in CXPLLayerTypeDataWriter belong together; change both
// or neither.
const XPLKeywordTable XPLKeywords_LAYERTYPE = {"__XPL_LAYERTYPETAG", kLayers, 5, 3};

long CXPLLayerTypeDataWriter::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  __XPL_LAYERTYPETAG& tag = *static_cast<__XPL_LAYERTYPETAG*>(target);
  tag.kind = XPLKeywords_LAYERTYPE.Lookup(value.pText);
  // Reached for any text outside the five keywords, including an empty or null one, which gives
  // kind 3 with an empty name. The name keeps the letter case it was written in.
  if (tag.kind == 3) {
    try {
      if (!tag.customName) tag.customName = std::make_unique<CUnicodeString>();
      *tag.customName = TextOf(value);
    } catch (const std::bad_alloc&) {
      // The kind is already 3 at this point, so after DKR_OUTOFMEMORY the tag can be a custom
      // layer whose customName is still null.
      return DKR_OUTOFMEMORY;
    }
  }
  // For the five keywords customName is not touched, so a tag written twice may still hold an
  // earlier name. Check the kind before using the name.
  return DKR_OK;
}

// ---- Keyword tables of the schemas' enumerations

static const XPLKeyword kXEK_PIECESTYLE_FONTWEIGHT[] = {{L"Normal", 0}, {L"Bold", 1}};
// Each table below gives its type name, keyword array, entry count and default value, in that
// order. Adding a keyword means raising the count too. A const object at namespace scope is
// private to its source file unless declared extern beforehand, so a new table also needs its
// declaration in the header to be usable elsewhere.
const XPLKeywordTable XPLKeywords_XEK_PIECESTYLE_FONTWEIGHT = {"XEK_PIECESTYLE_FONTWEIGHT", kXEK_PIECESTYLE_FONTWEIGHT, 2, 0};
static const XPLKeyword kXEK_PIECESTYLE_FONTSTYLE[] = {{L"Normal", 0}, {L"Italic", 1}};
const XPLKeywordTable XPLKeywords_XEK_PIECESTYLE_FONTSTYLE = {"XEK_PIECESTYLE_FONTSTYLE", kXEK_PIECESTYLE_FONTSTYLE, 2, 0};
static const XPLKeyword kXEK_PIECESTYLE_TEXTALIGN[] = {{L"Left", 0}, {L"Right", 1}, {L"Center", 2}, {L"Justify", 3}};
const XPLKeywordTable XPLKeywords_XEK_PIECESTYLE_TEXTALIGN = {"XEK_PIECESTYLE_TEXTALIGN", kXEK_PIECESTYLE_TEXTALIGN, 4, 0};
static const XPLKeyword kXEK_PIECE_TYPE[] = {{L"Text", 0}, {L"Graph", 1}, {L"Image", 2}, {L"Table", 3}, {L"List", 4}, {L"Heading", 5}, {L"Header", 6}, {L"Footer", 7}, {L"FootNote", 8}, {L"TableNote", 9}, {L"FigureNote", 10}, {L"Formula", 11}, {L"Quote", 12}, {L"Link", 13}, {L"Superscript", 14}, {L"Subscript", 15}, {L"SubParagraph", 16}, {L"Ruby", 17}};
// The default 0 is also the value of "Text", so an unknown piece type cannot be told from a plain
// text piece.
const XPLKeywordTable XPLKeywords_XEK_PIECE_TYPE = {"XEK_PIECE_TYPE", kXEK_PIECE_TYPE, 18, 0};
static const XPLKeyword kXEK_SECTION_TYPE[] = {{L"Body", 0}, {L"Heading", 1}, {L"List", 2}, {L"Table", 3}, {L"Reference", 4}, {L"Acknowledgements", 5}, {L"Bibliography", 6}, {L"Colophon", 7}, {L"CopyrightPage", 8}, {L"Cover", 9}, {L"Dedication", 10}, {L"Epigraph", 11}, {L"Foreword", 12}, {L"Glossary", 13}, {L"Index", 14}, {L"ListOfIllustrations", 15}, {L"ListOfTables", 16}, {L"Notes", 17}, {L"Preface", 18}, {L"TableOfContents", 19}, {L"TitlePage", 20}};
const XPLKeywordTable XPLKeywords_XEK_SECTION_TYPE = {"XEK_SECTION_TYPE", kXEK_SECTION_TYPE, 21, 0};
static const XPLKeyword kXEK_RUBYGROUP_POSITION[] = {{L"Before", 0}, {L"After", 1}};
const XPLKeywordTable XPLKeywords_XEK_RUBYGROUP_POSITION = {"XEK_RUBYGROUP_POSITION", kXEK_RUBYGROUP_POSITION, 2, 0};
static const XPLKeyword kXEK_RUBYGROUP_ALIGN[] = {{L"Center", 0}, {L"Left", 1}, {L"Right", 2}, {L"DistributeLetter", 3}, {L"DistributeSpace", 4}};
const XPLKeywordTable XPLKeywords_XEK_RUBYGROUP_ALIGN = {"XEK_RUBYGROUP_ALIGN", kXEK_RUBYGROUP_ALIGN, 5, 0};
static const XPLKeyword kXEK_MARKER_TYPE[] = {{L"Space", 1}, {L"Tab", 2}, {L"NewLine", 3}, {L"NewParagraph", 4}, {L"NewPage", 5}};
// Values start at 1, which leaves the default 0 to mean that no keyword matched.
const XPLKeywordTable XPLKeywords_XEK_MARKER_TYPE = {"XEK_MARKER_TYPE", kXEK_MARKER_TYPE, 5, 0};
static const XPLKeyword kXEK_PIECEWRAP_TYPE[] = {{L"Around", 0}, {L"Alone", 1}, {L"Follow", 2}};
// An unknown wrap reads as "Alone", not as the first entry.
const XPLKeywordTable XPLKeywords_XEK_PIECEWRAP_TYPE = {"XEK_PIECEWRAP_TYPE", kXEK_PIECEWRAP_TYPE, 3, 1};
static const XPLKeyword kXEK_PIECEALIGN_TYPE[] = {{L"Left", 0}, {L"Right", 1}, {L"Center", 2}};
const XPLKeywordTable XPLKeywords_XEK_PIECEALIGN_TYPE = {"XEK_PIECEALIGN_TYPE", kXEK_PIECEALIGN_TYPE, 3, 0};
// Values are set explicitly and have gaps: 5, 7 to 9 and 11 are absent. They are not array
// positions, so entries must not be renumbered to close the gaps.
static const XPLKeyword kDK_ANNOT_TYPE[] = {{L"Text", 1}, {L"Note", 2}, {L"Link", 3}, {L"Path", 4}, {L"Highlight", 6}, {L"Stamp", 10}, {L"Attachment", 12}, {L"Watermark", 13}};
const XPLKeywordTable XPLKeywords_DK_ANNOT_TYPE = {"DK_ANNOT_TYPE", kDK_ANNOT_TYPE, 8, 0};
static const XPLKeyword kXPL_RICHEDITCONTENTTYPE[] = {{L"XHTML", 0}};
const XPLKeywordTable XPLKeywords_XPL_RICHEDITCONTENTTYPE = {"XPL_RICHEDITCONTENTTYPE", kXPL_RICHEDITCONTENTTYPE, 1, 0};
static const XPLKeyword kDK_RADIO_MARK_TYPE[] = {{L"Check", 0}, {L"Cross", 1}, {L"Star", 2}, {L"Circle", 3}};
// Same keywords and values as the check box marks below, but a different default: an unknown text
// is "Circle" here and "Check" there. The two tables cannot be merged.
const XPLKeywordTable XPLKeywords_DK_RADIO_MARK_TYPE = {"DK_RADIO_MARK_TYPE", kDK_RADIO_MARK_TYPE, 4, 3};
static const XPLKeyword kDK_CHECKBOX_MARK_TYPE[] = {{L"Check", 0}, {L"Cross", 1}, {L"Star", 2}, {L"Circle", 3}};
const XPLKeywordTable XPLKeywords_DK_CHECKBOX_MARK_TYPE = {"DK_CHECKBOX_MARK_TYPE", kDK_CHECKBOX_MARK_TYPE, 4, 0};
static const XPLKeyword kDK_RADIO_SHAPE_TYPE[] = {{L"SolidCircle", 0}, {L"SolidSquare", 1}, {L"SunkenCircle", 2}, {L"SunkenSquare", 3}};
const XPLKeywordTable XPLKeywords_DK_RADIO_SHAPE_TYPE = {"DK_RADIO_SHAPE_TYPE", kDK_RADIO_SHAPE_TYPE, 4, 0};
static const XPLKeyword kDK_CHECKBOX_SHAPE_TYPE[] = {{L"SolidCircle", 0}, {L"SolidSquare", 1}, {L"SunkenCircle", 2}, {L"SunkenSquare", 3}};
// Differs from the radio shapes only in its default, "SolidSquare" instead of "SolidCircle".
const XPLKeywordTable XPLKeywords_DK_CHECKBOX_SHAPE_TYPE = {"DK_CHECKBOX_SHAPE_TYPE", kDK_CHECKBOX_SHAPE_TYPE, 4, 1};
static const XPLKeyword kDK_BUTTON_HIGHLIGHTING_TYPE[] = {{L"Push", 0}, {L"Inverted", 1}};
const XPLKeywordTable XPLKeywords_DK_BUTTON_HIGHLIGHTING_TYPE = {"DK_BUTTON_HIGHLIGHTING_TYPE", kDK_BUTTON_HIGHLIGHTING_TYPE, 2, 1};
static const XPLKeyword kDK_FORM_TEXTVALIGN_TYPE[] = {{L"Top", 0}, {L"Middle", 1}, {L"Bottom", 2}};
// The vertical default is "Middle", while the horizontal table below falls back to "Left".
const XPLKeywordTable XPLKeywords_DK_FORM_TEXTVALIGN_TYPE = {"DK_FORM_TEXTVALIGN_TYPE", kDK_FORM_TEXTVALIGN_TYPE, 3, 1};
static const XPLKeyword kDK_FORM_TEXTHALIGN_TYPE[] = {{L"Left", 0}, {L"Middle", 1}, {L"Right", 2}, {L"Justify", 3}};
const XPLKeywordTable XPLKeywords_DK_FORM_TEXTHALIGN_TYPE = {"DK_FORM_TEXTHALIGN_TYPE", kDK_FORM_TEXTHALIGN_TYPE, 4, 0};
static const XPLKeyword kDK_DASHSTYLE_TYPE[] = {{L"None", 0}, {L"Solid", 1}, {L"Dash", 2}};
// An unknown style reads as "Solid", not as "None".
const XPLKeywordTable XPLKeywords_DK_DASHSTYLE_TYPE = {"DK_DASHSTYLE_TYPE", kDK_DASHSTYLE_TYPE, 3, 1};
static const XPLKeyword kDK_FORMBORDER_APPEARANCE_TYPE[] = {{L"Raised", 0}, {L"Sunken", 1}, {L"Flat", 2}};
const XPLKeywordTable XPLKeywords_DK_FORMBORDER_APPEARANCE_TYPE = {"DK_FORMBORDER_APPEARANCE_TYPE", kDK_FORMBORDER_APPEARANCE_TYPE, 3, 0};
static const XPLKeyword kDK_ANIMACCUM_TYPE[] = {{L"None", 0}, {L"Sum", 1}};
const XPLKeywordTable XPLKeywords_DK_ANIMACCUM_TYPE = {"DK_ANIMACCUM_TYPE", kDK_ANIMACCUM_TYPE, 2, 0};
static const XPLKeyword kDK_ANIMADDITIVE_TYPE[] = {{L"Replace", 0}, {L"Sum", 1}};
const XPLKeywordTable XPLKeywords_DK_ANIMADDITIVE_TYPE = {"DK_ANIMADDITIVE_TYPE", kDK_ANIMADDITIVE_TYPE, 2, 0};
static const XPLKeyword kDK_ANIMFILL_TYPE[] = {{L"Remove", 0}, {L"Freeze", 1}};
const XPLKeywordTable XPLKeywords_DK_ANIMFILL_TYPE = {"DK_ANIMFILL_TYPE", kDK_ANIMFILL_TYPE, 2, 0};
// "Reflect" is 2 and "Repeat" is 1, against their order in the array. Only the stated values
// count.
static const XPLKeyword kDK_SHADINGMAP_TYPE[] = {{L"Direct", 0}, {L"Reflect", 2}, {L"Repeat", 1}};
const XPLKeywordTable XPLKeywords_DK_SHADINGMAP_TYPE = {"DK_SHADINGMAP_TYPE", kDK_SHADINGMAP_TYPE, 3, 0};
static const XPLKeyword kXEK_SCRIPTLANGUAGE_TYPE[] = {{L"JavaScript", 0}};
const XPLKeywordTable XPLKeywords_XEK_SCRIPTLANGUAGE_TYPE = {"XEK_SCRIPTLANGUAGE_TYPE", kXEK_SCRIPTLANGUAGE_TYPE, 1, 0};
static const XPLKeyword kDK_AUDIOICON_TYPE[] = {{L"Speaker", 1}, {L"Song", 2}};
const XPLKeywordTable XPLKeywords_DK_AUDIOICON_TYPE = {"DK_AUDIOICON_TYPE", kDK_AUDIOICON_TYPE, 2, 1};
// The values combine as bits: "Row" 1 and "Column" 2 make "RowAndColumn" 3, and the default 0 has
// neither.
static const XPLKeyword kDK_REFLECTMETHOD_TYPE[] = {{L"Column", 2}, {L"Row", 1}, {L"RowAndColumn", 3}};
const XPLKeywordTable XPLKeywords_DK_REFLECTMETHOD_TYPE = {"DK_REFLECTMETHOD_TYPE", kDK_REFLECTMETHOD_TYPE, 3, 0};
static const XPLKeyword kDK_FILLRULE_TYPE[] = {{L"NonZero", 1}, {L"Even-Odd", 2}};
// Neither rule has the value 0, so a field still holding 0 was not set through this table.
const XPLKeywordTable XPLKeywords_DK_FILLRULE_TYPE = {"DK_FILLRULE_TYPE", kDK_FILLRULE_TYPE, 2, 1};
static const XPLKeyword kDK_FONT_ENCODING_TYPE[] = {{L"Symbol", 0}, {L"UCS-2", 1}, {L"ShiftJIS", 2}, {L"PRC", 3}, {L"Big5", 4}};
// An unknown encoding reads as "UCS-2", although "Symbol" holds 0.
const XPLKeywordTable XPLKeywords_DK_FONT_ENCODING_TYPE = {"DK_FONT_ENCODING_TYPE", kDK_FONT_ENCODING_TYPE, 5, 1};
static const XPLKeyword kDK_COLORSPACE_TYPE[] = {{L"GRAY", 1}, {L"RGB", 2}, {L"ARGB", 3}, {L"SCRGB", 4}, {L"CMYK", 5}, {L"ACMYK", 6}};
const XPLKeywordTable XPLKeywords_DK_COLORSPACE_TYPE = {"DK_COLORSPACE_TYPE", kDK_COLORSPACE_TYPE, 6, 0};
static const XPLKeyword kDK_MOTIONANIMROTATE_TYPE[] = {{L"Auto", 1}, {L"AutoReverse", 2}, {L"Fixed", 3}};
// The default is the last entry, "Fixed".
const XPLKeywordTable XPLKeywords_DK_MOTIONANIMROTATE_TYPE = {"DK_MOTIONANIMROTATE_TYPE", kDK_MOTIONANIMROTATE_TYPE, 3, 3};
static const XPLKeyword kDK_ANIMTRIGGER_TYPE[] = {{L"Click", 1}, {L"Sequence", 2}, {L"Parallel", 3}};
const XPLKeywordTable XPLKeywords_DK_ANIMTRIGGER_TYPE = {"DK_ANIMTRIGGER_TYPE", kDK_ANIMTRIGGER_TYPE, 3, 0};
static const XPLKeyword kDK_PAGESECTION_NUMBERSTYLE_TYPE[] = {{L"DecimalArabicNumeral", 0}, {L"SimpleChineseNumeral", 1}, {L"TraditionalChineseNumeral", 2}, {L"UppercaseChineseNumeral", 3}, {L"LowercaseChineseNumeral", 4}, {L"UppercaseRomanNumeral", 5}, {L"LowercaseRomanNumeral", 6}, {L"UppercaseLetter", 7}, {L"LowercaseLetter", 8}};
const XPLKeywordTable XPLKeywords_DK_PAGESECTION_NUMBERSTYLE_TYPE = {"DK_PAGESECTION_NUMBERSTYLE_TYPE", kDK_PAGESECTION_NUMBERSTYLE_TYPE, 9, 0};
static const XPLKeyword kXEK_READINGMODE_TYPE[] = {{L"Fixed", 0}, {L"Reflow", 1}};
const XPLKeywordTable XPLKeywords_XEK_READINGMODE_TYPE = {"XEK_READINGMODE_TYPE", kXEK_READINGMODE_TYPE, 2, 0};
static const XPLKeyword kXEK_SCREENSIZE[] = {{L"Small", 0}, {L"Medium", 1}, {L"Large", 2}};
// An unknown size reads as "Large".
const XPLKeywordTable XPLKeywords_XEK_SCREENSIZE = {"XEK_SCREENSIZE", kXEK_SCREENSIZE, 3, 2};
static const XPLKeyword kXEK_TEMPLATEPAGEZORDER_TYPE[] = {{L"Foreground", 0}, {L"Background", 1}};
const XPLKeywordTable XPLKeywords_XEK_TEMPLATEPAGEZORDER_TYPE = {"XEK_TEMPLATEPAGEZORDER_TYPE", kXEK_TEMPLATEPAGEZORDER_TYPE, 2, 0};
static const XPLKeyword kXEK_PAGEBLOCKLAYOUT_TYPE[] = {{L"CanvasLayout", 0}, {L"HorizonLayout", 1}, {L"VerticalLayout", 2}, {L"WrapLayout", 3}};
// An unknown layout reads as "VerticalLayout".
const XPLKeywordTable XPLKeywords_XEK_PAGEBLOCKLAYOUT_TYPE = {"XEK_PAGEBLOCKLAYOUT_TYPE", kXEK_PAGEBLOCKLAYOUT_TYPE, 4, 2};
static const XPLKeyword kXEK_PAGEBLOCKFLAG_TYPE[] = {{L"Reflow", 0}, {L"ReflowAsBlock", 1}, {L"NotReflow", 2}};
const XPLKeywordTable XPLKeywords_XEK_PAGEBLOCKFLAG_TYPE = {"XEK_PAGEBLOCKFLAG_TYPE", kXEK_PAGEBLOCKFLAG_TYPE, 3, 0};
static const XPLKeyword kDK_ACTIONS_HIGHLIGHTMODE_TYPE[] = {{L"None", 0}, {L"InvertContent", 1}, {L"InvertBorder", 2}};
const XPLKeywordTable XPLKeywords_DK_ACTIONS_HIGHLIGHTMODE_TYPE = {"DK_ACTIONS_HIGHLIGHTMODE_TYPE", kDK_ACTIONS_HIGHLIGHTMODE_TYPE, 3, 0};
static const XPLKeyword kDK_ACTION_MOVIE_OPTYPE[] = {{L"Play", 0}, {L"Stop", 1}, {L"Pause", 2}, {L"Resume", 3}};
const XPLKeywordTable XPLKeywords_DK_ACTION_MOVIE_OPTYPE = {"DK_ACTION_MOVIE_OPTYPE", kDK_ACTION_MOVIE_OPTYPE, 4, 0};
static const XPLKeyword kDK_ACTION_LAUNCH_OSTYPE[] = {{L"Win", 0}, {L"Mac", 1}, {L"Unix", 2}};
const XPLKeywordTable XPLKeywords_DK_ACTION_LAUNCH_OSTYPE = {"DK_ACTION_LAUNCH_OSTYPE", kDK_ACTION_LAUNCH_OSTYPE, 3, 0};
static const XPLKeyword kDK_ACTION_SUBMIT_TYPE[] = {{L"Http", 1}, {L"Mail", 2}, {L"WebService", 3}};
const XPLKeywordTable XPLKeywords_DK_ACTION_SUBMIT_TYPE = {"DK_ACTION_SUBMIT_TYPE", kDK_ACTION_SUBMIT_TYPE, 3, 1};
static const XPLKeyword kDK_ACTION_EVENT_TYPE[] = {{L"ME", 1}, {L"MX", 2}, {L"LMD", 3}, {L"LMU", 4}, {L"RMD", 5}, {L"RMU", 6}, {L"FO", 7}, {L"FL", 8}, {L"DO", 9}, {L"WC", 10}, {L"WS", 11}, {L"DS", 12}, {L"WP", 13}, {L"DP", 14}, {L"FWC", 15}, {L"FDC", 16}};
const XPLKeywordTable XPLKeywords_DK_ACTION_EVENT_TYPE = {"DK_ACTION_EVENT_TYPE", kDK_ACTION_EVENT_TYPE, 16, 0};
static const XPLKeyword kDK_ACTION_DEST_TYPE[] = {{L"XYZ", 1}, {L"Fit", 2}, {L"FitH", 3}, {L"FitV", 4}, {L"FitR", 5}};
// Since whole texts are compared, "FitH" is not caught by the shorter "Fit" ahead of it. The
// default 0 matches no keyword.
const XPLKeywordTable XPLKeywords_DK_ACTION_DEST_TYPE = {"DK_ACTION_DEST_TYPE", kDK_ACTION_DEST_TYPE, 5, 0};
static const XPLKeyword kXEK_BINARYSIGNDATA_TYPE[] = {{L"X509", 1}};
// The only keyword's value is also the default, so every text stores 1. The rich edit content and
// script language tables likewise give 0 for every text.
const XPLKeywordTable XPLKeywords_XEK_BINARYSIGNDATA_TYPE = {"XEK_BINARYSIGNDATA_TYPE", kXEK_BINARYSIGNDATA_TYPE, 1, 1};
static const XPLKeyword kXEK_SIGNATURE_TYPE[] = {{L"Binary", 1}, {L"Standard", 2}};
const XPLKeywordTable XPLKeywords_XEK_SIGNATURE_TYPE = {"XEK_SIGNATURE_TYPE", kXEK_SIGNATURE_TYPE, 2, 1};
// Hyphens are part of the keyword: "sha-256" gives 3, but "SHA256" gives the default 0, which
// stands for no algorithm in the table. The values 4 and 5 are unused.
static const XPLKeyword kXEK_ALGORITHM_TYPE[] = {{L"MD5", 1}, {L"SHA-1", 2}, {L"SHA-256", 3}, {L"ECDSA", 6}, {L"RSA", 7}};
const XPLKeywordTable XPLKeywords_XEK_ALGORITHM_TYPE = {"XEK_ALGORITHM_TYPE", kXEK_ALGORITHM_TYPE, 5, 0};

// The header declares this array without a size, so code elsewhere cannot use sizeof on it and has
// to walk it up to the null. A new entry must go before that null, or such a walk stops short of
// it.
const XPLKeywordTable* const XPLAllKeywordTables[] = {
    &XPLKeywords_XEK_PIECESTYLE_FONTWEIGHT,
    &XPLKeywords_XEK_PIECESTYLE_FONTSTYLE,
    &XPLKeywords_XEK_PIECESTYLE_TEXTALIGN,
    &XPLKeywords_XEK_PIECE_TYPE,
    &XPLKeywords_XEK_SECTION_TYPE,
    &XPLKeywords_XEK_RUBYGROUP_POSITION,
    &XPLKeywords_XEK_RUBYGROUP_ALIGN,
    &XPLKeywords_XEK_MARKER_TYPE,
    &XPLKeywords_XEK_PIECEWRAP_TYPE,
    &XPLKeywords_XEK_PIECEALIGN_TYPE,
    &XPLKeywords_DK_ANNOT_TYPE,
    &XPLKeywords_XPL_RICHEDITCONTENTTYPE,
    &XPLKeywords_DK_RADIO_MARK_TYPE,
    &XPLKeywords_DK_CHECKBOX_MARK_TYPE,
    &XPLKeywords_DK_RADIO_SHAPE_TYPE,
    &XPLKeywords_DK_CHECKBOX_SHAPE_TYPE,
    &XPLKeywords_DK_BUTTON_HIGHLIGHTING_TYPE,
    &XPLKeywords_DK_FORM_TEXTVALIGN_TYPE,
    &XPLKeywords_DK_FORM_TEXTHALIGN_TYPE,
    &XPLKeywords_DK_DASHSTYLE_TYPE,
    &XPLKeywords_DK_FORMBORDER_APPEARANCE_TYPE,
    &XPLKeywords_DK_ANIMACCUM_TYPE,
    &XPLKeywords_DK_ANIMADDITIVE_TYPE,
    &XPLKeywords_DK_ANIMFILL_TYPE,
    &XPLKeywords_DK_SHADINGMAP_TYPE,
    &XPLKeywords_XEK_SCRIPTLANGUAGE_TYPE,
    &XPLKeywords_DK_AUDIOICON_TYPE,
    &XPLKeywords_DK_REFLECTMETHOD_TYPE,
    &XPLKeywords_DK_FILLRULE_TYPE,
    &XPLKeywords_DK_FONT_ENCODING_TYPE,
    &XPLKeywords_DK_COLORSPACE_TYPE,
    &XPLKeywords_DK_MOTIONANIMROTATE_TYPE,
    &XPLKeywords_DK_ANIMTRIGGER_TYPE,
    &XPLKeywords_DK_PAGESECTION_NUMBERSTYLE_TYPE,
    &XPLKeywords_XEK_READINGMODE_TYPE,
    &XPLKeywords_XEK_SCREENSIZE,
    &XPLKeywords_XEK_TEMPLATEPAGEZORDER_TYPE,
    &XPLKeywords_XEK_PAGEBLOCKLAYOUT_TYPE,
    &XPLKeywords_XEK_PAGEBLOCKFLAG_TYPE,
    &XPLKeywords_DK_ACTIONS_HIGHLIGHTMODE_TYPE,
    &XPLKeywords_DK_ACTION_MOVIE_OPTYPE,
    &XPLKeywords_DK_ACTION_LAUNCH_OSTYPE,
    &XPLKeywords_DK_ACTION_SUBMIT_TYPE,
    &XPLKeywords_DK_ACTION_EVENT_TYPE,
    &XPLKeywords_DK_ACTION_DEST_TYPE,
    &XPLKeywords_XEK_BINARYSIGNDATA_TYPE,
    &XPLKeywords_XEK_SIGNATURE_TYPE,
    &XPLKeywords_XEK_ALGORITHM_TYPE,
    nullptr};
