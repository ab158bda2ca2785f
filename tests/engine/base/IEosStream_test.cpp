// The stream contract through the factory and the memory kinds: modes, qualification, bounds
// of memory and sub-range streams, the copy and whole-buffer helpers.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/CEosMemoryStream.h"
#include "engine/base/CEosReadOnlySubStream.h"
#include "engine/base/IEosStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The stream API passes ownership through raw pointers. This deleter lets a unique_ptr hold a
// stream until release() hands it to a record or a wrapping stream.
struct StreamDeleter {
  void operator()(IEosStream* s) const { delete s; }
};
using StreamPtr = std::unique_ptr<IEosStream, StreamDeleter>;

// Builds a memory stream by writing in mode 2 and closing it; the content outlasts the close. The
// stream comes back closed, so the caller has to open it before reading. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
StreamPtr MakeDynamic(const std::string& content) {
  IEosStream* s = nullptr;
  EXPECT_EQ(0, IEosStream::CreateEosStream(s, DK_STREAM_DYNAMICMEMORY, nullptr, 2));
  EXPECT_EQ(0, s->WriteData(reinterpret_cast<const unsigned char*>(content.data()),
                            static_cast<long long>(content.size())));
  s->Close();
  return StreamPtr(s);
}

// Reads from the current position, so a stream that was already read needs a Reset first. The end
// shows as a successful read of zero bytes. A failed read ends the loop as well, and the caller
// sees it as a shorter string.
std::string ReadAll(IEosStream* s) {
  std::string out;
  unsigned char buf[4096];
  long long got = 0;
  while (s->GetData(buf, sizeof buf, got) == 0 && got > 0) out.append(reinterpret_cast<char*>(buf), got);
  return out;
}

TEST(IEosStreamFactory, KindsRecordsAndModes) {
  IEosStream* s = nullptr;
  // Kinds 0 and 8 are refused outright, and so is a file stream without its parameter record. The
  // out pointer stays null throughout.
  EXPECT_EQ(DKR_INVALIDARG, IEosStream::CreateEosStream(s, 0, nullptr, 1));
  EXPECT_EQ(DKR_INVALIDARG, IEosStream::CreateEosStream(s, 8, nullptr, 1));
  EXPECT_EQ(DKR_INVALIDARG, IEosStream::CreateEosStream(s, DK_STREAM_FILE, nullptr, 1));
  EXPECT_EQ(nullptr, s);
  DK_FILESTREAM_PARAM empty;
  empty.path = L"";
  // An empty path passes the argument check and fails later, during creation, hence the different
  // code.
  EXPECT_EQ(DKR_STREAM_CREATEFAILED, IEosStream::CreateEosStream(s, DK_STREAM_FILE, &empty, 1));
  DK_MEMSTREAM_PARAM bad;  // null buffer: the constructor refuses, the factory reports it
  EXPECT_EQ(DKR_STREAM_CREATEFAILED, IEosStream::CreateEosStream(s, DK_STREAM_MEMORY, &bad, 1));

  // Open mode 0 creates the stream without opening it, and a closed stream reports position -1.
  ASSERT_EQ(0, IEosStream::CreateEosStream(s, DK_STREAM_DYNAMICMEMORY, nullptr, 0));
  StreamPtr closed(s);
  EXPECT_FALSE(closed->IsOpen());
  EXPECT_EQ(-1, closed->GetPos());

  // A sub-range whose base cannot be positioned fails to open; the base goes with it.
  DK_SUBSTREAM_PARAM sub;
  sub.stream = MakeDynamic("0123456789").release();
  sub.start = 20;
  sub.length = 5;
  // s still points at the stream owned by closed, so it is cleared to make the null check below
  // meaningful.
  s = nullptr;
  // Start 20 with length 5 is a valid window by itself; it fails because mode 1 opens it at once
  // over a base of ten bytes.
  EXPECT_NE(0, IEosStream::CreateEosStream(s, DK_STREAM_READONLYSUB, &sub, 1));
  EXPECT_EQ(nullptr, s);

  // The binary-XML kind joins with the XML codec; until then it is not supported.
  DK_SXCSTREAM_PARAM sxc;
  sxc.stream = MakeDynamic("x").release();
  sxc.schemaPath = L"/schema.bsg";
  sxc.tempFolder = L"/tmp";
  EXPECT_EQ(DKR_NOTSUPPORTED, IEosStream::CreateEosStream(s, DK_STREAM_SXC, &sxc, 1));
  ASSERT_NE(nullptr, sxc.stream);  // refused: the stream is still the caller's
  delete sxc.stream;
}

// SXC makers of every temper; the inner stream passes to the new stream only on success.
enum class Maker { kThrowsFirst, kTakesThenThrows, kNullWithoutTaking, kSucceeds };
// The registered maker is a plain function and cannot capture anything, so the test picks its
// behaviour through this variable.
Maker g_maker = Maker::kSucceeds;

// The inner pointer arrives by reference, and nulling it is how a maker says that it took the
// stream. Whatever happens afterwards, the factory and its caller can tell from the pointer who
// must delete it.
IEosStream* TestMaker(IEosStream*& inner, const wchar_t*, const wchar_t*) {
  switch (g_maker) {
    case Maker::kThrowsFirst: throw std::runtime_error("CEosSXCStream -- bad schema");
    case Maker::kTakesThenThrows: {
      IEosStream* taken = inner;
      // Cleared before the delete and the throw, so the record is not left with a dangling
      // pointer.
      inner = nullptr;
      delete taken;
      throw std::runtime_error("CEosSXCStream -- no temporary folder");
    }
    case Maker::kNullWithoutTaking: return nullptr;
    // The sub-range constructor takes the stream and nulls the reference; the window covers the
    // first three bytes.
    case Maker::kSucceeds: return new CEosReadOnlySubStream(inner, 0, 3);
  }
  return nullptr;
}

TEST(IEosStreamFactory, SxcMakerOwnsTheInnerStreamOnlyOnSuccess) {
  struct Case {
    const char* name;
    Maker maker;
    long expect;
    bool callerKeeps;  // the record still holds the inner stream afterwards
  };
  const Case kCases[] = {
      {"throws before taking", Maker::kThrowsFirst, DKR_STREAM_CREATEFAILED, true},
      {"takes, then throws", Maker::kTakesThenThrows, DKR_STREAM_CREATEFAILED, false},
      {"null without taking", Maker::kNullWithoutTaking, DKR_FACTORY_NOOBJECT, true},
      {"succeeds", Maker::kSucceeds, DKR_OK, false},
  };
  // Registration outlives this test, so it is undone at the end. With no maker the factory goes
  // back to DKR_NOTSUPPORTED, which the test above relies on.
  IEosStream::RegisterSXCStreamMaker(TestMaker);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_maker = c.maker;
    DK_SXCSTREAM_PARAM p;
    p.stream = MakeDynamic("abcdef").release();
    p.schemaPath = L"/schema.bsg";
    p.tempFolder = L"/tmp";
    IEosStream* out = nullptr;
    EXPECT_EQ(c.expect, IEosStream::CreateEosStream(out, DK_STREAM_SXC, &p, DK_OPENMODE_READ));
    EXPECT_EQ(c.callerKeeps, p.stream != nullptr);
    if (p.stream) {
      // Still whole and usable by its owner.
      StreamPtr kept(p.stream);
      // MakeDynamic left it closed, and the refused creation must not have changed its content or
      // its state.
      ASSERT_EQ(0, kept->Open(DK_OPENMODE_READ));
      EXPECT_EQ("abcdef", ReadAll(kept.get()));
    }
    StreamPtr made(out);
    EXPECT_EQ(c.expect == DKR_OK, made != nullptr);
    if (made) {
      // No Open is needed here, because the factory was given the read mode.
      EXPECT_EQ("abc", ReadAll(made.get()));
    }
  }
  IEosStream::RegisterSXCStreamMaker(nullptr);
}

TEST(IEosStreamFactory, ConstructorTexts) {
  struct Case {
    const char* name;
    // Wrapped in a function so that the constructor runs inside the try block and not while the
    // table is built.
    std::function<void()> make;
    const char* text;
  };
  unsigned char buf[4];
  // The memory row claims 4 bytes in use out of a capacity of 2. The overflow row adds a start of
  // 1 to the largest 64-bit length, so the window's end cannot be represented. Each refusal is
  // recognised by its exact text.
  const Case kCases[] = {
      {"memory", [&] { CEosMemoryStream m(buf, 2, 4); },
       "CEosMemoryStream -- Cannot create stream - Arguments error!"},
      {"sub-range", [] { IEosStream* none = nullptr; CEosReadOnlySubStream s(none, 0, 1); },
       "CEosReadOnlySubStream -- Cannot Decorate Stream -- Invalid argument!"},
      {"sub-range overflow",
       [] {
         IEosStream* base = new CEosDynamicMemoryStream;
         CEosReadOnlySubStream s(base, 1, 0x7fffffffffffffffLL);
       },
       "CEosReadOnlySubStream -- Cannot Decorate Stream -- Invalid argument!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      c.make();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(c.text, e.what());
    }
  }
}

TEST(IEosStream, ModesAndQualification) {
  StreamPtr s = MakeDynamic("abc");
  ASSERT_EQ(0, s->Open(4));
  // An invalid mode also closes a stream that was open, so the caller cannot go on with the old
  // mode.
  EXPECT_EQ(DKR_STREAM_INVALIDOPENMODE, s->Open(6));
  EXPECT_FALSE(s->IsOpen());
  ASSERT_EQ(0, s->Open(1));
  // Qualification can narrow access but not widen it: the read-only stream refuses 0, while the
  // read-write one below accepts 1 and then rejects writes.
  EXPECT_NE(0, s->SetQualification(0));
  EXPECT_EQ(DKR_STREAM_READONLY, s->WriteData(reinterpret_cast<const unsigned char*>("x"), 1));
  ASSERT_EQ(0, s->Open(4));
  EXPECT_EQ(0, s->SetQualification(1));
  EXPECT_EQ(DKR_STREAM_READONLY, s->WriteData(reinterpret_cast<const unsigned char*>("x"), 1));
  // Opening again sets the access afresh: the read-only limit is gone and reading is now what is
  // refused.
  ASSERT_EQ(0, s->Open(2));
  int ch = 0;
  EXPECT_EQ(DKR_STREAM_WRITEONLY, s->PeekChar(ch));
  EXPECT_EQ(0, s->GetLength());  // mode 2 empties
}

TEST(IEosStream, GetCharAtTheEndDoesNotMove) {
  StreamPtr s = MakeDynamic("a");
  ASSERT_EQ(0, s->Open(1));
  int ch = 0;
  EXPECT_EQ(0, s->GetChar(ch));
  EXPECT_EQ('a', ch);
  // Reaching the end is reported as success with -1 in ch, so a loop has to test the character and
  // not the return code.
  EXPECT_EQ(0, s->GetChar(ch));
  EXPECT_EQ(-1, ch);
  EXPECT_EQ(1, s->GetPos());
}

TEST(IEosStream, SeekTargetStaysInsideTheSpan) {
  // A span of [10, 20] with the position at 15; 99 stands for the caller's out-of-range code.
  struct Case {
    const char* name;
    DK_STREAM_SEEKORIGIN_TYPE origin;
    long long offset;
    long expect;
    long long target;  // when expect is 0
  };
  const long long kMax = 0x7fffffffffffffffLL;
  // Both ends of the span are valid targets, as 10 and 20 show. In the overflow row 15 + kMax
  // would wrap to a negative number, so the range has to be tested without relying on the plain
  // sum. An unknown origin has its own code, not the caller's 99.
  const Case kCases[] = {
      {"from the begin", DK_SEEK_BEGIN, 3, 0, 13},
      {"back from the current", DK_SEEK_CURRENT, -5, 0, 10},
      {"onto the end", DK_SEEK_END, 0, 0, 20},
      {"before the begin", DK_SEEK_BEGIN, -1, 99, 0},
      {"past the end", DK_SEEK_END, 1, 99, 0},
      {"overflowing sum", DK_SEEK_CURRENT, kMax, 99, 0},
      {"unknown origin", 7, 0, DKR_INVALIDARG, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The value lies outside the span, so any write by a failed seek would show.
    long long target = -42;
    EXPECT_EQ(c.expect, DKSeekTarget(c.origin, c.offset, 10, 15, 20, 99, target));
    EXPECT_EQ(c.expect == 0 ? c.target : -42, target) << "a failed seek leaves the target alone";
  }
}

TEST(CEosMemoryStream, AppendWindowAndBounds) {
  unsigned char buf[10] = {'a', 'b', 'c', 'd'};
  // The buffer has room for 10 bytes and 4 are in use.
  CEosMemoryStream m(buf, 10, 4);
  // Append mode shows a window that begins after the existing bytes: its length starts at 0 and
  // six more bytes fill the buffer, 4 + 6 = 10. After Close the length covers all ten again.
  ASSERT_EQ(0, m.Open(3));
  EXPECT_EQ(0, m.GetLength());
  EXPECT_EQ(0, m.WriteData(reinterpret_cast<const unsigned char*>("123456"), 6));
  EXPECT_EQ(DKR_MEM_WRITE_CAPACITY, m.WriteChar('7'));
  m.Close();
  EXPECT_EQ(10, m.GetLength());
  EXPECT_EQ(0, std::memcmp(buf, "abcd123456", 10));
  ASSERT_EQ(0, m.Open(4));
  // The new length must be below the capacity: 10 is refused and 9 accepted, which drops the final
  // 6.
  EXPECT_EQ(DKR_MEM_SETLENGTH_CAPACITY, m.SetLength(10));
  EXPECT_EQ(0, m.SetLength(9));
  EXPECT_EQ(DKR_MEM_SETPOS_OUTOFRANGE, m.SetPos(10, 0));
  EXPECT_EQ(DKR_MEM_SETPOS_OUTOFRANGE, m.SetPos(-1, 0));
  // No overflow into range.
  EXPECT_EQ(DKR_MEM_SETPOS_OUTOFRANGE, m.SetPos(0x7fffffffffffffffLL, 1));
  EXPECT_EQ(DKR_INVALIDARG, m.SetPos(0, 3));
  // The copy sees the same memory.
  StreamPtr copy(m.CreateCopy());
  ASSERT_EQ(0, copy->Open(1));
  // The copy also takes over the shortened length, hence nine characters.
  EXPECT_EQ("abcd12345", ReadAll(copy.get()));
}

TEST(CEosDynamicMemoryStream, BlocksGrowByDoubling) {
  CEosDynamicMemoryStream d;
  ASSERT_EQ(0, d.Open(5));
  std::vector<unsigned char> data(5000);
  // A changing pattern lets the comparison notice bytes that were shifted or lost where two blocks
  // meet.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  ASSERT_EQ(0, d.WriteData(data.data(), 5000));
  // The first two blocks hold 1024 + 2048 = 3072 bytes, so 5000 bytes need a third one of 4096.
  ASSERT_EQ(3u, d.GetBlockCount());
  EXPECT_EQ(1024u, d.GetBlockSize(0));
  EXPECT_EQ(2048u, d.GetBlockSize(1));
  EXPECT_EQ(4096u, d.GetBlockSize(2));
  EXPECT_EQ(5000, d.GetLength());
  ASSERT_EQ(0, d.Reset());
  // The buffer is larger than the content and filled with 0xEE, which shows that a short read also
  // zeroes the part it could not fill.
  std::vector<unsigned char> back(6000, 0xEE);
  long long got = 0;
  ASSERT_EQ(0, d.GetData(back.data(), 6000, got));
  EXPECT_EQ(5000, got);
  EXPECT_EQ(0, std::memcmp(back.data(), data.data(), 5000));
  EXPECT_EQ(0, back[5000]);
  d.Reset();
  // The position is 0 after Reset, so one step back leaves the stream. The two directions have
  // separate error codes.
  EXPECT_EQ(DKR_DYNMEM_SETPOS_BEFORESTART, d.SetPos(-1, 1));
  EXPECT_EQ(DKR_DYNMEM_SETPOS_PASTEND, d.SetPos(1, 2));
  // Shrinking into the first block leaves one block; writing goes on in a 2 KiB block.
  ASSERT_EQ(0, d.SetLength(100));
  EXPECT_EQ(1u, d.GetBlockCount());
  ASSERT_EQ(0, d.SetPos(0, 2));
  // The first block has 924 bytes free after the first 100, so 1076 of the 2000 go into the new
  // block. Its size follows its place in the sequence, not the amount written.
  ASSERT_EQ(0, d.WriteData(data.data(), 2000));
  ASSERT_EQ(2u, d.GetBlockCount());
  EXPECT_EQ(2048u, d.GetBlockSize(1));
  EXPECT_EQ(2100, d.GetLength());
  // Content survives Close; a deep copy is independent.
  d.Close();
  StreamPtr copy(d.CreateCopy());
  // Mode 2 empties the original; the copy must still deliver all 2100 bytes.
  ASSERT_EQ(0, d.Open(2));
  ASSERT_EQ(0, copy->Open(1));
  EXPECT_EQ(2100u, ReadAll(copy.get()).size());
}

TEST(CEosReadOnlySubStream, HonoursItsWindow) {
  std::string content(120, 'x');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('A' + i % 26);
  IEosStream* base = MakeDynamic(content).release();
  // The window asks for 50 bytes from offset 100, but the base has 120. The constructor takes
  // ownership and nulls the caller's pointer.
  CEosReadOnlySubStream sub(base, 100, 50);
  EXPECT_EQ(nullptr, base);
  EXPECT_EQ(DKR_STREAM_INVALIDOPENMODE, sub.Open(2));
  ASSERT_EQ(0, sub.Open(1));
  // The length is the declared 50, not the 20 bytes that exist, so it is no measure of how much
  // can be read. Seeking is also checked against the 50.
  EXPECT_EQ(50, sub.GetLength());
  EXPECT_EQ(DKR_READONLY_NOTALLOWED, sub.WriteData(reinterpret_cast<const unsigned char*>("x"), 1));
  std::string got = ReadAll(&sub);
  EXPECT_EQ(content.substr(100), got);
  // The end is reported once the base runs out, although the declared length was not reached.
  EXPECT_TRUE(sub.CheckReachedEOF());
  EXPECT_EQ(DKR_SUB_SETPOS_OUTOFRANGE, sub.SetPos(51, 0));
  EXPECT_EQ(DKR_SUB_SETPOS_OUTOFRANGE, sub.SetPos(-1, 0));
  // A window inside the base never reads past its own end.
  IEosStream* base2 = MakeDynamic(content).release();
  CEosReadOnlySubStream inner(base2, 10, 5);
  ASSERT_EQ(0, inner.Open(1));
  unsigned char buf[64];
  long long n = 0;
  EXPECT_EQ(0, inner.GetData(buf, 64, n));
  EXPECT_EQ(5, n);
  EXPECT_EQ(content.substr(10, 5), std::string(reinterpret_cast<char*>(buf), 5));
  // Reset goes back to the start of the window, which is offset 10 in the base.
  ASSERT_EQ(0, inner.Reset());
  // The exact read fails when one byte is missing, yet it still reports the 5 bytes it did
  // deliver.
  EXPECT_EQ(DKR_STREAM_UNEXPECTEDEND, inner.GetDataExact(buf, 6, n));
  EXPECT_EQ(5, n);
}

TEST(CEosReadOnlySubStream, WindowsFromOutsideBytesStayInBounds) {
  // Start and length as a damaged package might give them, over a 120-byte base.
  struct Case {
    const char* name;
    long long start, length;
    long create;         // factory result
    long open;           // Open(1) result when created
    size_t readable;     // bytes a full read returns when open
  };
  const long long kHuge = 0x7FFFFFFFFFFFFF00LL;
  // A window is judged in two steps. Negative values and an overflowing end fail at creation,
  // without looking at the base. A start past the base is noticed at opening, with the error code
  // of the base stream passed on. Starting exactly at the end is allowed and reads nothing.
  const Case kCases[] = {
      {"inside", 10, 20, 0, 0, 20},
      {"runs past the base", 100, 1000, 0, 0, 20},
      {"starts at the base's end", 120, 5, 0, 0, 0},
      {"starts past the base", 200, 5, 0, DKR_DYNMEM_SETPOS_PASTEND, 0},
      {"negative start", -1, 5, DKR_STREAM_CREATEFAILED, 0, 0},
      {"negative length", 0, -5, DKR_STREAM_CREATEFAILED, 0, 0},
      {"end overflows", kHuge, kHuge, DKR_STREAM_CREATEFAILED, 0, 0},
  };
  std::string content(120, 0);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DK_SUBSTREAM_PARAM p;
    p.stream = MakeDynamic(content).release();
    p.start = c.start;
    p.length = c.length;
    IEosStream* sub = nullptr;
    // Mode 0 leaves the stream closed, so the results of creating and opening can be checked
    // separately.
    ASSERT_EQ(c.create, IEosStream::CreateEosStream(sub, DK_STREAM_READONLYSUB, &p, 0));
    EXPECT_EQ(nullptr, p.stream);  // taken (or deleted) in every case
    if (c.create != 0) continue;
    StreamPtr owned(sub);
    ASSERT_EQ(c.open, sub->Open(1));
    if (c.open != 0) {
      EXPECT_FALSE(sub->IsOpen());
      continue;
    }
    std::string got = ReadAll(sub);
    EXPECT_EQ(c.readable, got.size());
    // substr throws when its start lies beyond the string, so the start is capped at 120, where it
    // yields an empty string.
    EXPECT_EQ(content.substr(std::min<size_t>(c.start, 120), c.readable), got);
    EXPECT_TRUE(sub->CheckReachedEOF());
  }
}

TEST(IEosStream, CopyStreamDataOrigins) {
  StreamPtr src = MakeDynamic("0123456789");
  ASSERT_EQ(0, src->Open(1));
  struct Case {
    const char* name;
    DK_STREAM_SEEKORIGIN_TYPE targetOrigin;
    long long offset, length;
    const char* expect;
    unsigned char xorExpect;
  };
  // Length 0 means up to the end of the source, and too large a length is cut to what is left:
  // from offset 8 the 100 becomes 2 bytes. Target bytes outside the copied range stay, as the
  // trailing ZZ shows. An xorExpect of 0 leaves the checksum unchecked.
  const Case kCases[] = {
      {"to the end", 0, 3, 0, "3456789ZZ", 0},
      {"longer than left", 0, 8, 100, "89cdefgZZ", '8' ^ '9'},
      {"append", 2, 0, 2, "abcdefgZZ01", '0' ^ '1'},
      {"at current", 1, 5, 1, "ab5defgZZ", '5'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The copy changes its target, so a row needs a new one. The source is shared: its offset
    // counts from the start, wherever the previous copy stopped.
    StreamPtr dst = MakeDynamic("abcdefgZZ");
    ASSERT_EQ(0, dst->Open(4));
    // Position 2 matters to the row that copies at the current position, where 5 replaces c.
    ASSERT_EQ(0, dst->SetPos(2, 0));
    // The start value must not leak into the result, which is the XOR of the copied bytes alone.
    unsigned char x = 0xAA;
    ASSERT_EQ(0, IEosStream::CopyStreamData(dst.get(), src.get(), &x, c.targetOrigin, 0,
                                            c.offset, c.length));
    if (c.xorExpect) {
      EXPECT_EQ(c.xorExpect, x);
    }
    dst->Reset();
    EXPECT_EQ(c.expect, ReadAll(dst.get()));
  }
  EXPECT_EQ(DKR_INVALIDARG, IEosStream::CopyStreamData(nullptr, src.get(), nullptr, 0, 0, 0, 0));
}

TEST(IEosStream, NewBufferForStreamData) {
  StreamPtr src = MakeDynamic("hello world");
  ASSERT_EQ(0, src->Open(1));
  unsigned char* data = nullptr;
  long long n = 0;
  ASSERT_EQ(0, IEosStream::NewBufferForStreamData(src.get(), data, n));
  // The string is built from the returned length, so no terminator is expected after the data. The
  // caller owns the array and frees it with delete[].
  EXPECT_EQ("hello world", std::string(reinterpret_cast<char*>(data), n));
  delete[] data;
  // The call above has already read the source to its end, yet this one still gets the whole
  // content.
  IEosStream* copy = IEosStream::NewBufferStreamForStreamData(src.get());
  ASSERT_NE(nullptr, copy);
  ASSERT_EQ(0, copy->Open(1));
  EXPECT_EQ("hello world", ReadAll(copy));
  // The pointer is passed by reference and nulled on release, which leaves nothing to delete
  // twice.
  IEosStream::ReleaseBufferStream(copy);
  EXPECT_EQ(nullptr, copy);
}

}  // namespace
