// The context over a real package made by the container: parts read through the reader their
// stored form needs, writing back, saving and reopening; document unit and id tables.
#include "engine/xml/parse/CXPLParserContext.h"

#include "engine/base/IEosStream.h"
#include "engine/storage/CEosZPRContainer.h"
#include "engine/xml/dom/CXMLDOMDocument.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parser/CXPLParserBindings.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

using qx::test::TempDir;

namespace {

// Each char becomes one wchar_t with no decoding, so the result is the same text for ASCII paths
// only.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A unit below 0.0001, negative ones included, is replaced by 0.1, while 0.0001 itself is kept.
// The point factor is 0.35277777777777775 divided by the unit kept, so a request for -2 ends with
// 0.1 and a factor of 3.5277777777777772.
TEST(CXPLParserContext, DocUnit) {
  struct Row {
    const char* name;
    double unit;
    double kept;
    double factor;
  };
  // EXPECT_EQ compares doubles exactly, so the expected factors must be the very values the
  // division yields. This is why the row for 0.0001 spells out the division instead of a rounded
  // decimal.
  const Row rows[] = {
      {"zero", 0, 0.1, 3.5277777777777772},
      {"too small", 0.00005, 0.1, 3.5277777777777772},
      {"negative", -2, 0.1, 3.5277777777777772},
      {"smallest kept", 0.0001, 0.0001, 0.35277777777777775 / 0.0001},
      {"a millimetre", 1, 1, 0.35277777777777775},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserContext context(L"/res");
    context.SetDocUnit(row.unit);
    EXPECT_EQ(context.DocUnit(), row.kept);
    EXPECT_EQ(context.PointFactor(), row.factor);
  }
  CXPLParserContext fresh(L"/res");
  // No unit was set here, so this pins the default: 10 points times 3.5277777777777772 is the
  // result for a unit of 0.1, the same as the fallback.
  EXPECT_EQ(fresh.FontSize2DocUnit(10), 35.27777777777777);
}

// Two numbering schemes, chosen by the version given first. At 0x100 graphic references get
// temporary negative numbers counted down from -1; at 0x101 they draw from the same rising counter
// as unit ids.
TEST(CXPLParserContext, Ids) {
  {
    CXPLParserContext context(L"");
    context.SetKTVFVersionSpec(0x100, 16);
    context.InitBase(10);
    EXPECT_EQ(context.AssignGraphicRefID(), -1);
    EXPECT_EQ(context.AssignGraphicRefID(), -2);
    EXPECT_EQ(context.AssignGraphicRefID(), -3);
    // The reset adds the three temporary numbers handed out to the base, 10 + 3 = 13, and starts
    // the negative count again at -1. Without that step later unit ids could fall in the range set
    // aside for those references.
    context.ResetTempGRefID();
    EXPECT_EQ(context.GetMaxUnitID(), 13);
    EXPECT_EQ(context.AssignGraphicRefID(), -1);
  }
  {
    CXPLParserContext context(L"");
    context.SetKTVFVersionSpec(0x101, 16);
    EXPECT_EQ(context.AssignGraphicRefID(), 0);  // no id base
    // Without InitBase both assigners answer 0 and the maximum stays 0, so a caller has to read 0
    // as "no id" and not as a usable number.
    EXPECT_EQ(context.AssignUnitID(), 0);
    EXPECT_EQ(context.GetMaxUnitID(), 0);
    context.InitBase(40);
    // The counter is shared: from base 40 the graphic reference takes 41 and the unit that follows
    // takes 42, so the two kinds can't collide.
    EXPECT_EQ(context.AssignGraphicRefID(), 41);
    EXPECT_EQ(context.AssignUnitID(), 42);
    // The maximum may also be set lower than ids already given out; the next id is simply one more
    // than the value set, here 8 after 42.
    context.SetMaxUnitID(7);
    EXPECT_EQ(context.AssignUnitID(), 8);
  }
}

TEST(CXPLParserContext, ChangedLocationsAndContainers) {
  CXPLParserContext context(L"");
  // The context's own address serves as a distinct non-null key and there is no CXPLObject behind
  // it. The test therefore holds only while registering and unregistering leave the pointer
  // undereferenced.
  CXPLObject* object = reinterpret_cast<CXPLObject*>(&context);
  context.RegisterChangedLoc(object);
  context.RegisterChangedLoc(object);
  // One call undoes both registrations, so callers need not balance the two calls for an object
  // that changed repeatedly.
  context.UnregisterChangedLoc(object);
  EXPECT_TRUE(context.ChangedLocs().empty());

  EXPECT_EQ(context.DestContainer(), nullptr);
  TempDir dir;
  std::wstring temp = W(dir.path());
  CEosZPRContainer source(temp.c_str(), temp.c_str(), 3, false, false);
  CEosZPRContainer dest(temp.c_str(), temp.c_str(), 3, false, false);
  context.SetSourceContainer(&source);
  // With no destination set, DestContainer answers the source, so an ordinary save writes back
  // where it read. A separate destination is what makes IsSaveAs true, and setting it to null
  // brings the fallback back.
  EXPECT_EQ(context.DestContainer(), &source);
  context.SetDestContainer(&dest);
  EXPECT_TRUE(context.IsSaveAs());
  EXPECT_EQ(context.DestContainer(), &dest);
  context.SetDestContainer(nullptr);
  EXPECT_FALSE(context.IsSaveAs());
  EXPECT_EQ(context.DestContainer(), &source);
}

// A part's schema: Note { Text 0..n } with the texts collected.
struct Note {
  // Note never allocates this, so it stays null until the binding adds a first text, and readers
  // must test it before use. Note owns the vector and frees it.
  std::vector<CUnicodeString>* texts = nullptr;
  ~Note() { delete texts; }
};

// The root has no factory because the handler is given the Note to fill. The reference taken in
// the constructor is dropped in the destructor, so one tree can serve several handlers in turn as
// long as it outlives them.
struct NoteTree {
  CXPLXMLElementParser* root;
  NoteTree() {
    root = new CXPLXMLElementParser(L"Note", XPL_OCCUR_ONCE);
    root->AddRef();
    root->AddChildElem(
        (new CXPLXMLElementParser(L"Text", XPL_OCCUR_ANY))->ParseTextAsVector(&Note::texts));
  }
  ~NoteTree() { CXPLXMLNodeParser::ReleaseRef(root); }
};

// Each test gets a fresh package on disk with a stored, a zlib-coded and a malformed part. Members
// are destroyed in reverse order, so the context goes before the container it borrows, and the
// container before the temporary directory.
class CXPLParserContextPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = W(dir_.path());
    file_ = W(dir_ / "doc.ktvf");
    container_.reset(new CEosZPRContainer(temp_.c_str(), temp_.c_str(), 3, false, false));
    ASSERT_EQ(container_->Create(file_.c_str(), 16, 0x102, 4, 0), 0);
    ASSERT_EQ(Insert(L"/stored.xml", "<Note><Text>a</Text><Text>b</Text></Note>", 0xFF), 0);
    ASSERT_EQ(Insert(L"/zlib.xml", "<Note><Text>z</Text></Note>", DK_DECORATION_ZLIB), 0);
    // The end tag of Note comes while Text is still open. Inserting succeeds because the container
    // takes the bytes as they are; the error shows only when the part is parsed.
    ASSERT_EQ(Insert(L"/bad.xml", "<Note><Text>z</Note>", 0xFF), 0);
    ASSERT_EQ(container_->Save(true, false), 0);
    context_.SetSourceContainer(container_.get());
    context_.Logger().SetEnabled(true);
  }

  // The step count depends on the code. DK_DECORATION_ZLIB passes two steps, the coding and the
  // end mark, while 0xFF stands alone and passes one, leaving the end mark in the array uncounted.
  long Insert(const wchar_t* path, const std::string& xml, unsigned code) {
    __DKDECORATIONINFO steps[2];
    steps[0].code = code;
    steps[1].code = DK_DECORATION_END;
    return container_->InsertFile(path, reinterpret_cast<const unsigned char*>(xml.data()),
                                  static_cast<long long>(xml.size()), steps,
                                  code == 0xFF ? 1 : 2, false);
  }

  // Every call builds its own handler, since a handler carries the state of one parse, and passes
  // it as both content and error handler. The tree and the context's logger are shared between
  // calls.
  long Parse(const wchar_t* location, Note& note) {
    CXPLParserSAXHandler handler(tree_.root, &note, &context_.Logger());
    return context_.ParseXMLFile(location, &handler, &handler);
  }

  TempDir dir_;
  std::wstring temp_, file_;
  std::unique_ptr<CEosZPRContainer> container_;
  CXPLParserContext context_{L"/res"};
  NoteTree tree_;
};

TEST_F(CXPLParserContextPackage, PartsParseThroughTheirReader) {
  struct Row {
    const char* name;
    const wchar_t* location;
    long result;
    size_t texts;
    unsigned logged;
  };
  const Row rows[] = {
      {"stored", L"/stored.xml", 0, 2, 0},
      {"zlib-coded", L"/zlib.xml", 0, 1, 0},
      {"not well formed", L"/bad.xml", XPLR_CTX_PARSE, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Note note;
    // The logger belongs to the context and keeps its entries from row to row, so the check has to
    // use the difference from this count.
    unsigned before = context_.Logger().GetLogCount();
    EXPECT_EQ(Parse(row.location, note), row.result);
    // The malformed part yields no text although "z" was read before the error: its Text element
    // never reached an end tag, and a text joins the vector only when its element closes.
    EXPECT_EQ(note.texts ? note.texts->size() : 0u, row.texts);
    EXPECT_EQ(context_.Logger().GetLogCount() - before, row.logged);
  }
  Note note;
  EXPECT_NE(Parse(L"/missing.xml", note), 0);
}

// Without a container, parsing returns 8 and logs nothing although the logger is on. ReplaceFile
// gets valid arguments here, so its 1 is due to the absent container alone.
TEST_F(CXPLParserContextPackage, NoSourceContainer) {
  CXPLParserContext bare(L"");
  bare.Logger().SetEnabled(true);
  Note note;
  CXPLParserSAXHandler handler(tree_.root, &note, &bare.Logger());
  EXPECT_EQ(bare.ParseXMLFile(L"/stored.xml", &handler, &handler), 8);
  EXPECT_EQ(bare.Logger().GetLogCount(), 0u);
  const unsigned char data[] = "x";
  EXPECT_EQ(bare.ReplaceFile(L"/stored.xml", data, 1, 2), 1);
}

TEST_F(CXPLParserContextPackage, ReplaceSaveReopen) {
  const std::string xml = "<Note><Text>new</Text></Note>";
  const auto* data = reinterpret_cast<const unsigned char*>(xml.data());
  struct Row {
    const char* name;
    const wchar_t* location;
    const unsigned char* data;
    long long length;
  };
  // Each row spoils one argument of an otherwise valid call, so the result 1 can be laid to that
  // argument. The null row has a positive length, which means the pointer must be checked before
  // anything is read through it.
  const Row refused[] = {
      {"zero length", L"/stored.xml", data, 0},
      {"negative length", L"/stored.xml", data, -1},
      {"empty location", L"", data, 5},
      {"no data", L"/stored.xml", nullptr, 5},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(context_.ReplaceFile(row.location, row.data, row.length, DK_DECORATION_ZLIB), 1);
  }
  {
    Note note;
    ASSERT_EQ(Parse(L"/stored.xml", note), 0);
    EXPECT_EQ(note.texts->size(), 2u);  // nothing was written by the refused calls
  }
  // The new content also changes the part's coding from stored to zlib, so the reads below must go
  // by the coding now recorded for the part.
  ASSERT_EQ(context_.ReplaceFile(L"/stored.xml", data, static_cast<long long>(xml.size()),
                                 DK_DECORATION_ZLIB),
            0);
  ASSERT_EQ(container_->Save(true, false), 0);
  // Loading the saved file into the same container makes the parse below read what reached the
  // disk. The context still points at this container and needs no new call.
  ASSERT_EQ(container_->Load(file_.c_str(), false), 0);
  Note note;
  ASSERT_EQ(Parse(L"/stored.xml", note), 0);
  ASSERT_NE(note.texts, nullptr);
  // One text instead of the earlier two shows that the old content was replaced and not added to.
  ASSERT_EQ(note.texts->size(), 1u);
  EXPECT_EQ((*note.texts)[0].Compare(L"new"), 0);

  unsigned char* buffer = nullptr;
  long long length = 0;
  // Both routes must return the decoded XML, not the zlib bytes. On success the caller owns the
  // buffer and frees it with delete[].
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "through a stream");
    ASSERT_EQ(context_.ExtractFileToMemory(L"/stored.xml", buffer, length, direct), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)), xml);
    delete[] buffer;
    // After the delete the variables still hold the old address and a length of 29. The null and 0
    // checked next therefore prove that a failed call clears both outputs, so a caller can't free
    // the buffer twice.
    EXPECT_NE(context_.ExtractFileToMemory(L"/missing.xml", buffer, length, direct), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
  }
}

TEST_F(CXPLParserContextPackage, VersionSpecGivesTheSharedTrees) {
  // The trees for 0x103 are the same objects as those for 0x102, compared by pointer, yet the
  // context goes on reporting the version it was given.
  context_.SetKTVFVersionSpec(0x103, 16);
  EXPECT_EQ(context_.ParserTrees(), CXPLParserTreesMgr::GetParserTrees(0x102, 16));
  EXPECT_EQ(context_.Version(), 0x103u);
}

}  // namespace

TEST_F(CXPLParserContextPackage, DocumentWrittenBack) {
  EXPECT_EQ(context_.ReplaceFile(L"/stored.xml", static_cast<const CXMLDOMDocument*>(nullptr),
                                 DK_DECORATION_ZLIB),
            1);
  const std::string xml = "<Note><Text>dom</Text></Note>";
  std::unique_ptr<CXMLDOMDocument> doc(CEosXMLParser::OpenXMLForDocument(
      reinterpret_cast<const unsigned char*>(xml.data()), static_cast<long>(xml.size())));
  ASSERT_NE(doc, nullptr);
  // The document is only lent; the unique_ptr still frees it. The part is then parsed with no Save
  // between, so the container must serve replaced content before it is written to disk.
  ASSERT_EQ(context_.ReplaceFile(L"/stored.xml", doc.get(), DK_DECORATION_ZLIB), 0);
  Note note;
  ASSERT_EQ(Parse(L"/stored.xml", note), 0);
  ASSERT_NE(note.texts, nullptr);
  ASSERT_EQ(note.texts->size(), 1u);
  EXPECT_EQ((*note.texts)[0].Compare(L"dom"), 0);
}

// ---- Binary parts. The stand-in codec stores the XML text as it is, so the container reports
// the binary coding left in place and the context must pick the registered binary reader.

struct SXCCalls {
  // One counter per way of making a binary reader. They are global because the makers are plain
  // function pointers, made from lambdas without captures, and have nowhere else to keep state.
  int fromChecksum = 0, fromStream = 0, fromPath = 0;
  bool pathThrows = false;
} g_sxc;

// Clearing the caller's pointer hands the stream over, so that one side alone owns it and it isn't
// deleted twice.
IEosStream* IdentitySXC(IEosStream*& inner, const wchar_t*, const wchar_t*) {
  IEosStream* s = inner;
  inner = nullptr;
  return s;
}

const unsigned char kChecksum[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The entries are positional: a reader from a checksum, from a schema stream, from a schema path,
// and last the checksum of a given reader. A maker reports that it has no reader by returning
// null.
const XPLSXCReaderMakers kMakers = {
    [](const unsigned char* checksum) -> IEosXMLSAXReader* {
      ++g_sxc.fromChecksum;
      if (std::memcmp(checksum, kChecksum, 16) != 0) return nullptr;
      return new CExpatSAXReader();
    },
    [](IEosStream* schema) -> IEosXMLSAXReader* {
      ++g_sxc.fromStream;
      return schema && schema->IsOpen() ? new CExpatSAXReader() : nullptr;
    },
    [](const wchar_t*) -> IEosXMLSAXReader* {
      ++g_sxc.fromPath;
      // A schema file that can't be opened shows up as an exception. The context has to catch it
      // and turn it into a result code, as the first block of the test below expects.
      if (g_sxc.pathThrows) throw std::runtime_error("schema file cannot be opened");
      return new CExpatSAXReader();
    },
    [](IEosXMLSAXReader*) -> const unsigned char* { return kChecksum; },
};

TEST_F(CXPLParserContextPackage, BinaryPartsGoToTheBinaryReader) {
  IEosStream::RegisterSXCStreamMaker(&IdentitySXC);
  CXPLParserContext::SetSXCReaderMakers(&kMakers);
  std::wstring schema = W(dir_ / "schema.bsg");
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "schema.bsg", "schema"));
  ASSERT_EQ(container_->SetFinalDefaultSchemaPath(schema.c_str()), 0);
  ASSERT_EQ(Insert(L"/one.xml", "<Note><Text>1</Text></Note>", DK_DECORATION_SXC), 0);
  ASSERT_EQ(Insert(L"/two.xml", "<Note><Text>2</Text><Text>3</Text></Note>", DK_DECORATION_SXC),
            0);
  // Counters are cleared after the inserts, so they cover the parses alone. The path maker goes on
  // throwing for the whole test, which makes any later success proof that it wasn't used.
  g_sxc = SXCCalls();
  g_sxc.pathThrows = true;
  {
    SCOPED_TRACE("no schema in the package, the schema file cannot be loaded");
    Note note;
    EXPECT_EQ(Parse(L"/one.xml", note), XPLR_CTX_SXCSCHEMA);
    // A failed load leaves no checksum behind, so the next parse looks for a schema afresh.
    EXPECT_EQ(context_.SchemaChecksum(), nullptr);
  }
  ASSERT_EQ(Insert(L"/__ECSEnv/01/Schema.bsg", "schema", 0xFF), 0);
  {
    SCOPED_TRACE("the package's schema, then reuse by checksum");
    Note one, two, plain;
    ASSERT_EQ(Parse(L"/one.xml", one), 0);
    ASSERT_EQ(Parse(L"/two.xml", two), 0);
    ASSERT_EQ(Parse(L"/stored.xml", plain), 0);  // a plain part still goes to expat
    EXPECT_EQ(one.texts->size(), 1u);
    EXPECT_EQ(two.texts->size(), 2u);
    EXPECT_EQ(plain.texts->size(), 2u);
    // The first binary part makes its reader from the schema part in the package, and that
    // reader's checksum is remembered. The second part then asks by checksum, and the plain part
    // touches neither maker, which leaves both counts at 1.
    EXPECT_EQ(g_sxc.fromStream, 1);
    EXPECT_EQ(g_sxc.fromChecksum, 1);
    ASSERT_NE(context_.SchemaChecksum(), nullptr);
  }
  // Makers and the stream maker are registered for the whole process, so both are taken back here
  // and at the end, or later tests would see them. Parsing a binary part with no makers gives 3,
  // even with a checksum remembered.
  CXPLParserContext::SetSXCReaderMakers(nullptr);
  {
    SCOPED_TRACE("no binary reader in the build");
    Note note;
    EXPECT_EQ(Parse(L"/one.xml", note), 3);
  }
  IEosStream::RegisterSXCStreamMaker(nullptr);
}

namespace {

// Counts the texts of a part's <Text> elements and checks each is the next number; at the
// element numbered `at` it runs `pause` (which may read the same part meanwhile).
class CountingHandler : public CEosXMLSAXContentHandler, public CEosXMLSAXErrorHandler {
 public:
  // Element numbers start at 1, so passing 0 for the position means the pause never runs.
  CountingHandler(int at, std::function<void()> pause) : at_(at), pause_(std::move(pause)) {}
  long StartElement(const wchar_t* name) override {
    inText_ = std::wcscmp(name, L"Text") == 0;
    // The order of the conditions matters: the counter moves only for Text elements, and the
    // callback is tested for being empty before it is called.
    if (inText_ && ++elements_ == at_ && pause_) pause_();
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    // Text is appended and compared only at the end tag, because expat may deliver one run of
    // characters in several pieces. The type is checked before the text pointer is used.
    if (inText_ && value.type == __DK_VARIANT::TEXT && value.pText) text_ += value.pText;
    return 0;
  }
  long EndElement(const wchar_t* name) override {
    if (std::wcscmp(name, L"Text") == 0) {
      // The number expected moves on only after a match, and one mismatch marks the whole read
      // wrong for good. Texts "0" then "2" would leave 1 expected and InOrder at -1.
      if (text_ == std::to_wstring(next_)) ++next_;
      else wrong_ = true;
      text_.clear();
    }
    inText_ = false;
    return 0;
  }
  int InOrder() const { return wrong_ ? -1 : next_; }

 private:
  int at_;
  std::function<void()> pause_;
  int elements_ = 0;
  int next_ = 0;
  bool inText_ = false;
  bool wrong_ = false;
  std::wstring text_;
};

}  // namespace

// A part read while another read of it is under way (a verification reading the structure part
// that the structure thread is part-way through): each read has its own stream and reads every
// element, in order, whether the second read runs inside the first one's callback or on
// another thread at the same time.
TEST_F(CXPLParserContextPackage, ReadersOfOnePartEachReadItWhole) {
  // Pausing at element 20 leaves 9,980 texts to be read afterwards, so a stream position shared
  // between two reads would show as a gap or a repeat.
  constexpr int kTexts = 10000;
  std::string xml = "<Note>";
  for (int i = 0; i < kTexts; ++i) xml += "<Text>" + std::to_string(i) + "</Text>";
  xml += "</Note>";
  ASSERT_EQ(Insert(L"/long.xml", xml, 0xFF), 0);
  ASSERT_EQ(Insert(L"/longz.xml", xml, DK_DECORATION_ZLIB), 0);
  ASSERT_EQ(container_->Save(true, false), 0);
  for (const wchar_t* part : {L"/long.xml", L"/longz.xml"}) {
    SCOPED_TRACE(std::string(part, part + std::wcslen(part)));
    {
      SCOPED_TRACE("the second read inside the first one's callback");
      CountingHandler inner(0, nullptr);
      // Starting at -1 makes the later check for 0 also prove that the callback ran.
      long innerRc = -1;
      CountingHandler outer(20, [&] { innerRc = context_.ParseXMLFile(part, &inner, &inner); });
      EXPECT_EQ(0, context_.ParseXMLFile(part, &outer, &outer));
      EXPECT_EQ(0, innerRc);
      EXPECT_EQ(kTexts, inner.InOrder());
      EXPECT_EQ(kTexts, outer.InOrder());
    }
    {
      SCOPED_TRACE("two threads reading at once");
      std::mutex m;
      std::condition_variable cv;
      bool secondStarted = false;
      CountingHandler first(20, [&] {
        std::unique_lock<std::mutex> hold(m);
        // The first reader stays at its 20th text until the second has reached its own, so the two
        // reads really overlap. The predicate covers a notification sent before the wait began as
        // well as a spurious wake-up.
        cv.wait(hold, [&] { return secondStarted; });
      });
      CountingHandler second(20, [&] {
        std::lock_guard<std::mutex> hold(m);
        secondStarted = true;
        cv.notify_all();
      });
      long firstRc = -1, secondRc = -1;
      std::thread a([&] { firstRc = context_.ParseXMLFile(part, &first, &first); });
      std::thread b([&] { secondRc = context_.ParseXMLFile(part, &second, &second); });
      // Each result is written by one thread and read only after the joins, so the results and
      // counters need no lock.
      a.join();
      b.join();
      EXPECT_EQ(0, firstRc);
      EXPECT_EQ(0, secondRc);
      EXPECT_EQ(kTexts, first.InOrder());
      EXPECT_EQ(kTexts, second.InOrder());
    }
  }
}
