// ktvfpkg: look inside a KTVF package and change it from the command line.
//
//   ktvfpkg ls <package>                     live paths with their decoded sizes, sorted
//   ktvfpkg cat <package> <path>             the content of a path on stdout
//   ktvfpkg add <package> <path> <file> [--zlib]   insert or replace (creates the package)
//   ktvfpkg rm <package> <path>              delete a path
// Changes are saved as a new revision. Exit status: 0 done, 1 refused (with "error <code>"),
// 2 usage.
#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/storage/CEosZPRContainer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::wstring Wide(const char* s) {
  CUnicodeString u(s, DK_MULTIBYTE_SYSTEM);
  return std::wstring(u.GetBuffer(), u.Length());
}

int Usage() {
  std::fprintf(stderr,
               "usage: ktvfpkg ls <package>\n"
               "       ktvfpkg cat <package> <path>\n"
               "       ktvfpkg add <package> <path> <file> [--zlib]\n"
               "       ktvfpkg rm <package> <path>\n");
  return 2;
}

int Fail(long code) {
  std::printf("error %ld\n", code);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  const std::wstring package = Wide(argv[2]);
  wchar_t tmp[260];
  if (DKGetTempFilePath(260, tmp) == 0) return Fail(DKR_ZPR_SETUP);
  EOS_CONTAINER_PARAM param;
  param.tempFolder = tmp;
  param.schemaFolder = tmp;  // no binary XML is written by this tool
  param.noPathTree = true;
  IEosContainer* raw = nullptr;
  long rc = IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, raw);
  if (rc != 0) return Fail(rc);
  std::unique_ptr<IEosContainer> c(raw);
  if (cmd == "ls" && argc == 3) {
    if ((rc = c->Load(package.c_str(), true)) != 0) return Fail(rc);
    std::list<CUnicodeString> paths;
    if ((rc = c->GetAllFileLocs(L"/", paths)) != 0) return Fail(rc);
    for (CUnicodeString& p : paths) {
      long long size = 0;
      rc = c->ExtractFile(p.GetBuffer(), nullptr, size, 0, nullptr);
      if (rc != 0) std::printf("%s\terror %ld\n", p.ToMultiByte(DK_MULTIBYTE_UTF8), rc);
      else std::printf("%s\t%lld\n", p.ToMultiByte(DK_MULTIBYTE_UTF8), size);
    }
    std::printf("revisions %u\n", c->GetRevisionCount());
    return 0;
  }
  if (cmd == "cat" && argc == 4) {
    if ((rc = c->Load(package.c_str(), true)) != 0) return Fail(rc);
    std::wstring path = Wide(argv[3]);
    IEosStream* s = nullptr;
    if ((rc = c->ExtractFile(path.c_str(), s, 0, nullptr, false)) != 0) return Fail(rc);
    if ((rc = s->Open(DK_OPENMODE_READ)) != 0) return Fail(rc);
    unsigned char buf[65536];
    long long got = 0;
    while ((rc = s->GetData(buf, sizeof buf, got)) == 0 && got > 0) std::fwrite(buf, 1, got, stdout);
    s->Close();
    return rc == 0 ? 0 : Fail(rc);
  }
  if ((cmd == "add" && (argc == 5 || (argc == 6 && std::strcmp(argv[5], "--zlib") == 0))) ||
      (cmd == "rm" && argc == 4)) {
    bool exists = DKFileExists(package.c_str());
    if (exists) rc = c->Load(package.c_str(), false);
    else if (cmd == "add") rc = c->Create(package.c_str(), 16, 0x0102, 4, 0);
    else rc = DKR_ZPR_NOTFOUND;
    if (rc != 0) return Fail(rc);
    std::wstring path = Wide(argv[3]);
    if (cmd == "add") {
      std::wstring file = Wide(argv[4]);
      __DKDECORATIONINFO steps[2];
      steps[0].code = DK_DECORATION_ZLIB;
      steps[1].code = DK_DECORATION_END;
      bool zlib = argc == 6;
      rc = c->InsertFile(path.c_str(), file.c_str(), zlib ? steps : nullptr, zlib ? 2 : 0, false);
    } else {
      if (c->GetPathStatus(path.c_str()) != 2) return Fail(DKR_ZPR_NOTFOUND);
      rc = c->DeleteFile(path.c_str());
    }
    if (rc != 0) return Fail(rc);
    if ((rc = c->Save(true, false)) != 0) return Fail(rc);
    return 0;
  }
  return Usage();
}
