// The expert picker against the loopback server: the search text follows every edit where
// it happens (typing, inserting in the middle, deleting a selection), the recent contacts
// for an empty field, and the load-more row by the automatic-loading setting.
#include "iphone/Classes/QXExpertsController.h"

#include "iphone/Classes/QXQuestionControl.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

// The extra text lands among the root's attributes, which is where a test puts the paging values
// totalcount and pageno. Left empty, the reply carries items without paging.
std::string Reply410(const std::string& items, const char* extra = "") {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"410\" errno=\"0\" ") +
         extra + ">" + items + "</root>";
}

// Stands in for the question screen that receives the choice. The override records the pair in the
// order name, id and doesn't call the base, so the test sees exactly what the picker handed over
// and how often.
class ExpertsRecordingQuestion : public QXQuestionControl {
 public:
  void getExpertsName(const std::string& name, const std::string& id) override {
    experts.emplace_back(name, id);
  }
  std::vector<std::pair<std::string, std::string>> experts;
};

class ExpertPickerTest : public shell_test::MainFrameTest {
 protected:
  // The question may be null when a test makes no choice. The screen settles before the field
  // takes the focus, because the driver's typing goes to whatever is being edited.
  std::shared_ptr<QXExpertsController> Open(QXQuestionControl* q) {
    auto s = ViewController::make<QXExpertsController>();
    s->setQuestionctrl(q);
    Nav()->pushViewController(s, false);
    UITestDriver::settle();
    s->searchField->becomeFirstResponder();
    UITestDriver::settle();
    return s;
  }
  // Returns the search keys in the order the server got them. Comparing the whole list, not just
  // its last entry, also catches a search sent twice or for a text in between.
  std::vector<std::string> Keys() {
    std::vector<std::string> out;
    for (const auto& r : server_.Requests())
      if (r.Command() == "410") out.push_back(r.Param("key"));
    return out;
  }
  static std::vector<std::string> Names(QXExpertsController& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.contacts()->GetItemCount(); ++i) {
      TContactsItem it;
      s.contacts()->GetItem(i, it);
      out.push_back(it.name);
    }
    return out;
  }
  // Written through a temporary object, so the recent contacts can't live in one QXContacts: the
  // picker finds them through its own.
  static void AddRecent(const char* id, const char* name) {
    TContactsItem item;
    item.uid = id;
    item.name = name;
    QXContacts().addRecentContact(item);
  }
};

TEST_F(ExpertPickerTest, TheSearchTextFollowsEveryEditWhereItHappens) {
  ASSERT_TRUE(SignIn());
  AddRecent("r1", "甲");
  AddRecent("r2", "乙");
  auto s = Open(nullptr);
  // Drops what signing in sent; the wait in the loop counts requests, and older ones would satisfy
  // it too early.
  server_.ClearRequests();
  struct Step {
    const char* name;
    std::function<void(TextField&)> edit;
    const char* key;  // "" when the recent contacts show
  };
  // Each step edits what the one before left, so their order matters. From "ab", x at position 0
  // gives "xab"; the range (1, 1) covers the a, and deleting it gives "xb"; the paste replaces
  // both letters; the last range covers the two pasted characters.
  const Step kSteps[] = {
      {"type a", [](TextField&) { UITestDriver::type("a"); }, "a"},
      {"type b", [](TextField&) { UITestDriver::type("b"); }, "ab"},
      {"insert before", [](TextField& f) { f.setSelectedRange(TextRange(0, 0)); UITestDriver::type("x"); }, "xab"},
      {"delete a selection", [](TextField& f) { f.setSelectedRange(TextRange(1, 1)); UITestDriver::backspace(); }, "xb"},
      {"paste over a selection", [](TextField& f) { f.setSelectedRange(TextRange(0, 2)); f.paste("张三"); }, "张三"},
      {"delete everything", [](TextField& f) { f.setSelectedRange(TextRange(0, 2)); UITestDriver::backspace(); }, ""},
  };
  std::vector<std::string> expected;
  for (const Step& st : kSteps) {
    SCOPED_TRACE(st.name);
    st.edit(*s->searchField);
    UITestDriver::advance(1);
    if (*st.key) {
      expected.push_back(st.key);
      ASSERT_TRUE(server_.WaitForRequests(expected.size(), std::chrono::seconds(5)));
      // The wait above ends when the server has the request; the reply still has to reach the
      // screen before its state can be checked.
      UITestDriver::advance(1);
      EXPECT_FALSE(s->isShowingRecent());
    } else {
      EXPECT_TRUE(s->isShowingRecent());
      EXPECT_EQ(s->titleForHeaderInSection(*s->tableView, 0), "最近联系人");
      // Newest first: 乙 was added after 甲 and so leads.
      EXPECT_EQ(Names(*s), (std::vector<std::string>{"乙", "甲"}));
    }
    // Checked after the emptying step as well, where nothing was added to the expected list:
    // clearing the field must not send a search.
    EXPECT_EQ(Keys(), expected);
  }
}

TEST_F(ExpertPickerTest, LoadMoreButtonUntilTheLastPageThenAChoice) {
  ASSERT_TRUE(SignIn());
  QXSettings::GetInstance()->SetAutoLoadMore(0);
  auto question = ViewController::make<ExpertsRecordingQuestion>();
  Nav()->pushViewController(question, false);
  auto s = Open(question.get());
  // A quick search is one page, so the paged form is what brings a load-more row.
  server_.QueueReply("410", Reply410("<item id=\"e1\" name=\"专家一\"/>", "totalcount=\"31\" pageno=\"1\""));
  s->contacts()->Search("zhuan");
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return s->contacts()->GetItemCount() == 1; }, 20));
  // The search was started on the contacts directly, not through the field, so the test has the
  // screen load its table itself.
  s->loadTableList();
  // Just one item has come, but the total says 31, so page 1 can't be the last. After page 2 the
  // end is reached with two items in the list, which shows that the total and page number decide
  // it, not the items received.
  ASSERT_FALSE(s->contacts()->IsEnd());
  EXPECT_EQ(s->numberOfRowsInSection(*s->tableView, 0), 2);
  auto last = s->cellForRowAtIndexPath(*s->tableView, IndexPath(0, 1));
  Button* more = nullptr;
  for (const auto& v : last->subviews())
    if (auto* b = dynamic_cast<Button*>(v.get())) more = b;
  ASSERT_NE(more, nullptr) << "automatic loading off: a button";
  server_.QueueReply("410", Reply410("<item id=\"e2\" name=\"专家二\"/>", "totalcount=\"31\" pageno=\"2\""));
  s->loadMore();
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return s->contacts()->GetItemCount() == 2; }, 20));
  EXPECT_TRUE(s->contacts()->IsEnd());
  // The count is 2 as before for another reason: then one contact and the load-more row, now two
  // contacts and no extra row. Row 1, chosen below, is therefore the second expert.
  EXPECT_EQ(s->numberOfRowsInSection(*s->tableView, 0), 2) << "no load-more row after the last page";

  s->didSelectRowAtIndexPath(*s->tableView, IndexPath(0, 1));
  UITestDriver::advance(1);
  ASSERT_EQ(question->experts.size(), 1u);
  EXPECT_EQ(question->experts[0], (std::pair<std::string, std::string>{"专家二", "e2"}));
  EXPECT_EQ(Nav()->topViewController(), question.get());
  // A fresh object reads the recent contacts anew, so finding e2 at the top shows that the choice
  // was stored and not just kept by the picker.
  QXContacts recent;
  ASSERT_TRUE(recent.getRecentContacts());
  TContactsItem top;
  ASSERT_TRUE(recent.GetItem(0, top));
  EXPECT_EQ(top.uid, "e2");
}

}  // namespace
