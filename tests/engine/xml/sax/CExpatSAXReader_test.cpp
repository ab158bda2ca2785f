// The expat reader: event order, skipped subtrees, joined text runs, chunking, malformed and
// empty input, characters beyond the BMP, and handlers that throw; a long part read ahead on
// a second processor delivers what a read on one does.
#include "engine/xml/sax/CExpatSAXReader.h"

#include "engine/base/CEosMemoryStream.h"
#include "tests/support/heapmeter.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The sanitizers own operator new; elsewhere this binary's answers the `k`th request made
// while armed, on any thread, with bad_alloc, so a test can fail each allocation of a piece
// of work in turn.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_SAX_FAILNEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_SAX_FAILNEW 0
#endif
#endif
#ifndef QX_SAX_FAILNEW
#define QX_SAX_FAILNEW 1
#endif

namespace {
std::atomic<long> g_newFailAt{0};  // 0: disarmed
std::atomic<long> g_newCount{0};
}  // namespace

#if QX_SAX_FAILNEW
void* operator new(std::size_t size) {
  if (g_newFailAt.load(std::memory_order_relaxed) > 0 &&
      g_newCount.fetch_add(1, std::memory_order_relaxed) + 1 ==
          g_newFailAt.load(std::memory_order_relaxed))
    throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

// Records every event as one line; refuses the elements named in skip and throws at throwAt.
class Recorder : public CEosXMLSAXContentHandler {
 public:
  std::vector<std::wstring> events;
  std::wstring skip;
  std::wstring throwAt;

  long StartDocument() override { events.push_back(L"doc"); return 0; }
  long EndDocument() override { events.push_back(L"/doc"); return 0; }
  long StartElement(const wchar_t* name) override {
    events.push_back(std::wstring(L"<") + name);
    if (throwAt == name) throw std::runtime_error("broken structure");
    return skip == name ? 1 : 0;
  }
  long EndElement(const wchar_t* name) override {
    events.push_back(std::wstring(L"</") + name);
    return 0;
  }
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override {
    EXPECT_EQ(value.type, __DK_VARIANT::TEXT);
    events.push_back(std::wstring(L"@") + name + L"=" + value.pText);
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    EXPECT_EQ(value.type, __DK_VARIANT::TEXT);
    events.push_back(std::wstring(L"#") + value.pText);
    return 0;
  }
};

std::wstring Join(const std::vector<std::wstring>& v) {
  std::wstring out;
  for (const std::wstring& s : v) out += s + L"|";
  return out;
}

long ParseBytes(const std::string& xml, Recorder& rec) {
  CExpatSAXReader reader;
  reader.SetContentHandler(&rec);
  return reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                      static_cast<unsigned>(xml.size()));
}

TEST(CExpatSAXReader, EventTables) {
  struct Case {
    const char* name;
    std::string xml;
    const wchar_t* skip;
    long expect;
    const wchar_t* events;
  };
  const Case kCases[] = {
      {"skipped subtree", "<a><b x='1'><c/>t</b><d/></a>", L"b", 0,
       L"doc|<a|<b|<d|</d|</a|/doc|"},
      {"nested skip keeps depth", "<a><b><b><c/></b></b><d/></a>", L"b", 0,
       L"doc|<a|<b|<d|</d|</a|/doc|"},
      {"mixed content", "<p>one<br/>two</p>", L"", 0,
       L"doc|<p|#one|<br|</br|#two|</p|/doc|"},
      {"entity and CDATA joined", "<p>a&amp;b<![CDATA[c]]>d</p>", L"", 0,
       L"doc|<p|#a&bcd|</p|/doc|"},
      {"attributes in order, normalised", "<r b='2' a=' x&#10;y '/>", L"", 0,
       L"doc|<r|@b=2|@a= x\ny |</r|/doc|"},
      {"white space between elements", "<r>\n  <e/>\n</r>", L"", 0,
       L"doc|<r|#\n  |<e|</e|#\n|</r|/doc|"},
      {"comments, PIs and declaration give nothing",
       "<?xml version='1.0'?><!-- c --><r><?pi x?></r>", L"", 0, L"doc|<r|</r|/doc|"},
      {"malformed after events", "<r><e>x</r>", L"", XMLR_SAX_MEMPARSE,
       L"doc|<r|<e|/doc|"},  // the run before the error never closed
      {"U+20000 in value and text", "<r v='\xF0\xA0\x80\x80'>\xF0\xA0\x80\x80z</r>", L"", 0,
       L"doc|<r|@v=\U00020000|#\U00020000z|</r|/doc|"},
      {"prefixed names and xmlns as written", "<p:r xmlns:p='u' p:a='1'/>", L"", 0,
       L"doc|<p:r|@xmlns:p=u|@p:a=1|</p:r|/doc|"},
      {"external entity not loaded",
       "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><r>&e;</r>", L"", 0,
       L"doc|<r|</r|/doc|"},
      {"UTF-16 with its mark", std::string("\xFF\xFE<\0r\0/\0>\0", 10), L"", 0,
       L"doc|<r|</r|/doc|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    rec.skip = c.skip;
    EXPECT_EQ(ParseBytes(c.xml, rec), c.expect);
    EXPECT_EQ(Join(rec.events), c.events);
  }
}

std::string Amplifying() {
  std::string xml = "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>";
  const char* prev = "a";
  const char* names[] = {"b", "c", "d", "e", "f", "g", "h", "i"};
  for (const char* n : names) {
    xml += std::string("<!ENTITY ") + n + " '";
    for (int i = 0; i < 10; ++i) xml += std::string("&") + prev + ";";
    xml += "'>";
    prev = n;
  }
  xml += "]><r>&i;</r>";
  return xml;
}

TEST(CExpatSAXReader, EntityAmplificationIsRefused) {
  Recorder rec;
  EXPECT_EQ(ParseBytes(Amplifying(), rec), XMLR_SAX_MEMPARSE);
}

// Readers on a thread take over the parser of the one before: whatever that one met, the next
// reads its document whole, with the same protections, and a reader inside a handler has a
// parser of its own.
TEST(CExpatSAXReader, ReadersAfterFailedOnesReadWhole) {
  class Nesting : public Recorder {
   public:
    long StartElement(const wchar_t* name) override {
      if (std::wstring(name) == L"inner") {
        Recorder inner;
        EXPECT_EQ(ParseBytes("<n a='1'>x</n>", inner), 0);
        events.push_back(L"[" + Join(inner.events) + L"]");
      }
      return Recorder::StartElement(name);
    }
  };
  const std::wstring whole = L"doc|<a|@k=v|#t|<b|</b|</a|/doc|";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Recorder thrown;
    thrown.throwAt = L"b";
    EXPECT_EQ(ParseBytes("<a><b/><c/></a>", thrown), XMLR_SAX_MEMPARSE);
    Recorder after;
    EXPECT_EQ(ParseBytes("<a k='v'>t<b/></a>", after), 0);
    EXPECT_EQ(Join(after.events), whole);
    Recorder broken;
    EXPECT_EQ(ParseBytes("<a><b></a>", broken), XMLR_SAX_MEMPARSE);
    Recorder amplified;
    EXPECT_EQ(ParseBytes(Amplifying(), amplified), XMLR_SAX_MEMPARSE);
    { CExpatSAXReader unused; }
    Nesting nesting;
    EXPECT_EQ(ParseBytes("<a><inner/></a>", nesting), 0);
    EXPECT_EQ(Join(nesting.events), L"doc|<a|[doc|<n|@a=1|#x|</n|/doc|]|<inner|</inner|</a|/doc|");
    Recorder last;
    EXPECT_EQ(ParseBytes("<a k='v'>t<b/></a>", last), 0);
    EXPECT_EQ(Join(last.events), whole);
  }
}

TEST(CExpatSAXReader, StreamOfExactlyOneChunkIsReadInTwoSteps) {
  // Counts the reads the stream serves, so the final empty chunk is seen.
  class CountingStream : public CEosMemoryStream {
   public:
    using CEosMemoryStream::CEosMemoryStream;
    int reads = 0;
    long GetData(unsigned char* buffer, long long size, long long& read) override {
      ++reads;
      return CEosMemoryStream::GetData(buffer, size, read);
    }
  };
  std::string xml = "<r>";
  xml += std::string(CExpatSAXReader::kChunkSize - 7, 'x');
  xml += "</r>";
  ASSERT_EQ(xml.size(), static_cast<size_t>(CExpatSAXReader::kChunkSize));
  CountingStream stream(reinterpret_cast<unsigned char*>(&xml[0]), xml.size(), xml.size());
  ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
  Recorder rec;
  CExpatSAXReader reader;
  reader.SetContentHandler(&rec);
  EXPECT_EQ(reader.Parse(static_cast<IEosStream*>(&stream)), 0);
  EXPECT_EQ(stream.reads, 2);
  ASSERT_EQ(rec.events.size(), 5u);
  EXPECT_EQ(rec.events[2].size(), 1u + CExpatSAXReader::kChunkSize - 7);  // one joined run
}

TEST(CExpatSAXReader, EmptyStreamGivesBothDocumentEventsAndFails) {
  unsigned char byte = 0;
  CEosMemoryStream stream(&byte, 1, 0);
  ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
  Recorder rec;
  CExpatSAXReader reader;
  reader.SetContentHandler(&rec);
  EXPECT_EQ(reader.Parse(static_cast<IEosStream*>(&stream)), DKR_FAILED);
  EXPECT_EQ(Join(rec.events), L"doc|/doc|");
}

TEST(CExpatSAXReader, BadArguments) {
  CExpatSAXReader reader;
  Recorder rec;
  reader.SetContentHandler(&rec);
  unsigned char byte = '<';
  EXPECT_EQ(reader.Parse(static_cast<IEosStream*>(nullptr)), DKR_INVALIDARG);
  EXPECT_EQ(reader.Parse(static_cast<const unsigned char*>(nullptr), 4), DKR_INVALIDARG);
  EXPECT_EQ(reader.Parse(&byte, 0), DKR_INVALIDARG);
  EXPECT_EQ(reader.Parse(static_cast<CSXCLibStream*>(nullptr)), DKR_NOTSUPPORTED);
  EXPECT_TRUE(rec.events.empty());
}

TEST(CExpatSAXReader, NoHandlerStillParses) {
  CExpatSAXReader reader;
  const std::string xml = "<r><e a='1'>t</e></r>";
  EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()), 0);
}

TEST(CExpatSAXReader, ThrowingHandlerEndsTheParse) {
  Recorder rec;
  rec.throwAt = L"b";
  EXPECT_EQ(ParseBytes("<a><b/><c/></a>", rec), XMLR_SAX_MEMPARSE);
  EXPECT_EQ(Join(rec.events), L"doc|<a|<b|");
}

TEST(CExpatSAXReader, WideTextIsReadAsUTF8) {
  struct Case {
    const char* name;
    const wchar_t* text;
    long expect;
    const wchar_t* events;
  };
  const Case kCases[] = {
      {"CJK and beyond the BMP", L"<r v='\u4E2D'>\U00020000</r>", 0,
       L"doc|<r|@v=\u4E2D|#\U00020000|</r|/doc|"},
      {"malformed", L"<r>", 1, L"doc|<r|/doc|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    CExpatSAXReader reader;
    reader.SetContentHandler(&rec);
    EXPECT_EQ(reader.Parse(c.text), c.expect);
    EXPECT_EQ(Join(rec.events), c.events);
  }
}

// A long document whose features fall on chunk borders: attributes, text runs and
// multi-byte characters cut by a border, a refused subtree spanning chunks, entities, CDATA.
std::string LongDocument(size_t size) {
  std::string xml = "<?xml version='1.0'?><book>";
  for (unsigned n = 0; xml.size() < size; ++n) {
    char head[96];
    std::snprintf(head, sizeof head, "<p id='%u' k='a&amp;b \xE4\xB8\xAD'>", n);
    xml += head;
    xml += std::string(n % 97 * 13, 'x') + "\xF0\xA0\x80\x80&lt;<![CDATA[c]]>";
    if (n % 50 == 7) {
      xml += "<skip>";
      xml += std::string(70000, 's');
      xml += "<in a='1'/></skip>";
    }
    xml += "<b/>tail</p>\n";
  }
  return xml + "</book>";
}

// Serves a document from memory, noting the threads that read it; refuses the read after
// `failAfter` reads with code 77.
class NotingStream : public CEosMemoryStream {
 public:
  explicit NotingStream(std::string& xml, int failAfter = -1)
      : CEosMemoryStream(reinterpret_cast<unsigned char*>(&xml[0]), xml.size(), xml.size()),
        failAfter_(failAfter) {}
  long GetData(unsigned char* buffer, long long size, long long& read) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      readers_.insert(std::this_thread::get_id());
      if (failAfter_ >= 0 && reads_++ >= failAfter_) return 77;
    }
    return CEosMemoryStream::GetData(buffer, size, read);
  }
  bool ReadElsewhere() {
    std::lock_guard<std::mutex> lock(mu_);
    return readers_.size() > 1 || !readers_.count(std::this_thread::get_id());
  }

 private:
  std::mutex mu_;
  std::set<std::thread::id> readers_;
  int failAfter_;
  int reads_ = 0;
};

// Pins the calling thread to one processor for its life, as a one-core machine runs.
class OneProcessor {
 public:
  OneProcessor() {
    ok_ = sched_getaffinity(0, sizeof old_, &old_) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &old_)) {
        CPU_SET(c, &one);
        break;
      }
    }
    ok_ = ok_ && sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneProcessor() { sched_setaffinity(0, sizeof old_, &old_); }
  bool ok() const { return ok_; }

 private:
  cpu_set_t old_;
  bool ok_ = false;
};

bool TwoProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2;
}

// A parse on one processor when `one`, else on as many as the test has.
long ParseOn(bool one, CExpatSAXReader& reader, IEosStream* stream) {
  if (!one) return reader.Parse(stream);
  OneProcessor pin;
  EXPECT_TRUE(pin.ok());
  return reader.Parse(stream);
}

// Refuses, throws or pauses as its case asks; `pauseEvery` makes the reader fall behind, so
// the thread reading ahead has to wait for room.
class Slow : public Recorder {
 public:
  int pauseEvery = 0;
  long StartElement(const wchar_t* name) override {
    if (pauseEvery && events.size() % pauseEvery == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    return Recorder::StartElement(name);
  }
};

TEST(CExpatSAXReader, LongPartReadsAheadAsOneProcessorReadsIt) {
  if (!TwoProcessors()) GTEST_SKIP() << "one processor: nothing is read ahead";
  const std::string whole = LongDocument(900000);
  struct Case {
    const char* name;
    std::string xml;
    int failAfter;
    const wchar_t* skip;
    const wchar_t* throwAt;
    int pauseEvery;
  };
  std::string broken = whole.substr(0, 400000) + "</nope>" + whole.substr(400000);
  std::string amplified = Amplifying();  // its expansion only after many chunks
  amplified.insert(amplified.size() - 7, std::string(300000, ' ') + "<e/>");
  const Case kCases[] = {
      {"whole", whole, -1, L"", L"", 0},
      {"a refused element spans chunks", whole, -1, L"skip", L"", 0},
      {"refused from the root", whole, -1, L"book", L"", 0},
      {"malformed in the seventh chunk", broken, -1, L"", L"", 0},
      {"the stream fails at its fifth read", whole, 4, L"", L"", 0},
      {"the stream fails at its second read", whole, 1, L"", L"", 0},
      {"a handler throws far into the part", whole, -1, L"", L"in", 0},
      {"a slow handler", whole, -1, L"", L"", 40},
      {"cut short", whole.substr(0, 300001), -1, L"", L"", 0},
      {"exactly two chunks", whole.substr(0, 2 * CExpatSAXReader::kChunkSize), -1, L"", L"", 0},
      {"entity amplification after many chunks", amplified, -1, L"", L"", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto parse = [&c](bool one, long& rc, bool& elsewhere) {
      std::string xml = c.xml;
      NotingStream stream(xml, c.failAfter);
      EXPECT_EQ(stream.Open(DK_OPENMODE_READ), 0);
      Slow rec;
      rec.skip = c.skip;
      rec.throwAt = c.throwAt;
      rec.pauseEvery = c.pauseEvery;
      CExpatSAXReader reader;
      reader.SetContentHandler(&rec);
      rc = ParseOn(one, reader, &stream);
      elsewhere = stream.ReadElsewhere();
      return rec.events;
    };
    long oneRc = 0, twoRc = 0;
    bool oneElsewhere = true, twoElsewhere = false;
    const std::vector<std::wstring> one = parse(true, oneRc, oneElsewhere);
    const std::vector<std::wstring> two = parse(false, twoRc, twoElsewhere);
    EXPECT_FALSE(oneElsewhere);
    EXPECT_TRUE(twoElsewhere);
    EXPECT_EQ(twoRc, oneRc);
    EXPECT_GT(one.size(), 2u);
    EXPECT_TRUE(one == two) << one.size() << " events against " << two.size();
  }
}

// A reader that stops early leaves nothing running and its thread's next reader reads whole.
TEST(CExpatSAXReader, ReaderAfterAnAbandonedReadAheadReadsWhole) {
  const std::string xml = LongDocument(400000);
  for (int round = 0; round < 20; ++round) {
    Recorder thrown;
    thrown.throwAt = L"b";
    std::string copy = xml;
    NotingStream stream(copy);
    ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
    CExpatSAXReader reader;
    reader.SetContentHandler(&thrown);
    EXPECT_EQ(reader.Parse(static_cast<IEosStream*>(&stream)), DKR_FAILED);
    Recorder after;
    EXPECT_EQ(ParseBytes("<a k='v'>t<b/></a>", after), 0);
    EXPECT_EQ(Join(after.events), L"doc|<a|@k=v|#t|<b|</b|</a|/doc|");
  }
}

// Counts what it is handed and keeps none of it.
class Counter : public CEosXMLSAXContentHandler {
 public:
  long long starts = 0, attributes = 0, attributeChars = 0, texts = 0, ends = 0;
  long StartElement(const wchar_t*) override { ++starts; return 0; }
  long AttributeNode(const wchar_t*, __DK_VARIANT value) override {
    ++attributes;
    attributeChars += static_cast<long long>(std::wcslen(value.pText));
    return 0;
  }
  long TextNode(__DK_VARIANT) override { ++texts; return 0; }
  long EndElement(const wchar_t*) override { ++ends; return 0; }
};

// Every empty element takes 64 defaulted attributes from the internal subset: each chunk of
// the body expands into about a thousand times its size in events. A read on one thread hands
// each element over and forgets it; a read ahead must not keep a chunk's expansion whole.
TEST(CExpatSAXReader, ReadAheadHoldsNoWholeChunkOfExpandedEvents) {
  if (!TwoProcessors()) GTEST_SKIP() << "one processor: nothing is read ahead";
  std::string xml = "<!DOCTYPE r [<!ATTLIST a";
  for (int i = 0; i < 64; ++i)
    xml += " a" + std::to_string(i) + " CDATA '" + std::string(60, 'v') + "'";
  xml += ">]><r>";
  while (xml.size() < 3 * static_cast<size_t>(CExpatSAXReader::kChunkSize)) xml += "<a/>";
  xml += "</r>";
  auto parse = [&xml](bool one, Counter& counter, qx::test::HeapCost& cost) {
    std::string copy = xml;
    NotingStream stream(copy);
    ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
    CExpatSAXReader reader;
    reader.SetContentHandler(&counter);
    long rc = -1;
    if (one) {
      OneProcessor pin;
      ASSERT_TRUE(pin.ok());
      qx::test::HeapMeter meter;
      rc = reader.Parse(static_cast<IEosStream*>(&stream));
      cost = meter.Read();
    } else {
      qx::test::HeapMeter meter;
      rc = reader.Parse(static_cast<IEosStream*>(&stream));
      cost = meter.Read();
      EXPECT_TRUE(stream.ReadElsewhere());
    }
    EXPECT_EQ(rc, 0);
  };
  Counter one, two;
  qx::test::HeapCost oneCost, twoCost;
  parse(true, one, oneCost);
  parse(false, two, twoCost);
  EXPECT_GT(one.starts, 40000);
  EXPECT_EQ(two.starts, one.starts);
  EXPECT_EQ(two.ends, one.ends);
  EXPECT_EQ(two.attributes, one.attributes);
  EXPECT_EQ(two.attributeChars, one.attributeChars);
  EXPECT_EQ(two.texts, one.texts);
  // A few chunks' worth of waiting events, never a chunk's whole expansion (about 70 MiB).
  // Under the sanitizers only the events are compared.
  if (qx::test::HeapMeter::Available()) {
    EXPECT_LT(twoCost.peak, oneCost.peak + (16LL << 20))
        << "one thread peaked at " << oneCost.peak << " bytes, read ahead at " << twoCost.peak;
  }
}

// Each allocation of a long read, on either thread, fails in turn: the parse answers a code
// (or, when nothing it needed was refused, reads whole), and never lets the failure out as
// an exception nor ends the process.
void EachAllocationFails(bool oneProcessor) {
  const std::string xml = LongDocument(1400000);
  std::string copy = xml;
  Counter whole;
  {
    CEosMemoryStream stream(reinterpret_cast<unsigned char*>(&copy[0]), copy.size(), copy.size());
    ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
    CExpatSAXReader reader;
    reader.SetContentHandler(&whole);
    ASSERT_EQ(reader.Parse(static_cast<IEosStream*>(&stream)), 0);
  }
  long refused = 0;
  for (long k = 1; k < 4000; ++k) {
    SCOPED_TRACE(k);
    CEosMemoryStream stream(reinterpret_cast<unsigned char*>(&copy[0]), copy.size(), copy.size());
    ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
    Counter counter;
    CExpatSAXReader reader;
    reader.SetContentHandler(&counter);
    long rc = -1;
    bool thrown = false;
    {
      std::unique_ptr<OneProcessor> pin;
      if (oneProcessor) pin.reset(new OneProcessor);
      g_newCount.store(0);
      g_newFailAt.store(k);
      try {
        rc = reader.Parse(static_cast<IEosStream*>(&stream));
      } catch (...) {
        thrown = true;
      }
    }
    const long made = g_newCount.load();
    g_newFailAt.store(0);
    ASSERT_FALSE(thrown);
    if (made < k) {  // nothing was refused: every allocation of the read was tried
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(counter.starts, whole.starts);
      break;
    }
    ++refused;
    if (rc == 0) {
      EXPECT_EQ(counter.starts, whole.starts);
      EXPECT_EQ(counter.attributes, whole.attributes);
    }
  }
  EXPECT_GT(refused, 10);
}

TEST(CExpatSAXReader, ReadAheadSurvivesEachAllocationFailing) {
  if (!QX_SAX_FAILNEW) GTEST_SKIP() << "the sanitizers own operator new";
  if (!TwoProcessors()) GTEST_SKIP() << "one processor: nothing is read ahead";
  EachAllocationFails(false);
}

// The read on one processor: expat calls the text handler, whose buffer may fail to grow.
TEST(CExpatSAXReader, OneProcessorReadSurvivesEachAllocationFailing) {
  if (!QX_SAX_FAILNEW) GTEST_SKIP() << "the sanitizers own operator new";
  EachAllocationFails(true);
}

// A handler that reads another long part with a reader of its own, on its own thread, in the
// middle of a read ahead: both parts arrive whole and as a read on one processor gives them.
class Nesting : public Recorder {
 public:
  const std::string* inner = nullptr;
  long innerRc = 0;
  std::vector<std::wstring> innerEvents;
  long StartElement(const wchar_t* name) override {
    if (std::wstring(name) == L"skip") {
      std::string copy = *inner;
      CEosMemoryStream stream(reinterpret_cast<unsigned char*>(&copy[0]), copy.size(),
                              copy.size());
      EXPECT_EQ(stream.Open(DK_OPENMODE_READ), 0);
      Counter counter;
      CExpatSAXReader reader;
      reader.SetContentHandler(&counter);
      innerRc |= reader.Parse(static_cast<IEosStream*>(&stream));
      innerEvents.push_back(std::to_wstring(counter.starts) + L"/" +
                            std::to_wstring(counter.attributes) + L"/" +
                            std::to_wstring(counter.texts));
    }
    return Recorder::StartElement(name);
  }
};

TEST(CExpatSAXReader, NestedLongReadInsideAReadAhead) {
  if (!TwoProcessors()) GTEST_SKIP() << "one processor: nothing is read ahead";
  const std::string outer = LongDocument(700000);
  const std::string inner = LongDocument(300000);
  auto parse = [&](bool one, Nesting& rec) {
    std::string copy = outer;
    NotingStream stream(copy);
    ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
    rec.inner = &inner;
    CExpatSAXReader reader;
    reader.SetContentHandler(&rec);
    const long rc = ParseOn(one, reader, &stream);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rec.innerRc, 0);
  };
  Nesting one, two;
  parse(true, one);
  parse(false, two);
  EXPECT_GT(one.innerEvents.size(), 2u);
  EXPECT_TRUE(one.innerEvents == two.innerEvents);
  EXPECT_TRUE(one.events == two.events) << one.events.size() << " against " << two.events.size();
}

}  // namespace

