// The settings file "quorbel.cfg" as an older version (or a damaged disk) left it in the data
// root, loaded as at start-up.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    qx::SetDataRoot(qx::fuzz::TempDir());
    return true;
  }();
  (void)ready;
  QXSettings* settings = QXSettings::GetInstance();
  settings->ResetForTesting();
  const std::string path = settings->GlobalFilePath();
  qx::fuzz::WriteFile(path, data, size);
  settings->Load();
  (void)settings->GetUserName();
  (void)settings->GetServerUrl();
  (void)settings->GetEnterpriseTitle();
  return 0;
}
