// What the engine's KTVF benchmarks set up alike: a scratch folder filled by a fixture
// generator of tests/, the build's schema where the editing save looks for it, and the page
// count of a package written. Header only: compiled into the engine benchmarks alone.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/model/entry/XEKEntry.h"

namespace qx::bench {

/// The engine's wide text of a UTF-8 path.
inline std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

/// Runs a shell command line; true when it exits 0.
inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

/// A fresh folder /tmp/<prefix>_XXXXXX; empty when none could be made.
inline std::string MakeBenchFolder(const std::string& prefix) {
  std::string tmpl = "/tmp/" + prefix + "_XXXXXX";
  return mkdtemp(&tmpl[0]) ? tmpl : std::string();
}

/// Runs the generator tests/<script> with the given arguments (quoted by the caller), its
/// output discarded; true when it succeeded.
inline bool RunFixtureScript(const std::string& script, const std::string& args) {
  return Shell("python3 -B '" QX_SOURCE_DIR "/tests/" + script + "' " + args + " > /dev/null");
}

/// Copies the build's schema to where an engine started on res reads it, so root parts are
/// saved as binary XML.
inline bool PlaceSchema(const std::string& res) {
  const std::string schemas = res + "/Resource/BinarySchema";
  return Shell("mkdir -p '" + schemas + "' && cp '" QX_BINARY_DIR
               "/ktvf-resources/Schema.bsg' '" + schemas + "/KTVF_Full_v1.2.bsg'");
}

struct FileDeleter {
  void operator()(IXEKKTVFFile* f) const { XEK_DestroyKTVFFile(f); }
};
using FilePtr = std::unique_ptr<IXEKKTVFFile, FileDeleter>;

/// The pages a package's first document has, 0 when it does not open.
inline unsigned SavedPages(const std::string& path) {
  IXEKKTVFFile* made = nullptr;
  if (XEK_CreateKTVFFile(made) != 0) return 0;
  FilePtr file(made);
  IXEKDoc* doc = nullptr;
  if (file->Open(W(path).c_str(), 0) != 0 || file->OpenDoc(doc, 0) != 0) return 0;
  return doc->GetPageCount();
}

}  // namespace qx::bench
