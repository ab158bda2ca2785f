// Reader kit start-up over the real engines: each engine starts once however often the kit is
// started, a failing PDF start is undone and retried, and the fonts of a test fontconfig setup
// are registered under the names the kit's rules give, not at start but when a book first
// names a face the engines do not hold.
#include "NuvraKit/Source/NuvraKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/epub/EPKEntry.h"
#include "engine/font/IFontManager.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/dataroot.h"
#include "platform/pdf/dpk.h"
#include "tests/support/testenv.h"

namespace {

std::map<std::string, std::string>& Registered() {
  static std::map<std::string, std::string> names;
  return names;
}

std::string Narrow(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) {
    uint32_t c = static_cast<uint32_t>(*w);
    DKAppendUTF8(out, static_cast<uint32_t>(c));
  }
  return out;
}

std::wstring Wide(const std::string& utf8) {
  std::wstring out;
  const CUnicodeString text(utf8.c_str(), 1);  // from UTF-8
  for (const wchar_t* w = text.GetBuffer(); w && *w; ++w) out += *w;
  return out;
}

bool RecordFace(const wchar_t* face, const wchar_t* path) {
  Registered()[Narrow(face)] = Narrow(path);
  return true;
}

long FailingPdfStart(const wchar_t*, const void*, const void*) { return DPKR_OUT_OF_MEMORY; }

class NuvraKitStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The kit's own services are added first, so the recorder stays the catalogue faces go to
    // (the last hook that takes faces); the kit adding them again changes nothing.
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(MPEngineStartHook());
    XEKAddStartHook(XPLFontStartHook());
    XEK_START_HOOK hook;
    hook.registerFace = RecordFace;
    XEKAddStartHook(hook);
    fonts_ = new qx::test::TempDir();
    std::string out;
    ASSERT_EQ(0, qx::test::RunCommand("/usr/bin/python3 -B " + qx::test::SourceDir() +
                                          "/tests/NuvraKit/Source/Shared/zfont_fixtures.py " +
                                          fonts_->path(),
                                      &out))
        << out;
    std::string dir = fonts_->path() + "/set";
    ASSERT_EQ(0, qx::test::RunCommand("mkdir -p " + dir + " " + fonts_->path() + "/cache", &out));
    for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                          "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"})
      ASSERT_EQ(0, symlink(f, (dir + std::string(f).substr(std::string(f).rfind('/'))).c_str()));
    ASSERT_EQ(0, rename((fonts_->path() + "/symbol.ttf").c_str(), (dir + "/symbol.ttf").c_str()));
    std::ofstream(fonts_->path() + "/fonts.conf")
        << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><dir>"
        << dir << "</dir><cachedir>" << fonts_->path() << "/cache</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", (fonts_->path() + "/fonts.conf").c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("FONTCONFIG_FILE");
    delete fonts_;
  }

  void SetUp() override {
    qx::SetDataRoot(root_.path());
    qx::SetBundleDir(bundle_.path());
    std::string fonts = bundle_.path() + "/NuvraKitResources.bundle/Resource/DefaultFonts";
    std::string out;
    ASSERT_EQ(0, qx::test::RunCommand("mkdir -p " + fonts, &out));
    symlink("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
            (fonts + "/DroidSansFallback.ttf").c_str());
    symlink("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
            (fonts + "/DroidSerif-Regular.ttf").c_str());
    QXKSettingData::destroy();
    Registered().clear();
  }
  void TearDown() override {
    NuvraKit::destroy();
    NuvraKit::setEngineEntries(NuvraKit::defaultEngineEntries());
  }

  static qx::test::TempDir* fonts_;
  qx::test::TempDir root_, bundle_;
};
qx::test::TempDir* NuvraKitStart::fonts_ = nullptr;

TEST_F(NuvraKitStart, StartsEachEngineOnce) {
  ASSERT_TRUE(NuvraKit::initialize());
  ASSERT_TRUE(NuvraKit::initialize());
  EXPECT_TRUE(NuvraKit::isInitialized());
  EXPECT_EQ(1, XEKStartCount());
  EXPECT_EQ(1, DPKStartCount());
  EXPECT_EQ(1, EPKStartCount());
  EXPECT_EQ(NuvraKit::temporaryFolder(), EPKWorkingFolder());
  EXPECT_EQ(NuvraKit::resourceFolder(), EPKResourceFolder());
  EXPECT_EQ("NuvraKit v1.0.0", NuvraKit::version());
  NuvraKit::destroy();
  EXPECT_EQ(0, XEKStartCount());
  EXPECT_EQ(0, DPKStartCount());
  EXPECT_EQ(0, EPKStartCount());
  NuvraKit::destroy();  // nothing left to stop: the engines' counts stay at 0
  EXPECT_EQ(0, XEKStartCount());
}

TEST_F(NuvraKitStart, FailingPdfStartIsUndoneAndRetried) {
  NuvraKitEngineEntries entries = NuvraKit::defaultEngineEntries();
  entries.dpkInitialize = FailingPdfStart;
  NuvraKit::setEngineEntries(entries);
  EXPECT_FALSE(NuvraKit::initialize());
  EXPECT_FALSE(NuvraKit::isInitialized());
  EXPECT_EQ(0, XEKStartCount());
  EXPECT_EQ(0, EPKStartCount());
  NuvraKit::setEngineEntries(NuvraKit::defaultEngineEntries());
  EXPECT_TRUE(NuvraKit::initialize());
  EXPECT_EQ(1, XEKStartCount());
  EXPECT_EQ(1, DPKStartCount());
  EXPECT_EQ(1, EPKStartCount());
}

TEST_F(NuvraKitStart, RegistersFontsByTheirNames) {
  ASSERT_TRUE(NuvraKit::initialize());
  // The start registers the settings' two defaults and opens no system face.
  EXPECT_EQ(2u, Registered().size());
  EXPECT_EQ(1u, Registered().count("DefaultAnsiFontName"));
  // A book naming a face nobody has: the catalogue asks until nothing more comes (the recorder
  // keeps what it is given, so no name becomes known to the catalogue). Every PostScript name
  // comes in; no display name answers this one, so no face file was opened for one.
  CUnicodeString file;
  ASSERT_NE(nullptr, g_pXEKSystemFontManager);
  EXPECT_EQ(0, g_pXEKSystemFontManager->GetFontFileNameByFaceName(L"Quorbel Unheard", file,
                                                                  nullptr));
  EXPECT_EQ(1u, Registered().count("DejaVuSans"));
  EXPECT_EQ(0u, Registered().count("DejaVu Sans"));
  // Each name as a book asks for it; "DejaVu Sans" itself is one of the engine's own faces,
  // which answers it without asking, so a book naming a style of the family stands in.
  struct Case {
    const char* name;
    const char* asked;
    const char* face;
    const char* fileEnds;
    bool pdf;
  };
  const Case kCases[] = {
      {"default Latin face", "DefaultAnsiFontName", "DefaultAnsiFontName", "DroidSerif-Regular.ttf",
       true},
      {"default Chinese face", "DefaultGBKFontName", "DefaultGBKFontName", "DroidSansFallback.ttf",
       true},
      {"PostScript name of every face", "DejaVuSans", "DejaVuSans", "DejaVuSans.ttf", true},
      {"PostScript name of the symbol font", "CraftedSymbol", "CraftedSymbol", "symbol.ttf", true},
      {"family by its English full name", "DejaVu Sans Book", "DejaVu Sans", "DejaVuSans.ttf",
       false},
      {"family by its Chinese full name", "文泉驿正黑", "文泉驿正黑", "wqy-zenhei.ttc", false},
      {"Japanese and English names: English", "IPAGothic", "IPAGothic", "ipag.ttf", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A book naming the face brings in the display names of the families that could answer.
    const std::wstring asked = Wide(c.asked);
    g_pXEKSystemFontManager->GetFontFileNameByFaceName(asked.c_str(), file, nullptr);
    auto it = Registered().find(c.face);
    ASSERT_NE(Registered().end(), it);
    const std::string& path = it->second;
    std::string ends = c.fileEnds;
    ASSERT_GE(path.size(), ends.size());
    EXPECT_EQ(ends, path.substr(path.size() - ends.size()));
    EXPECT_EQ(c.pdf, !DPKLookupFontFace(c.face).empty());
  }
  // A symbol font is known only by its PostScript name.
  EXPECT_EQ(0u, Registered().count("Crafted Symbol"));
}

TEST_F(NuvraKitStart, MissingDefaultFontIsLogged) {
  std::string out;
  ASSERT_EQ(0, qx::test::RunCommand("rm -rf " + bundle_.path() +
                                        "/NuvraKitResources.bundle/Resource/DefaultFonts",
                                    &out));
  std::string logPath = root_.path() + "/log.txt";
  int fd = open(logPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  QXLogger* logger = QXLogger::GetLogger();
  _LOG_TYPE type = logger->GetType();
  _LOG_LVL level = logger->GetLevel();
  int consoleFd = logger->ConsoleFd();
  logger->SetType(LOG_TYPE_CONSOLE);
  logger->SetLevel(LOG_LVL_W);
  logger->SetConsoleFd(fd);
  bool started = NuvraKit::initialize();
  logger->SetConsoleFd(consoleFd);
  logger->SetLevel(level);
  logger->SetType(type);
  close(fd);
  EXPECT_TRUE(started);
  std::string log = qx::test::ReadFile(logPath);
  EXPECT_NE(std::string::npos, log.find("ansiFont is not exist"));
  EXPECT_NE(std::string::npos, log.find("gbFont is not exist"));
}

TEST_F(NuvraKitStart, WorkingFolderIsPrivate) {
  ASSERT_TRUE(NuvraKit::initialize());
  struct stat st;
  ASSERT_EQ(0, stat(NuvraKit::temporaryFolder().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_EQ(bundle_.path() + "/NuvraKitResources.bundle/", NuvraKit::resourceFolder());
}

}  // namespace
