// IXEKDoc: what a client sees of an open document. Pointers handed out are borrowed from the
// document; a page fetched with GetPage stays valid until it is released.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"
#include "engine/base/DKGeometry.h"
#include "engine/model/base/XEKIID.h"
#include "engine/model/base/XPLModelTypes.h"

class CXPLDocInfo;
class CXPLObject;
class CXPLOutlines;
class IXEKStructureDoc;
struct XEK_READINGMODE;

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

class IXEKDoc {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDoc() = default;

  virtual float GetDocUnit() const = 0;
  virtual double DocUnit2MM(double value) const = 0;
  virtual double MM2DocUnit(double value) const = 0;

  virtual CXPLDocInfo* GetDocInfo() = 0;
  virtual CXPLOutlines* GetOutlines() = 0;
  virtual long GetPageBox(XEK_PAGEBOX_TYPE type, __DK_BOX& box) const = 0;
  virtual unsigned GetPageCount() const = 0;
  virtual long GetPageCount(int& count) const = 0;
  /// Parses page n (1-based) when needed and holds it for the client; null when n is out of
  /// range or the page does not parse (then for good). The page answers IXEKPage (as
  /// CXPLObject*) through QueryInterface.
  virtual CXPLObject* GetPage(unsigned n) = 0;
  virtual void ReleasePage(CXPLObject* page) = 0;
  virtual void ReleasePage(unsigned n) = 0;
  /// 0 sets 1; the cache is trimmed at once. Always 0.
  virtual long SetPageCacheCapacity(unsigned capacity) = 0;

  virtual unsigned GetExtensionPartCount() const = 0;
  virtual long GetExtensionPartByIndex(unsigned index, __DK_EXTENSION_PART& part) = 0;
  /// part.partID names the part, compared without case.
  virtual long GetExtensionPartByID(__DK_EXTENSION_PART& part) = 0;
  virtual long FreeExtensionPart(__DK_EXTENSION_PART& part) = 0;
  /// The face drawing text of charset (0 Latin, 134 GB, 136 Big5) whose own font is missing;
  /// this document's only, others keep theirs. 0 in every case.
  virtual long SetDefaultFontFaceName(const wchar_t* face, int charset) = 0;
  /// Null without a font engine.
  virtual const wchar_t* GetDefaultFontFaceName(int charset) = 0;

  /// The document's preferred reading modes, in the order the document lists them.
  virtual unsigned GetReadingModeCount() const = 0;
  /// 0 with the mode at index; DKR_INVALIDARG (mode untouched) past the last.
  virtual long GetReadingModeByIndex(unsigned index, XEK_READINGMODE& mode) const = 0;

  /// The flow structure the document stores, made and started on the first request and kept;
  /// null without one or when it does not start (then for good).
  virtual IXEKStructureDoc* GetStructureDoc() = 0;
  /// The flow structure built from the pages, made on the first request and kept; null while
  /// there is none.
  virtual IXEKStructureDoc* GetAutoBuildStructureDoc() = 0;
};
