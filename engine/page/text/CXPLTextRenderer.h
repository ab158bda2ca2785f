// Glyph renderers: a text run's layout hands each glyph's origin to DrawChar; the bitmap
// renderer asks the font engine for a coverage bitmap and has the device blend it, the path
// renderer asks for the outline and fills it (large glyphs, stroked text, devices that print)
// or gathers every outline into a caller's path.
//
// Threads: used under the font engine's write lock that their caller holds.
#pragma once
#include "engine/base/DKGeometry.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/page/device/XPLPageResult.h"

#include <cmath>

class CXPLParserContext;
class CXPLText;
class ICPKOutputSystem;
class IDKOutputPath;
struct __XPL_GLYPHINFO;

/// Font and style of a drawing pass. The context and rotation are borrowed.
struct CXPLTextRenderConfig {
  CXPLTextRenderConfig() = default;
  /// The unit's context, font (its size in document units), directions, scale and paint.
  explicit CXPLTextRenderConfig(CXPLText* text);

  CXPLParserContext* context = nullptr;
  __DK_FONT font;
  int charDirection = 0;
  const __DK_MATRIX* charRotation = nullptr;
  double hScale = 1.0;
  bool fill = true;
  bool stroke = false;
};

class CXPLTextRenderer {
 public:
  CXPLTextRenderer(CXPLTextRenderConfig* config, const __DK_MATRIX& matrix,
                   ICPKOutputSystem* device)
      : m_pConfig(config), m_matrix(matrix), m_pDevice(device) {}
  virtual ~CXPLTextRenderer() = default;
  CXPLTextRenderer(const CXPLTextRenderer&) = delete;
  CXPLTextRenderer& operator=(const CXPLTextRenderer&) = delete;

  /// 0, a site code when something is missing, or the font engine's code.
  virtual long DrawChar(const __DK_POS& origin, unsigned long code, const __XPL_GLYPHINFO& glyph,
                        bool vertical) = 0;
  virtual void InitInternalData() {}

  /// True when a glyph of size (document units) would cover more than 16384 device pixels².
  static bool PreferOutputAsPath(const __DK_MATRIX& matrix, double size);
  /// Turns the following glyphs (callers switch directions between runs).
  void ChangeCharDir(int direction);
  /// Stretches the following glyphs horizontally; changes below 0.0001 are ignored.
  void ChangeHScale(double scale);

 protected:
  static constexpr double kPathArea = 16384;  // 128 × 128 device pixels
  bool Rotates() const {
    return m_pConfig->charDirection != 0 && m_pConfig->charRotation != nullptr;
  }
  bool Scales() const { return std::abs(m_pConfig->hScale - 1) > 0.0001; }

  CXPLTextRenderConfig* m_pConfig;
  __DK_MATRIX m_matrix;  // unit to device
  int m_nCharDirection = 0;
  __DK_MATRIX m_rotation;  // this renderer's own, for ChangeCharDir
  ICPKOutputSystem* m_pDevice;
};

class CXPLTextBitmapRenderer final : public CXPLTextRenderer {
 public:
  CXPLTextBitmapRenderer(CXPLTextRenderConfig* config, const __DK_MATRIX& matrix,
                         ICPKOutputSystem* device);
  long DrawChar(const __DK_POS& origin, unsigned long code, const __XPL_GLYPHINFO& glyph,
                bool vertical) override;
  void InitInternalData() override;
  const __DK_MATRIX& GlyphMatrix() const { return m_glyphMatrix; }

 private:
  __DK_MATRIX m_glyphMatrix;
};

class CXPLTextPathRenderer final : public CXPLTextRenderer {
 public:
  /// With resetPerGlyph each glyph is output to the device on its own; without, outlines
  /// gather in path (device may be null).
  CXPLTextPathRenderer(CXPLTextRenderConfig* config, const __DK_MATRIX& matrix,
                       ICPKOutputSystem* device, IDKOutputPath* path, bool resetPerGlyph);
  long DrawChar(const __DK_POS& origin, unsigned long code, const __XPL_GLYPHINFO& glyph,
                bool vertical) override;

 private:
  IDKOutputPath* m_pPath;
  bool m_bResetPerGlyph;
};
