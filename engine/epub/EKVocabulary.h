// The EPUB kit's vocabulary: XML names of the package files, XHTML and SVG in the form the XML
// reader hands to its callbacks, and the wide words for package paths, links and layout.
#pragma once

// A character of an XML name, attribute or text as the reader delivers it: one code point per
// unit (expat's UTF-8 decoded), so a character outside the BMP never arrives as two halves.
typedef wchar_t EK_XMLCHAR;

// Each list names its entries once as key and text, and E_ is the macro applied to each of them.
// The header expands a list to declarations and the source file to definitions, so a new entry
// here is enough to create both. A key may stand only once in its list, since a second one would
// define the same constant twice.
#define EK_XMLSTR_LIST(E_) E_(UTF8, "utf-8") E_(XMLNSBEGIN, "xmlns")

// Names from the container file; full-path is the attribute of a rootfile element that gives the
// location of the package document.
#define EK_CONTAINERSTR_LIST(E_) \
  E_(CONTAINER, "container") E_(ROOTFILES, "rootfiles") E_(ROOTFILE, "rootfile") \
  E_(FULLPATH, "full-path")

// Some texts differ only in case, such as "cover" and "COVER", and the folding comparison treats
// those as equal. ATTV_IMAGE stops at the slash, so it can match an image media type only as a
// prefix; a full comparison with "image/png" fails.
#define EK_BOOKSTR_LIST(E_) \
  E_(PACKAGE, "package") E_(MANIFEST, "manifest") E_(METADATA, "metadata") \
  E_(DCMETADATA, "dc-metadata") E_(SPINE, "spine") E_(GUIDE, "guide") E_(TOUR, "tour") \
  E_(ITEM, "item") E_(ITEMREF, "itemref") E_(REFERENCE, "reference") E_(SITE, "site") \
  E_(ATTR_TOC, "toc") E_(ATTR_ID, "id") E_(ATTR_HREF, "href") E_(ATTR_IDREF, "idref") \
  E_(ATTR_TITLE, "title") E_(ATTR_TYPE, "type") E_(ATTR_MEDIATYPE, "media-type") \
  E_(ATTV_TXTCSS, "text/css") E_(ATTV_XML, "application/xhtml+xml") E_(ATTV_IMAGE, "image/") \
  E_(COVERID, "cover") E_(COVERIDLARGE, "COVER") E_(COVERIDPG1, "coverpage") \
  E_(COVERIDPG2, "cover-page") E_(COVERIDIMG1, "coverimage") E_(COVERIDIMG2, "cover-image") \
  E_(TOCTYPE_COVER, "cover") E_(TOCTYPE_TEXT, "text") \
  E_(TOCTYPE_COVERIMAGE, "other.ms-coverimage-standard")

// The texts carry no namespace prefix: "title", not "dc:title". The role value "aut" is the MARC
// relator code for an author.
#define EK_METASTR_LIST(E_) \
  E_(META, "meta") E_(ATTR_NAME, "name") E_(ATTR_CONTENT, "content") E_(TITLE, "title") \
  E_(LANGUAGE, "language") E_(SUBJECT, "subject") E_(CREATOR, "creator") \
  E_(CREATOR_ATTRROLE, "role") E_(CREATOR_ATTRROLE_AUTHOR, "aut") E_(PUBLISHER, "publisher") \
  E_(IDENTIFY, "identifier") E_(DESCRIPTION, "description") E_(COVERAGE, "coverage") \
  E_(SOURCE, "source") E_(DATE, "date") E_(RIGHTS, "rights") E_(CONTRIBUTOR, "contributor") \
  E_(TYPESTR, "type") E_(FORMAT, "format") E_(RELATION, "relation") E_(BUILDER, "builder") \
  E_(BUILDERVERSION, "builder_version")

// Namespace URIs are plain identifiers and are compared as text, so the slash that ends the DC and
// NCX ones is part of the name.
#define EK_NS_LIST(E_) \
  E_(OPF, "http://www.idpf.org/2007/opf") E_(DC, "http://purl.org/dc/elements/1.1/") \
  E_(NCX, "http://www.daisy.org/z3986/2005/ncx/") E_(DCL, "http://")

// The NCX key also exists in the namespace list; the group in the constant's name keeps the two
// apart. These names are in mixed case, so "navMap" and "navmap" match under the folding
// comparison but not under the exact one.
#define EK_NCXSTR_LIST(E_) \
  E_(NCX, "ncx") E_(NAVMAP, "navMap") E_(NAVPOINT, "navPoint") E_(ATTR_PLAYORDER, "playOrder") \
  E_(NAVLABEL, "navLabel") E_(CONTENT, "content") E_(TEXT, "text") E_(CONTENT_SRC, "src")

// Several keys share a text, such as B and BOLD, or BLOCKQUOTE and BLKQUOTE, so compare contents
// and never pointers. The "svg:" and "xlink:" names include their prefix and match only when the
// document uses that same prefix. The charset words come in spelling variants: GB_2312 holds the
// hyphenated "gb-2312", SHIFT_JIS the hyphen form and SHIFT_JIS2 the underscore form. The last
// entry also ends in a backslash, so the blank line after it belongs to the macro and must stay
// blank.
#define EK_HTMLSTR_LIST(E_) \
  E_(HTML, "html") \
  E_(HEAD, "head") \
  E_(BODY, "body") \
  E_(TITLE, "title") \
  E_(BASE, "base") \
  E_(META, "meta") \
  E_(SCRIPT, "script") \
  E_(FONT, "font") \
  E_(STYLE, "style") \
  E_(BASEFONT, "basefont") \
  E_(P, "p") \
  E_(H1, "h1") \
  E_(H2, "h2") \
  E_(H3, "h3") \
  E_(H4, "h4") \
  E_(H5, "h5") \
  E_(H6, "h6") \
  E_(OL, "ol") \
  E_(UL, "ul") \
  E_(DL, "dl") \
  E_(LI, "li") \
  E_(BLOCKQUOTE, "blockquote") \
  E_(FRAMESET, "frameset") \
  E_(FRAME, "frame") \
  E_(STRONG, "strong") \
  E_(B, "b") \
  E_(EM, "em") \
  E_(I, "i") \
  E_(CODE, "code") \
  E_(TT, "tt") \
  E_(KBD, "kbd") \
  E_(VAR, "var") \
  E_(SAMP, "samp") \
  E_(CITE, "cite") \
  E_(SUB, "sub") \
  E_(SUP, "sup") \
  E_(DD, "dd") \
  E_(DFN, "dfn") \
  E_(STRIKE, "strike") \
  E_(BIG, "big") \
  E_(SMALL, "small") \
  E_(DIR, "dir") \
  E_(A, "a") \
  E_(IMG, "img") \
  E_(OBJECT, "object") \
  E_(SVG, "svg") \
  E_(AREA, "area") \
  E_(MAP, "map") \
  E_(BLKQUOTE, "blockquote") \
  E_(BR, "br") \
  E_(CENTER, "center") \
  E_(DIV, "div") \
  E_(DT, "dt") \
  E_(HR, "hr") \
  E_(LINK, "link") \
  E_(PARAM, "param") \
  E_(Q, "q") \
  E_(S, "s") \
  E_(PRE, "pre") \
  E_(U, "u") \
  E_(TABLE, "table") \
  E_(CAPTION, "caption") \
  E_(TD, "td") \
  E_(TH, "th") \
  E_(TR, "tr") \
  E_(SPAN, "span") \
  E_(DEL, "del") \
  E_(INS, "ins") \
  E_(ABBR, "abbr") \
  E_(ACRONYM, "acronym") \
  E_(ADDRESS, "address") \
  E_(APPLET, "applet") \
  E_(BOLD, "b") \
  E_(BDO, "bdo") \
  E_(BUTTON, "button") \
  E_(EMPHASIS, "em") \
  E_(FIELDSET, "fieldset") \
  E_(FORM, "form") \
  E_(ITALIC, "i") \
  E_(IFRAME, "iframe") \
  E_(INPUT, "input") \
  E_(LABEL, "label") \
  E_(LEGEND, "legend") \
  E_(MENU, "menu") \
  E_(NOFRAMES, "noframes") \
  E_(NOSCRIPT, "noscript") \
  E_(OPTGROUP, "optgroup") \
  E_(OPTION, "option") \
  E_(SELECT, "select") \
  E_(TBODY, "tbody") \
  E_(TEXTAREA, "textarea") \
  E_(TFOOT, "tfoot") \
  E_(THEAD, "thead") \
  E_(COL, "col") \
  E_(COLGROUP, "colgroup") \
  E_(RUBY, "ruby") \
  E_(RBC, "rbc") \
  E_(RB, "rb") \
  E_(RTC, "rtc") \
  E_(RT, "rt") \
  E_(RP, "rp") \
  E_(IMAGE, "image") \
  E_(RECT, "rect") \
  E_(CIRCLE, "circle") \
  E_(ELLIPSE, "ellipse") \
  E_(LINE, "line") \
  E_(POLYLINE, "polyline") \
  E_(POLYGON, "polygon") \
  E_(PATH, "path") \
  E_(SVGIMAGE, "svg:image") \
  E_(SVGRECT, "svg:rect") \
  E_(SVGCIRCLE, "svg:circle") \
  E_(SVGELLIPSE, "svg:ellipse") \
  E_(SVGLINE, "svg:line") \
  E_(SVGPOLYLINE, "svg:polyline") \
  E_(SVGPOLYGON, "svg:polygon") \
  E_(SVGPATH, "svg:path") \
  E_(SVGSVG, "svg:svg") \
  E_(SRC, "src") \
  E_(DATA, "data") \
  E_(COLS, "cols") \
  E_(ROWS, "rows") \
  E_(REL, "rel") \
  E_(TYPE, "type") \
  E_(HREF, "href") \
  E_(CLASS, "class") \
  E_(CONTENT, "content") \
  E_(ID, "id") \
  E_(WIDTH, "width") \
  E_(HEIGHT, "height") \
  E_(ALIGN, "align") \
  E_(VALIGN, "valign") \
  E_(COLSPAN, "colspan") \
  E_(ROWSPAN, "rowspan") \
  E_(CLEAR, "clear") \
  E_(CELLPADDING, "cellpadding") \
  E_(CELLSPACING, "cellspacing") \
  E_(RULES, "rules") \
  E_(SUMMARY, "dir") \
  E_(TARGET, "target") \
  E_(FRAMEBORDER, "frameborder") \
  E_(MARGINHEIGHT, "marginheight") \
  E_(MARGINWIDTH, "marginwidth") \
  E_(NAME, "name") \
  E_(NORESIZE, "noresize") \
  E_(SCROLLING, "scrolling") \
  E_(X, "x") \
  E_(Y, "y") \
  E_(RX, "rx") \
  E_(RY, "ry") \
  E_(CX, "cx") \
  E_(CY, "cy") \
  E_(R, "r") \
  E_(X1, "x1") \
  E_(Y1, "y1") \
  E_(X2, "x2") \
  E_(Y2, "y2") \
  E_(POINTS, "points") \
  E_(D, "d") \
  E_(VIEWBOX, "viewBox") \
  E_(ENABLEBG, "enable-background") \
  E_(XMLSPACE, "xml:space") \
  E_(FILL, "fill") \
  E_(STROKE, "stroke") \
  E_(TRANSFORM, "transform") \
  E_(XLINKHREF, "xlink:href") \
  E_(PRESERVEASPECTRATIO, "preserveAspectRatio") \
  E_(STYLESHEET, "stylesheet") \
  E_(TEXTCSS, "text/css") \
  E_(LEFT, "left") \
  E_(RIGHT, "right") \
  E_(ALL, "all") \
  E_(UL_BLANK, "_blank") \
  E_(UL_PARENT, "_parent") \
  E_(UL_SELF, "_self") \
  E_(UL_TOP, "_top") \
  E_(AUTO, "auto") \
  E_(NO, "no") \
  E_(YES, "yes") \
  E_(BASELINE, "baseline") \
  E_(MIDDLE, "middle") \
  E_(BOTTOM, "bottom") \
  E_(TEXTTOP, "texttop") \
  E_(ABSBOTTOM, "absbottom") \
  E_(ABSMIDDLE, "absmiddle") \
  E_(VOID, "void") \
  E_(ABOVE, "above") \
  E_(BELOW, "below") \
  E_(HSIDES, "hsides") \
  E_(VSIDES, "vsides") \
  E_(LHS, "lhs") \
  E_(RHS, "rhs") \
  E_(BOX, "box") \
  E_(BORDER, "border") \
  E_(NONE, "none") \
  E_(GROUPS, "groups") \
  E_(GB2312, "gb2312") \
  E_(GB_2312, "gb-2312") \
  E_(GB18030, "gb18030") \
  E_(GB_18030, "gb-18030") \
  E_(GBK, "gbk") \
  E_(BIG5, "big5") \
  E_(SHIFT_JIS, "shift-jis") \
  E_(SHIFT_JIS2, "shift_jis") \
  E_(JOHAB, "johab") \

// Builds two names from the group: XMLSTR gives EK_XMLSTR_LIST(EK_DECLARE_XMLNAME_XMLSTR), which
// then expands to one declaration per entry.
#define EK_DECLARE_XMLNAME(group) \
  EK_##group##_LIST(EK_DECLARE_XMLNAME_##group)
// Both the pointer and the characters are const. The UTF8 entry of XMLSTR becomes EK_XMLSTR_UTF8.
#define EK_XMLNAME_DECL(group, key) extern const EK_XMLCHAR* const EK_##group##_##key;
// These adapters supply the group and drop the text, so only the definitions hold the strings. A
// key is macro-expanded on its way through, so a macro with the same name as a key, defined before
// this header, would change the constant's name.
#define EK_DECLARE_XMLNAME_XMLSTR(key, text) EK_XMLNAME_DECL(XMLSTR, key)
#define EK_DECLARE_XMLNAME_CONTAINERSTR(key, text) EK_XMLNAME_DECL(CONTAINERSTR, key)
#define EK_DECLARE_XMLNAME_BOOKSTR(key, text) EK_XMLNAME_DECL(BOOKSTR, key)
#define EK_DECLARE_XMLNAME_METASTR(key, text) EK_XMLNAME_DECL(METASTR, key)
#define EK_DECLARE_XMLNAME_NS(key, text) EK_XMLNAME_DECL(NS, key)
#define EK_DECLARE_XMLNAME_NCXSTR(key, text) EK_XMLNAME_DECL(NCXSTR, key)
#define EK_DECLARE_XMLNAME_HTMLSTR(key, text) EK_XMLNAME_DECL(HTMLSTR, key)
// A new group needs its list, an adapter and a line here, and also an adapter and an expansion in
// the source file; without the latter two its constants compile but do not link.
EK_DECLARE_XMLNAME(XMLSTR)
EK_DECLARE_XMLNAME(CONTAINERSTR)
EK_DECLARE_XMLNAME(BOOKSTR)
EK_DECLARE_XMLNAME(METASTR)
EK_DECLARE_XMLNAME(NS)
EK_DECLARE_XMLNAME(NCXSTR)
EK_DECLARE_XMLNAME(HTMLSTR)

// Wide words.
extern const wchar_t* const EK_EPUBROOT_LOC;         // "META-INF/container.xml"
extern const wchar_t* const EK_DEFAULTCSS_NAME;      // "@DefaultCSS"
extern const wchar_t* const EK_URLHEAD_SEPARATOR;    // "://"
// Has no "//", so a test for the separator does not recognise a mail link.
extern const wchar_t* const EK_URLHEAD_MAILTO;       // "mailto:"
extern const wchar_t* const EK_PATH_PARENT;          // ".."
extern const wchar_t* const EK_PATH_CURRENT;         // "."
extern const wchar_t* const EK_PATH_SEPARATOR;       // "/"
extern const wchar_t* const EK_STR_URLTOKTVF_HEAD;   // "ePub2KTVF://"
// "%ld", a printf format: the argument has to be a long, and 12 prints as "12" without padding.
extern const wchar_t* const EK_STR_URLTOKTVF_CHAPNUMIN;
// "#", the same character that starts the fragment of a URL.
extern const wchar_t* const EK_STR_URLTOKTVF_SEP;
// A carriage return and a line feed, so one break takes two characters of text.
extern const wchar_t* const EK_MERCSTR_BRSTR;
// Five spaces.
extern const wchar_t* const EK_MERCSTR_LISTINDEX;
// The ASCII hyphen, not the Unicode minus sign.
extern const wchar_t* const EK_MERCSTR_MINUS;
// A set of single characters, not one separator string: ASCII white space, digits and punctuation,
// with no letters. Characters outside ASCII, such as the ideographic space, are not in it.
extern const wchar_t* const EK_CSSSTR_WORDCAPSEPARATOR;

/// Length of a zero-terminated XML name (0 for null).
unsigned long EKXMLStrLen(const EK_XMLCHAR* s);
/// Exact comparison (null sorts first); for maps keyed by XML names.
int EKCompareXMLStringExact(const EK_XMLCHAR* a, const EK_XMLCHAR* b);
/// Ordering with A-Z folded to a-z on both sides, the registries' look-up rule.
bool EKCompareXMLString(const EK_XMLCHAR* a, const EK_XMLCHAR* b);
