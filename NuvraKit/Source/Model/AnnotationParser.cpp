// Writing builds a libxml2 tree and dumps it, so escaping and layout are libxml2's own (every
// element below the root carries a text node, empty or not, so it is written with an end
// tag). Reading parses without network, DTD or entity expansion and gathers text only from
// text and CDATA nodes: an entity reference contributes nothing. It streams: the document is
// never held as a tree, only the annotation being read is (expanded from the stream), so a
// part of thousands of annotations costs its objects and no more.
#include "NuvraKit/Source/Model/AnnotationParser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using qx::ui::Point;
using Color = QXKAnnotationObject::Color;

// libxml2 sets up its globals once, before threads may parse at the same time.
void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Every blank splits, so "1  2" with two blanks gives "1", "" and "2", and an empty text gives one
// empty part. Callers that count parts depend on this.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t blank = text.find(' ', start);
    parts.push_back(text.substr(start, blank == std::string::npos ? std::string::npos
                                                                  : blank - start));
    if (blank == std::string::npos) return parts;
    start = blank + 1;
  }
}

// The value's leading decimal integer (spaces skipped, optional sign); 0 when none. Kept in
// 32 bits the way the fields hold it, so a "%d" of an unsigned field reads back unchanged.
long long LeadingInteger(const std::string& text) {
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  // The range spans both int and unsigned fields: "-1" stays -1 and becomes 4294967295 when cast
  // to uint32_t, while "5000000000" is cut to 4294967295.
  if (v < INT_MIN) v = INT_MIN;
  if (v > UINT_MAX) v = UINT_MAX;
  return v;
}

double LeadingDecimal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string Format(const char* format, double a, double b) {
  // The longest double takes 313 characters in "%0.2f" (sign, 309 digits, point, two decimals), so
  // two of them with their blanks and the terminator fit.
  char buf[700];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// Goes through 32 bits to a signed number, so an unsigned 4294967295 is written as "-1"; the
// reader's cast to uint32_t restores it.
std::string Int(long long v) { return std::to_string(static_cast<int>(static_cast<uint32_t>(v))); }

// ---- Writing

xmlNodePtr NewElement(const char* name, const std::string& text = std::string()) {
  xmlNodePtr node = xmlNewNode(nullptr, X(name));
  // The text is added raw and escaped when the tree is dumped. An empty text node leaves no
  // characters in the output, so it does not count as a child when the element is read back.
  xmlAddChild(node, xmlNewText(X(text.c_str())));
  return node;
}

void SetAttr(xmlNodePtr node, const char* name, const std::string& value) {
  if (xmlHasProp(node, X(name))) return;  // never twice on one element
  xmlNewProp(node, X(name), X(value.c_str()));
}

void SaveBaseData(xmlNodePtr node, const QXKAnnotationObject& a) {
  SetAttr(node, "CreateTime", a.createdTime);
  SetAttr(node, "Author", a.author);
}

void SavePos(xmlNodePtr node, const std::optional<QXKRefPosObject>& pos) {
  // A missing position is written as a default one, so Start and End carry the full set of
  // attributes.
  QXKRefPosObject p = pos.value_or(QXKRefPosObject());
  SetAttr(node, "ObjID", Int(p.nRefID));
  SetAttr(node, "PageNum", Int(p.nPageNumber));
  SetAttr(node, "ObjElemIndex", Int(p.nObjectElemIndex));
  SetAttr(node, "ParaIndex", Int(p.nParaIndex));
  SetAttr(node, "ElemIndex", Int(p.nParaElemIndex));
}

void SaveRefContent(xmlNodePtr node, const std::optional<QXKRefContentObject>& ref) {
  QXKRefContentObject r = ref.value_or(QXKRefContentObject());
  xmlNodePtr start = NewElement("Start");
  SavePos(start, r.startPos);
  xmlNodePtr end = NewElement("End");
  SavePos(end, r.endPos);
  xmlNodePtr segment = NewElement("SegmentReference");
  // Each xmlAddChild hands the child to its parent, so freeing the document frees the whole
  // branch. Start must come before End because ReadRef tells them apart by order alone.
  xmlAddChild(segment, start);
  xmlAddChild(segment, end);
  xmlNodePtr refContent = NewElement("RefContent");
  xmlAddChild(refContent, segment);
  xmlAddChild(node, refContent);
}

void SaveSimpleText(xmlNodePtr node, const QXKAnnSimpleTextObject& a) {
  SetAttr(node, "PageNum", Int(a.nPageNumber));
}

std::string ColorText(const Color& c) { return AnnotationParser::fromColor2NSString(c).value_or(""); }

// Picks the element by nType, then checks the real class with a cast, since nType is a public
// field and may disagree with it. Each early return comes before the node is made, so nothing is
// left unowned.
void SaveOne(xmlNodePtr root, const QXKAnnotationObject& a) {
  xmlNodePtr node = nullptr;
  switch (a.nType) {
    case QXKAnnBookmark:
    case QXKAnnNote: {
      auto* text = dynamic_cast<const QXKAnnSimpleTextObject*>(&a);
      if (!text) return;
      node = NewElement(a.nType == QXKAnnNote ? "Note" : "Bookmark");
      SaveBaseData(node, a);
      SaveSimpleText(node, *text);
      if (auto* note = dynamic_cast<const QXKAnnNoteObject*>(&a))
        SetAttr(node, "Position", AnnotationParser::fromPoint2NSString(note->ptPosition));
      SetAttr(node, "ParaIndex", Int(text->nParaIndex));
      SetAttr(node, "ElemIndex", Int(text->nElemIndex));
      if (a.nType == QXKAnnNote) SetAttr(node, "LastModeTime", text->lastModeTime);
      xmlAddChild(node, NewElement("Content", text->strContent));
      break;
    }
    case QXKAnnHighlight: {
      auto* block = dynamic_cast<const QXKAnnTextBlockObject*>(&a);
      if (!block) return;
      node = NewElement("Highlight");
      SaveBaseData(node, a);
      SetAttr(node, "Color", ColorText(a.color()));
      SaveRefContent(node, block->refObject);
      break;
    }
    case QXKAnnUnderline:
    case QXKAnnCrossline: {
      auto* line = dynamic_cast<const QXKAnnLineObject*>(&a);
      if (!line) return;
      node = NewElement(a.nType == QXKAnnUnderline ? "UnderLine" : "DeleteLine");
      SaveBaseData(node, a);
      SetAttr(node, "Color", ColorText(a.color()));
      SetAttr(node, "Style", AnnotationParser::fromLineStyle2NSString(line->style));
      SetAttr(node, "Width", AnnotationParser::fromWidth2NSString(line->width()));
      SaveRefContent(node, line->refObject);
      break;
    }
    case QXKAnnPencil: {
      auto* pencil = dynamic_cast<const QXKAnnPencilObject*>(&a);
      if (!pencil) return;
      node = NewElement("Freehand");
      SaveBaseData(node, a);
      SetAttr(node, "PageNum", Int(a.nPageNumber));
      // A drawing without a colour gets an empty Color attribute, which reads back as no colour.
      SetAttr(node, "Color", ColorText(a.color()));
      SetAttr(node, "Width", AnnotationParser::fromWidth2NSString(pencil->width()));
      // An empty stroke gives an empty Points element; on reading, the point list then simply
      // stays empty.
      xmlAddChild(node, NewElement("Points",
                                   AnnotationParser::fromPoints2NSString(pencil->arrayPoints)
                                       .value_or("")));
      break;
    }
    default:
      return;
  }
  xmlAddChild(root, node);
}

// ---- Reading

std::optional<std::string> Attr(xmlNodePtr node, const char* name) {
  // Takes the first attribute of that name outside any namespace and joins its text nodes only. An
  // attribute that is present but empty gives "", a missing one gives null, and callers treat the
  // two differently.
  for (xmlAttrPtr a = node->properties; a; a = a->next) {
    if (a->ns || xmlStrcmp(a->name, X(name)) != 0) continue;
    std::string value;
    for (xmlNodePtr c = a->children; c; c = c->next)
      if (c->type == XML_TEXT_NODE && c->content)
        value += reinterpret_cast<const char*>(c->content);
    return value;
  }
  return std::nullopt;
}

long long AttrInt(xmlNodePtr node, const char* name) {
  auto v = Attr(node, name);
  return v ? LeadingInteger(*v) : 0;
}

// The text of a node and its descendants, from text and CDATA nodes only.
std::string WholeText(xmlNodePtr node) {
  std::string out;
  // ReadSimpleText and ReadOne pass the node's only child, which may be a bare text node instead
  // of an element, so that case is answered here.
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    if (node->content) out = reinterpret_cast<const char*>(node->content);
    return out;
  }
  if (node->type != XML_ELEMENT_NODE) return out;
  // Iterative walk: nesting depth comes from outside bytes.
  xmlNodePtr cur = node->children;
  while (cur && cur != node) {
    if ((cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) && cur->content)
      out += reinterpret_cast<const char*>(cur->content);
    // Only elements are entered, so the content of an entity reference is never reached. After the
    // last sibling the walk climbs to the nearest ancestor with a next sibling and stops on
    // reaching the start node: a, then an element holding c, then d gives "acd".
    if (cur->type == XML_ELEMENT_NODE && cur->children) {
      cur = cur->children;
      continue;
    }
    while (cur != node && !cur->next) cur = cur->parent;
    if (cur != node) cur = cur->next;
  }
  return out;
}

// Counts nodes of every type, so a comment or stray text next to the expected element changes the
// result.
int ChildCount(xmlNodePtr node) {
  int n = 0;
  for (xmlNodePtr c = node->children; c; c = c->next) ++n;
  return n;
}

void ReadBaseData(xmlNodePtr node, QXKAnnotationObject* a) {
  a->createdTime = Attr(node, "CreateTime").value_or("");
  a->author = Attr(node, "Author").value_or("");
  // setColor is virtual, so a missing or unreadable colour becomes the default for highlights and
  // lines but stays empty for the other kinds.
  a->setColor(AnnotationParser::fromNSString2Color(Attr(node, "Color")));
}

void ReadSimpleText(xmlNodePtr node, QXKAnnSimpleTextObject* a) {
  ReadBaseData(node, a);
  a->nPageNumber = static_cast<int>(AttrInt(node, "PageNum"));
  a->nParaIndex = static_cast<uint32_t>(AttrInt(node, "ParaIndex"));
  a->nElemIndex = static_cast<uint32_t>(AttrInt(node, "ElemIndex"));
  // The content is taken only when it is the sole child, whatever its element name; otherwise
  // strContent stays empty.
  if (ChildCount(node) == 1) a->strContent = WholeText(node->children);
}

QXKRefPosObject ReadPos(xmlNodePtr node) {
  return QXKRefPosObject(static_cast<uint32_t>(AttrInt(node, "ObjID")),
                         static_cast<uint32_t>(AttrInt(node, "PageNum")),
                         static_cast<uint32_t>(AttrInt(node, "ObjElemIndex")),
                         static_cast<uint32_t>(AttrInt(node, "ParaIndex")),
                         static_cast<uint32_t>(AttrInt(node, "ElemIndex")));
}

void ReadRef(xmlNodePtr node, QXKAnnTextBlockObject* a) {
  // Expects one RefContent holding one SegmentReference, judged by shape and not by name. Any
  // other shape leaves refObject unset. The check also guarantees that both pointers taken below
  // are non-null.
  if (ChildCount(node) != 1 || ChildCount(node->children) != 1) return;
  QXKRefContentObject ref;
  xmlNodePtr refContent = node->children;
  xmlNodePtr segment = refContent->children;
  // Without exactly two children the reference is still stored, but with neither position read
  // here.
  if (ChildCount(segment) == 2) {
    ref.startPos = ReadPos(segment->children);
    ref.endPos = ReadPos(segment->children->next);
  }
  a->refObject = ref;
}

std::unique_ptr<QXKAnnotationObject> ReadOne(xmlNodePtr node) {
  // Returning null makes loadAnnotation skip the element, so text between annotations, foreign
  // namespaces and unknown names do not fail the load.
  if (node->type != XML_ELEMENT_NODE || node->ns) return nullptr;
  auto is = [&](const char* name) { return xmlStrcmp(node->name, X(name)) == 0; };
  if (is("Highlight")) {
    auto a = std::make_unique<QXKAnnHighlightObject>();
    ReadBaseData(node, a.get());
    ReadRef(node, a.get());
    return a;
  }
  if (is("DeleteLine") || is("UnderLine")) {
    std::unique_ptr<QXKAnnLineObject> a;
    if (is("UnderLine"))
      a = std::make_unique<QXKAnnUnderlineObject>();
    else
      a = std::make_unique<QXKAnnCrosslineObject>();
    ReadBaseData(node, a.get());
    auto width = Attr(node, "Width");
    // A missing or unreadable width arrives as 0, which setWidth turns into 1.0.
    a->setWidth(static_cast<float>(width ? LeadingDecimal(*width) : 0));
    a->style = AnnotationParser::fromNSString2LineStyle(Attr(node, "Style"));
    ReadRef(node, a.get());
    return a;
  }
  // Both names are read, though SaveOne writes only "Freehand".
  if (is("Freehand") || is("FreeLine")) {
    auto a = std::make_unique<QXKAnnPencilObject>();
    ReadBaseData(node, a.get());
    a->nPageNumber = static_cast<int>(AttrInt(node, "PageNum"));
    auto width = Attr(node, "Width");
    a->setWidth(static_cast<float>(width ? LeadingDecimal(*width) : 0));
    if (ChildCount(node) == 1) {
      // A malformed list, such as one with an odd count of numbers, gives null; the drawing is
      // then kept without points.
      auto points = AnnotationParser::fromNSString2Points(WholeText(node->children));
      if (points) a->arrayPoints = std::move(*points);
    }
    a->bDone = true;
    return a;
  }
  if (is("Bookmark")) {
    auto a = std::make_unique<QXKAnnBookmarkObject>();
    ReadSimpleText(node, a.get());
    return a;
  }
  if (is("Note")) {
    auto a = std::make_unique<QXKAnnNoteObject>();
    ReadSimpleText(node, a.get());
    auto position = Attr(node, "Position");
    // The second spelling is tried only when "Position" is absent; saving writes "Position" alone.
    if (!position) position = Attr(node, "Postion");
    a->ptPosition = AnnotationParser::fromNSString2Point(position);
    // The constructor marks a note as new; one read from a document already exists.
    a->bAddedNew = false;
    return a;
  }
  return nullptr;
}

}  // namespace

std::string AnnotationParser::saveAnnotation(const QXKAnnotationObjects& objects) {
  InitLibxml();
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewNode(nullptr, X("ReadingData"));
  xmlNewProp(root, X("Version"), X("1"));
  xmlDocSetRootElement(doc, root);
  for (const auto& a : objects.annObjects())
    if (a) SaveOne(root, *a);
  // The document frees its encoding string, so it needs a copy from libxml2's allocator. With the
  // encoding set, non-ASCII text is written as UTF-8 and not as numeric character references.
  doc->encoding = xmlStrdup(X("UTF-8"));
  xmlChar* bytes = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &bytes, &size);
  // Copied before the buffer is freed; a dump that yields no buffer gives an empty string.
  std::string out(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
  xmlFree(bytes);
  xmlFreeDoc(doc);
  return out;
}

std::unique_ptr<QXKAnnotationObjects> AnnotationParser::loadAnnotation(const std::string& bytes) {
  // The upper limit, 16777216 bytes, also keeps the size within the int that xmlReaderForMemory
  // takes.
  if (bytes.empty() || bytes.size() > kMaxDocumentBytes) return nullptr;
  InitLibxml();
  // NOBLANKS drops blank text between elements, which would upset the child counts in ReadRef, and
  // NOCDATA delivers CDATA as plain text. XML_PARSE_NOENT is left out on purpose of the reading
  // rules: with it, entities would be replaced by their text.
  const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA |
                      XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlTextReaderPtr reader = xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()),
                                               "ReadingData.xml", nullptr, options);
  if (!reader) return nullptr;
  // Every ReadingData element in document order (outside any namespace) starts a list of its
  // own children's annotations; the last one started wins, so only it is kept.
  std::unique_ptr<QXKAnnotationObjects> result;
  int depth = -1;     // the kept list's element
  bool open = false;  // its end not met yet
  bool failed = false;
  int rc;
  // The reader returns 1 for each node, 0 at the end and a negative value on an error.
  while ((rc = xmlTextReaderRead(reader)) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    // Our writer never declares a document type; one that does wants entities, so refuse it.
    if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
      failed = true;
      break;
    }
    const int at = xmlTextReaderDepth(reader);
    if (type == XML_READER_TYPE_END_ELEMENT) {
      // Only the end tag at the kept list's own depth closes it. If a nested ReadingData took
      // over, its end closes the list and the outer element's later children are not read.
      if (open && at == depth) open = false;
      continue;
    }
    if (type != XML_READER_TYPE_ELEMENT) continue;
    const xmlChar* ns = xmlTextReaderConstNamespaceUri(reader);
    if (!ns && xmlStrcmp(xmlTextReaderConstLocalName(reader), X("ReadingData")) == 0 &&
        !xmlTextReaderConstPrefix(reader)) {
      result = std::make_unique<QXKAnnotationObjects>();
      depth = at;
      // An empty element has no end event. Left open, it would let children of a later sibling be
      // taken as annotations, since they sit one level deeper.
      open = !xmlTextReaderIsEmptyElement(reader);
      continue;
    }
    // With ReadingData at depth 0, annotations sit at depth 1; a Content element at depth 2 is
    // passed over here because it is read as part of its annotation.
    if (!open || at != depth + 1) continue;
    // The expanded subtree belongs to the reader and lasts only until the next read, so ReadOne
    // copies what it needs into the object.
    xmlNodePtr node = xmlTextReaderExpand(reader);
    if (!node) {
      failed = true;
      break;
    }
    if (auto a = ReadOne(node)) result->annObjects().push_back(std::move(a));
  }
  // An error after some annotations were read still discards the list, so a truncated document
  // gives null and not a partial result.
  if (rc != 0) failed = true;
  xmlFreeTextReader(reader);
  if (failed) return nullptr;
  return result;
}

std::optional<std::string> AnnotationParser::fromColor2NSString(const Color& color) {
  if (!color) return std::nullopt;
  // The small bias keeps 239/255 at 239 after the round trip through floats.
  auto part = [](double c) { return static_cast<int>(c * 255 + 1e-6); };
  // Alpha is not written, and fractions are cut off: 0.5 becomes 127.
  return std::to_string(part(color->r())) + " " + std::to_string(part(color->g())) + " " +
         std::to_string(part(color->b()));
}

Color AnnotationParser::fromNSString2Color(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::vector<std::string> parts = SplitAtBlanks(*text);
  // Parts after the third are ignored.
  if (parts.size() < 3) return std::nullopt;
  auto part = [&](int i) {
    double v = static_cast<double>(LeadingInteger(parts[i])) / 255.0;
    // Clamps to the unit range: "300" gives 1, "-5" gives 0 and "128" about 0.502.
    return v < 0 ? 0.0 : v > 1 ? 1.0 : v;
  };
  return qx::ui::Color::rgba(part(0), part(1), part(2), 1.0);
}

std::string AnnotationParser::fromPoint2NSString(const Point& point) {
  // Two decimals are kept, so (12.3456, 7) becomes "12.35 7.00" and finer detail is lost on
  // saving.
  return Format("%0.2f %0.2f", point.x, point.y);
}

Point AnnotationParser::fromNSString2Point(const std::optional<std::string>& text) {
  if (!text) return Point(0, 0);
  size_t blank = text->find(' ');
  double x = LeadingDecimal(text->substr(0, blank));
  // Text without a blank sets x alone: "5" reads as (5, 0).
  double y = blank == std::string::npos ? 0 : LeadingDecimal(text->substr(blank + 1));
  return Point(x, y);
}

std::optional<std::string> AnnotationParser::fromPoints2NSString(const std::vector<Point>& points) {
  if (points.empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < points.size(); ++i)
    out += Format(i == 0 ? "%0.2f %0.2f" : " %0.2f %0.2f", points[i].x, points[i].y);
  return out;
}

std::optional<std::vector<Point>> AnnotationParser::fromNSString2Points(
    const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::vector<std::string> parts = SplitAtBlanks(*text);
  // A trailing or doubled blank adds an empty part, so "1 2 " counts three and the whole list is
  // refused. "1 2 3 4" gives (1, 2) and (3, 4).
  if (parts.size() % 2 != 0) return std::nullopt;
  std::vector<Point> points;
  points.reserve(parts.size() / 2);
  for (size_t i = 0; i < parts.size(); i += 2)
    points.emplace_back(LeadingDecimal(parts[i]), LeadingDecimal(parts[i + 1]));
  return points;
}

std::string AnnotationParser::fromLineStyle2NSString(int style) {
  switch (style) {
    case QXKLineSolid: return "Solid";
    case QXKLineDash: return "Dash";
    case QXKLineDot: return "Dot";
    case QXKLineDotDash: return "DotDash";
    // An unknown style is written as empty text, which reads back as solid.
    default: return "";
  }
}

int AnnotationParser::fromNSString2LineStyle(const std::optional<std::string>& text) {
  if (!text) return QXKLineSolid;
  if (*text == "Dash") return QXKLineDash;
  if (*text == "Dot") return QXKLineDot;
  if (*text == "DotDash") return QXKLineDotDash;
  return QXKLineSolid;
}

std::string AnnotationParser::fromWidth2NSString(float width) {
  // NaN and infinity have no usable decimal form, so the default width is written.
  if (!std::isfinite(width)) return "1";
  char buf[64];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(width));
    // For 2.7 the first pass gives "3", which differs, and the second gives "2.7", which matches.
    // Nine significant digits are enough for any float, so the loop cannot end on an inexact text.
    if (std::strtof(buf, nullptr) == width) break;
  }
  return buf;
}
