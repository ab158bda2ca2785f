// The address book painted to PNG and compared with the checked-in pictures: three recent
// contacts under their header, and three found by a search, both below the navigation bar.
// Set QX_UPDATE_GOLDEN=1 to rewrite them after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXAddressControl.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

class AddressGoldenTest : public shell_test::MainFrameTest {
 protected:
  // Paints the whole navigation view, bar included. In update mode the golden is written first and
  // the comparison still runs, now against the new picture. ASSERT is allowed here because the
  // function returns void.
  void Compare(const char* name) {
    qx::test::TempDir dir;
    const std::string golden = qx::test::SourceDir() + "/tests/golden/" + name;
    if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
      ASSERT_TRUE(RenderViewToPng(*Nav()->view(), golden, 1));
    }
    ASSERT_TRUE(RenderViewToPng(*Nav()->view(), dir / "now.png", 1));
    PngDiff d = ComparePng(dir / "now.png", golden, 40);
    EXPECT_TRUE(d.ok(0.005)) << d.error << " differing=" << d.differing << " of " << d.total;
  }
};

TEST_F(AddressGoldenTest, ThreeRecentContacts) {
  ASSERT_TRUE(SignIn());
  // The third contact has no phone number, so the picture also covers a row with that field empty.
  const char* const kPeople[][4] = {
      {"g1", "王小明", "13800000002", "研发部"},
      {"g2", "李华", "13800000003", "市场部"},
      {"g3", "Bob Li", "", "Sales"},
  };
  for (const auto& p : kPeople) {
    TContactsItem it;
    it.uid = p[0];
    it.name = p[1];
    it.mobilenumber = p[2];
    it.organization = "总部";
    it.department = p[3];
    QXContacts().addRecentContact(it);
  }
  auto s = ViewController::make<QXAddressControl>();
  s->setTitle("通讯录");
  Nav()->pushViewController(s, false);
  UITestDriver::advance(1);
  // Checks the list before painting, so a wrong number of rows is reported as such and not as a
  // picture that differs.
  ASSERT_EQ(s->numberOfRowsInSection(*s->tableView, 0), 3);

  Compare("address_recent.png");
}

TEST_F(AddressGoldenTest, ThreeFoundContacts) {
  ASSERT_TRUE(SignIn());
  // The answer has to be in place before the typing below starts the search. Its third item has no
  // mobilenumber attribute at all.
  server_.SetReply("410",
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"410\" errno=\"0\">"
                   "<item id=\"s1\" name=\"王小明\" mobilenumber=\"13800000002\" "
                   "organization=\"总部\" department=\"研发部\"/>"
                   "<item id=\"s2\" name=\"王芳\" mobilenumber=\"13800000007\" "
                   "organization=\"总部\" department=\"市场部\"/>"
                   "<item id=\"s3\" name=\"王强\" organization=\"分部\" department=\"Sales\"/>"
                   "</root>");
  auto s = ViewController::make<QXAddressControl>();
  s->setTitle("通讯录");
  Nav()->pushViewController(s, false);
  UITestDriver::advance(1);
  UITestDriver::tap(s->searchField.get());
  UITestDriver::type("王");
  // Waits for both conditions, because the switch away from the recent list and the arrival of the
  // three results need not happen together.
  ASSERT_TRUE(UITestDriver::waitUntil(
      [&] { return !s->isShowingRecent() && s->numberOfRowsInSection(*s->tableView, 0) == 3; }, 5));
  // Ends the editing and lets the screen settle, so that the picture does not depend on the state
  // of an active text field.
  s->searchField->resignFirstResponder();
  UITestDriver::advance(1);
  Compare("address_search.png");
}

}  // namespace
