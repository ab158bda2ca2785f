// Drawing one page of a document on an output device: the document's view box and zoom, the
// rotation and offset become one matrix from document units to device pixels; the page's
// application box clipped to the view box clips the device (a rectangle when the page is not
// turned, else a path). The page is held for the drawing only (each drawing counted, so two
// threads may draw one page) and let go after, so drawing never leaves a page held and the
// cache stays bounded.
#include "engine/base/DKGeometry.h"
#include "engine/base/DKResult.h"
#include "engine/base/DKLog.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

/// The page's application box with its fallbacks (its physical box, a template page's box,
/// the document's).
long PageApplicationBox(CXPLDocument* doc, CXPLObject* object, __DK_BOX& box) {
  if (auto* page = dynamic_cast<CXPLPage*>(object)) return page->GetPageBox(1, box);
  return doc->GetPageBox(1, box);
}

/// Ends the drawing's hold on the page, however the drawing ends.
struct PageHold {
  CXPLDocument* doc;
  unsigned n;
  ~PageHold() { doc->EndPageDrawing(n); }
};

}  // namespace

long XPLDrawDocumentPage(CXPLDocument* doc, ICPKOutputSystem* device, __DK_RENDERINFO* info,
                         __DK_PRINTEXT* print, IXEKCoreDependency* dependency) {
  if (!doc || !device || !info) return DKR_INVALIDARG;
  if (!doc->HasPageTable()) return XPLR_DOC_DRAW_NOTABLE;
  const unsigned n = static_cast<unsigned>(info->pageNum);
  CXPLObject* page = info->pageNum > 0 ? doc->GetPageForDrawing(n) : nullptr;
  if (!page) return XPLR_DOC_DRAW_NOPAGE;
  PageHold hold{doc, n};
  CXPLPage::BindToDocument(doc, n, page);
  auto* parsed = dynamic_cast<CXPLPage*>(page);
  __DK_BOX pageBox;
  long rc = PageApplicationBox(doc, page, pageBox);
  if (rc != 0) return DKSiteCode(rc, XPLR_DOC_DRAW_PAGEBOX);
  const __DK_BOX& view = info->renderBox;
  if (pageBox.x0 > view.x1 || pageBox.x1 < view.x0 || pageBox.y0 > view.y1 ||
      pageBox.y1 < view.y0)
    return 0;
  __DK_RENDERINFOSTATUS status;
  status.zoomX = info->zoomX;
  status.zoomY = info->zoomY;
  status.rotation = info->rotation;
  if (device->BeginPage(info->deviceType, info->deviceTarget, print != nullptr, print, &status) !=
      1)
    return XPLR_DOC_DRAW_BEGIN;
  device->SetSmoothFlag(info->smoothFlag);
  device->SetTextGamma(info->textGamma);

  __DK_MATRIX a, b, d, ab, m;
  CalcMatrix(info->zoomX, 0, 0, info->zoomY, -info->zoomX * view.x0, -info->zoomY * view.y0, a);
  CalcMatrix(1, -info->rotation * M_PI / 180, 0, 1, info->offsetX, info->offsetY, b);
  double px = 96, py = 96;
  device->GetPixelPerInch(px, py);
  CXPLParserContext* context = doc->GetParserContext();
  const double unit = context ? context->DocUnit() : CXPLParserContext::kDefaultDocUnit;
  CalcMatrix(px * unit / 25.4, 0, 0, py * unit / 25.4, 0, 0, d);
  MatrixMulpy(a, b, ab);
  MatrixMulpy(ab, d, m);

  void* saved = device->GetCurrentClip();
  const __DK_BOX clipBox = GetBoxIntersect(pageBox, view);
  if (info->rotation > -0.0001 && info->rotation < 0.0001) {
    device->ClipRect(TransformBox2Bounding(m, clipBox), 1);
  } else {
    std::unique_ptr<IDKOutputPath> path(device->CreatePath(nullptr));
    if (!path) {
      if (saved) device->RestoreClip(saved);
      device->EndPage();
      return DKR_OUTOFMEMORY;
    }
    TransformBox2Path(m, clipBox, path.get());
    device->ClipPath(path.get(), 1);
  }
  rc = 0;
  if (parsed) rc = parsed->Render(device, m, info->animInfo, dependency);
  if (saved) device->RestoreClip(saved);
  device->EndPage();
  return rc;
}

namespace xpl_page {
long XPLRenderDocumentPage(CXPLDocument* doc, __DK_RENDERINFO* info, __DK_PRINTEXT* print,
                           IXEKCoreDependency* dependency, bool printing) {
  if (!info) return DKR_INVALIDARG;
  if (info->pageNum <= 0 || static_cast<unsigned>(info->pageNum) > doc->GetPageCount())
    return printing ? XPLR_DOC_PRINT_PAGENUM : XPLR_DOC_RENDER_PAGENUM;
  if (!info->deviceTarget) return printing ? XPLR_DOC_PRINT_TARGET : XPLR_DOC_RENDER_TARGET;
  if (!(info->zoomX > 0) || !(info->zoomY > 0))
    return printing ? XPLR_DOC_PRINT_ZOOM : XPLR_DOC_RENDER_ZOOM;
  ICPKOutputSystem* raw = nullptr;
  long rc = ICPKOutputSystem::CreateDefaultOutputSystem(info->deviceType, info->deviceTarget, raw);
  std::unique_ptr<ICPKOutputSystem> device(raw);
  if (rc != 0) return DKSiteCode(rc, printing ? XPLR_DOC_PRINT_DEVICE : XPLR_DOC_RENDER_DEVICE);
  if (!device) return DKR_DEVICE_UNSUPPORTED;
  __DK_PRINTEXT own;
  own.option1 = 0;
  own.option2 = 1;
  own.option3 = 1;
  if (printing && !print) print = &own;
  rc = XPLDrawDocumentPage(doc, device.get(), info, printing ? print : nullptr,
                           printing ? nullptr : dependency);
  return DKSiteCode(rc, printing ? XPLR_DOC_PRINT_DRAW : XPLR_DOC_RENDER_DRAW);
}
}  // namespace xpl_page
