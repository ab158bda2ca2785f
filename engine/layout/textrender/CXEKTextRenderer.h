// CXEKTextRenderer: what a plain-text book needs to lay out and draw itself
// without a page description: a font engine of its own, a simple block
// processor bound to it, and, between BeginPaint and EndPaint, a device on the
// caller's surface with a glyph renderer.
//
// Threads: one thread at a time. Drawing takes the font engine's lock for
// writing; layout through the processor is the caller's business.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/layout/core/MPLayoutResult.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/page/device/DKOutputTypes.h"

class CXPLMPFontEngine;
class CXPLParserContext;
class CXPLTextRenderer;
class ICPKOutputSystem;
class IDKOutputPath;
class ISimpleBlockProcessor;
struct CXPLTextRenderConfig;

/// Colour of the following characters; each component is clamped to 0..255.
struct __XEK_TEXTRENDERSTYLE {
  int alpha = 255, red = 0, green = 0, blue = 0;
};

class CXEKTextRenderer {
 public:
  CXEKTextRenderer();
  virtual ~CXEKTextRenderer();
  CXEKTextRenderer(const CXEKTextRenderer&) = delete;
  CXEKTextRenderer& operator=(const CXEKTextRenderer&) = delete;

  /// Null when construction found no font engine.
  virtual ISimpleBlockProcessor* GetSimpleBlockProcessor();
  /// The font and size chosen here serve both the layout and the drawing.
  virtual CXPLMPFontEngine* GetFontEngine();
  /// The bitmap or outline renderer is chosen here, from the font size current
  /// now.
  virtual long BeginPaint(DK_OUTPUTDEV_TYPE type, void* handle, const __DK_MATRIX& matrix,
                          uint32_t smoothFlags);
  virtual long EndPaint();
  virtual long SetClipRect(const __DK_BOX& box);
  virtual long SetTextStyle(const __XEK_TEXTRENDERSTYLE& style);
  virtual long DrawCharacter(wchar_t ch, const __DK_POS& pos);
  /// Up to the terminating zero, at most count characters when count is 0 or
  /// more.
  virtual long DrawCharacters(const wchar_t* text, const __DK_POS* positions, long count);
  virtual const wchar_t* GetDefaultFontFaceName(DK_CHARSET_TYPE charset);
  virtual long SetDefaultFontFaceName(const wchar_t* name, DK_CHARSET_TYPE charset);

  bool IsPainting() const { return m_pDevice != nullptr; }

 private:
  long DrawLocked(const wchar_t* text, const __DK_POS* positions, long n);

  ISimpleBlockProcessor* m_pProcessor = nullptr;
  ICPKOutputSystem* m_pDevice = nullptr;
  IDKOutputPath* m_pPath = nullptr;
  CXPLTextRenderConfig* m_pConfig = nullptr;
  CXPLTextRenderer* m_pRenderer = nullptr;
  CXPLMPFontEngine* m_pFontEngine = nullptr;
  CXPLParserContext* m_pContext = nullptr;
  bool m_bOwnsContext = true;
};

/// XEKR_NOT_STARTED when the engine is not started, DKR_OUTOFMEMORY, else DKR_OK and a new
/// renderer in out.
long XEK_CreateTextRenderer(CXEKTextRenderer*& out);
/// DKR_INVALIDARG for null, else DKR_OK.
long XEK_DestroyTextRenderer(CXEKTextRenderer* renderer);
