// Shared fixture of the training-class screen tests: the content lists' fixture (signed-in
// user, loopback server, virtual time, a navigation stack over a host screen) with helpers
// that build class replies and count the requests of a command.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "iphone/Classes/QXTrainApplyController.h"
#include "iphone/Classes/QXTrainApplyView.h"
#include "iphone/Classes/QXTrainContentViewController.h"
#include "libs/business_model/content/qxtraincontent.h"
#include "libs/business_model/content/qxtrainlist.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/stringformat.h"
#include "platform/ui/controllers/alertview.h"
#include "tests/iphone/Classes/liststest.h"

namespace traintest {

/// One class of a list reply.
struct Cls {
  // Only id and title must be given. The defaults make a class in state "1" with the flag
  // "train_apply" and no picture.
  Cls(std::string i, std::string t, std::string s = "1", std::string f = "train_apply", std::string img = "",
      std::string x = "")
      : id(std::move(i)), title(std::move(t)), state(std::move(s)), flag(std::move(f)), image(std::move(img)),
        extra(std::move(x)) {}
  // extra holds ready-made attributes such as audit="2". Xml() pastes it in as it stands, so it
  // must be well-formed attribute text or empty.
  std::string id, title, state, flag, image, extra;
  std::string Xml() const {
    // Values are joined in without XML escaping, so a title with a quote, & or < would spoil the
    // whole reply.
    return "<item id=\"" + id + "\" flag=\"" + flag + "\" title=\"" + title + "\" state=\"" + state +
           "\" image=\"" + image + "\" traindate=\"2026-12-20\" address=\"上海\" organizer=\"人力资源部\" "
           "object=\"新任经理\" business=\"管理\" category=\"领导力\" " + extra + "/>";
  }
};

// Gives just the items, with no root element around them; the caller supplies that. An empty list
// gives an empty string.
inline std::string Classes(const std::vector<Cls>& list) {
  std::string out;
  for (const Cls& c : list) out += c.Xml();
  return out;
}

/// One arrangement row of a detail reply.
struct Arr {
  std::string time, course, id, lecturer;
  int score = 0, credit = 0;
  std::string Xml() const {
    return "<arrangement time=\"" + time + "\" course=\"" + course + "\" id=\"" + id + "\" lecturer=\"" + lecturer +
           "\" score=\"" + std::to_string(score) + "\" credit=\"" + std::to_string(credit) + "\"/>";
  }
};

// The item id is fixed to c1, the same id that Item() puts into sID, so a screen opened for that
// item gets a reply about its own class.
inline std::string Detail(const std::string& attrs, const std::vector<Arr>& rows) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"1010\" errno=\"0\"><item id=\"c1\" " +
                    attrs + ">";
  for (const Arr& a : rows) out += a.Xml();
  return out + "</item></root>";
}

// A reply with a root and no content, for the command no with the result err.
inline std::string Errno(const char* no, int err) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"") + no + "\" errno=\"" +
         std::to_string(err) + "\"/>";
}

class TrainTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    // The base fixture goes first because it creates the navigation stack used on the next line.
    ListsTest::SetUp();
    nav_->navigationBar()->setTranslucent(false);  // as the application's bars: screens start below them
    Settle();
  }
  int Requests(const std::string& no) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  // Later matches overwrite earlier ones. If the command was never sent, the result is a
  // default-constructed record, so check Requests() first where that matters.
  qx::test::RecordedRequest Last(const std::string& no) const {
    qx::test::RecordedRequest last;
    for (const auto& r : server_.Requests())
      if (r.Command() == no) last = r;
    return last;
  }
  bool WaitRequests(const std::string& no, int n) {
    // At least n is enough, so a surplus request passes here. A test that needs an exact number
    // must compare Requests() afterwards.
    return Wait([&] { return Requests(no) >= n; });
  }
  qx::ui::ViewController* Top() { return nav_->topViewController(); }
  template <class T>
  T* TopAs() { return dynamic_cast<T*>(Top()); }
  static qx::ui::AlertView* VisibleAlert() {
    auto shown = qx::ui::ModalChoiceView::visible();
    // Null has two meanings: nothing is shown, or the last choice view shown is not an AlertView.
    return shown.empty() ? nullptr : dynamic_cast<qx::ui::AlertView*>(shown.back());
  }
  /// Pushes a class detail screen for the item and waits for its content answer.
  std::shared_ptr<QXTrainContentViewController> OpenDetail(const QXTrainBaseItem& item, bool wait = true) {
    auto screen = qx::ui::ViewController::make<QXTrainContentViewController>();
    // Item and title are set before the push, so that anything the screen does while it is being
    // shown already finds them.
    screen->item = item;
    screen->setTitle(item.title);
    // Counted before the push, so that earlier detail requests do not end the wait: after two of
    // them it waits for the third.
    const int before = Requests("1010");
    nav_->pushViewController(screen, false);
    qx::ui::UITestDriver::settle();
    if (wait) {
      EXPECT_TRUE(WaitRequests("1010", before + 1));
      // The server has recorded the request by now, but its answer may still be on the way, so the
      // handler must also come to rest.
      Wait([&] { return !screen->handler()->IsRunning(); });
      qx::ui::UITestDriver::settle();
    }
    return screen;
  }
  static QXTrainBaseItem Item(const std::string& state, const std::string& audit = "2",
                              const std::string& jid = "c1@rooms.example") {
    QXTrainBaseItem it;
    it.title = "新任经理培训";
    it.sID = "c1";
    it.organizer = "主办: 人力资源部";
    it.address = "地点: 上海";
    it.business = "业务: 管理";
    it.category = "类别: 领导力";
    it.state = state;
    it.audit = audit;
    it.roomid = "room-1";
    it.roomJid = jid;
    it.roompwd = "Room-Secret-1";
    return it;
  }
};

}  // namespace traintest
