// Shared fixture of the sign-in screen tests: the training fixture (signed-in user, loopback
// server, virtual time, a navigation stack) with sign-in replies, opening the list or a
// detail, a camera whose frames are generated QR pictures, and the outcome alert's button.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Classes/QXSearchQRCode.h"
#include "iphone/Classes/QXTableView.h"
#include "iphone/Classes/QXTrainDetailSignController.h"
#include "iphone/Classes/QXTrainSignController.h"
#include "iphone/Classes/QXTrainSignView.h"
#include "libs/business_model/content/qxtrainsignin.h"
#include "platform/camera/qrcamera.h"
#include "tests/iphone/Classes/traintest.h"
#include "tests/platform/camera/qrpictures.h"

namespace trainsigntest {

using traintest::Errno;

/// One sign-in of a reply.
struct Sig {
  std::string id, title, flag = "nosignin";
  int mode = 0, signed_ = 3;
  std::string Xml() const {
    return "<item id=\"" + id + "\" title=\"" + title + "\" trainid=\"t-" + id + "\" time=\"2026-12-20 08:30\" "
           "address=\"一号楼\" signintime=\"2026-12-20 08:31\" flag=\"" + flag + "\" trainname=\"新任经理培训\" mode=\"" +
           std::to_string(mode) + "\" signinnum=\"" + std::to_string(signed_) + "\"/>";
  }
};

inline std::string Sigs(const std::vector<Sig>& list) {
  std::string out;
  for (const Sig& s : list) out += s.Xml();
  return out;
}

inline std::vector<Sig> Many(int from, int n, const std::string& flag = "nosignin") {
  std::vector<Sig> out;
  for (int i = from; i < from + n; ++i) out.push_back({"s-" + std::to_string(i), "签到" + std::to_string(i), flag});
  return out;
}

inline std::string Info(const Sig& s, int err = 0) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"2111\" errno=\"" + std::to_string(err) + "\">" +
         s.Xml() + "</root>";
}

class SignTest : public traintest::TrainTest {
 protected:
  void SetUp() override {
    TrainTest::SetUp();
    frames_ = std::make_unique<qx::test::TempDir>();
    qx::camera::SetDevicePath(frames_->path());
  }
  void TearDown() override {
    TrainTest::TearDown();
    qx::camera::SetDeviceOpener(nullptr);
    qx::camera::SetDevicePath("");
  }

  /// Opens the sign-in list with a first page of `total` sign-ins holding `items`.
  std::shared_ptr<QXTrainSignController> OpenList(const std::vector<Sig>& items, int total = -1) {
    server_.SetReply("2110", Page(2110, total < 0 ? static_cast<int>(items.size()) : total, 1, Sigs(items)));
    auto screen = qx::ui::ViewController::make<QXTrainSignController>();
    screen->setTitle("我的签到");
    const int before = Requests("2110");
    nav_->pushViewController(screen, false);
    qx::ui::UITestDriver::settle();
    EXPECT_TRUE(WaitRequests("2110", before + 1));
    Wait([&] { return !screen->listView->currentList()->IsRunning(); });
    qx::ui::UITestDriver::advance(1);
    return screen;
  }
  static int Rows(QXTrainSignView& l) { return l.numberOfRowsInSection(*l.tableviewlist(), 0); }

  /// Taps a row of the list and waits for the detail screen.
  QXTrainDetailSignController* TapRow(QXTrainSignController& list, int row) {
    list.listView->didSelectRowAtIndexPath(*list.listView->tableviewlist(), qx::ui::IndexPath(0, row));
    qx::ui::UITestDriver::advance(1);
    return TopAs<QXTrainDetailSignController>();
  }

  /// Pushes a detail screen for the sign-in, as the list does.
  std::shared_ptr<QXTrainDetailSignController> OpenDetail(const Sig& s) {
    TTrainSignInItem item;
    item.id = s.id;
    item.title = s.title;
    item.trainid = "t-" + s.id;
    item.time = "2026-12-20 08:30";
    item.address = "一号楼";
    item.signintime = "2026-12-20 08:31";
    item.flag = s.flag;
    item.trainname = "新任经理培训";
    item.mode = s.mode;
    item.signinnum = s.signed_;
    auto screen = qx::ui::ViewController::make<QXTrainDetailSignController>();
    screen->setInfo(&item);
    nav_->pushViewController(screen, false);
    qx::ui::UITestDriver::advance(1);
    return screen;
  }

  /// The QR picture of `text` (made once per process and text), copied `copies` times into
  /// the camera's folder as its frames.
  void Frames(const std::string& text, int copies = 1) {
    static std::map<std::string, std::string> made;
    static qx::test::TempDir store;
    auto it = made.find(text);
    if (it == made.end()) {
      const std::string path = store / ("q" + std::to_string(made.size()) + ".png");
      ASSERT_TRUE(qrpictures::Make(path, text, 240, static_cast<int>(made.size() % 4) * 10, 5, 3)) << text;
      it = made.emplace(text, path).first;
    }
    const std::string bytes = qx::test::ReadFile(it->second);
    for (int i = 0; i < copies; ++i)
      qx::test::WriteFile(*frames_ / ("f" + std::to_string(frameCount_++) + ".png"), bytes);
  }

  /// Opens the scanner from the screen on top (its scan button) and lets the camera start.
  QXSearchQRCode* Scan() {
    if (auto* list = TopAs<QXTrainSignController>()) list->gotoSweep();
    else if (auto* detail = TopAs<QXTrainDetailSignController>()) detail->gotoSweep();
    qx::ui::UITestDriver::settle();
    auto* scanner = TopAs<QXSearchQRCode>();
    EXPECT_NE(nullptr, scanner);
    qx::ui::UITestDriver::advance(QXSearchQRCode::kStartDelay + 0.1);
    return scanner;
  }
  /// Waits for the scanner's outcome alert and answers its message.
  std::string Outcome(QXSearchQRCode* scanner) {
    if (!scanner) return "";
    Wait([&] { return scanner->outcomeAlert() != nullptr; }, 30);
    qx::ui::UITestDriver::settle();
    QXAlertView* a = scanner->outcomeAlert();
    if (!a) return "";
    std::string text;
    for (qx::ui::View* v : qx::ui::UITestDriver::findAll("Label"))
      if (v->isDescendantOf(a)) text += v->displayText();
    return text;
  }
  /// Taps the alert's one button and lets the screens move.
  void Close(QXSearchQRCode* scanner) {
    ASSERT_NE(nullptr, scanner->outcomeAlert());
    ASSERT_NE(nullptr, scanner->outcomeAlert()->confirmButton());
    scanner->outcomeAlert()->buttonPressed(*scanner->outcomeAlert()->confirmButton());
    qx::ui::UITestDriver::advance(1);
  }

  std::unique_ptr<qx::test::TempDir> frames_;
  int frameCount_ = 0;
};

}  // namespace trainsigntest
