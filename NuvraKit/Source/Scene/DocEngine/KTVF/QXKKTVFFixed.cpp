// Fixed KTVF pages: crops, sizes and the render.
//
// A render's size comes from the book (page boxes, document unit) and the caller (view, zoom,
// part), so the buffer's sides are computed in doubles, checked against the pixel caps and
// only then allocated. The render itself may meet anything a book holds; whatever it throws
// is caught here and counts as a failed render, never as a finished page.
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFFixed.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/KTVF/QXKKTVFPixelCaps.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "platform/ui/screen.h"

namespace {

// One inch is 25.4 mm; the document unit is given in millimetres, so this is the step from page
// units to DPI.
constexpr double kMmPerInch = 25.4;

// A scale of zero or less counts as 1, because the sizing code divides by it to get from device
// pixels back to view points.
double ScreenScale() {
  const double s = qx::ui::Screen::scale();
  return s > 0 ? s : 1;
}

// An unset or negative DPI falls back to 96, so pixelsPerUnit does not come out as zero or
// negative.
int SettingsDPI() {
  const int dpi = QXKSettingData::sharedSetting()->appDPI;
  return dpi > 0 ? dpi : 96;
}

/// Draws an encoded picture over `rect` (pixels) of a BGRX buffer.
void DrawPicture(uint8_t* pixels, int width, int height, const __DKFILEINFO& data,
                 const qx::ui::Rect& rect) {
  // The comparisons are written negated so that a NaN side is turned away together with zero and
  // negative ones.
  if (!data.data || data.length < 1 || !(rect.width() > 0) || !(rect.height() > 0)) return;
  qx::ui::ImagePtr image = qx::ui::Image::fromData(
      std::string(reinterpret_cast<const char*>(data.data), static_cast<size_t>(data.length)));
  if (!image || image->pixelWidth() < 1 || image->pixelHeight() < 1) return;
  // The surface works directly on the caller's pixels, so the buffer must outlive it. The stride
  // of width * 4 has to agree with the rowBytes the page was rendered with.
  cairo_surface_t* target = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width,
                                                                height, width * 4);
  cairo_t* cr = cairo_create(target);
  // The clip is set before the translate and scale, while coordinates are still buffer pixels;
  // after them the units are the picture's own pixels.
  cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
  cairo_clip(cr);
  cairo_translate(cr, rect.x(), rect.y());
  // Each axis has its own factor, so the picture fills the rectangle even if its proportions
  // differ: 200 x 100 pixels over a 100 x 80 rectangle scale by 0.5 and 0.8.
  cairo_scale(cr, rect.width() / image->pixelWidth(), rect.height() / image->pixelHeight());
  cairo_set_source_surface(cr, image->cairoSurface(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Flushing completes pending drawing into the buffer before the surface that wraps it goes away.
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
}

}  // namespace

QXKKTVFFixed::QXKKTVFFixed(QXKKTVFEngine* engine, CXPLDocument* doc, int totalPageNumber)
    : engine_(engine), doc_(doc) {
  setNTotalNumber(totalPageNumber);
}

// A unit of 0.1 mm, also the fallback when the document gives none, at 96 DPI makes 0.1 / 25.4 *
// 96 = 0.378 pixels, so a page 2100 units wide is about 794 pixels at zoom 1.
double QXKKTVFFixed::pixelsPerUnit() const {
  const double mm = doc_ ? doc_->GetDocUnit() : 0;
  return (mm > 0 ? mm : 0.1) / kMmPerInch * SettingsDPI();
}

// Starts from the application box cut to the physical one, the physical box standing in when there
// is no application box. The crop type can then only narrow that. The page must already be
// fetched, and it stays the caller's to release.
__DK_BOX QXKKTVFFixed::cropBox(CXPLPage* page, int cropType, int pageNumber) const {
  __DK_BOX physical, application, box;
  page->GetPageBox(0, physical);
  if (page->GetPageBox(1, application) != 0) application = physical;
  box = QXKDocEngineBuilder::getBoxIntersect(application, physical);
  if (cropType == 1) {
    __DK_BOX content;
    // A page without a content box keeps the uncropped box.
    if (page->GetPageBox(2, content) == 0) box = QXKDocEngineBuilder::getBoxIntersect(box, content);
  } else if (cropType == 2) {
    const NuvraKitCropsInfo& crops = cropsInfo();
    // With parity on, page 4 takes the even rectangle and page 3 the odd one; with parity off both
    // take the odd one.
    const qx::ui::Rect& r =
        crops.isParityEnabled && pageNumber % 2 == 0 ? crops.rcCropsEven : crops.rcCropsOdd;
    __DK_BOX user;
    user.x0 = r.x();
    user.y0 = r.y();
    user.x1 = r.x() + r.width();
    user.y1 = r.y() + r.height();
    // Intersecting keeps a user rectangle that reaches past the page from asking for anything
    // outside it.
    box = QXKDocEngineBuilder::getBoxIntersect(box, user);
  }
  return box;
}

qx::ui::Rect QXKKTVFFixed::getPageRectByPageNumber(int cropType, int pageNumber) {
  CXPLPage* page = engine_->getPage(pageNumber);
  if (!page) return {};
  __DK_BOX b = cropBox(page, cropType, pageNumber);
  // The box is a copy, so the page can go back before the rectangle is built.
  engine_->releasePage(pageNumber);
  return qx::ui::Rect(b.x0, b.y0, std::fabs(b.x1 - b.x0), std::fabs(b.y1 - b.y0));
}

// Finds the zoom in device pixels, then returns to view points. With a screen scale of 2, a page
// of 800 x 1200 pixels and a view of 400 x 500, width gives zoom 1 and height 1000 / 1200 = 0.833;
// the smaller makes 333 x 500. Fit type 1 ignores the height and gives 400 x 600.
qx::ui::Size QXKKTVFFixed::getPageSizeToView(int pageNumber, const qx::ui::Rect& view,
                                             int fitType) {
  qx::ui::Rect R = getPageRectByPageNumber(cropsInfo().eCropsType, pageNumber);
  const double s = ScreenScale(), k = pixelsPerUnit();
  const double W = R.width() * k, H = R.height() * k;
  if (!(W > 0) || !(H > 0) || !(view.width() > 0) || !(view.height() > 0)) return {};
  double z = view.width() * s / W;
  if (fitType != 1) z = std::min(z, view.height() * s / H);
  // Adding 0.5 before the cast rounds these positive sizes to the nearest point.
  return qx::ui::Size(static_cast<int>(W * z / s + 0.5), static_cast<int>(H * z / s + 0.5));
}

// Uses the same fit as getPageSizeToView and getPageImageBytes, so the three must change together.
// A page or view without extent leaves the stored zoom as it was.
void QXKKTVFFixed::setDocZoomScale(QXKDocPageData* page) {
  if (!page) return;
  qx::ui::Rect R = getPageRectByPageNumber(cropsInfo().eCropsType, page->nPageNumber);
  const double s = ScreenScale(), k = pixelsPerUnit();
  const double W = R.width() * k, H = R.height() * k;
  if (!(W > 0) || !(H > 0) || !(page->rcPage.width() > 0) || !(page->rcPage.height() > 0)) return;
  double z = page->rcPage.width() * s / W;
  if (page->nFitType != 1) z = std::min(z, page->rcPage.height() * s / H);
  page->dDocZoomScale = static_cast<float>(z);
}

// Works in order: fetch the page, derive zoom and size, check the caps, allocate, render, then
// draw the posters. From the fetch onwards each early return has to release the page first. The
// out sizes stay 0 unless pixels are returned.
std::unique_ptr<uint8_t[]> QXKKTVFFixed::getPageImageBytes(const QXKDocPageData& request,
                                                           int* width, int* height) {
  *width = *height = 0;
  const int number = request.nPageNumber;
  if (number < 1 || !doc_) return nullptr;
  if (request.bDrawPart && (!(request.rcPart.width() > 0) || !(request.rcPart.height() > 0)))
    return nullptr;
  if (!(request.rcPage.width() > 0) || !(request.rcPage.height() > 0)) return nullptr;
  CXPLPage* page = engine_->getPage(number);
  if (!page) return nullptr;
  const __DK_BOX crop = cropBox(page, cropsInfo().eCropsType, number);
  const double s = ScreenScale(), dpi = SettingsDPI(), k = pixelsPerUnit();
  const double W = std::fabs(crop.x1 - crop.x0) * k, H = std::fabs(crop.y1 - crop.y0) * k;
  // The zoom comes from the whole page's rectangle even when a part is asked for, so a part has
  // the same scale as the full picture. A crop without width gives 0, which the size check
  // refuses.
  double z = W > 0 ? request.rcPage.width() * s / W : 0;
  if (request.nFitType != 1 && H > 0) z = std::min(z, request.rcPage.height() * s / H);
  double outW = std::round(W * z), outH = std::round(H * z);
  __DK_BOX renderBox = crop;
  __DK_POS partOffset;  // page units from the crop's origin to the part's
  if (request.bDrawPart) {
    // A part sets the buffer's size by itself; only its position and extent in page units depend
    // on the zoom.
    outW = std::trunc(request.rcPart.width() * s);
    outH = std::trunc(request.rcPart.height() * s);
    // Pixels at the render's zoom back to page units.
    const double perUnit = z * k;
    if (perUnit > 0) {
      // With 0.5 pixels per page unit, a part starting 100 points in on a screen of scale 2 begins
      // 200 / 0.5 = 400 units from the crop's left edge.
      partOffset.x = request.rcPart.x() * s / perUnit;
      partOffset.y = request.rcPart.y() * s / perUnit;
      renderBox.x0 = crop.x0 + partOffset.x;
      renderBox.y0 = crop.y0 + partOffset.y;
      renderBox.x1 = renderBox.x0 + outW / perUnit;
      renderBox.y1 = renderBox.y0 + outH / perUnit;
    }
  }
  // Checked in doubles before any conversion or allocation: the caps bound the buffer.
  if (!(z > 0) || !std::isfinite(z) || !(outW >= 1) || !(outH >= 1) || outW > 1e9 ||
      outH > 1e9 || !QXKKTVFPixelsAllowed(static_cast<int64_t>(outW), static_cast<int64_t>(outH))) {
    engine_->releasePage(number);
    return nullptr;
  }
  const int w = static_cast<int>(outW), h = static_cast<int>(outH);
  // Widened before multiplying: 30000 x 30000 pixels need 3.6 billion bytes, more than a 32-bit
  // int holds.
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  // The nothrow form turns a lack of memory into a null result, so the page can still be released
  // on the ordinary path.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (!buffer) {
    engine_->releasePage(number);
    return nullptr;
  }
  // New bytes are uninitialised; 0xFF everywhere makes the background opaque white where the page
  // paints nothing.
  std::memset(buffer.get(), 0xFF, bytes);

  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = w;
  bitmap.height = h;
  bitmap.format = DK_BITMAP_ALPHA;
  bitmap.rowBytes = w * 4;
  bitmap.resolution = static_cast<int32_t>(dpi);
  bitmap.pixels = buffer.get();
  __DK_RENDERINFO info;
  info.pageNum = number;
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  // The render writes through this pointer into the buffer, so bitmap and buffer must both live
  // until RenderPage returns.
  info.deviceTarget = &bitmap;
  info.renderBox = renderBox;
  info.zoomX = info.zoomY = z;
  info.smoothFlag = DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT;
  info.textGamma = 1.0;
  long rc;
  try {
    rc = doc_->RenderPage(&info, nullptr);
  } catch (...) {
    rc = -1;  // a half-drawn page is no page
  }
  if (rc != 0) {
    engine_->releasePage(number);
    return nullptr;
  }

  // Posters of the page's videos over the page, where their boxes show in this picture.
  CXPLPageText text(page);
  // Posters go on after the render, otherwise the page would paint over them.
  if (IXEKGraphicRefEnumerator* refs = text.GetPageGraphicRefEnumerator(XEK_UNIT_VIDEO)) {
    // For a part, boxes are first mapped against the whole page in device pixels and then shifted;
    // mapping them against the part's own size would scale them wrongly.
    const qx::ui::Rect view = request.bDrawPart
                                  ? qx::ui::Rect(0, 0, request.rcPage.width() * s,
                                                 request.rcPage.height() * s)
                                  : qx::ui::Rect(0, 0, w, h);
    while (refs->MoveNext()) {
      CXPLGraphicRef* ref = refs->Current();
      auto* video = ref ? dynamic_cast<CXPLVideo*>(ref->GetGraphicUnitObj()) : nullptr;
      const __DK_BOX* b = video ? ref->GetBoundary() : nullptr;
      auto* poster = video ? dynamic_cast<CXPLImage*>(video->GetPosterImage()) : nullptr;
      if (!b || !poster) continue;
      qx::ui::Rect box(b->x0, b->y0, std::fabs(b->x1 - b->x0), std::fabs(b->y1 - b->y0));
      qx::ui::Rect at = logicalToDeviceRect(box, view, number);
      // A poster 900 pixels into the page lands at 900 - 200 * 2 = 500 in the buffer of a part
      // that starts 200 points in at scale 2.
      if (request.bDrawPart) at = at.offsetBy(-request.rcPart.x() * s, -request.rcPart.y() * s);
      __DKFILEINFO data;
      if (poster->GetImageData(data) == 0) {
        // DrawPicture copies the encoded bytes before decoding, so they can be freed right after
        // it.
        DrawPicture(buffer.get(), w, h, data, at);
        CXPLImage::FreeImageData(data);
      }
    }
    CXPLPageText::FreePageGraphicRefEnumerator(refs);
  }
  // The page stays fetched until here because the graphic references and their units were read
  // from it.
  engine_->releasePage(number);
  *width = w;
  *height = h;
  return buffer;
}

qx::ui::ImagePtr QXKKTVFFixed::getPageImage(const QXKDocPageData& page) {
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> bytes = getPageImageBytes(page, &w, &h);
  // Only requests with clip type 0 become an image.
  if (!bytes || page.nClipType != 0) return nullptr;
  return QXKDocEngineBuilder::generateBMPDatafromBytes(std::move(bytes), 0, 0, w, h);
}

// The request passed in is left alone; the answer is a copy with a new number. On page 10 of 10
// "next" gives null, on page 1 "previous" does, and action 2 copies without a range check.
std::unique_ptr<QXKDocPageData> QXKKTVFFixed::getDocPageDatafrom(const QXKDocPageData& page,
                                                                 int action) {
  std::unique_ptr<QXKDocPageData> next;
  switch (action) {
    case 2:
      next = page.initWithPageData();
      break;
    case 1:
      if (page.nPageNumber >= nTotalNumber()) return nullptr;
      next = page.initWithPageData();
      next->nPageNumber = page.nPageNumber + 1;
      break;
    case 0:
      if (page.nPageNumber < 2) return nullptr;
      next = page.initWithPageData();
      next->nPageNumber = page.nPageNumber - 1;
      break;
    default:
      return nullptr;
  }
  return next;
}

bool QXKKTVFFixed::switchStrategy(QXKDocPageData* page) {
  // A request of another type, or a page without a flow position, is returned unchanged with
  // false.
  auto* ktvf = dynamic_cast<QXKKTVFDocPageData*>(page);
  __DK_FLOWPOSITION start;
  if (!ktvf || !engine_->flowPositionOfPage(ktvf->nPageNumber, &start)) return false;
  // The end equals the start for now, an empty range until a layout supplies the real end.
  ktvf->posStart = ktvf->posEnd = start;
  // The reflow strategy lays the page out from here when it is shown.
  return true;
}
