// The keychain's items file as a damaged disk or an older version left it, read and then
// changed as the log-in does. Promises: every secret readable before the change reads the same
// after it, the new secret reads back exactly, and a file with unreadable lines is kept whole
// beside the new one before being replaced.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "platform/keychain/keychain.h"

namespace {

// Services the seeds use: the fuzzer mutates around these, so their items are the ones looked at.
const char* const kServices[] = {"quorbel", "svc", "a"};

std::map<std::pair<std::string, std::string>, std::string> Secrets(const qx::Keychain& k) {
  std::map<std::pair<std::string, std::string>, std::string> out;
  for (const char* service : kServices) {
    std::vector<std::string> accounts;
    if (k.Accounts(service, &accounts) != qx::Keychain::kOk) __builtin_trap();
    for (const std::string& account : accounts) {
      std::string secret;
      if (account.empty() || k.Get(service, account, &secret) != qx::Keychain::kOk) __builtin_trap();
      out.emplace(std::make_pair(std::string(service), account), secret);  // the first wins, as Get
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string path = qx::fuzz::TempDir() + "/keychain/items";
  qx::fuzz::Remove(path + ".damaged");
  qx::fuzz::WriteFile(path, data, size);
  chmod((qx::fuzz::TempDir() + "/keychain").c_str(), 0700);
  chmod(path.c_str(), 0600);
  qx::Keychain keychain(path);
  auto before = Secrets(keychain);
  const std::string secret("p\tw\\n\n\r\0d", 9);
  if (keychain.Set("quorbel", "fuzz", secret) != qx::Keychain::kOk) __builtin_trap();
  before[{"quorbel", "fuzz"}] = secret;
  if (Secrets(keychain) != before) __builtin_trap();
  const std::string damaged = qx::fuzz::ReadFile(path + ".damaged");
  if (!damaged.empty() && damaged != std::string(reinterpret_cast<const char*>(data), size))
    __builtin_trap();
  return 0;
}
