// The document part as its parser fills it: common data, the page tree, outlines, actions,
// extensions and the locations of the parts it names. Pages, caches and resources come with
// the document layer built on these members.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"

#include <vector>

class CXPLActions;
class CXPLOutlines;
class XPL_EXTENSION;
struct CXPLPages;
class CXPLTemplatePage;

// Page trees and template pages are freed by the page units, which sit above this layer.
void XPLDeletePages(CXPLPages* pages);
void XPLDeleteTemplatePages(std::vector<CXPLTemplatePage*>* pages);

/// A reading mode for one screen size; a new one is for large screens, fixed layout.
struct XEK_READINGMODE {
  XEK_SCREENSIZE m_nScreenSize = 2;
  XEK_READINGMODE_TYPE m_nType = 0;
};

struct XPL_PREFERREDREADINGMODE {
  XPL_PREFERREDREADINGMODE() = default;
  ~XPL_PREFERREDREADINGMODE() { delete m_pModes; }
  XPL_PREFERREDREADINGMODE(const XPL_PREFERREDREADINGMODE&) = delete;
  XPL_PREFERREDREADINGMODE& operator=(const XPL_PREFERREDREADINGMODE&) = delete;

  XEK_READINGMODE_TYPE m_nDefaultType = 0;
  std::vector<XEK_READINGMODE>* m_pModes = nullptr;  // owned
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
  XPL_PREFERREDREADINGMODE* m_pReadingModes = nullptr;  // owned
};

class CXPLDocument : public CXPLObject {
 public:
  CXPLDocument() = default;
  ~CXPLDocument() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_DOCUMENT; }
  XPL_ANSWER_INTERFACES(CXPLObject, XEK_IID_IXEKDoc, XEK_IID_IXEKDocumentEditor)
  /// Post-parse hook of "Document": common data and pages are required (1 without them).
  long PostParse();

  CUnicodeString m_strBaseLoc;  // folder of the document part
  CUnicodeString m_strDocLoc;
  XPL_DOCCOMMONDATA* m_pCommonData = nullptr;  // owned
  CXPLPages* m_pPages = nullptr;               // owned
  CXPLOutlines* m_pOutlines = nullptr;         // owned
  CUnicodeString m_strFormsLoc;
  CXPLActions* m_pActions = nullptr;  // owned
  CUnicodeString m_strStructureLoc;
  CUnicodeString m_strCustomTagsLoc;
  XPL_EXTENSION* m_pExtension = nullptr;  // owned
};
