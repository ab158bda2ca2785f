// CXEKEPubHelper: what the EPUB conversion needs of the document engine for one open book —
// HTML block processors measuring with the document's fonts, forced page release, chapter
// XHTML, page ids and CSS from the flow structure, a font among candidate names, and image
// sizes. Made per document with XEK_CreateEPubHelperFromDoc, destroyed with
// XEK_DestroyEPubHelper; everything runs on the caller's thread.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/layout/stream/IHTMLBlockProcessor.h"
#include "engine/layout/stream/MPStreamDefine.h"
#include "engine/model/base/XEKStartHook.h"
#include "engine/model/font/XPLFontTypes.h"

#include <cstdint>
#include <memory>

class CXPLDocument;
class CXPLMPFontEngine;
class CXPLObject;
class CXPLParserContext;
class IEosStream;
class IXEKDoc;
class IXEKHTMLHelper;

// Results of the helper and its entry points (module 2008).
enum : long {
  XEKR_EPUB_NOTSTARTED = 10,          // the engine (with this helper's hook) is not started
  XEKR_EPUB_NOROOT = 20080131,        // no structure root of that mode
  XEKR_EPUB_XHTML_NOHELPER = 20080160,
  XEKR_EPUB_XHTML_NOSECTION = 20080162,  // no such story or section, or a built structure
  XEKR_EPUB_CSS_NOHELPER = 20080177,
  XEKR_EPUB_CSS_NOSTYLETABLE = 20080179,
};

/// GetChapterXHTMLInfo request kinds.
enum : int {
  XEK_CHAPTER_SECTIONXHTML = 1,
  XEK_CHAPTER_PARARANGEXHTML = 2,
  XEK_CHAPTER_SECTIONPAGEIDS = 3,
  XEK_CHAPTER_PARARANGEPAGEIDS = 4,
  XEK_CHAPTER_CSS = 5,
};

struct XEK_CHAPTERXHTMLPARAM {
  int32_t nRequestType = 0;
  int nStructureMode = 0;  // DK_STRUCTURE_MODE: 0 stored, 1 built from the pages
  IXEKHTMLHelper* pHTMLHelper = nullptr;  // borrowed; kinds 1, 2 and 5 need it
  uint32_t nSectionIndex = 0;  // flat story and section list index (kinds 1, 3)
  uint32_t nFirstPara = 0;     // kinds 2, 4
  uint32_t nEndPara = 0;       // exclusive; all ones: up to the last paragraph
};

/// Freed with ReleaseChapterXHTMLInfo.
struct XEK_CHAPTERXHTMLRESULT {
  wchar_t* pszText = nullptr;  // XHTML (kinds 1, 2) or CSS (kind 5)
  long* pPageIDs = nullptr;    // ascending (kinds 3, 4); null when none
  uint32_t nPageIDCount = 0;
};

class CXEKEPubHelper {
 public:
  /// doc is borrowed and must outlive the helper.
  explicit CXEKEPubHelper(CXPLDocument* doc);

  /// Null when the document has no font engine. The processor measures with this helper's
  /// font engine: give it back to DestroyHTMLProcessor before the helper goes.
  virtual IHTMLBlockProcessor* CreateHTMLProcessor(void* context, MPReadContentProc read);
  virtual void DestroyHTMLProcessor(IHTMLBlockProcessor* processor);
  /// Possibly null; owned by the helper.
  virtual IMPFontEngine* GetFontEngine();
  /// The document destroys the page (a page object, as IXEKPage answers) with the edits it
  /// holds, unless a client holds it.
  virtual void ForceDeletePage(CXPLObject* page);
  /// out is written only on 0. Codes: XEKR_EPUB_*, DKR_INVALIDARG for an unknown kind,
  /// DKR_OUTOFMEMORY, or the structure root's own codes unchanged.
  virtual long GetChapterXHTMLInfo(const XEK_CHAPTERXHTMLPARAM& param,
                                   XEK_CHAPTERXHTMLRESULT*& out);
  virtual void ReleaseChapterXHTMLInfo(XEK_CHAPTERXHTMLRESULT* result);
  /// The first candidate with an installed face; else the installed face alike to a
  /// candidate (the helper's string, valid until the next call); else the document's
  /// default face for the charset.
  virtual const wchar_t* GetFirstMatchedFont(const wchar_t** names, unsigned count,
                                             DK_CHARSET_TYPE charset);
  /// 0 with the image's pixel size read from the stream's header, else DKR_FAILED.
  virtual long GetImageBounds(IEosStream* stream, unsigned& width, unsigned& height);
  virtual ~CXEKEPubHelper();

  CXEKEPubHelper(const CXEKEPubHelper&) = delete;
  CXEKEPubHelper& operator=(const CXEKEPubHelper&) = delete;

 private:
  CXPLDocument* m_pDoc;                            // borrowed
  std::unique_ptr<CXPLMPFontEngine> m_pFontEngine;  // null without a document font engine
  CXPLParserContext* m_pContext;                   // borrowed from the document
  CUnicodeString m_strAlike;  // the last alike face answered
};

/// Lets XEK_CreateEPubHelperFromDoc know the engine is started: add it once at start-up
/// (XEKAddStartHook(XEKEPubHelperStartHook())).
XEK_START_HOOK XEKEPubHelperStartHook();

extern "C" {
/// XEKR_EPUB_NOTSTARTED (helper untouched), DKR_INVALIDARG for a null or foreign document,
/// DKR_OUTOFMEMORY, or 0 with a new helper.
long XEK_CreateEPubHelperFromDoc(IXEKDoc* doc, CXEKEPubHelper*& helper);
/// DKR_INVALIDARG for null; else destroys the helper: 0.
long XEK_DestroyEPubHelper(CXEKEPubHelper* helper);
}
