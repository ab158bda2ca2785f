// The EPUB kit's vocabulary: XML names of the package files, XHTML and SVG in the form the XML
// reader hands to its callbacks, and the wide words for package paths, links and layout.
#pragma once

// A character of an XML name, attribute or text as the reader delivers it: one code point per
// unit (expat's UTF-8 decoded), so a character outside the BMP never arrives as two halves.
typedef wchar_t EK_XMLCHAR;

#define EK_XMLSTR_LIST(X) X(UTF8, "utf-8") X(XMLNSBEGIN, "xmlns")

#define EK_CONTAINERSTR_LIST(X) \
  X(CONTAINER, "container") X(ROOTFILES, "rootfiles") X(ROOTFILE, "rootfile") \
  X(FULLPATH, "full-path")

#define EK_BOOKSTR_LIST(X) \
  X(PACKAGE, "package") X(MANIFEST, "manifest") X(METADATA, "metadata") \
  X(DCMETADATA, "dc-metadata") X(SPINE, "spine") X(GUIDE, "guide") X(TOUR, "tour") \
  X(ITEM, "item") X(ITEMREF, "itemref") X(REFERENCE, "reference") X(SITE, "site") \
  X(ATTR_TOC, "toc") X(ATTR_ID, "id") X(ATTR_HREF, "href") X(ATTR_IDREF, "idref") \
  X(ATTR_TITLE, "title") X(ATTR_TYPE, "type") X(ATTR_MEDIATYPE, "media-type") \
  X(ATTV_TXTCSS, "text/css") X(ATTV_XML, "application/xhtml+xml") X(ATTV_IMAGE, "image/") \
  X(COVERID, "cover") X(COVERIDLARGE, "COVER") X(COVERIDPG1, "coverpage") \
  X(COVERIDPG2, "cover-page") X(COVERIDIMG1, "coverimage") X(COVERIDIMG2, "cover-image") \
  X(TOCTYPE_COVER, "cover") X(TOCTYPE_TEXT, "text") \
  X(TOCTYPE_COVERIMAGE, "other.ms-coverimage-standard")

#define EK_METASTR_LIST(X) \
  X(META, "meta") X(ATTR_NAME, "name") X(ATTR_CONTENT, "content") X(TITLE, "title") \
  X(LANGUAGE, "language") X(SUBJECT, "subject") X(CREATOR, "creator") \
  X(CREATOR_ATTRROLE, "role") X(CREATOR_ATTRROLE_AUTHOR, "aut") X(PUBLISHER, "publisher") \
  X(IDENTIFY, "identifier") X(DESCRIPTION, "description") X(COVERAGE, "coverage") \
  X(SOURCE, "source") X(DATE, "date") X(RIGHTS, "rights") X(CONTRIBUTOR, "contributor") \
  X(TYPESTR, "type") X(FORMAT, "format") X(RELATION, "relation") X(BUILDER, "builder") \
  X(BUILDERVERSION, "builder_version")

#define EK_NS_LIST(X) \
  X(OPF, "http://www.idpf.org/2007/opf") X(DC, "http://purl.org/dc/elements/1.1/") \
  X(NCX, "http://www.daisy.org/z3986/2005/ncx/") X(DCL, "http://")

#define EK_NCXSTR_LIST(X) \
  X(NCX, "ncx") X(NAVMAP, "navMap") X(NAVPOINT, "navPoint") X(ATTR_PLAYORDER, "playOrder") \
  X(NAVLABEL, "navLabel") X(CONTENT, "content") X(TEXT, "text") X(CONTENT_SRC, "src")

#define EK_HTMLSTR_LIST(X) \
  X(HTML, "html") \
  X(HEAD, "head") \
  X(BODY, "body") \
  X(TITLE, "title") \
  X(BASE, "base") \
  X(META, "meta") \
  X(SCRIPT, "script") \
  X(FONT, "font") \
  X(STYLE, "style") \
  X(BASEFONT, "basefont") \
  X(P, "p") \
  X(H1, "h1") \
  X(H2, "h2") \
  X(H3, "h3") \
  X(H4, "h4") \
  X(H5, "h5") \
  X(H6, "h6") \
  X(OL, "ol") \
  X(UL, "ul") \
  X(DL, "dl") \
  X(LI, "li") \
  X(BLOCKQUOTE, "blockquote") \
  X(FRAMESET, "frameset") \
  X(FRAME, "frame") \
  X(STRONG, "strong") \
  X(B, "b") \
  X(EM, "em") \
  X(I, "i") \
  X(CODE, "code") \
  X(TT, "tt") \
  X(KBD, "kbd") \
  X(VAR, "var") \
  X(SAMP, "samp") \
  X(CITE, "cite") \
  X(SUB, "sub") \
  X(SUP, "sup") \
  X(DD, "dd") \
  X(DFN, "dfn") \
  X(STRIKE, "strike") \
  X(BIG, "big") \
  X(SMALL, "small") \
  X(DIR, "dir") \
  X(A, "a") \
  X(IMG, "img") \
  X(OBJECT, "object") \
  X(SVG, "svg") \
  X(AREA, "area") \
  X(MAP, "map") \
  X(BLKQUOTE, "blockquote") \
  X(BR, "br") \
  X(CENTER, "center") \
  X(DIV, "div") \
  X(DT, "dt") \
  X(HR, "hr") \
  X(LINK, "link") \
  X(PARAM, "param") \
  X(Q, "q") \
  X(S, "s") \
  X(PRE, "pre") \
  X(U, "u") \
  X(TABLE, "table") \
  X(CAPTION, "caption") \
  X(TD, "td") \
  X(TH, "th") \
  X(TR, "tr") \
  X(SPAN, "span") \
  X(DEL, "del") \
  X(INS, "ins") \
  X(ABBR, "abbr") \
  X(ACRONYM, "acronym") \
  X(ADDRESS, "address") \
  X(APPLET, "applet") \
  X(BOLD, "b") \
  X(BDO, "bdo") \
  X(BUTTON, "button") \
  X(EMPHASIS, "em") \
  X(FIELDSET, "fieldset") \
  X(FORM, "form") \
  X(ITALIC, "i") \
  X(IFRAME, "iframe") \
  X(INPUT, "input") \
  X(LABEL, "label") \
  X(LEGEND, "legend") \
  X(MENU, "menu") \
  X(NOFRAMES, "noframes") \
  X(NOSCRIPT, "noscript") \
  X(OPTGROUP, "optgroup") \
  X(OPTION, "option") \
  X(SELECT, "select") \
  X(TBODY, "tbody") \
  X(TEXTAREA, "textarea") \
  X(TFOOT, "tfoot") \
  X(THEAD, "thead") \
  X(COL, "col") \
  X(COLGROUP, "colgroup") \
  X(RUBY, "ruby") \
  X(RBC, "rbc") \
  X(RB, "rb") \
  X(RTC, "rtc") \
  X(RT, "rt") \
  X(RP, "rp") \
  X(IMAGE, "image") \
  X(RECT, "rect") \
  X(CIRCLE, "circle") \
  X(ELLIPSE, "ellipse") \
  X(LINE, "line") \
  X(POLYLINE, "polyline") \
  X(POLYGON, "polygon") \
  X(PATH, "path") \
  X(SVGIMAGE, "svg:image") \
  X(SVGRECT, "svg:rect") \
  X(SVGCIRCLE, "svg:circle") \
  X(SVGELLIPSE, "svg:ellipse") \
  X(SVGLINE, "svg:line") \
  X(SVGPOLYLINE, "svg:polyline") \
  X(SVGPOLYGON, "svg:polygon") \
  X(SVGPATH, "svg:path") \
  X(SVGSVG, "svg:svg") \
  X(SRC, "src") \
  X(DATA, "data") \
  X(COLS, "cols") \
  X(ROWS, "rows") \
  X(REL, "rel") \
  X(TYPE, "type") \
  X(HREF, "href") \
  X(CLASS, "class") \
  X(CONTENT, "content") \
  X(ID, "id") \
  X(WIDTH, "width") \
  X(HEIGHT, "height") \
  X(ALIGN, "align") \
  X(VALIGN, "valign") \
  X(COLSPAN, "colspan") \
  X(ROWSPAN, "rowspan") \
  X(CLEAR, "clear") \
  X(CELLPADDING, "cellpadding") \
  X(CELLSPACING, "cellspacing") \
  X(RULES, "rules") \
  X(SUMMARY, "dir") \
  X(TARGET, "target") \
  X(FRAMEBORDER, "frameborder") \
  X(MARGINHEIGHT, "marginheight") \
  X(MARGINWIDTH, "marginwidth") \
  X(NAME, "name") \
  X(NORESIZE, "noresize") \
  X(SCROLLING, "scrolling") \
  X(X, "x") \
  X(Y, "y") \
  X(RX, "rx") \
  X(RY, "ry") \
  X(CX, "cx") \
  X(CY, "cy") \
  X(R, "r") \
  X(X1, "x1") \
  X(Y1, "y1") \
  X(X2, "x2") \
  X(Y2, "y2") \
  X(POINTS, "points") \
  X(D, "d") \
  X(VIEWBOX, "viewBox") \
  X(ENABLEBG, "enable-background") \
  X(XMLSPACE, "xml:space") \
  X(FILL, "fill") \
  X(STROKE, "stroke") \
  X(TRANSFORM, "transform") \
  X(XLINKHREF, "xlink:href") \
  X(PRESERVEASPECTRATIO, "preserveAspectRatio") \
  X(STYLESHEET, "stylesheet") \
  X(TEXTCSS, "text/css") \
  X(LEFT, "left") \
  X(RIGHT, "right") \
  X(ALL, "all") \
  X(UL_BLANK, "_blank") \
  X(UL_PARENT, "_parent") \
  X(UL_SELF, "_self") \
  X(UL_TOP, "_top") \
  X(AUTO, "auto") \
  X(NO, "no") \
  X(YES, "yes") \
  X(BASELINE, "baseline") \
  X(MIDDLE, "middle") \
  X(BOTTOM, "bottom") \
  X(TEXTTOP, "texttop") \
  X(ABSBOTTOM, "absbottom") \
  X(ABSMIDDLE, "absmiddle") \
  X(VOID, "void") \
  X(ABOVE, "above") \
  X(BELOW, "below") \
  X(HSIDES, "hsides") \
  X(VSIDES, "vsides") \
  X(LHS, "lhs") \
  X(RHS, "rhs") \
  X(BOX, "box") \
  X(BORDER, "border") \
  X(NONE, "none") \
  X(GROUPS, "groups") \
  X(GB2312, "gb2312") \
  X(GB_2312, "gb-2312") \
  X(GB18030, "gb18030") \
  X(GB_18030, "gb-18030") \
  X(GBK, "gbk") \
  X(BIG5, "big5") \
  X(SHIFT_JIS, "shift-jis") \
  X(SHIFT_JIS2, "shift_jis") \
  X(JOHAB, "johab") \

#define EK_DECLARE_XMLNAME(group) \
  EK_##group##_LIST(EK_DECLARE_XMLNAME_##group)
#define EK_XMLNAME_DECL(group, key) extern const EK_XMLCHAR* const EK_##group##_##key;
#define EK_DECLARE_XMLNAME_XMLSTR(key, text) EK_XMLNAME_DECL(XMLSTR, key)
#define EK_DECLARE_XMLNAME_CONTAINERSTR(key, text) EK_XMLNAME_DECL(CONTAINERSTR, key)
#define EK_DECLARE_XMLNAME_BOOKSTR(key, text) EK_XMLNAME_DECL(BOOKSTR, key)
#define EK_DECLARE_XMLNAME_METASTR(key, text) EK_XMLNAME_DECL(METASTR, key)
#define EK_DECLARE_XMLNAME_NS(key, text) EK_XMLNAME_DECL(NS, key)
#define EK_DECLARE_XMLNAME_NCXSTR(key, text) EK_XMLNAME_DECL(NCXSTR, key)
#define EK_DECLARE_XMLNAME_HTMLSTR(key, text) EK_XMLNAME_DECL(HTMLSTR, key)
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
extern const wchar_t* const EK_URLHEAD_MAILTO;       // "mailto:"
extern const wchar_t* const EK_PATH_PARENT;          // ".."
extern const wchar_t* const EK_PATH_CURRENT;         // "."
extern const wchar_t* const EK_PATH_SEPARATOR;       // "/"
extern const wchar_t* const EK_STR_URLTOKTVF_HEAD;   // "ePub2KTVF://"
extern const wchar_t* const EK_STR_URLTOKTVF_CHAPNUMIN;
extern const wchar_t* const EK_STR_URLTOKTVF_SEP;
extern const wchar_t* const EK_MERCSTR_BRSTR;
extern const wchar_t* const EK_MERCSTR_LISTINDEX;
extern const wchar_t* const EK_MERCSTR_MINUS;
extern const wchar_t* const EK_CSSSTR_WORDCAPSEPARATOR;

/// Length of a zero-terminated XML name (0 for null).
unsigned long EKXMLStrLen(const EK_XMLCHAR* s);
/// Exact comparison (null sorts first); for maps keyed by XML names.
int EKCompareXMLStringExact(const EK_XMLCHAR* a, const EK_XMLCHAR* b);
/// Ordering with A-Z folded to a-z on both sides, the registries' look-up rule.
bool EKCompareXMLString(const EK_XMLCHAR* a, const EK_XMLCHAR* b);
