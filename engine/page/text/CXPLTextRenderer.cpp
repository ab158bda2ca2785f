// Glyph matrices: a glyph point is stretched by the horizontal scale, turned by the character
// direction, then mapped to the device (the bitmap renderer leaves the move to the origin to
// the device's blend; the path renderer puts it in the matrix).
#include "engine/page/text/CXPLTextRenderer.h"

#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/device/IDKOutputObjects.h"
#include "engine/page/text/CXPLText.h"
#include "engine/xml/parse/CXPLParserContext.h"

namespace {

/// Hands a font engine outline to a device path.
class PathSink final : public IXPLGlyphPathSink {
 public:
  // The path is borrowed and must outlive the sink, which DrawChar creates on the stack for a
  // single outline.
  explicit PathSink(IDKOutputPath* path) : m_pPath(path) {}
  void MoveTo(double x, double y) override { m_pPath->MoveTo(x, y); }
  void Line(double x, double y) override { m_pPath->Line(x, y); }
  void QuadraticBezier(const __DK_POS& control, const __DK_POS& end) override {
    m_pPath->QuadraticBezier(control, end);
  }
  void Bezier(const __DK_POS& c1, const __DK_POS& c2, const __DK_POS& end) override {
    m_pPath->Bezier(c1, c2, end);
  }
  void CloseSubPath() override { m_pPath->CloseSubPath(); }

 private:
  IDKOutputPath* m_pPath;
};

__DK_MATRIX Scale(double sx) {
  __DK_MATRIX m;
  m.a = static_cast<float>(sx);
  return m;
}

// Without a config or context there is no engine, which both DrawChar methods report with their
// own missing code.
CXPLFontEngineImpl* EngineOf(const CXPLTextRenderConfig* config) {
  return config && config->context ? CXPLFontEngineImpl::Of(config->context) : nullptr;
}

}  // namespace

// The size is converted to document units just as the layout does, so drawn glyphs match the
// measured advances. With a null text the config keeps its defaults.
CXPLTextRenderConfig::CXPLTextRenderConfig(CXPLText* text) {
  if (!text) return;
  context = text->GetParserContext();
  font = text->GetDKFont();
  font.m_dSize = context ? context->FontSize2DocUnit(text->GetFontSize()) : text->GetFontSize();
  charDirection = text->GetCharDir();
  charRotation = text->GetCharRotation();
  hScale = text->GetHScale();
  fill = text->GetFill();
  stroke = text->GetStroke();
}

// Maps a square of the font size and compares the area of its bounding box, so rotation counts
// too: size 10 at scale 3 covers 900, and about 1800 when turned by 45 degrees.
bool CXPLTextRenderer::PreferOutputAsPath(const __DK_MATRIX& matrix, double size) {
  __DK_BOX box;
  box.x1 = size;
  box.y1 = size;
  const __DK_BOX mapped = TransformBox2Bounding(matrix, box);
  return (mapped.x1 - mapped.x0) * (mapped.y1 - mapped.y0) > kPathArea;
}

void CXPLTextRenderer::ChangeCharDir(int direction) {
  if (!m_pConfig) return;
  // Comparing the direction alone isn't enough: until the config points at this renderer's own
  // matrix, it still uses the one it was built with. After the change the config refers into this
  // renderer.
  if (m_pConfig->charRotation == &m_rotation && direction == m_nCharDirection) return;
  m_pConfig->charDirection = direction;
  m_nCharDirection = direction;
  CharDir2RotateMatrix(direction, m_rotation);
  m_pConfig->charRotation = &m_rotation;
  InitInternalData();
}

void CXPLTextRenderer::ChangeHScale(double scale) {
  if (!m_pConfig || std::abs(scale - m_pConfig->hScale) <= 0.0001) return;
  m_pConfig->hScale = scale;
  InitInternalData();
}

CXPLTextBitmapRenderer::CXPLTextBitmapRenderer(CXPLTextRenderConfig* config,
                                               const __DK_MATRIX& matrix,
                                               ICPKOutputSystem* device)
    : CXPLTextRenderer(config, matrix, device) {
  // Done here because a base constructor can't reach a derived class's override.
  if (m_pConfig) InitInternalData();
}

void CXPLTextBitmapRenderer::InitInternalData() {
  // Starts again from m_matrix, so repeated changes of direction or scale don't pile up. Each
  // factor is put in front of the product, which is why the stretch, applied first to a point, is
  // multiplied last.
  m_glyphMatrix = m_matrix;
  if (!m_pConfig) return;
  if (Rotates()) MatrixMulpy(*m_pConfig->charRotation, m_glyphMatrix, m_glyphMatrix);
  if (Scales()) MatrixMulpy(Scale(m_pConfig->hScale), m_glyphMatrix, m_glyphMatrix);
}

long CXPLTextBitmapRenderer::DrawChar(const __DK_POS& origin, unsigned long code,
                                      const __XPL_GLYPHINFO& glyph, bool vertical) {
  CXPLFontEngineImpl* engine = EngineOf(m_pConfig);
  if (!engine || !m_pDevice) return XPLR_RENDER_BITMAP_MISSING;
  const bool smooth = m_pDevice->IsSmoothText();
  const DK_LCDMODE_TYPE lcd = m_pDevice->GetLCDMode();
  __DK_BITMAPGRAY8 bitmap;
  int left = 0, top = 0;
  long rc = glyph.index != 0
                ? engine->GetGlyphBitmap(m_pConfig->font, glyph.index, m_glyphMatrix, smooth,
                                         vertical, lcd, bitmap, left, top)
                : engine->GetCharBitmap(m_pConfig->font, code, m_glyphMatrix, smooth, vertical,
                                        lcd, bitmap, left, top);
  // A glyph without pixels, such as a space, succeeds and outputs nothing.
  if (rc == 0 && bitmap.buffer && bitmap.width > 0 && bitmap.height > 0) {
    __DK_POS at = origin;
    TransformPos(m_matrix, at);
    // The bitmap's top is measured upwards from the origin, hence the minus: an origin at y 200
    // with top 12 starts at row 188.
    m_pDevice->OutputTextImgData(bitmap, at.x + left, at.y - top);
  }
  engine->ReleaseBitmap(bitmap);
  // Just the general failure is turned into a code telling glyph from character lookups; other
  // results pass through unchanged.
  if (rc == DKR_FAILED) rc = glyph.index != 0 ? XPLR_RENDER_BITMAP_GLYPH : XPLR_RENDER_BITMAP_CHAR;
  return rc;
}

CXPLTextPathRenderer::CXPLTextPathRenderer(CXPLTextRenderConfig* config,
                                           const __DK_MATRIX& matrix, ICPKOutputSystem* device,
                                           IDKOutputPath* path, bool resetPerGlyph)
    : CXPLTextRenderer(config, matrix, device), m_pPath(path), m_bResetPerGlyph(resetPerGlyph) {}

long CXPLTextPathRenderer::DrawChar(const __DK_POS& origin, unsigned long code,
                                    const __XPL_GLYPHINFO& glyph, bool vertical) {
  CXPLFontEngineImpl* engine = EngineOf(m_pConfig);
  if (!engine || !m_pPath) return XPLR_RENDER_PATH_MISSING;
  // Without a device, as when CreatePath collects outlines, smooth outlines are requested.
  const bool smooth = m_pDevice ? m_pDevice->IsSmoothText() : true;
  if (m_bResetPerGlyph) m_pPath->Reset();
  __DK_MATRIX matrix;
  if (Scales()) matrix = Scale(m_pConfig->hScale);
  if (Rotates()) MatrixMulpy(matrix, *m_pConfig->charRotation, matrix);
  __DK_MATRIX move;
  // The origin is in document units, so the move must come before m_matrix: x 50 under a scale of
  // 2 lands at 100. As it differs per glyph, this matrix can't be prepared ahead.
  move.e = static_cast<float>(origin.x);
  move.f = static_cast<float>(origin.y);
  MatrixMulpy(matrix, move, matrix);
  MatrixMulpy(matrix, m_matrix, matrix);
  PathSink sink(m_pPath);
  long rc = glyph.index != 0
                ? engine->GetGlyphStrokePath(m_pConfig->font, glyph.index, &sink, matrix, smooth,
                                             vertical)
                : engine->GetCharStrokePath(m_pConfig->font, code, &sink, matrix, smooth, vertical);
  m_pPath->SetFillMode(1);
  // With no device the outline simply stays in the path for the caller.
  if (m_pDevice && rc == 0) m_pDevice->OutputTextPath(m_pPath, m_pConfig->fill, m_pConfig->stroke);
  if (rc == DKR_FAILED) rc = glyph.index != 0 ? XPLR_RENDER_PATH_GLYPH : XPLR_RENDER_PATH_CHAR;
  return rc;
}
