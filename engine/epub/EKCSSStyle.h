// The EPUB kit's style record: optional property groups that the CSS parser fills, the book's
// registry merges into rule and element styles, and a completed piece style shares with the
// default style. Also the value records (lengths, colours) the CSS value parsers produce.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <bitset>
#include <utility>
#include <vector>

struct __EKEPUBMANIFEST;
struct __EKCSSFONTITEM;

/// Units of a length or number.
enum : int {
  EK_UNIT_NONE = 0,     // not set
  EK_UNIT_NOLENGTH = 1, // set without a length (auto, normal); only the default style
  EK_UNIT_NUMBER = 2,   // bare number, or a number with a unit nobody knows
  EK_UNIT_EM = 3,
  EK_UNIT_PX = 4,
  EK_UNIT_EX = 5,
  EK_UNIT_PERCENT = 6,
  EK_UNIT_PT = 7,
  EK_UNIT_IN = 8,
  EK_UNIT_CM = 9,
  EK_UNIT_MM = 10,
  EK_UNIT_PC = 11,
  EK_UNIT_FONTFACTOR = 12,  // multiple of the default font size (font-size keywords)
};

/// Colour kinds.
enum : int {
  EK_COLOR_NONE = 0,
  EK_COLOR_DEFAULT = 1,  // opaque black
  EK_COLOR_RGB = 2,
  EK_COLOR_TRANSPARENT = 3,
  EK_COLOR_INVERT = 4,
};

struct __EKCSSDVALUE {
  int unit = EK_UNIT_NONE;
  double value = 0;
  bool IsSet() const { return unit != EK_UNIT_NONE; }
};

struct __EKCOLORINFO {
  int kind = EK_COLOR_NONE;
  int alpha = 255, red = 0, green = 0, blue = 0;
  bool IsSet() const { return kind != EK_COLOR_NONE; }
};

struct __EKCSSFONTINFO {
  std::vector<CUnicodeString> families;
  int style = 0;
  int weight = 0;
  __EKCSSDVALUE size;
  int variant = 0;
  __EKCOLORINFO color;
  __EKCSSDVALUE lineHeight;
  std::vector<const __EKCSSFONTITEM*> fontItems;  // the book's variants, not owned
};

struct __EKCSSTEXTINFO {
  int align = -1;
  int decoration = 0;  // bits: 1 underline, 2 blink, 4 overline, 8 line-through, 16 none
  int transform = 0;
  __EKCSSDVALUE indent;
  __EKCSSDVALUE wordSpacing;
  __EKCSSDVALUE letterSpacing;
  int whiteSpace = 0;
  int direction = 0;
  int unicodeBidi = 0;
};

struct __EKCSSLISTINFO {
  int type = 0;
  int position = 0;
  CUnicodeString image;                               // package path
  const __EKEPUBMANIFEST* imageManifest = nullptr;    // not owned
};

struct __EKCSSTABLEINFO {
  int borderCollapse = 0;
  __EKCSSDVALUE hSpacing;
  __EKCSSDVALUE vSpacing;
  int captionSide = 0;
  int emptyCells = 0;
  int tableLayout = 0;
};

struct __EKCSSBOXINFO {
  int display = 0;
  int floatKind = 0;        // 7 left, 8 right (position keyword numbers)
  int verticalAlign = -1;   // keyword 1..8, or 0 when given as a length
  __EKCSSDVALUE verticalAlignLength;
  __EKCSSDVALUE width, minWidth, maxWidth, height, minHeight, maxHeight;
};

struct __EKCSSBACKGROUNDINFO {
  __EKCOLORINFO color;
  CUnicodeString image;
  const __EKEPUBMANIFEST* imageManifest = nullptr;  // not owned
  int repeat = 0;
  int attachment = 0;
  __EKCSSDVALUE x, y;
};

struct __EKCSSBORDERINFO {
  int widthKind = 0;  // 1 a length, 2 thin, 3 medium, 4 thick
  __EKCSSDVALUE width;
  int lineStyle = 0;
  __EKCOLORINFO color;
};

struct __EKCSSOUTLINEINFO {
  int widthKind = 0;
  __EKCSSDVALUE width;
  int lineStyle = 0;
  __EKCOLORINFO color;
  __EKCSSDVALUE offset;
};

struct __EKCSSRUBYINFO {
  int position = 0;
  int align = 0;
};

/// Sides of the four-entry groups, always in this order.
enum : int { EK_SIDE_LEFT = 0, EK_SIDE_TOP = 1, EK_SIDE_RIGHT = 2, EK_SIDE_BOTTOM = 3 };
/// Entries of the page-break group.
enum : int { EK_PAGEBREAK_BEFORE = 0, EK_PAGEBREAK_INSIDE = 1, EK_PAGEBREAK_AFTER = 2 };

/// Every field a declaration sets, group by group in record order: what an important
/// declaration marks. Four-side groups take four numbers from their first, side by side; a
/// border side takes four (width kind, width, style, colour).
enum EKCSSField : int {
  EK_FIELD_NONE = -1,  // extraLengths: no declaration sets them
  EK_FIELD_FONTFAMILY = 0,  // with the resolved variants
  EK_FIELD_FONTSTYLE,
  EK_FIELD_FONTWEIGHT,
  EK_FIELD_FONTSIZE,
  EK_FIELD_FONTVARIANT,
  EK_FIELD_COLOR,
  EK_FIELD_LINEHEIGHT,
  EK_FIELD_TEXTALIGN,
  EK_FIELD_TEXTDECORATION,
  EK_FIELD_TEXTTRANSFORM,
  EK_FIELD_TEXTINDENT,
  EK_FIELD_WORDSPACING,
  EK_FIELD_LETTERSPACING,
  EK_FIELD_WHITESPACE,
  EK_FIELD_DIRECTION,
  EK_FIELD_UNICODEBIDI,
  EK_FIELD_LISTTYPE,
  EK_FIELD_LISTPOSITION,
  EK_FIELD_LISTIMAGE,
  EK_FIELD_LISTIMAGEMANIFEST,
  EK_FIELD_BORDERCOLLAPSE,
  EK_FIELD_HSPACING,
  EK_FIELD_VSPACING,
  EK_FIELD_CAPTIONSIDE,
  EK_FIELD_EMPTYCELLS,
  EK_FIELD_TABLELAYOUT,
  EK_FIELD_DISPLAY,
  EK_FIELD_FLOAT,
  EK_FIELD_VERTICALALIGN,
  EK_FIELD_VERTICALALIGNLENGTH,
  EK_FIELD_WIDTH,
  EK_FIELD_MINWIDTH,
  EK_FIELD_MAXWIDTH,
  EK_FIELD_HEIGHT,
  EK_FIELD_MINHEIGHT,
  EK_FIELD_MAXHEIGHT,
  EK_FIELD_PADDING,                          // + side
  EK_FIELD_MARGIN = EK_FIELD_PADDING + 4,    // + side
  EK_FIELD_BGCOLOR = EK_FIELD_MARGIN + 4,
  EK_FIELD_BGIMAGE,
  EK_FIELD_BGIMAGEMANIFEST,
  EK_FIELD_BGREPEAT,
  EK_FIELD_BGATTACHMENT,
  EK_FIELD_BGX,
  EK_FIELD_BGY,
  EK_FIELD_BORDER,                                    // + 4 × side + part
  EK_FIELD_OUTLINEWIDTHKIND = EK_FIELD_BORDER + 16,
  EK_FIELD_OUTLINEWIDTH,
  EK_FIELD_OUTLINESTYLE,
  EK_FIELD_OUTLINECOLOR,
  EK_FIELD_OUTLINEOFFSET,
  EK_FIELD_PAGEBREAK,                                 // + entry
  EK_FIELD_RUBYPOSITION = EK_FIELD_PAGEBREAK + 3,
  EK_FIELD_RUBYALIGN,
  EK_FIELD_COUNT
};
/// Fields marked important: set only on fields that hold a value.
typedef std::bitset<EK_FIELD_COUNT> EKCSSFieldSet;

/// One style. Groups are null until some property of theirs is given. A record owns its groups
/// except those that are the very objects of its defaults link (shared with the default style,
/// which outlives every record). A group shared so is copied before a merge writes into it.
struct __EKCSSSTYLE {
  __EKCSSSTYLE() = default;
  ~__EKCSSSTYLE();
  __EKCSSSTYLE(const __EKCSSSTYLE&) = delete;
  __EKCSSSTYLE& operator=(const __EKCSSSTYLE&) = delete;

  /// A new record owning copies of every present group (shared ones included); the caller owns
  /// it. Null only when memory ran out.
  __EKCSSSTYLE* DeepCopyInfo(long newId) const;
  /// Merges other's inherited groups (font, text, list, table). keepExisting: fields this
  /// record has set stay. resolveRelativeSize: em, ex and % font sizes are resolved against
  /// other's size (see the .cpp). False, nothing changed, when other is null.
  bool MergeInheritInfo(const __EKCSSSTYLE* other, bool keepExisting, bool resolveRelativeSize);
  /// Every group of other; false when other is null.
  bool MergeAllInfo(const __EKCSSSTYLE* other, bool keepExisting);
  /// Links the default style and fills every group and field still unset from it.
  bool MergeWithDefault(__EKCSSSTYLE* defaultStyle);
  /// Whether the field's value came from an important declaration (the rule's own, or one an
  /// ancestor's value was inherited from).
  bool IsImportant(EKCSSField field) const { return field >= 0 && important[field]; }
  /// Creates, empty, every group other has and this record lacks.
  void EnsureGroupsOf(const __EKCSSSTYLE& other);

  // Group creation with the initial values; answers the group.
  __EKCSSFONTINFO* EnsureFont();
  __EKCSSTEXTINFO* EnsureText();
  __EKCSSLISTINFO* EnsureList();
  __EKCSSTABLEINFO* EnsureTable();
  __EKCSSDVALUE* EnsureExtraLengths();
  __EKCSSBOXINFO* EnsureBox();
  __EKCSSDVALUE* EnsurePadding();
  __EKCSSDVALUE* EnsureMargin();
  __EKCSSBACKGROUNDINFO* EnsureBackground();
  __EKCSSBORDERINFO* EnsureBorder();
  __EKCSSOUTLINEINFO* EnsureOutline();
  int* EnsurePageBreak();
  __EKCSSRUBYINFO* EnsureRuby();

  long id = 0;
  std::vector<long> idList;
  short flags = 0;
  __EKCSSFONTINFO* font = nullptr;
  __EKCSSTEXTINFO* text = nullptr;
  __EKCSSLISTINFO* list = nullptr;
  __EKCSSTABLEINFO* table = nullptr;
  __EKCSSDVALUE* extraLengths = nullptr;  // [4]
  __EKCSSBOXINFO* box = nullptr;
  __EKCSSDVALUE* padding = nullptr;       // [4]
  __EKCSSDVALUE* margin = nullptr;        // [4]
  __EKCSSBACKGROUNDINFO* background = nullptr;
  __EKCSSBORDERINFO* border = nullptr;    // [4]
  __EKCSSOUTLINEINFO* outline = nullptr;
  int* pageBreak = nullptr;               // [3]
  __EKCSSRUBYINFO* ruby = nullptr;
  __EKCSSSTYLE* defaults = nullptr;       // not owned
  // An important value is replaced only by another important one, whatever the order of the
  // merges: the mark travels with the value through merges, copies and inheritance.
  EKCSSFieldSet important;
};

/// A slice of wide text: first, end (end excluded).
typedef std::pair<const wchar_t*, const wchar_t*> EKCSSREF;

/// ASCII case-insensitive ordering of slices; a prefix comes first, a null first comes first.
struct EKCompareCSSRefStrNoCase {
  static int CompareRefStr(const EKCSSREF& a, const EKCSSREF& b);
  bool operator()(const EKCSSREF& a, const EKCSSREF& b) const { return CompareRefStr(a, b) < 0; }
};

/// Strict ordering of border looks (null first; style, width kind, colour, then the length).
bool EKCompareBorderInfo(const __EKCSSBORDERINFO* a, const __EKCSSBORDERINFO* b);
