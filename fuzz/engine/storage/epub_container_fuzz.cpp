// The EPUB container over a file from outside: load, then every entry the file names in a
// local header (and the names a reader always asks for), read through the container's stream,
// copied into a caller's stream, and extracted as a temporary file.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/COCFContainer.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr size_t kMaxNames = 32;

std::wstring W(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

// Entry names as a reader of the zip would find them: every "PK\3\4" with its name field.
std::set<std::string> NamesIn(const uint8_t* data, size_t size) {
  std::set<std::string> names = {"mimetype", "META-INF/container.xml", "OEBPS/content.opf"};
  for (size_t i = 0; i + 30 <= size && names.size() < kMaxNames; ++i) {
    if (std::memcmp(data + i, "PK\x03\x04", 4) != 0) continue;
    size_t len = data[i + 26] | (data[i + 27] << 8);
    if (i + 30 + len <= size) names.insert(std::string(reinterpret_cast<const char*>(data + i + 30), len));
  }
  return names;
}

void ReadStream(IEosStream* s) {
  if (!s || s->Open(DK_OPENMODE_READ) != 0) return;
  unsigned char piece[4096];
  long long got = 0;
  while (s->GetData(piece, sizeof piece, got) == 0 && got > 0) {
  }
  s->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::wstring temp = W(qx::fuzz::TempDir());
  const std::wstring file = W(qx::fuzz::WriteTemp("in.epub", data, size));
  OCF_CONTAINER_PARAM param;
  param.tempFolder = temp.c_str();
  COCFContainer ocf(param);
  if (ocf.Load(file.c_str()) != 0) return 0;
  for (const std::string& name : NamesIn(data, size)) {
    std::wstring w = W(name);
    if (!ocf.FileExists(w.c_str())) continue;
    OCF_PACKAGEFILEINFO info;
    ocf.GetFileInfo(w.c_str(), info);
    IEosStream* owned = nullptr;
    if (ocf.ExtractFile(w.c_str(), owned) == 0) ReadStream(owned);
    ocf.ReleaseCachedData(w.c_str());
    {
      CEosDynamicMemoryStream mine;  // the container opens and closes it
      IEosStream* target = &mine;
      ocf.ExtractFile(w.c_str(), target);
    }
    const wchar_t* path = nullptr;
    if (ocf.ExtractFile(w.c_str(), path) == 0 && path) {
      CUnicodeString p(path);
      qx::fuzz::ReadFile(p.ToMultiByte(DK_MULTIBYTE_UTF8));
    }
    ocf.ReleaseCachedData(w.c_str());
  }
  return 0;
}
