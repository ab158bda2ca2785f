// The font catalogue: name matching, styles, file and likeness lookups, defaults per charset,
// the built-in rows of a resource folder, the engine start, the faces a supplier registers
// when a name is first asked for, and registration racing lookups.
#include "engine/font/CFontManager.h"

#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives CFontManager through its registration calls and then its lookups, mostly from tables of
// named cases. Lookups answer 1 or 0 and put their text in a CUnicodeString, which the helpers
// here turn into a std::wstring for comparing. Each test builds its own catalogue, so faces from
// one cannot answer another, except the engine-start test, which borrows the engine's catalogue
// between XEK_Initialize and XEK_Destroy. Paths such as /fonts/times.ttf are compared as text; the
// engine-start test alone checks that files exist. The face supplier is set through a static call,
// outside any one catalogue, so the test that sets it also takes it away.
std::wstring W(const char* s) { return std::wstring(s, s + strlen(s)); }
// A string without a buffer reads as empty, because building a std::wstring from a null pointer is
// undefined. The price is that a null and an empty string look the same to these tests.
std::wstring Str(const CUnicodeString& s) { return s.GetBuffer() ? s.GetBuffer() : L""; }

// The folder the build fills with links to Debian's fonts under the catalogue's names.
std::wstring ResourceFolder() {
  return W(QX_BINARY_DIR) + L"/page-text-resources/";
}

// Cuts each wide character to one char, so it suits ASCII paths only.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Pins both sides of the match: a hit gives back the registered spelling, not the requested one,
// and a miss gives back the request itself. So "timesnew roman" yields "Times New Roman", while
// "times-new-roman" comes back unchanged with 0. A leading space is ignored but a trailing one is
// not.
TEST(CFontManager, ExactNamesIgnoreCaseAndInnerSpacesOnly) {
  CFontManager fm;
  ASSERT_TRUE(fm.AddFaceName(L"Times New Roman", L"/fonts/times.ttf"));
  struct Case { const char* name; const wchar_t* request; long expect; };
  const Case kCases[] = {
      {"as registered", L"Times New Roman", 1},
      {"lower case, spaces moved", L"timesnew roman", 1},
      {"spaces doubled", L"times  new  roman", 1},
      {"no spaces", L"TIMESNEWROMAN", 1},
      {"leading space", L" Times New Roman", 1},
      {"hyphens for spaces", L"times-new-roman", 0},
      {"trailing space", L"Times New Roman ", 0},
      {"prefix only", L"Times New", 0},
      {"empty", L"", 0},
      {"null", nullptr, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CUnicodeString found;
    EXPECT_EQ(c.expect, fm.FindFaceName(c.request, found));
    if (c.expect == 1) {
      EXPECT_EQ(L"Times New Roman", Str(found));
    } else if (c.request) {
      // A null request has no text to compare, so for it only the return code is checked.
      EXPECT_EQ(std::wstring(c.request), Str(found));
    }
  }
}

TEST(CFontManager, AliasesResolveToTheirFace) {
  CFontManager fm;
  // The null and empty entries are counted in aliasCount and must be skipped without ending the
  // list: "Song" comes after both and still has to resolve.
  const wchar_t* aliases[] = {L"宋体", nullptr, L"", L"Song"};
  DK_FONTFACEREC rec;
  rec.faceName = L"SimSun";
  rec.fontPath = L"/fonts/simsun.ttc";
  rec.aliases = aliases;
  rec.aliasCount = 4;
  ASSERT_TRUE(fm.AddFaceInFamily(rec));
  CUnicodeString found;
  EXPECT_EQ(1, fm.FindFaceName(L"宋体", found));
  EXPECT_EQ(L"SimSun", Str(found));
  EXPECT_EQ(1, fm.FindFaceName(L"song", found));
  EXPECT_EQ(0, fm.GetFontCharset(L"宋体"));   // known
  EXPECT_EQ(134, fm.GetFontCharset(L"黑体"));  // unknown, ideographic
  EXPECT_EQ(0, fm.GetFontCharset(L"Unknown"));
}

TEST(CFontManager, StylesFallBackToTheNearestFace) {
  // The style is a set of bits going in and a remainder coming out: whatever the chosen face does
  // not supply is left for the caller. Request 18 is 16 + 2, so with only the italic face (2) the
  // remainder is 16, and with the heavy face (16) also present that one is taken and 2 remains. If
  // no registered face shares a bit with the request, the plain family face is returned with the
  // whole request left over.
  struct Case {
    const char* name;
    std::vector<std::pair<const wchar_t*, int>> faces;  // registered into family "Arial"
    int request;
    long expect;
    const wchar_t* face;
    int style;  // left for the font engine
  };
  const Case kCases[] = {
      {"exact bold", {{L"Arial Bold", 1}}, 1, 1, L"Arial Bold", 0},
      {"heavy italic to italic", {{L"Arial Italic", 2}}, 18, 1, L"Arial Italic", 16},
      {"heavy italic prefers heavy", {{L"Arial Black", 16}, {L"Arial Italic", 2}}, 18, 1,
       L"Arial Black", 2},
      {"bold italic to bold", {{L"Arial Bold", 1}}, 3, 1, L"Arial Bold", 2},
      {"bold italic to italic", {{L"Arial Italic", 2}}, 3, 1, L"Arial Italic", 1},
      {"bold without a bold face", {{L"Arial Italic", 2}}, 1, 1, L"Arial", 1},
      {"regular", {{L"Arial Bold", 1}}, 0, 1, L"Arial", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh catalogue for each row, since a styled face kept from an earlier row would change
    // which face is nearest.
    CFontManager fm;
    ASSERT_TRUE(fm.AddFaceName(L"Arial", L"/fonts/arial.ttf"));
    for (const auto& f : c.faces) {
      DK_FONTFACEREC rec;
      rec.faceName = f.first;
      rec.fontPath = L"/fonts/styled.ttf";
      rec.familyName = L"Arial";
      rec.style = f.second;
      ASSERT_TRUE(fm.AddFaceInFamily(rec));
    }
    // Passed by reference and overwritten with the remainder, so it needs a copy of the request.
    int style = c.request;
    CUnicodeString found;
    EXPECT_EQ(c.expect, fm.FindFaceName(L"arial", style, found));
    EXPECT_EQ(std::wstring(c.face), Str(found));
    EXPECT_EQ(c.style, style);
  }
}

// Two steps are told apart by the matched name. A hit on a registered face fills it; a hit on a
// file's base name gives the file but leaves it empty. "XYArialZ-Bold" contains "Arial", the base
// name of Arial.ttf, so it finds that file although no face of that name is registered.
// "Liberation Sans" and "Song" are the registered faces here.
TEST(CFontManager, FileLookupByFaceBaseNameAndLikeness) {
  CFontManager fm;
  ASSERT_TRUE(fm.AddFaceName(L"Liberation Sans", L"/usr/fonts/Arial.ttf"));
  ASSERT_TRUE(fm.AddFaceName(L"Song", L"/usr/fonts/song"));
  struct Case {
    const char* name;
    const wchar_t* request;
    long expect;
    const wchar_t* file;
    const wchar_t* matched;  // empty: the face out stays null
  };
  const Case kCases[] = {
      {"known face", L"liberation sans", 1, L"/usr/fonts/Arial.ttf", L"Liberation Sans"},
      {"contains a base name", L"XYArialZ-Bold", 1, L"/usr/fonts/Arial.ttf", L""},
      {"base name without a dot", L"Mysongfont", 1, L"/usr/fonts/song", L""},
      {"equals a base name ignoring case", L"ARIAL", 1, L"/usr/fonts/Arial.ttf", L""},
      {"nothing alike", L"Courier", 0, L"", L""},
      {"a path is only a name", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, L"", L""},
      {"empty", L"", 0, L"", L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts with text so that an empty result proves the call cleared it, rather than never
    // having written to it.
    CUnicodeString file, matched(L"stale");
    EXPECT_EQ(c.expect, fm.GetFontFileNameByFaceName(c.request, file, &matched));
    EXPECT_EQ(std::wstring(c.file), Str(file));
    EXPECT_EQ(std::wstring(c.matched), Str(matched));
  }
  CUnicodeString alike;
  // The request contains the registered name "Liberation Sans", which is enough for likeness; the
  // same words in lower case are not.
  EXPECT_EQ(1, fm.FindFaceNameAlike(L"Liberation Sans Narrow", alike));
  EXPECT_EQ(L"Liberation Sans", Str(alike));
  EXPECT_EQ(0, fm.FindFaceNameAlike(L"liberation sans narrow", alike));  // case counts here
}

TEST(CFontManager, RegistrationReplacesAFileButTheBuiltInsKeepTheFirst) {
  CFontManager fm;
  ASSERT_TRUE(fm.AddFaceName(L"Face", L"/a.ttf"));
  ASSERT_TRUE(fm.AddFaceName(L"Face", L"/b.ttf"));
  CUnicodeString file;
  EXPECT_EQ(1, fm.GetFontFileNameByFaceName(L"Face", file, nullptr));
  EXPECT_EQ(L"/b.ttf", Str(file));
  EXPECT_FALSE(fm.AddFaceName(L"", L"/c.ttf"));
  EXPECT_FALSE(fm.AddFaceName(L"Other", L""));
  EXPECT_FALSE(fm.AddFaceName(nullptr, L"/c.ttf"));

  // The two folders differ in their rows' paths, so a row that the second call overwrote would
  // show up as /second in the table below. FontFolder must keep the first folder as well.
  fm.InitTrueTypeFontInfo(L"/first/", true);
  fm.InitTrueTypeFontInfo(L"/second", true);
  struct Case { const char* name; const wchar_t* face; const wchar_t* file; };
  const Case kCases[] = {
      {"built-in", L"Arial", L"/first/Resource/Font/ARIAL.TTF"},
      {"substitute", L"Courier-Bold", L"/first/Resource/Font/Courier-Bold.ttf"},
      {"spelling with spaces", L"Times Bold Italic", L"/first/Resource/Font/Times-BoldItalic.ttf"},
      {"symbol", L"ZapfDingbats", L"/first/Resource/Font/ZapfDingbats.ttf"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(1, fm.GetFontFileNameByFaceName(c.face, file, nullptr));
    EXPECT_EQ(std::wstring(c.file), Str(file));
  }
  EXPECT_EQ(L"/first/Resource/Font/", fm.FontFolder());
}

TEST(CFontManager, DefaultsPerCharset) {
  CFontManager fm;
  fm.InitTrueTypeFontInfo(L"/res/", false);
  ASSERT_TRUE(fm.AddFaceName(L"WenQuanYi Zen Hei", L"/fonts/wqy.ttc"));
  struct Case { const char* name; const wchar_t* face; int charset; long expect; };
  // The rows run in order on one catalogue. The refused "Nothing" comes before the accepted face
  // for the same charset 134, and the checks after the loop read the default that the last row
  // set, in its registered spelling rather than the requested one.
  const Case kCases[] = {
      {"unsupported charset", L"SimSun", 129, 0},
      {"unknown face without a file", L"Nothing", 134, 0},
      {"registered face", L"wenquanyi zenhei", 134, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, fm.SetDefaultFontFaceName(c.face, c.charset));
  }
  EXPECT_EQ(nullptr, fm.GetDefaultFontFaceName(129));
  EXPECT_EQ(nullptr, fm.GetDefaultFontFilePathPtr(129));
  EXPECT_STREQ(L"WenQuanYi Zen Hei", fm.GetDefaultFontFaceName(134));
  EXPECT_EQ(L"/fonts/wqy.ttc", Str(fm.GetDefaultFontFilePath(134)));
  EXPECT_STREQ(L"Arial", fm.GetDefaultFontFaceName(0));
  // Charsets 0 and 128 were never set here, so their defaults come from InitTrueTypeFontInfo and
  // point into its folder.
  EXPECT_STREQ(L"/res/Resource/Font/ARIAL.TTF", fm.GetDefaultFontFilePathPtr(0));
  EXPECT_STREQ(L"/res/Resource/Font/msmincho.ttc", fm.GetDefaultFontFilePathPtr(128));
}

TEST(CFontManager, NameCacheIsExactAndBounded) {
  CFontManager fm;
  CUnicodeString out;
  EXPECT_EQ(0, fm.FindFaceNameInCache(L"A", out));
  fm.AddNameInCache(L"A", L"Arial");
  // A null key is stored as the empty name, which is why the lookup of L"" further down finds it.
  fm.AddNameInCache(nullptr, L"Empty");
  EXPECT_EQ(1, fm.FindFaceNameInCache(L"A", out));
  EXPECT_EQ(L"Arial", Str(out));
  EXPECT_EQ(0, fm.FindFaceNameInCache(L"a", out));
  // The string still held "Arial" from the hit before, so a miss has to clear it.
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(1, fm.FindFaceNameInCache(L"", out));
  EXPECT_EQ(L"Empty", Str(out));
  // With "A" and the empty key this makes 72 entries. Keeping 64 drops the 8 oldest: those two and
  // "0" to "5", so "6" is the oldest survivor.
  for (int i = 0; i < 70; ++i) fm.AddNameInCache(std::to_wstring(i).c_str(), L"x");
  EXPECT_EQ(0, fm.FindFaceNameInCache(L"A", out));   // dropped, oldest first
  EXPECT_EQ(1, fm.FindFaceNameInCache(L"69", out));
  EXPECT_EQ(1, fm.FindFaceNameInCache(L"6", out));   // the last 64 remain
  EXPECT_EQ(0, fm.FindFaceNameInCache(L"5", out));
}

// The font layer alone (as a tool that draws fixed pages starts it) installs this catalogue.
TEST(CFontManager, EngineStartPointsEveryDefaultIntoTheFontFolder) {
  // The hook has to be added before XEK_Initialize, which is what leaves the catalogue in the
  // global pointer read next.
  XEKAddStartHook(XPLFontStartHook());
  const std::wstring res = ResourceFolder();
  ASSERT_EQ(0, XEK_Initialize(res.c_str(), L"/tmp/"));
  auto* fm = dynamic_cast<CFontManager*>(g_pXEKSystemFontManager);
  ASSERT_NE(nullptr, fm);
  const std::wstring folder = fm->FontFolder();
  // The build's folder is given relative to the test's folder; the catalogue anchors it.
  ASSERT_EQ(L'/', folder[0]);
  const std::wstring tail = L"/page-text-resources/Resource/Font/";
  // Guards the substr below: the sizes are unsigned, so a folder shorter than the tail would wrap
  // the start position to a huge value.
  ASSERT_GE(folder.size(), tail.size());
  EXPECT_EQ(tail, folder.substr(folder.size() - tail.size()));
  for (int charset : CFontManager::kCharsets) {
    SCOPED_TRACE(charset);
    const wchar_t* file = fm->GetDefaultFontFilePathPtr(charset);
    ASSERT_NE(nullptr, file);
    const std::wstring path = file;
    EXPECT_EQ(0u, path.find(folder));
    struct stat st;
    // stat follows links, so a link whose target font is not installed fails here, not just an
    // absent name.
    EXPECT_EQ(0, stat(Narrow(path).c_str(), &st)) << Narrow(path);
  }
  // The application's faces join the same catalogue.
  EXPECT_EQ(0, XEK_RegisterFontFaceName(L"Quorbel Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  CUnicodeString file;
  EXPECT_EQ(1, fm->GetFontFileNameByFaceName(L"quorbel sans", file, nullptr));
  EXPECT_EQ(0, XEK_Destroy());
  EXPECT_EQ(nullptr, g_pXEKSystemFontManager);
}

// A supplier standing for the system's faces: each call registers the next batch into the
// catalogue under test and records the name asked for.
struct Supplier {
  // Static because the supplier is passed as a plain function with no object behind it. The test
  // has to point this at its own catalogue and reset the other two before installing Supply.
  static CFontManager* catalogue;
  static std::vector<std::wstring> asked;
  static int batches;  // left to register
  static bool Supply(const wchar_t* face) {
    asked.emplace_back(face);
    if (batches == 0) return false;
    // Counts down as it compares: starting from 2, the first call adds the bold face, the second
    // adds the serif one, and later calls return false, which ends the asking.
    if (batches-- == 2) {
      catalogue->AddFaceName(L"DejaVuSans-Bold", L"/system/DejaVuSans-Bold.ttf");
    } else {
      catalogue->AddFaceName(L"Quorbel Serif", L"/system/QuorbelSerif.ttf");
    }
    return true;
  }
};
CFontManager* Supplier::catalogue = nullptr;
std::vector<std::wstring> Supplier::asked;
int Supplier::batches = 0;

TEST(CFontManager, UnknownNamesAskTheSupplierBeforeAnyLikeness) {
  CFontManager fm;
  fm.InitTrueTypeFontInfo(L"/res/", true);
  Supplier::catalogue = &fm;
  Supplier::asked.clear();
  Supplier::batches = 2;
  IFontManager::SetFaceSupplier(Supplier::Supply);
  CUnicodeString file, matched, alike;
  // A built-in face needs nobody.
  EXPECT_EQ(1, fm.GetFontFileNameByFaceName(L"Helvetica", file, nullptr));
  EXPECT_TRUE(Supplier::asked.empty());
  // The system's face of the very name wins over the built-in file its name contains.
  EXPECT_EQ(1, fm.GetFontFileNameByFaceName(L"DejaVuSans-Bold", file, &matched));
  EXPECT_EQ(L"/system/DejaVuSans-Bold.ttf", Str(file));
  EXPECT_EQ(L"DejaVuSans-Bold", Str(matched));
  ASSERT_EQ(1u, Supplier::asked.size());
  EXPECT_EQ(L"DejaVuSans-Bold", Supplier::asked[0]);
  // The next batch, then nothing more: a name nobody has falls back to the files' base names.
  EXPECT_EQ(1, fm.GetFontFileNameByFaceName(L"XYZ DejaVuSans Light", file, &matched));
  EXPECT_EQ(L"/res/Resource/Font/DejaVuSans.ttf", Str(file));
  EXPECT_TRUE(matched.IsEmpty());
  // One ask came from the bold lookup. This name costs two more: the second batch does not contain
  // it, so the supplier is asked again and answers false, and only then are base names tried.
  EXPECT_EQ(3u, Supplier::asked.size());
  EXPECT_EQ(1, fm.FindFaceName(L"quorbel serif", matched));
  EXPECT_EQ(L"Quorbel Serif", Str(matched));
  EXPECT_EQ(0, fm.FindFaceNameAlike(L"No Such Face", alike));
  EXPECT_EQ(134, fm.GetFontCharset(L"未知字体"));
  // Must happen before fm goes out of scope, since Supplier::catalogue points at it and the
  // supplier would otherwise stay installed for later tests.
  IFontManager::SetFaceSupplier(nullptr);
  EXPECT_EQ(0, fm.GetFontFileNameByFaceName(L"Unheard Of", file, nullptr));
  EXPECT_EQ(5u, Supplier::asked.size());  // none asked once the supplier is gone
}

TEST(CFontManager, OneRegisteringThreadWhileEightLookUp) {
  CFontManager fm;
  fm.InitTrueTypeFontInfo(L"/res/", true);
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 8; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        CUnicodeString file, alike, found;
        // Only this result is counted, because Helvetica is built in and must resolve at every
        // moment. What the other calls find depends on how far registration has got; they are
        // there to read and write the shared tables meanwhile.
        if (fm.GetFontFileNameByFaceName(L"Helvetica", file, nullptr) != 1) ++misses;
        fm.FindFaceNameAlike(L"Face 12 Bold", alike);
        int style = 3;
        fm.FindFaceName(L"face 7", style, found);
        fm.GetDefaultFontFaceName(134);
        fm.AddNameInCache(L"x", L"y");
      }
    });
  }
  for (int i = 0; i < 400; ++i) {
    const std::wstring face = L"Face " + std::to_wstring(i);
    const std::wstring path = L"/fonts/face" + std::to_wstring(i) + L".ttf";
    DK_FONTFACEREC rec;
    rec.faceName = face.c_str();
    rec.fontPath = path.c_str();
    rec.style = i % 2;
    rec.familyName = L"Face";
    fm.AddFaceInFamily(rec);
    // Changes the default for 134 eight times, at 0, 50 and so on to 350, while the readers fetch
    // that same default.
    if (i % 50 == 0) fm.SetDefaultFontFaceName(face.c_str(), 134);
  }
  // Has to come before the joins, as the readers loop until they see it. The joins in turn must
  // finish before fm and the counters they capture by reference are destroyed.
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(0, misses.load());
  CUnicodeString file;
  EXPECT_EQ(1, fm.GetFontFileNameByFaceName(L"face 399", file, nullptr));
  EXPECT_EQ(L"/fonts/face399.ttf", Str(file));
}

}  // namespace
