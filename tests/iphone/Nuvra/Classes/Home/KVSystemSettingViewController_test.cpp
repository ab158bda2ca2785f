// The settings: the switch against the stored permission and its question, the download
// queue held back on a mobile network until Wi-Fi or permission, and the cache clearing
// that touches the cover files only.
#include "iphone/Nuvra/Classes/Home/KVSystemSettingViewController.h"

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/userdefaults.h"
#include "tests/iphone/Nuvra/Classes/Home/hometest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// The stored value is the permission, while the switch shows the prohibition, so the two are
// opposites: YES shows the switch off, NO shows it on, and a missing value counts as prohibited
// and also shows on.
constexpr const char* kKey = "allowDownloadWithoutWifi";

class KVSystemSettingViewControllerTest : public HomeTest {
 protected:
  std::shared_ptr<KVSystemSettingViewController> ShowDetail() {
    auto s = ViewController::make<KVSystemSettingViewController>();
    s->setIsDetail(true);
    s->setTitle("流量控制");
    Show(s);
    return s;
  }
  // The result is null when row 0 has no cell or the tagged view is not a Switch. The pointer is
  // borrowed from the controller's table, so the caller must keep the controller alive while using
  // it.
  Switch* TheSwitch(KVSystemSettingViewController& s) {
    TableViewCell* cell = s.innerTableView()->cellForRowAtIndexPath(IndexPath(0, 0));
    return cell ? dynamic_cast<Switch*>(cell->contentView()->viewWithTag(KVSystemSettingViewController::kSwitchTag))
                : nullptr;
  }
  // Has is asked before GetBool so that a key that was never written reads as "none" and can be
  // told from a stored NO.
  static std::string Stored() {
    UserDefaults& d = UserDefaults::Standard();
    return d.Has(kKey) ? (d.GetBool(kKey) ? "YES" : "NO") : "none";
  }
};

TEST_F(KVSystemSettingViewControllerTest, FirstLevelOpensTheDetail) {
  auto first = ViewController::make<KVSystemSettingViewController>();
  first->setTitle("设置");
  Show(first);
  ASSERT_EQ(std::vector<std::string>{"流量控制"}, first->items());
  UITestDriver::tap(UITestDriver::find("TableViewCell", "流量控制"));
  UITestDriver::advance(1);
  auto* detail = dynamic_cast<KVSystemSettingViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, detail);
  EXPECT_TRUE(detail->isDetail());
  EXPECT_EQ("流量控制", detail->title());
  EXPECT_EQ((std::vector<std::string>{"2G/3G网络禁止", "清理缓存"}), detail->items());
}

TEST_F(KVSystemSettingViewControllerTest, SwitchAndItsQuestion) {
  struct Case {
    const char* name;
    const char* before;  // stored before the detail is built: "none", "NO", "YES"
    bool tapSwitch;
    // Otherwise the index of the alert button to press: 0 is 允许 (allow), 1 is 按错了 (pressed by
    // mistake).
    int answer;          // -1: no question expected
    const char* after;
    bool switchOn;
  };
  // In the 按错了 row the tap turns the switch off and raises the question; answer 1 turns it back on
  // and stores NO, where nothing was stored before. In the 允许 row answer 0 stores YES and the
  // switch stays off.
  const Case kCases[] = {
      {"no value shows on", "none", false, -1, "none", true},
      {"YES shows off", "YES", false, -1, "YES", false},
      {"on stores NO without a question", "YES", true, -1, "NO", true},
      {"off, 按错了", "none", true, 1, "NO", true},
      {"off, 允许", "NO", true, 0, "YES", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The defaults are shared by the rows, so "none" has to remove what the row before it stored.
    if (std::string(c.before) == "none") {
      UserDefaults::Standard().Remove(kKey);
    } else {
      UserDefaults::Standard().SetBool(kKey, std::string(c.before) == "YES");
    }
    auto s = ShowDetail();
    Switch* sw = TheSwitch(*s);
    ASSERT_NE(nullptr, sw);
    if (c.tapSwitch) {
      UITestDriver::tap(sw);
      if (c.answer >= 0) {
        ASSERT_NE(nullptr, ShownAlert());
        EXPECT_EQ("您将允许在2G/3G情况下进行数据下载？", ShownAlert()->message());
        EXPECT_EQ(c.before, Stored());  // nothing stored while the question is open
        ShownAlert()->clickButtonAtIndex(c.answer);
        UITestDriver::advance(0.5);
      }
      // For a row with answer -1 this shows that the tap raised no question; for the others, that
      // the answered one has gone.
      EXPECT_EQ(nullptr, ShownAlert());
    }
    EXPECT_EQ(c.after, Stored());
    EXPECT_EQ(c.switchOn, sw->isOn());
    // Built again, the switch shows the stored value.
    auto again = ShowDetail();
    EXPECT_EQ(c.switchOn, TheSwitch(*again)->isOn());
  }
}

TEST_F(KVSystemSettingViewControllerTest, QueueWaitsOnMobileNetworkUntilAllowed) {
  ServeBooks(2);
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  struct Case { const char* name; std::function<void()> release; };
  const Case kCases[] = {
      {"Wi-Fi returns", [] { Reachability::SetStatusForTesting(NetworkStatus::kWiFi); }},
      {"the user allows it", [&] {
         // The network stays cellular here, so only the stored permission can release the queue.
         // The answer is scripted before the tap that raises the question.
         auto s = ShowDetail();
         ScriptNextAlertAnswer(0);
         UITestDriver::tap(TheSwitch(*s));
         UITestDriver::advance(0.5);
       }},
  };
  int book = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Permission and network are both set, and pending work is run, before the file is queued;
    // otherwise the download could start under the Wi-Fi or the permission left by the row before.
    UserDefaults::Standard().SetBool(kKey, false);
    Reachability::SetStatusForTesting(NetworkStatus::kCellular);
    RunLoop::Main().RunPending();
    platform_.ClearRequests();
    // Each row queues a new file, book1.epub and then book2.epub, because a file already complete
    // would satisfy the final wait without any download.
    const std::string url = platform_.FileUrl("book" + std::to_string(++book) + ".epub");
    queue->addFileUrlToQueue(url);
    // The loop runs for a while so that a queue that ignored the network would have time to send
    // its request and be caught.
    RunLoop::Main().RunFor(0.3);
    EXPECT_EQ(0u, platform_.RequestCount());
    EXPECT_EQ(0u, queue->currentDonwloadingCount());
    c.release();
    EXPECT_TRUE(RunUntil([&] { return queue->isFileInQueue(url) == PLOV_DownloadManager::kComplete; }));
    // The count was cleared at the start of the row and was zero while held, so the release led to
    // exactly one request for the file.
    EXPECT_EQ(1u, platform_.RequestCount());
  }
}

TEST_F(KVSystemSettingViewControllerTest, ClearCacheRemovesCoverFilesOnly) {
  const std::string covers = BookCoverFolder();
  const std::string caches = PLOV_CommonStuff::getAppLibCaches();
  ASSERT_TRUE(PLOV_CommonStuff::createDir(covers + "/inner"));
  ASSERT_TRUE(WriteFile(covers + "/M0001.jpg", "x"));
  ASSERT_TRUE(WriteFile(covers + "/M0002.jpg", "y"));
  // A file one level down marks the limit of the clearing: files directly in the cover folder go,
  // while a subfolder keeps its contents.
  ASSERT_TRUE(WriteFile(covers + "/inner/keep.jpg", "z"));
  ASSERT_TRUE(WriteFile(caches + "/book.epub", "b"));
  auto s = ShowDetail();
  UITestDriver::tap(UITestDriver::find("TableViewCell", "清理缓存"));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(covers + "/M0001.jpg"));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(covers + "/M0002.jpg"));
  EXPECT_TRUE(PLOV_CommonStuff::isPathExist(covers + "/inner/keep.jpg"));
  EXPECT_TRUE(PLOV_CommonStuff::isPathExist(caches + "/book.epub"));
  ::remove((caches + "/book.epub").c_str());
}

}  // namespace
}  // namespace qx::test
