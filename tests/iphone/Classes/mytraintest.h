// Shared fixture of the user's own class screens: the training fixture with helpers that make
// class list, class record and lecturer replies, and that open the class screen.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "iphone/Classes/QXMyTrainContentViewController.h"
#include "iphone/Classes/QXMyTrainInfoViewController.h"
#include "libs/business_model/content/qxmytrainhandler.h"
#include "libs/business_model/content/qxmytrainlist.h"
#include "tests/iphone/Classes/traintest.h"

namespace mytraintest {

using traintest::Errno;

/// One of the user's classes in a list reply.
struct Mine {
  Mine(std::string i, std::string t, std::string s = "1", std::string img = "")
      : id(std::move(i)), title(std::move(t)), state(std::move(s)), image(std::move(img)) {}
  std::string id, title, state, image, extra;
  std::string Xml() const {
    return "<item id=\"" + id + "\" title=\"" + title + "\" state=\"" + state + "\" image=\"" + image +
           "\" traintime=\"2026-12-20\" address=\"上海\" organizer=\"人力资源部\" object=\"新任经理\" "
           "business=\"管理\" category=\"领导力\" " + extra + "/>";
  }
};

inline std::vector<Mine> ManyMine(int from, int n) {
  std::vector<Mine> out;
  for (int i = from; i < from + n; ++i) out.push_back({"m" + std::to_string(i), "班" + std::to_string(i)});
  return out;
}

inline std::string MineItems(const std::vector<Mine>& list) {
  std::string out;
  for (const Mine& m : list) out += m.Xml();
  return out;
}

/// One activity of a class record.
struct Act {
  std::string time, course, courseid, lecturer, lecturerid;
  std::string Xml() const {
    return "<arrangement time=\"" + time + "\" course=\"" + course + "\" courseid=\"" + courseid +
           "\" lecturer=\"" + lecturer + "\" lecturerid=\"" + lecturerid + "\"/>";
  }
};

/// A class record reply: the class screen's record and the content page read the same one.
inline std::string Record(const std::string& tablist, const std::string& attrs = "",
                          const std::vector<Act>& acts = {}) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"2121\" errno=\"0\"><item id=\"m-1\" "
                    "title=\"新任经理培训\" tablist=\"" + tablist + "\" " + attrs + ">";
  for (const Act& a : acts) out += a.Xml();
  return out + "</item></root>";
}

class MyTrainTest : public traintest::TrainTest {
 protected:
  /// Pushes the class screen for "m-1" and waits until the record and content requests end.
  std::shared_ptr<QXMyTrainInfoViewController> OpenClass(const std::string& reply,
                                                         const std::string& title = "开班标题") {
    server_.SetReply("2121", reply);
    auto screen = qx::ui::ViewController::make<QXMyTrainInfoViewController>();
    screen->setTrainID("m-1");
    screen->setTitle(title);
    const int before = Requests("2121");
    nav_->pushViewController(screen, false);
    qx::ui::UITestDriver::settle();
    EXPECT_TRUE(WaitRequests("2121", before + 2));
    Wait([&] {
      return screen->recordResult() != QXMyTrainInfoViewController::kNoAnswer &&
             !screen->contentPage()->handler()->IsRunning();
    });
    qx::ui::UITestDriver::advance(1);
    return screen;
  }
};

}  // namespace mytraintest
