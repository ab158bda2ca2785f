// Shared fixture of the search screen tests: the content list fixture plus the search
// history file of the signed-in user and a pushed search screen for a flag.
#pragma once
#include <tinyxml.h>

#include <string>
#include <vector>

#include "iphone/Classes/QXSearchHotControl.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "libs/business_model/content/qxsearch.h"
#include "tests/iphone/Classes/liststest.h"

namespace searchtest {

struct Quiet : IMUpdateDataListener {
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int) override {}
};

class SearchTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // As the application's own navigation controllers: the bar sits above the screens.
    nav_->navigationBar()->setTranslucent(false);
  }
  void TearDown() override {
    if (nav_) nav_->popToRootViewController(false);
    qx::ui::UITestDriver::advance(2);
    hot_.reset();
    ListsTest::TearDown();
  }
  /// Stores keys so that the history lists them in this order, newest first.
  static void SeedHistory(const std::vector<std::string>& newestFirst) {
    Quiet quiet;
    QXSearch history(&quiet);
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) history.SaveKey(it->c_str());
  }
  static std::string HistoryPath() {
    return QXGlobal::TheOne()->GetUserDir().Utf8() + QXSearch::kRecentKeyFile;
  }
  /// The keys of "recentkey.xml" read straight from the file, in file order.
  static std::vector<std::string> HistoryFile() {
    std::vector<std::string> out;
    TiXmlDocument doc(HistoryPath().c_str());
    if (!doc.LoadFile(TIXML_ENCODING_UTF8) || !doc.RootElement()) return out;
    for (TiXmlElement* e = doc.RootElement()->FirstChildElement("item"); e; e = e->NextSiblingElement("item"))
      out.push_back(e->Attribute("key") ? e->Attribute("key") : "");
    return out;
  }
  /// Pushes the search screen for `flag` and waits for its keys (or its failure).
  QXSearchHotControl* OpenSearch(const std::string& flag, bool waitForKeys = true) {
    hot_ = qx::ui::ViewController::make<QXSearchHotControl>();
    hot_->setFlag(flag);
    hot_->setTitle(liststest::L("search"));
    nav_->pushViewController(hot_, false);
    Settle();
    if (waitForKeys) {
      EXPECT_TRUE(Wait([&] { return !hot_->hotkeyarray.empty(); }));
      qx::ui::UITestDriver::advance(1);
    }
    return hot_.get();
  }
  std::shared_ptr<QXSearchHotControl> hot_;
};

}  // namespace searchtest
