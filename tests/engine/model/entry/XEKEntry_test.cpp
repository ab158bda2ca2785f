// Starting and stopping the engine: counts, folders, hooks of the services above the model
// (started in order, stopped in reverse, undone when a later one fails), file objects and
// font faces.
#include "engine/model/entry/XEKEntry.h"

#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/layout/core/MPInitialize.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The hooks get no context argument, so what they record and how they answer passes through these
// globals; SetUp resets them for each test.
std::vector<std::string> g_events;
long g_failWith = 0;
bool g_acceptFace = true;

long StartA(const wchar_t* folder) {
  // Logs the folder as the hook receives it, which lets the tests see the slash added to "/res".
  g_events.push_back("start A " + std::string(CUnicodeString(folder).ToMultiByte(1)));
  return 0;
}
void StopA() { g_events.push_back("stop A"); }
long StartB(const wchar_t*) {
  g_events.push_back("start B");
  // Anything but 0 makes the start fail, and the event is logged first, so the attempt shows in
  // the order.
  return g_failWith;
}
void StopB() { g_events.push_back("stop B"); }
bool Face(const wchar_t* face, const wchar_t*) {
  g_events.push_back("face " + std::string(CUnicodeString(face).ToMultiByte(1)));
  return g_acceptFace;
}

// The order of adding is the order of starting, so A must come first for the expected event lists.
// Only B takes font faces.
void AddHooks() {
  XEK_START_HOOK a;
  a.start = StartA;
  a.stop = StopA;
  XEKAddStartHook(a);
  XEK_START_HOOK b;
  b.start = StartB;
  b.stop = StopB;
  b.registerFace = Face;
  XEKAddStartHook(b);
}

class Entry : public ::testing::Test {
 protected:
  void SetUp() override {
    AddHooks();  // once per process: a repeat is refused
    g_events.clear();
    g_failWith = 0;
    g_acceptFace = true;
  }
  // Brings the count back to 0 even after a failed ASSERT, as a count left over would make the
  // next test's Initialize merely count.
  void TearDown() override {
    while (XEKStartCount() > 0) XEK_Destroy();
  }
};

TEST_F(Entry, StartsAndStopsByCount) {
  // A marker that is not null and is never dereferenced; it shows that a refused create leaves the
  // caller's pointer alone.
  IXEKKTVFFile* file = reinterpret_cast<IXEKKTVFFile*>(this);
  EXPECT_EQ(XEKR_NOT_STARTED, XEK_CreateKTVFFile(file));
  EXPECT_EQ(reinterpret_cast<IXEKKTVFFile*>(this), file);  // untouched
  EXPECT_EQ(XEKR_NOT_STARTED, XEK_Destroy());
  EXPECT_EQ(0, XEKStartCount());

  EXPECT_EQ(0, XEK_Initialize(L"/res", L"/work"));
  EXPECT_EQ(0, XEK_Initialize(L"/other/", L""));  // counted only
  EXPECT_EQ(2, XEKStartCount());
  // The folders of the first start stand: "/other/" and the empty working folder of the second
  // call were not taken over.
  EXPECT_STREQ(L"/res/", XEKResourceFolder());
  EXPECT_STREQ(L"/work/", XEKWorkingFolder());
  EXPECT_EQ(0, XEK_Destroy());
  EXPECT_EQ(1, XEKStartCount());
  EXPECT_EQ(0, XEK_Destroy());
  EXPECT_EQ(XEKR_NOT_STARTED, XEK_Destroy());
  EXPECT_EQ(0, XEKStartCount());
  EXPECT_EQ(nullptr, XEKResourceFolder());
  // Two starts and two stops ran each hook once: starting happens at the first call, stopping when
  // the count falls to 0.
  EXPECT_EQ((std::vector<std::string>{"start A /res/", "start B", "stop B", "stop A"}),
            g_events);
}

TEST_F(Entry, FoldersAndRefusals) {
  struct Case {
    const char* name;
    const wchar_t* resources;
    const wchar_t* working;
    long rc;
    const wchar_t* resourceFolder;
    const wchar_t* workingFolder;
  };
  const Case kCases[] = {
      {"slash kept", L"/r/", nullptr, 0, L"/r/", nullptr},
      {"empty working folder", L"/r", L"", 0, L"/r/", nullptr},
      {"no resource folder", nullptr, L"/w", XEKR_NO_RESOURCE_FOLDER, nullptr, nullptr},
      {"empty resource folder", L"", L"/w", XEKR_NO_RESOURCE_FOLDER, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, XEK_Initialize(c.resources, c.working));
    EXPECT_STREQ(c.resourceFolder, XEKResourceFolder());
    EXPECT_STREQ(c.workingFolder, XEKWorkingFolder());
    EXPECT_EQ(c.rc == 0 ? 1 : 0, XEKStartCount());
    while (XEKStartCount() > 0) XEK_Destroy();
  }
}

TEST_F(Entry, AFailedStartUndoesWhatItStarted) {
  g_failWith = 77;
  // The hook's own code is handed on to the caller unchanged.
  EXPECT_EQ(77, XEK_Initialize(L"/r", nullptr));
  EXPECT_EQ(0, XEKStartCount());
  EXPECT_EQ(nullptr, XEKResourceFolder());
  // B's stop is not called, since its start failed; a hook that fails has to clean up after
  // itself. A had started and is stopped.
  EXPECT_EQ((std::vector<std::string>{"start A /r/", "start B", "stop A"}), g_events);
  g_failWith = 0;
  g_events.clear();
  EXPECT_EQ(0, XEK_Initialize(L"/r", nullptr));  // a later start begins afresh
  EXPECT_EQ((std::vector<std::string>{"start A /r/", "start B"}), g_events);
}

TEST_F(Entry, FileObjectsAndFontFaces) {
  // The empty face would answer 5 on a running engine, so this code shows that the started check
  // comes first.
  EXPECT_EQ(XEKR_NOT_STARTED, XEK_RegisterFontFaceName(L"", L"/f.ttf"));
  ASSERT_EQ(0, XEK_Initialize(L"/r", nullptr));
  IXEKKTVFFile* file = nullptr;
  ASSERT_EQ(0, XEK_CreateKTVFFile(file));
  ASSERT_NE(nullptr, file);
  int count = -1;
  EXPECT_EQ(DKR_FAILED, file->GetDocumentCount(count));  // nothing open yet
  EXPECT_EQ(0, XEK_DestroyKTVFFile(file));
  EXPECT_EQ(DKR_INVALIDARG, XEK_DestroyKTVFFile(nullptr));
  EXPECT_EQ(DKR_INVALIDARG, XEK_DestoryKTVFFile(nullptr));
  ASSERT_EQ(0, XEK_CreateKTVFFile(file));
  // Both spellings of the destroy call are part of the interface and must behave alike, for null
  // as well as for a real file.
  EXPECT_EQ(0, XEK_DestoryKTVFFile(file));

  struct Case {
    const char* name;
    const wchar_t* face;
    const wchar_t* path;
    bool accept;
    long rc;
  };
  // The rows expecting 5 let the hook accept, so their code cannot come from it: a missing or
  // empty argument is refused whatever the hook would say.
  const Case kCases[] = {
      {"accepted", L"Serif", L"/f.ttf", true, 0},
      {"refused", L"Serif", L"/f.ttf", false, XEKR_FACE_REFUSED},
      {"no face", nullptr, L"/f.ttf", true, 5},
      {"empty face", L"", L"/f.ttf", true, 5},
      {"no path", L"Serif", nullptr, true, 5},
      {"empty path", L"Serif", L"", true, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_acceptFace = c.accept;
    EXPECT_EQ(c.rc, XEK_RegisterFontFaceName(c.face, c.path));
  }
}

TEST(EntryHooks, TheLayoutLibraryStartsAndStopsWithTheEngine) {
  ASSERT_EQ(0, XEKStartCount());
  qx::test::TempDir resources;
  // The hook is called directly and not added to the engine, so the engine's count stays 0 and
  // only the layout library's own count moves.
  XEK_START_HOOK hook = MPEngineStartHook();
  const std::wstring folder(resources.path().begin(), resources.path().end());
  EXPECT_EQ(0, hook.start(folder.c_str()));
  EXPECT_EQ(1, MPGetInitRef());
  hook.stop();
  // One stop undoes one start.
  EXPECT_EQ(0, MPGetInitRef());
  // A folder the library refuses does not fail the engine.
  EXPECT_EQ(0, hook.start(L"relative/folder"));
  EXPECT_EQ(0, MPGetInitRef());
  // The engine also stops a hook whose start answered 0, so stop has to cope with a library that
  // was never initialised.
  hook.stop();
}

}  // namespace
