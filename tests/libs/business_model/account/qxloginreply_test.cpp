// Reading a log-in reply: addresses and the user name are checked before the settings take
// them, the certificate reaches the keychain and never the settings file, and the result
// codes of log-in and SMS replies.
#include "libs/business_model/account/qxloginreply.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace {

// Runs QXLoginReply's static functions in two ways. The address, user name and errno tables call
// them directly, while the fixture's cases parse a reply, pass its root element to ApplyAccount
// and read the outcome back from the QXSettings and QXGlobal singletons. Those singletons outlive
// a single test, so SetUp clears the data root and resets both before it installs and loads the
// settings file, and TearDown resets them again. The enterprise cases read into local structures
// and need no fixture.
class AccountLoginReplySettings : public qx::test::LoopTest {
 protected:
  // The old tree goes before InstallGlobalFile and Load, so that values an earlier test left on
  // disk are not loaded into this one.
  void SetUp() override {
    LoopTest::SetUp();
    qx::test::RemoveTree(qx::DataRoot());
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    QXSettings::GetInstance()->InstallGlobalFile();
    QXSettings::GetInstance()->Load();
  }
  void TearDown() override {
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    LoopTest::TearDown();
  }
  // The document lives on the stack, so the element passed on is valid only during the call. The
  // result is the update notice: 1 when a usable one was found, otherwise 0.
  int Apply(const char* xml) {
    TiXmlDocument doc;
    doc.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
    return QXLoginReply::ApplyAccount(doc.RootElement());
  }
};

TEST(AccountLoginReply, WebAddresses) {
  struct Case {
    const char* name;
    const char* url;
    bool ok;
  };
  // The upper-case HTTPS row shows that the scheme is matched without regard to case. In the
  // backslash row, parsers disagree on the host: one that reads the backslash as a slash sees
  // h.example, another takes all before the @ as user information and goes to evil.
  const Case kCases[] = {
      {"http", "http://h.example/api", true},
      {"https with port", "HTTPS://h.example:8443/api?x=1", true},
      {"javascript", "javascript:alert(1)", false},
      {"file", "file:///etc/passwd", false},
      {"ftp", "ftp://h.example/", false},
      {"no host", "http:///path", false},
      {"port only", "http://:80/", false},
      {"blank inside", "http://h.example/a b", false},
      {"newline inside", "http://h.example/\r\nX: y", false},
      {"backslash", "http://h.example\\@evil/", false},
      {"empty", "", false},
      {"null", nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QXLoginReply::IsWebAddress(c.url), c.ok);
  }
}

TEST(AccountLoginReply, UserNames) {
  struct Case {
    const char* name;
    std::string user;
    bool ok;
  };
  // Path characters are no reason to refuse a name, because the folder name is encoded later. The
  // byte 0xff cannot occur in UTF-8, and the last row is one byte over kMaxAccountBytes.
  const Case kCases[] = {
      {"plain", "lin", true},
      {"chinese", "林小明", true},
      {"dots and slashes are kept and encoded as a folder", "../../x", true},
      {"empty", "", false},
      {"control byte", "a\tb", false},
      {"not utf-8", "a\xff", false},
      {"too long", std::string(QXSettings::kMaxAccountBytes + 1, 'a'), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QXLoginReply::IsAcceptableUserName(c.user.c_str()), c.ok);
  }
}

TEST_F(AccountLoginReplySettings, ChatJidTakesTheHostWithoutPortAndTheWholeId) {
  // Long enough to show a cut by a fixed buffer: with "@im.test" the jid must come to 300 + 8 =
  // 308 bytes.
  const std::string longId(300, 'u');
  struct Case { const char* name; std::string host, id, jid; };
  const Case kCases[] = {
      {"plain host", "im.test", "lin", "lin@im.test"},
      {"host with port", "127.0.0.1:1", "demo", "demo@127.0.0.1"},
      {"long id kept whole", "im.test", longId, longId + "@im.test"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The values go into single-quoted attributes unescaped, so a case added here must not contain
    // a quote, an ampersand or a less-than sign.
    Apply(("<root no='100' errno='0' xmpppwd='xp' xmpphost='" + c.host + "' xmppid='" + c.id +
          "' username='lin'/>").c_str());
    // The std::string on one side makes this compare contents; two plain char pointers would
    // compare addresses.
    EXPECT_EQ(c.jid, QXSettings::GetInstance()->GetXMPPJid());
    EXPECT_EQ(c.host, QXSettings::GetInstance()->GetXMPPHostname());
  }
}

TEST_F(AccountLoginReplySettings, SuccessfulReplyFillsTheSettings) {
  int hasNew = Apply(
      "<root no='100' errno='0' xmpppwd='xp' xmpphost='im.test' xmppid='lin' xmppmanager='boss'"
      " username='lin'><liveupdate flag='1' url='https://u.test/pkg'/>"
      "<server url='http://learn.test/api'/></root>");
  QXSettings* s = QXSettings::GetInstance();
  EXPECT_EQ(hasNew, 1);
  EXPECT_STREQ(s->GetXMPPPwd(), "xp");
  EXPECT_STREQ(s->GetXMPPHostname(), "im.test");
  EXPECT_STREQ(s->GetXMPPJid(), "lin@im.test");
  EXPECT_STREQ(s->GetXMPPManager(), "boss");
  EXPECT_STREQ(s->GetUserName(), "lin");
  EXPECT_STREQ(s->GetServerUrl(), "http://learn.test/api");
  // The update address is kept in QXGlobal, unlike the server address, which goes to QXSettings.
  EXPECT_EQ(QXGlobal::TheOne()->GetUpdateUrl().Utf8(), "https://u.test/pkg");
}

TEST_F(AccountLoginReplySettings, UpdateNoticeNeedsFlagOneAndAUsableAddress) {
  struct Case {
    const char* name;
    const char* xml;
    int expect;
  };
  // Each refused row breaks one condition: no address, flag 0, or a scheme that is not a web
  // address.
  const Case kCases[] = {
      {"flag 1 without url", "<root><liveupdate flag='1'/></root>", 0},
      {"flag 0 with url", "<root><liveupdate flag='0' url='http://u.test/'/></root>", 0},
      {"flag 1 with a script address", "<root><liveupdate flag='1' url='javascript:x'/></root>", 0},
      {"flag 1 with url", "<root><liveupdate flag='1' url='http://u.test/'/></root>", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Apply(c.xml), c.expect);
  }
}

TEST_F(AccountLoginReplySettings, RefusedValuesLeaveTheSettingsAsTheyWere) {
  QXSettings* s = QXSettings::GetInstance();
  // Known values go in first, so that a refused value can be told from one that was cleared.
  s->SetServerUrl("http://before.test/api");
  ASSERT_TRUE(s->SetUserName("before"));
  // The parser decodes the reference to a tab, so the name reaches the check as a, tab, b and is
  // refused as holding a control byte.
  Apply("<root username='a&#9;b'><server url='file:///etc/passwd'/></root>");
  EXPECT_STREQ(s->GetServerUrl(), "http://before.test/api");
  EXPECT_STREQ(s->GetUserName(), "before");
}

TEST_F(AccountLoginReplySettings, HostileUserNameStaysInsideTheDataRoot) {
  QXSettings* s = QXSettings::GetInstance();
  s->SetCustomer("demo");
  Apply("<root username='../../escape'/>");
  // The setting keeps the name exactly as sent; only the folder made from it is encoded.
  EXPECT_STREQ(s->GetUserName(), "../../escape");
  QXGlobal::TheOne()->SetSessionID(QXString("sid"));
  std::string dir = QXGlobal::TheOne()->GetUserDir().Utf8();
  std::string root = QXGlobal::TheOne()->GetRootDir().Utf8();
  ASSERT_EQ(dir.compare(0, root.size(), root), 0);
  // The prefix check is not enough by itself, since a path such as root/../../escape also begins
  // with the root.
  EXPECT_EQ(dir.find("/../"), std::string::npos) << dir;
}

TEST_F(AccountLoginReplySettings, CertificateGoesToTheKeychainNotTheFile) {
  QXSettings* s = QXSettings::GetInstance();
  s->SetCustomer("demo");
  ASSERT_TRUE(s->SetUserName("lin"));
  QXGlobal::TheOne()->SetSessionID(QXString("sid"));
  ASSERT_TRUE(s->InstallUserFile());
  // The reply carries no username, so "lin" and the user file chosen for it stay in place.
  Apply("<root cer='c3rt-5ecret'/>");
  EXPECT_STREQ(s->GetCer(), "c3rt-5ecret");
  EXPECT_EQ(qx::test::ReadFile(s->GlobalFilePath()).find("c3rt-5ecret"), std::string::npos);
  EXPECT_EQ(qx::test::ReadFile(s->UserFilePath()).find("c3rt-5ecret"), std::string::npos);
  // The reset drops the copy in memory. As neither file holds the certificate, the value found
  // after Load has to come from the keychain.
  s->ResetForTesting();
  ASSERT_TRUE(s->Load());
  EXPECT_STREQ(s->GetCer(), "c3rt-5ecret");
}

TEST(AccountLoginReply, LoginErrnoTable) {
  struct Case {
    int errnoValue;
    int expect;
  };
  // Listed negative codes pass through unchanged, 32 and 33 get codes of their own, and the rest
  // become -1, even a negative one such as -99.
  const Case kCases[] = {{0, 0},     {-10, -10}, {-12, -12}, {-13, -13}, {-3, -3},
                         {-16, -16}, {32, -5},   {33, -6},   {5, -1},    {-99, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.errnoValue);
    EXPECT_EQ(QXLoginReply::MapLoginErrno(c.errnoValue), c.expect);
  }
  EXPECT_EQ(QXLoginReply::MapSessionCode(711), 1);
  // The cast wraps -10 to a large unsigned number, 4294967286 with 32 bits, and the mapping has to
  // give the signed value back.
  EXPECT_EQ(QXLoginReply::MapSessionCode(static_cast<unsigned>(-10)), -10);
  EXPECT_EQ(QXLoginReply::MapSessionCode(715), 2);
  EXPECT_EQ(QXLoginReply::MapSessionCode(801), 2);
}

TEST(AccountLoginReply, SmsErrnoTable) {
  struct Case {
    bool has;
    int errnoValue;
    int expect;
  };
  // The last row has no errno at all: its 0 must not pass for success. Code 32 is plain -1 here,
  // although log-in maps it to -5.
  const Case kCases[] = {{true, 0, 0},    {true, -10, -10}, {true, -12, -12}, {true, -13, -13},
                         {true, 30, -17}, {true, 31, -18},  {true, 34, -28},  {true, 32, -1},
                         {true, 1, -1},   {false, 0, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.errnoValue);
    EXPECT_EQ(QXLoginReply::MapSmsErrno(c.has, c.errnoValue), c.expect);
  }
}

TEST(AccountLoginReply, EnterpriseElementAndItsImages) {
  struct Case {
    const char* name;
    const char* xml;
    const char* id;
    std::vector<std::string> images;
  };
  // The first child counts whatever its name, and after it only siblings named images: banner,
  // other, images gives b and i.
  const Case kCases[] = {
      {"two images", "<enterprise id='acme' title='A' slogan='S'><images url='u1'/><images url='u2'/></enterprise>",
       "acme", {"u1", "u2"}},
      {"no child: one empty address", "<enterprise id='acme'/>", "acme", {""}},
      {"first child of another name counts, others do not",
       "<enterprise id='e'><banner url='b'/><other url='o'/><images url='i'/></enterprise>", "e", {"b", "i"}},
      {"image without url", "<enterprise id='e'><images/></enterprise>", "e", {""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TiXmlDocument doc;
    doc.Parse(c.xml, nullptr, TIXML_ENCODING_UTF8);
    QXEnterpriseInfo info{};
    std::vector<TADImages> images;
    QXLoginReply::ReadEnterprise(doc.RootElement(), &info, &images);
    EXPECT_STREQ(info.id, c.id);
    // An assertion, because the loop below indexes the expected list by the size of the actual
    // one.
    ASSERT_EQ(images.size(), c.images.size());
    for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(images[i].url, c.images[i]);
  }
}

TEST(AccountLoginReply, LongEnterpriseFieldsAreCutOnCharacterBoundaries) {
  std::string title;
  for (int i = 0; i < 30; ++i) title += "企";  // 90 bytes
  std::string xml = "<enterprise id='0123456789012345678901234' title='" + title + "'/>";
  TiXmlDocument doc;
  doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  QXEnterpriseInfo info{};
  std::vector<TADImages> images;
  QXLoginReply::ReadEnterprise(doc.RootElement(), &info, &images);
  // The 25 digits are cut to 19. Every ASCII byte is a character, so the cut may fall anywhere,
  // unlike in the title.
  EXPECT_EQ(std::string(info.id), "0123456789012345678");
  EXPECT_EQ(std::string(info.title).size(), 48u);  // 16 whole characters of 3 bytes
}

}  // namespace
