// Opening a package: a parser context for the file, a container in a private temporary
// folder, the package loaded (latest state or one revision), then the main entry read twice:
// first only its version and subset, which choose the parser trees, then whole with those
// trees. Each document opened later gets a parser context of its own.
#include "engine/model/file/CXPLKTVFFile.h"

#include "engine/base/DKResult.h"
#include "engine/base/DKFile.h"
#include "engine/base/IEosStream.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/file/XEKFileOp.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

namespace {

const wchar_t kMainFileLoc[] = L"/__main.xml";

}  // namespace

CXPLKTVFFile::CXPLKTVFFile(const wchar_t* resourceFolder, const wchar_t* workingFolder)
    : m_strResourceFolder(resourceFolder), m_strWorkingFolder(workingFolder) {
  // A constructor cannot answer a code, so the result of making the lock is kept and each Open
  // checks it before it touches the lock.
  m_nLockResult = CDKRWLock::InitializeLock(m_hLock);
}

CXPLKTVFFile::~CXPLKTVFFile() {
  // Close comes first, while all members are still whole: it deletes the temporary folder and the
  // parser context, which no member destructor would do.
  Close();
  if (m_hLock) CDKRWLock::DestroyLock(m_hLock);
}

void* CXPLKTVFFile::QueryInterface(XEK_IID id) {
  switch (id) {
    // The cast matters because the class has two bases: a plain this turned into void* would hand
    // the caller the address of the object, not of its IXEKKTVFFile part.
    case XEK_IID_IXEKKTVFFile: return static_cast<IXEKKTVFFile*>(this);
    case XEK_IID_IXEKKTVFFileEditor: return EditorInterface(id);
    default: return CXPLObject::QueryInterface(id);
  }
}

// ---- Opening and closing

long CXPLKTVFFile::Open(const wchar_t* path, int revision) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  // Closing comes before the argument check, so a call with a null or empty path still closes the
  // package that was open.
  Close();
  if (!path || !*path) return DKR_INVALIDARG;
  m_strPath = path;
  long rc = LoadPackage(revision, false);
  // LoadPackage returns at its first failure and leaves what it had built so far. Close removes
  // that here, including the temporary folder, so a failed Open leaves no package half open.
  if (rc != 0) {
    Close();
    return DKSiteCode(rc, XPLR_FILE_OPEN_PATH);
  }
  return 0;
}

long CXPLKTVFFile::Open(IXEKCBFileOP* fileOp, int revision) {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  Close();
  // LoadPackage and OpenHistory prefer the path to the stream. A path left from an earlier Open
  // would make them read that file instead of the caller's file operation.
  m_strPath.Empty();
  if (!fileOp) return DKR_INVALIDARG;
  m_pStream.reset(new (std::nothrow) CXEKFileOp2Stream(fileOp));
  if (!m_pStream) return DKR_OUTOFMEMORY;
  // A file operation that cannot write still serves for reading.
  const bool writable = fileOp->Open(false);
  // When the file operation refuses to open for writing, the package is loaded read-only instead
  // of failing, and the same flag picks the error code below.
  long rc = LoadPackage(revision, !writable);
  if (rc != 0) {
    Close();
    return DKSiteCode(rc, writable ? XPLR_FILE_OPEN_FILEOP_RW : XPLR_FILE_OPEN_FILEOP_RO);
  }
  return 0;
}

// Builds a second, independent file object from the same source and loads the wanted revision into
// it. This file stays as it is, and its open documents are not shared. Read-only is passed even
// for revision 0, which gives the latest state without the right to change it.
IXEKKTVFFile* CXPLKTVFFile::OpenHistory(int revision) {
  if (m_strPath.IsEmpty() && !m_pStream) return nullptr;
  auto* history = new (std::nothrow)
      CXPLKTVFFile(m_strResourceFolder.GetBuffer(), m_strWorkingFolder.GetBuffer());
  if (!history) return nullptr;
  if (!m_strPath.IsEmpty()) {
    history->m_strPath = m_strPath;
  } else {
    // The copy works on a clone of the file operation, so the history file closes and frees its
    // own and not the one this file reads. A file operation that cannot be cloned has no history.
    history->m_pStream.reset(m_pStream->CreateCopy());
    if (!history->m_pStream) {
      delete history;
      return nullptr;
    }
  }
  long rc = 0;
  {
    CDKRWLock lock(history->m_hLock, DK_RWLOCK_WRITE);
    rc = history->LoadPackage(revision, true);
  }
  if (rc != 0) {
    // Deleting the object is enough after a failed load: its destructor runs Close, which removes
    // the temporary folder it made.
    delete history;
    return nullptr;
  }
  return history;
}

// Takes no lock, because both Open operations call it with the write lock already held. Each step
// accepts an empty member, so closing twice, or closing a file that was never opened, does
// nothing.
void CXPLKTVFFile::Close() {
  // Documents go before the package they read, the context after them, the stream last.
  m_docs.clear();
  m_pContainer.reset();
  // The folder goes only after the container that works in it. The test keeps an empty name from
  // reaching the directory delete.
  if (!m_strTempFolder.IsEmpty()) {
    SafeDeleteDirectory(m_strTempFolder.GetBuffer());
    m_strTempFolder.Empty();
  }
  m_pMainEntry.reset();
  CXPLParserContext* context = GetParserContext();
  // The base object's pointer is cleared before the delete, so it never points to a freed context.
  SetParserContext(nullptr);
  delete context;
  m_pStream.reset();
  m_bReadOnly = false;
}

long CXPLKTVFFile::PrepareContainer() {
  // An existing container is kept, so a second call makes no second temporary folder.
  if (m_pContainer) return 0;
  long rc = CreateTmpFolder(m_strWorkingFolder, m_strTempFolder);
  if (rc != 0) return DKSiteCode(rc, XPLR_FILE_TMPFOLDER);
  EOS_CONTAINER_PARAM param;
  param.tempFolder = m_strTempFolder.GetBuffer();
  param.schemaFolder = m_strResourceFolder.GetBuffer();
  param.defaultEntryCompress = 3;
  param.noTempFolder = false;
  param.noPathTree = true;
  IEosContainer* container = nullptr;
  rc = IEosContainer::CreateContainer(DK_CONTAINER_ZPR, &param, container);
  if (rc != 0) {
    // The factory may have set the pointer before it failed; deleting it is harmless when it is
    // null.
    delete container;
    return DKSiteCode(rc, XPLR_FILE_CONTAINER);
  }
  if (!container) return DKR_OUTOFMEMORY;
  m_pContainer.reset(container);
  return 0;
}

// The caller holds the write lock and calls Close after a failure. The order is fixed: parser
// context and container first, then the road map that joins them, then the package, then the two
// readings of the main entry.
long CXPLKTVFFile::LoadPackage(int revision, bool readOnly) {
  if (m_strPath.IsEmpty() && !m_pStream) return XPLR_FILE_LOAD_NOSOURCE;
  long rc = 0;
  {
    // An empty resource folder would make fonts and schemas load from the current folder.
    if (m_strResourceFolder.IsEmpty()) return XPLR_FILE_LOAD_PREPARE;
    // The context stays in a local until parser, container and road map are all ready, so the file
    // never holds one that is only partly set up.
    auto* context = new (std::nothrow) CXPLParserContext(m_strResourceFolder.GetBuffer());
    if (!context) return DKR_OUTOFMEMORY;
    if ((rc = context->InitXMLParser()) != 0) rc = DKSiteCode(rc, XPLR_FILE_INIT_XMLPARSER);
    else if ((rc = PrepareContainer()) != 0) rc = DKSiteCode(rc, XPLR_FILE_INIT_CONTAINER);
    else if ((rc = XPLInitRoadMap(*context, m_pContainer.get())) != 0) rc = DKSiteCode(rc, XPLR_FILE_INIT_ROADMAP);
    if (rc != 0) {
      delete context;
      return DKSiteCode(rc, XPLR_FILE_LOAD_PREPARE);
    }
    delete GetParserContext();
    SetParserContext(context);
  }
  // A numbered revision is read-only whatever the caller asked for: revision 3 with readOnly false
  // still sets the flag, while revision 0 follows the argument.
  m_bReadOnly = readOnly || revision >= 1;
  if (!m_strPath.IsEmpty()) {
    rc = revision <= 0 ? DKSiteCode(m_pContainer->Load(m_strPath.GetBuffer(), readOnly), XPLR_FILE_LOAD_PATH)
                       : DKSiteCode(m_pContainer->LoadRevision(m_strPath.GetBuffer(),
                                                         static_cast<uint32_t>(revision)),
                              XPLR_FILE_LOAD_PATHREV);
  } else {
    rc = revision <= 0 ? DKSiteCode(m_pContainer->Load(m_pStream.get(), readOnly), XPLR_FILE_LOAD_STREAM)
                       : DKSiteCode(m_pContainer->LoadRevision(m_pStream.get(), static_cast<uint32_t>(revision)),
                              XPLR_FILE_LOAD_STREAMREV);
  }
  // Every load result above went through DKSiteCode, successes too, so this test relies on it
  // leaving 0 as 0.
  if (rc != 0) return rc;
  // A revision past the last one is not the package at that revision.
  if (revision > static_cast<int>(m_pContainer->GetRevisionCount()))
    return m_strPath.IsEmpty() ? XPLR_FILE_LOAD_STREAMREV : XPLR_FILE_LOAD_PATHREV;
  if ((rc = ParseMainEntry(true)) != 0) return DKSiteCode(rc, XPLR_FILE_LOAD_VERSION);
  if (!m_pMainEntry) return XPLR_FILE_LOAD_NOVERSION;
  // This has to stand between the two readings: the second takes its parser tree from the context,
  // which chooses its trees by the version and subset set here.
  GetParserContext()->SetKTVFVersionSpec(m_pMainEntry->m_nVersion, m_pMainEntry->m_nSubsetType);
  if ((rc = ParseMainEntry(false)) != 0) return DKSiteCode(rc, XPLR_FILE_LOAD_ENTRY);
  if (!m_pMainEntry) return XPLR_FILE_LOAD_NOENTRY;
  m_docs.clear();
  // One null slot per document; OpenDoc fills a slot when its document is first asked for.
  m_docs.resize(static_cast<size_t>(m_pMainEntry->GetDocumentCount()));
  return 0;
}

long CXPLKTVFFile::ParseMainEntry(bool versionOnly) {
  // Each reading starts with a new entry, so nothing from the version pass carries over into the
  // full one.
  m_pMainEntry.reset(new (std::nothrow) CXPLMainEntry());
  if (!m_pMainEntry) return DKR_OUTOFMEMORY;
  m_pMainEntry->SetParent(this);
  CXPLParserContext* context = GetParserContext();
  long rc = 0;
  if (!context) {
    rc = XPLR_FILE_ENTRY_NOCONTEXT;
  } else {
    // Set before parsing, so that messages logged on the way name the main entry.
    context->Logger().SetCurrentFilename(kMainFileLoc);
    CXPLXMLElementParser* tree = nullptr;
    // The version tree is static because no version is known yet; the full tree belongs to the
    // context and depends on the version.
    if (versionOnly) tree = CXPLParserTrees::GetMainEntryVersionParserTree();
    else if (context->ParserTrees()) tree = context->ParserTrees()->GetMainEntryParserTree();
    if (!tree) {
      rc = versionOnly ? XPLR_FILE_ENTRY_VERSIONPARSE : XPLR_FILE_ENTRY_PARSE;
    } else {
      CXPLParserSAXHandler handler(tree, m_pMainEntry.get(), &context->Logger());
      rc = context->ParseXMLFile(CUnicodeString(kMainFileLoc), &handler, &handler);
      if (rc != 0) rc = DKSiteCode(rc, versionOnly ? XPLR_FILE_ENTRY_VERSIONPARSE : XPLR_FILE_ENTRY_PARSE);
    }
    // A new entry starts with version 0x102 and subset 0x10, so a 0 in either was put there by the
    // parse and is refused before trees are chosen from it.
    if (rc == 0 && versionOnly) {
      if (m_pMainEntry->m_nVersion == 0) rc = XPLR_FILE_BADVERSION;
      else if (m_pMainEntry->m_nSubsetType == 0) rc = XPLR_FILE_BADSUBSET;
    }
  }
  // A failed reading leaves no entry, so the other methods can take a null m_pMainEntry to mean
  // that nothing usable was read.
  if (rc != 0) m_pMainEntry.reset();
  return rc;
}

// ---- Queries

long CXPLKTVFFile::GetFileVersion(KTVF_VERSION& version, KTVF_SUBSET& subset) {
  if (!m_pMainEntry) return DKR_FAILED;
  version = m_pMainEntry->m_nVersion;
  subset = m_pMainEntry->m_nSubsetType;
  return 0;
}

long CXPLKTVFFile::GetMaxPhysicalSeqNum(int& count) {
  if (!m_pContainer) return DKR_FAILED;
  // This is also the highest revision Open accepts: with a count of 3, revisions 1 to 3 load and 4
  // is refused.
  count = static_cast<int>(m_pContainer->GetRevisionCount());
  return 0;
}

long CXPLKTVFFile::GetDocumentCount(int& count) {
  if (!m_pMainEntry) return DKR_FAILED;
  count = m_pMainEntry->GetDocumentCount();
  return 0;
}

int CXPLKTVFFile::GetDocumentCount() const {
  return m_pMainEntry ? m_pMainEntry->GetDocumentCount() : 0;
}

long CXPLKTVFFile::GetDocumentIndexByID(const wchar_t* id, int& index) {
  if (!m_pMainEntry) return DKR_FAILED;
  // The index is written even when nothing matches: the caller then gets -1 along with the failure
  // code. Without a main entry it stays untouched.
  index = m_pMainEntry->GetDocumentIndexByID(CUnicodeString(id));
  if (index >= 0) return 0;
  return DKR_FAILED;
}

int CXPLKTVFFile::GetDocumentIndexByID(const CUnicodeString& id) const {
  return m_pMainEntry ? m_pMainEntry->GetDocumentIndexByID(id) : -1;
}

CXPLDocInfo* CXPLKTVFFile::GetDocInfoByIndex(int index) {
  return m_pMainEntry ? m_pMainEntry->GetDocInfo(index) : nullptr;
}

// ---- Documents

CXPLParserContext* CXPLKTVFFile::NewDocContext() {
  // Sets up a context as LoadPackage does, but on the container already loaded, and with the
  // version and subset known from the main entry. The caller owns the result.
  if (!m_pMainEntry || !m_pContainer) return nullptr;
  auto* context = new (std::nothrow) CXPLParserContext(m_strResourceFolder.GetBuffer());
  if (!context) return nullptr;
  if (context->InitXMLParser() != 0 || XPLInitRoadMap(*context, m_pContainer.get()) != 0) {
    delete context;
    return nullptr;
  }
  context->SetKTVFVersionSpec(m_pMainEntry->m_nVersion, m_pMainEntry->m_nSubsetType);
  // Without trees for this version and subset no document could be parsed, so the context is given
  // up here.
  if (!context->ParserTrees()) {
    delete context;
    return nullptr;
  }
  return context;
}

CXPLDocument* CXPLKTVFFile::NewDocument(int index, CXPLParserContext* context) {
  // The document takes over the context. If it cannot be allocated the context is freed here, so
  // callers must not free it in either case. They must also have checked that a main entry exists
  // and the index is in range.
  auto* doc = new (std::nothrow) CXPLDocument(context, m_pMainEntry->GetDocRootLoc(index), index,
                                              m_pMainEntry->GetDocBody(index), this);
  if (!doc) delete context;
  return doc;
}

long CXPLKTVFFile::OpenDoc(IXEKDoc*& out, int index) {
  out = nullptr;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  long rc = 0;
  CXPLDocument* doc = nullptr;
  if (!m_pMainEntry) {
    rc = XPLR_FILE_OPENDOC_NOENTRY;
  } else if (index < 0 || index >= m_pMainEntry->GetDocumentCount()) {
    rc = XPLR_FILE_OPENDOC_INDEX;
  } else if (index >= static_cast<int>(m_docs.size())) {
    // The entry and the slot list can differ in length, since SetMainEntry replaces only the
    // entry: with three bodies and two slots, index 2 ends here instead of reading past the list.
    rc = XPLR_FILE_OPENDOC_SLOT;
  } else if (m_docs[index]) {
    doc = m_docs[index].get();
  } else {
    CXPLParserContext* context = NewDocContext();
    if (!context) return DKR_OUTOFMEMORY;
    doc = NewDocument(index, context);
    if (!doc) return DKR_OUTOFMEMORY;
    rc = doc->ParseDoc();
    // A document that does not parse never reaches its slot, so the next call for the same index
    // tries again.
    if (rc != 0) {
      delete doc;
      doc = nullptr;
      rc = DKSiteCode(rc, XPLR_FILE_OPENDOC_PARSE);
    } else {
      m_docs[index].reset(doc);
    }
  }
  if (rc == 0 && !doc) return XPLR_FILE_OPENDOC_NODOC;
  if (rc != 0) return DKSiteCode(rc, XPLR_FILE_OPENDOC_FAILED);
  // The file keeps ownership; the pointer is good until CloseDoc, Close or the end of the file
  // object.
  out = doc;
  return 0;
}

void CXPLKTVFFile::CloseDoc(IXEKDoc* doc) {
  if (!doc) return;
  for (std::unique_ptr<CXPLDocument>& slot : m_docs) {
    // The argument is only compared, never followed, so a document of another file or one already
    // closed is simply ignored.
    if (slot && static_cast<IXEKDoc*>(slot.get()) == doc) {
      // The slot is emptied, not erased: erasing would shift the later documents to wrong indexes.
      // OpenDoc can read this one again.
      std::unique_ptr<CXPLDocument> closing = std::move(slot);
      return;
    }
  }
}

// Answers 0 even when the document has faults, as these are delivered in the array; a code means
// the check itself could not run. A null array with count 0 means that nothing was logged.
long CXPLKTVFFile::VerifyDoc(int index, __XEK_VERIFYRESULT*& results, unsigned& count) {
  results = nullptr;
  count = 0;
  if (!m_pMainEntry) return XPLR_FILE_VERIFY_NOENTRY;
  if (index < 0 || index >= m_pMainEntry->GetDocumentCount()) return XPLR_FILE_VERIFY_INDEX;
  CXPLParserContext* context = NewDocContext();
  if (!context) return DKR_OUTOFMEMORY;
  // Both switches are set before the document is parsed, so the messages of the parse itself are
  // collected.
  context->SetVerify(true);
  context->Logger().SetEnabled(true);
  // The document owns its context; each reads its parts through streams of its own, so an
  // open document reading the same parts (its structure thread part-way) is not disturbed.
  std::unique_ptr<CXPLDocument> doc(NewDocument(index, context));
  if (!doc) return DKR_OUTOFMEMORY;
  if (doc->ParseDoc() == 0) {
    // The stored structure is read to its end, so what its part holds is checked too (its
    // reader logs what it finds); a KTVF_M document must have one that reads.
    if (doc->GetStructureRoot(0)) {
      doc->FinishStructureParse();
    } else if (m_pMainEntry->m_nSubsetType == 8) {
      context->Logger().AddError(XPL_LOG_NOSTRUCTURE, L"", doc->m_strDocLoc.GetBuffer());
    }
    doc->VerifyPages();
  } else {
    context->Logger().AddFatal(XPL_LOG_DOCPARSEFAILED, L"the document part does not read",
                               doc->m_strDocLoc.GetBuffer());
  }
  // The log lives in the context, which the document owns, so it must be copied out before doc
  // leaves scope.
  const unsigned logged = context->Logger().GetLogCount();
  if (logged > 0) {
    results = new (std::nothrow) __XEK_VERIFYRESULT[logged];
    if (!results) return DKR_OUTOFMEMORY;
    for (unsigned i = 0; i < logged; ++i) context->Logger().GetLog(i, results[i]);
    count = logged;
  }
  return 0;
}

void CXPLKTVFFile::FreeVerifyResult(__XEK_VERIFYRESULT* results, unsigned count) {
  // Null is the normal result of a check without messages. Otherwise count must be the one
  // VerifyDoc gave, since each entry's contents are freed before the array.
  if (!results) return;
  for (unsigned i = 0; i < count; ++i) CXPLParserLogger::FreeResult(results[i]);
  delete[] results;
}

// ---- New packages (the file editor)

long CXPLKTVFFile::InitKTVFFile() {
  if (GetParserContext()) return 0;
  if (m_strResourceFolder.IsEmpty()) return XPLR_FILE_LOAD_PREPARE;
  auto* context = new (std::nothrow) CXPLParserContext(m_strResourceFolder.GetBuffer());
  if (!context) return DKR_OUTOFMEMORY;
  long rc = context->InitXMLParser();
  if (rc == 0) rc = PrepareContainer();
  if (rc == 0) rc = XPLInitRoadMap(*context, m_pContainer.get());
  if (rc != 0) {
    delete context;
    return rc;
  }
  // A new package has no main entry to read these from, so they are set directly.
  context->SetKTVFVersionSpec(0x102, 16);
  SetParserContext(context);
  return 0;
}

void CXPLKTVFFile::SetMainEntry(std::unique_ptr<CXPLMainEntry> entry) {
  // The document list is not resized; the caller keeps it in step through InsertDocument.
  m_pMainEntry = std::move(entry);
}

long CXPLKTVFFile::InsertDocument(int index, std::unique_ptr<CXPLDocument> doc) {
  // An index equal to the size appends: with two documents 0 to 2 are taken and 3 is refused.
  // Documents from index on move up by one.
  if (!doc || index < 0 || index > static_cast<int>(m_docs.size())) return DKR_INVALIDARG;
  try {
    m_docs.insert(m_docs.begin() + index, std::move(doc));
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

CXPLDocument* CXPLKTVFFile::FindDocument(int index) const {
  if (index < 0 || index >= static_cast<int>(m_docs.size())) return nullptr;
  return m_docs[index].get();
}

long CXPLKTVFFile::ParseDocument(int index, CXPLDocument*& doc) {
  doc = nullptr;
  IXEKDoc* opened = nullptr;
  long rc = OpenDoc(opened, index);
  // The downcast holds because OpenDoc hands out only CXPLDocument objects from the slot list.
  if (rc == 0) doc = static_cast<CXPLDocument*>(opened);
  return rc;
}
