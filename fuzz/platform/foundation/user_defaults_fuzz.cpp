// The user-defaults file as an older version or a damaged disk left it: loaded, every key read
// in every kind, then changed and saved; what was saved must load again with no damaged line.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "platform/foundation/userdefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qx::fuzz::TempDir() + "/defaults.txt";
  qx::fuzz::Remove(path + ".damaged");
  qx::fuzz::WriteFile(path, data, size);
  {
    qx::UserDefaults defaults(path);
    for (const std::string& key : defaults.Keys()) {
      defaults.GetString(key);
      defaults.GetInt(key);
      defaults.GetBool(key);
      defaults.GetDouble(key);
      defaults.GetStringArray(key);
      defaults.GetStringMap(key);
    }
    defaults.SetString("OpenPush", "1");
    if (!defaults.Synchronize()) return 0;
  }
  qx::UserDefaults again(path);
  if (again.damagedLines() != 0 || again.GetString("OpenPush") != "1") __builtin_trap();
  return 0;
}
