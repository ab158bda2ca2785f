// Category tree against the loopback server: the tree in the server's order with its "div"
// rule, one answer per request, failures reported with the tree of the last good answer kept
// in the cache, the offline answer rebuilt from the cache, and hostile trees bounded.
#include "libs/business_model/content/qxcategory.h"

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace {

struct Finish : IMUpdateDataListener {
  int calls = 0, result = -99;
  void* userData = nullptr;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* u, int r) override { ++calls; result = r; userData = u; }
};

class CategoryTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    root_ = std::make_unique<qx::test::TempDir>();
    qx::SetDataRoot(root_->path());
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXCategory::GetInstance()->ResetForTesting();
    ASSERT_TRUE(server_.Start());
    QXSettings* s = QXSettings::GetInstance();
    s->SetServerUrl(server_.Url("/mlearn/api").c_str());
    s->SetCenterServerUrl(server_.Url("/center/api").c_str());
    s->SetCustomer("demo");
    s->SetUserName("demo");
    QXGlobal::TheOne()->SetSessionID(QXString("a1b2c3"));
  }
  void TearDown() override {
    QXCategory::GetInstance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    server_.Stop();
    LoopTest::TearDown();
  }
  int Fetch(Finish& f) {
    QXCategory* c = QXCategory::GetInstance();
    c->SetListener(&f);
    c->SetUserData(this);
    int before = f.calls;
    if (!c->UpdateData()) return -100;
    EXPECT_TRUE(qx::RunLoop::Main().RunUntil([&] { return f.calls > before; }, 20));
    return f.result;
  }
  std::unique_ptr<qx::test::TempDir> root_;
  qx::test::TestServer server_;
};

TEST_F(CategoryTest, TreeInServerOrder) {
  Finish f;
  ASSERT_EQ(0, Fetch(f));
  EXPECT_EQ(1, f.calls);
  EXPECT_EQ(this, f.userData);
  QXCategory* c = QXCategory::GetInstance();
  ASSERT_EQ(6, c->TopItemCount());
  const char* types[] = {"Recommend", "course", "news", "interaction", "mycenter", "app"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(types[i], c->GetTopItem(i)->m_type);
  EXPECT_EQ(nullptr, c->GetTopItem(6));
  EXPECT_EQ(nullptr, c->GetTopItem(-1));
  EXPECT_EQ(5, c->FindTopIndex("APP"));
  QXCategoryItem* course = c->GetTopItem(1);
  EXPECT_EQ(4, course->ChildItemCount());
  EXPECT_EQ(3, course->FrontChildItemCount()) << "up to and including the first div";
  EXPECT_EQ("课程", course->m_title);
  QXCategoryItem* app = c->GetTopItem(5);
  EXPECT_EQ(4, app->FrontChildItemCount()) << "no div: all";
  app->RemoveChildItem(9);
  app->RemoveChildItem(0);
  EXPECT_EQ("favorites", app->GetChildItem(0)->m_type);
  ASSERT_NE(std::string::npos, server_.LastRequest().target.find("no=200"));
}

TEST_F(CategoryTest, FailuresAndTheOfflineAnswerFromTheCache) {
  Finish f;
  ASSERT_EQ(0, Fetch(f));
  struct Case { const char* name; const char* variant; bool offline; bool ok; };
  const Case kCases[] = {
      {"server error", "error", false, false},
      {"offline from the cache", "", true, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    server_.SetVariant("200", k.variant);
    QXGlobal::TheOne()->SetOffline(k.offline ? 1 : 0);
    int r = Fetch(f);
    if (k.ok) {
      EXPECT_EQ(0, r);
      QXCategory* c = QXCategory::GetInstance();
      ASSERT_EQ(6, c->TopItemCount());
      EXPECT_EQ(4, c->GetTopItem(1)->ChildItemCount());
      EXPECT_EQ("外语", c->GetTopItem(1)->GetChildItem(3)->m_title);
    } else {
      EXPECT_NE(0, r);
    }
  }
}

TEST_F(CategoryTest, HostileTreesAreBounded) {
  std::string deep = "<root no=\"200\" errno=\"0\">";
  for (int i = 0; i < 50; ++i) deep += "<outline id=\"" + std::to_string(i) + "\" type=\"course\">";
  for (int i = 0; i < 50; ++i) deep += "</outline>";
  deep += "</root>";
  std::string wide = "<root no=\"200\" errno=\"0\">";
  for (int i = 0; i < 3000; ++i) wide += "<outline id=\"x\" type=\"news\"/>";
  wide += "</root>";
  std::string longType =
      "<root no=\"200\" errno=\"0\"><outline id=\"1\" type=\"一二三四五六七\"/></root>";
  struct Case { const char* name; std::string body; int top; const char* firstType; };
  const Case kCases[] = {
      {"deep nesting", deep, 1, "course"},
      {"too many", wide, QXCategory::kMaxCategories, "news"},
      {"type cut on a character", longType, 1, "一二三四五"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    server_.SetReply("200", k.body);
    Finish f;
    ASSERT_EQ(0, Fetch(f));
    QXCategory* c = QXCategory::GetInstance();
    EXPECT_EQ(k.top, c->TopItemCount());
    ASSERT_NE(nullptr, c->GetTopItem(0));
    EXPECT_EQ(k.firstType, c->GetTopItem(0)->m_type);
  }
  // Depth stops at kMaxDepth levels.
  server_.SetReply("200", deep);
  Finish f;
  ASSERT_EQ(0, Fetch(f));
  int depth = 0;
  for (QXCategoryItem* it = QXCategory::GetInstance()->GetTopItem(0); it; it = it->GetChildItem(0)) ++depth;
  EXPECT_EQ(QXCategory::kMaxDepth, depth);
}

}  // namespace
