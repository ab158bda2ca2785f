// Fixture fonts and the started library for the layout tests.
#include "tests/engine/layout/core/layout_testutil.h"

#include "engine/layout/core/MPCodeConvert.h"
#include "engine/layout/core/MPInitialize.h"

#include <sys/wait.h>

#include <cstdio>
#include <memory>

namespace layout_test {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
const char* const kUMing = "/usr/share/fonts/truetype/arphic/uming.ttc";

std::string ResourceDir() { return qx::test::SourceDir() + "/engine/resources"; }

// The command ends after the script's path, so a caller appends its arguments, as Fonts() does
// with " make"; -B keeps Python from writing bytecode files into the source tree.
std::string FontScript() {
  return "/usr/bin/python3 -B " +
         qx::test::ShellQuote(qx::test::SourceDir() + "/tests/engine/layout/core/layout_fonts.py");
}

int Run(const std::string& command, std::string* out) { return qx::test::RunCommand(command, out); }

// The function-local static is filled on the first call only, so later calls in the process reuse
// the same folder and the returned reference stays valid.
const std::string& Fonts() {
  // layout_fonts.py borrows the GSUB writer of font_fixtures.py.
  static const std::string dir = qx::test::SharedFixtureDir(
      "layout-fonts", FontScript() + " make",
      {qx::test::SourceDir() + "/tests/engine/layout/core/layout_fonts.py",
       qx::test::SourceDir() + "/tests/engine/font/font_fixtures.py"});
  return dir;
}

std::string Font(const std::string& name) { return Fonts() + "/" + name; }

std::wstring W(const std::string& utf8) {
  // The array is owned here and released with delete[]; a null result becomes an empty string.
  std::unique_ptr<wchar_t[]> w(CharToWChar(utf8.c_str(), MP_MULTIBYTE_UTF8));
  return w ? std::wstring(w.get()) : std::wstring();
}

Started::Started(const std::string& dir) {
  // Any result but 1 leaves ok_ false, and the destructor then skips MP_Destroy, so a test has to
  // check ok() itself.
  ok_ = MP_Initialize(W(dir).c_str()) == 1;
}

Started::~Started() {
  if (ok_) MP_Destroy();
}

}  // namespace layout_test
