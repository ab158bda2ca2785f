// The registry's tables: element and attribute names, CSS properties and keywords, units and
// the CSS colour keywords, each word with the number the parsers store.
#include "engine/epub/CE2XPageParserKey.h"

namespace {

// One row of a word table: a wide, null-terminated literal and the number that stands for it. The
// fill functions near the end copy the numbers into the maps but key them on the literals
// themselves, which works because string literals live as long as the program. A number has
// meaning only together with its table: left is 1 in kTextAlign, 4 in kPageBreak and 5 in
// kBgPosition, so a caller must remember which table it asked.
struct Word {
  const wchar_t* word;
  long value;
};
// One colour keyword with its value packed as 0xRRGGBB. There is no alpha here; RegColorMapData
// adds it when it unpacks the row.
struct Color {
  const wchar_t* name;
  unsigned long rgb;
};

// Every extended colour keyword of CSS Color Level 3, with its sRGB value.
const Color kColors[] = {
    {L"aliceblue", 0xF0F8FF}, {L"antiquewhite", 0xFAEBD7}, {L"aqua", 0x00FFFF},
    {L"aquamarine", 0x7FFFD4}, {L"azure", 0xF0FFFF}, {L"beige", 0xF5F5DC},
    {L"bisque", 0xFFE4C4}, {L"black", 0x000000}, {L"blanchedalmond", 0xFFEBCD},
    {L"blue", 0x0000FF}, {L"blueviolet", 0x8A2BE2}, {L"brown", 0xA52A2A},
    {L"burlywood", 0xDEB887}, {L"cadetblue", 0x5F9EA0}, {L"chartreuse", 0x7FFF00},
    {L"chocolate", 0xD2691E}, {L"coral", 0xFF7F50}, {L"cornflowerblue", 0x6495ED},
    {L"cornsilk", 0xFFF8DC}, {L"crimson", 0xDC143C}, {L"cyan", 0x00FFFF},
    {L"darkblue", 0x00008B}, {L"darkcyan", 0x008B8B}, {L"darkgoldenrod", 0xB8860B},
    {L"darkgray", 0xA9A9A9}, {L"darkgreen", 0x006400}, {L"darkgrey", 0xA9A9A9},
    {L"darkkhaki", 0xBDB76B}, {L"darkmagenta", 0x8B008B}, {L"darkolivegreen", 0x556B2F},
    {L"darkorange", 0xFF8C00}, {L"darkorchid", 0x9932CC}, {L"darkred", 0x8B0000},
    {L"darksalmon", 0xE9967A}, {L"darkseagreen", 0x8FBC8F}, {L"darkslateblue", 0x483D8B},
    {L"darkslategray", 0x2F4F4F}, {L"darkslategrey", 0x2F4F4F}, {L"darkturquoise", 0x00CED1},
    {L"darkviolet", 0x9400D3}, {L"deeppink", 0xFF1493}, {L"deepskyblue", 0x00BFFF},
    {L"dimgray", 0x696969}, {L"dimgrey", 0x696969}, {L"dodgerblue", 0x1E90FF},
    {L"firebrick", 0xB22222}, {L"floralwhite", 0xFFFAF0}, {L"forestgreen", 0x228B22},
    {L"fuchsia", 0xFF00FF}, {L"gainsboro", 0xDCDCDC}, {L"ghostwhite", 0xF8F8FF},
    {L"gold", 0xFFD700}, {L"goldenrod", 0xDAA520}, {L"gray", 0x808080},
    {L"grey", 0x808080}, {L"green", 0x008000}, {L"greenyellow", 0xADFF2F},
    {L"honeydew", 0xF0FFF0}, {L"hotpink", 0xFF69B4}, {L"indianred", 0xCD5C5C},
    {L"indigo", 0x4B0082}, {L"ivory", 0xFFFFF0}, {L"khaki", 0xF0E68C},
    {L"lavender", 0xE6E6FA}, {L"lavenderblush", 0xFFF0F5}, {L"lawngreen", 0x7CFC00},
    {L"lemonchiffon", 0xFFFACD}, {L"lightblue", 0xADD8E6}, {L"lightcoral", 0xF08080},
    {L"lightcyan", 0xE0FFFF}, {L"lightgoldenrodyellow", 0xFAFAD2}, {L"lightgray", 0xD3D3D3},
    {L"lightgreen", 0x90EE90}, {L"lightgrey", 0xD3D3D3}, {L"lightpink", 0xFFB6C1},
    {L"lightsalmon", 0xFFA07A}, {L"lightseagreen", 0x20B2AA}, {L"lightskyblue", 0x87CEFA},
    {L"lightslategray", 0x778899}, {L"lightslategrey", 0x778899}, {L"lightsteelblue", 0xB0C4DE},
    {L"lightyellow", 0xFFFFE0}, {L"lime", 0x00FF00}, {L"limegreen", 0x32CD32},
    {L"linen", 0xFAF0E6}, {L"magenta", 0xFF00FF}, {L"maroon", 0x800000},
    {L"mediumaquamarine", 0x66CDAA}, {L"mediumblue", 0x0000CD}, {L"mediumorchid", 0xBA55D3},
    {L"mediumpurple", 0x9370DB}, {L"mediumseagreen", 0x3CB371}, {L"mediumslateblue", 0x7B68EE},
    {L"mediumspringgreen", 0x00FA9A}, {L"mediumturquoise", 0x48D1CC},
    {L"mediumvioletred", 0xC71585},
    {L"midnightblue", 0x191970}, {L"mintcream", 0xF5FFFA}, {L"mistyrose", 0xFFE4E1},
    {L"moccasin", 0xFFE4B5}, {L"navajowhite", 0xFFDEAD}, {L"navy", 0x000080},
    {L"oldlace", 0xFDF5E6}, {L"olive", 0x808000}, {L"olivedrab", 0x6B8E23},
    {L"orange", 0xFFA500}, {L"orangered", 0xFF4500}, {L"orchid", 0xDA70D6},
    {L"palegoldenrod", 0xEEE8AA}, {L"palegreen", 0x98FB98}, {L"paleturquoise", 0xAFEEEE},
    {L"palevioletred", 0xDB7093}, {L"papayawhip", 0xFFEFD5}, {L"peachpuff", 0xFFDAB9},
    {L"peru", 0xCD853F}, {L"pink", 0xFFC0CB}, {L"plum", 0xDDA0DD},
    {L"powderblue", 0xB0E0E6}, {L"purple", 0x800080}, {L"red", 0xFF0000},
    {L"rosybrown", 0xBC8F8F}, {L"royalblue", 0x4169E1}, {L"saddlebrown", 0x8B4513},
    {L"salmon", 0xFA8072}, {L"sandybrown", 0xF4A460}, {L"seagreen", 0x2E8B57},
    {L"seashell", 0xFFF5EE}, {L"sienna", 0xA0522D}, {L"silver", 0xC0C0C0},
    {L"skyblue", 0x87CEEB}, {L"slateblue", 0x6A5ACD}, {L"slategray", 0x708090},
    {L"slategrey", 0x708090}, {L"snow", 0xFFFAFA}, {L"springgreen", 0x00FF7F},
    {L"steelblue", 0x4682B4}, {L"tan", 0xD2B48C}, {L"teal", 0x008080},
    {L"thistle", 0xD8BFD8}, {L"tomato", 0xFF6347}, {L"turquoise", 0x40E0D0},
    {L"violet", 0xEE82EE}, {L"wheat", 0xF5DEB3}, {L"white", 0xFFFFFF},
    {L"whitesmoke", 0xF5F5F5}, {L"yellow", 0xFFFF00}, {L"yellowgreen", 0x9ACD32},
};

// Element names, numbered from 2 because 0 and 1 are EK_TAG_ANY and EK_TAG_UNKNOWN, and a must
// stay 2 to agree with EK_TAG_A. The svg: spellings have their own numbers, so code that treats
// both forms alike must test both: image to path are 92 to 99 and svg:image to svg:path follow in
// the same order, 8 higher, which makes rect 93 and svg:rect 101.
const Word kTags[] = {
    {L"a", 2}, {L"abbr", 3}, {L"acronym", 4}, {L"address", 5}, {L"applet", 6}, {L"area", 7},
    {L"b", 8}, {L"base", 9}, {L"basefont", 10}, {L"bdo", 11}, {L"big", 12}, {L"blockquote", 13},
    {L"body", 14}, {L"br", 15}, {L"button", 16}, {L"caption", 17}, {L"center", 18}, {L"cite", 19},
    {L"code", 20}, {L"col", 21}, {L"colgroup", 22}, {L"dd", 23}, {L"del", 24}, {L"dfn", 25},
    {L"dir", 26}, {L"div", 27}, {L"dl", 28}, {L"dt", 29}, {L"em", 30}, {L"fieldset", 31},
    {L"font", 32}, {L"form", 33}, {L"frame", 34}, {L"frameset", 35}, {L"head", 36}, {L"h1", 37},
    {L"h2", 38}, {L"h3", 39}, {L"h4", 40}, {L"h5", 41}, {L"h6", 42}, {L"hr", 43}, {L"html", 44},
    {L"i", 45}, {L"iframe", 46}, {L"img", 47}, {L"input", 48}, {L"ins", 49}, {L"kbd", 50},
    {L"label", 51}, {L"legend", 52}, {L"li", 53}, {L"link", 54}, {L"map", 55}, {L"menu", 56},
    {L"meta", 57}, {L"noframes", 58}, {L"noscript", 59}, {L"object", 60}, {L"ol", 61},
    {L"optgroup", 62}, {L"option", 63}, {L"p", 64}, {L"param", 65}, {L"pre", 66}, {L"q", 67},
    {L"s", 68}, {L"samp", 69}, {L"script", 70}, {L"select", 71}, {L"small", 72}, {L"span", 73},
    {L"strike", 74}, {L"strong", 75}, {L"style", 76}, {L"sub", 77}, {L"sup", 78}, {L"table", 79},
    {L"tbody", 80}, {L"td", 81}, {L"textarea", 82}, {L"tfoot", 83}, {L"th", 84}, {L"thead", 85},
    {L"title", 86}, {L"tr", 87}, {L"tt", 88}, {L"u", 89}, {L"ul", 90}, {L"var", 91},
    {L"image", 92}, {L"rect", 93}, {L"circle", 94}, {L"ellipse", 95}, {L"line", 96},
    {L"polyline", 97}, {L"polygon", 98}, {L"path", 99}, {L"svg:image", 100}, {L"svg:rect", 101},
    {L"svg:circle", 102}, {L"svg:ellipse", 103}, {L"svg:line", 104}, {L"svg:polyline", 105},
    {L"svg:polygon", 106}, {L"svg:path", 107}, {L"svg", 108}, {L"svg:svg", 109}, {L"ruby", 110},
    {L"rt", 111}, {L"rb", 112}, {L"rp", 113}, {L"rtc", 114}, {L"rbc", 115},
};

// The numbers are the EK_CSS_* values written out by hand, so a property inserted in the middle of
// that enum shifts every later row here. For example, src is the 80th enumerator counting from 1,
// and its row says 80. GetPropertyGroup also depends on this order, since it tests ranges of these
// numbers.
const Word kProperties[] = {
    {L"color", 1}, {L"background-color", 2}, {L"float", 3}, {L"page-break-before", 4},
    {L"page-break-after", 5}, {L"page-break-inside", 6}, {L"margin-top", 7},
    {L"margin-bottom", 8}, {L"margin-left", 9}, {L"margin-right", 10}, {L"margin", 11},
    {L"padding-top", 12}, {L"padding-bottom", 13}, {L"padding-left", 14}, {L"padding-right", 15},
    {L"padding", 16}, {L"width", 17}, {L"min-width", 18}, {L"max-width", 19}, {L"height", 20},
    {L"min-height", 21}, {L"max-height", 22}, {L"font-family", 23}, {L"font-weight", 24},
    {L"font-style", 25}, {L"font-size", 26}, {L"font-variant", 27}, {L"font", 28},
    {L"text-align", 29}, {L"text-decoration", 30}, {L"text-transform", 31}, {L"text-indent", 32},
    {L"letter-spacing", 33}, {L"word-spacing", 34}, {L"line-height", 35},
    {L"background-image", 36}, {L"background-repeat", 37}, {L"background-attachment", 38},
    {L"background-position", 39}, {L"background", 40}, {L"border", 41}, {L"border-left", 42},
    {L"border-right", 43}, {L"border-top", 44}, {L"border-bottom", 45}, {L"border-color", 46},
    {L"border-width", 47}, {L"border-style", 48}, {L"border-top-color", 49},
    {L"border-bottom-color", 50}, {L"border-left-color", 51}, {L"border-right-color", 52},
    {L"border-top-width", 53}, {L"border-bottom-width", 54}, {L"border-left-width", 55},
    {L"border-right-width", 56}, {L"border-top-style", 57}, {L"border-bottom-style", 58},
    {L"border-left-style", 59}, {L"border-right-style", 60}, {L"outline", 61},
    {L"outline-style", 62}, {L"outline-width", 63}, {L"outline-color", 64},
    {L"outline-offset", 65}, {L"display", 66}, {L"white-space", 67}, {L"direction", 68},
    {L"unicode-bidi", 69}, {L"vertical-align", 70}, {L"list-style", 71}, {L"list-style-type", 72},
    {L"list-style-position", 73}, {L"list-style-image", 74}, {L"border-collapse", 75},
    {L"border-spacing", 76}, {L"caption-side", 77}, {L"empty-cells", 78}, {L"table-layout", 79},
    {L"src", 80}, {L"ruby-position", 81}, {L"ruby-align", 82},
};

// The @ sign is part of the key, so a caller must look up the word with it. The numbers are those
// of the EK_ATRULE_* enum.
const Word kAtRules[] = {{L"@font-face", 1}, {L"@page", 2},    {L"@media", 3},    {L"@import", 4},
                         {L"@important", 4}, {L"@charset", 5}, {L"@namespace", 6}};
// Zero is not used as a value here, nor in the other CSS keyword tables; the attribute tables
// further down do use it.
const Word kTextAlign[] = {{L"left", 1}, {L"right", 2}, {L"center", 3}, {L"justify", 4}};
// The absolute sizes run upwards from 2 to 8 in order of size. The last two, larger and smaller,
// are relative to the parent's size in CSS, so their numbers say nothing about order and must be
// handled apart from the rest.
const Word kFontSize[] = {{L"xx-small", 2}, {L"x-small", 3}, {L"small", 4},
                          {L"medium", 5},   {L"large", 6},   {L"x-large", 7},
                          {L"xx-large", 8}, {L"larger", 9},  {L"smaller", 10}};
// The value is the weight itself, so normal and 400 give the same result. The relative words get
// fixed weights as well: bolder is stored as 900 and lighter as 200, and after the look-up they
// can't be told from the plain numbers. A weight without a row, such as 450, is not found.
const Word kFontWeight[] = {{L"normal", 400}, {L"bold", 700}, {L"bolder", 900}, {L"lighter", 200},
                            {L"100", 100},    {L"200", 200},  {L"300", 300},    {L"400", 400},
                            {L"500", 500},    {L"600", 600},  {L"700", 700},    {L"800", 800},
                            {L"900", 900}};
const Word kFontStyle[] = {{L"normal", 1}, {L"italic", 2}, {L"oblique", 3}};
// One table serves the page-break words, while there are three page-break properties. The look-up
// is not told the property, so it finds left or right for page-break-inside too; any such
// restriction belongs to the caller.
const Word kPageBreak[] = {{L"auto", 1}, {L"always", 2}, {L"avoid", 3},
                           {L"left", 4}, {L"right", 5},  {L"null", 6}};
// Each value is a separate bit, because CSS lets several decorations apply at once: underline with
// overline is 1 | 4 = 5. A new word needs the next free power of two, 32, not the next integer.
const Word kTextDecoration[] = {{L"underline", 1}, {L"blink", 2}, {L"overline", 4},
                                {L"line-through", 8}, {L"none", 16}};
// The vertical words are 3 and 4 and the horizontal ones 5 and 6. The word center is 7 and may
// belong to either axis, so its meaning depends on the other word of the pair. Lengths and
// percentages are not words and are not found here.
const Word kBgPosition[] = {{L"none", 2}, {L"top", 3},   {L"bottom", 4},
                            {L"left", 5}, {L"right", 6}, {L"center", 7}};
const Word kTextTransform[] = {{L"none", 1}, {L"capitalize", 2}, {L"uppercase", 3},
                               {L"lowercase", 4}};
const Word kFontVariant[] = {{L"normal", 1}, {L"small-caps", 2}};
const Word kBgRepeat[] = {{L"repeat", 1}, {L"no-repeat", 2}, {L"repeat-x", 3}, {L"repeat-y", 4}};
const Word kBgAttachment[] = {{L"scroll", 1}, {L"fixed", 2}};
const Word kBorderStyle[] = {{L"none", 1},   {L"hidden", 2}, {L"dotted", 3}, {L"dashed", 4},
                             {L"solid", 5},  {L"double", 6}, {L"groove", 7}, {L"ridge", 8},
                             {L"inset", 9},  {L"outset", 10}};
// This is the one table with a row for inherit. In the others that word is not found, so a caller
// can't tell it from an unknown keyword by the look-up alone.
const Word kDisplay[] = {
    {L"inline", 1},           {L"none", 2},
    {L"block", 3},            {L"inline-block", 4},
    {L"list-item", 5},        {L"run-in", 6},
    {L"compact", 7},          {L"marker", 8},
    {L"table", 9},            {L"inline-table", 10},
    {L"table-row-group", 11}, {L"table-header-group", 12},
    {L"table-footer-group", 13}, {L"table-row", 14},
    {L"table-column-group", 15}, {L"table-column", 16},
    {L"table-cell", 17},      {L"table-caption", 18},
    {L"inherit", 19}};
const Word kWhiteSpace[] = {{L"normal", 1}, {L"pre", 2}, {L"nowrap", 3}, {L"pre-wrap", 4},
                            {L"pre-line", 5}};
const Word kDirection[] = {{L"ltr", 1}, {L"rtl", 2}};
// Two kinds of word share this table: the positioning schemes are 1 to 4 and the box sides 5 to 8.
// The look-up does not separate them, so a caller that wants only one kind must check the range of
// the result.
const Word kPosition[] = {{L"static", 1}, {L"relative", 2}, {L"absolute", 3}, {L"fixed", 4},
                          {L"top", 5},    {L"bottom", 6},   {L"left", 7},     {L"right", 8}};
const Word kBorderWidth[] = {{L"thin", 2}, {L"medium", 3}, {L"thick", 4}};
const Word kUnicodeBidi[] = {{L"normal", 1}, {L"embed", 2}, {L"bidi-override", 3}};
// The suffixes of a CSS number, with the percent sign treated as a word like the others. Numbering
// starts at 3. A unit without a row, such as rem, makes the look-up fail rather than fall back to
// some default unit.
const Word kUnits[] = {{L"em", 3}, {L"px", 4}, {L"ex", 5}, {L"%", 6}, {L"pt", 7},
                       {L"in", 8}, {L"cm", 9}, {L"mm", 10}, {L"pc", 11}};
const Word kGenericFamily[] = {{L"serif", 1}, {L"sans-serif", 2}, {L"cursive", 3},
                               {L"fantasy", 4}, {L"monospace", 5}};
const Word kVerticalAlign[] = {{L"baseline", 1}, {L"top", 2},   {L"middle", 3},
                               {L"bottom", 4},   {L"sub", 5},   {L"super", 6},
                               {L"text-top", 7}, {L"text-bottom", 8}};
// The latin and alpha spellings are synonyms in CSS and share a number, 10 for lower case and 11
// for upper case, so the spelling used in the style sheet can't be recovered from the stored
// value.
const Word kListStyleType[] = {
    {L"none", 1},         {L"disc", 2},         {L"circle", 3},
    {L"square", 4},       {L"decimal", 5},      {L"decimal-leading-zero", 6},
    {L"lower-roman", 7},  {L"upper-roman", 8},  {L"lower-greek", 9},
    {L"lower-latin", 10}, {L"lower-alpha", 10}, {L"upper-latin", 11},
    {L"upper-alpha", 11}, {L"armenian", 12},    {L"georgian", 13}};
const Word kListStylePosition[] = {{L"inside", 1}, {L"outside", 2}};
const Word kBorderCollapse[] = {{L"separate", 1}, {L"collapse", 2}};
const Word kCaptionSide[] = {{L"top", 1}, {L"bottom", 2}};
const Word kEmptyCells[] = {{L"hide", 1}, {L"show", 2}};
const Word kTableLayout[] = {{L"automatic", 1}, {L"fixed", 2}};
const Word kRubyPosition[] = {{L"above", 1}, {L"inline", 2}};
const Word kRubyAlign[] = {{L"auto", 1},   {L"left", 2},
                           {L"center", 3}, {L"right", 4},
                           {L"distribute-letter", 5}, {L"distribute-space", 6},
                           {L"line-edge", 7}};

// XML attribute and value tables.
const Word kAnchorAttr[] = {{L"target", 4}, {L"href", 5}};
// The anchor, image, common, SVG view, link and frame attribute tables draw on one numbering from
// 0 to 26, in which a number stands for the same attribute name wherever it appears: width is 6
// and height 7 in each of them that has it. A new attribute in these tables should take a number
// above 26, or the existing one if another table already lists the name.
const Word kImageAttr[] = {{L"align", 2}, {L"width", 6}, {L"height", 7}};
// Here class has the value 0, a valid result. A caller must therefore judge success by the
// returned bool and not by a non-zero value.
const Word kCommonAttr[] = {{L"class", 0}, {L"style", 1},  {L"align", 2},  {L"id", 3},
                            {L"width", 6}, {L"height", 7}, {L"valign", 24}, {L"border", 25}};
// This table has its own numbering for 0 to 17, so its values must not be mixed with those of the
// other attribute tables: width is 3 here but 6 there, and style is 0 here but 1 in kCommonAttr.
// Only xlink:href (22) and transform (23) agree with kSvgViewAttr.
const Word kSvgShapeAttr[] = {
    {L"style", 0},  {L"x", 1},   {L"y", 2},     {L"width", 3},  {L"height", 4},
    {L"rx", 5},     {L"ry", 6},  {L"cx", 7},    {L"cy", 8},     {L"r", 9},
    {L"x1", 10},    {L"y1", 11}, {L"x2", 12},   {L"y2", 13},    {L"points", 14},
    {L"d", 15},     {L"fill", 16}, {L"stroke", 17}, {L"xlink:href", 22}, {L"transform", 23}};
// Attributes of the SVG viewport. Compare x and y, which are 17 and 18 here but 1 and 2 for a
// shape, so the caller has to choose the table by element before it interprets the number.
const Word kSvgViewAttr[] = {{L"width", 6},       {L"height", 7},
                             {L"x", 17},          {L"y", 18},
                             {L"viewBox", 19},    {L"enable-background", 20},
                             {L"xml:space", 21},  {L"xlink:href", 22},
                             {L"transform", 23},  {L"preserveAspectRatio", 26}};
// Values of the align attribute, not attribute names. As with class above, baseline is stored as 0
// and is still a successful match.
const Word kImageAlign[] = {{L"baseline", 0}, {L"middle", 2},    {L"bottom", 3},
                            {L"texttop", 4},  {L"absbottom", 5}, {L"absmiddle", 6},
                            {L"left", 7},     {L"right", 8}};
// The reserved target names of HTML. An ordinary frame name is not found, which is how a caller
// can tell the two apart.
const Word kLinkTarget[] = {{L"_blank", 1}, {L"_parent", 2}, {L"_self", 3}, {L"_top", 4}};
const Word kLinkAttr[] = {{L"href", 5}, {L"rel", 8}, {L"type", 9}};
const Word kFrameAttr[] = {{L"frameborder", 10}, {L"noresize", 11}, {L"marginheight", 12},
                           {L"marginwidth", 13}, {L"name", 14},     {L"scrolling", 15},
                           {L"src", 16}};
// Several spellings lead to one number, such as the five GB names that all give 936. There is no
// row for the Unicode encodings, so utf-8 is reported as not found and the caller has to deal with
// it separately.
const Word kCharset[] = {{L"gb2312", 936},    {L"gb-2312", 936},   {L"gb18030", 936},
                         {L"gb-18030", 936},  {L"gbk", 936},       {L"big5", 950},
                         {L"shift-jis", 932}, {L"shift_jis", 932}, {L"johab", 949}};

// Taking the array by reference lets the compiler deduce N, so a row can be added without updating
// a count. The member pointer is passed in because AddCSS is private: this free function may not
// name it, but RegEnumMapData may, and calling through the pointer needs no further access.
template <size_t N>
void AddAll(CE2XPageParserKey* key, void (CE2XPageParserKey::*add)(EK_CSSTABLE, const wchar_t*,
                                                                     long),
            EK_CSSTABLE table, const Word (&words)[N]) {
  for (const Word& w : words) (key->*add)(table, w.word, w.value);
}

}  // namespace

// Destroying the maps releases their nodes only. The action pointers in m_tags are plain pointers
// and are not deleted here, so whoever attaches an action keeps ownership of it.
CE2XPageParserKey::~CE2XPageParserKey() = default;

// The tags must be registered before their actions, because RegXHTMTag writes a null action into
// every entry and would wipe out those already attached. The other steps fill separate maps and
// don't depend on each other. The flag is a plain bool without a lock, so this call has to finish
// before the object is shared between threads.
void CE2XPageParserKey::RegInit() {
  if (m_initialised) return;
  m_initialised = true;
  RegColorMapData();
  RegEnumMapData();
  RegXHTMTag();
  RegXHTMLTypeFunc();
  RegXHTMLAttr();
}

// Unpacks each row into separate channels. Coral, 0xFF7F50, becomes red 255, green 127 and blue
// 80.
void CE2XPageParserKey::RegColorMapData() {
  for (const Color& c : kColors) {
    // The key is a begin and end range that leaves out the terminating null, the same form in
    // which a parser passes a word cut from the middle of a style sheet. The reference points at
    // the entry just created, so the lines below fill it in place.
    __DK_ARGBCOLOR& argb = m_colors[EKCSSREF(c.name, c.name + wcslen(c.name))];
    // Keywords are fully opaque. The word transparent is not among the rows, so it has to be
    // recognised elsewhere.
    argb.alpha = 255;
    argb.red = static_cast<int>((c.rgb >> 16) & 0xFF);
    argb.green = static_cast<int>((c.rgb >> 8) & 0xFF);
    argb.blue = static_cast<int>(c.rgb & 0xFF);
  }
}

// Registering a word twice in one table keeps the last number. The word must outlive this object,
// and the table index is not checked, so only real table constants may be passed, not
// EK_CSSTAB_COUNT.
void CE2XPageParserKey::AddCSS(EK_CSSTABLE table, const wchar_t* word, long value) {
  m_css[table][EKCSSREF(word, word + wcslen(word))] = value;
}

// The map stores the pointer itself as its key and does not copy the text, so the name must stay
// valid and unchanged for as long as the object lives.
void CE2XPageParserKey::AddXML(EK_XMLTABLE table, const EK_XMLCHAR* name, long value) {
  m_xml[table][name] = value;
}

// Ties each table constant to its array. All the arrays have the same row type, so a wrong pairing
// would compile without complaint. A table left out here stays empty and each look-up in it fails;
// EK_CSSTAB_TAG is the one exception, filled by RegXHTMTag.
void CE2XPageParserKey::RegEnumMapData() {
  auto add = &CE2XPageParserKey::AddCSS;
  AddAll(this, add, EK_CSSTAB_PROPERTY, kProperties);
  AddAll(this, add, EK_CSSTAB_ATRULE, kAtRules);
  AddAll(this, add, EK_CSSTAB_TEXTALIGN, kTextAlign);
  AddAll(this, add, EK_CSSTAB_FONTSIZE, kFontSize);
  AddAll(this, add, EK_CSSTAB_FONTWEIGHT, kFontWeight);
  AddAll(this, add, EK_CSSTAB_FONTSTYLE, kFontStyle);
  AddAll(this, add, EK_CSSTAB_PAGEBREAK, kPageBreak);
  AddAll(this, add, EK_CSSTAB_TEXTDECORATION, kTextDecoration);
  AddAll(this, add, EK_CSSTAB_BGPOSITION, kBgPosition);
  AddAll(this, add, EK_CSSTAB_TEXTTRANSFORM, kTextTransform);
  AddAll(this, add, EK_CSSTAB_FONTVARIANT, kFontVariant);
  AddAll(this, add, EK_CSSTAB_BGREPEAT, kBgRepeat);
  AddAll(this, add, EK_CSSTAB_BGATTACHMENT, kBgAttachment);
  AddAll(this, add, EK_CSSTAB_BORDERSTYLE, kBorderStyle);
  AddAll(this, add, EK_CSSTAB_DISPLAY, kDisplay);
  AddAll(this, add, EK_CSSTAB_WHITESPACE, kWhiteSpace);
  AddAll(this, add, EK_CSSTAB_DIRECTION, kDirection);
  AddAll(this, add, EK_CSSTAB_POSITION, kPosition);
  AddAll(this, add, EK_CSSTAB_BORDERWIDTH, kBorderWidth);
  AddAll(this, add, EK_CSSTAB_UNICODEBIDI, kUnicodeBidi);
  AddAll(this, add, EK_CSSTAB_UNIT, kUnits);
  AddAll(this, add, EK_CSSTAB_GENERICFAMILY, kGenericFamily);
  AddAll(this, add, EK_CSSTAB_VERTICALALIGN, kVerticalAlign);
  AddAll(this, add, EK_CSSTAB_LISTSTYLETYPE, kListStyleType);
  AddAll(this, add, EK_CSSTAB_LISTSTYLEPOSITION, kListStylePosition);
  AddAll(this, add, EK_CSSTAB_BORDERCOLLAPSE, kBorderCollapse);
  AddAll(this, add, EK_CSSTAB_CAPTIONSIDE, kCaptionSide);
  AddAll(this, add, EK_CSSTAB_EMPTYCELLS, kEmptyCells);
  AddAll(this, add, EK_CSSTAB_TABLELAYOUT, kTableLayout);
  AddAll(this, add, EK_CSSTAB_RUBYPOSITION, kRubyPosition);
  AddAll(this, add, EK_CSSTAB_RUBYALIGN, kRubyAlign);
}

// Each element name goes into two maps with the same number: m_tags serves FindTag for markup, and
// the CSS tag table serves FindCSS. A style rule and an element can therefore be matched by
// comparing numbers.
void CE2XPageParserKey::RegXHTMTag() {
  for (const Word& w : kTags) {
    m_tags[w.word] = std::make_pair(static_cast<EK_XHTMLTAG_TYPE>(w.value), nullptr);
    AddCSS(EK_CSSTAB_TAG, w.word, w.value);
  }
  // This puts a:link under the number of the plain a element, so the two look the same to a
  // caller. It is added to the CSS table only, and FindTag still reports the name as unknown.
  AddCSS(EK_CSSTAB_TAG, L"a:link", EK_TAG_A);
}

void CE2XPageParserKey::RegXHTMLTypeFunc() {}

// The arrays differ in length, so each is listed as a pointer with its row count. The sizeof
// division is right only while the operand is a true array; applied to a pointer it would give a
// wrong count.
void CE2XPageParserKey::RegXHTMLAttr() {
  const std::pair<EK_XMLTABLE, std::pair<const Word*, size_t>> tables[] = {
      {EK_XMLTAB_ANCHORATTR, {kAnchorAttr, sizeof kAnchorAttr / sizeof *kAnchorAttr}},
      {EK_XMLTAB_IMAGEATTR, {kImageAttr, sizeof kImageAttr / sizeof *kImageAttr}},
      {EK_XMLTAB_COMMONATTR, {kCommonAttr, sizeof kCommonAttr / sizeof *kCommonAttr}},
      {EK_XMLTAB_SVGSHAPEATTR, {kSvgShapeAttr, sizeof kSvgShapeAttr / sizeof *kSvgShapeAttr}},
      {EK_XMLTAB_SVGVIEWATTR, {kSvgViewAttr, sizeof kSvgViewAttr / sizeof *kSvgViewAttr}},
      {EK_XMLTAB_IMAGEALIGN, {kImageAlign, sizeof kImageAlign / sizeof *kImageAlign}},
      {EK_XMLTAB_LINKTARGET, {kLinkTarget, sizeof kLinkTarget / sizeof *kLinkTarget}},
      {EK_XMLTAB_LINKATTR, {kLinkAttr, sizeof kLinkAttr / sizeof *kLinkAttr}},
      {EK_XMLTAB_FRAMEATTR, {kFrameAttr, sizeof kFrameAttr / sizeof *kFrameAttr}},
      {EK_XMLTAB_CHARSET, {kCharset, sizeof kCharset / sizeof *kCharset}},
  };
  for (const auto& t : tables) {
    for (size_t i = 0; i < t.second.second; ++i) {
      AddXML(t.first, t.second.first[i].word, t.second.first[i].value);
    }
  }
}

// The word is a range and need not be null-terminated. It should hold the bare word, since nothing
// is trimmed here. A bad table index, a null start or an empty or reversed range gives false, and
// on any failure value keeps what the caller had in it, so a default can be set beforehand.
bool CE2XPageParserKey::FindCSS(EK_CSSTABLE table, const EKCSSREF& word, long& value) const {
  if (table < 0 || table >= EK_CSSTAB_COUNT || !word.first || word.second <= word.first) {
    return false;
  }
  auto it = m_css[table].find(word);
  if (it == m_css[table].end()) return false;
  value = it->second;
  return true;
}

// For null-terminated words. Null is stopped before wcslen could read it, and an empty string
// becomes an empty range that the other overload rejects.
bool CE2XPageParserKey::FindCSS(EK_CSSTABLE table, const wchar_t* word, long& value) const {
  return word && FindCSS(table, EKCSSREF(word, word + wcslen(word)), value);
}

// Knows colour names only; notations such as #FF0000 or rgb() are not found and need their own
// parsing. The target is left alone on failure.
bool CE2XPageParserKey::FindColor(const EKCSSREF& word, __DK_ARGBCOLOR& color) const {
  if (!word.first || word.second <= word.first) return false;
  auto it = m_colors.find(word);
  if (it == m_colors.end()) return false;
  color = it->second;
  return true;
}

// A null name is refused before the map's comparison can see it. Since 0 is a real value in
// several of these tables, only the return value tells whether the name was found.
bool CE2XPageParserKey::FindXML(EK_XMLTABLE table, const EK_XMLCHAR* name, long& value) const {
  if (table < 0 || table >= EK_XMLTAB_COUNT || !name) return false;
  auto it = m_xml[table].find(name);
  if (it == m_xml[table].end()) return false;
  value = it->second;
  return true;
}

EK_XHTMLTAG_TYPE CE2XPageParserKey::FindTag(const EK_XMLCHAR* name,
                                            CEKXMLTagActionBase** action) const {
  // Cleared first so that the early returns below also leave the caller with a defined pointer. A
  // null action does not mean an unknown tag, because a registered tag may have none; test the
  // returned type for that.
  if (action) *action = nullptr;
  if (!name) return EK_TAG_UNKNOWN;
  auto it = m_tags.find(name);
  if (it == m_tags.end()) return EK_TAG_UNKNOWN;
  if (action) *action = it->second.second;
  return it->second.first;
}

// Works on the number ranges of the EK_CSS_* enum, so moving an enumerator can silently change its
// group. The ranges don't overlap, which makes the order of the tests irrelevant. For example,
// border-top-color is 49 and falls within 41 to 60, the border group.
int CE2XPageParserKey::GetPropertyGroup(EK_CSSKEY_TYPE p) {
  // The colour of the text and the line height are kept with the font. Line height is 35, just
  // past the text range of 29 to 34, so it needs its own test.
  if (p == EK_CSS_COLOR || (p >= EK_CSS_FONTFAMILY && p <= EK_CSS_FONT) ||
      p == EK_CSS_LINEHEIGHT) {
    return EK_CSSGROUP_FONT;
  }
  // The second range covers 67 to 69. Its neighbours, display at 66 and vertical-align at 70,
  // belong to the box group and must stay outside it.
  if ((p >= EK_CSS_TEXTALIGN && p <= EK_CSS_WORDSPACING) ||
      (p >= EK_CSS_WHITESPACE && p <= EK_CSS_UNICODEBIDI)) {
    return EK_CSSGROUP_TEXT;
  }
  if (p >= EK_CSS_PAGEBREAKBEFORE && p <= EK_CSS_PAGEBREAKINSIDE) return EK_CSSGROUP_PAGEBREAK;
  if (p == EK_CSS_FLOAT || (p >= EK_CSS_WIDTH && p <= EK_CSS_MAXHEIGHT) || p == EK_CSS_DISPLAY ||
      p == EK_CSS_VERTICALALIGN) {
    return EK_CSSGROUP_BOX;
  }
  if (p >= EK_CSS_PADDINGTOP && p <= EK_CSS_PADDING) return EK_CSSGROUP_PADDING;
  if (p >= EK_CSS_MARGINTOP && p <= EK_CSS_MARGIN) return EK_CSSGROUP_MARGIN;
  if (p == EK_CSS_BACKGROUNDCOLOR || (p >= EK_CSS_BACKGROUNDIMAGE && p <= EK_CSS_BACKGROUND)) {
    return EK_CSSGROUP_BACKGROUND;
  }
  if (p >= EK_CSS_BORDER && p <= EK_CSS_BORDERRIGHTSTYLE) return EK_CSSGROUP_BORDER;
  if (p >= EK_CSS_OUTLINE && p <= EK_CSS_OUTLINEOFFSET) return EK_CSSGROUP_OUTLINE;
  if (p >= EK_CSS_LISTSTYLE && p <= EK_CSS_LISTSTYLEIMAGE) return EK_CSSGROUP_LIST;
  // Although their names begin with border, border-collapse (75) and border-spacing (76) count as
  // table properties; the border range ends at 60.
  if (p >= EK_CSS_BORDERCOLLAPSE && p <= EK_CSS_TABLELAYOUT) return EK_CSSGROUP_TABLE;
  if (p == EK_CSS_RUBYPOSITION || p == EK_CSS_RUBYALIGN) return EK_CSSGROUP_RUBY;
  // Reached by src, which at 80 lies between the table and ruby numbers, and by any number outside
  // the enum, including 0 and negative ones.
  return EK_CSSGROUP_NONE;
}
