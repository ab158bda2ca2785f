// What the player may open: local files only where the facade chose them, remote input only
// over http and https, and the options that hold libavformat to that (protocol whitelist,
// verified TLS against the system's CAs joined with the configured one).
#pragma once
#include <string>

struct AVDictionary;

namespace qx::player {

enum class InputKind { kRefused, kLocal, kRemote };

struct InputPlan {
  InputKind kind = InputKind::kRefused;
  std::string open_name;  // what libavformat is given ("file:" + path for local files)
};

/// `name` as an open request carries it; `local` when the facade chose it as a file. Local
/// names must be absolute paths; remote ones "http://" or "https://" with a host. Control
/// characters refuse either.
InputPlan PlanInput(const std::string& name, bool local);

/// The options for opening the input: the whitelist, and for remote input verified TLS
/// ("tls_verify" 1, "ca_file" when a CA beside the system's is configured). The caller frees.
AVDictionary* InputOptions(const InputPlan& plan);

/// A PEM file holding the system bundle followed by QXNetConnMgr::CaFile, written under the
/// caches folder; "" when no extra CA is configured (the system's trust applies) or when the
/// file cannot be written.
std::string JoinedCaBundle();

/// Whether `path` names an existing file whose real path lies inside `folder` (symbolic
/// links and ".." resolved).
bool FileUnderFolder(const std::string& path, const std::string& folder);

}  // namespace qx::player
