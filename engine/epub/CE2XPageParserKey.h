// CE2XPageParserKey: the EPUB kit's one dictionary of markup and style words (element and
// attribute names, CSS properties, keywords, units, colours) and the parsers that turn one CSS
// value into a field of a style record. Filled once by RegInit, read-only afterwards, so any
// number of parsers may share it.
#pragma once
#include "engine/base/DKColor.h"
#include "engine/epub/EKCSSStyle.h"
#include "engine/epub/EKVocabulary.h"

#include <map>
#include <vector>

class CEKXMLTagActionBase;  // the tag actions, attached when they exist

typedef int EK_XHTMLTAG_TYPE;
typedef int EK_CSSKEY_TYPE;

enum : EK_XHTMLTAG_TYPE { EK_TAG_ANY = 0, EK_TAG_UNKNOWN = 1, EK_TAG_A = 2 };

/// Properties (values of the property table).
enum : EK_CSSKEY_TYPE {
  EK_CSS_COLOR = 1, EK_CSS_BACKGROUNDCOLOR, EK_CSS_FLOAT, EK_CSS_PAGEBREAKBEFORE,
  EK_CSS_PAGEBREAKAFTER, EK_CSS_PAGEBREAKINSIDE, EK_CSS_MARGINTOP, EK_CSS_MARGINBOTTOM,
  EK_CSS_MARGINLEFT, EK_CSS_MARGINRIGHT, EK_CSS_MARGIN, EK_CSS_PADDINGTOP, EK_CSS_PADDINGBOTTOM,
  EK_CSS_PADDINGLEFT, EK_CSS_PADDINGRIGHT, EK_CSS_PADDING, EK_CSS_WIDTH, EK_CSS_MINWIDTH,
  EK_CSS_MAXWIDTH, EK_CSS_HEIGHT, EK_CSS_MINHEIGHT, EK_CSS_MAXHEIGHT, EK_CSS_FONTFAMILY,
  EK_CSS_FONTWEIGHT, EK_CSS_FONTSTYLE, EK_CSS_FONTSIZE, EK_CSS_FONTVARIANT, EK_CSS_FONT,
  EK_CSS_TEXTALIGN, EK_CSS_TEXTDECORATION, EK_CSS_TEXTTRANSFORM, EK_CSS_TEXTINDENT,
  EK_CSS_LETTERSPACING, EK_CSS_WORDSPACING, EK_CSS_LINEHEIGHT, EK_CSS_BACKGROUNDIMAGE,
  EK_CSS_BACKGROUNDREPEAT, EK_CSS_BACKGROUNDATTACHMENT, EK_CSS_BACKGROUNDPOSITION,
  EK_CSS_BACKGROUND, EK_CSS_BORDER, EK_CSS_BORDERLEFT, EK_CSS_BORDERRIGHT, EK_CSS_BORDERTOP,
  EK_CSS_BORDERBOTTOM, EK_CSS_BORDERCOLOR, EK_CSS_BORDERWIDTH, EK_CSS_BORDERSTYLE,
  EK_CSS_BORDERTOPCOLOR, EK_CSS_BORDERBOTTOMCOLOR, EK_CSS_BORDERLEFTCOLOR,
  EK_CSS_BORDERRIGHTCOLOR, EK_CSS_BORDERTOPWIDTH, EK_CSS_BORDERBOTTOMWIDTH,
  EK_CSS_BORDERLEFTWIDTH, EK_CSS_BORDERRIGHTWIDTH, EK_CSS_BORDERTOPSTYLE,
  EK_CSS_BORDERBOTTOMSTYLE, EK_CSS_BORDERLEFTSTYLE, EK_CSS_BORDERRIGHTSTYLE, EK_CSS_OUTLINE,
  EK_CSS_OUTLINESTYLE, EK_CSS_OUTLINEWIDTH, EK_CSS_OUTLINECOLOR, EK_CSS_OUTLINEOFFSET,
  EK_CSS_DISPLAY, EK_CSS_WHITESPACE, EK_CSS_DIRECTION, EK_CSS_UNICODEBIDI, EK_CSS_VERTICALALIGN,
  EK_CSS_LISTSTYLE, EK_CSS_LISTSTYLETYPE, EK_CSS_LISTSTYLEPOSITION, EK_CSS_LISTSTYLEIMAGE,
  EK_CSS_BORDERCOLLAPSE, EK_CSS_BORDERSPACING, EK_CSS_CAPTIONSIDE, EK_CSS_EMPTYCELLS,
  EK_CSS_TABLELAYOUT, EK_CSS_SRC, EK_CSS_RUBYPOSITION, EK_CSS_RUBYALIGN,
};

/// Property groups of the style record.
enum : int {
  EK_CSSGROUP_NONE = 0, EK_CSSGROUP_FONT, EK_CSSGROUP_TEXT, EK_CSSGROUP_PAGEBREAK,
  EK_CSSGROUP_BOX, EK_CSSGROUP_PADDING, EK_CSSGROUP_MARGIN, EK_CSSGROUP_BACKGROUND,
  EK_CSSGROUP_BORDER, EK_CSSGROUP_OUTLINE, EK_CSSGROUP_LIST, EK_CSSGROUP_TABLE,
  EK_CSSGROUP_RUBY,
};

/// At-rules.
enum : long {
  EK_ATRULE_FONTFACE = 1, EK_ATRULE_PAGE, EK_ATRULE_MEDIA, EK_ATRULE_IMPORT, EK_ATRULE_CHARSET,
  EK_ATRULE_NAMESPACE,
};

/// The CSS word tables.
enum EK_CSSTABLE : int {
  EK_CSSTAB_PROPERTY, EK_CSSTAB_ATRULE, EK_CSSTAB_TEXTALIGN, EK_CSSTAB_FONTSIZE,
  EK_CSSTAB_FONTWEIGHT, EK_CSSTAB_FONTSTYLE, EK_CSSTAB_PAGEBREAK, EK_CSSTAB_TEXTDECORATION,
  EK_CSSTAB_BGPOSITION, EK_CSSTAB_TEXTTRANSFORM, EK_CSSTAB_FONTVARIANT, EK_CSSTAB_BGREPEAT,
  EK_CSSTAB_BGATTACHMENT, EK_CSSTAB_BORDERSTYLE, EK_CSSTAB_TAG, EK_CSSTAB_DISPLAY,
  EK_CSSTAB_WHITESPACE, EK_CSSTAB_DIRECTION, EK_CSSTAB_POSITION, EK_CSSTAB_BORDERWIDTH,
  EK_CSSTAB_UNICODEBIDI, EK_CSSTAB_UNIT, EK_CSSTAB_GENERICFAMILY, EK_CSSTAB_VERTICALALIGN,
  EK_CSSTAB_LISTSTYLETYPE, EK_CSSTAB_LISTSTYLEPOSITION, EK_CSSTAB_BORDERCOLLAPSE,
  EK_CSSTAB_CAPTIONSIDE, EK_CSSTAB_EMPTYCELLS, EK_CSSTAB_TABLELAYOUT, EK_CSSTAB_RUBYPOSITION,
  EK_CSSTAB_RUBYALIGN,
  EK_CSSTAB_COUNT
};

/// The XML name tables besides the element tags.
enum EK_XMLTABLE : int {
  EK_XMLTAB_ANCHORATTR, EK_XMLTAB_IMAGEATTR, EK_XMLTAB_COMMONATTR, EK_XMLTAB_SVGSHAPEATTR,
  EK_XMLTAB_SVGVIEWATTR, EK_XMLTAB_IMAGEALIGN, EK_XMLTAB_LINKTARGET, EK_XMLTAB_LINKATTR,
  EK_XMLTAB_FRAMEATTR, EK_XMLTAB_CHARSET,
  EK_XMLTAB_COUNT
};

class CE2XPageParserKey {
 public:
  CE2XPageParserKey() = default;
  ~CE2XPageParserKey();
  CE2XPageParserKey(const CE2XPageParserKey&) = delete;
  CE2XPageParserKey& operator=(const CE2XPageParserKey&) = delete;

  /// Fills every table (once; a second call does nothing).
  void RegInit();
  void RegColorMapData();
  void RegEnumMapData();
  void RegXHTMTag();
  /// Attaches the tag actions; none exist in this library yet, so every tag keeps none.
  void RegXHTMLTypeFunc();
  void RegXHTMLAttr();

  // Look-ups: true with the value when the word is known.
  bool FindCSS(EK_CSSTABLE table, const EKCSSREF& word, long& value) const;
  bool FindCSS(EK_CSSTABLE table, const wchar_t* word, long& value) const;
  bool FindColor(const EKCSSREF& word, __DK_ARGBCOLOR& color) const;
  bool FindXML(EK_XMLTABLE table, const EK_XMLCHAR* name, long& value) const;
  /// The element's tag type (EK_TAG_UNKNOWN when not registered) and its action, or null.
  EK_XHTMLTAG_TYPE FindTag(const EK_XMLCHAR* name, CEKXMLTagActionBase** action = nullptr) const;
  /// The group of a property (EK_CSSGROUP_NONE for src and unknown numbers).
  static int GetPropertyGroup(EK_CSSKEY_TYPE property);
  size_t ColorCount() const { return m_colors.size(); }

  // Value parsers. A rejected value leaves its target unchanged, except that a colour is unset
  // first and a name list is cleared first.
  static void GetGroupStrVec(std::vector<EKCSSREF>& out, const EKCSSREF& range, wchar_t sep,
                             bool skipParentheses);
  bool SetNumberValue(__EKCSSDVALUE& out, const EKCSSREF& range) const;
  bool SetFontSizeValue(__EKCSSDVALUE& out, const EKCSSREF& range, double factor) const;
  bool SetDefaultColor(__EKCOLORINFO& out, const EKCSSREF& range) const;
  static bool SetUnicodeStringVal(CUnicodeString& out, const EKCSSREF& range);
  static bool SetStringGroupVal(std::vector<CUnicodeString>& out, const EKCSSREF& range);
  bool SetFontVal(__EKCSSFONTINFO& out, const EKCSSREF& range) const;
  /// sides: left, top, right, bottom.
  bool SetGroupMarginVal(__EKCSSDVALUE* sides, const EKCSSREF& range) const;
  bool SetBorderWidthValue(__EKCSSBORDERINFO* out, const EKCSSREF& range) const;
  bool SetBorderVal(__EKCSSBORDERINFO& out, const EKCSSREF& range) const;
  bool SetGroupBorderVal(__EKCSSBORDERINFO* sides, const EKCSSREF& range,
                         EK_CSSKEY_TYPE property) const;

  /// Trims white space (U+0009..U+000D, U+0020) at both ends; true when something is left.
  static bool TrimSpaceForWord(EKCSSREF& range);
  static bool IsCSSSpace(wchar_t ch) { return ch == L' ' || (ch >= 9 && ch <= 13); }

 private:
  typedef std::map<EKCSSREF, long, EKCompareCSSRefStrNoCase> CSSMap;
  struct XMLLess {
    bool operator()(const EK_XMLCHAR* a, const EK_XMLCHAR* b) const {
      return EKCompareXMLString(a, b);
    }
  };
  typedef std::map<const EK_XMLCHAR*, long, XMLLess> XMLMap;

  void AddCSS(EK_CSSTABLE table, const wchar_t* word, long value);
  void AddXML(EK_XMLTABLE table, const EK_XMLCHAR* name, long value);
  // One box-shorthand distribution: which word (index) goes to each side, or -1.
  static void DistributeSides(size_t words, int wordForSide[4]);

  bool m_initialised = false;
  std::map<const EK_XMLCHAR*, std::pair<EK_XHTMLTAG_TYPE, CEKXMLTagActionBase*>, XMLLess> m_tags;
  XMLMap m_xml[EK_XMLTAB_COUNT];
  CSSMap m_css[EK_CSSTAB_COUNT];
  std::map<EKCSSREF, __DK_ARGBCOLOR, EKCompareCSSRefStrNoCase> m_colors;
};
