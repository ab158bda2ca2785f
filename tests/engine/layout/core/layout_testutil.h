// Shared helpers of the layout library tests: the committed resource folder, the fixture
// fonts (made once per build by layout_fonts.py with Debian's python3 and fontTools),
// and a started library for a test's duration.
#pragma once
#include "tests/support/testenv.h"

#include <string>

namespace layout_test {

extern const char* const kDejaVu;
extern const char* const kZenHei;
extern const char* const kUMing;  // a CJK face with "vert" forms

/// The engine's resource folder in the source tree (holds Resource/Hyphen and
/// Resource/GuessLanguage).
std::string ResourceDir();
/// The folder of the fixture fonts, shared by the build's test processes: read only.
const std::string& Fonts();
std::string Font(const std::string& name);
std::wstring W(const std::string& utf8);
/// Runs a shell command; its exit status, stdout in out.
int Run(const std::string& command, std::string* out);
std::string FontScript();

/// MP_Initialize on construction, MP_Destroy on destruction.
class Started {
 public:
  explicit Started(const std::string& dir = ResourceDir());
  ~Started();
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace layout_test
