// QXDownloader against the loopback server: whole files, resume after a cut, proxy windows,
// limits, the statuses that keep or drop the ".tmp" file, and progress.
#include "libs/network/qxdownloader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxfile.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "tests/libs/network/nettest.h"
#include "tests/libs/tools/qxstring_testutil.h"
#include "tests/support/filesizelimit.h"

namespace qx::test {
namespace {

using qx::test::U8;

// Runs whole downloads through QXDownloader and judges them by the reported code, the finished
// file, the leftover partial file and the Range headers the server recorded. A test puts a source
// into the server's folder and calls Fetch, which runs the main loop until Recorder holds a new
// report; Resume does the same for a second attempt. A fault set with FailPath shapes a single
// reply, so a retry meets a normal server unless another fault is set. Partial files live next to
// the target, and tests that loop over cases remove leftovers because a partial file would turn
// the next download into a resume.
bool Exists(const std::string& path) { return QXFile::FileExist(QXString(path.c_str())); }

// A file of `size` bytes, zeros (holes) but for `parts` of bytes at their offsets, cut at size.
struct Part {
  long long at;
  std::string bytes;
};
// Setting the length first makes the whole file a hole, and the parts are then written into it. A
// part beyond the end is skipped and one crossing it is cut: with a size of 2 GiB + 100000, a part
// of 400000 bytes at 2 GiB - 100000 contributes only its first 200000.
bool WriteSparse(const std::string& path, long long size, const std::vector<Part>& parts) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, size) == 0;
  for (const Part& p : parts) {
    if (p.at >= size) continue;
    const size_t n = static_cast<size_t>(std::min<long long>(size - p.at, static_cast<long long>(p.bytes.size())));
    // A short write counts as a failure, so a test cannot go on with a file that silently lacks
    // data.
    ok = ok && pwrite(fd, p.bytes.data(), n, p.at) == static_cast<ssize_t>(n);
  }
  // close comes first in the condition so that the descriptor is released even when a write has
  // failed.
  return close(fd) == 0 && ok;
}

// SHA-256 of a whole file as hexadecimal digits; empty when it cannot be read. Holes are
// hashed as the zeros they read as, without reading them.
std::string Digest(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return "";
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  static const std::vector<char> zeros(1 << 20);
  std::vector<char> buf(1 << 20);
  bool ok = true;
  for (off_t at = 0; ok && at < st.st_size;) {
    // Finds the next data at or after the position. It fails when only a hole is left, and the
    // rest is then hashed as zeros.
    off_t data = lseek(fd, at, SEEK_DATA);
    if (data < 0) data = st.st_size;  // a hole to the end
    // The end of the file counts as a hole, so this gives st_size at the latest and the read loop
    // below always has an upper bound.
    off_t hole = data < st.st_size ? lseek(fd, data, SEEK_HOLE) : st.st_size;
    while (at < data) {
      const size_t n = static_cast<size_t>(std::min<off_t>(data - at, static_cast<off_t>(zeros.size())));
      EVP_DigestUpdate(ctx, zeros.data(), n);
      at += static_cast<off_t>(n);
    }
    while (ok && at < hole) {
      const size_t want = static_cast<size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buf.size())));
      const ssize_t n = pread(fd, buf.data(), want, at);
      // A read of 0 bytes is a failure too, for instance when the file has become shorter;
      // otherwise the position would stop moving and the loop would not end.
      ok = n > 0;
      if (ok) EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(n));
      if (ok) at += n;
    }
  }
  close(fd);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The context is finished and freed before ok is tested, so a failed read does not leak it.
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  if (!ok) return "";
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < len; ++i) {
    snprintf(two, sizeof two, "%02x", md[i]);
    hex += two;
  }
  return hex;
}

long long SizeOf(const std::string& path) {
  struct stat st;
  // A missing file gives -1, which keeps it apart from an empty one.
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

struct Recorder : IMNotifyDownload {
  void OnProgress(unsigned int percent) override { percents.push_back(percent); }
  void OnProgressBytes(long long received, long long total) override {
    lastReceived = received;
    // Once a callback has come without a total the flag stays set, even if later callbacks know
    // the size.
    unknownTotal = unknownTotal || total < 0;
    ++portions;
  }
  void OnDownload(unsigned int code, QXDownloader* d) override {
    codes.push_back(code);
    withDownloader = d != nullptr;
  }
  std::vector<unsigned> codes;
  std::vector<unsigned> percents;
  long long lastReceived = 0;
  bool unknownTotal = false;
  int portions = 0;
  bool withDownloader = false;
};

class QXDownloaderTest : public NetTest {
 protected:
  // Downloads into files_/out.bin and runs until the one report.
  unsigned Fetch(QXDownloader& d, Recorder& r, const std::string& url) {
    // The count is taken before the start, so a Recorder that already holds reports waits for a
    // new one, and a report made during the call itself is not missed.
    size_t before = r.codes.size();
    d.Download(QXString(url.c_str()), QXString(Out().c_str()));
    EXPECT_TRUE(RunUntil([&] { return r.codes.size() > before; }));
    // If the wait ran out without any report, a value that no expected code equals is returned
    // instead of reading from an empty list.
    return r.codes.empty() ? ~0u : r.codes.back();
  }
  unsigned Resume(QXDownloader& d, Recorder& r) {
    size_t before = r.codes.size();
    d.Resume();
    EXPECT_TRUE(RunUntil([&] { return r.codes.size() > before; }));
    return r.codes.empty() ? ~0u : r.codes.back();
  }
  std::string Out() const { return out_ / "out.bin"; }
  // The suffix has to match the one the downloader adds, since tests both look for this file and
  // plant it themselves.
  std::string Tmp() const { return out_ / "out.bin.tmp"; }
  TempDir out_;
};

TEST(QXDownloaderNames, SessionIdParameterAloneIsIgnored) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool same;
  };
  // Names are compared only for equality. In the "sid first" row, removing the parameter must
  // leave the question mark in front of id=1, or the two addresses would give different names.
  const Case kCases[] = {
      {"sid differs", "http://h/f.zip?id=1&sid=AAA", "http://h/f.zip?id=1&sid=BBB", true},
      {"sid first", "http://h/f.zip?sid=AAA&id=1", "http://h/f.zip?id=1", true},
      {"no sid at all", "http://h/f.zip?sid=X", "http://h/f.zip", true},
      {"parameter after sid differs", "http://h/f.zip?sid=A&id=1", "http://h/f.zip?sid=A&id=2", false},
      {"usid is not sid", "http://h/f.zip?usid=1", "http://h/f.zip?usid=2", false},
      {"path differs", "http://h/a.zip?sid=A", "http://h/b.zip?sid=A", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.same, QXDownloader::Url2DownFileName(QXString(c.a)) == QXDownloader::Url2DownFileName(QXString(c.b)));
  }
  EXPECT_EQ("http://h/f?a=1&b=2", U8(QXDownloader::StripSessionId(QXString("http://h/f?a=1&sid=9&b=2"))));
  std::string name = U8(QXDownloader::Url2DownFileName(QXString("http://h/f.zip")));
  EXPECT_NE(std::string::npos, name.find("/download/"));
  // Counts the characters after the last slash: the file name proper is 32 long whatever the
  // address.
  EXPECT_EQ(32u, name.size() - name.rfind('/') - 1);
}

TEST_F(QXDownloaderTest, WholeFileArrivesUnderItsName) {
  struct Case {
    const char* name;
    size_t size;
    bool chunked;
  };
  const Case kCases[] = {
      {"several portions", 500000, false},
      {"one short portion", 1000, false},
      {"chunked, unknown total", 130000, true},
      {"empty", 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string src = MakeBytes(c.size, 21);
    WriteFile(files_ / "src.bin", src);
    if (c.chunked) server_.FailPath("/files/src.bin", Fault::Chunked());
    Recorder r;
    QXDownloader d(&r);
    d.SetProgress(1);
    ASSERT_EQ(0u, Fetch(d, r, server_.FileUrl("src.bin")));
    EXPECT_TRUE(r.withDownloader);
    EXPECT_EQ(QXDownloader::STATUS_COMPLETED, d.GetStatus());
    EXPECT_TRUE(ReadFile(Out()) == src);
    EXPECT_FALSE(Exists(Tmp()));
    ASSERT_FALSE(r.percents.empty());
    EXPECT_EQ(100u, r.percents.back());  // also when the total was never announced
    if (c.chunked) {
      EXPECT_TRUE(r.unknownTotal);
      EXPECT_GT(r.portions, 1);
    }
    // The output is removed so that the next case cannot pass on the file of this one.
    QXFile::DeleteFile(QXString(Out().c_str()));
  }
}

TEST_F(QXDownloaderTest, CutDownloadResumesWithARangeAndEqualsTheSource) {
  std::string src = MakeBytes(500000, 4);
  WriteFile(files_ / "src.bin", src);
  server_.FailPath("/files/src.bin", Fault::CutAfter(30000));
  Recorder r;
  QXDownloader d(&r);
  EXPECT_EQ(704u, Fetch(d, r, server_.FileUrl("src.bin")));
  EXPECT_FALSE(r.withDownloader);
  EXPECT_FALSE(Exists(Out()));
  // All bytes received before the cut must be on disk, because the length of this file is what the
  // resume asks from.
  ASSERT_EQ(30000u, ReadFile(Tmp()).size());
  server_.ClearRequests();
  EXPECT_EQ(0u, Resume(d, r));
  ASSERT_EQ(1u, server_.RequestCount());
  // Offsets count from zero, so 30000 held bytes are 0 to 29999 and the next one needed is 30000.
  EXPECT_EQ("bytes=30000-", server_.LastRequest().Header("Range"));
  EXPECT_TRUE(ReadFile(Out()) == src);
  EXPECT_FALSE(Exists(Tmp()));
  // Resume of a completed download does nothing.
  d.Resume();
  // A request sent by mistake would need the loop to run before it reached the server, so the
  // count is checked only after giving it time.
  RunLoop::Main().RunFor(0.1);
  EXPECT_EQ(1u, server_.RequestCount());
}

// A disk that fills up before the last bytes are on it: the short file never takes the
// complete file's name, the failure is the file code, and the bytes that made it stay as the
// resume point. Limits on both sides of a portion's edge, and one inside the last buffer.
TEST_F(QXDownloaderTest, FullDiskFailsWithTheFileCodeAndKeepsWhatWasWritten) {
  struct Case {
    const char* name;
    rlim_t limit;
  };
  // The source has 100000 bytes, so the first two limits leave 500 bytes and 1 byte without room.
  const Case kCases[] = {
      {"inside the last portion", 99500},
      {"just short of the end", 99999},
      {"inside the first portion", 40000},
  };
  std::string src = MakeBytes(100000, 8);
  WriteFile(files_ / "src.bin", src);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXFile::DeleteFile(QXString(Tmp().c_str()));
    Recorder r;
    QXDownloader d(&r);
    unsigned code;
    {
      // The limit covers only this block; it must be lifted before the resume, which has to write
      // the rest.
      FileSizeLimit full(c.limit);
      ASSERT_TRUE(full.Set());
      code = Fetch(d, r, server_.FileUrl("src.bin"));
    }
    ASSERT_EQ(static_cast<unsigned>(QXDownloader::CODE_FILE), code);
    EXPECT_FALSE(r.withDownloader);
    EXPECT_EQ(QXDownloader::STATUS_FAILED, d.GetStatus());
    EXPECT_FALSE(Exists(Out()));
    const std::string held = ReadFile(Tmp());
    EXPECT_LE(held.size(), static_cast<size_t>(c.limit));
    // What is held must be an exact beginning of the source, since the resume appends to it
    // without fetching it again.
    EXPECT_TRUE(held == src.substr(0, held.size()));
    // With room again the download goes on from what is held and ends whole.
    server_.ClearRequests();
    EXPECT_EQ(0u, Resume(d, r));
    // With nothing held there is no offset to resume from, so the header is checked only for a
    // partial file that has bytes.
    if (!held.empty()) EXPECT_EQ("bytes=" + std::to_string(held.size()) + "-", server_.LastRequest().Header("Range"));
    EXPECT_TRUE(ReadFile(Out()) == src);
    QXFile::DeleteFile(QXString(Out().c_str()));
  }
}

// A course video cut past 2 GiB: the partial file's length must be read whole, or the rest is
// asked from the wrong place and appended at the real end. Both files are sparse (holes but
// around the cut and at the start), so only the 200,000 missing bytes cross the wire.
TEST_F(QXDownloaderTest, PartialFileOverTwoGibResumesWhereItEnds) {
  // This is 2147483648, one more than a signed 32-bit integer can hold.
  const long long kTwoGib = 1LL << 31;
  const long long size = kTwoGib + 300000, held = kTwoGib + 100000;
  // The second part starts 100000 bytes before the 2 GiB mark and ends exactly at the full size.
  // The cut falls 200000 bytes into it, so there is real data on both sides and bytes appended at
  // a wrong place change the digest.
  const std::vector<Part> parts = {{0, MakeBytes(65536, 30)}, {kTwoGib - 100000, MakeBytes(400000, 31)}};
  ASSERT_TRUE(WriteSparse(files_ / "video.bin", size, parts));
  // The partial file is built from the same parts, so it equals the start of the source. Download,
  // not Resume, has to find it and go on from it.
  ASSERT_TRUE(WriteSparse(Tmp(), held, parts));
  Recorder r;
  QXDownloader d(&r);
  ASSERT_EQ(0u, Fetch(d, r, server_.FileUrl("video.bin")));
  EXPECT_EQ("bytes=" + std::to_string(held) + "-", server_.LastRequest().Header("Range"));
  EXPECT_FALSE(Exists(Tmp()));
  ASSERT_EQ(size, SizeOf(Out()));
  const std::string want = Digest(files_ / "video.bin");
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want, Digest(Out()));
  QXDownloadInfo info = d.GetCurrentInfo();
  EXPECT_EQ(size, info.totalSize);
  // The received count includes the bytes held from before, not just the 200000 transferred now.
  EXPECT_EQ(size, info.received);
  QXFile::DeleteFile(QXString(Out().c_str()));
}

TEST_F(QXDownloaderTest, WholeFileAnswerToARangeStartsTheFileOver) {
  std::string src = MakeBytes(200000, 5);
  WriteFile(files_ / "src.bin", src);
  WriteFile(Tmp(), std::string(30000, 'G'));  // garbage a server ignoring ranges must not follow
  server_.SetIgnoreRange(true);
  Recorder r;
  QXDownloader d(&r);
  EXPECT_EQ(0u, Fetch(d, r, server_.FileUrl("src.bin")));
  EXPECT_EQ("bytes=30000-", server_.LastRequest().Header("Range"));
  // Appending the full reply to the planted bytes would give 230000 bytes, so equality shows that
  // the file was started over.
  EXPECT_TRUE(ReadFile(Out()) == src);
}

TEST_F(QXDownloaderTest, StatusesKeepOrDropTheTemporaryFile) {
  struct Case {
    const char* name;
    Fault fault;
    bool withTmp;
    unsigned code;
    bool tmpKept;
  };
  // Only 416 drops the partial file, because it says that the held length itself cannot be
  // continued from. After 404 or 500 the bytes may still be good for a later attempt.
  const Case kCases[] = {
      {"404 keeps it", Fault::Status(404), true, 404u, true},
      {"416 drops it", Fault::Status(416), true, 416u, false},
      {"500 keeps it", Fault::Status(500), true, 500u, true},
  };
  WriteFile(files_ / "src.bin", MakeBytes(100000, 6));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXFile::DeleteFile(QXString(Tmp().c_str()));
    if (c.withTmp) WriteFile(Tmp(), MakeBytes(1000, 6));
    server_.FailPath("/files/src.bin", c.fault);
    Recorder r;
    QXDownloader d(&r);
    EXPECT_EQ(c.code, Fetch(d, r, server_.FileUrl("src.bin")));
    EXPECT_EQ(QXDownloader::STATUS_FAILED, d.GetStatus());
    EXPECT_EQ(c.tmpKept, Exists(Tmp()));
    EXPECT_FALSE(Exists(Out()));
  }
}

// Replies that carry no length (chunked, or ended by the close) are delivered whole; a cut
// chunked reply keeps its bytes, and they are appended to only by a reply that says where its
// bytes start.
TEST_F(QXDownloaderTest, ReplyWithoutLengthIsDeliveredAndACutOneResumes) {
  enum Framing { kChunked, kClose };
  struct Case {
    const char* name;
    Framing framing;
    size_t size;
    long long cut;     // body bytes of the first reply before the connection drops; -1 none
    bool rangeHonoured;
    bool restChunked;  // the answer to the resume has no length either
  };
  // A body of exactly two portions ends on a full read, so its end shows only when a further read
  // brings nothing. In the last row the resume gets the whole file again instead of the missing
  // range.
  const Case kCases[] = {
      {"chunked", kChunked, 300000, -1, true, false},
      {"ended by the close", kClose, 300000, -1, true, false},
      {"ended by the close, whole reads only", kClose, 2 * QXDownloader::kChunk, -1, true, false},
      {"ended by the close, empty", kClose, 0, -1, true, false},
      {"chunked, dropped, rest as a range", kChunked, 300000, 100000, true, false},
      {"chunked, dropped, rest as a chunked range", kChunked, 300000, 100000, true, true},
      {"chunked, dropped, range ignored", kChunked, 300000, 100000, false, true},
  };
  // Each case gets bytes of its own, so content left from an earlier one cannot pass the
  // comparison.
  unsigned seed = 40;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string src = MakeBytes(c.size, seed++);
    WriteFile(files_ / "src.bin", src);
    Fault first = c.framing == kChunked ? Fault::Chunked() : Fault::CloseDelimited();
    // The cut is laid over either framing, and -1 leaves the reply complete.
    first.cut_after = c.cut;
    server_.FailPath("/files/src.bin", first);
    server_.SetIgnoreRange(!c.rangeHonoured);
    server_.ClearRequests();
    Recorder r;
    QXDownloader d(&r);
    d.SetProgress(1);
    const unsigned code = Fetch(d, r, server_.FileUrl("src.bin"));
    if (c.cut < 0) {
      ASSERT_EQ(0u, code);
      EXPECT_TRUE(r.unknownTotal);
      // The total is unknown while the bytes arrive, but after the end it is the number of bytes
      // received.
      EXPECT_EQ(static_cast<long long>(c.size), d.GetCurrentInfo().totalSize);
    } else {
      ASSERT_EQ(static_cast<unsigned>(HTTPC_FAILED), code);
      EXPECT_FALSE(Exists(Out()));
      ASSERT_EQ(static_cast<size_t>(c.cut), ReadFile(Tmp()).size());
      // The first fault was used up by the dropped reply, so the answer to the resume needs its
      // own to come without a length.
      if (c.restChunked) server_.FailPath("/files/src.bin", Fault::Chunked());
      EXPECT_EQ(0u, Resume(d, r));
      EXPECT_EQ("bytes=" + std::to_string(c.cut) + "-", server_.LastRequest().Header("Range"));
    }
    EXPECT_TRUE(ReadFile(Out()) == src);
    EXPECT_FALSE(Exists(Tmp()));
    ASSERT_FALSE(r.percents.empty());
    EXPECT_EQ(100u, r.percents.back());
    QXFile::DeleteFile(QXString(Out().c_str()));
  }
  server_.SetIgnoreRange(false);
}

TEST_F(QXDownloaderTest, RangeBeyondTheFileRestartsFromZeroAfter416) {
  std::string src = MakeBytes(5000, 8);
  WriteFile(files_ / "src.bin", src);
  // The range asked for starts at 9000, while the last byte of the source is at 4999.
  WriteFile(Tmp(), MakeBytes(9000, 8));  // longer than the file: the server answers 416
  Recorder r;
  QXDownloader d(&r);
  EXPECT_EQ(416u, Fetch(d, r, server_.FileUrl("src.bin")));
  EXPECT_FALSE(Exists(Tmp()));
  EXPECT_EQ(0u, Resume(d, r));
  // The 416 removed the partial file, so the resume starts from zero and asks for no range.
  EXPECT_EQ("", server_.LastRequest().Header("Range"));
  EXPECT_TRUE(ReadFile(Out()) == src);
}

TEST_F(QXDownloaderTest, SizeLimitsRefuseLargeFiles) {
  struct Case {
    const char* name;
    uint64_t own;      // the caller's limit, 0 for none
    uint64_t ceiling;  // the configured one, 0 for the default
    bool chunked;
    unsigned code;
  };
  // The source has 500000 bytes. In the third row the caller's 600000 admits it although the
  // ceiling of 100000 would not. In the last row no length is announced, so the limit can act only
  // while the bytes come in.
  const Case kCases[] = {
      {"caller's limit", 100000, 0, false, 704u},
      {"configured ceiling applies when the caller gives none", 0, 100000, false, 704u},
      {"caller's limit wins over the ceiling", 600000, 100000, false, 0u},
      {"unknown total stops at the limit", 100000, 0, true, 704u},
  };
  std::string src = MakeBytes(500000, 9);
  WriteFile(files_ / "src.bin", src);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The ceiling belongs to the shared connection manager, so each case sets it again, with 0
    // undoing the one before.
    QXNetConnMgr::Instance()->SetMaxDownloadSize(c.ceiling);
    if (c.chunked) server_.FailPath("/files/src.bin", Fault::Chunked());
    Recorder r;
    QXDownloader d(&r);
    d.SetMaxFileSize(c.own);
    EXPECT_EQ(c.code, Fetch(d, r, server_.FileUrl("src.bin")));
    EXPECT_EQ(c.code == 0, Exists(Out()));
    // A refused file leaves nothing to resume, unlike a cut connection, which reports the same 704
    // but keeps its bytes.
    EXPECT_FALSE(Exists(Tmp()));
    QXFile::DeleteFile(QXString(Out().c_str()));
  }
}

TEST_F(QXDownloaderTest, ProxyNetworkFetchesInWindows) {
  TestProxy proxy;
  ASSERT_TRUE(proxy.Start());
  NetworkProxy::SetProxyForTesting(ProxyConfig{proxy.Url(), "", ""});
  std::string src = MakeBytes(500000, 10);
  WriteFile(files_ / "src.bin", src);
  Recorder r;
  QXDownloader d(&r);
  EXPECT_EQ(0u, Fetch(d, r, server_.FileUrl("src.bin")));
  EXPECT_TRUE(ReadFile(Out()) == src);
  std::vector<RecordedRequest> got = server_.Requests();
  // Through a proxy the file is fetched in windows of 204800 bytes. Two of them cover 409600, and
  // the last request asks for the remaining 90400 with an open end.
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ("bytes=0-204799", got[0].Header("Range"));
  EXPECT_EQ("bytes=204800-409599", got[1].Header("Range"));
  EXPECT_EQ("bytes=409600-", got[2].Header("Range"));
  // The proxy saw as many requests as the server, so none of the windows went around it.
  EXPECT_EQ(3u, proxy.Urls().size());
}

TEST_F(QXDownloaderTest, ProgressInStepsAboveFivePercent) {
  WriteFile(files_ / "src.bin", MakeBytes(1000000, 12));
  Recorder r;
  QXDownloader d(&r);
  d.SetProgress(1);
  EXPECT_EQ(0u, Fetch(d, r, server_.FileUrl("src.bin")));
  // Portions of 51200 bytes give this list when a report needs more than 5 points over the last
  // one: 5 is skipped and 10 reported, 45 never occurs because nine portions make 46, and 46 is 6
  // above 40. Another portion size would change the numbers.
  const std::vector<unsigned> expect = {10, 20, 30, 40, 46, 56, 66, 76, 87, 97, 100};
  EXPECT_EQ(expect, r.percents);
  QXDownloadInfo info = d.GetCurrentInfo();
  EXPECT_EQ(1000000, info.totalSize);
  EXPECT_EQ(1000000, info.received);
}

TEST_F(QXDownloaderTest, GatewayPageIsAskedPast) {
  std::string src = MakeBytes(3000, 13);
  WriteFile(files_ / "src.bin", src);
  server_.FailPath("/files/src.bin", Fault::ContentType("text/vnd.wap.wml; charset=utf-8"));
  Recorder r;
  QXDownloader d(&r);
  EXPECT_EQ(0u, Fetch(d, r, server_.FileUrl("src.bin")));
  // The first reply has the type of a WAP page and is not taken as the file; the second request
  // brings the real one.
  EXPECT_EQ(2u, server_.RequestCount());
  EXPECT_TRUE(ReadFile(Out()) == src);
}

TEST_F(QXDownloaderTest, CancelStopsWithoutAReport) {
  WriteFile(files_ / "src.bin", MakeBytes(100000, 14));
  server_.FailPath("/files/src.bin", Fault::Delay(200));
  Recorder r;
  QXDownloader d(&r);
  d.Cancel();  // not downloading: nothing changes
  EXPECT_EQ(QXDownloader::STATUS_IDLE, d.GetStatus());
  d.Download(QXString(server_.FileUrl("src.bin").c_str()), QXString(Out().c_str()));
  // The cancel comes before the loop has run, while the delayed reply is still outstanding.
  d.Cancel();
  EXPECT_EQ(QXDownloader::STATUS_FAILED, d.GetStatus());
  // The loop runs on so that a late report would still reach the Recorder. A cancelled download
  // shows only in its status, which is already failed.
  RunLoop::Main().RunFor(0.5);
  EXPECT_TRUE(r.codes.empty());
}

TEST_F(QXDownloaderTest, UnreachableNetworkReports711) {
  Reachability::SetStatusForTesting(NetworkStatus::kNone);
  Recorder r;
  QXDownloader d(&r);
  EXPECT_EQ(711u, Fetch(d, r, server_.FileUrl("src.bin")));
  // The failure is reported through the usual callback, but nothing is sent to the server.
  EXPECT_EQ(0u, server_.RequestCount());
}

}  // namespace
}  // namespace qx::test
