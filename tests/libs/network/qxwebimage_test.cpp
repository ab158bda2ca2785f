// QXWebImage: cache names, one fetch per address with every waiting id told, refusals,
// offline, the picture size limit and where the session id goes.
#include "libs/network/qxwebimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxfile.h"
#include "platform/foundation/runloop.h"
#include "tests/libs/network/nettest.h"
#include "tests/support/filesizelimit.h"

namespace qx::test {
namespace {

// Drives picture loading end to end: a loader fetches an address from a loopback server, stores
// the file and tells the waiting ids to a listener that records the calls in order. In these tests
// GetFromUrl returns true when the file is already there; after false the answer comes through the
// listener, at once for a refusal or later from the run loop. The tests therefore turn the run
// loop until the expected number of calls has arrived, then compare results, request counts and
// file contents. Listeners are declared before their loaders and so outlive them.
struct Told : IMGetImageListener {
  void OnFinish(void* data, int result, int id) override {
    calls.emplace_back(result, id);
    lastData = data;
  }
  std::vector<std::pair<int, int>> calls;  // (result, id)
  void* lastData = nullptr;
};

class QXWebImageTest : public NetTest {};

TEST(QXWebImageNames, CacheFileNames) {
  struct Case {
    const char* name;
    const char* url;
    const char* ending;  // "" for no cache file
  };
  const Case kCases[] = {
      {"png", "http://h/a/photo.png", "@2x.png"},
      {"no dot in the last segment", "http://h/a/img?id=3", "@2x."},
      {"query behind the extension", "http://h/a/pic.jpg?v=1", "@2x."},
      {"odd characters", "http://h/a/p.p%2F", "@2x."},
      {"no slash", "photo.png", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = QXWebImage::FormatFilePath(c.url);
    if (!*c.ending) {
      EXPECT_EQ("", path);
      continue;
    }
    ASSERT_GE(path.size(), strlen(c.ending) + 32);
    // The extension is kept when the last segment ends in a plain one. With "pic.jpg?v=1" the
    // query gets in the way, and the name ends in "@2x." with nothing behind the dot.
    EXPECT_EQ(c.ending, path.substr(path.size() - strlen(c.ending)));
    EXPECT_NE(std::string::npos, path.find("/Library/Caches/"));
    std::string name = path.substr(path.rfind('/') + 1);
    // The name has 32 characters before the "@", whatever the length of the address.
    EXPECT_EQ(32u, name.find('@'));
  }
}

TEST_F(QXWebImageTest, TwoRequestsOneFetchEveryIdTold) {
  std::string pic = MakeBytes(20000, 30);
  WriteFile(files_ / "p.png", pic);
  // The delay keeps the first fetch open while the second request comes in, so the two really have
  // something to share.
  server_.FailPath("/files/p.png", Fault::Delay(100));
  Told told;
  QXWebImage img(&told);
  int data = 0;
  img.SetUserData(&data);
  std::string url = server_.FileUrl("p.png");
  EXPECT_FALSE(img.GetFromUrl(1, url.c_str()));
  EXPECT_FALSE(img.GetFromUrl(2, url.c_str()));
  ASSERT_TRUE(RunUntil([&] { return told.calls.size() == 2; }));
  // Both ids are told from one fetch, in the order in which they asked.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {0, 2}}), told.calls);
  EXPECT_EQ(&data, told.lastData);
  EXPECT_EQ(1u, server_.RequestCount());
  const char* path = img.GetFilePath(url.c_str());
  ASSERT_NE(nullptr, path);
  EXPECT_TRUE(ReadFile(path) == pic);
  // Cached now: answered at once, nobody called, nothing fetched.
  EXPECT_TRUE(img.GetFromUrl(3, url.c_str()));
  // Turning the loop a little longer lets an unwanted late call or request happen before the
  // counts are checked.
  RunLoop::Main().RunFor(0.1);
  EXPECT_EQ(2u, told.calls.size());
  EXPECT_EQ(1u, server_.RequestCount());
}

TEST_F(QXWebImageTest, AFileChosenByTheCallerIsSharedAndCachedLikeTheCache) {
  std::string pic = MakeBytes(5000, 33);
  WriteFile(files_ / "c.jpg", pic);
  Told told;
  QXWebImage img(&told);
  TempDir keep;
  std::string url = server_.FileUrl("c.jpg");
  EXPECT_FALSE(img.GetFromUrlToFile(1, url.c_str(), keep / "ab.jpg"));
  EXPECT_FALSE(img.GetFromUrlToFile(2, url.c_str(), keep / "ab.jpg"));
  // The same address with another file is not shared: ids 1 and 2 wait for one fetch and id 3
  // needs its own, which makes two requests for three calls.
  EXPECT_FALSE(img.GetFromUrlToFile(3, url.c_str(), keep / "other.jpg"));
  ASSERT_TRUE(RunUntil([&] { return told.calls.size() == 3; }));
  EXPECT_EQ(2u, server_.RequestCount()) << "one fetch per address and file";
  EXPECT_TRUE(ReadFile(keep / "ab.jpg") == pic);
  EXPECT_EQ(nullptr, img.GetFilePath(url.c_str())) << "the cache was not written";
  // A finished file at the caller's path counts as a cached copy, so this is answered at once and
  // the request count stays at 2.
  EXPECT_TRUE(img.GetFromUrlToFile(4, url.c_str(), keep / "ab.jpg"));
  EXPECT_EQ(2u, server_.RequestCount());
}

TEST_F(QXWebImageTest, QueueRunsOneAtATimeAndReportsFailures) {
  WriteFile(files_ / "a.png", MakeBytes(1000, 31));
  Told told;
  QXWebImage img(&told);
  EXPECT_FALSE(img.GetFromUrl(1, server_.FileUrl("missing.png").c_str()));
  EXPECT_FALSE(img.GetFromUrl(2, server_.FileUrl("a.png").c_str()));
  ASSERT_TRUE(RunUntil([&] { return told.calls.size() == 2; }));
  // A failure does not block the queue: the missing picture gives -1 for id 1, and id 2 then gets
  // its picture.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{-1, 1}, {0, 2}}), told.calls);
}

TEST_F(QXWebImageTest, FullPicturesUpToTheSettingReachTheCache) {
  struct Case {
    const char* name;
    size_t bytes;
    uint64_t limit;  // 0: the default
    int result;
  };
  const Case kCases[] = {
      {"a camera photo under the default", 3 * 1024 * 1024 + 7, 0, 0},
      {"at the configured limit", 262144, 262144, 0},
      {"above the configured limit", 262145, 262144, -1},
  };
  // The default has to be read before the loop below sets a limit of its own.
  EXPECT_EQ(50u * 1024 * 1024, QXNetConnMgr::Instance()->MaxPictureSize());
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new name in each row gives a new address, so a picture cached by an earlier row cannot
    // answer for this one.
    const std::string name = "full" + std::to_string(++n) + ".jpg";
    const std::string pic = MakeBytes(c.bytes, 40 + n);
    WriteFile(files_ / name, pic);
    // A limit of 0 brings the default back, which lets the photo of 3145735 bytes through.
    QXNetConnMgr::Instance()->SetMaxPictureSize(c.limit);
    Told told;
    QXWebImage img(&told);
    const std::string url = server_.FileUrl(name);
    EXPECT_FALSE(img.GetFromUrl(n, url.c_str()));
    ASSERT_TRUE(RunUntil([&] { return told.calls.size() == 1; }));
    // The limit itself is allowed: 262144 bytes pass and 262145 give -1.
    EXPECT_EQ(std::make_pair(c.result, n), told.calls[0]);
    const char* path = img.GetFilePath(url.c_str());
    if (c.result != 0) {
      EXPECT_EQ(nullptr, path) << "nothing of a refused picture is kept";
      continue;
    }
    ASSERT_NE(nullptr, path);
    EXPECT_TRUE(ReadFile(path) == pic);
  }
}

// A disk that fills up under a picture: the cache keeps no truncated picture under its name,
// and the next ask with room fetches it whole.
TEST_F(QXWebImageTest, PictureCutShortByAFullDiskIsNotCached) {
  const std::string pic = MakeBytes(100000, 77);
  WriteFile(files_ / "short.jpg", pic);
  const std::string url = server_.FileUrl("short.jpg");
  Told told;
  QXWebImage img(&told);
  {
    // The limit is 500 bytes short of the picture, so writing fails near the end, when most of the
    // file could already be on disk. It holds for this block, which leaves room for the second
    // request.
    FileSizeLimit full(99500);
    ASSERT_TRUE(full.Set());
    EXPECT_FALSE(img.GetFromUrl(1, url.c_str()));
    ASSERT_TRUE(RunUntil([&] { return told.calls.size() == 1; }));
  }
  EXPECT_EQ(std::make_pair(-1, 1), told.calls[0]);
  EXPECT_EQ(nullptr, img.GetFilePath(url.c_str()));
  // A truncated file left under the cache name would make this return true and hand out a broken
  // picture; false shows that a new fetch begins.
  EXPECT_FALSE(img.GetFromUrl(2, url.c_str()));
  ASSERT_TRUE(RunUntil([&] { return told.calls.size() == 2; }));
  EXPECT_EQ(std::make_pair(0, 2), told.calls[1]);
  const char* path = img.GetFilePath(url.c_str());
  ASSERT_NE(nullptr, path);
  EXPECT_TRUE(ReadFile(path) == pic);
}

TEST_F(QXWebImageTest, RefusedAddressesAnswerAtOnce) {
  Told told;
  QXWebImage img(&told);
  EXPECT_FALSE(img.GetFromUrl(4, nullptr));
  EXPECT_FALSE(img.GetFromUrl(5, ""));
  EXPECT_FALSE(img.GetFromUrl(6, "noslash.png"));
  // The run loop has not been turned yet, so these refusals were told from within GetFromUrl
  // itself. An address without a slash has no cache name and is refused like an empty one.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{-1, 4}, {-1, 5}, {-1, 6}}), told.calls);
  EXPECT_EQ(nullptr, img.GetFilePath(nullptr));
}

TEST_F(QXWebImageTest, OfflineFetchesNothingUntilOnline) {
  WriteFile(files_ / "a.png", MakeBytes(1000, 33));
  bool offline = true;
  // The flag is captured by reference, so changing it below switches the loader online without
  // setting a new provider.
  QXNetConnMgr::Instance()->SetOfflineProvider([&] { return offline; });
  Told told;
  QXWebImage img(&told);
  std::string url = server_.FileUrl("a.png");
  EXPECT_FALSE(img.GetFromUrl(7, url.c_str()));
  // Being offline is told as 719 with id 0, not with the id that asked. The request itself stays
  // queued, and id 7 gets its own answer later.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{719, 0}}), told.calls);
  RunLoop::Main().RunFor(0.1);
  EXPECT_EQ(0u, server_.RequestCount());
  offline = false;
  told.calls.clear();
  EXPECT_FALSE(img.GetFromUrl(8, server_.FileUrl("b.png").c_str()));  // starts the queue's head
  ASSERT_TRUE(RunUntil([&] { return told.calls.size() == 2; }));
  // The queued picture runs first and succeeds for id 7; "b.png" was never written to the server's
  // files, so id 8 gets -1.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 7}, {-1, 8}}), told.calls);
}

TEST_F(QXWebImageTest, AskingAgainOnlineStartsAnAddressQueuedOffline) {
  WriteFile(files_ / "c.png", MakeBytes(1000, 35));
  bool offline = true;
  QXNetConnMgr::Instance()->SetOfflineProvider([&] { return offline; });
  Told told;
  QXWebImage img(&told);
  std::string url = server_.FileUrl("c.png");
  EXPECT_FALSE(img.GetFromUrl(1, url.c_str()));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{719, 0}}), told.calls);
  offline = false;
  told.calls.clear();
  EXPECT_FALSE(img.GetFromUrl(2, url.c_str()));  // the same address: no other request comes
  ASSERT_TRUE(RunUntil([&] { return told.calls.size() == 2; }));
  // The id left waiting since the offline request is told together with the new one, and a single
  // request serves both.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {0, 2}}), told.calls);
  EXPECT_EQ(1u, server_.RequestCount());
}

// Several loaders asking for one picture at once (a list, a chat and a card showing one
// person) share one fetch of its cache file: the others wait for it and are told with it, and
// one that goes away meanwhile leaves the others their answer.
TEST_F(QXWebImageTest, LoadersOfOnePictureShareOneFetch) {
  std::string pic = MakeBytes(30000, 31);
  WriteFile(files_ / "shared.png", pic);
  // The delay holds the fetch open until the other loaders have asked and one of them has been
  // destroyed.
  server_.FailPath("/files/shared.png", Fault::Delay(150));
  const std::string url = server_.FileUrl("shared.png");
  Told first, second, third;
  // These two are held by pointer so that the test can choose the moment at which each goes away.
  auto a = std::make_unique<QXWebImage>(&first);
  auto gone = std::make_unique<QXWebImage>(&third);
  QXWebImage b(&second);
  EXPECT_FALSE(a->GetFromUrl(1, url.c_str()));
  EXPECT_FALSE(gone->GetFromUrl(3, url.c_str()));
  EXPECT_FALSE(b.GetFromUrl(2, url.c_str()));
  // Destroyed while it waits, this loader must drop out of the shared fetch; a call to its
  // listener would show in the third list below.
  gone.reset();
  ASSERT_TRUE(RunUntil([&] { return first.calls.size() == 1 && second.calls.size() == 1; }));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}}), first.calls);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 2}}), second.calls);
  EXPECT_TRUE(third.calls.empty());
  // Three loaders asked, yet the server saw one request.
  EXPECT_EQ(1u, server_.RequestCount());
  const char* path = b.GetFilePath(url.c_str());
  ASSERT_NE(nullptr, path);
  EXPECT_TRUE(ReadFile(path) == pic);

  // The fetching one goes away: a waiting one fetches for itself.
  WriteFile(files_ / "second.png", pic);
  server_.FailPath("/files/second.png", Fault::Delay(150));
  const std::string url2 = server_.FileUrl("second.png");
  Told waiting;
  QXWebImage c(&waiting);
  EXPECT_FALSE(a->GetFromUrl(4, url2.c_str()));
  EXPECT_FALSE(c.GetFromUrl(5, url2.c_str()));
  // The loader doing the fetch goes away before the delayed reply, so the wait below ends only if
  // the other one takes the fetch over.
  a.reset();
  ASSERT_TRUE(RunUntil([&] { return waiting.calls.size() == 1; }));
  // The waiting loader is told its own id 5 with success, not the failure or the id of the one
  // that left.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 5}}), waiting.calls);
  EXPECT_TRUE(ReadFile(c.GetFilePath(url2.c_str())) == pic);
}

TEST_F(QXWebImageTest, SessionIdGoesOnlyToTheLearningHost) {
  WriteFile(files_ / "a.png", MakeBytes(1000, 34));
  QXNetConnMgr* net = QXNetConnMgr::Instance();
  net->SetSessionIdProvider([] { return std::string("SID42"); });
  struct Case {
    const char* name;
    std::string learningServer;
    bool carriesSid;
  };
  const Case kCases[] = {
      {"picture on another host", "http://learn.example", false},
      {"picture on the learning server's host at another port", "http://127.0.0.1:1", false},
      {"picture on the learning server", server_.BaseUrl() + "/learn", true},
  };
  int id = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    net->SetLearningServer(c.learningServer);
    Told told;
    QXWebImage img(&told);
    std::string url = server_.FileUrl("a.png") + "?n=" + std::to_string(++id);  // a fresh cache name
    img.GetFromUrl(id, url.c_str());
    ASSERT_TRUE(RunUntil([&] { return !told.calls.empty(); }));
    EXPECT_EQ(0, told.calls[0].first);
    // What the server received is checked, since the id is added on the way out and is not part of
    // the address given to the loader.
    RecordedRequest got = server_.LastRequest();
    EXPECT_EQ(c.carriesSid, got.HasParam("sid"));
    if (c.carriesSid) {
      EXPECT_EQ("SID42", got.Param("sid"));
    }
    // The address's own parameter arrives whether or not the session id is added behind it.
    EXPECT_EQ(std::to_string(id), got.Param("n"));
  }
}

}  // namespace
}  // namespace qx::test
