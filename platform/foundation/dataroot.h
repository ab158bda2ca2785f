// The one folder under which the system writes everything: settings, databases, downloads,
// caches, the chat store, the book database. Tests point it at a temporary folder.
#pragma once
#include <string>

namespace qx {

/// The data root, without a trailing slash. Taken from SetDataRoot, else the environment
/// variable QX_DATA_ROOT, else "$HOME/.local/share/quorbel". Created when missing.
std::string DataRoot();
/// The folder DataRoot() answers, without making it: for callers that only compare paths.
std::string DataRootPath();
/// Overrides the data root for the rest of the process (a setting, or a test's folder).
void SetDataRoot(const std::string& path);

/// The application bundle's resources folder (read only): QX_BUNDLE_DIR, else the
/// "resources" folder beside the executable's folder, else the source tree's iphone/Resources.
std::string BundleDir();
void SetBundleDir(const std::string& path);

/// Creates a folder and its parents with mode 0700 for new ones; true when it exists after.
bool MakeDirs(const std::string& path);

}  // namespace qx
