// ktvfdump: what a reader sees of a KTVF package: its version and subset, its documents with
// their information, pages (each parsed as a reader would fetch it), outline titles and
// extension parts; with --verify, every message the document check gives.
//
//   ktvfdump [--revision N] [--verify] FILE
//
// Exit status: 0 read, 1 the package or a document did not open, 2 usage.
#include "engine/base/DKFile.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/XPLTextStartHook.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  if (!text) return {};
  CUnicodeString copy(text);
  const char* bytes = copy.ToMultiByte(1);
  return bytes ? bytes : "";
}

std::string Utf8(const CUnicodeString& text) { return Utf8(text.GetBufferOrNull()); }

const char* SubsetName(KTVF_SUBSET subset) {
  switch (subset) {
    case 1: return "A";
    case 2: return "P";
    case 4: return "I";
    case 8: return "M";
    case 16: return "Full";
    default: return "?";
  }
}

void DumpOutline(const CXPLOutlineElem* elem, int depth) {
  if (!elem) return;
  for (const auto& child : elem->m_pChildren) {
    std::printf("  outline: %*s%s%s\n", depth * 2, "", Utf8(child->m_strTitle).c_str(),
                child->m_bExpanded ? "" : " (collapsed)");
    DumpOutline(child.get(), depth + 1);
  }
}

/// false when the document does not open.
bool DumpDocument(IXEKKTVFFile* file, int index) {
  CXPLDocInfo* info = file->GetDocInfoByIndex(index);
  std::printf("document %d: id %s title \"%s\"\n", index,
              info ? Utf8(info->m_strDocID).c_str() : "-",
              info ? Utf8(info->m_strTitle).c_str() : "");
  IXEKDoc* doc = nullptr;
  long rc = file->OpenDoc(doc, index);
  if (rc != 0) {
    std::printf("  error %ld\n", rc);
    return false;
  }
  auto* document = static_cast<CXPLDocument*>(doc);
  __DK_BOX box;
  if (doc->GetPageBox(0, box) == 0)
    std::printf("  page box %g %g %g %g\n", box.x0, box.y0, box.x1, box.y1);
  std::printf("  pages %u\n", doc->GetPageCount());
  for (unsigned n = 1; n <= doc->GetPageCount(); ++n) {
    CXPLObject* page = doc->GetPage(n);
    const CUnicodeString* loc = document->GetPageLoc(n);
    std::printf("  page %u: %s %s\n", n, loc ? Utf8(*loc).c_str() : "-",
                page ? "ok" : "unreadable");
    if (page) doc->ReleasePage(page);
  }
  if (CXPLResourceCollection* resources = document->GetResourceCollection()) {
    for (unsigned i = 0; i < resources->GetResourceCount(); ++i) {
      CXPLSingleResource* part = resources->GetResourceByIndex(i);
      std::printf("  resource %s: base %s, %zu units\n", Utf8(part->m_strLocation).c_str(),
                  Utf8(part->m_strBaseLoc).c_str(), part->GetUnitRegistry()->AllUnits().size());
    }
  }
  for (unsigned i = 0; i < document->GetTemplatePageCount(); ++i) {
    CXPLObject* tpl = nullptr;
    std::printf("  template page %u: %s\n", i,
                document->GetTemplatePageByIndex(i, tpl) == 0 ? "ok" : "unreadable");
  }
  DumpOutline(doc->GetOutlines(), 0);
  for (unsigned i = 0; i < doc->GetExtensionPartCount(); ++i) {
    __DK_EXTENSION_PART part;
    rc = doc->GetExtensionPartByIndex(i, part);
    std::printf("  extension %u: id %s name %s version %s", i, Utf8(part.partID).c_str(),
                Utf8(part.name).c_str(), Utf8(part.version).c_str());
    if (rc == 0) std::printf(" data %d bytes\n", part.data.length);
    else std::printf(" error %ld\n", rc);
    doc->FreeExtensionPart(part);
  }
  file->CloseDoc(doc);
  return true;
}

void DumpVerify(IXEKKTVFFile* file, int index) {
  __XEK_VERIFYRESULT* results = nullptr;
  unsigned count = 0;
  long rc = file->VerifyDoc(index, results, count);
  if (rc != 0) std::printf("  verify error %ld\n", rc);
  for (unsigned i = 0; i < count; ++i) {
    static const char* const kLevels[] = {"?", "warning", "error", "fatal"};
    int level = results[i].level >= 1 && results[i].level <= 3 ? results[i].level : 0;
    std::printf("  %s %ld %s\n", kLevels[level], results[i].code, Utf8(results[i].message).c_str());
  }
  file->FreeVerifyResult(results, count);
}

int Usage() {
  std::fprintf(stderr, "usage: ktvfdump [--revision N] [--verify] FILE\n");
  return 2;
}

// The default face names map to the system's DejaVu and WenQuanYi files; a face whose file
// is not installed is left out, and text falls back as it would without it.
void RegisterDefaultFaces() {
  static const struct {
    const wchar_t* face;
    const char* path;
  } kFaces[] = {
      {L"Arial", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {L"SimSun", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
  };
  for (const auto& f : kFaces) {
    if (access(f.path, R_OK) != 0) continue;
    CUnicodeString path(f.path, 1);
    XEK_RegisterFontFaceName(f.face, path.GetBuffer());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int revision = 0;
  bool verify = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--revision") == 0 && i + 1 < argc) {
      revision = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--verify") == 0) {
      verify = true;
    } else if (!path && argv[i][0] != '-') {
      path = argv[i];
    } else {
      return Usage();
    }
  }
  if (!path) return Usage();

  // The engine's folders are private ones: nothing is read from the current folder.
  wchar_t system[4096];
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return 1;
  CUnicodeString resources, working;
  if (!DKCreateTempDirectory(system, L"ktvfdump-res", resources) ||
      !DKCreateTempDirectory(system, L"ktvfdump-work", working)) {
    std::fprintf(stderr, "ktvfdump: no temporary folder\n");
    return 1;
  }
  int status = 0;
  XEKAddStartHook(DKOutputSystemStartHook());
  XEKAddStartHook(MPEngineStartHook());
  XEKAddStartHook(XPLTextStartHook());  // the font catalogue the font engine reads
  XEKAddStartHook(XPLFontStartHook());
  if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) {
    std::fprintf(stderr, "ktvfdump: the engine did not start\n");
    status = 1;
  } else {
    RegisterDefaultFaces();
    IXEKKTVFFile* file = nullptr;
    XEK_CreateKTVFFile(file);
    CUnicodeString widePath(path, 1);
    long rc = file ? file->Open(widePath.GetBuffer(), revision) : 8;
    if (rc != 0) {
      std::printf("error %ld\n", rc);
      status = 1;
    } else {
      KTVF_VERSION version = 0;
      KTVF_SUBSET subset = 0;
      int revisions = 0, documents = 0;
      file->GetFileVersion(version, subset);
      file->GetMaxPhysicalSeqNum(revisions);
      file->GetDocumentCount(documents);
      std::printf("file: version %u.%u subset %s revisions %d documents %d\n", version >> 8,
                  version & 0xff, SubsetName(subset), revisions, documents);
      for (int i = 0; i < documents; ++i) {
        if (!DumpDocument(file, i)) status = 1;
        if (verify) DumpVerify(file, i);
      }
    }
    XEK_DestroyKTVFFile(file);
    XEK_Destroy();
  }
  SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  return status;
}
