// The PDF engine's start count and face table, with Debian's DejaVu as a real font file.
#include "platform/pdf/dpk.h"

#include <gtest/gtest.h>

namespace {

// Starts and stops the PDF engine and fills its table of font faces, checking the result code of
// each call. The engine is global to the process, so a test has to balance its successful starts
// with as many DPK_Destroy calls, or the next one would not find it stopped.
const wchar_t* kDejaVu = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(DPK, StartsAreCounted) {
  EXPECT_EQ(DPKR_NOT_STARTED, DPK_Destroy());
  EXPECT_EQ(DPKR_BAD_ARGUMENT, DPK_Initialize(L""));
  ASSERT_EQ(0, DPK_Initialize(L"/res/"));
  EXPECT_NE(nullptr, DPKContext());
  EXPECT_EQ(0, DPK_Initialize(L"/other/"));  // counted, folder kept
  EXPECT_EQ("/res/", DPKResourceFolder());
  // Two starts succeeded, so the first stop leaves the context alive and the second one frees it.
  EXPECT_EQ(0, DPK_Destroy());
  EXPECT_NE(nullptr, DPKContext());
  EXPECT_EQ(0, DPK_Destroy());
  EXPECT_EQ(nullptr, DPKContext());
  EXPECT_EQ(0, DPKStartCount());
}

TEST(DPK, FaceRegistration) {
  // Before a start even a valid face and file are refused.
  EXPECT_EQ(DPKR_NOT_STARTED, DPK_RegisterFontFaceName(L"Sans", kDejaVu));
  ASSERT_EQ(0, DPK_Initialize(L"/res/"));
  struct Case { const char* name; const wchar_t* face; const wchar_t* path; long expect; };
  const Case kCases[] = {
      {"a real font", L"Sans\u4e2d", kDejaVu, 0},
      {"no face", nullptr, kDejaVu, DPKR_BAD_ARGUMENT},
      {"empty face", L"", kDejaVu, DPKR_BAD_ARGUMENT},
      {"no path", L"X", nullptr, DPKR_BAD_ARGUMENT},
      {"not a font", L"Bad", L"/etc/hostname", DPKR_FACE_REFUSED},
      {"missing file", L"Gone", L"/nonexistent/font.ttf", DPKR_FACE_REFUSED},
      {"a folder", L"Dir", L"/usr/share/fonts", DPKR_FACE_REFUSED},
      {"a device", L"Null", L"/dev/null", DPKR_FACE_REFUSED},
      {"a collection's first face", L"Zen", L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, DPK_RegisterFontFaceName(c.face, c.path));
  }
  // Faces are registered as wide strings and looked up in UTF-8: U+4E2D is the three bytes e4 b8
  // ad.
  EXPECT_EQ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", DPKLookupFontFace("Sans\xe4\xb8\xad"));
  EXPECT_EQ("", DPKLookupFontFace("Bad"));
  EXPECT_EQ(0, DPK_Destroy());
  // The last stop empties the table, so a face has to be registered again after the next start.
  EXPECT_EQ("", DPKLookupFontFace("Sans\xe4\xb8\xad"));
}

}  // namespace
