// Golden pictures of screens: a view drawn (at scale 1 unless asked) and compared with
// tests/golden/<name>.
// Small anti-aliasing differences between cairo or FreeType builds pass; a moved or missing
// element does not. QX_UPDATE_GOLDEN=1 rewrites the golden first (after an intended change).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/renderer.h"
#include "tests/support/testenv.h"

namespace qx::test {

inline void ExpectViewMatchesGolden(qx::ui::View& view, const std::string& name, double scale = 1) {
  const std::string golden = SourceDir() + "/tests/golden/" + name;
  if (const char* u = std::getenv("QX_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(qx::ui::RenderViewToPng(view, golden, scale));
  }
  TempDir dir;
  ASSERT_TRUE(qx::ui::RenderViewToPng(view, dir / "now.png", scale));
  qx::ui::PngDiff d = qx::ui::ComparePng(dir / "now.png", golden, 40);
  EXPECT_TRUE(d.ok(0.005)) << name << ": " << d.error << " differing=" << d.differing << " of " << d.total;
}

}  // namespace qx::test
