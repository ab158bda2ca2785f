// CXPLKTVFFile: one KTVF package held open by the engine: its container (opened from a path or
// a caller's file operations), its main entry, and the documents opened from it. Clients see
// it as IXEKKTVFFile (XEK_CreateKTVFFile) and delete it with XEK_DestroyKTVFFile.
//
// Lock: the file lock is taken for writing by both Open operations and OpenDoc; the other
// operations expect the caller not to run them during an Open or OpenDoc of the same file.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/file/IXEKCBFileOP.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <vector>

class CXPLDocInfo;
class CXPLDocument;
class CXPLMainEntry;
class IEosStream;
class IXEKDoc;

// Result codes of the file object (module 2022) besides the engine's 5, 8, 20 and 21.
enum : long {
  XPLR_FILE_BADVERSION = 20,  // the main entry's version reads 0.0
  XPLR_FILE_BADSUBSET = 21,   // the main entry names no known subset
  XPLR_FILE_INIT_XMLPARSER = 20220093,
  XPLR_FILE_INIT_CONTAINER = 20220094,
  XPLR_FILE_INIT_ROADMAP = 20220095,
  XPLR_FILE_OPEN_PATH = 20220117,
  XPLR_FILE_OPEN_FILEOP_RW = 20220138,
  XPLR_FILE_OPEN_FILEOP_RO = 20220140,
  XPLR_FILE_LOAD_NOSOURCE = 20220152,
  XPLR_FILE_LOAD_PREPARE = 20220153,
  XPLR_FILE_LOAD_PATH = 20220163,
  XPLR_FILE_LOAD_PATHREV = 20220165,
  XPLR_FILE_LOAD_STREAM = 20220170,
  XPLR_FILE_LOAD_STREAMREV = 20220172,
  XPLR_FILE_LOAD_VERSION = 20220176,
  XPLR_FILE_LOAD_NOVERSION = 20220177,
  XPLR_FILE_LOAD_ENTRY = 20220183,
  XPLR_FILE_LOAD_NOENTRY = 20220184,
  XPLR_FILE_OPENDOC_FAILED = 20220406,
  XPLR_FILE_OPENDOC_NODOC = 20220407,
  XPLR_FILE_OPENDOC_NOENTRY = 20220569,
  XPLR_FILE_OPENDOC_INDEX = 20220570,
  XPLR_FILE_OPENDOC_SLOT = 20220573,
  XPLR_FILE_OPENDOC_PARSE = 20220614,
  XPLR_FILE_VERIFY_NOENTRY = 20220842,
  XPLR_FILE_VERIFY_INDEX = 20220844,
  XPLR_FILE_ENTRY_NOCONTEXT = 20220915,
  XPLR_FILE_ENTRY_VERSIONPARSE = 20220922,
  XPLR_FILE_ENTRY_PARSE = 20220931,
  XPLR_FILE_TMPFOLDER = 20220971,
  XPLR_FILE_CONTAINER = 20220979,
};

// Parser messages of the document check.
enum : long {
  XPL_LOG_DOCPARSEFAILED = 1180,  // fatal: the document part does not read
  XPL_LOG_NOSTRUCTURE = 1181,     // error: a KTVF_M document without a stored structure
};

class IXEKKTVFFile {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKKTVFFile() = default;
  /// revision 0 or less: the latest state; 1 or more: that revision of the package.
  virtual long Open(const wchar_t* path, int revision) = 0;
  /// The caller keeps the file operation alive while the file is open.
  virtual long Open(IXEKCBFileOP* fileOp, int revision) = 0;
  /// A new, read-only file object at that revision (the caller destroys it), or null.
  virtual IXEKKTVFFile* OpenHistory(int revision) = 0;
  virtual void Close() = 0;
  virtual long GetFileVersion(KTVF_VERSION& version, KTVF_SUBSET& subset) = 0;
  virtual long GetMaxPhysicalSeqNum(int& count) = 0;
  virtual long GetDocumentCount(int& count) = 0;
  virtual long GetDocumentIndexByID(const wchar_t* id, int& index) = 0;
  virtual CXPLDocInfo* GetDocInfoByIndex(int index) = 0;
  /// Reads the document afresh with every check on; its messages in a new array.
  virtual long VerifyDoc(int index, __XEK_VERIFYRESULT*& results, unsigned& count) = 0;
  virtual void FreeVerifyResult(__XEK_VERIFYRESULT* results, unsigned count) = 0;
  /// The same document again while it is open.
  virtual long OpenDoc(IXEKDoc*& doc, int index) = 0;
  virtual void CloseDoc(IXEKDoc* doc) = 0;
};

class CXPLKTVFFile : public CXPLObject, public IXEKKTVFFile {
 public:
  /// Copies the engine's resource and working folders.
  CXPLKTVFFile(const wchar_t* resourceFolder, const wchar_t* workingFolder);
  ~CXPLKTVFFile() override;

  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_KTVFFILE; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;

  long Open(const wchar_t* path, int revision) override;
  long Open(IXEKCBFileOP* fileOp, int revision) override;
  IXEKKTVFFile* OpenHistory(int revision) override;
  void Close() override;
  long GetFileVersion(KTVF_VERSION& version, KTVF_SUBSET& subset) override;
  long GetMaxPhysicalSeqNum(int& count) override;
  long GetDocumentCount(int& count) override;
  long GetDocumentIndexByID(const wchar_t* id, int& index) override;
  CXPLDocInfo* GetDocInfoByIndex(int index) override;
  long VerifyDoc(int index, __XEK_VERIFYRESULT*& results, unsigned& count) override;
  void FreeVerifyResult(__XEK_VERIFYRESULT* results, unsigned count) override;
  long OpenDoc(IXEKDoc*& doc, int index) override;
  void CloseDoc(IXEKDoc* doc) override;

  int GetDocumentCount() const;
  int GetDocumentIndexByID(const CUnicodeString& id) const;
  CXPLMainEntry* GetMainEntry() const { return m_pMainEntry; }
  IEosContainer* GetContainer() const { return m_pContainer; }
  const CUnicodeString& GetTempFolder() const { return m_strTempFolder; }
  bool IsReadOnly() const { return m_bReadOnly; }

 private:
  long LoadPackage(int revision, bool readOnly);
  long PrepareContainer();
  long ParseMainEntry(bool versionOnly);
  CXPLParserContext* NewDocContext();
  CXPLDocument* NewDocument(int index, CXPLParserContext* context);

  DK_RWLOCK_HANDLE m_hLock = nullptr;
  CUnicodeString m_strPath;
  IEosStream* m_pStream = nullptr;  // owned
  CUnicodeString m_strResourceFolder;
  CUnicodeString m_strWorkingFolder;
  CUnicodeString m_strTempFolder;
  IEosContainer* m_pContainer = nullptr;  // owned
  CXPLMainEntry* m_pMainEntry = nullptr;  // owned
  bool m_bReadOnly = false;
  std::vector<CXPLDocument*> m_docs;  // owned; null until opened
};
