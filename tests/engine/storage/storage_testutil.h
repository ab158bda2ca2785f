// Shared helpers of the storage tests: a container in a private folder, whole-entry reads, and
// the independent package checker (tools/pkgcheck) run as a separate process.
#pragma once
#include "engine/storage/CEosZPRContainer.h"
#include "tests/support/testenv.h"

#include <memory>
#include <string>

namespace storage_test {

struct Container {
  explicit Container(const std::string& root, bool noPathTree = false, bool noTempFolder = false);
  ~Container();
  CEosZPRContainer* operator->() const { return c; }
  CEosZPRContainer* c = nullptr;
};

std::wstring W(const std::string& s);
/// Whole content of a path (fully decoded), or the error code in rc.
std::string Extract(IEosContainer* c, const std::string& path, uint32_t revision, long* rc);
long Insert(IEosContainer* c, const std::string& path, const std::string& data, bool zlib = false);
long Append(IEosContainer* c, const std::string& path, const std::string& data, bool zlib = false);

/// Bytes the process's heap holds now (the sanitizer's count under it, glibc's otherwise): what
/// an operation keeps is the difference across it.
long long HeapInUse();
/// python3 tests/engine/storage/hostile_fixtures.py <kind> <bytes> <file>; the file's bytes.
std::string HostileFixture(const std::string& kind, long bytes, const std::string& folder);

/// Runs a command, returns its exit status; out gets stdout.
int Run(const std::string& command, std::string* out);
/// python3 tools/pkgcheck/pkgcheck.py <args>
int PkgCheck(const std::string& args, std::string* out);
using qx::test::ShellQuote;

/// One zip local header and its raw-deflated data; the header states usize as the entry's
/// size (the CRC-32 is that of data).
std::string DeflatedEntry(const std::string& name, const std::string& data, uint32_t usize);
/// Writes the EPUB fixtures into folder, with cases.tsv and expected/<n> (tests/engine/storage/
/// epub_cases.py); 0 on success.
int MakeEpubFixtures(const std::string& folder);

}  // namespace storage_test
