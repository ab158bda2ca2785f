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
#include "engine/model/base/XPLResult.h"
#include "engine/model/base/IXEKCBFileOP.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <memory>
#include <vector>

class CXPLDocInfo;
class CXPLDocument;
class CXPLMainEntry;
class IEosStream;
class IXEKDoc;

// Parser messages of the document check.
enum : long {
  XPL_LOG_DOCPARSEFAILED = 1180,  // fatal: the document part does not read
  XPL_LOG_NOSTRUCTURE = 1181,     // error: a KTVF_M document without a stored structure that reads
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
  CXPLMainEntry* GetMainEntry() const { return m_pMainEntry.get(); }  // lent
  IEosContainer* GetContainer() const { return m_pContainer.get(); }  // lent
  const CUnicodeString& GetTempFolder() const { return m_strTempFolder; }
  bool IsReadOnly() const { return m_bReadOnly; }
  /// The package path it was opened from (empty for caller file operations or a new file).
  const CUnicodeString& GetPath() const { return m_strPath; }
  const CUnicodeString& GetWorkingFolder() const { return m_strWorkingFolder; }
  const CUnicodeString& GetResourceFolder() const { return m_strResourceFolder; }

  // For the file editor, which makes a new package and its documents.
  /// A file without a package gets its parser context, its container (in a private folder)
  /// and road map, at version 1.2 and subset 16: 0, or a code with nothing kept. 0 at once
  /// when it has a context.
  long InitKTVFFile();
  /// A parser context for a document of this file (the caller's), or null.
  CXPLParserContext* CreateParserContext() { return NewDocContext(); }
  void SetMainEntry(std::unique_ptr<CXPLMainEntry> entry);
  /// The document list takes doc at index (0 .. count): 0, or DKR_INVALIDARG (doc freed).
  long InsertDocument(int index, std::unique_ptr<CXPLDocument> doc);
  /// The document at index when it is loaded, else null (borrowed).
  CXPLDocument* FindDocument(int index) const;
  /// The document at index, read when not loaded yet (as OpenDoc).
  long ParseDocument(int index, CXPLDocument*& doc);

 private:
  long LoadPackage(int revision, bool readOnly);
  long PrepareContainer();
  long ParseMainEntry(bool versionOnly);
  CXPLParserContext* NewDocContext();
  CXPLDocument* NewDocument(int index, CXPLParserContext* context);

  DK_RWLOCK_HANDLE m_hLock = nullptr;
  long m_nLockResult = DKR_OK;  // of making m_hLock; Open answers it
  CUnicodeString m_strPath;
  std::unique_ptr<IEosStream> m_pStream;
  CUnicodeString m_strResourceFolder;
  CUnicodeString m_strWorkingFolder;
  CUnicodeString m_strTempFolder;
  std::unique_ptr<IEosContainer> m_pContainer;
  std::unique_ptr<CXPLMainEntry> m_pMainEntry;
  bool m_bReadOnly = false;
  std::vector<std::unique_ptr<CXPLDocument>> m_docs;  // null until opened
};
