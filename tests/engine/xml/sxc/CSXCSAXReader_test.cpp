// The SAX reader over SXC: typed events in schema order, skipped subtrees, failures that
// stop the events, damaged files refused without reading out of bounds, and the same events
// as the expat reader gives for the XML over a generated corpus.
#include "engine/base/DKCodeConvert.h"
#include "engine/xml/sxc/CDataManager.h"
#include "engine/xml/sxc/CSXCSAXReader.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "sxc_corpus.h"
#include "sxc_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <stdexcept>

using namespace sxctest;

namespace {

// A null pointer gives an empty string, because w is tested before it is read. Each wchar_t is
// appended as one whole code point, so surrogate pairs are not joined here.
std::string ToUtf8(const wchar_t* w) {
  std::string out;
  for (; w && *w; ++w) DKAppendUTF8(out, static_cast<uint32_t>(*w));
  return out;
}

// Records events; typed values keep their type letter unless plain is set.
class Recorder : public CEosXMLSAXContentHandler {
 public:
  // With typed set, the integer 42 and the text 42 are recorded as I:42 and T:42; without it both
  // read 42. Tests of one reader keep the letter, and the comparison with expat drops it.
  bool typed = true;
  const wchar_t* skip = nullptr;
  const wchar_t* throwAt = nullptr;
  bool throwNoMemory = false;  // at throwAt: std::bad_alloc instead of another exception
  std::vector<std::string> events;

  long StartDocument() override { events.push_back("doc"); return 0; }
  long EndDocument() override { events.push_back("/doc"); return 0; }
  long StartElement(const wchar_t* name) override {
    // The throw comes before the push, so the start of the throwing element is not in the list,
    // only what preceded it.
    if (throwAt && std::wcscmp(name, throwAt) == 0) {
      if (throwNoMemory) throw std::bad_alloc();
      throw std::runtime_error("handler");
    }
    events.push_back("<" + ToUtf8(name));
    // A result of 1 refuses the element after its start has been recorded. A refused element
    // therefore leaves a lone "<e" in the list, with no "/e" after it.
    return skip && std::wcscmp(name, skip) == 0 ? 1 : 0;
  }
  long EndElement(const wchar_t* name) override { events.push_back("/" + ToUtf8(name)); return 0; }
  long AttributeNode(const wchar_t* name, __DK_VARIANT v) override {
    events.push_back("@" + ToUtf8(name) + "=" + Value(v));
    return 0;
  }
  long TextNode(__DK_VARIANT v) override { events.push_back("t:" + Value(v)); return 0; }

 private:
  std::string Value(const __DK_VARIANT& v) const {
    // The variant's type indexes the string of letters, so their order must follow the values of
    // the enumeration. A new type needs its letter at the matching position as well as a case
    // below.
    std::string tag = typed ? std::string(1, "OTBID"[v.type]) + ":" : std::string();
    switch (v.type) {
      case __DK_VARIANT::TEXT: return tag + ToUtf8(v.pText);
      case __DK_VARIANT::BOOL: return tag + (v.bValue ? "true" : "false");
      case __DK_VARIANT::INT: return tag + std::to_string(v.nValue);
      // The corpus test compares these strings with what the expat side recorded, so a double has
      // to print in the form the document's text has.
      case __DK_VARIANT::DOUBLE: return tag + SXCFormatDouble(v.dValue);
      default: return tag;
    }
  }
};

// Both readers' events made comparable: empty texts dropped (the SXC reader gives one for
// every element that may have text), attributes of one element sorted (schema order there,
// document order here).
std::vector<std::string> Normal(std::vector<std::string> e) {
  // Only the untyped form of an empty text is exactly "t:". A typed recorder writes "t:T:", which
  // would stay, so both recorders must have typed off before their lists come here.
  e.erase(std::remove(e.begin(), e.end(), "t:"), e.end());
  // Each pass finds the run of attributes that starts at i. For "<r", "@b=1", "@a=2", "t:x" the
  // pass at i = 1 ends with j = 3, sorts the two attributes and goes on at 3. Where no run starts,
  // j equals i and the index moves by one, or the loop would not end.
  for (size_t i = 0; i < e.size();) {
    size_t j = i;
    while (j < e.size() && e[j][0] == '@') ++j;
    std::sort(e.begin() + static_cast<long>(i), e.begin() + static_cast<long>(j));
    i = j == i ? i + 1 : j;
  }
  return e;
}

// The directory is declared before the path because members are initialised in that order and the
// path is built from it. The schema file is written in the constructor's body, so it exists before
// a test opens a library or a reader on it.
struct Fixture {
  qx::test::TempDir dir;
  std::string schema = dir / "corpus.bsg";
  Fixture() { qx::test::WriteFile(schema, SchemaBytes()); }
};

}  // namespace

TEST(CSXCSAXReader, TypedEventsInSchemaOrder) {
  qx::test::TempDir dir;
  // The attrs line lists b, a, f, while the documents below write a, f, b. The two orders differ
  // on purpose: the events can only match if the reader follows the schema.
  std::string schema = WriteSchema(dir, "s.bsg",
      "attr b b int optional\nattr a a text optional\nattr f f bool optional\n"
      "elem r r text 1 1\nelem e e text 0 -1\nelem d d double 0 1\nelem s s text 0 1\n"
      "seq q 1 1\nattrs r b a f\nchildren r q\nchildren q e d s\nattrs e a\nroot r\n");
  CSXCLib lib(W(schema).c_str());
  std::string sxc = Compress(lib, dir, "<r a=\"x\" f=\"0\" b=\"42\"><e a=\"1\"/><d>0.25</d><s>keep<skip/></s></r>");
  ASSERT_TRUE(sxc.empty());  // skip is no element of the schema
  // The second e and the s hold nothing, yet each may have text, so each is expected to give an
  // empty "t:T:". The second e also lacks the optional attribute a, and no event stands for it.
  sxc = Compress(lib, dir, "<r a=\"x\" f=\"0\" b=\"42\"><e a=\"1\">in</e><e/><d>0.25</d><s></s></r>");
  ASSERT_FALSE(sxc.empty()) << lib.GetError();
  struct Case { const char* name; const wchar_t* skip; std::vector<std::string> events; };
  // In the second case both e elements shrink to their start event: the attribute, the text "in"
  // and the end events all go. What follows them must be unchanged, which shows that the reader
  // still consumed the skipped values and kept its place.
  const Case kCases[] = {
      {"all events", nullptr,
       {"doc", "<r", "@b=I:42", "@a=T:x", "@f=B:false", "<e", "@a=T:1", "t:T:in", "/e", "<e",
        "t:T:", "/e", "<d", "t:D:0.25", "/d", "<s", "t:T:", "/s", "/r", "/doc"}},
      {"a refused element drops all it holds", L"e",
       {"doc", "<r", "@b=I:42", "@a=T:x", "@f=B:false", "<e", "<e", "<d", "t:D:0.25", "/d", "<s",
        "t:T:", "/s", "/r", "/doc"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CSXCSAXReader reader(W(schema).c_str());
    Recorder rec;
    rec.skip = c.skip;
    reader.SetContentHandler(&rec);
    EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(sxc.data()),
                           static_cast<unsigned>(sxc.size())), 0);
    EXPECT_EQ(rec.events, c.events);
  }
}

TEST(CSXCSAXReader, FailuresStopTheEvents) {
  Fixture f;
  CSXCLib lib(W(f.schema).c_str());
  std::string sxc = Compress(lib, f.dir, MakeDocument(7, 2000));
  ASSERT_FALSE(sxc.empty()) << lib.GetError();
  struct Thrown {
    const char* name;
    bool noMemory;
    long rc;
  };
  const Thrown kThrown[] = {
      {"a handler that throws: 1, no end of document", false, 1},
      {"memory running out in a handler: the out-of-memory code", true, DKR_OUTOFMEMORY},
  };
  for (const Thrown& c : kThrown) {
    SCOPED_TRACE(c.name);
    CSXCSAXReader reader(W(f.schema).c_str());
    Recorder rec;
    rec.throwAt = L"Para";
    rec.throwNoMemory = c.noMemory;
    reader.SetContentHandler(&rec);
    std::string path = f.dir / "d.sxc";
    qx::test::WriteFile(path, sxc);
    // The two ways of parsing report a throwing handler differently: 1 from a file path,
    // SXCR_MEM_PARSE from memory. Running out of memory gives DKR_OUTOFMEMORY in both.
    EXPECT_EQ(reader.Parse(W(path).c_str()), c.rc);
    // This has to stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_FALSE(rec.events.empty());
    EXPECT_NE(rec.events.back(), "/doc");
    // The same reader and handler are used again after a failed parse. Clearing the list makes the
    // last check speak for the second parse alone.
    rec.events.clear();
    EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(sxc.data()),
                           static_cast<unsigned>(sxc.size())),
              c.noMemory ? long{DKR_OUTOFMEMORY} : long{SXCR_MEM_PARSE});
    EXPECT_FALSE(rec.events.empty());
  }
  {
    SCOPED_TRACE("another schema's file: 1, no event at all");
    std::string other = WriteSchema(f.dir, "o.bsg", "elem r r text 1 1\nroot r\n");
    CSXCSAXReader reader(W(other).c_str());
    Recorder rec;
    reader.SetContentHandler(&rec);
    EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(sxc.data()),
                           static_cast<unsigned>(sxc.size())), SXCR_MEM_PARSE);
    // An empty list rules out "doc" too, so the mismatch has to be found before StartDocument is
    // sent.
    EXPECT_TRUE(rec.events.empty());
  }
  {
    SCOPED_TRACE("arguments");
    CSXCSAXReader reader(W(f.schema).c_str());
    EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(sxc.data()), 0), 5);
    // The cast picks the overload: a bare nullptr would fit the path and the stream alike.
    EXPECT_EQ(reader.Parse(static_cast<IEosStream*>(nullptr)), 5);
  }
  {
    SCOPED_TRACE("a digest no schema has loaded: no reader");
    unsigned char digest[16] = {1, 2, 3};
    // If the call returned a reader instead of throwing, the delete would free it and the test
    // would fail without a leak.
    EXPECT_THROW(delete SXCNewReaderFromChecksum(digest), std::runtime_error);
  }
}

TEST(CSXCSAXReader, DamagedFilesAreRefused) {
  Fixture f;
  CSXCLib lib(W(f.schema).c_str());
  const std::string good = Compress(lib, f.dir, MakeDocument(3, 1500));
  ASSERT_FALSE(good.empty()) << lib.GetError();
  CSXCSAXReader reader(W(f.schema).c_str());
  // The recorder lives only as long as one call, while the reader is shared by all of them. Each
  // call sets its own recorder before parsing, so this reader must not be run except through this
  // lambda.
  auto parse = [&](const std::string& bytes, std::vector<std::string>* events = nullptr) {
    Recorder rec;
    reader.SetContentHandler(&rec);
    long rc = reader.Parse(reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<unsigned>(bytes.size()));
    if (events) *events = rec.events;
    return rc;
  };
  std::vector<std::string> expected;
  ASSERT_EQ(parse(good, &expected), 0);
  // Every proper prefix from one byte up must fail, with whatever code. Zero bytes are left to the
  // argument checks, where the code is 5.
  for (size_t n = 1; n < good.size(); ++n) {
    SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
    ASSERT_NE(parse(good.substr(0, n)), 0);
  }
  // The seed is fixed and the standard defines this generator's output, so a failing flip comes
  // back on the next run.
  std::mt19937 rng(20261214);
  int refused = 0;
  for (int i = 0; i < 600; ++i) {
    std::string bad = good;
    size_t at = rng() % bad.size();
    // Exclusive or with a single set bit always changes the byte, so no round tests the undamaged
    // file by chance.
    bad[at] = static_cast<char>(bad[at] ^ (1 << (rng() % 8)));
    std::vector<std::string> events;
    long rc = parse(bad, &events);
    // Only what the reader ignores (magic, reserved byte, section offsets) may change
    // without a refusal, and then nothing read may differ.
    if (rc == 0) EXPECT_EQ(events, expected) << "flip at " << at;
    else ++refused;
  }
  // At most 99 of the 600 flips may pass as harmless, and those have already been held to the
  // unchanged events.
  EXPECT_GT(refused, 500);
  struct Case { const char* name; size_t at; const char* bytes; size_t n; };
  // The offsets follow the file's head: the version at 5, the schema digest from 9 to 24, the
  // section flags at 26 and the section table from 27. The count n is given apart because the
  // replacement bytes may be zeros, which would end a C string.
  const Case kCases[] = {
      {"version 2", 5, "\x02", 1},
      {"another digest", 9, "\x00\x00", 2},
      {"unknown section flag", 26, "\x13", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bad = good;
    bad.replace(c.at, c.n, c.bytes, c.n);
    EXPECT_EQ(parse(bad), SXCR_MEM_PARSE);
  }
  {
    SCOPED_TRACE("version 0 accepted, magic not compared");
    std::string other = good;
    other[5] = 0;
    other[0] = 'X';
    EXPECT_EQ(parse(other), 0);
  }
  {
    SCOPED_TRACE("damaged index: a group's stream length past part 1");
    Sections s = Split(good);
    std::string index = s.index;
    uint32_t L = LE32(index, 0);
    // The index starts with 8 bytes, the first four of them the count L, and L records of 8 bytes
    // follow. With L = 2 the first group's record starts at 24 and its compressed length at 28.
    size_t at = 8 + 8 * L + 4;  // the first group's compressed length
    // This is the high byte of a little-endian length, which becomes at least 0x7F000000, over two
    // billion. It stays positive even as a signed 32-bit number, so only a comparison with the
    // real size can catch it.
    index[at + 3] = 0x7F;
    uLongf cap = compressBound(static_cast<uLong>(index.size()));
    std::string z(cap, '\0');
    // The changed index is deflated anew, so it inflates without error and the refusal has to come
    // from the length inside it. On return cap holds the real size, to which the buffer is then
    // cut.
    compress(reinterpret_cast<Bytef*>(&z[0]), &cap, reinterpret_cast<const Bytef*>(index.data()),
             static_cast<uLong>(index.size()));
    z.resize(cap);
    size_t off2 = LE32(good, 27 + 8 + 8);
    std::string bad = good.substr(0, off2) + std::string("\0\x01", 2) + z;
    uint32_t len2 = static_cast<uint32_t>(2 + z.size());
    // The section's new length goes into the table at offset 47, low byte first; 300 would be
    // stored as 2C 01 00 00. With the old length the file could be refused for that alone.
    for (int i = 0; i < 4; ++i) bad[27 + 8 + 12 + static_cast<size_t>(i)] = static_cast<char>(len2 >> (8 * i));
    EXPECT_EQ(parse(bad), SXCR_MEM_PARSE);
  }
}

TEST(CSXCSAXReader, FewByteBombsStop) {
  qx::test::TempDir dir;
  class Counter : public CEosXMLSAXContentHandler {
   public:
    // Every element is accepted, so the handler never cuts the tree short and only the reader can
    // stop it.
    long StartElement(const wchar_t*) override { ++starts; return 0; }
    size_t starts = 0;
  };
  struct Case { const char* name; const char* schema; };
  // Schemas that fix structure costing no bytes: a 27-byte file with no section asks for
  // 2^1024 elements, or for a million.
  const Case kCases[] = {
      {"deep", "elem a a 7 2 2\nchildren a a\nroot a\n"},
      {"wide", "elem a a 7 1 1\nelem b b 7 50000000 50000000\nchildren a b\nroot a\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Minimum and maximum are equal in both schemas, so there is no count to store. In the first,
    // each a holds two more and every level doubles the one before; in the second, a single a asks
    // for 50000000 of b.
    std::string schema = WriteSchema(dir, "b.bsg", c.schema);
    CSXCSAXReader reader(W(schema).c_str());
    std::string file("??SXC\x01\0\0\0", 9);
    // The digest comes from the reader itself, so the file passes the schema check and the failure
    // must arise while events are being made.
    file += std::string(reinterpret_cast<const char*>(reader.GetSchemaChecksum()), 16);
    file += std::string("\0\0", 2);
    Counter counter;
    reader.SetContentHandler(&counter);
    EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(file.data()),
                           static_cast<unsigned>(file.size())), SXCR_MEM_PARSE);
    EXPECT_LE(counter.starts, CCompressCore::kMaxEventsBase + 1);
  }
}

TEST(CSXCSAXReader, SameEventsAsExpatOverCorpus) {
  Fixture f;
  CSXCLib lib(W(f.schema).c_str());
  int rounds = qx::test::PropertyRounds(40, 12);
  for (int seed = 1; seed <= rounds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The seed also sets the second argument, 500 for the first round and 200 more with each
    // further one, so later rounds cover longer documents.
    std::string xml = MakeDocument(static_cast<uint32_t>(seed), 300 + 200 * static_cast<size_t>(seed));
    std::string sxc = Compress(lib, f.dir, xml);
    ASSERT_FALSE(sxc.empty()) << lib.GetError();
    // Reader and recorders are new in each round, while the one CSXCLib compresses all the
    // documents, so state left over from an earlier document would show up here.
    CSXCSAXReader sxcReader(W(f.schema).c_str());
    Recorder a;
    a.typed = false;
    sxcReader.SetContentHandler(&a);
    ASSERT_EQ(sxcReader.Parse(reinterpret_cast<const unsigned char*>(sxc.data()),
                              static_cast<unsigned>(sxc.size())), 0);
    CExpatSAXReader expat;
    Recorder b;
    b.typed = false;
    expat.SetContentHandler(&b);
    ASSERT_EQ(expat.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                          static_cast<unsigned>(xml.size())), 0);
    ASSERT_EQ(Normal(a.events), Normal(b.events));
  }
}
