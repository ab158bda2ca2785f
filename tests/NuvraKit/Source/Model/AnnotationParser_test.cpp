// The ReadingData XML: the six-kind document byte for byte, the reading edge cases as one
// table, value forms, and outside bytes that try entities, DTDs and size.
#include "NuvraKit/Source/Model/AnnotationParser.h"
#include "tests/support/heapmeter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using Objects = std::unique_ptr<QXKAnnotationObjects>;

// Both ends share object 5, page 12, object element 0 and paragraph 3, so a range differs from
// another in its element indexes alone. The constructor takes those five in the order that kRef's
// attributes list them: Range(14, 40) is exactly the reference kRef spells out.
QXKRefContentObject Range(uint32_t from, uint32_t to) {
  QXKRefContentObject r;
  r.startPos = QXKRefPosObject(5, 12, 0, 3, from);
  r.endPos = QXKRefPosObject(5, 12, 0, 3, to);
  return r;
}

// Builds one object of each kind, in the order SixKindsXml lists them. Fields left unset are part
// of the test: the highlight has no colour or author here, so the expected text holds 255 239 113
// and an empty Author, and the bookmark's unset element index comes out as 0.
QXKAnnotationObjects SixKinds() {
  QXKAnnotationObjects c;
  auto mark = std::make_unique<QXKAnnBookmarkObject>();
  mark->createdTime = "2024-05-06T07:08:09";
  // The ampersand and the quotes must be escaped inside an attribute; the angle brackets in
  // strContent below test the same for element text, while its multi-byte UTF-8 sequences must
  // come through as they are.
  mark->author = "Li & \"Lu\"";
  mark->nPageNumber = 12;
  mark->nParaIndex = 3;
  mark->strContent = "Chapter <1> \xe4\xbd\xa0\xe5\xa5\xbd\xf0\x9f\x98\x80";
  auto note = std::make_unique<QXKAnnNoteObject>();
  note->createdTime = "2024-05-06T07:08:10";
  note->author = "Li";
  note->nPageNumber = 12;
  // Points are written with two decimals, so this one becomes 210.50 388.00.
  note->ptPosition = qx::ui::Point(210.5, 388);
  note->nParaIndex = 3;
  note->nElemIndex = 7;
  note->lastModeTime = "2024-05-07T00:00:00";
  note->strContent = "a note";
  auto hl = std::make_unique<QXKAnnHighlightObject>();
  hl->createdTime = "t3";
  hl->refObject = Range(14, 40);
  auto ul = std::make_unique<QXKAnnUnderlineObject>();
  ul->createdTime = "t4";
  ul->refObject = Range(14, 40);
  auto dl = std::make_unique<QXKAnnCrosslineObject>();
  dl->createdTime = "t5";
  dl->style = QXKLineDash;
  dl->refObject = Range(14, 40);
  auto fh = std::make_unique<QXKAnnPencilObject>();
  fh->createdTime = "t6";
  fh->nPageNumber = 12;
  fh->setColor(qx::ui::Color::rgb255(0, 96, 255));
  fh->setWidth(2);
  // These fractions are quarters and halves, which two decimals hold exactly, so the points read
  // back equal to the ones written. A value such as 101.255 would not survive the trip.
  fh->arrayPoints = {{101.25, 300}, {102.5, 301.75}, {104, 303}};
  c.annObjects().push_back(std::move(mark));
  c.annObjects().push_back(std::move(note));
  c.annObjects().push_back(std::move(hl));
  c.annObjects().push_back(std::move(ul));
  c.annObjects().push_back(std::move(dl));
  c.annObjects().push_back(std::move(fh));
  return c;
}

// The text form of Range(14, 40). Start and End have no content yet are expected with a separate
// closing tag, unlike an empty ReadingData, which closes itself.
const char* const kRef =
    "<RefContent><SegmentReference>"
    "<Start ObjID=\"5\" PageNum=\"12\" ObjElemIndex=\"0\" ParaIndex=\"3\" ElemIndex=\"14\"></Start>"
    "<End ObjID=\"5\" PageNum=\"12\" ObjElemIndex=\"0\" ParaIndex=\"3\" ElemIndex=\"40\"></End>"
    "</SegmentReference></RefContent>";

// The expected bytes for SixKinds, so attribute order, number formats and the final newline all
// count. The leading std::string is needed for the first + to join text, since two bare literals
// cannot be added; neighbouring literals without a + are joined by the compiler.
std::string SixKindsXml() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ReadingData Version=\"1\">") +
         "<Bookmark CreateTime=\"2024-05-06T07:08:09\" Author=\"Li &amp; &quot;Lu&quot;\" "
         "PageNum=\"12\" ParaIndex=\"3\" ElemIndex=\"0\"><Content>Chapter &lt;1&gt; "
         "\xe4\xbd\xa0\xe5\xa5\xbd\xf0\x9f\x98\x80</Content></Bookmark>"
         "<Note CreateTime=\"2024-05-06T07:08:10\" Author=\"Li\" PageNum=\"12\" "
         "Position=\"210.50 388.00\" ParaIndex=\"3\" ElemIndex=\"7\" "
         "LastModeTime=\"2024-05-07T00:00:00\"><Content>a note</Content></Note>"
         "<Highlight CreateTime=\"t3\" Author=\"\" Color=\"255 239 113\">" + kRef +
         "</Highlight>"
         "<UnderLine CreateTime=\"t4\" Author=\"\" Color=\"255 0 0\" Style=\"Solid\" "
         "Width=\"1\">" + kRef + "</UnderLine>"
         "<DeleteLine CreateTime=\"t5\" Author=\"\" Color=\"255 0 0\" Style=\"Dash\" "
         "Width=\"1\">" + kRef + "</DeleteLine>"
         "<Freehand CreateTime=\"t6\" Author=\"\" PageNum=\"12\" Color=\"0 96 255\" Width=\"2\">"
         "<Points>101.25 300.00 102.50 301.75 104.00 303.00</Points></Freehand>"
         "</ReadingData>\n";
}

// Flattens an object to one line so that a single string comparison covers many fields. Each
// dynamic_cast adds the part belonging to one class, so a note gets both its text and its point. A
// field takes part in the comparisons only if it is printed here, and a change of format means
// changing the expected strings in ReadingEdgeCases.
std::string Describe(const QXKAnnotationObject& a) {
  std::ostringstream o;
  o << "type " << a.nType << " page " << a.nPageNumber << " by " << a.author << " at "
    << a.createdTime;
  // The word none keeps a missing colour apart from black, which prints as #000000FF.
  o << " color " << (a.color() ? a.color()->toString() : "none");
  if (auto* t = dynamic_cast<const QXKAnnSimpleTextObject*>(&a))
    o << " [" << t->strContent << "] " << t->nParaIndex << "/" << t->nElemIndex;
  if (auto* n = dynamic_cast<const QXKAnnNoteObject*>(&a))
    o << " pt " << n->ptPosition.x << "," << n->ptPosition.y;
  if (auto* b = dynamic_cast<const QXKAnnTextBlockObject*>(&a)) {
    // Three states must stay distinct: no reference at all prints noref, a reference whose end is
    // missing prints a dash for that end, and a full one prints five numbers an end, as in
    // 5/12/0/3/14 5/12/0/3/40.
    if (!b->refObject) {
      o << " noref";
    } else {
      for (auto& p : {b->refObject->startPos, b->refObject->endPos}) {
        if (!p) { o << " -"; continue; }
        o << " " << p->nRefID << "/" << p->nPageNumber << "/" << p->nObjectElemIndex << "/"
          << p->nParaIndex << "/" << p->nParaElemIndex;
      }
    }
  }
  // Underline and strike-through come through here. A highlight has a reference but is no line
  // object, so its description stops before the width.
  if (auto* l = dynamic_cast<const QXKAnnLineObject*>(&a))
    o << " w " << l->width() << " s " << l->style;
  // Freehand is not a line object either and prints its own width, with no style. With no points
  // the line ends in the bare word pts.
  if (auto* p = dynamic_cast<const QXKAnnPencilObject*>(&a)) {
    o << " w " << p->width() << " pts";
    for (auto& pt : p->arrayPoints) o << " " << pt.x << "," << pt.y;
  }
  return o.str();
}

// Tells a failed load, a null pointer, from a document that was read but holds no annotations:
// nothing against empty. Otherwise each object gives one line ending in a newline, which is why
// the expected strings end in one.
std::string Describe(const Objects& c) {
  if (!c) return "nothing";
  std::string out;
  for (auto& a : c->annObjects()) out += Describe(*a) + "\n";
  return out.empty() ? "empty" : out;
}

// Checks writing and reading separately: the bytes against a fixed text first, then what is loaded
// from those same bytes against the objects. A mistake made alike in both directions would pass
// the second check but not the first.
TEST(AnnotationParser, SixKindsByteForByteAndBack) {
  QXKAnnotationObjects six = SixKinds();
  std::string xml = AnnotationParser::saveAnnotation(six);
  EXPECT_EQ(SixKindsXml(), xml);
  Objects back = AnnotationParser::loadAnnotation(xml);
  // An ASSERT, because the lines below dereference the result; the count is asserted too before
  // the loop indexes into it.
  ASSERT_TRUE(back);
  ASSERT_EQ(6, back->getAnnotationCount());
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto& written = *six.annObjects()[i];
    const auto& read = *back->annObjects()[i];
    // On a reference to a polymorphic object typeid gives the run-time class, so this compares the
    // kinds actually created, not the base class both references are declared with.
    EXPECT_EQ(typeid(written), typeid(read));
    EXPECT_EQ(Describe(*six.annObjects()[i]), Describe(*back->annObjects()[i]));
  }
}

// Each width goes from the setter through the text and back. The zero case is settled before
// writing: setWidth leaves the default 1, so the text says 1 and 1 is read. The comparison is
// exact, so 2.7 must return as the very float that was set.
TEST(AnnotationParser, WidthsAreTheObjectsOwn) {
  struct Case { const char* name; int type; float width; const char* written; float read; };
  const Case kCases[] = {
      {"underline 3", QXKAnnUnderline, 3.0f, "Width=\"3\"", 3.0f},
      {"underline 1.5", QXKAnnUnderline, 1.5f, "Width=\"1.5\"", 1.5f},
      {"strike-through 2.25", QXKAnnCrossline, 2.25f, "Width=\"2.25\"", 2.25f},
      {"freehand 2.7", QXKAnnPencil, 2.7f, "Width=\"2.7\"", 2.7f},
      {"freehand 0 stays the default", QXKAnnPencil, 0.0f, "Width=\"1\"", 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKAnnotationObjects one;
    auto a = QXKCreateAnnotationObject(c.type);
    // At most one of these two casts succeeds for a given object, as lines and freehand strokes
    // are separate classes; the same pair is used again on the object read back.
    if (auto* l = dynamic_cast<QXKAnnLineObject*>(a.get())) l->setWidth(c.width);
    if (auto* p = dynamic_cast<QXKAnnPencilObject*>(a.get())) p->setWidth(c.width);
    one.annObjects().push_back(std::move(a));
    std::string xml = AnnotationParser::saveAnnotation(one);
    // The search text includes both quotes, so it matches the whole value: a width of 3 written as
    // 3.0 or 3.00 would fail.
    EXPECT_NE(std::string::npos, xml.find(c.written)) << xml;
    Objects back = AnnotationParser::loadAnnotation(xml);
    ASSERT_TRUE(back);
    const QXKAnnotationObject& got = *back->annObjects()[0];
    if (auto* l = dynamic_cast<const QXKAnnLineObject*>(&got)) {
      EXPECT_EQ(c.read, l->width());
    }
    if (auto* p = dynamic_cast<const QXKAnnPencilObject*>(&got)) {
      EXPECT_EQ(c.read, p->width());
    }
  }
}

// Wraps a body in a well-formed document. The table also has roots without the declaration and the
// Version attribute, and those load too.
std::string Doc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ReadingData Version=\"1\">" + body +
         "</ReadingData>";
}

// Each row pins what the reader makes of unusual input. Input that is malformed, has no
// ReadingData or puts it in a namespace gives nothing. Smaller damage costs just the value
// concerned: a colour needs three pieces, so 1 2 falls back to the default, yet a b c has three
// and reads as zeros, which is black.
TEST(AnnotationParser, ReadingEdgeCases) {
  const std::string ref = kRef;
  struct Case { const char* name; std::string bytes; std::string expect; };
  // Numbers and lists have their own limits. ParaIndex 99999999999 is held at 4294967295, while
  // PageNum -3 stays negative. Five numbers in Points cannot pair up, so the whole list is
  // dropped, not just the last one. A reference of the wrong shape still exists but has two empty
  // ends, hence the two dashes.
  const Case kCases[] = {
      {"not XML", "<ReadingData", "nothing"},
      {"no ReadingData", "<?xml version=\"1.0\"?><Other/>", "nothing"},
      {"empty ReadingData", Doc(""), "empty"},
      {"in a namespace", "<ReadingData xmlns=\"urn:x\"><Bookmark PageNum=\"1\"/></ReadingData>",
       "nothing"},
      {"highlight colour with two numbers: default",
       Doc("<Highlight Color=\"1 2\">" + ref + "</Highlight>"),
       "type 4 page 0 by  at  color #FFEF71FF 5/12/0/3/14 5/12/0/3/40\n"},
      {"highlight colour a word: default", Doc("<Highlight Color=\"red\"/>"),
       "type 4 page 0 by  at  color #FFEF71FF noref\n"},
      {"highlight colour empty: default", Doc("<Highlight Color=\"\"/>"),
       "type 4 page 0 by  at  color #FFEF71FF noref\n"},
      {"three words: black", Doc("<Highlight Color=\"a b c\"/>"),
       "type 4 page 0 by  at  color #000000FF noref\n"},
      {"colour with doubled blank", Doc("<Highlight Color=\"255  0 0\"/>"),
       "type 4 page 0 by  at  color #FF0000FF noref\n"},
      {"Postion alone", Doc("<Note Postion=\"1.5 2.5\"><Content>x</Content></Note>"),
       "type 1 page 0 by  at  color none [x] 0/0 pt 1.5,2.5\n"},
      {"Position wins", Doc("<Note Postion=\"1 1\" Position=\"3 4\"><Content>x</Content></Note>"),
       "type 1 page 0 by  at  color none [x] 0/0 pt 3,4\n"},
      {"FreeLine reads as freehand", Doc("<FreeLine PageNum=\"2\"><Points>1 2 3 4</Points></FreeLine>"),
       "type 7 page 2 by  at  color none w 1 pts 1,2 3,4\n"},
      {"Line is skipped", Doc("<Line/><Bookmark PageNum=\"4\"><Content>b</Content></Bookmark>"),
       "type 3 page 4 by  at  color none [b] 0/0\n"},
      {"indented", "<ReadingData>\n  <Bookmark PageNum=\"4\">\n    <Content>b</Content>\n  "
                   "</Bookmark>\n</ReadingData>\n",
       "type 3 page 4 by  at  color none [b] 0/0\n"},
      {"a comment beside Content loses it",
       Doc("<Note><!-- c --><Content>lost</Content></Note>"),
       "type 1 page 0 by  at  color none [] 0/0 pt 0,0\n"},
      {"a comment inside Content is left out",
       Doc("<Note><Content>a<!-- c -->b</Content></Note>"),
       "type 1 page 0 by  at  color none [ab] 0/0 pt 0,0\n"},
      {"CDATA is text", Doc("<Bookmark><Content><![CDATA[<x>]]></Content></Bookmark>"),
       "type 3 page 0 by  at  color none [<x>] 0/0\n"},
      {"five numbers: no points", Doc("<Freehand><Points>1 2 3 4 5</Points></Freehand>"),
       "type 7 page 0 by  at  color none w 1 pts\n"},
      {"empty points", Doc("<Freehand><Points></Points></Freehand>"),
       "type 7 page 0 by  at  color none w 1 pts\n"},
      {"two ReadingData: the second",
       "<r><ReadingData><Bookmark PageNum=\"1\"/></ReadingData>"
       "<ReadingData><Bookmark PageNum=\"2\"/></ReadingData></r>",
       "type 3 page 2 by  at  color none [] 0/0\n"},
      {"style unknown and width missing", Doc("<UnderLine Style=\"Wavy\"/>"),
       "type 5 page 0 by  at  color #FF0000FF noref w 1 s 1\n"},
      {"reference of the wrong shape stays empty",
       Doc("<UnderLine Style=\"Dot\" Width=\"2\"><RefContent><SegmentReference><Start/>"
           "</SegmentReference></RefContent></UnderLine>"),
       "type 5 page 0 by  at  color #FF0000FF - - w 2 s 3\n"},
      {"numbers past 32 bits and negatives", Doc("<Bookmark PageNum=\"-3\" ParaIndex=\"99999999999\"/>"),
       "type 3 page -3 by  at  color none [] 4294967295/0\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, Describe(AnnotationParser::loadAnnotation(c.bytes)));
  }
}

TEST(AnnotationParser, WritingEdgeCases) {
  QXKAnnotationObjects none;
  std::string empty = AnnotationParser::saveAnnotation(none);
  // An empty collection still produces a complete document, so loading it gives an empty
  // collection and not a null pointer.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ReadingData Version=\"1\"/>\n", empty);
  EXPECT_EQ("empty", Describe(AnnotationParser::loadAnnotation(empty)));

  QXKAnnotationObjects odd;
  // Plain base objects with kinds that have no element of their own. The writer passes over them,
  // which the count of 1 after reading back confirms.
  for (int type : {2, 8}) {
    auto a = std::make_unique<QXKAnnotationObject>();
    a->nType = type;
    odd.annObjects().push_back(std::move(a));
  }
  auto styled = std::make_unique<QXKAnnUnderlineObject>();
  // Style 0 lies outside the codes 1 to 4. It is written as an empty Style and read back as 1, so
  // the value changes in the round trip.
  styled->style = 0;
  odd.annObjects().push_back(std::move(styled));
  std::string xml = AnnotationParser::saveAnnotation(odd);
  EXPECT_EQ(std::string::npos, xml.find("<QXK"));
  EXPECT_NE(std::string::npos, xml.find("Style=\"\"")) << xml;
  Objects back = AnnotationParser::loadAnnotation(xml);
  ASSERT_EQ(1, back->getAnnotationCount());
  EXPECT_EQ(1, dynamic_cast<QXKAnnLineObject&>(*back->annObjects()[0]).style);
}

// Calls the converters directly. The ones returning an optional give no value, not an empty
// string, when there is nothing to convert.
TEST(AnnotationParser, ValueForms) {
  // Half of 255 is 127.5 and the expected text says 127, so the fraction is cut off and not
  // rounded.
  EXPECT_EQ("255 127 0", *AnnotationParser::fromColor2NSString(qx::ui::Color::rgba(1, 0.5, 0)));
  EXPECT_FALSE(AnnotationParser::fromColor2NSString(std::nullopt));
  EXPECT_EQ("1.00 2.50", AnnotationParser::fromPoint2NSString(qx::ui::Point(1, 2.5)));
  EXPECT_FALSE(AnnotationParser::fromPoints2NSString({}));
  EXPECT_FALSE(AnnotationParser::fromNSString2Points(std::string("1 2 3")));
  EXPECT_EQ(qx::ui::Point(0, 0), AnnotationParser::fromNSString2Point(std::nullopt));
  struct Case { int code; const char* text; };
  const Case kStyles[] = {{1, "Solid"}, {2, "Dash"}, {3, "Dot"}, {4, "DotDash"}};
  for (const Case& c : kStyles) {
    EXPECT_EQ(c.text, AnnotationParser::fromLineStyle2NSString(c.code));
    EXPECT_EQ(c.code, AnnotationParser::fromNSString2LineStyle(std::string(c.text)));
  }
  // Style names are matched with their case: dash in lower case is unknown and falls back to 1,
  // though Dash is 2.
  EXPECT_EQ(1, AnnotationParser::fromNSString2LineStyle(std::string("dash")));
}

TEST(AnnotationParser, OutsideBytesLoadNothingFromElsewhere) {
  // mkstemp overwrites the six X's in place, so this must be a writable array, and the finished
  // name is what the external cases below refer to.
  char tmpl[] = "/tmp/qxsecretXXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(6, write(fd, "SECRET", 6));
  close(fd);
  std::string path = tmpl;
  struct Case { const char* name; std::string bytes; };
  // The first and third cases point at the marker file. The second nests entities: b stands for
  // five times a, so expanding it would put 50 letters into the content.
  const Case kCases[] = {
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE ReadingData [<!ENTITY x SYSTEM \"file://" + path +
           "\">]><ReadingData><Bookmark><Content>&x;</Content></Bookmark></ReadingData>"},
      {"internal entities",
       "<!DOCTYPE ReadingData [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
       "<ReadingData><Bookmark><Content>&b;</Content></Bookmark></ReadingData>"},
      {"external DTD", "<!DOCTYPE ReadingData SYSTEM \"file://" + path +
                           "\"><ReadingData><Bookmark/></ReadingData>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Objects got = AnnotationParser::loadAnnotation(c.bytes);
    // The checks look at the text and not at success: a document refused outright and one loaded
    // without its entities both pass, as long as neither the file's content nor the expansion
    // appears.
    EXPECT_EQ(std::string::npos, Describe(got).find("SECRET"));
    EXPECT_EQ(std::string::npos, Describe(got).find("aaaa"));
  }
  unlink(path.c_str());
  // The blanks alone reach the limit, and the two tags push the document 27 bytes past it. It is
  // otherwise well formed and would load as empty, so the result nothing comes from its size.
  std::string huge = "<ReadingData>" + std::string(AnnotationParser::kMaxDocumentBytes, ' ') +
                     "</ReadingData>";
  EXPECT_EQ("nothing", Describe(AnnotationParser::loadAnnotation(huge)));
}

}  // namespace

TEST(AnnotationParser, ReadingDataLoadsInProportionToItsObjects) {
  if (!qx::test::HeapMeter::Available()) GTEST_SKIP() << "heap is measured in the optimised build";
  // The whole document was parsed into a tree first: about 250 bytes of heap a byte, so a
  // part at the 16 MiB limit took gigabytes.
  auto part = [](long long n) {
    // Builds n highlights that differ only in the paragraph index, so the size of the text follows
    // n closely.
    QXKAnnotationObjects objects;
    for (long long i = 0; i < n; ++i) {
      auto h = std::make_unique<QXKAnnHighlightObject>();
      QXKRefContentObject range;
      range.startPos = QXKRefPosObject(1, 2, 3, static_cast<uint32_t>(i), 0);
      range.endPos = QXKRefPosObject(1, 2, 3, static_cast<uint32_t>(i), 9);
      h->refObject = range;
      h->createdTime = "2024-05-06T07:08:09";
      h->author = "Ann";
      objects.annObjects().push_back(std::move(h));
    }
    return AnnotationParser::saveAnnotation(objects);
  };
  // Made before the measurement, so that the cost of writing does not count as a cost of loading.
  const std::string bytes = part(20000);
  // Declared outside the measured lambda so that the objects are still alive when it ends and
  // count as held. The bound is twice that amount plus 1 MiB, the fixed part leaving room for
  // costs that do not grow with the document.
  std::unique_ptr<QXKAnnotationObjects> loaded;
  const qx::test::HeapCost cost = qx::test::MeasureHeap([&] {
    loaded = AnnotationParser::loadAnnotation(bytes);
  });
  ASSERT_TRUE(loaded);
  EXPECT_EQ(20000, loaded->getAnnotationCount());
  // What the objects themselves hold stays; the peak may pass it by little.
  EXPECT_LT(cost.peak, 2 * cost.held + (1 << 20))
      << "peak " << cost.peak << " for objects of " << cost.held << " from " << bytes.size()
      << " bytes";
  EXPECT_EQ("", qx::test::GrowthFault("highlights read", 100, 1000, 16000, [&](long long n) {
    // Here the text is built inside the callback, so building it is part of the work done for each
    // n, unlike in the measurement above.
    const std::string text = part(n);
    EXPECT_TRUE(AnnotationParser::loadAnnotation(text));
  }));
}
