// CXPLFontEngine: the document's font engine as the parse context sees it. The font layer
// above registers the maker of its implementation (CXPLParserContext::SetFontEngineMaker);
// without one the context has no font engine to start.
#pragma once
class CXPLParserContext;

class CXPLFontEngine {
 public:
  virtual ~CXPLFontEngine() = default;
  /// DKR_OK, DKR_OUTOFMEMORY, or a site code of its own.
  virtual long InitFreeType() = 0;
  virtual void InitCodeConverter(const wchar_t* resourceFolder) = 0;
  virtual void DoneFreeType() = 0;

  CXPLParserContext* m_pContext = nullptr;  // set by the context right after construction
};

typedef CXPLFontEngine* (*XPLFontEngineMaker)();
