// Shared by the download queue's tests.
#include "tests/iphone/Nuvra/Libs/PLOV_Libs/queuetest.h"

#include <cstdio>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/dataroot.h"

namespace qx::test {

// Gives each test its own data root and puts the previous one back afterwards, and hands plist
// files to Python's plistlib through a shell pipe.
void QueueTest::SetUp() {
  NetTest::SetUp();
  // Read before the switch, as TearDown restores it for whatever runs next.
  oldRoot_ = DataRootPath();
  SetDataRoot(root_.path());
}

void QueueTest::TearDown() {
  SetDataRoot(oldRoot_);
  NetTest::TearDown();
}

std::string QueueTest::Caches() const { return PLOV_CommonStuff::getAppLibCaches(); }

std::string PythonPlist(const std::string& path, const std::string& expression) {
  // The path travels in the environment, never in the command text.
  setenv("QX_PLIST_PATH", path.c_str(), 1);
  // Evaluated with the parsed plist bound to d.
  setenv("QX_PLIST_EXPR", expression.c_str(), 1);
  const std::string cmd =
      "python3 -c 'import os,plistlib,sys\n"
      "d=plistlib.load(open(os.environ[\"QX_PLIST_PATH\"],\"rb\"))\n"
      "sys.stdout.write(str(eval(os.environ[\"QX_PLIST_EXPR\"])))' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    // Reading until fread returns 0 keeps output longer than 4096 bytes whole.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace qx::test
