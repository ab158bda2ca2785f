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
//   ktvf-edit flow IN OUT [--stories N]
//       IN's first document with a new stored flow structure, built through the flow editors
//       and saved as OUT in IN's format: a story per N pages (default all), on each page with
//       blocks a section holding one paragraph of one fragment, a piece per page block, and a
//       style table of the one style the paragraphs take. A structure IN had is replaced.
//   ktvf-edit sign FILE KEY CERT
//       the first document signed with SHA-256 and the PEM private key KEY (RSA, or EC on
//       secp192k1), carrying the certificate file CERT; FILE is saved as a new revision
//   ktvf-edit outline FILE [TITLE PAGE] [--schema BSG]
//       the first document's outline, an entry a line, indented by depth, with the pages its
//       go-to actions lead to; with TITLE and PAGE a top entry leading there is added first
//       and FILE saved as a new revision
//   ktvf-edit link FILE PAGE TARGET [--schema BSG]
//       page PAGE of the first document gets an action leading to page TARGET (a press on the
//       page); FILE is saved as a new revision and the pages the page's links lead to printed
//
// BSG is the binary part schema the engine writes binary XML parts with; a new package
// carries it. Exit status: 0 done, 1 the engine refused (its code on standard output),
// 2 usage.
#include "engine/base/DKFile.h"
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLOutlineEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/editing/CXPLFragmentEditors.h"
#include "engine/editing/CXPLPieceStyleEditor.h"
#include "engine/editing/CXPLStoryEditors.h"
#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/document/CXPLExtension.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureStartHook.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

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
               "       ktvf-edit flow IN OUT [--stories N] [--schema BSG]\n"
               "       ktvf-edit sign FILE KEY CERT\n"
               "       ktvf-edit outline FILE [TITLE PAGE] [--schema BSG]\n"
               "       ktvf-edit link FILE PAGE TARGET [--schema BSG]\n"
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
  unsigned stories = 0;  // pages a story of the flow command spans; 0 all
};

// At most this many pages a call: a count is a caller's number, checked before any page is made.
constexpr unsigned long kMaxAddPages = 100000;

// The engine with private folders; the schema, when given, where the package container looks.
// The flow layer reads stored structures only for the commands that edit them: without it a
// structure part travels with its document as it is.
class Engine {
 public:
  Engine(const std::string& schema, bool flow) {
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
    if (flow) XEKAddStartHook(XPLStructureStartHook());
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
    IXEKPage* page = nullptr;
    if ((rc = editor->InsertPage(doc->GetPageCount() + 1, nullptr, page)) != 0)
      return Failed("add-page", rc);
  }
  if ((rc = editor->Save(true)) != 0) return Failed("save", rc);
  std::printf("add-page: %u added, pages %u\n", o.count, doc->GetPageCount());
  return 0;
}

// ---- flow: a stored flow structure built through the editors.

bool ParseFlowStories(const char* text, unsigned& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long pages = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != 0 || text[0] == '-' || pages == 0 ||
      pages > kMaxAddPages)
    return false;
  out = static_cast<unsigned>(pages);
  return true;
}

/// The ids of page n's blocks, layer by layer; false when the page does not read.
bool PageBlockIDs(CXPLDocument* doc, unsigned n, std::vector<long>& ids) {
  CXPLObject* object = doc->GetPage(n, false);
  CXPLPage::BindToDocument(doc, n, object);
  auto* page = dynamic_cast<CXPLPage*>(object);
  const bool read = page && page->Parse(XPL_PAGE_PARSED_RESOURCES) == 0;
  if (read) {
    if (CXPLContent* content = page->GetContent())
      for (const auto& layer : content->m_pLayers)
        for (const auto& block : layer->m_pBlocks) ids.push_back(block->GetID());
  }
  doc->ReleasePage(n, false);
  return read;
}

/// The editor E behind the public interface I that the editor id answers.
template <typename E, typename I, typename T>
E* FlowEditorOf(T* object, XEK_IID id) {
  return object ? dynamic_cast<E*>(static_cast<I*>(object->QueryInterface(id))) : nullptr;
}

struct FlowCounts {
  unsigned stories = 0, sections = 0, pieces = 0;
};

/// Page n's section at the end of story: a paragraph in style, one fragment on the page and
/// a piece per block. Pages without blocks get nothing: a piece naming nothing is not kept.
long AddPageSection(CXPLDocument* doc, unsigned n, IXEKStory* story, long style,
                    FlowCounts& counts) {
  std::vector<long> blocks;
  if (!PageBlockIDs(doc, n, blocks)) return DKR_FAILED;
  if (blocks.empty()) return 0;
  auto* storyEditor = FlowEditorOf<CXPLStoryEditor, IXEKStoryEditor>(
      story, XEK_IID_IXEKStoryEditor);
  IXEKSection* section = nullptr;
  long rc = storyEditor ? storyEditor->AddSection(~0u, section) : DKR_OUTOFMEMORY;
  if (rc != 0) return rc;
  auto* sectionEditor = FlowEditorOf<CXPLSectionEditor, IXEKSectionEditor>(
      section, XEK_IID_IXEKSectionEditor);
  if (!sectionEditor) return DKR_OUTOFMEMORY;
  // A section without a name is dropped when the part is read again.
  sectionEditor->SetName(CUnicodeString(("Page " + std::to_string(n)).c_str(), 1).GetBuffer());
  IXEKParagraph* paragraph = nullptr;
  if ((rc = sectionEditor->AddParagraph(0, paragraph)) != 0) return rc;
  auto* paragraphEditor =
      FlowEditorOf<CXPLParagraphEditor, IXEKParagraphEditor>(
          paragraph, XEK_IID_IXEKParagraphEditor);
  if (!paragraphEditor) return DKR_OUTOFMEMORY;
  paragraphEditor->SetStyleID(style);
  IXEKFragment* fragment = nullptr;
  if ((rc = paragraphEditor->AddFragment(0, fragment)) != 0) return rc;
  auto* fragmentEditor = FlowEditorOf<CXPLFragmentEditor, IXEKFragmentEditor>(
      fragment, XEK_IID_IXEKFragmentEditor);
  if (!fragmentEditor) return DKR_OUTOFMEMORY;
  if ((rc = fragmentEditor->SetPageID(doc->GetPageIDByNum(n))) != 0) return rc;
  for (long id : blocks) {
    IXEKPiece* piece = nullptr;
    if ((rc = fragmentEditor->AddPiece(~0u, piece)) != 0) return rc;
    auto* pieceEditor = FlowEditorOf<CXPLPieceEditor, IXEKPieceEditor>(
        piece, XEK_IID_IXEKPieceEditor);
    if (!pieceEditor) return DKR_OUTOFMEMORY;
    if ((rc = pieceEditor->SetReferenceBlockList(&id, 1)) != 0) return rc;
    ++counts.pieces;
  }
  ++counts.sections;
  return 0;
}

int Flow(const Options& o) {
  if (o.files.size() != 2) return Usage();
  FilePtr file;
  if (int status = OpenPackage(o.files[0], file)) return status;
  KTVF_VERSION version = 0;
  KTVF_SUBSET subset = 0;
  file->GetFileVersion(version, subset);
  // Checked before anything changes: the save would silently leave the structure out.
  if (version <= 0x100) return Failed("flow", XPLR_ED_NOVERSION);
  if (subset == 1) return Failed("flow", XPLR_ED_NOSUBSET);
  long rc = 0;
  IXEKDoc* opened = nullptr;
  if ((rc = file->OpenDoc(opened, 0)) != 0) return Failed("open document", rc);
  auto* doc = static_cast<CXPLDocument*>(opened);
  auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  if (!editor) return Failed("editor", DKR_OUTOFMEMORY);
  if ((rc = editor->RemoveStructureDoc()) != 0) return Failed("remove structure", rc);
  CXPLStructureRoot* root = editor->CreateStructureDoc();
  auto* rootEditor =
      root ? dynamic_cast<CXPLStructureRootEditor*>(root->GetEditorObj()) : nullptr;
  CXPLStyleTable* table = root ? root->GetStyleTableObj() : nullptr;
  auto* tableEditor = table ? dynamic_cast<CXPLStyleTableEditor*>(table->GetEditorObj()) : nullptr;
  if (!rootEditor || !tableEditor) return Failed("create structure", DKR_FAILED);
  IXEKPieceStyle* style = nullptr;
  if ((rc = tableEditor->AddPieceStyle(style)) != 0) return Failed("add style", rc);
  auto* styleEditor = FlowEditorOf<CXPLPieceStyleEditor, IXEKPieceStyleEditor>(
      style, XEK_IID_IXEKPieceStyleEditor);
  if (!styleEditor || (rc = styleEditor->SetName(L"text")) != 0)
    return Failed("style name", styleEditor ? rc : DKR_OUTOFMEMORY);
  const long styleID = static_cast<CXPLPieceStyle*>(style)->GetID();

  const unsigned pages = doc->GetPageCount();
  const unsigned span = o.stories ? o.stories : (pages ? pages : 1);
  FlowCounts counts;
  for (unsigned first = 1; first <= pages; first += span) {
    IXEKStory* story = nullptr;
    if ((rc = rootEditor->AddStory(~0u, story)) != 0) return Failed("add story", rc);
    auto* storyEditor = FlowEditorOf<CXPLStoryEditor, IXEKStoryEditor>(
        story, XEK_IID_IXEKStoryEditor);
    if (!storyEditor) return Failed("add story", DKR_OUTOFMEMORY);
    const unsigned last = pages - first < span ? pages : first + span - 1;
    storyEditor->SetName(CUnicodeString(
        ("Pages " + std::to_string(first) + "-" + std::to_string(last)).c_str(), 1).GetBuffer());
    ++counts.stories;
    for (unsigned n = first; n <= last; ++n)
      if ((rc = AddPageSection(doc, n, story, styleID, counts)) != 0) return Failed("page", rc);
  }
  CXPLKTVFFileEditor* fileEditor = EditorOf(file.get());
  if (!fileEditor) return Failed("editor", DKR_OUTOFMEMORY);
  const CUnicodeString out(o.files[1].c_str(), 1);
  if ((rc = fileEditor->SaveAs(out.GetBuffer(), version, subset)) != 0)
    return Failed("save-as", rc);
  std::printf("flow: stories %u paragraphs %u pieces %u styles 1\n", counts.stories,
              counts.sections, counts.pieces);
  return 0;
}

// ---- sign

// Key bytes the engine signs with, wiped however the command ends.
struct KeyBytes {
  std::vector<unsigned char> bytes;
  ~KeyBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

void PutLE32(std::vector<unsigned char>& out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<unsigned char>(value >> (8 * k)));
}

// Appends a number's big-endian bytes through a buffer wiped before it is freed.
bool PutNumber(std::vector<unsigned char>& out, const BIGNUM* number) {
  std::vector<unsigned char> buffer(static_cast<size_t>(BN_num_bytes(number)));
  const bool ok = !buffer.empty() && BN_bn2bin(number, buffer.data()) == static_cast<int>(buffer.size());
  if (ok) out.insert(out.end(), buffer.begin(), buffer.end());
  if (!buffer.empty()) OPENSSL_cleanse(buffer.data(), buffer.size());
  return ok;
}

// The engine's key data for a PEM private key: the RSA key blob, or the scalar of an EC key on
// secp192k1. Sets the signature method; false for any other key.
bool SigningKey(const std::string& path, KeyBytes& key, XEK_ALGORITHM_TYPE& method) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  EVP_PKEY* pkey = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
  std::fclose(in);
  if (!pkey) return false;
  BIGNUM *n = nullptr, *e = nullptr, *d = nullptr, *priv = nullptr;
  char group[64] = {0};
  bool ok = false;
  if (EVP_PKEY_is_a(pkey, "RSA") && EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
      EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e) == 1 &&
      EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d) == 1) {
    std::vector<unsigned char>& b = key.bytes;
    b.insert(b.end(), {'P', 'R', 'I', 0});
    PutLE32(b, static_cast<uint32_t>(BN_num_bytes(n)));
    PutLE32(b, static_cast<uint32_t>(BN_num_bytes(e)));
    PutLE32(b, static_cast<uint32_t>(BN_num_bytes(d)));
    PutLE32(b, 0);
    ok = PutNumber(b, n) && PutNumber(b, e) && PutNumber(b, d);
    method = XEK_ALGORITHM_RSA;
  } else if (EVP_PKEY_is_a(pkey, "EC") &&
             EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                            nullptr) == 1 &&
             std::strcmp(group, "secp192k1") == 0 &&
             EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &priv) == 1) {
    ok = PutNumber(key.bytes, priv);
    method = XEK_ALGORITHM_ECDSA;
  }
  BN_free(n);
  BN_free(e);
  BN_clear_free(d);
  BN_clear_free(priv);
  EVP_PKEY_free(pkey);
  return ok;
}

int Sign(const Options& o) {
  if (o.files.size() != 3) return Usage();
  KeyBytes key;
  XEK_ALGORITHM_TYPE method = 0;
  if (!SigningKey(o.files[1], key, method)) {
    std::fprintf(stderr, "ktvf-edit: %s is not an RSA or secp192k1 private key\n", o.files[1].c_str());
    return 1;
  }
  std::ifstream in(o.files[2], std::ios::binary);
  const std::string cert((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (cert.empty()) {
    std::fprintf(stderr, "ktvf-edit: no certificate in %s\n", o.files[2].c_str());
    return 1;
  }
  FilePtr file;
  if (int status = OpenPackage(o.files[0], file)) return status;
  IXEKDoc* opened = nullptr;
  long rc = file->OpenDoc(opened, 0);
  if (rc != 0) return Failed("open document", rc);
  auto* doc = static_cast<CXPLDocument*>(opened);
  auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  if (!editor) return Failed("editor", DKR_OUTOFMEMORY);
  __XEK_ADDBINARYSIGNPARAM param;
  param.digestMethod = XEK_ALGORITHM_SHA256;
  param.signatureMethod = method;
  param.keyDataType = XEK_BINARYSIGNDATA_KEYBLOB;
  param.keyData = key.bytes.data();
  param.keyLength = static_cast<int>(key.bytes.size());
  param.certType = 1;
  param.certData = reinterpret_cast<const unsigned char*>(cert.data());
  param.certLength = static_cast<int>(cert.size());
  bool saved = false;
  rc = editor->AddSignature(1, &param, saved, nullptr);
  if (rc != 0) return Failed(saved ? "sign (package saved without it)" : "sign", rc);
  long id = 0;
  int revision = 0, physical = 0;
  if ((rc = doc->GetLastSignatureID(0, id, revision, physical)) != 0) return Failed("list", rc);
  std::printf("signature %ld revision %d %s\n", id, revision,
              method == XEK_ALGORITHM_RSA ? "RSA" : "ECDSA");
  return 0;
}

// ---- outline and link: go-to actions through the outline and action editors.

/// A page number of the command line: 1 to the document's page count.
bool ParsePage(const std::string& text, unsigned pages, unsigned& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != 0 || text[0] == '-' || n == 0 || n > pages)
    return false;
  out = static_cast<unsigned>(n);
  return true;
}

/// The pages the go-tos of a list lead to, " 5 7", or " -" for none.
std::string GotoPages(CXPLActions* actions) {
  std::string out;
  for (unsigned i = 0; actions && i < actions->GetActionCount(); ++i) {
    auto* action = static_cast<CXPLAction*>(actions->GetActionByIndex(i));
    for (unsigned k = 0; k < action->GetActionOpCount(); ++k)
      if (auto* go = dynamic_cast<CXPLGotoActionOp*>(action->m_pOps[k].get()))
        out += " " + std::to_string(go->GetDestPageNum());
  }
  return out.empty() ? " -" : out;
}

/// An action of one go-to to page target (the whole view) appended to the list.
long AddGotoAction(CXPLActions* actions, unsigned target) {
  auto* list = actions ? dynamic_cast<CXPLActionsEditor*>(actions->GetEditorObj()) : nullptr;
  auto* action = list ? static_cast<CXPLAction*>(list->AddAction()) : nullptr;
  auto* editor = action ? dynamic_cast<CXPLActionEditor*>(action->GetEditorObj()) : nullptr;
  if (!editor) return DKR_OUTOFMEMORY;
  editor->SetEvent(3);  // a press
  auto* go = static_cast<CXPLGotoActionOp*>(editor->AddGotoAction());
  auto* goEditor = go ? dynamic_cast<CXPLGotoActionOpEditor*>(go->GetEditorObj()) : nullptr;
  if (!goEditor) return DKR_OUTOFMEMORY;
  goEditor->SetDestType(2);
  goEditor->SetDestPageNum(target);
  return 0;
}

void PrintOutline(const CXPLOutlineElem* entry, int depth) {
  for (unsigned i = 0; i < entry->GetChildCount(); ++i) {
    CXPLOutlineElem* child = entry->GetChildByIndex(i);
    const CUnicodeString title(child->GetTitle() ? child->GetTitle() : L"");
    std::printf("%*s%s ->%s\n", depth * 2, "", Utf8(title).c_str(),
                GotoPages(child->GetXPLActions()).c_str());
    PrintOutline(child, depth + 1);
  }
}

int Outline(const Options& o) {
  if (o.files.size() != 1 && o.files.size() != 3) return Usage();
  FilePtr file;
  if (int status = OpenPackage(o.files[0], file)) return status;
  IXEKDoc* opened = nullptr;
  long rc = file->OpenDoc(opened, 0);
  if (rc != 0) return Failed("open document", rc);
  auto* doc = static_cast<CXPLDocument*>(opened);
  if (o.files.size() == 3) {
    unsigned target = 0;
    if (!ParsePage(o.files[2], doc->GetPageCount(), target)) return Usage();
    auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
    CXPLOutlines* root = editor ? editor->CreateOutlines() : nullptr;
    auto* rootEditor = root ? dynamic_cast<CXPLOutlinesEditor*>(root->GetEditorObj()) : nullptr;
    if (!rootEditor) return Failed("outline", DKR_OUTOFMEMORY);
    IXEKOutlineElem* entry = nullptr;
    if ((rc = rootEditor->AddChild(entry)) != 0) return Failed("outline", rc);
    auto* entryEditor = dynamic_cast<CXPLOutlineElemEditor*>(
        static_cast<CXPLOutlineElem*>(entry)->GetEditorObj());
    if (!entryEditor) return Failed("outline", DKR_OUTOFMEMORY);
    entryEditor->SetTitle(CUnicodeString(o.files[1].c_str(), 1).GetBuffer());
    if ((rc = AddGotoAction(entryEditor->CreateActions(), target)) != 0)
      return Failed("outline", rc);
    if ((rc = editor->Save(true)) != 0) return Failed("save", rc);
  }
  CXPLOutlines* outlines = doc->GetOutlines();
  std::printf("outline: entries %u\n", outlines ? outlines->GetChildCount() : 0);
  if (outlines) PrintOutline(outlines, 1);
  return 0;
}

int Link(const Options& o) {
  if (o.files.size() != 3) return Usage();
  FilePtr file;
  if (int status = OpenPackage(o.files[0], file)) return status;
  IXEKDoc* opened = nullptr;
  long rc = file->OpenDoc(opened, 0);
  if (rc != 0) return Failed("open document", rc);
  auto* doc = static_cast<CXPLDocument*>(opened);
  unsigned n = 0, target = 0;
  if (!ParsePage(o.files[1], doc->GetPageCount(), n) ||
      !ParsePage(o.files[2], doc->GetPageCount(), target))
    return Usage();
  auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  auto* page = dynamic_cast<CXPLPage*>(doc->GetPage(n, false));
  if (!editor || !page) return Failed("page", DKR_OUTOFMEMORY);
  CXPLPage::BindToDocument(doc, n, page);
  auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
  if (!pageEditor) return Failed("page", DKR_OUTOFMEMORY);
  if ((rc = AddGotoAction(pageEditor->CreateActions(), target)) != 0) return Failed("link", rc);
  const std::string pages = GotoPages(page->m_pActions.get());
  doc->SetPageChanged(n, true);  // kept until the save writes it
  doc->ReleasePage(n, false);
  if ((rc = editor->Save(true)) != 0) return Failed("save", rc);
  std::printf("link: page %u leads to%s\n", n, pages.c_str());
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
    } else if (arg == "--stories" && i + 1 < argc) {
      if (!ParseFlowStories(argv[++i], o.stories)) return Usage();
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
      {"add-page", AddPage}, {"flow", Flow}, {"sign", Sign},
      {"outline", Outline},
      {"link", Link}};
  for (const Command& c : kCommands) {
    if (command != c.name) continue;
    Engine engine(o.schema, c.run == Flow);
    if (!engine.Started()) {
      std::fprintf(stderr, "ktvf-edit: the engine did not start\n");
      return 1;
    }
    return c.run(o);
  }
  return Usage();
}
