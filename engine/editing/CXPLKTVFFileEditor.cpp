// New packages, new documents and save as.
//
// Save as builds the copy in a package of its own made in a private temporary folder and
// renamed over the target only when complete, so a failed save as leaves the target as it
// was. The entries of the source are carried over first, as they read, so that parts no
// editor rewrites yet (pages, resources, fonts) are in the copy too; then every document is
// flushed into it with everything rewritten that has an editor. The source is not touched:
// its parts' flags, pending data and road map stay as they were.
#include "engine/editing/CXPLKTVFFileEditor.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/editing/CXPLDocInfoEditor.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/file/XEKFileOp.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <climits>
#include <cstdlib>
#include <list>
#include <memory>
#include <new>
#include <string>

namespace {

const wchar_t kEntryPartLoc[] = L"/__main.xml";

std::string Narrow(const CUnicodeString& text) {
  std::string out;
  for (unsigned i = 0; i < text.Length(); ++i) DKAppendUTF8(out, static_cast<uint32_t>(text.GetAt(i)));
  return out;
}

// The path with its folder resolved (the file itself need not exist yet); empty when the
// folder does not resolve.
std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer)) return buffer;
  const size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (!realpath(folder.c_str(), buffer)) return std::string();
  std::string out = buffer;
  if (out.empty() || out.back() != '/') out += '/';
  return out + name;
}

// Every entry of source but the main entry and the schema, decoded and stored again with
// the coding it had.
long CopyEntries(IEosContainer* source, IEosContainer* dest) {
  std::list<CUnicodeString> locs;
  if (source->GetAllFileLocs(L"/", locs) != 0) return 0;  // an empty package
  for (const CUnicodeString& loc : locs) {
    if (loc.Compare(kEntryPartLoc) == 0 || loc.Compare(C5XML_BSG_FILELOC) == 0) continue;
    __ZPR_NODEDETAILS details;
    unsigned coding = DK_DECORATION_END;
    if (source->GetDetails(details, loc.GetBuffer(), 0) == 0 && !details.decorationCodes.empty())
      coding = details.decorationCodes.front();
    DKStreamPtr data;
    long rc = source->ExtractFileCopy(loc.GetBuffer(), data, 0, nullptr);
    if (rc != 0) return rc;
    __DKDECORATIONINFO steps[2];
    steps[0].code = coding;
    steps[1].code = DK_DECORATION_END;
    rc = dest->ReplaceFile(loc.GetBuffer(), data.get(), steps, 2, false);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

CXPLKTVFFile* CXPLKTVFFileEditor::File() const { return static_cast<CXPLKTVFFile*>(GetTarget()); }

void* CXPLKTVFFileEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKKTVFFileEditor) return static_cast<IXEKKTVFFileEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

long CXPLKTVFFileEditor::InitKTVFFile() {
  CXPLKTVFFile* file = File();
  if (!file) return DKR_OUTOFMEMORY;
  if (!file->GetParserContext()) {
    long rc = file->InitKTVFFile();
    if (rc != 0) return DKSiteCode(rc, XPLR_FED_INIT_CONTEXT);
    if (!file->GetParserContext()) return DKR_OUTOFMEMORY;
  }
  // A file read from a package keeps it: only a file without a main entry is new.
  if (file->GetMainEntry()) return 0;
  IEosContainer* container = file->GetContainer();
  if (!container) return XPLR_FED_INIT_NOCONTAINER;
  long rc = container->Create(L"", 16, 0x102, 4, 0);
  if (rc != 0) return DKSiteCode(rc, XPLR_FED_INIT_CREATE);
  std::unique_ptr<CXPLMainEntry> entry(new (std::nothrow) CXPLMainEntry());
  if (!entry) return DKR_OUTOFMEMORY;
  if ((rc = entry->SetParent(file)) != 0) return DKSiteCode(rc, XPLR_FED_INIT_ENTRY);
  file->SetMainEntry(std::move(entry));
  file->GetParserContext()->Logger().SetCurrentFilename(kEntryPartLoc);
  OnChange();
  return 0;
}

long CXPLKTVFFileEditor::InsertDoc(unsigned index, IXEKDoc*& out) {
  out = nullptr;
  CXPLKTVFFile* file = File();
  long rc = InitKTVFFile();
  if (rc != 0) return DKSiteCode(rc, XPLR_FED_INSERT_INIT);
  // The index first: nothing may be made for a document that cannot go in.
  if (index > static_cast<unsigned>(file->GetDocumentCount())) return DKR_INVALIDARG;
  CXPLParserContext* fileContext = file->GetParserContext();
  if (!fileContext) return XPLR_FED_INSERT_NOCONTEXT;
  CXPLRoadMap* roadMap = fileContext->RoadMap();
  if (!roadMap) return DKR_OUTOFMEMORY;
  CUnicodeString location;
  if ((rc = roadMap->GenerateNewDocFileLoc(index, location)) != 0)
    return DKSiteCode(rc, XPLR_FED_INSERT_DOCLOC);
  CUnicodeString folder;
  GetMaxPath(location, folder);
  roadMap->SetDocFolder(folder);

  CXPLMainEntry* entry = file->GetMainEntry();
  auto* entryEditor = dynamic_cast<CXPLMainEntryEditor*>(entry->GetEditorObj());
  if (!entryEditor) return DKR_OUTOFMEMORY;
  if ((rc = entryEditor->InsertEmptyDocbody(index, location)) != 0)
    return DKSiteCode(rc, XPLR_FED_INSERT_BODY);
  // From here a failure takes the new body out again.
  auto dropBody = [entry, index]() {
    CXPLDocBody* body = (*entry->m_pDocBodies)[index];
    entry->m_pDocBodies->erase(entry->m_pDocBodies->begin() + index);
    delete body;
  };
  CXPLParserContext* context = file->CreateParserContext();
  if (!context) {
    dropBody();
    return DKR_OUTOFMEMORY;
  }
  // The document owns the context from here on.
  std::unique_ptr<CXPLDocument> doc(new (std::nothrow) CXPLDocument(
      context, location, static_cast<int>(index), entry->GetDocBody(static_cast<int>(index)), file));
  if (!doc) {
    delete context;
    dropBody();
    return DKR_OUTOFMEMORY;
  }
  auto* docEditor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
  if (!docEditor) {
    dropBody();
    return DKR_OUTOFMEMORY;
  }
  if ((rc = docEditor->InitEmptyDoc()) != 0) {
    dropBody();
    return DKSiteCode(rc, XPLR_FED_INSERT_EMPTYDOC);
  }
  CXPLDocument* made = doc.get();
  if ((rc = file->InsertDocument(static_cast<int>(index), std::move(doc))) != 0) {
    dropBody();
    return DKSiteCode(rc, XPLR_FED_INSERT_LIST);
  }
  out = made;
  OnChange();
  return 0;
}

long CXPLKTVFFileEditor::AddDocumentRevision(int index) {
  CXPLKTVFFile* file = File();
  CXPLMainEntry* entry = file ? file->GetMainEntry() : nullptr;
  if (!entry) return XPLR_FED_REVISION_NOENTRY;
  auto* editor = dynamic_cast<CXPLMainEntryEditor*>(entry->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  const int sequence =
      file->GetContainer() ? static_cast<int>(file->GetContainer()->GetRevisionCount()) + 1 : 1;
  return DKSiteCode(editor->AddDocumentRevision(index, sequence), XPLR_FED_REVISION_ADD);
}

long CXPLKTVFFileEditor::FlushMainEntry() {
  CXPLKTVFFile* file = File();
  CXPLMainEntry* entry = file ? file->GetMainEntry() : nullptr;
  if (!entry) return XPLR_FED_FLUSHENTRY_NOENTRY;
  auto* editor = dynamic_cast<CXPLMainEntryEditor*>(entry->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  return DKSiteCode(editor->FlushData(file->GetContainer(), false, 0x102, 16), XPLR_FED_FLUSHENTRY);
}

long CXPLKTVFFileEditor::SaveDocInfo(bool incremental, bool second) {
  CXPLKTVFFile* file = File();
  CXPLMainEntry* entry = file ? file->GetMainEntry() : nullptr;
  auto* editor = entry ? dynamic_cast<CXPLMainEntryEditor*>(entry->GetEditorObj()) : nullptr;
  if (!editor) return DKR_OUTOFMEMORY;
  IEosContainer* container = file->GetContainer();
  // The entry is reported saved only once the package holds it.
  CXPLParserContext* context = file->GetParserContext();
  const bool batch = context && !XPLInSaveBatch(context);
  if (batch) XPLBeginSaveBatch(context);
  long rc = DKSiteCode(editor->FlushData(container, false, 0x102, 16), XPLR_FED_SAVEDOCINFO_FLUSH);
  if (rc == 0) rc = DKSiteCode(container->Save(incremental, second), XPLR_FED_SAVEDOCINFO_SAVE);
  if (batch) XPLEndSaveBatch(context, rc == 0);
  return rc;
}

long CXPLKTVFFileEditor::SaveAs(const wchar_t* path, KTVF_VERSION version, KTVF_SUBSET subset,
                                IDKCBFileSave* callback) {
  if (!path || !*path) return DKR_INVALIDARG;
  CXPLKTVFFile* file = File();
  CXPLMainEntry* entry = file ? file->GetMainEntry() : nullptr;
  if (!entry) return XPLR_FED_SAVEAS_NOENTRY;
  if (!XPLVersionText(version) || !XPLSubsetText(subset, version)) return XPLR_ED_UNSUPPORTED;
  const std::string target = Resolved(Narrow(CUnicodeString(path)));
  if (target.empty()) return DKR_INVALIDARG;
  if (!file->GetPath().IsEmpty() && Resolved(Narrow(file->GetPath())) == target)
    return XPLR_FED_SAVEAS_SAMEFILE;
  IEosContainer* source = file->GetContainer();
  if (!source) return XPLR_FED_SAVEAS_CONTAINER;

  CUnicodeString folder;
  long rc = CreateTmpFolder(file->GetWorkingFolder(), folder);
  if (rc != 0) return DKSiteCode(rc, XPLR_FED_SAVEAS_TMPFOLDER);
  struct FolderGuard {
    CUnicodeString path;
    ~FolderGuard() { SafeDeleteDirectory(path.GetBuffer()); }
  } guard{folder};

  EOS_CONTAINER_PARAM param;
  param.tempFolder = folder.GetBuffer();
  param.schemaFolder = file->GetResourceFolder().GetBuffer();
  param.noPathTree = true;
  IEosContainer* made = nullptr;
  rc = IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, made);
  std::unique_ptr<IEosContainer> copy(made);
  if (rc != 0 || !copy) return rc != 0 ? DKSiteCode(rc, XPLR_FED_SAVEAS_CONTAINER) : XPLR_FED_SAVEAS_CONTAINER;
  // Made in its temporary folder; SaveAs renames it over the target once it is complete.
  if ((rc = copy->Create(L"", subset, version, 4, 0)) != 0)
    return DKSiteCode(rc, XPLR_FED_SAVEAS_CREATE);

  // The schema travels with the package, so the copy opens without the engine's own.
  if (subset != 1) {
    CUnicodeString schema;
    if (source->GetSchemaFilePath(schema) == 0 && !schema.IsEmpty()) {
      __DKDECORATIONINFO steps[2];
      steps[0].code = DK_DECORATION_ZLIB;
      steps[1].code = DK_DECORATION_END;
      rc = copy->ReplaceFile(C5XML_BSG_FILELOC, schema.GetBuffer(), steps, 2, false);
      if (rc != 0) return DKSiteCode(rc, XPLR_FED_SAVEAS_SCHEMA);
    }
  }
  if ((rc = CopyEntries(source, copy.get())) != 0) return DKSiteCode(rc, XPLR_FED_SAVEAS_CREATE);

  auto* entryEditor = dynamic_cast<CXPLMainEntryEditor*>(entry->GetEditorObj());
  if (!entryEditor) return DKR_OUTOFMEMORY;
  if ((rc = entryEditor->FlushData(copy.get(), true, version, subset)) != 0)
    return DKSiteCode(rc, XPLR_FED_SAVEAS_ENTRY);
  const int count = entry->GetDocumentCount();
  for (int i = 0; i < count; ++i) {
    CXPLDocInfo* info = entry->GetDocInfo(i);
    auto* infoEditor = info ? dynamic_cast<CXPLDocInfoEditor*>(info->GetEditorObj()) : nullptr;
    if (infoEditor && (rc = infoEditor->FlushData(source, copy.get(), version, subset)) != 0)
      return DKSiteCode(rc, XPLR_FED_SAVEAS_DOCINFO);
  }

  for (int i = 0; i < count; ++i) {
    if (callback) callback->DocumentStart(static_cast<unsigned>(count), static_cast<unsigned>(i));
    CXPLDocument* doc = file->FindDocument(i);
    const bool loadedHere = !doc;
    if (loadedHere && (rc = file->ParseDocument(i, doc)) != 0)
      return DKSiteCode(rc, XPLR_FED_SAVEAS_PARSE);
    CXPLParserContext* context = doc->GetParserContext();
    auto* docEditor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj());
    if (!context) rc = XPLR_FED_SAVEAS_NOCONTEXT;
    else if (!docEditor) rc = DKR_OUTOFMEMORY;
    if (rc == 0) {
      // Nothing of the source is reported saved by a copy.
      XPLBeginSaveBatch(context);
      context->SetDestContainer(copy.get());
      context->SetForceSave(true);
      rc = DKSiteCode(docEditor->FlushData(subset, version, false, false, false, callback),
                      XPLR_FED_SAVEAS_FLUSH);
      context->SetDestContainer(nullptr);
      context->SetForceSave(false);
      XPLEndSaveBatch(context, false);
    }
    if (loadedHere) file->CloseDoc(doc);
    if (rc != 0) return rc;
    if (callback) callback->DocumentDone(static_cast<unsigned>(count), static_cast<unsigned>(i));
  }

  if (callback) callback->BeforeContainerSave();
  if ((rc = copy->SaveAs(path, false, false)) != 0) return DKSiteCode(rc, XPLR_FED_SAVEAS_COMMIT);
  if (callback) callback->AfterContainerSave();
  return 0;
}
