// Drawing of form controls: the shared frame (clip, alpha, background, border, captions), the
// border routine, text laid out by the simple block processor and drawn glyph by glyph, the
// check mark, and each kind's own part. Every value is read through the binding at draw time.
//
// Text lays out through the layout library's font interface over the document's font engine.
// The engine's lock is taken for writing before anything touches the font engine, so nothing
// under it (the font interface's own locking included) holds a read lock it would have to
// upgrade.
#include "engine/interactive/CXPLControls.h"

#include "engine/base/CDKRWLock.h"
#include "engine/base/DKGeometry.h"
#include "engine/base/IEosStream.h"
#include "engine/layout/fontengine/CXPLMPFontEngine.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/signature/XPLSignCrypto.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/device/IDKOutputObjects.h"
#include "engine/page/device/ImageDecoders.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/CXPLTextRenderer.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Paints form controls on an output device. DrawFramed clips to the control, draws background,
// border and caption, then calls the kind's DrawContent and flushes; a radio button is drawn by
// its group through DrawInGroup instead. Boxes stay in the control's own coordinates and pass
// through the matrix on their way to the device. DrawText first lays a text out, then places its
// glyphs, while MeasureText runs the same layout only to learn the height. Pen and brush belong to
// the device and keep their last settings, so each routine sets its colours before it paints.
__DK_RGBQUAD Quad(uint32_t argb) {
  __DK_RGBQUAD q;
  q.alpha = static_cast<uint8_t>(argb >> 24);
  q.red = static_cast<uint8_t>(argb >> 16);
  q.green = static_cast<uint8_t>(argb >> 8);
  q.blue = static_cast<uint8_t>(argb);
  return q;
}

/// Each of red, green and blue halfway to 255, alpha kept.
__DK_RGBQUAD Lighten(__DK_RGBQUAD q) {
  // The sum is computed as int, so it can't wrap: 200 gives 455 / 2 = 227, 0 gives 127 and 255
  // stays 255.
  q.red = static_cast<uint8_t>((q.red + 255) / 2);
  q.green = static_cast<uint8_t>((q.green + 255) / 2);
  q.blue = static_cast<uint8_t>((q.blue + 255) / 2);
  return q;
}

// A background without a colour value of its own gets the default colour.
__DK_RGBQUAD BackgroundQuad(const __XPL_FORMBACKGROUND& background) {
  return background.m_color.m_pValue ? background.m_color.m_pValue->quad
                                     : Quad(CXPLControl::s_clrDefBackground);
}

__DK_POS Mapped(const __DK_MATRIX& m, double x, double y) {
  __DK_POS p{x, y};
  TransformPos(m, p);
  return p;
}

void SetPen(ICPKOutputSystem* device, double width, __DK_RGBQUAD color) {
  if (IDKOutputPen* pen = device->GetCurPen()) {
    pen->SetPenWidth(width);
    pen->SetPenColor(color);
  }
}

void SetBrush(ICPKOutputSystem* device, __DK_RGBQUAD color) {
  if (IDKOutputBrush* brush = device->GetCurBrush()) brush->SetBrushColor(color);
}

/// The layout library's alignment for a form's horizontal alignment.
MP_ALIGN_TYPE AlignOf(int hAlign) {
  switch (hAlign) {
    case DK_FORM_HALIGN_MIDDLE: return MP_ALIGN_CENTER;
    case DK_FORM_HALIGN_RIGHT: return MP_ALIGN_RIGHT;
    case DK_FORM_HALIGN_JUSTIFY: return MP_ALIGN_JUSTIFY;
    default: return MP_ALIGN_LEFT;
  }
}

/// A layout font engine over the document's, released with the scope.
class LayoutFont {
 public:
  // A null engine or a failed allocation leaves the holder empty, so callers must test Get before
  // they lay out text.
  explicit LayoutFont(CXPLFontEngineImpl* engine) {
    if (engine) m_pEngine.reset(new (std::nothrow) CXPLMPFontEngine(engine));
  }
  IMPFontEngine* Get() const { return m_pEngine.get(); }
  const __DK_FONT* Font() const { return m_pEngine ? &m_pEngine->GetDKFont() : nullptr; }

 private:
  std::unique_ptr<CXPLMPFontEngine> m_pEngine;
};

// The processor comes from the library's create function and has to go back through its destroy
// function, not through delete.
struct ProcessorDeleter {
  void operator()(ISimpleBlockProcessor* p) const { DestroySimpleBlockProcessor(p); }
};
using ProcessorPtr = std::unique_ptr<ISimpleBlockProcessor, ProcessorDeleter>;

/// What a control's text is set in: the style's, or black 10-point left and middle.
struct TextSettings {
  int hAlign = DK_FORM_HALIGN_LEFT;
  int vAlign = DK_FORM_VALIGN_MIDDLE;
  double points = CXPLControl::s_fDefFontSize;
  __DK_RGBQUAD color = Quad(CXPLControl::s_clrDefTextColor);
  const wchar_t* face = nullptr;

  // A style replaces all the defaults at once, except that an empty font name still leads to the
  // default face.
  TextSettings(const __XPL_FORMTEXTSTYLE* style, CXPLFontEngineImpl* engine) {
    if (style) {
      hAlign = style->m_nHAlign;
      vAlign = style->m_nVAlign;
      points = style->m_fSize;
      color = style->m_color.quad;
      // This borrows the style's buffer, so the settings must not outlive the style.
      if (!style->m_strFont.IsEmpty()) face = style->m_strFont.GetBuffer();
    }
    if (!face) {
      // The document engine's face for GB text, which SetDefaultFont may have changed.
      const wchar_t* own = engine ? engine->DefaultFaceName(1) : nullptr;
      face = own && *own ? own : CXPLFontEngineImpl::GetDefaultFontFaceName(DK_CHARSET_GB);
    }
  }
};

}  // namespace

// Fills first and strokes afterwards, so the border lies over the edge of the background. Either
// part may be null. A raised or sunken look adds a second, inner outline in two tones; other looks
// end after the plain stroke.
void CXPLControl::InternalDrawBkAndBorder(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                                          const __DK_BOX& box,
                                          const __XPL_FORMBACKGROUND* background,
                                          const CXPLFormBorder* border) {
  if (!device || (!background && !border)) return;
  std::unique_ptr<IDKOutputPath> path(device->CreatePath(nullptr));
  if (!path) return;
  TransformBox2Path(matrix, box, path.get());
  if (background) {
    SetBrush(device, BackgroundQuad(*background));
    device->FillPath(path.get());
  }
  if (!border) return;
  const double w = std::max(0.0, border->m_dWidth);
  // The path already holds transformed points, so the pen width has to be scaled separately: a
  // width of 0.5 at scale 4 becomes 2.
  SetPen(device, w * GetAbsMatrixScaleX(matrix), border->m_color.quad);
  device->StrokePath(path.get());
  const int look = border->m_nAppearance;
  if (look != DK_FORMBORDER_RAISED && look != DK_FORMBORDER_SUNKEN) return;
  // Inner corners one line width inside the outline, in the box's own coordinates.
  const __DK_POS tl = Mapped(matrix, box.x0 + w, box.y0 + w);
  // Each corner is mapped separately, so the inner outline follows a rotated box. A box from 0,0
  // to 100,20 with w = 1 has inner corners 1,1, 99,1, 99,19 and 1,19.
  const __DK_POS tr = Mapped(matrix, box.x1 - w, box.y0 + w);
  const __DK_POS br = Mapped(matrix, box.x1 - w, box.y1 - w);
  const __DK_POS bl = Mapped(matrix, box.x0 + w, box.y1 - w);
  const __DK_RGBQUAD white = Quad(s_clrDefBorderHL), light = Lighten(border->m_color.quad);
  IDKOutputPen* pen = device->GetCurPen();
  if (!pen) return;
  // The inner outline is stroked as two halves because a pen has one colour at a time: left and
  // top here, right and bottom below.
  path->Reset();
  path->AddLine(bl.x, bl.y, tl.x, tl.y);
  path->AddLine(tl.x, tl.y, tr.x, tr.y);
  // Raised puts white on the left and top and the lightened border colour on the other half;
  // sunken swaps the two.
  pen->SetPenColor(look == DK_FORMBORDER_RAISED ? white : light);
  device->StrokePath(path.get());
  path->Reset();
  path->AddLine(tr.x, tr.y, br.x, br.y);
  path->AddLine(br.x, br.y, bl.x, bl.y);
  pen->SetPenColor(look == DK_FORMBORDER_RAISED ? light : white);
  device->StrokePath(path.get());
}

// The clipper is created first and so is released last, which keeps the clip in force until the
// helper has flushed. All drawing in between has to use the helper's matrix, not the argument.
void CXPLControl::DrawFramed(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  CAutoClipper clipper(device, matrix, m_dWidth, m_dHeight);
  CContentDrawHelper helper(device, matrix, m_dWidth, m_dHeight, GetAlpha());
  const __DK_MATRIX& m = helper.GetMatrix();
  DrawCommonParts(device, m);
  // DrawContent of the image field uses the device without a test of its own, so this check has to
  // stay in front of the call.
  if (!m_bInvisible && device) DrawContent(device, m);
  helper.Flush();
}

// Shared by DrawFramed and CXPLRadio::DrawInGroup. The box starts at 0,0 because the matrix
// already carries the control's position. The caption comes last so that the background can't
// cover it.
void CXPLControl::DrawCommonParts(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  if (!m_bInvisible && device && (m_pBackground || m_pBorder))
    InternalDrawBkAndBorder(device, matrix, __DK_BOX{0, 0, m_dWidth, m_dHeight},
                            m_pBackground.get(), m_pBorder.get());
  DrawCaption(device, matrix);
}

void CXPLControl::DrawCaption(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  if (m_bInvisible || !device || m_caption.m_pTextObjs.empty()) return;
  CXPLGRefAutoClipper keeper(device, matrix);
  for (const std::unique_ptr<CXPLGraphicRef>& ref : m_caption.m_pTextObjs)
    if (ref) ref->Draw(device, matrix, keeper, nullptr);
}

// Without a parser context there is nothing to convert with, and the points are returned
// unchanged.
double CXPLControl::FontSizeInDocUnits(double points) const {
  CXPLParserContext* context = GetParserContext();
  return context ? context->FontSize2DocUnit(points) : points;
}

// Falls back to the same default size as TextSettings, so rows and heights computed from it match
// the text that DrawText sets.
double CXPLControl::TextSizeInDocUnits(const __XPL_FORMTEXTSTYLE* style) const {
  return FontSizeInDocUnits(style ? style->m_fSize : s_fDefFontSize);
}

// Works in two passes over one layout: the first reads the lines to find the text's height and how
// many characters to draw, the second draws them. Any failure on the way leaves the text undrawn
// without an error, since the method returns nothing.
void CXPLControl::DrawText(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                          const __DK_BOX& box, const CUnicodeString& text,
                          const __XPL_FORMTEXTSTYLE* style, bool multipleLine, double lineGap) {
  if (!device || text.IsEmpty()) return;
  CXPLParserContext* context = GetParserContext();
  CXPLFontEngineImpl* engine = context ? CXPLFontEngineImpl::Of(context) : nullptr;
  if (!engine) return;
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return;
  // The settings may ask the engine for its default face, so they are built only once the lock is
  // held.
  const TextSettings settings(style, engine);
  LayoutFont font(engine);
  if (!font.Get()) return;
  __MP_BOX layoutBox;
  // The layout gets just the size of the box; box.x0 and box.y0 are added again when each glyph is
  // drawn.
  layoutBox.dX1 = box.x1 - box.x0;
  layoutBox.dY1 = box.y1 - box.y0;
  ProcessorPtr processor(CreateSimpleBlockProcessor(layoutBox, 0, 0, font.Get()));
  if (!processor) return;
  if (!processor->LoadFont(MP_CHARSET_WIDE, settings.face, FontSizeInDocUnits(settings.points)))
    return;
  processor->SetAlignType(AlignOf(settings.hAlign));
  processor->SetLineGap(lineGap);
  processor->SetHyphenationLanguage(0);
  const int r = processor->ProcessText(text.GetBuffer(), false);
  auto* layout = static_cast<ISimpleBlockLayoutEnumerator*>(processor->GetLayoutEnumerator());
  // Only a font failure or invalid input stops here. A text too long for the box goes on, and the
  // part that was laid out is drawn.
  if (r == MP_SIMPLE_FONT_FAIL || r == MP_SIMPLE_INVALID || !layout) return;

  layout->BeginEnum();
  double top = 0, bottom = 0;
  // For several lines every character counts; for a single line the number is taken from the first
  // line below, and stays 0 if there is none.
  long count = multipleLine ? layout->GetCharCount() : 0;
  if (layout->MoveToNextLine()) {
    __MP_LINEINFO line;
    layout->GetCurrentLine(line);
    // Ascent and descent are both subtracted, so a descent below the baseline is negative:
    // baseline 10, ascent 8 and descent -2 span 2 to 12.
    top = line.dBaseLine - line.dAscent;
    bottom = line.dBaseLine - line.dDescent;
    if (!multipleLine) {
      // Later lines are ignored, so a single-line control shows just the first line even if the
      // layout wrapped the text.
      count = line.nCharCount;
    } else {
      while (layout->MoveToNextLine()) {
        layout->GetCurrentLine(line);
        top = std::min(top, line.dBaseLine - line.dAscent);
        bottom = std::max(bottom, line.dBaseLine - line.dDescent);
      }
    }
  }
  // Only a text laid out whole is placed by the vertical alignment; the rest starts on top.
  double offset = 0;
  if (r == MP_SIMPLE_DONE) {
    const double h = std::fabs(box.y1 - box.y0), t = std::fabs(bottom - top);
    // A text as tall as the box or taller keeps offset 0. With h = 30 and t = 12, bottom gives 18
    // and middle gives 9.
    if (t < h) {
      if (settings.vAlign == DK_FORM_VALIGN_BOTTOM) offset = h - t;
      if (settings.vAlign == DK_FORM_VALIGN_MIDDLE) offset = (h - t) / 2;
    }
  }

  CXPLTextRenderConfig config;
  config.context = context;
  // Taken after LoadFont, so that the renderer works with the font the layout was made in.
  if (const __DK_FONT* current = font.Font()) config.font = *current;
  // Declared before the renderer, which is given its raw pointer, so that the path is destroyed
  // after it.
  std::unique_ptr<IDKOutputPath> path;
  std::unique_ptr<CXPLTextRenderer> renderer;
  if (device->PreferOutputTextAsPath() ||
      CXPLTextRenderer::PreferOutputAsPath(matrix, config.font.m_dSize)) {
    path.reset(device->CreatePath(nullptr));
    if (!path) return;
    renderer.reset(new CXPLTextPathRenderer(&config, matrix, device, path.get(), true));
  } else {
    renderer.reset(new CXPLTextBitmapRenderer(&config, matrix, device));
  }
  SetBrush(device, settings.color);
  // Reading the lines has moved the enumerator, so it is started again for the characters.
  layout->BeginEnum();
  const __XPL_GLYPHINFO glyph;
  for (long i = 0; i < count && layout->MoveToNextChar(); ++i) {
    __MP_CHARINFO ch;
    layout->GetCurrentChar(ch);
    // The vertical offset is added to every glyph alike, which moves the text as one block and
    // keeps its line spacing.
    renderer->DrawChar(__DK_POS{box.x0 + ch.dX, box.y0 + ch.dY + offset}, ch.chCode, glyph,
                       false);
  }
  layout->EndEnum();
}

// Draws the frame and then the mark. The frame, background included, needs a border; the mark
// depends on the state alone.
void CXPLControl::DrawCheckBox(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                               const __DK_BOX& box, const __XPL_FORMBACKGROUND* background,
                               const CXPLFormBorder* border, int shape, int mark, int state) {
  if (!device) return;
  // A width is needed even without a border, because the mark is stroked with it too.
  const double width = std::max(0.0, border ? border->m_dWidth : double{s_fDefBorderWidth});
  const double sw = width * GetAbsMatrixScaleX(matrix);
  if (border) {
    if (shape != DK_CHECKBOX_SOLIDCIRCLE && shape != DK_CHECKBOX_SUNKENCIRCLE) {
      // A square takes its look from the shape, whatever the border's own appearance.
      CXPLFormBorder look;
      look.m_nAppearance =
          shape == DK_CHECKBOX_SOLIDSQUARE ? DK_FORMBORDER_FLAT : DK_FORMBORDER_SUNKEN;
      look.m_dWidth = border->m_dWidth;
      look.m_color = border->m_color;
      InternalDrawBkAndBorder(device, matrix, box, background, &look);
    } else {
      std::unique_ptr<IDKOutputPath> path(device->CreatePath(nullptr));
      if (!path) return;
      // The circle is fitted into the upright bounding box of the mapped input box, so it stays
      // upright under a rotating matrix.
      __DK_BOX oval = TransformBox2Bounding(matrix, box);
      path->Arch(oval, 0, 360, nullptr);
      if (background) {
        SetBrush(device, BackgroundQuad(*background));
        device->FillPath(path.get());
      }
      SetPen(device, sw, border->m_color.quad);
      device->StrokePath(path.get());
      if (shape == DK_CHECKBOX_SUNKENCIRCLE) {
        // The sunken look adds a lighter arc one line width outside the circle: with sw = 2, an
        // oval from 10 to 30 grows to 8 to 32.
        path->Reset();
        oval.x0 -= sw;
        oval.y0 -= sw;
        oval.x1 += sw;
        oval.y1 += sw;
        path->Arch(oval, 135, 180, nullptr);
        SetPen(device, sw, Lighten(border->m_color.quad));
        device->StrokePath(path.get());
      }
    }
  }
  if (state == XPL_CHECKBOX_OFF) return;
  std::unique_ptr<IDKOutputPath> path(device->CreatePath(nullptr));
  if (!path) return;
  const __DK_RGBQUAD color = Quad(state == XPL_CHECKBOX_ON ? s_clrDefCheck : s_clrDefNeutralCheck);
  // Check and cross are stroked while star and circle are filled, so both pen and brush get the
  // mark's colour.
  SetPen(device, sw, color);
  SetBrush(device, color);
  const __DK_BOX inset{box.x0 + 2 * sw, box.y0 + 2 * sw, box.x1 - 2 * sw, box.y1 - 2 * sw};
  const __DK_BOX b = TransformBox2Bounding(matrix, inset);
  const double l = b.x0, t = b.y0, r = b.x1, btm = b.y1;
  switch (mark) {
    case DK_CHECKMARK_CHECK:
      // Runs from the middle of the left edge to the bottom, a third of the way across, and up to
      // the top right corner. In a 30 by 30 box at 0,0 that is 0,15, then 10,30, then 30,0.
      path->MoveTo(l, (t + btm) / 2);
      path->Line(l + (r - l) / 3, btm);
      path->Line(r, t);
      device->StrokePath(path.get());
      break;
    case DK_CHECKMARK_CROSS:
      path->AddLine(l, t, r, btm);
      // Starts a new part of the path, so the end of the first diagonal isn't joined to the start
      // of the second.
      path->StartSubPath();
      path->AddLine(r, t, l, btm);
      device->StrokePath(path.get());
      break;
    case DK_CHECKMARK_STAR: {
      // Five points joined by crossing lines. In a 16 by 16 box at 0,0, hw is 5 and ym is 6, so
      // the path runs 8,0, then 3,16, 16,6, 0,6 and 13,16, and closes.
      const double cx = (l + r) / 2, hw = (r - l) / 1.6 * 0.5, ym = t + (btm - t) / 1.6 * 0.6;
      path->MoveTo(cx, t);
      path->Line(cx - hw, btm);
      path->Line(r, ym);
      path->Line(l, ym);
      path->Line(cx + hw, btm);
      path->CloseSubPath();
      path->SetFillMode(1);  // non-zero winding fills the star's centre too
      device->FillPath(path.get());
      break;
    }
    case DK_CHECKMARK_CIRCLE:
      path->Arch(b, 0, 360, nullptr);
      device->FillPath(path.get());
      break;
    default:
      break;
  }
}

void CXPLCheckBox::DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  const wchar_t* value = nullptr;
  int state = XPL_CHECKBOX_OFF;
  // A failed read, a null value or a value that matches neither text leaves the box off. The on
  // value is compared first, so it wins if both texts are equal.
  if (GetValue(value) == DKR_OK && value) {
    if (m_strOnValue == value)
      state = XPL_CHECKBOX_ON;
    else if (m_strNeutralValue == value)
      state = XPL_CHECKBOX_NEUTRAL;
  }
  DrawCheckBox(device, matrix, m_inputBox, m_pInputBackground.get(), m_pInputBorder.get(),
               m_nShape, m_nMark, state);
}

void CXPLRadioGroup::DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  if (m_pRadios.empty()) return;
  const wchar_t* value = nullptr;
  // The group's value is read once for all its radios. A failed read selects none, and radios with
  // equal values are all drawn as selected.
  const bool read = GetValue(value) == DKR_OK;
  // A null value is an empty text: it selects radios whose Value is empty.
  for (const std::unique_ptr<CXPLRadio>& radio : m_pRadios)
    if (radio) radio->DrawInGroup(device, matrix, read && radio->m_strValue == value);
}

// Does for a radio what DrawFramed does for other controls, with its own clip and common parts but
// without the alpha helper.
void CXPLRadio::DrawInGroup(ICPKOutputSystem* device, const __DK_MATRIX& groupMatrix,
                            bool selected) {
  // Stored before the early return, so an invisible radio keeps its selection up to date too.
  m_bSelected = selected;
  if (m_bInvisible || !device) return;
  __DK_MATRIX shift, m;
  // The radio's position is applied first and the group's matrix after it: with a position of 5,3,
  // the radio's point 1,1 is the group's point 6,4.
  shift.e = static_cast<float>(m_position.x);
  shift.f = static_cast<float>(m_position.y);
  MatrixMulpy(shift, groupMatrix, m);
  CAutoClipper clipper(device, m, m_dWidth, m_dHeight);
  DrawCommonParts(device, m);
  DrawCheckBox(device, m, m_inputBox, m_pInputBackground.get(), m_pInputBorder.get(), m_nShape,
               m_nMark, selected ? XPL_CHECKBOX_ON : XPL_CHECKBOX_OFF);
}

void CXPLTextField::DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  if (m_pInputBackground && m_pInputBorder)
    InternalDrawBkAndBorder(device, matrix, m_inputBox, m_pInputBackground.get(),
                            m_pInputBorder.get());
  const wchar_t* value = nullptr;
  GetValue(value);
  if (!value || !*value) return;
  const double dw = s_fDefBorderWidth;
  // The margin is the default border width, whatever the real border's width. MeasureText takes
  // off the same margin, so both must change together.
  const __DK_BOX inner{m_inputBox.x0 + dw, m_inputBox.y0 + dw, m_inputBox.x1 - dw,
                       m_inputBox.y1 - dw};
  // Keeps the text inside the control when the input box reaches beyond it.
  const __DK_BOX box = GetBoxIntersect(inner, __DK_BOX{0, 0, m_dWidth, m_dHeight});
  DrawText(device, matrix, box, CUnicodeString(value), m_pTextStyle.get(), m_bMultipleLine,
           m_dLineGap);
}

// Gives the height the field needs for its current value, margins included. A maxHeight of 0 or
// less means no limit. A height of 0 with DKR_OK means that nothing fits or nothing was laid out;
// real failures come back as the return code.
long CXPLTextField::MeasureText(double maxHeight, double& height) {
  const wchar_t* value = nullptr;
  long rc = GetValue(value);
  if (rc) return DKSiteCode(rc, XPLR_TEXTFIELD_VALUE);
  const double dw = s_fDefBorderWidth;
  CXPLParserContext* context = GetParserContext();
  CXPLFontEngineImpl* engine = context ? CXPLFontEngineImpl::Of(context) : nullptr;
  const float size = static_cast<float>(TextSizeInDocUnits(m_pTextStyle.get()));
  // A null value still takes up one line: with size 10 and dw 0.5 the height is 11, and a
  // maxHeight of 10 turns that into 0.
  if (!value) {
    height = size + 2 * dw;
    if (maxHeight > 0 && height > maxHeight) height = 0;
    return DKR_OK;
  }
  if (!engine) return DKR_OUTOFMEMORY;
  CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  const TextSettings settings(m_pTextStyle.get(), engine);
  LayoutFont font(engine);
  if (!font.Get()) return DKR_OUTOFMEMORY;
  __MP_BOX layoutBox;
  layoutBox.dX1 = (m_inputBox.x1 - m_inputBox.x0) - 2 * dw;
  // With no limit the layout box is practically endless, so the text can't run out of height.
  layoutBox.dY1 = DBL_MAX;
  if (maxHeight > 0) {
    layoutBox.dY1 = maxHeight - 2 * dw;
    // The two margins alone use up the allowed height, so no text can be placed.
    if (!(layoutBox.dY1 > 0)) {
      height = 0;
      return DKR_OK;
    }
  }
  ProcessorPtr processor(CreateSimpleBlockProcessor(layoutBox, 0, 0, font.Get()));
  if (!processor) return DKR_OUTOFMEMORY;
  if (processor->LoadFont(MP_CHARSET_WIDE, settings.face, size) != 1) return XPLR_TEXTFIELD_FONT;
  processor->SetAlignType(AlignOf(settings.hAlign));
  processor->SetLineGap(m_dLineGap);
  const int r = processor->ProcessText(value, false);
  if (r == MP_SIMPLE_FONT_FAIL) {
    height = 0;
    return DKR_OK;
  }
  // A full box is accepted as well; the height then covers the lines that did fit.
  if (r != MP_SIMPLE_DONE && r != MP_SIMPLE_FULL) return XPLR_TEXTFIELD_LAYOUT;
  auto* layout = static_cast<ISimpleBlockLayoutEnumerator*>(processor->GetLayoutEnumerator());
  if (!layout) return XPLR_TEXTFIELD_NOENUM;
  layout->BeginEnum();
  if (layout->GetCharCount() <= 0) {
    height = 0;
    layout->EndEnum();
    return DKR_OK;
  }
  // Each step overwrites the last, so after the loop this holds the bottom line. A baseline of 30,
  // a descent of -2 and dw = 0.5 give a height of 33.
  __MP_LINEINFO line;
  while (layout->MoveToNextLine()) layout->GetCurrentLine(line);
  layout->EndEnum();
  height = (line.dBaseLine - line.dDescent) + 2 * dw;
  return DKR_OK;
}

// Expects a bracketed type, a colon and then Base64 text, as in [type]:data, and doesn't look at
// what the type says. The outputs are cleared at once and filled only after every check has
// passed, so a failure leaves them null and 0.
long XPLDecodeImageValue(const wchar_t* value, std::unique_ptr<unsigned char[]>& bytes,
                         size_t& size) {
  bytes.reset();
  size = 0;
  if (!value || value[0] != L'[') return XPLR_IMAGEVALUE_NOTYPE;
  const wchar_t* end = std::wcsstr(value + 1, L"]:");
  // An end mark with nothing after it is refused like a missing one.
  if (!end || !end[2]) return XPLR_IMAGEVALUE_NOTYPE;
  const wchar_t* data = end + 2;
  const size_t length = std::wcslen(data);
  // Four characters give at most three bytes: both limits hold before the decoder allocates.
  if (length > CXPLImageField::kMaxEncodedChars ||
      length / 4 * 3 > CXPLImageField::kMaxDecodedBytes)
    return XPLR_IMAGEVALUE_TOOLONG;
  std::string encoded;  // one byte a character: Base64 is ASCII, anything else fails it
  encoded.reserve(length);
  for (size_t i = 0; i < length; ++i)
    encoded.push_back(data[i] < 0x80 ? static_cast<char>(data[i]) : '?');
  unsigned char* raw = nullptr;
  int decoded = 0;
  if (CXSLStdInfoCoder::DecodeBase64(reinterpret_cast<const unsigned char*>(encoded.data()),
                                     static_cast<int>(encoded.size()), raw, decoded) != DKR_OK ||
      !raw || decoded <= 0) {
    // The decoder may have allocated before it failed, and nothing owns the buffer yet; deleting
    // null does nothing.
    delete[] raw;
    return XPLR_IMAGEVALUE_BASE64;
  }
  std::unique_ptr<unsigned char[]> owned(raw);
  // Used only to check the picture's width and height. The caller receives the image bytes still
  // in their own format, not this bitmap.
  DecodedBitmap bounds;
  if (!DecodeImageBytes(owned.get(), static_cast<size_t>(decoded), true, bounds) ||
      !ImageSizeAllowed(bounds.width, bounds.height))
    return XPLR_IMAGEVALUE_IMAGE;
  bytes = std::move(owned);
  size = static_cast<size_t>(decoded);
  return DKR_OK;
}

void CXPLImageField::DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  const wchar_t* value = nullptr;
  if (GetValue(value) != DKR_OK) return;
  std::unique_ptr<unsigned char[]> owned;
  size_t size = 0;
  if (XPLDecodeImageValue(value, owned, size) != DKR_OK) return;
  DK_MEMSTREAM_PARAM param;
  // The stream gets a pointer to this buffer. The buffer's owner is declared before the stream, so
  // the bytes outlive it.
  param.buffer = owned.get();
  param.capacity = param.length = static_cast<long long>(size);
  IEosStream* raw = nullptr;
  if (IEosStream::CreateEosStream(raw, DK_STREAM_MEMORY, &param, DK_OPENMODE_READ) != DKR_OK ||
      !raw)
    return;
  std::unique_ptr<IEosStream> stream(raw);
  if (IDKOutputImage* image = device->CreateImage(stream.get())) {
    device->OutputImage(image, m_inputBox, 1.0f, &matrix);
    // The image goes back to the device that made it, while the stream it was created from still
    // exists.
    device->DestroyImage(image);
  }
}

namespace {

/// The input field's background and border, drawn only together.
void DrawInputField(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                    const XPLInputField& field) {
  if (field.m_pInputBackground && field.m_pInputBorder)
    CXPLControl::InternalDrawBkAndBorder(device, matrix, field.m_inputBox,
                                         field.m_pInputBackground.get(),
                                         field.m_pInputBorder.get());
}

}  // namespace

// Paints the field, then the chosen item's text, then the button, so the button covers a text that
// runs under it. The button is drawn even if no item is chosen.
void CXPLDropdownList::DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  DrawInputField(device, matrix, *this);
  const __DK_BOX& ui = m_inputBox;
  const double dw = s_fDefBorderWidth;
  const wchar_t* value = nullptr;
  if (GetValue(value) == DKR_OK && m_pItems) {
    const __XPL_CTRL_LISTITEM* chosen = nullptr;
    // The loop doesn't stop at a match, so the last of several items with the same value is shown.
    for (const std::unique_ptr<__XPL_CTRL_LISTITEM>& item : m_pItems->m_pItems)
      if (item && item->m_strValue == value) chosen = item.get();
    if (chosen && !chosen->m_strText.IsEmpty()) {
      const double s = TextSizeInDocUnits(m_pTextStyle.get());
      // The text box is exactly one text size high and centred in the field: a field from 0 to 20
      // with s = 10 gives 5 to 15.
      const double top = (ui.y0 + ui.y1 - s) / 2;
      DrawText(device, matrix, __DK_BOX{ui.x0 + dw, top, ui.x1 - dw, top + s}, chosen->m_strText,
               m_pTextStyle.get(), false, 1.0);
    }
  }
  std::unique_ptr<IDKOutputPath> path(device->CreatePath(nullptr));
  if (!path) return;
  // The button is a square with side k, set in by d at the top, right and bottom. In a field 20
  // high with dw = 0.5, d is 1 and k is 18.
  const double d = 2 * dw, k = (ui.y1 - ui.y0) - 2 * d;
  const __DK_BOX button{ui.x1 - d - k, ui.y0 + d, ui.x1 - d, ui.y1 - d};
  TransformBox2Path(matrix, button, path.get());
  SetPen(device, dw * GetAbsMatrixScaleX(matrix), Quad(s_clrDefBorder));
  SetBrush(device, Quad(s_clrDefButton));
  device->FillPath(path.get());
  device->StrokePath(path.get());
  path->Reset();
  // A triangle pointing down, built in the control's coordinates and mapped as a whole afterwards.
  // With k = 18 its points lie at 6,9, 9,12 and 12,9 from the button's corner.
  path->MoveTo(button.x0 + k / 3, button.y0 + k / 2);
  path->Line(button.x0 + k / 2, button.y1 - k / 3);
  path->Line(button.x1 - k / 3, button.y0 + k / 2);
  path->Transform(matrix);
  SetBrush(device, Quad(s_clrDefBorder));
  device->FillPath(path.get());
}

void CXPLListBox::DrawContent(ICPKOutputSystem* device, const __DK_MATRIX& matrix) {
  DrawInputField(device, matrix, *this);
  if (!m_pItems) return;
  double h = m_pItems->m_dItemHeight;
  // Written as a negated test so that a height that is not a number takes the fallback too, along
  // with zero and negative ones.
  if (!(h > 0)) {
    h = TextSizeInDocUnits(m_pTextStyle.get());
    // Records the fallback height only; a list with a height of its own leaves this member
    // untouched.
    m_dDrawnItemHeight = h;
  }
  const double dw = s_fDefBorderWidth;
  __DK_BOX row{m_inputBox.x0 + dw, m_inputBox.y0 + dw, m_inputBox.x1 - dw,
               m_inputBox.y0 + dw + h};
  for (const std::unique_ptr<__XPL_CTRL_LISTITEM>& item : m_pItems->m_pItems) {
    if (item) DrawText(device, matrix, row, item->m_strText, m_pTextStyle.get(), false, 1.0);
    // The row moves on for a null item as well, which leaves an empty row and keeps later items at
    // the place their index gives them.
    row.y0 += h;
    row.y1 += h;
  }
}
