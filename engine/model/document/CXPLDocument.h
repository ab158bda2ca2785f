// CXPLDocument: one open document of a KTVF file. It reads its document part with a parser
// context of its own, then serves its pages (parsed on demand into a bounded cache), its
// information, outlines and extension parts.
//
// Locks: the document lock (reader/writer) is taken for writing while the document part is
// read; readers take it for reading. Every change to the page cache (the parsed-page table,
// holder bits, recently-used order, capacity) is made under the cache mutex as well, so
// readers holding the document lock for reading may fetch and release pages at once.
#pragma once
#include "engine/base/CDKRWLock.h"
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/document/IXEKDoc.h"
#include "engine/model/document/XPLPageHooks.h"
#include "engine/model/resource/CXPLResourceCollection.h"

#include <list>
#include <memory>
#include <mutex>
#include <vector>

class CXPLActions;
class CXPLDocBody;
class CXPLDocument;
class CXPLDocumentToolkit;
class CXPLExtensionPart;
class CXPLKTVFFile;
class CXPLOutlines;
class CXPLResourceCollection;
class XPL_EXTENSION;
struct CXPLPages;
class CXPLTemplatePage;
class CXSLDigester;
class CXPLSignature;
class CXPLSignatures;
struct __XEK_ADDBINARYSIGNPARAM;
struct __XEK_VERTIFYBINARYSIGNPARAM;
class ICPKOutputSystem;
class IXEKCoreDependency;
struct __DK_PRINTEXT;
struct __DK_RENDERINFO;

/// A binary signature's stored certificate as a client gets it (free with
/// ReleaseSignCertData).
struct __XEK_SIGNCERTDATA {
  int certType = 0;                  // 1 or 2
  unsigned char* certData = nullptr;  // new[]
  int certLength = 0;
};

// Page trees are made and freed by the page units above this layer (XPLPageHooks.h).
struct XPLPagesDeleter {
  void operator()(CXPLPages* pages) const { XPLDeletePages(pages); }
};

class CXPLStructureRoot;
class IXEKStructureDoc;

/// What a document asks of its flow structure, which sits above the model. The structure
/// layer sets these at start (XPLStructureStartHook); until then no document has a structure.
struct XPLStructureRootHooks {
  /// A root of mode for doc reading the part at location (null for none); null without memory.
  CXPLStructureRoot* (*create)(CXPLDocument* doc, int mode, const wchar_t* location) = nullptr;
  /// Starts reading (up to the first paragraph): 0 when the root can be used.
  long (*start)(CXPLStructureRoot* root) = nullptr;
  /// Stops the root's reading and deletes it.
  void (*destroy)(CXPLStructureRoot* root) = nullptr;
  IXEKStructureDoc* (*publicOf)(CXPLStructureRoot* root) = nullptr;
  /// Reads the rest of the part; returns once the root's reading thread has ended.
  void (*finish)(CXPLStructureRoot* root) = nullptr;
  /// Appends the package parts of the structure (its style table's, and what that names).
  void (*referendedLocs)(CXPLStructureRoot* root, std::vector<CUnicodeString>& locs) = nullptr;
};
/// Copies the hooks (null clears them); roots made before keep the destroyer they were made
/// with.
void XPLSetStructureRootHooks(const XPLStructureRootHooks* hooks);

/// Draws a page on the caller's device.
long XPLDrawDocumentPage(CXPLDocument* doc, ICPKOutputSystem* device, __DK_RENDERINFO* info,
                         __DK_PRINTEXT* print, IXEKCoreDependency* dependency);

/// A reading mode for one screen size; a new one is for large screens, fixed layout.
struct XEK_READINGMODE {
  XEK_SCREENSIZE m_nScreenSize = 2;
  XEK_READINGMODE_TYPE m_nType = 0;
};

struct XPL_PREFERREDREADINGMODE {
  XEK_READINGMODE_TYPE m_nDefaultType = 0;
  std::vector<XEK_READINGMODE> m_pModes;
};

struct XPL_DOCCOMMONDATA {
  XPL_DOCCOMMONDATA() = default;
  ~XPL_DOCCOMMONDATA();
  XPL_DOCCOMMONDATA(const XPL_DOCCOMMONDATA&) = delete;
  XPL_DOCCOMMONDATA& operator=(const XPL_DOCCOMMONDATA&) = delete;

  double m_dDefaultUnit = 0.1;  // millimetres per document unit
  long m_nMaxUnitID = 0;
  __XPL_PAGEAREA m_area;
  std::vector<CUnicodeString>* m_pPublicRes = nullptr;
  // Owned here until the resource layer takes them over: nothing else frees a parsed one.
  std::vector<CXPLTemplatePage*>* m_pTemplatePages = nullptr;
  long m_nDefaultCS = 0;
  std::unique_ptr<XPL_PREFERREDREADINGMODE> m_pReadingModes;
};

class CXPLDocument : public CXPLObject, public IXEKDoc {
 public:
  static constexpr unsigned kDefaultCacheCapacity = 50;
  // Holder bits of a parsed-page entry.
  static constexpr unsigned kHeldInternal = 1;
  static constexpr unsigned kHeldByClient = 2;

  /// A document read on its own (no context, no file): the part parsers fill it, nothing more.
  CXPLDocument();
  /// The file's document at index, read with context (owned from here on).
  CXPLDocument(CXPLParserContext* context, const CUnicodeString& location, int index,
               CXPLDocBody* body, CXPLKTVFFile* file);
  ~CXPLDocument() override;

  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_DOCUMENT; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  void* QueryInterface(XEK_IID id) override;

  /// Reads the document part once; later calls give 0 at once.
  long ParseDoc();
  /// Post-parse hook of "Document".
  long PostParse();
  /// A document made in memory (common data, page tree and location set): its tables as a
  /// read would leave them, and it counts as read.
  long InitEmptyTables() {
    long rc = PostParse();
    if (rc == 0) m_bParsed = true;
    return rc;
  }

  // IXEKDoc
  float GetDocUnit() const override;
  double DocUnit2MM(double value) const override { return GetDocUnit() * value; }
  void DocUnit2MM(__DK_POS& pos) const override { ConvertPos(pos, &IXEKDoc::DocUnit2MM); }
  void DocUnit2MM(__DK_BOX& box) const override { ConvertBox(box, &IXEKDoc::DocUnit2MM); }
  double DocUnit2Inch(double value) const override { return GetDocUnit() * value / 25.4; }
  void DocUnit2Inch(__DK_POS& pos) const override { ConvertPos(pos, &IXEKDoc::DocUnit2Inch); }
  void DocUnit2Inch(__DK_BOX& box) const override { ConvertBox(box, &IXEKDoc::DocUnit2Inch); }
  double MM2DocUnit(double value) const override { return value / GetDocUnit(); }
  void MM2DocUnit(__DK_POS& pos) const override { ConvertPos(pos, &IXEKDoc::MM2DocUnit); }
  void MM2DocUnit(__DK_BOX& box) const override { ConvertBox(box, &IXEKDoc::MM2DocUnit); }
  double Inch2DocUnit(double value) const override { return value * 25.4 / GetDocUnit(); }
  void Inch2DocUnit(__DK_POS& pos) const override { ConvertPos(pos, &IXEKDoc::Inch2DocUnit); }
  void Inch2DocUnit(__DK_BOX& box) const override { ConvertBox(box, &IXEKDoc::Inch2DocUnit); }
  CXPLDocInfo* GetDocInfo() override;
  IXEKResource* GetResource() const override { return m_pResources.get(); }
  /// The document's public resources, searched after a page's own (lent).
  CXPLResourceCollection* GetResourceCollection() const override { return m_pResources.get(); }
  CXPLOutlines* GetOutlines() override { return m_pOutlines.get(); }
  IXEKActions* GetActions() override;
  long GetDocFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned& count) override;
  void FreeDocFontInfo(__XEK_DOCFONTINFO* fonts, unsigned count) override;
  long GetPageBox(XEK_PAGEBOX_TYPE type, __DK_BOX& box) const override;
  unsigned GetPageCount() const override { return m_nPageCount; }
  long GetPageCount(int& count) const override {
    count = static_cast<int>(m_nPageCount);
    return 0;
  }
  unsigned GetPageNumByID(long id) const override;
  long GetPageIDByNum(unsigned n) const override;
  /// The template ids the page tree gives page n (borrowed; null when none).
  const std::vector<long>* GetPageTemplateIDs(unsigned n) const;
  IXEKPage* GetPage(unsigned n) override;
  void ReleasePage(IXEKPage* page) override;
  void ReleasePage(unsigned n) override;
  long SetPageCacheCapacity(unsigned capacity) override;
  long RenderPage(__DK_RENDERINFO* info, IXEKCoreDependency* dependency) override;
  long PrintPage(__DK_RENDERINFO* info, __DK_PRINTEXT* print) override;
  unsigned GetExtensionPartCount() const override;
  long GetExtensionPartByIndex(unsigned index, __DK_EXTENSION_PART& part) override;
  long GetExtensionPartByID(__DK_EXTENSION_PART& part) override;
  long FreeExtensionPart(__DK_EXTENSION_PART& part) override;
  long SetDefaultFontFaceName(const wchar_t* face, int charset) override;
  const wchar_t* GetDefaultFontFaceName(int charset) override;
  XEK_READINGMODE_TYPE GetDefaultReadingMode() const override;
  unsigned GetReadingModeCount() const override;
  long GetReadingModeByIndex(unsigned index, XEK_READINGMODE& mode) const override;
  unsigned GetPageSectionCount() const override;
  long GetPageSectionByIndex(unsigned index, __XEK_PAGESECTION& section) const override;
  /// The document's toolkit, made on first request and destroyed with the document; null
  /// when memory runs out (asked again next time).
  CXPLDocumentToolkit* GetToolkit();
  /// The flow structure of a mode (0 the stored one, 1 one built from the pages), made and
  /// started on the first request and kept; the caller holds the document lock for writing.
  /// Mode 0: null without a structure part, or when the part does not start, which the
  /// document then stops naming. Mode 1: null when the built structure does not start; it is
  /// tried again on the next request.
  CXPLStructureRoot* GetStructureRoot(int mode);
  /// The stored structure's public face, made under the document lock; null as above.
  IXEKStructureDoc* GetStructureDoc() override;
  /// The built structure's public face, made under the document lock; null as above.
  IXEKStructureDoc* GetAutoBuildStructureDoc() override;
  using StructureRootPtr = std::unique_ptr<CXPLStructureRoot, void (*)(CXPLStructureRoot*)>;
  /// Installs a stored structure an editor made for a document without one, under the
  /// document lock: owned from here on (freed by its deleter) and named at location, where
  /// the next save writes its part. DKR_INVALIDARG for null or an empty location;
  /// DKR_FAILED while a stored structure is held, root then freed.
  long AdoptStructureRoot(StructureRootPtr root, const CUnicodeString& location);
  /// Frees the stored structure under the document lock (its parse thread joined) and stops
  /// naming its part; GetStructureDoc answers null until another is adopted.
  void DropStructureRoot();
  /// Runs the stored structure's reading to its end when one has been made (never makes
  /// one), so that a save rewriting the package leaves no reader midway through the old one.
  /// Called without the document lock, which the reading may need; does nothing when the
  /// calling thread holds it. The caller keeps DropStructureRoot off other threads meanwhile.
  void FinishStructureParse();
  /// The document's forms (a CXPLForms; IXEKForms through QueryInterface), read from its
  /// Forms part on the first request by the interactive layer (XPLFormsHooks.h) and kept;
  /// null without a Forms part or when it does not read, which is not tried again.
  CXPLObject* GetFormsObject();
  IXEKForms* GetForms() override;
  /// Replaces the forms (owned from here on; null drops them), which the Forms part is then
  /// not read for. The caller keeps m_strFormsLoc in step.
  void SetForms(std::unique_ptr<CXPLObject> forms);

  virtual void ReleasePage(CXPLObject* page, bool all);
  /// Destroys a page at once; refused (XPLR_DOC_PAGE_HELD) while a client holds it or it is
  /// drawn, so nobody is left with a destroyed page, or while it has edits no save has
  /// written yet.
  virtual long ForceReleasePage(IXEKPage* page);
  /// Destroys a page whose edits are never to be saved (the EPUB conversion's, made in
  /// memory): its parts, and those of its resource lists, leave the list of changed parts
  /// first, so nothing points into it. Its entry reads from its location again. Refused
  /// (XPLR_DOC_PAGE_HELD) while a client holds it or it is drawn; 0 otherwise, also for a
  /// page not in the table.
  long DiscardPage(CXPLObject* page);

  // Inside the engine; each takes the cache mutex.
  CXPLObject* GetPage(unsigned n, bool client);
  void ReleasePage(unsigned n, bool all);
  /// Page n for one drawing: kept (never trimmed, forced out or discarded) until the
  /// matching EndPageDrawing, however many drawings hold it and whatever holders come and go.
  /// Null as GetPage.
  CXPLObject* GetPageForDrawing(unsigned n);
  /// Ends one drawing of page n; the cache is trimmed when it was the last.
  void EndPageDrawing(unsigned n);
  /// Page n when the table holds it parsed now, kept as one drawing keeps it (until the
  /// matching EndPageDrawing) and left where it is in the recently-used order; null, nothing
  /// read or kept, otherwise.
  CXPLObject* HoldParsedPage(unsigned n);
  /// Whether page n is parsed and in the table now (not evicted, not failed).
  bool IsPageParsed(unsigned n) const;
  /// Whether page n may hold go-tos of its own (actions, or resource parts of its own),
  /// told from its part's top elements without making the page; true when it cannot be told
  /// so: a page already made, or a part that does not read.
  bool PageMayHoldGotos(unsigned n);
  bool HasPageTable() const { return !m_pages.empty(); }
  /// Page n's own resources, searched before the document's; null when the page is not parsed
  /// now or names none. Valid while the page stays in the cache.
  CXPLResourceCollection* GetPageResources(unsigned n) const;
  /// Marks a parsed page changed (or not): a changed page survives any trimming.
  void SetPageChanged(unsigned n, bool changed);
  /// The same for a page object, looked for at number hint first (a page fetched without
  /// being bound knows no number), then through the table; a page taken out, or never in the
  /// table (a template page's), changes nothing.
  void SetPageChanged(const CXPLObject* page, unsigned hint, bool changed);
  /// The parsed page whose own resource list, as the table read it, is list (borrowed, valid
  /// while the page stays in the cache); null when no page has it.
  CXPLObject* FindPageByResources(const CXPLObject* list) const;
  /// Records list (borrowed from page, which owns it) as the resource list the page's editor
  /// built for it, so the document's walk over its parts sees what the save writes for the
  /// page; forgotten when the page leaves the cache or the table. A page not in the table is
  /// ignored.
  void RegisterMadePageResources(const CXPLObject* page, CXPLResourceCollection* list);
  const CUnicodeString* GetPageLoc(unsigned n) const;
  unsigned GetPageCacheCapacity() const { return m_nCacheCapacity; }

  // The page table as the document editor changes it; the page tree (m_pPages) is changed
  // by the caller. Each takes the cache mutex.
  /// Tells a page object its new number (the page units sit above the document); called
  /// under the cache mutex, so it only records the number.
  using PageRenumber = void (*)(CXPLObject* page, unsigned n);
  /// Makes page (taken on success, left with the caller on a refusal; null: read from
  /// location on first fetch) page n of 1..count + 1: later entries, their cache records and
  /// the inserted numbers at or above n move up by one, the parsed pages among them told so
  /// through renumber, and n is recorded as inserted. A page made in memory is kept changed,
  /// so trimming never drops what the package does not hold. DKR_INVALIDARG out of range,
  /// DKR_OUTOFMEMORY.
  long InsertPageEntry(unsigned n, std::unique_ptr<CXPLObject>& page,
                       const CUnicodeString& location, PageRenumber renumber);
  /// Takes page n out of the table onto the removed-pages list (with its resources, which it
  /// may still point into) when it is parsed, renumbered 0; later entries move down (their
  /// parsed pages renumbered), inserted numbers above n move down and n's own is dropped.
  /// DKR_INVALIDARG out of range.
  long RemovePageEntry(unsigned n, PageRenumber renumber);
  /// Pages taken out since the last save, in removal order (borrowed); the save flushes
  /// them, then ClearRemovedPages frees them.
  std::vector<CXPLObject*> GetRemovedPages() const;
  /// Whether page is on the removed-pages list.
  bool IsRemovedPage(const CXPLObject* page) const;
  void ClearRemovedPages();
  /// Page numbers inserted since the last save, as later inserts and removals moved them.
  std::vector<unsigned> GetInsertedPageNums() const;
  void ClearInsertedPageNums();
  /// The parsed pages in number order (borrowed; valid while no page is released).
  std::vector<CXPLObject*> GetParsedPages() const;
  /// Appends a template page made in memory with its page object (borrowed from the
  /// template's editor), which is then the template's content without a read.
  long AddTemplatePage(CXPLTemplatePage* page, CXPLObject* content);
  // Template pages, in document order. The first request for one reads its page part, once
  // however many readers ask at the same time; a part that does not read leaves no object,
  // and every request answers the code of that one read.
  unsigned GetTemplatePageCount() const override;
  CXPLObject* GetTemplatePageByIndex(unsigned index) override;
  CXPLObject* GetTemplatePageByID(long id) override;
  /// The template (set whenever it exists, so that a page still draws the templates that
  /// read) and its part's read: 0, DKR_INVALIDARG past the last, else as
  /// GetTemplatePageContent.
  long GetTemplatePageByIndex(unsigned index, CXPLObject*& page);
  /// As GetTemplatePageByIndex; DKR_INVALIDARG for an id below 1 or not found.
  long GetTemplatePageByID(long id, CXPLObject*& page);
  /// Without the document lock, for page parsing, which holds it already. Null for an id
  /// not found; a template whose part does not read is answered (it draws nothing) and logged.
  CXPLTemplatePage* InternalGetTemplatePageByID(long id);
  /// The template's page object, read on first use: 0 with it in content; DKR_INVALIDARG past
  /// the last; XPLR_DOC_TEMPLATE_NOLOC without a part; else the read's code (DKR_OUTOFMEMORY,
  /// XPLR_DOC_TEMPLATE_PARSE for a generic failure) with content null.
  long GetTemplatePageContent(unsigned index, CXPLObject*& content);
  CXPLExtensionPart* GetExtensionPartByID(const CUnicodeString& id);
  int GetExtensionIndex(CXPLExtensionPart* part) const;
  CXPLKTVFFile* GetParentFile() const { return m_pFile; }
  CXPLDocBody* GetDocBody() const { return m_pBody; }
  /// The document revision the package's latest revision holds; 0 without a revision track.
  int GetCurrentRevisionNum() const;
  /// The highest revision of this document's track, found by its document id; 0 without one.
  long GetCurrentDocRevision(int& revision) const;
  int GetDocIndex() const { return m_nIndex; }
  /// The document's reader/writer lock, for tools that change its records.
  DK_RWLOCK_HANDLE LockHandle() const { return m_hLock; }
  /// Parses every page afresh at the deepest level into throw-away objects; what they find
  /// goes to the context's logger.
  void VerifyPages();

  // Digest and signature check (CXPLDocumentDigest.cpp).
  /// Appends the package locations of every part of the document (duplicates included): its
  /// own parts, the stored structure's (made and started when needed: the caller holds the
  /// document lock for writing), the public resources', the extension data, and what each
  /// template page and page names, read to level 2. A page parsed in the cache is kept there
  /// while it is walked; any other is read on its own and freed, the cache untouched.
  long GetReferendedLocs(std::vector<CUnicodeString>& locs);
  /// D(UTF-8 time stamp, D(part) for each distinct non-empty part in sorted order).
  long CalculateDocDigest(CXSLDigester* digester, unsigned char* digest, int size,
                          const CUnicodeString& timeStamp);
  /// Checks a binary signature against the document as it is, with the caller's key only.
  long VerifyBinarySignature(CXPLSignature* signature, const __XEK_VERTIFYBINARYSIGNPARAM* param);
  /// The document's list of signatures, held by its parser context; null when the listing
  /// part did not read (SignatureListResult says why).
  CXPLSignatures* GetSignatureList() const;
  /// 0, or why the listing part did not read when the document opened.
  long SignatureListResult() const { return m_nSignatureListResult; }
  /// Hands a list to the parser context (which frees the one it held).
  void SetSignatureList(CXPLSignatures* list);
  /// Signs the document as it is now: a new binary signature entry over the current revision,
  /// stamped now, with the next free id and a signature part location the package does not
  /// hold yet, appended to the list and written at the next save. Refused (the list
  /// untouched) without a list, before format 1.1 (XPLR_SIGNS_VERSION), without a revision
  /// track, or when the digest or the signing fails.
  long AddBinarySignature(const __XEK_ADDBINARYSIGNPARAM& param, long& signatureID);
  /// With 0 the last signature entry, else the one listed just before the entry with id:
  /// its id, revision and the package revision holding that revision. Both set to 0 on
  /// failure.
  long GetLastSignatureID(long id, long& signatureID, int& revision, int& physicalSeq) override;
  /// Prepares the check of signature id: the document itself when it is still the signed
  /// revision, else the package opened at that revision and this document in it.
  long InitVerifyData(long signatureID);
  /// Checks a stored signature (type 1) with the caller's key against the revision it
  /// signed; the check state goes in every case.
  long VerifySignature(int type, const void* param, long signatureID) override;
  /// Copies a binary signature's certificate into record (a __XEK_SIGNCERTDATA).
  long GetSignCertData(CXPLSignature* signature, void* record);
  /// Type, certificate (a new __XEK_SIGNCERTDATA for type 1), revision and time stamp
  /// (borrowed from the signature) of a stored signature; the check state stays for a
  /// following VerifySignature of the same id.
  long GetSignCertData(int& type, void*& certificate, int& revision, const wchar_t*& timeStamp,
                       long signatureID) override;
  long ReleaseSignCertData(int type, void* certificate) const override;
  /// The package revision holding document revision `revision`.
  long GetPhysicalSeqNumForRevision(int revision, int& physicalSeq);

  // Filled by the part parsers.
  CUnicodeString m_strBaseLoc;  // folder of the document part
  CUnicodeString m_strDocLoc;
  std::unique_ptr<XPL_DOCCOMMONDATA> m_pCommonData;
  std::unique_ptr<CXPLPages, XPLPagesDeleter> m_pPages;
  std::unique_ptr<CXPLOutlines> m_pOutlines;
  CUnicodeString m_strFormsLoc;
  std::unique_ptr<CXPLActions, XPLActionsDeleter> m_pActions;
  CUnicodeString m_strStructureLoc;
  // The structure part named by the document part when it did not read (the location above is
  // emptied then): still one of the document's parts, so the digest keeps it.
  CUnicodeString m_strUnreadStructureLoc;
  CUnicodeString m_strCustomTagsLoc;
  std::unique_ptr<XPL_EXTENSION> m_pExtension;

 private:
  // The point and box forms of a conversion: the scalar form, through the table, on each
  // coordinate.
  void ConvertPos(__DK_POS& pos, double (IXEKDoc::*scalar)(double) const) const {
    pos.x = (this->*scalar)(pos.x);
    pos.y = (this->*scalar)(pos.y);
  }
  void ConvertBox(__DK_BOX& box, double (IXEKDoc::*scalar)(double) const) const {
    box.x0 = (this->*scalar)(box.x0);
    box.y0 = (this->*scalar)(box.y0);
    box.x1 = (this->*scalar)(box.x1);
    box.y1 = (this->*scalar)(box.y1);
  }

  struct PageEntry {
    enum class State { kUnparsed, kParsed, kFailed };  // a failed page is not read again
    State state = State::kUnparsed;
    std::unique_ptr<CXPLObject> page;  // only while kParsed
    unsigned holders = 0;
    unsigned drawing = 0;  // drawings under way
    bool changed = false;
    std::unique_ptr<CXPLResourceCollection> resources;  // dropped with the page
    CXPLResourceCollection* made = nullptr;  // owned by page: its editor's own list
    bool recent = false;                     // listed in m_recent
  };

  // Callers hold m_cacheLock.
  long ParsePageLocked(unsigned n);
  CXPLObject* GetPageLocked(unsigned n, bool client);
  /// Puts n at the front of the recently-used list; n is parsed.
  void MarkRecentLocked(unsigned n);
  void ReleasePageLocked(unsigned n, bool all);
  void CheckPageCacheLocked();
  long ParsePagePart(CXPLObject* page, const CUnicodeString& location);
  /// Frees a parsed page and its resources; the entry goes back to unparsed.
  void DropPageLocked(PageEntry& entry);
  long FillExtensionPart(CXPLExtensionPart* part, __DK_EXTENSION_PART& out);

  DK_RWLOCK_HANDLE m_hLock = nullptr;
  long m_nLockResult = DKR_OK;  // of making m_hLock; ParseDoc answers it
  std::unique_ptr<CXPLResourceCollection> m_pResources;
  CXPLDocBody* m_pBody = nullptr;  // borrowed from the main entry
  CXPLKTVFFile* m_pFile = nullptr;
  int m_nIndex = 0;
  unsigned m_nPageCount = 0;
  bool m_bParsed = false;
  bool m_bOwnsContext = false;
  // Page count + 1, entry 0 unused; each text held apart, so that a page inserted or removed
  // in the middle of a long book moves pointers, not every later page's location.
  std::vector<std::unique_ptr<CUnicodeString>> m_pageLocs;
  std::vector<PageEntry> m_pages;          // page count + 1, entry 0 unused
  /// The location kept for page n (an empty text for none).
  const CUnicodeString& PageLocAt(unsigned n) const;
  std::list<unsigned> m_recent;            // most recently fetched first
  struct RemovedPage {
    std::unique_ptr<CXPLResourceCollection> resources;  // outlives the page pointing into it
    std::unique_ptr<CXPLObject> page;
  };
  std::vector<RemovedPage> m_removedPages;
  std::vector<unsigned> m_insertedPages;
  unsigned m_nCacheCapacity = kDefaultCacheCapacity;
  bool m_bTrimBlocked = false;  // the last trim found every listed page held or changed
  mutable std::mutex m_cacheLock;
  struct TemplateSlot {
    bool tried = false;
    long result = 0;                // of the one read
    CXPLObject* content = nullptr;  // the template page's own page, which it owns
  };
  // Recursive: reading a template page resolves the templates it names in turn, one of which
  // may be itself (already tried, so it answers at once).
  std::recursive_mutex m_templateLock;
  std::mutex m_toolkitLock;
  std::unique_ptr<CXPLDocumentToolkit> m_pToolkit;  // made on first request
  std::mutex m_formsLock;
  bool m_bFormsTried = false;
  std::unique_ptr<CXPLObject> m_pForms;  // its control styles borrow resource units
  // Made by the structure layer, freed by the destroyer it was made with; its reading
  // thread uses the parser context, so it goes first.
  std::unique_ptr<CXPLStructureRoot, void (*)(CXPLStructureRoot*)> m_pStructure{nullptr,
                                                                                 nullptr};
  // The structure built from the pages (mode 1); made again on the next request when its
  // start failed.
  std::unique_ptr<CXPLStructureRoot, void (*)(CXPLStructureRoot*)> m_pAutoStructure{nullptr,
                                                                                     nullptr};
  struct VerifyState;
  // Closes the revision document before the revision file goes.
  struct VerifyStateDeleter {
    void operator()(VerifyState* state) const;
  };
  void DropVerifyState();
  /// The stored structure's parts (GetStructureRoot(0)); nothing without one.
  void AppendStructureLocs(std::vector<CUnicodeString>& locs);
  /// The parts a throw-away page n read from location refers to (n 0 for a template page's
  /// part), read under the cache mutex.
  long ReadPageLocs(unsigned n, const CUnicodeString& location,
                    std::vector<CUnicodeString>& locs);
  /// Reads the listing part beside the document part; the document opens whatever it holds.
  void LoadSignatureList(CXPLParserContext* context);
  long m_nSignatureListResult = 0;
  // Held between InitVerifyData and the check.
  std::unique_ptr<VerifyState, VerifyStateDeleter> m_pVerify;
  std::vector<TemplateSlot> m_templates;  // one per template page, made with the page table
};
