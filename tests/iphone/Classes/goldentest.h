// What the golden screen tests call: a view painted at scale 1 and compared with its picture.
#pragma once
#include <string>

#include "platform/ui/view.h"
#include "tests/support/testenv.h"
#include "tests/support/viewgolden.h"

namespace goldentest {

inline void ExpectMatchesGolden(qx::ui::View& view, const std::string& name) {
  qx::test::ExpectViewMatchesGolden(view, name);
}
/// The same; the folder is the caller's scratch space, not needed for the comparison.
inline void ExpectMatchesGolden(qx::ui::View& view, const std::string& name,
                                const qx::test::TempDir&) {
  qx::test::ExpectViewMatchesGolden(view, name);
}

}  // namespace goldentest
