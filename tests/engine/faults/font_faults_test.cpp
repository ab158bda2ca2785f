// The TrueType reader loading a system font and subsetting it with each nothrow allocation
// failing in turn: a failure answer (the reader has one code for every failure), no leak.
#include "engine/font/OpenTypeFile.h"
#include "tests/engine/support/failalloc.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qx::test::FailAlloc;
using qx::test::FailOutcome;

TEST(TrueTypeFaults, EveryAllocationFailureIsAnswered) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::wstring wide(font.begin(), font.end());
  const unsigned long codes[] = {'A', 'g', 0x00e9, 0x2014};
  size_t size = 0;
  FailAlloc::ClearSites();
  qx::test::RunFailLoop(
      "truetype load and subset",
      [&](long n) {
        FailOutcome o;
        std::vector<unsigned char> out;
        FailAlloc::Arm(n);
        {
          OpenTypeFile f;
          o.rc = f.LoadOpenTypeFile(wide.c_str());
          if (o.rc == 0) {
            f.AddDownloadUnicodes(codes, 4);
            o.rc = f.GenerateNewFontData(out);
          }
        }
        o.counted = FailAlloc::Disarm();
        o.hit = FailAlloc::Hit();
        if (o.rc == 0) {
          if (n == 0) size = out.size();
          EXPECT_EQ(size, out.size());
        }
        return o;
      },
      {DKR_FAILED});
}

}  // namespace
