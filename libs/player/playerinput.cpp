// Input policy of the player: refuse before libavformat sees a name it must not interpret.
#include "libs/player/playerinput.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxpath.h"

namespace qx::player {
namespace {

// Turns an open request into a name and option set for libavformat. PlanInput classifies the name,
// and InputOptions then builds the options from the resulting plan, taking the CA file for remote
// input from JoinedCaBundle. FileUnderFolder stands apart, as a check on paths that come from
// stored data.
constexpr const char* kRemoteWhitelist = "http,https,tls,tcp";
constexpr const char* kLocalWhitelist = "file";
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr size_t kMaxNameBytes = 64 * 1024;  // far above any real address; bounds the copies

bool HasControl(const std::string& s) {
  // Unsigned matters: with signed chars, UTF-8 bytes from 0x80 up would be negative and count as
  // control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// "http://" or "https://" (any case) followed by a non-empty host.
bool IsHttpUrl(const std::string& s) {
  size_t colon = s.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = s.substr(0, colon);
  for (char& c : scheme) c = char(tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return false;
  size_t host = colon + 3;
  return host < s.size() && s[host] != '/' && s[host] != '?' && s[host] != '#';
}

}  // namespace

InputPlan PlanInput(const std::string& name, bool local) {
  InputPlan plan;
  // Every early return hands back the default plan: kRefused with an empty open_name.
  if (name.empty() || name.size() > kMaxNameBytes || HasControl(name)) return plan;
  if (local) {
    if (name[0] != '/') return plan;
    plan.kind = InputKind::kLocal;
    plan.open_name = "file:" + name;  // the colon rule of protocol names never applies to paths
    return plan;
  }
  if (!IsHttpUrl(name)) return plan;
  plan.kind = InputKind::kRemote;
  plan.open_name = name;
  return plan;
}

AVDictionary* InputOptions(const InputPlan& plan) {
  AVDictionary* opts = nullptr;
  // Anything but kLocal gets the remote options, so callers must check for kRefused first.
  if (plan.kind == InputKind::kLocal) {
    av_dict_set(&opts, "protocol_whitelist", kLocalWhitelist, 0);
    return opts;
  }
  av_dict_set(&opts, "protocol_whitelist", kRemoteWhitelist, 0);
  av_dict_set(&opts, "tls_verify", "1", 0);
  std::string bundle = JoinedCaBundle();
  // With flags 0 the dictionary copies the string, so bundle may go out of scope.
  if (!bundle.empty()) av_dict_set(&opts, "ca_file", bundle.c_str(), 0);
  // A peer that stops sending must not hold the demux thread for ever (microseconds).
  av_dict_set(&opts, "rw_timeout", "15000000", 0);
  return opts;
}

std::string JoinedCaBundle() {
  static std::mutex mu;
  std::string extra = QXNetConnMgr::Instance()->CaFile();
  if (extra.empty()) return "";
  // Calls share one temporary file name, so writing and renaming must not overlap between threads.
  std::lock_guard<std::mutex> lock(mu);
  QXPath caches(QXPath::PATH_CACHES);
  std::string path = caches.String().Utf8() + "player-ca.pem";
  std::ifstream sys(kSystemBundle, std::ios::binary), add(extra, std::ios::binary);
  if (!add) return "";
  std::ostringstream joined;
  // The newline keeps the last line of the system bundle from running into the first added one.
  if (sys) joined << sys.rdbuf() << "\n";
  joined << add.rdbuf();
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << joined.str();
    // A failed write ends here, before the rename, leaving the previous bundle in place.
    if (!out.flush()) return "";
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) return "";
  return path;
}

bool FileUnderFolder(const std::string& path, const std::string& folder) {
  char real_path[PATH_MAX], real_folder[PATH_MAX];
  if (!realpath(path.c_str(), real_path) || !realpath(folder.c_str(), real_folder)) return false;
  std::string p(real_path), f(real_folder);
  // Without the slash, folder "/d/down" would also accept "/d/down2/x".
  if (f.empty() || f.back() != '/') f += '/';
  if (p.compare(0, f.size(), f) != 0) return false;
  struct stat st;
  return stat(real_path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace qx::player
