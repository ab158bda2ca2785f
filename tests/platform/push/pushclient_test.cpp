// Push client: payload parsing, the device token reaching the delegate, tags and alias
// answered once on the main loop, refusals, and a payload handed in reaching the delegate.
#include "platform/push/pushclient.h"

#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"
#include "tests/support/testenv.h"

namespace qx::push {
namespace {

// Drives the process-wide PushClient and Application through registration, tag requests and
// incoming payloads, and checks what reaches a recording delegate or a callback. Both objects
// outlive a test, so the fixture resets them before and after each one and gives each test its own
// temporary data root. Registration and tag answers wait on the main run loop and show up only
// after RunPending, while Deliver reaches the delegate before it returns. The payload parser is
// tested without the fixture.
class PushTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    root_ = std::make_unique<qx::test::TempDir>();
    // The data root is set before the resets, so any file work they do falls in the temporary
    // folder.
    qx::SetDataRoot(root_->path());
    ui::Application::shared().reset();
    PushClient::Shared().Reset();
  }
  void TearDown() override {
    ui::Application::shared().reset();
    PushClient::Shared().Reset();
    LoopTest::TearDown();
  }
  std::unique_ptr<qx::test::TempDir> root_;
};

// Keeps copies in order of arrival, so a test can check how many calls came as well as what they
// carried.
struct Recorder : ui::ApplicationDelegate {
  std::vector<std::string> tokens;
  std::vector<std::map<std::string, std::string>> payloads;
  void didRegisterForRemoteNotifications(ui::Application&, const std::string& t) override {
    tokens.push_back(t);
  }
  void didReceiveRemoteNotification(ui::Application&,
                                    const std::map<std::string, std::string>& p) override {
    payloads.push_back(p);
  }
};

TEST(PushPayload, ParsesTable) {
  // The key names an entry of the flattened result: nested names are joined with a dot, so
  // {"aps":{"badge":3}} is looked up as aps.badge and gives the text 3.
  struct Case { const char* name; const char* json; bool ok; const char* key; const char* value; };
  const Case kCases[] = {
      {"nested alert", R"({"aps":{"alert":"新课程","badge":1},"cmdtype":"course"})", true,
       "aps.alert", "新课程"},
      {"number kept as text", R"({"aps":{"badge":3}})", true, "aps.badge", "3"},
      {"unicode escape", R"({"cmdkeys":"\u4e2d\ud83d\ude00"})", true, "cmdkeys", "中😀"},
      {"array skipped", R"({"a":[1,{"b":2}],"c":"d"})", true, "c", "d"},
      {"null dropped", R"({"cmdtype":null,"x":"y"})", true, "x", "y"},
      {"not an object", R"(["a"])", false, "", ""},
      {"truncated", R"({"aps":{"alert":"x")", false, "", ""},
      {"trailing bytes", R"({"a":"b"} x)", false, "", ""},
      {"lone low surrogate", R"({"a":"\udc00"})", false, "", ""},
      {"raw control byte", "{\"a\":\"x\ny\"}", false, "", ""},
      {"too deep", R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":{"i":"j"}}}}}}}}})", false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Payload p;
    // An entry is planted before parsing. Success has to replace the old content, and failure has
    // to leave the map empty, even when the input breaks off after some valid members.
    p["stale"] = "x";
    EXPECT_EQ(c.ok, ParsePayloadJson(c.json, &p));
    if (c.ok) {
      // operator[] adds an empty string for a missing key, which still fails here because each
      // accepted row expects a non-empty value.
      EXPECT_EQ(c.value, p[c.key]);
      EXPECT_EQ(0u, p.count("stale"));
    } else {
      EXPECT_TRUE(p.empty());
    }
  }
}

TEST_F(PushTest, RegistrationGivesTheDelegateOneStableToken) {
  Recorder rec;
  ui::Application::shared().setDelegate(&rec);
  PushClient& c = PushClient::Shared();
  // 0x100 lies outside the three known types. The client drops it and reports 7, the three types
  // together.
  c.RegisterForTypes(kTypeBadge | kTypeSound | kTypeAlert | 0x100);
  EXPECT_EQ(7u, c.registeredTypes());
  EXPECT_TRUE(ui::Application::shared().isRegisteredForRemoteNotifications());
  EXPECT_TRUE(rec.tokens.empty()) << "the token arrives on a later loop turn";
  RunLoop::Main().RunPending();
  ASSERT_EQ(1u, rec.tokens.size());
  EXPECT_EQ(64u, rec.tokens[0].size());
  c.RegisterForTypes(7);
  RunLoop::Main().RunPending();
  ASSERT_EQ(2u, rec.tokens.size());
  EXPECT_EQ(rec.tokens[0], rec.tokens[1]) << "the device keeps its token";
}

TEST_F(PushTest, TagsAndAliasAnswerOnceWithTheValues) {
  PushClient& c = PushClient::Shared();
  struct Case { const char* name; bool token; std::set<std::string> tags; std::string alias; int expect; };
  const Case kCases[] = {
      {"no token yet", false, {"a"}, "u1", kTagsAliasNotRegistered},
      {"plain", true, {"dept_7", "新员工"}, "u1", kTagsAliasOk},
      {"alias too long", true, {"a"}, std::string(41, 'x'), kTagsAliasBadAlias},
      {"alias with newline", true, {"a"}, "u\n1", kTagsAliasBadAlias},
      {"empty tag", true, {""}, "u1", kTagsAliasBadTags},
      {"tag with comma", true, {"a,b"}, "u1", kTagsAliasBadTags},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    c.Reset();
    if (k.token) {
      ASSERT_TRUE(c.RegisterDeviceToken("abc"));
    }
    // Starting at -1 keeps a missing answer from looking like a result code, and the counter
    // catches a second answer.
    int calls = 0, got = -1;
    std::string gotAlias;
    // The callback writes to locals of this loop pass, so the loop has to run before the pass
    // ends.
    c.SetTagsAndAlias(k.tags, k.alias, [&](int r, const std::set<std::string>&, const std::string& a) {
      ++calls; got = r; gotAlias = a;
    });
    EXPECT_EQ(0, calls);
    RunLoop::Main().RunPending();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(k.expect, got);
    // The alias is handed back as it was given, even when the request was refused.
    EXPECT_EQ(k.alias, gotAlias);
  }
  // Only the accepted registration was kept.
  std::set<std::string> tags;
  // Four more rows, each with its own Reset, ran after the accepted one. The values read here
  // therefore outlived Reset as well as the refused requests.
  std::string alias;
  ASSERT_TRUE(c.storedTagsAlias(&tags, &alias));
  EXPECT_EQ("u1", alias);
  EXPECT_EQ((std::set<std::string>{"dept_7", "新员工"}), tags);
}

TEST_F(PushTest, InjectedFailureKeepsTheEarlierRegistration) {
  PushClient& c = PushClient::Shared();
  ASSERT_TRUE(c.RegisterDeviceToken("abc"));
  c.SetTagsAndAlias({"t1"}, "u1", nullptr);
  // Set after the first request was made but before the loop has run, the failure still hits the
  // second one: u1 is stored and u2 is answered with 6100.
  c.FailNextTagsAlias(6100);
  int got = -1;
  c.SetTagsAndAlias({"t2"}, "u2", [&](int r, const std::set<std::string>&, const std::string&) { got = r; });
  RunLoop::Main().RunPending();
  EXPECT_EQ(6100, got);
  std::string alias;
  ASSERT_TRUE(c.storedTagsAlias(nullptr, &alias));
  EXPECT_EQ("u1", alias);
  // The failed request counts too.
  EXPECT_EQ(2, c.tagsAliasRequests());
}

TEST_F(PushTest, DeliveredAndLaunchPayloadsAreSeen) {
  Recorder rec;
  ui::Application::shared().setDelegate(&rec);
  PushClient& c = PushClient::Shared();
  c.Deliver({{"aps.alert", "hi"}, {"cmdtype", "exam"}});
  ASSERT_EQ(1u, rec.payloads.size());
  EXPECT_EQ("exam", rec.payloads[0].at("cmdtype"));
  c.SetupWithOptions({{kLaunchRemoteNotificationKey, R"({"aps":{"alert":"x"}})"}});
  // The launch payload arrives as JSON text and goes through the same flattening. received() then
  // holds just that one entry: the broken text adds nothing, and the payload already given to the
  // delegate is not in it.
  c.SetupWithOptions({{kLaunchRemoteNotificationKey, "{broken"}});
  ASSERT_EQ(1u, c.received().size());
  EXPECT_EQ("x", c.received()[0].at("aps.alert"));
  EXPECT_FALSE(c.RegisterDeviceToken(""));
}

}  // namespace
}  // namespace qx::push
