// The EPUB conversion's helper over one document: chapter requests answered from the flow
// structure, font choice through the system catalogue, image sizes through the device's
// bounds-only decoders. Every answer handed out is either allocated for the caller (chapter
// results) or owned by the helper (the alike face name, the font engine).
#include "engine/structure/CXEKEPubHelper.h"
#include "engine/font/IFontManager.h"
#include "engine/layout/fontengine/CXPLMPFontEngine.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/page/device/CCPKSkiaOutputImage.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureResult.h"

#include <algorithm>
#include <new>
#include <set>

namespace {

// Set while the engine is started with the helper's hook.
bool g_bEPubStarted = false;

long StartEPub(const wchar_t*) {
  g_bEPubStarted = true;
  return 0;
}

void StopEPub() { g_bEPubStarted = false; }

/// A new terminated copy of text; null without memory.
wchar_t* CopyText(const CUnicodeString& text) {
  auto* out = new (std::nothrow) wchar_t[text.Length() + 1];
  if (!out) return nullptr;
  std::copy(text.GetBuffer(), text.GetBuffer() + text.Length(), out);
  out[text.Length()] = L'\0';
  return out;
}

}  // namespace

CXEKEPubHelper::CXEKEPubHelper(CXPLDocument* doc)
    : m_pDoc(doc), m_pContext(doc ? doc->GetParserContext() : nullptr) {
  if (CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(m_pContext))
    m_pFontEngine.reset(new (std::nothrow) CXPLMPFontEngine(engine));
}

CXEKEPubHelper::~CXEKEPubHelper() = default;

IHTMLBlockProcessor* CXEKEPubHelper::CreateHTMLProcessor(void* context, MPReadContentProc read) {
  if (!m_pFontEngine) return nullptr;
  return CreateHTMLBlockProcessor(__MP_BOX{}, MP_MEASURE_PIXEL, 0, context, read,
                                  m_pFontEngine.get());
}

void CXEKEPubHelper::DestroyHTMLProcessor(IHTMLBlockProcessor* processor) {
  if (processor) DestroyHTMLBlockProcessor(processor);
}

IMPFontEngine* CXEKEPubHelper::GetFontEngine() { return m_pFontEngine.get(); }

void CXEKEPubHelper::ForceDeletePage(CXPLObject* page) {
  // The conversion's pages are made in memory and never saved: their edits go with them.
  if (page && m_pDoc) m_pDoc->DiscardPage(page);
}

long CXEKEPubHelper::GetChapterXHTMLInfo(const XEK_CHAPTERXHTMLPARAM& param,
                                         XEK_CHAPTERXHTMLRESULT*& out) {
  std::unique_ptr<XEK_CHAPTERXHTMLRESULT> result(new (std::nothrow) XEK_CHAPTERXHTMLRESULT());
  if (!result) return DKR_OUTOFMEMORY;
  // Frees what was filled in when a later step fails.
  struct Release {
    CXEKEPubHelper* helper;
    std::unique_ptr<XEK_CHAPTERXHTMLRESULT>& record;
    ~Release() {
      if (record) helper->ReleaseChapterXHTMLInfo(record.release());
    }
  } release{this, result};

  CXPLStructureRoot* root = m_pDoc ? m_pDoc->GetStructureRoot(param.nStructureMode) : nullptr;
  if (!root) return XEKR_EPUB_NOROOT;
  long rc = root->ParseToEnd();
  if (rc != DKR_OK) return rc;
  uint32_t endPara = param.nEndPara;
  if (endPara == 0xFFFFFFFFu)
    endPara = root->GetParagraphSource() ? root->GetParagraphSource()->GetParaCount() : 0;

  std::set<long> ids;
  CUnicodeString text;
  switch (param.nRequestType) {
    case XEK_CHAPTER_SECTIONXHTML:
      if (!param.pHTMLHelper) return XEKR_EPUB_XHTML_NOHELPER;
      rc = root->GetSectionAsHTML(param.nSectionIndex, text, param.pHTMLHelper);
      if (rc == DKR_FAILED) return XEKR_EPUB_XHTML_NOSECTION;
      if (rc != DKR_OK) return rc;
      break;
    case XEK_CHAPTER_PARARANGEXHTML:
      if (!param.pHTMLHelper) return XEKR_EPUB_XHTML_NOHELPER;
      rc = root->GetParaRangeHTML(param.nFirstPara, endPara, text, param.pHTMLHelper);
      if (rc != DKR_OK) return rc;
      break;
    case XEK_CHAPTER_SECTIONPAGEIDS:
      rc = root->CollectSectionPageIDs(param.nSectionIndex, ids);
      if (rc != DKR_OK) return rc;
      break;
    case XEK_CHAPTER_PARARANGEPAGEIDS:
      rc = root->CollectParaRangePageIDs(param.nFirstPara, endPara, ids);
      if (rc != DKR_OK) return rc;
      break;
    case XEK_CHAPTER_CSS: {
      if (!param.pHTMLHelper) return XEKR_EPUB_CSS_NOHELPER;
      CXPLStyleTable* table = root->GetStyleTableObj();
      if (!table) return XEKR_EPUB_CSS_NOSTYLETABLE;
      rc = table->GetStyleTableAsCSS(text);
      if (rc != DKR_OK) return rc;
      break;
    }
    default:
      return DKR_INVALIDARG;
  }

  if (param.nRequestType == XEK_CHAPTER_CSS || param.nRequestType == XEK_CHAPTER_SECTIONXHTML ||
      param.nRequestType == XEK_CHAPTER_PARARANGEXHTML) {
    result->pszText = CopyText(text);
    if (!result->pszText) return DKR_OUTOFMEMORY;
  } else if (!ids.empty()) {
    result->pPageIDs = new (std::nothrow) long[ids.size()];
    if (!result->pPageIDs) return DKR_OUTOFMEMORY;
    std::copy(ids.begin(), ids.end(), result->pPageIDs);
    result->nPageIDCount = static_cast<uint32_t>(ids.size());
  }
  out = result.release();
  return DKR_OK;
}

void CXEKEPubHelper::ReleaseChapterXHTMLInfo(XEK_CHAPTERXHTMLRESULT* result) {
  if (!result) return;
  delete[] result->pszText;
  delete[] result->pPageIDs;
  delete result;
}

const wchar_t* CXEKEPubHelper::GetFirstMatchedFont(const wchar_t** names, unsigned count,
                                                   DK_CHARSET_TYPE charset) {
  IFontManager* fonts = g_pXEKSystemFontManager;
  if (fonts && names && count > 0) {
    CUnicodeString file;
    for (unsigned i = 0; i < count; ++i) {
      if (names[i] && fonts->GetFontFileNameByFaceName(names[i], file, nullptr) == 1)
        return names[i];
    }
    // A candidate that is not installed can still stand for a face that is: the answer is
    // the installed face's name, since the candidate's would not be found when the book
    // names it again.
    for (unsigned i = 0; i < count; ++i) {
      CUnicodeString alike;
      if (!names[i] || fonts->FindFaceNameAlike(names[i], alike) == 0 || alike.IsEmpty())
        continue;
      if (fonts->GetFontFileNameByFaceName(alike.GetBuffer(), file, nullptr) != 1) continue;
      m_strAlike = alike;
      return m_strAlike.GetBuffer();
    }
  }
  return m_pDoc ? m_pDoc->GetDefaultFontFaceName(charset) : nullptr;
}

long CXEKEPubHelper::GetImageBounds(IEosStream* stream, unsigned& width, unsigned& height) {
  unsigned w = 0, h = 0;
  if (!CCPKSkiaOutputImage::ParseImageBounds(stream, w, h)) return DKR_FAILED;
  width = w;
  height = h;
  return DKR_OK;
}

XEK_START_HOOK XEKEPubHelperStartHook() {
  XEK_START_HOOK hook;
  hook.start = StartEPub;
  hook.stop = StopEPub;
  return hook;
}

long XEK_CreateEPubHelperFromDoc(IXEKDoc* doc, CXEKEPubHelper*& helper) {
  if (!g_bEPubStarted) return XEKR_EPUB_NOTSTARTED;
  auto* document = dynamic_cast<CXPLDocument*>(doc);
  if (!document) return DKR_INVALIDARG;
  auto* made = new (std::nothrow) CXEKEPubHelper(document);
  if (!made) return DKR_OUTOFMEMORY;
  helper = made;
  return DKR_OK;
}

long XEK_DestroyEPubHelper(CXEKEPubHelper* helper) {
  if (!helper) return DKR_INVALIDARG;
  delete helper;
  return DKR_OK;
}
