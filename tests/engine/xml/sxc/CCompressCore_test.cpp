// The SXC format as written: structure bytes, data groups and large entries byte for byte,
// read back by an independent splitter; documents that do not fit the schema refused with
// no file; and the round trip back to XML text.
#include "engine/xml/sxc/CByteCoder.h"
#include "engine/xml/sxc/CCompressCore.h"
#include "engine/xml/sxc/CSXCLib.h"
#include "sxc_corpus.h"
#include "sxc_testutil.h"
#include "tests/support/heapmeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <unistd.h>

using namespace sxctest;

namespace {

// One row of the table that StructureBytes runs: a schema in text form, a document for it, and the
// flags and structure section expected in the file. A row with structure bytes expects flags 3;
// the one whose schema leaves nothing to choose expects flags 1 and an empty string.
struct FormatCase {
  const char* name;
  const char* schema;
  const char* xml;
  int flags;
  const char* structure;  // hex of the inflated structure section
};

// Presence bits fill a byte from the top, one for each optional member, attributes before
// children. With nine attributes, c1 and c2, c2 is the 11th: byte 1 stays 00 and the third bit of
// byte 2 gives 20. Counts and choice numbers take whole bytes. In the last row 80 says the choice
// occurs, 03 that it occurs three times, then 01 02 is alternative a twice, 02 is b, and 01 01 is
// a once. The root position counts from 0 (DocBody, Document, Page gives 02), while choice and all
// group positions count from 1.
const FormatCase kFormat[] = {
    {"11 optional members: the 11th bit is bit 5 of byte 2",
     "attr a1 a1 text optional\nattr a2 a2 text optional\nattr a3 a3 text optional\n"
     "attr a4 a4 text optional\nattr a5 a5 text optional\nattr a6 a6 text optional\n"
     "attr a7 a7 text optional\nattr a8 a8 text optional\nattr a9 a9 text optional\n"
     "elem r r text 1 1\nelem c1 c1 text 0 1\nelem c2 c2 text 0 1\n"
     "attrs r a1 a2 a3 a4 a5 a6 a7 a8 a9\nchildren r c1 c2\nroot r\n",
     "<r><c2>x</c2></r>", 3, "00 20"},
    {"8 optional attributes, the first present",
     "attr a1 a1 int optional\nattr a2 a2 int optional\nattr a3 a3 int optional\n"
     "attr a4 a4 int optional\nattr a5 a5 int optional\nattr a6 a6 int optional\n"
     "attr a7 a7 int optional\nattr a8 a8 int optional\nelem r r text 1 1\n"
     "attrs r a1 a2 a3 a4 a5 a6 a7 a8\nroot r\n",
     "<r a1=\"5\">t</r>", 3, "80"},
    {"unbounded child three times: count, then each child's bits",
     "attr x x text optional\nelem r r text 1 1\nelem c c text 1 -1\nattrs c x\nchildren r c\nroot r\n",
     "<r><c x=\"1\"/><c/><c/></r>", 3, "03 80 00 00"},
    {"choice: alternative 2",
     "elem r r text 1 1\nelem a a text 1 1\nelem b b text 1 1\nchoice ch 1 1\n"
     "children r ch\nchildren ch a b\nroot r\n",
     "<r><b/></r>", 3, "02"},
    {"all group: count of optional members, then positions in document order",
     "elem r r text 1 1\nelem a a text 0 1\nelem b b text 1 1\nelem c c text 0 1\nall g 1 1\n"
     "children r g\nchildren g a b c\nroot r\n",
     "<r><c/><b/></r>", 3, "01 03 02"},
    {"root position in the name-sorted element table",
     "elem p Page text 1 1\nelem d Document text 1 1\nelem b DocBody text 1 1\nroot p d b\n",
     "<Page>x</Page>", 3, "02"},
    {"nothing left open: no structure section",
     "attr x x int required\nelem r r text 1 1\nattrs r x\nroot r\n", "<r x=\"1\"></r>", 1, ""},
    {"a tentative group that held nothing, then siblings after it",
     "elem r r text 1 1\nelem a a text 1 1\nelem b b text 0 -1\nseq s 0 1\n"
     "children r s b\nchildren s a\nroot r\n",
     "<r><b/><b/></r>", 3, "40 02"},
    {"siblings after a closed one carry none of its children or attributes",
     "attr x x text optional\nelem r r text 1 1\nelem c c text 0 -1\nelem d d text 0 -1\n"
     "attrs c x\nchildren r c\nchildren c d\nroot r\n",
     "<r><c x=\"1\"><d/><d/></c><c/><c><d/></c></r>", 3, "80 03 C0 02 00 40 01"},
    {"repeated choice: one occurrence per alternative run",
     "elem r r text 1 1\nelem a a text 0 -1\nelem b b text 1 1\nchoice ch 0 -1\n"
     "children r ch\nchildren ch a b\nroot r\n",
     "<r><a/><a/><b/><a/></r>", 3, "80 03 01 02 02 01 01"},
};

}  // namespace

TEST(CCompressCore, StructureBytes) {
  qx::test::TempDir dir;
  for (const FormatCase& c : kFormat) {
    SCOPED_TRACE(c.name);
    // The schema file is rewritten and loaded into a new library for each row, so no row sees
    // another's schema.
    CSXCLib lib(W(WriteSchema(dir, "s.bsg", c.schema)).c_str());
    std::string sxc = Compress(lib, dir, c.xml);
    ASSERT_FALSE(sxc.empty()) << lib.GetError();
    Sections s = Split(sxc);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(Hex(s.structure), c.structure);
    // The file carries the 16 byte digest of the schema that coded it, which ties it to that
    // schema.
    EXPECT_EQ(s.digest, std::string(reinterpret_cast<const char*>(lib.GetSchemaChecksum()), 16));
    // The length 9 is spelled out because the literal holds zero bytes: without it the string
    // would end after \x01 and the last three bytes would go unchecked.
    EXPECT_EQ(sxc.substr(0, 9), std::string("??SXC\x01\0\0\0", 9));
  }
}

// The schema's text form cannot spell a name beyond ASCII: this one is made by the writer.
TEST(CCompressCore, AttributeNamesBeyondAsciiBesideAsciiOnes) {
  qx::test::TempDir dir;
  CBinarySchemaWriter writer;
  const int r = writer.AddElement(L"r", SXC_TEXT, 1, 1, false);
  // The order of adding is neither the order in the document below nor code point order, so the
  // expected results show which one counts. The bits follow this order: first and second present,
  // third absent, is 110, or C0. Sorted by code point (a, z, then the accented name) they would be
  // 101, or A0.
  for (const wchar_t* name : {L"\u00E9t\u00E9", L"a", L"z"})
    writer.AddAttributeTo(r, writer.AddAttribute(name, SXC_INT, false));
  writer.AddDocumentElement(r);
  const std::string path = dir / "s.bsg";
  qx::test::WriteFile(path, writer.Write());
  CSXCLib lib(W(path).c_str());
  const std::string xml = "<r a=\"1\" \xC3\xA9t\xC3\xA9=\"2\">t</r>";
  const std::string sxc = Compress(lib, dir, xml);
  ASSERT_FALSE(sxc.empty()) << lib.GetError();
  Sections s = Split(sxc);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(Hex(s.structure), "C0");  // the first two of three optional attributes
  EXPECT_EQ(Expand(lib, dir, sxc),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r \xC3\xA9t\xC3\xA9=\"2\" a=\"1\">t</r>");
  // Only the last letter differs, and in UTF-8 only its last byte, so a lookup that compared less
  // than the whole name would accept it.
  EXPECT_TRUE(Compress(lib, dir, "<r \xC3\xA9t\xC3\xA8=\"2\">t</r>").empty());  // another name
}

TEST(CCompressCore, ValuesGroupedByTypeAndSize) {
  qx::test::TempDir dir;
  const char* schema =
      "attr n n int required\nattr f f bool optional\nattr d d double optional\n"
      "elem r r text 1 1\nelem p p text 0 1 mixed\nelem b b text 0 -1\nelem big big text 0 1\n"
      "seq s 1 1\nattrs r n f d\nchildren r s\nchildren s p big\nchildren p b\nroot r\n";
  CSXCLib lib(W(WriteSchema(dir, "s.bsg", schema)).c_str());
  {
    SCOPED_TRACE("mixed content: a value before, between and after the children");
    Sections s = Split(Compress(lib, dir, "<r n=\"-3\"><p>a<b/>c<b/>d</p></r>"));
    ASSERT_EQ(s.groups.size(), 2u);  // text types, then bools and integers
    ASSERT_EQ(s.groups[0].size(), 2u);
    // Each text value ends in a zero byte. The three pieces of p's mixed text share one stream,
    // and the two empty b elements, being another member, have a stream of their own with just
    // their terminators.
    EXPECT_EQ(s.groups[0][0].data, std::string("a\0c\0d\0", 6));
    EXPECT_EQ(s.groups[0][1].data, std::string("\0\0", 2));
    ASSERT_EQ(s.groups[1].size(), 1u);
    // Integers are stored as four bytes, lowest first: -3 is FFFFFFFD, written FD FF FF FF.
    EXPECT_EQ(s.groups[1][0].data, std::string("\xFD\xFF\xFF\xFF", 4));
    EXPECT_TRUE(s.large.empty());
  }
  {
    SCOPED_TRACE("integers only: one group");
    Sections s = Split(Compress(lib, dir, "<r n=\"7\" f=\"true\"></r>"));
    // With p and big absent there is no text value, and the text group is left out rather than
    // stored empty. The integers therefore move up to groups[0], with n as the first stream and f,
    // one byte, as the second.
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(LE32(s.index, 4), 1u);
    ASSERT_EQ(s.groups[0].size(), 2u);
    EXPECT_EQ(s.groups[0][1].data, std::string("\x01", 1));
  }
  struct Size { const char* name; size_t chars; bool large; };
  // The terminating zero counts towards the size: 16,383 characters make 16,384 bytes and get
  // their own stream, while 16,382 make 16,383 and stay in the group. The two rows pin the limit
  // from both sides.
  const Size kSizes[] = {{"16,384 bytes: a stream of its own", 16383, true},
                         {"16,383 bytes: in its group", 16382, false}};
  for (const Size& c : kSizes) {
    SCOPED_TRACE(c.name);
    std::string xml = "<r n=\"1\"><big>" + std::string(c.chars, 'x') + "</big></r>";
    Sections s = Split(Compress(lib, dir, xml));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.large.size(), c.large ? 1u : 0u);
    // The row below the limit has no large entry, so indexing is confined to the row that expects
    // one.
    if (c.large) {
      EXPECT_EQ(s.large[0].data.size(), 16384u);
    }
    EXPECT_EQ(Expand(lib, dir, Compress(lib, dir, xml)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml);
  }
}

TEST(CCompressCore, ExpansionText) {
  qx::test::TempDir dir;
  const char* schema =
      "attr x x int optional\nattr b b text optional\nattr a a text optional\nattr t t bool optional\n"
      "attr d d double optional\nelem r r text 1 1\nattrs r x b a t d\nroot r\n";
  CSXCLib lib(W(WriteSchema(dir, "s.bsg", schema)).c_str());
  struct Case { const char* name; const char* in; const char* out; };
  // Typed values come back from what was stored, not from how they were spelled: "1" for a bool
  // returns as true, and 3.000000 as 3. Tab and line feed in an attribute, and a carriage return
  // in text, must come out as character references, since an XML parser would turn the bare
  // characters into a space or a line feed.
  const Case kCases[] = {
      {"no content: start and end tag, no line break", "<r x=\"1\"/>", "<r x=\"1\"></r>"},
      {"attributes in schema order", "<r a=\"1\" b=\"2\"/>", "<r b=\"2\" a=\"1\"></r>"},
      {"escapes", "<r>a&lt;b &amp; &apos;c&apos;</r>", "<r>a&lt;b &amp; &apos;c&apos;</r>"},
      {"bool in its own form", "<r t=\"1\"/>", "<r t=\"true\"></r>"},
      {"doubles: shortest exact form", "<r d=\"3.000000\"/>", "<r d=\"3\"></r>"},
      {"tiny double kept", "<r d=\"1e-7\"/>", "<r d=\"1e-07\"></r>"},
      {"negative double", "<r d=\"-0.5\"/>", "<r d=\"-0.5\"></r>"},
      {"negative integer", "<r x=\"-2147483648\"/>", "<r x=\"-2147483648\"></r>"},
      {"white space an attribute keeps", "<r a=\"&#9;x&#10;\"/>", "<r a=\"&#9;x&#10;\"></r>"},
      {"carriage return in text", "<r>a&#13;b</r>", "<r>a&#13;b</r>"},
      {"beyond the BMP", "<r b=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</r>",
       "<r b=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80</r>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string sxc = Compress(lib, dir, c.in);
    ASSERT_FALSE(sxc.empty()) << lib.GetError();
    // The declaration is written on every expansion here, though none of the inputs has one.
    EXPECT_EQ(Expand(lib, dir, sxc), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + c.out);
  }
}

TEST(CCompressCore, RefusesDocumentsThatDoNotFit) {
  qx::test::TempDir dir;
  const char* schema =
      "attr id id int required\nattr n n text optional\nattr v v double optional\n"
      "elem r r text 1 1\nelem a a text 1 1\nelem b b int 0 1\nelem c c text 0 1\n"
      "elem x x text 0 1\nelem y y text 0 1\nall g 0 1\nseq s 1 1\n"
      "attrs r id n v\nchildren r s\nchildren s a b c g\nchildren g x y\nroot r\n";
  CSXCLib lib(W(WriteSchema(dir, "s.bsg", schema)).c_str());
  struct Case { const char* name; const char* xml; };
  // Most rows change one thing in a document that would otherwise fit. In the second, z stands in
  // place of id, so a check that merely counted attributes would find the one it needs. 2147483648
  // is one past the largest signed 32 bit integer.
  const Case kCases[] = {
      {"undeclared attribute", "<r id=\"1\" z=\"2\"><a/></r>"},
      {"unknown attribute hiding a missing required one", "<r z=\"1\"><a/></r>"},
      {"required attribute missing", "<r n=\"q\"><a/></r>"},
      {"integer attribute empty", "<r id=\"\"><a/></r>"},
      {"integer attribute not a number", "<r id=\"12a\"><a/></r>"},
      {"integer past 32 bits", "<r id=\"2147483648\"><a/></r>"},
      {"double not a number", "<r id=\"1\" v=\"1,5\"><a/></r>"},
      {"typed element without text", "<r id=\"1\"><a/><b></b></r>"},
      {"children out of order", "<r id=\"1\"><a/><c/><b>1</b></r>"},
      {"required child missing", "<r id=\"1\"><c/></r>"},
      {"element the schema does not know", "<r id=\"1\"><a/><q/></r>"},
      {"root the schema does not know", "<q/>"},
      {"all group member twice", "<r id=\"1\"><a/><x/><x/></r>"},
      {"text where the schema allows none", "<r id=\"1\">word<a/></r>"},
      {"not well formed", "<r id=\"1\"><a></r>"},
      {"junk after the document element", "<r id=\"1\"><a/></r><r/>"},
  };
  std::string out = dir / "out.sxc";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The output exists beforehand and is refilled for every row, so a refusal that truncated,
    // replaced or removed it would show.
    qx::test::WriteFile(out, "untouched");
    std::string in = dir / "in.xml";
    qx::test::WriteFile(in, c.xml);
    EXPECT_EQ(lib.Compress(W(in).c_str(), W(out).c_str()), 0);
    EXPECT_FALSE(lib.GetError().empty());
    EXPECT_EQ(qx::test::ReadFile(out), "untouched");
  }
  // The counterpart that must pass, so the refusals above cannot come from a schema that rejects
  // everything. It also fixes what is tolerated: blanks around an integer, white space between
  // children where no text is allowed, and both members of the all group.
  long rc = 0;
  Compress(lib, dir, "<r id=\" 12 \">\n <a/> <x/><y>t</y></r>", &rc);
  EXPECT_EQ(rc, 1) << lib.GetError();
}

TEST(CCompressCore, KeepsOnlyFilesThatReadBack) {
  qx::test::TempDir dir;
  // Empty elements of a type that stores nothing cost no byte at all: past the reader's
  // event budget the document is refused rather than stored unreadable.
  CSXCLib lib(W(WriteSchema(dir, "s.bsg", "elem r r 7 1 1\nelem e e 7 0 -1\nchildren r e\nroot r\n")).c_str());
  std::string many = "<r>";
  // The empty elements alone number as many as the base budget, and r comes on top of them.
  for (unsigned long long i = 0; i < CCompressCore::kMaxEventsBase; ++i) many += "<e/>";
  many += "</r>";
  long rc = 0;
  EXPECT_TRUE(Compress(lib, dir, many, &rc).empty());
  EXPECT_EQ(rc, 0);
  // The wording shows that the refusal came from reading the result back; a document that failed
  // to match the schema would be refused as well, but for another reason.
  EXPECT_NE(lib.GetError().find("read back"), std::string::npos) << lib.GetError();
  EXPECT_NE(access((dir / "out.sxc").c_str(), F_OK), 0);
  // The same library then stores a small document of the same shape, so neither the schema nor the
  // earlier refusal stands in the way.
  EXPECT_FALSE(Compress(lib, dir, "<r><e/><e/></r>").empty());
}

TEST(CCompressCore, FailedExpansionLeavesNoXML) {
  qx::test::TempDir dir;
  CSXCLib lib(W(WriteSchema(dir, "s.bsg", "elem r r text 1 1\nroot r\n")).c_str());
  std::string sxc = Compress(lib, dir, "<r>text</r>");
  // This must stop the test: with an empty string size() - 3 would wrap round, substr would return
  // nothing, and both rows below would try the same empty file.
  ASSERT_FALSE(sxc.empty());
  std::string xml = dir / "out.xml";
  struct Case { const char* name; std::string bytes; };
  const Case kCases[] = {{"cut short", sxc.substr(0, sxc.size() - 3)}, {"empty", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::test::WriteFile(dir / "in.sxc", c.bytes);
    EXPECT_EQ(lib.Decompress(W(dir / "in.sxc").c_str(), W(xml).c_str()), 0);
    EXPECT_NE(access(xml.c_str(), F_OK), 0);
  }
  // Bad content is reported by a return of 0, but an input that cannot be opened throws, so a
  // caller has to handle both.
  EXPECT_THROW(lib.Decompress(W(dir / "missing.sxc").c_str(), W(xml).c_str()), std::runtime_error);
  EXPECT_NE(access(xml.c_str(), F_OK), 0);
}

TEST(CCompressCore, TextInMemoryGivesTheFileForm) {
  // The memory form is what the engine's part streams store: it must be the file form byte
  // for byte whatever pieces the text comes in, and expand to the same text.
  qx::test::TempDir dir;
  qx::test::WriteFile(dir / "s.bsg", SchemaBytes());
  CSXCLib lib(W(dir / "s.bsg").c_str());
  // The size asked for is above 65,536, so that the block row really splits the text; pieces of 7
  // bytes cut through tags and values alike.
  const std::string xml = MakeDocument(21, 70000, true);
  const std::string file = Compress(lib, dir, xml);
  ASSERT_FALSE(file.empty()) << lib.GetError();
  const auto* bytes = reinterpret_cast<const unsigned char*>(xml.data());
  struct Case { const char* name; size_t piece; };
  const Case kCases[] = {{"one piece", xml.size()}, {"64 KiB blocks", 65536}, {"odd pieces", 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<SXCTextPiece> pieces;
    // The pieces point into xml and copy nothing, so xml must outlive them. The last piece is cut
    // to what remains.
    for (size_t at = 0; at < xml.size(); at += c.piece)
      pieces.push_back({bytes + at, std::min(c.piece, xml.size() - at)});
    std::vector<unsigned char> sxc;
    ASSERT_EQ(lib.Compress(pieces.data(), pieces.size(), sxc), 1) << lib.GetError();
    EXPECT_TRUE(std::string(sxc.begin(), sxc.end()) == file);
    std::vector<unsigned char> text;
    ASSERT_EQ(lib.Decompress(sxc, text), 1) << lib.GetError();
    EXPECT_TRUE(std::string(text.begin(), text.end()) == Expand(lib, dir, file));
  }
  // Both outputs start with a byte in them, so finding them empty proves that a failed call clears
  // what the caller passed in.
  std::vector<unsigned char> sxc(1, 'x'), text(1, 'x');
  const SXCTextPiece cut = {bytes, xml.size() / 2};
  EXPECT_EQ(lib.Compress(&cut, 1, sxc), 0);
  EXPECT_TRUE(sxc.empty());
  EXPECT_EQ(lib.Decompress(std::vector<unsigned char>(file.begin(), file.end() - 3), text), 0);
  EXPECT_TRUE(text.empty());
}

TEST(CCompressCore, VarintLimitRefusesTheCount) {
  // A count needs 2^28 elements to reach the limit; the encoder's refusal is what the
  // structure writer relies on, and that refusal has no bytes.
  std::string out;
  // The value is 2^28. Since out starts empty, its staying empty shows that no partial encoding
  // was appended before the refusal.
  EXPECT_FALSE(CByteCoder::Encode(0x10000000u, out));
  EXPECT_TRUE(out.empty());
}

TEST(CCompressCore, NumbersIgnoreTheLocale) {
  qx::test::TempDir dir;
  CSXCLib lib(W(WriteSchema(dir, "s.bsg", "attr d d double optional\nelem r r int 1 1\nattrs r d\nroot r\n")).c_str());
  const char* const kLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "zh_CN.UTF-8"};
  // The name is copied because setlocale returns storage that a later call may overwrite.
  std::string old = std::setlocale(LC_ALL, nullptr);
  int tried = 0;
  for (const char* name : kLocales) {
    // A null return means the locale is not installed, and the current one is left unchanged.
    if (!std::setlocale(LC_ALL, name)) continue;
    SCOPED_TRACE(name);
    ++tried;
    std::string sxc = Compress(lib, dir, "<r d=\"0.1\">-12</r>");
    EXPECT_EQ(Expand(lib, dir, sxc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r d=\"0.1\">-12</r>");
    // A comma stays refused even where the locale uses it as the decimal sign, so a document is
    // judged alike on every machine.
    EXPECT_TRUE(Compress(lib, dir, "<r d=\"0,1\">1</r>").empty());
  }
  // The locale belongs to the whole process and must be put back for later tests. The checks in
  // the loop are EXPECTs, which do not return, so a failed one still reaches this line; the skip
  // comes after it because it does return.
  std::setlocale(LC_ALL, old.c_str());
  if (tried == 0) GTEST_SKIP() << "no comma-decimal locale installed (scripts/setup makes them)";
}

// A level that closes hands its bytes, which hold all of its subtree's, to the level above:
// what is kept of the closed levels for the next ones to open must not grow with the levels
// times the subtree.
TEST(CCompressCore, DeepDocumentsKeepNoCopyOfEachLevel) {
  if (!qx::test::HeapMeter::Available())
    GTEST_SKIP() << "the heap is measured in the optimised build";
  qx::test::TempDir dir;
  CSXCLib lib(W(WriteSchema(dir, "s.bsg",
                            "attr a a int optional\nelem r r text 1 1\nelem w w text 0 -1\n"
                            "elem l l text 0 -1\nattrs l a\nchildren r w\nchildren w w l\n"
                            "root r\n"))
                  .c_str());
  // Each level: a sibling of leaves, then the level below at the same schema position.
  auto document = [](int levels) {
    std::string leaves;
    for (int i = 0; i < 200; ++i) leaves += i % 2 ? "<l a=\"1\"></l>" : "<l></l>";
    std::string xml = "<r>";
    for (int k = 0; k < levels; ++k) xml += "<w><w>" + leaves + "</w>";
    for (int k = 0; k < levels; ++k) xml += "</w>";
    return xml + "</r>";
  };
  long long peak[2] = {0, 0};
  const int kLevels[2] = {1, 300};
  for (int i = 0; i < 2; ++i) {
    const std::string xml = document(kLevels[i]);
    std::string sxc;
    peak[i] = qx::test::MeasureHeap([&] { sxc = Compress(lib, dir, xml); }).peak;
    ASSERT_FALSE(sxc.empty()) << lib.GetError();
    ASSERT_EQ(Expand(lib, dir, sxc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml);
  }
  // The 300 levels' text is 300 times the one level's; a copy kept of each level's bytes
  // would add 300 * 300 / 2 times a level's (about 45,000 * 60 bytes).
  EXPECT_LT(peak[1] - peak[0], 2LL * 1024 * 1024) << peak[0] << " then " << peak[1];
}
