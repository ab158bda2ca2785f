// The "@ZPR" package container over a package file from outside: load, walk every path, read
// every entry in both forms, load each revision, and save a full copy that must load again
// and hold what the package held.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "engine/base/CUnicodeString.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/CEosZPRContainer.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr long long kMaxEntry = 16 << 20;  // a claimed size past this is not worth allocating
constexpr size_t kMaxPaths = 64;
constexpr uint32_t kMaxRevisions = 8;

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

std::unique_ptr<IEosContainer> NewContainer() {
  static const std::wstring temp = W(qx::fuzz::TempDir());
  static const std::wstring schema = W(qx::fuzz::TempDir() + "/schema");
  EOS_CONTAINER_PARAM p;
  p.tempFolder = temp.c_str();
  p.schemaFolder = schema.c_str();
  IEosContainer* out = nullptr;
  if (IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &p, out) != 0) __builtin_trap();
  return std::unique_ptr<IEosContainer>(out);
}

void ReadStream(IEosStream* s) {
  if (!s || s->Open(DK_OPENMODE_READ) != 0) return;
  unsigned char piece[4096];
  long long got = 0, total = 0;
  while (s->GetData(piece, sizeof piece, got) == 0 && got > 0 && total < kMaxEntry) total += got;
  s->Close();
}

// What each path read as: its length and an FNV-1a hash of its bytes, or -1 when unread.
typedef std::map<std::wstring, std::pair<long long, uint64_t>> Contents;

uint64_t Hash(const unsigned char* p, long long n) {
  uint64_t h = 1469598103934665603ull;
  for (long long i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

void ReadEverything(IEosContainer* c, uint32_t revision, Contents* contents = nullptr) {
  std::list<CUnicodeString> paths;
  if (c->GetAllFileLocs(L"/", paths) != 0) return;
  size_t n = 0;
  for (const CUnicodeString& path : paths) {
    if (++n > kMaxPaths) break;
    const wchar_t* p = path.GetBuffer();
    __ZPR_NODEDETAILS details;
    c->GetDetails(details, p, revision);
    c->GetPathStatus(p);
    long long size = 0;
    std::pair<long long, uint64_t> read(-1, 0);
    if (c->ExtractFile(p, nullptr, size, revision, nullptr) == 0 && size >= 0 && size <= kMaxEntry) {
      std::unique_ptr<unsigned char[]> buffer(new unsigned char[size + 1]);
      long long got = size;
      if (c->ExtractFile(p, buffer.get(), got, revision, nullptr) == 0 && got == size)
        read = std::make_pair(size, Hash(buffer.get(), size));
      if (got > size) __builtin_trap();  // wrote past the capacity it was given
    }
    if (contents) (*contents)[std::wstring(p)] = read;
    IEosStream* s = nullptr;
    if (c->ExtractFile(p, s, revision, nullptr, false) == 0) ReadStream(s);
    c->ReleaseExtractCachedData(p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = qx::fuzz::WriteTemp("in.zpr", data, size);
  const std::string copy = qx::fuzz::TempDir() + "/copy.zpr";
  const std::wstring wfile = W(file), wcopy = W(copy);
  uint32_t revisions = 0;
  bool saved = false;
  Contents before;
  {
    std::unique_ptr<IEosContainer> c = NewContainer();
    if (c->Load(wfile.c_str(), false) != 0) return 0;
    ReadEverything(c.get(), 0, &before);
    c->ValidateFiles(true);
    revisions = c->GetRevisionCount();
    saved = c->SaveAs(wcopy.c_str(), false, false) == 0;
  }
  for (uint32_t r = 1; r <= revisions && r <= kMaxRevisions; ++r) {
    std::unique_ptr<IEosContainer> c = NewContainer();
    if (c->LoadRevision(wfile.c_str(), r) == 0) ReadEverything(c.get(), 0);
  }
  if (saved) {
    // A package the container wrote itself must always load again, and every path that read
    // whole before reads the same now.
    std::unique_ptr<IEosContainer> c = NewContainer();
    if (c->Load(wcopy.c_str(), true) != 0) __builtin_trap();
    Contents after;
    ReadEverything(c.get(), 0, &after);
    for (const auto& kv : before) {
      if (kv.second.first < 0) continue;
      auto found = after.find(kv.first);
      if (found == after.end() || found->second != kv.second) __builtin_trap();
    }
  }
  qx::fuzz::Remove(copy);
  return 0;
}
