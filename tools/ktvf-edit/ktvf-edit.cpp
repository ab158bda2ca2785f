// ktvf-edit: makes and rewrites KTVF packages through the document editors.
//
//   ktvf-edit new OUT [--version 1.0|1.1|1.2|1.3] [--subset Full|A|P|I|M] [--schema BSG]
//       a package with one empty document
//   ktvf-edit save-as IN OUT [--version V] [--subset S] [--schema BSG]
//       a full copy of IN, in IN's format unless one is given
//   ktvf-edit info FILE
//       version, subset, revisions, and per document its id, root, extension parts and
//       pages, each with its id, part, and layers with their blocks
//   ktvf-edit add-page FILE [--count N]
//       N blank pages (default 1) appended to the first document; FILE is saved as a new
//       revision
//   ktvf-edit set-ext FILE ID NAME DATA [--schema BSG]
//       the first document's extension part ID named NAME takes the bytes of the file DATA;
//       FILE is saved as a new revision
//
// BSG is the binary part schema the engine writes binary XML parts with; a new package
// carries it. Exit status: 0 done, 1 the engine refused (its code on standard output),
// 2 usage.
#include "engine/base/DKFile.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/page/units/CXPLPageContent.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ktvf-edit new OUT [--version V] [--subset S] [--schema BSG]\n"
               "       ktvf-edit save-as IN OUT [--version V] [--subset S] [--schema BSG]\n"
               "       ktvf-edit info FILE\n"
               "       ktvf-edit add-page FILE [--count N]\n"
               "       ktvf-edit set-ext FILE ID NAME DATA [--schema BSG]\n"
               "V: 1.0 1.1 1.2 1.3; S: Full A P I M\n");
  return 2;
}

std::string Utf8(const CUnicodeString& text) {
  if (text.IsEmpty()) return {};
  CUnicodeString copy(text);
  const char* bytes = copy.ToMultiByte(1);
  return bytes ? bytes : "";
}

struct Format {
  const char* name;
  int value;
};
const Format kVersions[] = {{"1.0", 0x100}, {"1.1", 0x101}, {"1.2", 0x102}, {"1.3", 0x103}};
const Format kSubsets[] = {{"Full", 16}, {"A", 1}, {"P", 2}, {"I", 4}, {"M", 8}};

template <size_t N>
int Lookup(const Format (&table)[N], const char* name) {
  for (const Format& f : table)
    if (std::strcmp(f.name, name) == 0) return f.value;
  return -1;
}

const char* SubsetName(KTVF_SUBSET subset) {
  for (const Format& f : kSubsets)
    if (f.value == subset) return f.name;
  return "?";
}

struct Options {
  std::vector<std::string> files;
  int version = 0;
  int subset = 0;
  std::string schema;
  unsigned count = 1;
};

// At most this many pages a call: a count is a caller's number, checked before any page is made.
constexpr unsigned long kMaxAddPages = 100000;

// The engine with private folders; the schema, when given, where the package container looks.
class Engine {
 public:
  explicit Engine(const std::string& schema) {
    wchar_t system[4096];
    if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return;
    if (!DKCreateTempDirectory(system, L"ktvf-edit-res", m_resources) ||
        !DKCreateTempDirectory(system, L"ktvf-edit-work", m_working))
      return;
    if (!schema.empty()) {
      std::ifstream in(schema, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in || bytes.empty()) return;
      const std::string folder = Utf8(m_resources) + "/Resource/BinarySchema";
      for (const std::string& level : {Utf8(m_resources) + "/Resource", folder})
        if (!DKCreateDirectory(CUnicodeString(level.c_str(), 1).GetBuffer())) return;
      for (const char* name : {"KTVF_Full_v1.0.bsg", "KTVF_Full_v1.1.bsg", "KTVF_Full_v1.2.bsg"}) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out << bytes;
        if (!out) return;
      }
    }
    XEKAddStartHook(XPLEditingStartHook());
    m_bStarted = XEK_Initialize(m_resources.GetBuffer(), m_working.GetBuffer()) == 0;
  }
  ~Engine() {
    if (m_bStarted) XEK_Destroy();
    if (!m_resources.IsEmpty()) SafeDeleteDirectory(m_resources.GetBuffer());
    if (!m_working.IsEmpty()) SafeDeleteDirectory(m_working.GetBuffer());
  }
  bool Started() const { return m_bStarted; }

 private:
  CUnicodeString m_resources, m_working;
  bool m_bStarted = false;
};

struct FileDeleter {
  void operator()(IXEKKTVFFile* f) const { XEK_DestroyKTVFFile(f); }
};
using FilePtr = std::unique_ptr<IXEKKTVFFile, FileDeleter>;

int Failed(const char* step, long rc) {
  std::printf("error %ld (%s)\n", rc, step);
  return 1;
}

/// Opens the package at path into file: 0, or the failed step's exit status, printed.
int OpenPackage(const std::string& path, FilePtr& file) {
  IXEKKTVFFile* made = nullptr;
  long rc = XEK_CreateKTVFFile(made);
  file.reset(made);
  if (rc != 0) return Failed("create", rc);
  if ((rc = file->Open(CUnicodeString(path.c_str(), 1).GetBuffer(), 0)) != 0)
    return Failed("open", rc);
  return 0;
}

CXPLKTVFFileEditor* EditorOf(IXEKKTVFFile* file) {
  return dynamic_cast<CXPLKTVFFileEditor*>(static_cast<CXPLKTVFFile*>(file)->GetEditorObj());
}

int New(const Options& o) {
  if (o.files.size() != 1) return Usage();
  IXEKKTVFFile* made = nullptr;
  long rc = XEK_CreateKTVFFile(made);
  FilePtr file(made);
  if (rc != 0) return Failed("create", rc);
  CXPLKTVFFileEditor* editor = EditorOf(file.get());
  if (!editor) return Failed("editor", DKR_OUTOFMEMORY);
  IXEKDoc* doc = nullptr;
  if ((rc = editor->InsertDoc(0, doc)) != 0) return Failed("insert", rc);
  const int version = o.version ? o.version : 0x102;
  const int subset = o.subset ? o.subset : 16;
  const CUnicodeString out(o.files[0].c_str(), 1);
  if ((rc = editor->SaveAs(out.GetBuffer(), version, subset)) != 0) return Failed("save-as", rc);
  std::printf("new: version %s subset %s documents 1\n", Utf8(XPLVersionText(version)).c_str(),
              SubsetName(subset));
  return 0;
}

int SaveAs(const Options& o) {
  if (o.files.size() != 2) return Usage();
  FilePtr file;
  if (int status = OpenPackage(o.files[0], file)) return status;
  long rc = 0;
  KTVF_VERSION version = 0;
  KTVF_SUBSET subset = 0;
  file->GetFileVersion(version, subset);
  if (o.version) version = o.version;
  if (o.subset) subset = o.subset;
  CXPLKTVFFileEditor* editor = EditorOf(file.get());
  if (!editor) return Failed("editor", DKR_OUTOFMEMORY);
  const CUnicodeString out(o.files[1].c_str(), 1);
  if ((rc = editor->SaveAs(out.GetBuffer(), version, subset)) != 0) return Failed("save-as", rc);
  std::printf("save-as: version %s subset %s\n", Utf8(XPLVersionText(version)).c_str(),
              SubsetName(subset));
  return 0;
}

// One line per page, then one per layer: its kind and its blocks with their child counts.
void PrintPage(CXPLDocument* doc, unsigned n) {
  const CUnicodeString* loc = doc->GetPageLoc(n);
  std::printf("  page %u: id %ld %s\n", n, doc->GetPageIDByNum(n), loc ? Utf8(*loc).c_str() : "");
  CXPLObject* object = doc->GetPage(n, false);
  CXPLPage::BindToDocument(doc, n, object);
  auto* page = dynamic_cast<CXPLPage*>(object);
  if (!page || page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0) {
    std::printf("    unreadable\n");
  } else if (CXPLContent* content = page->GetContent()) {
    for (const auto& layer : content->m_pLayers) {
      std::printf("    layer %d:", layer->GetLayerType());
      for (const auto& block : layer->m_pBlocks)
        std::printf(" block %ld (%zu)", block->GetID(), block->m_pUnits ? block->m_pUnits->size() : 0);
      std::printf("\n");
    }
  }
  doc->ReleasePage(n, false);
}

int Info(const Options& o) {
  if (o.files.size() != 1) return Usage();
  FilePtr file;
  if (int status = OpenPackage(o.files[0], file)) return status;
  long rc = 0;
  auto* ktvf = static_cast<CXPLKTVFFile*>(file.get());
  KTVF_VERSION version = 0;
  KTVF_SUBSET subset = 0;
  int revisions = 0;
  file->GetFileVersion(version, subset);
  file->GetMaxPhysicalSeqNum(revisions);
  const CXPLMainEntry* entry = ktvf->GetMainEntry();
  std::printf("file: version %u.%u subset %s revisions %d documents %d\n", version >> 8,
              version & 0xff, SubsetName(subset), revisions, ktvf->GetDocumentCount());
  int status = 0;
  for (int i = 0; i < ktvf->GetDocumentCount(); ++i) {
    const CXPLDocInfo* info = entry->GetDocInfo(i);
    std::printf("document %d: id %s root %s\n", i, info ? Utf8(info->m_strDocID).c_str() : "",
                Utf8(entry->GetDocRootLoc(i)).c_str());
    IXEKDoc* opened = nullptr;
    if ((rc = file->OpenDoc(opened, i)) != 0) {
      std::printf("  error %ld\n", rc);
      status = 1;
      continue;
    }
    auto* doc = static_cast<CXPLDocument*>(opened);
    std::printf("  pages %u\n", doc->GetPageCount());
    for (unsigned n = 1; n <= doc->GetPageCount(); ++n) PrintPage(doc, n);
    for (unsigned k = 0; k < doc->GetExtensionPartCount(); ++k) {
      __DK_EXTENSION_PART part;
      if (doc->GetExtensionPartByIndex(k, part) != 0) {
        std::printf("  extension %u: unreadable\n", k);
        continue;
      }
      std::printf("  extension %s: name %s, %d bytes\n", Utf8(CUnicodeString(part.partID)).c_str(),
                  Utf8(CUnicodeString(part.name)).c_str(), part.data.length);
      doc->FreeExtensionPart(part);
    }
  }
  return status;
}

int SetExt(const Options& o) {
  if (o.files.size() != 4) return Usage();
  FilePtr file;
  if (int status = OpenPackage(o.files[0], file)) return status;
  long rc = 0;
  IXEKDoc* opened = nullptr;
  if ((rc = file->OpenDoc(opened, 0)) != 0) return Failed("open document", rc);
  auto* editor =
      dynamic_cast<CXPLDocumentEditor*>(static_cast<CXPLDocument*>(opened)->GetEditorObj());
  if (!editor) return Failed("editor", DKR_OUTOFMEMORY);
  const CUnicodeString id(o.files[1].c_str(), 1), name(o.files[2].c_str(), 1);
  const CUnicodeString data(o.files[3].c_str(), 1);
  __DK_EXTENSION_PART part;
  part.partID = id.GetBuffer();
  part.name = name.GetBuffer();
  part.dataFilePath = data.GetBuffer();
  if ((rc = editor->SetExtensionPartByID(part)) != 0) return Failed("set-ext", rc);
  if ((rc = editor->Save(true)) != 0) return Failed("save", rc);
  std::printf("set-ext: %s saved\n", o.files[1].c_str());
  return 0;
}

int AddPage(const Options& o) {
  if (o.files.size() != 1) return Usage();
  FilePtr file;
  if (int status = OpenPackage(o.files[0], file)) return status;
  long rc = 0;
  IXEKDoc* opened = nullptr;
  if ((rc = file->OpenDoc(opened, 0)) != 0) return Failed("open document", rc);
  auto* doc = static_cast<CXPLDocument*>(opened);
  auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  if (!editor) return Failed("editor", DKR_OUTOFMEMORY);
  for (unsigned k = 0; k < o.count; ++k) {
    CXPLObject* page = nullptr;
    if ((rc = editor->InsertPage(doc->GetPageCount() + 1, nullptr, page)) != 0)
      return Failed("add-page", rc);
  }
  if ((rc = editor->Save(true)) != 0) return Failed("save", rc);
  std::printf("add-page: %u added, pages %u\n", o.count, doc->GetPageCount());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  Options o;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" && i + 1 < argc) {
      if ((o.version = Lookup(kVersions, argv[++i])) < 0) return Usage();
    } else if (arg == "--subset" && i + 1 < argc) {
      if ((o.subset = Lookup(kSubsets, argv[++i])) < 0) return Usage();
    } else if (arg == "--count" && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      const unsigned long count = std::strtoul(text, &end, 10);
      if (errno != 0 || end == text || *end != 0 || text[0] == '-' || count == 0 ||
          count > kMaxAddPages)
        return Usage();
      o.count = static_cast<unsigned>(count);
    } else if (arg == "--schema" && i + 1 < argc) {
      o.schema = argv[++i];
    } else if (!arg.empty() && arg[0] != '-') {
      o.files.push_back(arg);
    } else {
      return Usage();
    }
  }
  struct Command {
    const char* name;
    int (*run)(const Options&);
  };
  const Command kCommands[] = {
      {"new", New}, {"save-as", SaveAs}, {"info", Info}, {"set-ext", SetExt},
      {"add-page", AddPage}};
  for (const Command& c : kCommands) {
    if (command != c.name) continue;
    Engine engine(o.schema);
    if (!engine.Started()) {
      std::fprintf(stderr, "ktvf-edit: the engine did not start\n");
      return 1;
    }
    return c.run(o);
  }
  return Usage();
}
