/*
 * Draws plain text on a caller's surface with a font engine it sets up itself. Construction builds
 * a chain of parser context, document font engine, layout font engine and block processor;
 * BeginPaint adds an output device, a render configuration and a glyph renderer, and EndPaint
 * takes these down again. Clipping and colour go straight to the device, while characters pass
 * through DrawLocked. A non-null device marks painting as open, so once BeginPaint has failed past
 * device creation, EndPaint has to run before the next BeginPaint.
 */
#include "engine/layout/textrender/CXEKTextRenderer.h"

#include <algorithm>
#include <new>

#include "engine/base/CDKRWLock.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/layout/fontengine/CXPLMPFontEngine.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/device/IDKOutputObjects.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/CXPLTextRenderer.h"
#include "engine/xml/parse/CXPLParserContext.h"

namespace {
// Bounds the value before narrowing: -5 gives 0 and 300 gives 255, where a bare cast would wrap
// 300 to 44.
uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }
}  // namespace

CXEKTextRenderer::CXEKTextRenderer() {
  // A step that fails returns with the later members still null. The constructor reports nothing
  // itself; a null font engine is what makes BeginPaint answer XEKR_TEXTRENDER_NOFONT.
  m_pContext = new (std::nothrow) CXPLParserContext(XEKResourceFolder());
  if (!m_pContext) return;
  if (m_pContext->InitFontEngine() != 0) return;
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(m_pContext);
  if (!engine) return;
  m_pFontEngine = new (std::nothrow) CXPLMPFontEngine(engine);
  if (!m_pFontEngine) return;
  m_pProcessor = CreateSimpleBlockProcessor(__MP_BOX(), 0, 0, m_pFontEngine);
  if (!m_pProcessor) {
    // Without a processor there is nothing to paint: every paint fails from
    // here on.
    delete m_pFontEngine;
    m_pFontEngine = nullptr;
    // The layout font engine borrows an engine obtained through this context, so it goes first.
    // With the context null as well, GetDefaultFontFaceName answers null and
    // SetDefaultFontFaceName DKR_FAILED.
    delete m_pContext;
    m_pContext = nullptr;
  }
}

CXEKTextRenderer::~CXEKTextRenderer() {
  // Users go before what they use: the render configuration points at the context, the processor
  // at the layout font engine, and that one at the context's engine.
  EndPaint();
  DestroySimpleBlockProcessor(m_pProcessor);
  delete m_pFontEngine;
  if (m_bOwnsContext) delete m_pContext;
}

ISimpleBlockProcessor* CXEKTextRenderer::GetSimpleBlockProcessor() { return m_pProcessor; }
CXPLMPFontEngine* CXEKTextRenderer::GetFontEngine() { return m_pFontEngine; }

long CXEKTextRenderer::BeginPaint(DK_OUTPUTDEV_TYPE type, void* handle, const __DK_MATRIX& matrix,
                                  uint32_t smoothFlags) {
  if (m_pDevice) return XEKR_TEXTRENDER_PAINTING;
  if (!m_pFontEngine) return XEKR_TEXTRENDER_NOFONT;
  if (!handle) return DKR_INVALIDARG;
  ICPKOutputSystem* device = nullptr;
  long rc = ICPKOutputSystem::CreateDefaultOutputSystem(type, handle, device);
  // Success without a device counts as out of memory. A plain DKR_FAILED becomes
  // XEKR_TEXTRENDER_DEVICE, and other codes pass through unchanged.
  if (rc != DKR_OK || !device)
    return rc == DKR_FAILED ? XEKR_TEXTRENDER_DEVICE : (rc ? rc : DKR_OUTOFMEMORY);
  m_pDevice = device;  // kept until EndPaint even when a later step fails
  // BeginPage answers 1 for success, unlike the zero-for-success codes around it.
  if (m_pDevice->BeginPage(type, handle, false, nullptr, nullptr) != 1) return XEKR_TEXTRENDER_PAGE;
  m_pDevice->SetSmoothFlag(smoothFlags);

  m_pConfig = new (std::nothrow) CXPLTextRenderConfig();
  if (!m_pConfig) return DKR_OUTOFMEMORY;
  m_pConfig->fill = true;
  m_pConfig->stroke = false;
  m_pConfig->context = m_pContext;
  // Taken once per painting: a size set on the font engine after this does not reach the
  // configuration.
  m_pConfig->font = m_pFontEngine->GetDKFont();

  // Bitmap glyphs need both answers to be no: the device does not prefer paths, and neither do the
  // matrix and font size. The choice holds until EndPaint.
  if (!m_pDevice->PreferOutputTextAsPath() &&
      !CXPLTextRenderer::PreferOutputAsPath(matrix, m_pConfig->font.m_dSize)) {
    m_pRenderer = new (std::nothrow) CXPLTextBitmapRenderer(m_pConfig, matrix, m_pDevice);
  } else {
    m_pPath = m_pDevice->CreatePath(nullptr);
    if (!m_pPath) return DKR_OUTOFMEMORY;
    m_pRenderer =
        new (std::nothrow) CXPLTextPathRenderer(m_pConfig, matrix, m_pDevice, m_pPath, true);
  }
  return m_pRenderer ? DKR_OK : DKR_OUTOFMEMORY;
}

long CXEKTextRenderer::EndPaint() {
  // The renderer was given the configuration, the device and perhaps the path, so it goes before
  // them. Deleting null does nothing, which lets EndPaint run with no painting open or after a
  // BeginPaint that stopped halfway.
  delete m_pRenderer;
  m_pRenderer = nullptr;
  delete m_pConfig;
  m_pConfig = nullptr;
  if (m_pDevice) {
    m_pDevice->EndPage();
    delete m_pDevice;
    m_pDevice = nullptr;
  }
  delete m_pPath;
  m_pPath = nullptr;
  return 0;
}

long CXEKTextRenderer::SetClipRect(const __DK_BOX& box) {
  if (!m_pDevice) return DKR_FAILED;
  m_pDevice->ClipRect(box, 0);
  return 0;
}

long CXEKTextRenderer::SetTextStyle(const __XEK_TEXTRENDERSTYLE& style) {
  if (!m_pDevice) return DKR_FAILED;
  // The colour goes into the device's current brush, not the configuration, so it can change
  // between characters without a new BeginPaint.
  IDKOutputBrush* brush = m_pDevice->GetCurBrush();
  if (!brush) return DKR_FAILED;
  __DK_RGBQUAD c;
  c.blue = Clamp(style.blue);
  c.green = Clamp(style.green);
  c.red = Clamp(style.red);
  c.alpha = Clamp(style.alpha);
  brush->SetBrushColor(c);
  return 0;
}

// Callers have checked the device and the renderer, and both arrays must hold n entries. One write
// lock spans the whole run, so another user of the lock cannot switch the engine's face between
// two glyphs.
long CXEKTextRenderer::DrawLocked(const wchar_t* text, const __DK_POS* positions, long n) {
  CDKRWLock lock(m_pFontEngine->GetEngine()->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_FAILED;
  long rc = 0;
  const __XPL_GLYPHINFO glyph;  // index 0: the character's own glyph
  for (long i = 0; i < n; ++i)
    rc = m_pRenderer->DrawChar(positions[i], static_cast<unsigned long>(text[i]), glyph, false);
  return rc;
}

long CXEKTextRenderer::DrawCharacter(wchar_t ch, const __DK_POS& pos) {
  if (!m_pDevice || !m_pRenderer) return DKR_FAILED;
  // The length is passed explicitly, so the single character needs no terminating zero after it.
  return DrawLocked(&ch, &pos, 1);
}

long CXEKTextRenderer::DrawCharacters(const wchar_t* text, const __DK_POS* positions, long count) {
  if (!m_pDevice || !m_pRenderer) return DKR_FAILED;
  if (!text || !positions) return DKR_INVALIDARG;
  // For the text "abc", a count of 2 gives 2, while 10 or -1 gives 3. The positions array needs an
  // entry for each character counted here.
  long n = 0;
  while (text[n] && (count < 0 || n < count)) ++n;
  DrawLocked(text, positions, n);
  return 0;
}

const wchar_t* CXEKTextRenderer::GetDefaultFontFaceName(DK_CHARSET_TYPE charset) {
  CXPLFontEngineImpl* engine = m_pContext ? CXPLFontEngineImpl::Of(m_pContext) : nullptr;
  if (!engine) return nullptr;
  // The three charsets with a default face of the engine's own answer what it uses now,
  // which SetDefaultFontFaceName may have changed.
  const int record = charset == DK_CHARSET_ANSI   ? 0
                     : charset == DK_CHARSET_GB   ? 1
                     : charset == DK_CHARSET_BIG5 ? 2
                                                  : -1;
  // Other charsets have record -1 and skip the engine's own names; a null or empty own name also
  // falls through to the static lookup by charset.
  const wchar_t* own = record >= 0 ? engine->DefaultFaceName(record) : nullptr;
  return own && *own ? own : CXPLFontEngineImpl::GetDefaultFontFaceName(charset);
}

long CXEKTextRenderer::SetDefaultFontFaceName(const wchar_t* name, DK_CHARSET_TYPE charset) {
  CXPLFontEngineImpl* engine = m_pContext ? CXPLFontEngineImpl::Of(m_pContext) : nullptr;
  if (!engine) return DKR_FAILED;
  // The default face is state of the engine that drawing and measuring also use under this lock,
  // so it is changed under the lock too.
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_FAILED;
  engine->SetDefaultFont(name, charset);
  return 0;
}

long XEK_CreateTextRenderer(CXEKTextRenderer*& out) {
  out = nullptr;
  if (!XEKResourceFolder()) return XEKR_NOT_STARTED;
  // DKR_OK means the object exists, not that it can draw: the constructor may have stopped early,
  // which shows as a null GetFontEngine.
  out = new (std::nothrow) CXEKTextRenderer();
  return out ? DKR_OK : DKR_OUTOFMEMORY;
}

long XEK_DestroyTextRenderer(CXEKTextRenderer* renderer) {
  if (!renderer) return DKR_INVALIDARG;
  delete renderer;
  return 0;
}
