// IXEKDoc: what a client sees of an open document. Pointers handed out are borrowed from the
// document; a page fetched with GetPage (its IXEKPage, engine/page/units/IXEKPage.h) stays
// valid until it is released. Read interfaces whose class the engine does not declare (a
// template page) come as the object itself (CXPLObject*), which answers them through
// QueryInterface.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKGeometry.h"
#include "engine/model/base/CXPLResource.h"
#include "engine/model/base/XEKIID.h"
#include "engine/model/base/XPLModelTypes.h"

class CXPLDocInfo;
class CXPLObject;
class IXEKActions;
class IXEKCoreDependency;
class IXEKForms;
class IXEKOutlines;
class IXEKPage;
class IXEKResourceCollection;
class IXEKStructureDoc;
struct XEK_READINGMODE;
struct __DK_PRINTEXT;
struct __DK_RENDERINFO;

typedef int XEK_PAGEBOX_TYPE;  // 0 physical, 1 application, 2 content, 3 bleed

/// An extension part as a client gets it: the texts point into the document (null when
/// empty); the data is new[] and goes back through FreeExtensionPart.
struct __DK_EXTENSION_PART {
  const wchar_t* partID = nullptr;  // in for GetExtensionPartByID
  const wchar_t* name = nullptr;
  const wchar_t* version = nullptr;
  const wchar_t* author = nullptr;
  const wchar_t* company = nullptr;
  const wchar_t* dataFilePath = nullptr;  // writers only: take the data from this file
  __DKFILEINFO data;                       // owned by the client until FreeExtensionPart
};

/// A page section as a client gets it; the texts point into the document (null when empty)
/// and stay valid while it lives.
struct __XEK_PAGESECTION {
  const wchar_t* title = nullptr;
  unsigned firstPageSeq = 0;
  unsigned lastPageSeq = 0;
  unsigned firstPageNumber = 1;
  DK_PAGESECTION_NUMBERSTYLE_TYPE numberStyle = 0;
  const wchar_t* prefix = nullptr;
  const wchar_t* suffix = nullptr;
};

class IXEKDoc {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDoc() = default;

  /// Millimetres per document unit (the document's "DefaultUnit", 0.1 when absent), as a
  /// float; the conversions below use it widened back. The point and box forms convert each
  /// coordinate in place.
  virtual float GetDocUnit() const = 0;
  virtual double DocUnit2MM(double value) const = 0;
  virtual void DocUnit2MM(__DK_POS& pos) const = 0;
  virtual void DocUnit2MM(__DK_BOX& box) const = 0;
  virtual double DocUnit2Inch(double value) const = 0;
  virtual void DocUnit2Inch(__DK_POS& pos) const = 0;
  virtual void DocUnit2Inch(__DK_BOX& box) const = 0;
  virtual double MM2DocUnit(double value) const = 0;
  virtual void MM2DocUnit(__DK_POS& pos) const = 0;
  virtual void MM2DocUnit(__DK_BOX& box) const = 0;
  virtual double Inch2DocUnit(double value) const = 0;
  virtual void Inch2DocUnit(__DK_POS& pos) const = 0;
  virtual void Inch2DocUnit(__DK_BOX& box) const = 0;

  /// A stored signature's type, certificate (ReleaseSignCertData frees it), revision and
  /// time stamp.
  virtual long GetSignCertData(int& type, void*& certificate, int& revision,
                               const wchar_t*& timeStamp, long signatureID) = 0;
  virtual long ReleaseSignCertData(int type, void* certificate) const = 0;
  /// Checks a stored signature with the caller's key against the revision it signed.
  virtual long VerifySignature(int type, const void* param, long signatureID) = 0;
  /// With 0 the last signature entry, else the one listed before the entry with id.
  virtual long GetLastSignatureID(long id, long& signatureID, int& revision,
                                  int& physicalSeq) = 0;

  virtual CXPLDocInfo* GetDocInfo() = 0;
  /// The document's public resources; null before the document part is read.
  virtual IXEKResource* GetResource() const = 0;
  virtual IXEKResourceCollection* GetResourceCollection() const = 0;
  /// Null without an outline.
  virtual IXEKOutlines* GetOutlines() = 0;
  /// Null without document actions.
  virtual IXEKActions* GetActions() = 0;
  /// The fonts of the public resources (CXPLResource::GetFontInfo); 0 with the outputs
  /// untouched without resources.
  virtual long GetDocFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned& count) = 0;
  virtual void FreeDocFontInfo(__XEK_DOCFONTINFO* fonts, unsigned count) = 0;
  /// Null without a font engine.
  virtual const wchar_t* GetDefaultFontFaceName(int charset) = 0;
  /// The face drawing text of charset (0 Latin, 134 GB, 136 Big5) whose own font is missing;
  /// this document's only, others keep theirs. 0 in every case.
  virtual long SetDefaultFontFaceName(const wchar_t* face, int charset) = 0;

  virtual long GetPageBox(XEK_PAGEBOX_TYPE type, __DK_BOX& box) const = 0;
  virtual unsigned GetPageCount() const = 0;
  virtual long GetPageCount(int& count) const = 0;
  /// The number of the page with that unit id, 0 when none has it.
  virtual unsigned GetPageNumByID(long id) const = 0;
  /// Page n's unit id, 0 for a number out of range.
  virtual long GetPageIDByNum(unsigned n) const = 0;
  /// Parses page n (1-based) when needed and holds it for the client, bound to the document;
  /// null when n is out of range or the page does not parse (then for good).
  virtual IXEKPage* GetPage(unsigned n) = 0;
  /// Lets a page from GetPage go (null, or a page the document does not hold, is ignored).
  virtual void ReleasePage(IXEKPage* page) = 0;
  virtual void ReleasePage(unsigned n) = 0;
  /// 0 sets 1; the cache is trimmed at once. Always 0.
  virtual long SetPageCacheCapacity(unsigned capacity) = 0;
  /// Draws a page on a device made for the request; the page is held only while drawn.
  virtual long RenderPage(__DK_RENDERINFO* info, IXEKCoreDependency* dependency) = 0;
  /// The same for printing (a print setting of 0, 1, 1 when print is null).
  virtual long PrintPage(__DK_RENDERINFO* info, __DK_PRINTEXT* print) = 0;

  virtual unsigned GetTemplatePageCount() const = 0;
  /// The template page (it answers IXEKTemplatePage, 76), its page part read on first use;
  /// null past the last.
  virtual CXPLObject* GetTemplatePageByIndex(unsigned index) = 0;
  /// As GetTemplatePageByIndex, by unit id; null for an id below 1 or not found.
  virtual CXPLObject* GetTemplatePageByID(long id) = 0;

  /// The default reading mode's type; 0 without preferred reading modes.
  virtual XEK_READINGMODE_TYPE GetDefaultReadingMode() const = 0;
  /// The document's preferred reading modes, in the order the document lists them.
  virtual unsigned GetReadingModeCount() const = 0;
  /// 0 with the mode at index; DKR_INVALIDARG (mode untouched) past the last.
  virtual long GetReadingModeByIndex(unsigned index, XEK_READINGMODE& mode) const = 0;
  /// 0 without pages or sections.
  virtual unsigned GetPageSectionCount() const = 0;
  /// 0 with the section; XPLR_DOC_SECTION_NONE without pages or sections,
  /// XPLR_DOC_SECTION_INDEX without a section at index.
  virtual long GetPageSectionByIndex(unsigned index, __XEK_PAGESECTION& section) const = 0;

  virtual unsigned GetExtensionPartCount() const = 0;
  virtual long GetExtensionPartByIndex(unsigned index, __DK_EXTENSION_PART& part) = 0;
  /// part.partID names the part, compared without case.
  virtual long GetExtensionPartByID(__DK_EXTENSION_PART& part) = 0;
  virtual long FreeExtensionPart(__DK_EXTENSION_PART& part) = 0;

  /// The forms, read from their part on the first request; null without them.
  virtual IXEKForms* GetForms() = 0;
  /// The flow structure the document stores, made and started on the first request and kept;
  /// null without one or when it does not start (then for good).
  virtual IXEKStructureDoc* GetStructureDoc() = 0;
  /// The flow structure built from the pages, made on the first request and kept; null while
  /// there is none.
  virtual IXEKStructureDoc* GetAutoBuildStructureDoc() = 0;
};
