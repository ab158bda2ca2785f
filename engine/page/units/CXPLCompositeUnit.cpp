// Composite units: binding their content, drawing it straight or through an off-screen image
// that a mask or a colour function changes, and the draw stack that keeps content from
// reaching itself.
//
// Design note: the off-screen image is sized from the unit's box under the device matrix, so
// it has the page's resolution at any zoom, capped on each side and in area; a small one is
// kept for the next draw, keyed on its pixel size and the unit's edit count, so a zoom change
// or an edit rebuilds it. Composites can name each other through pattern cells, which bind
// after the units they name; a unit already being drawn on this thread is refused rather than
// recursed into.
#include "engine/page/units/CXPLImageUnits.h"

#include "engine/base/DKGeometry.h"
#include "engine/base/DKLog.h"
#include "engine/model/file/XEKFileOp.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

// One stack per thread, so two threads may draw the same unit at the same time without either
// being mistaken for recursion.
thread_local std::vector<const CXPLBaseUnit*> t_drawStack;
// Atomic because drawing threads may load the runner while another thread sets it.
std::atomic<XPLPixelFunctionRunner> g_runner{nullptr};

// A null resource, or one that is not a CXPLSingleResource, has no base of its own, so its
// relative locations resolve from the package root.
CUnicodeString BaseOf(CXPLResource* resource) {
  auto* single = dynamic_cast<CXPLSingleResource*>(resource);
  return single ? single->GetResBaseLoc() : CUnicodeString(L"/");
}

bool FiniteMatrix(const __DK_MATRIX& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

__DK_MATRIX Scale(double sx, double sy) {
  __DK_MATRIX m;
  CalcMatrix(sx, 0, 0, sy, 0, 0, m);
  return m;
}

}  // namespace

// ---- Draw stack

CXPLDrawStackGuard::CXPLDrawStackGuard(const CXPLBaseUnit* unit) {
  if (!unit) return;
  // A linear search is enough, because kMaxDepth bounds the stack.
  if (std::find(t_drawStack.begin(), t_drawStack.end(), unit) != t_drawStack.end()) {
    DKLogError("unit %ld: its content reaches itself, not drawn again", unit->GetID());
    return;
  }
  if (t_drawStack.size() >= kMaxDepth) {
    DKLogError("unit %ld: nested over %zu units, not drawn", unit->GetID(), kMaxDepth);
    return;
  }
  t_drawStack.push_back(unit);
  m_bEntered = true;
}

CXPLDrawStackGuard::~CXPLDrawStackGuard() {
  // A refused guard pushed nothing. Popping here regardless would remove the entry of an enclosing
  // unit that is still being drawn.
  if (m_bEntered) t_drawStack.pop_back();
}

// ---- Functions on pixels

void XPLSetPixelFunctionRunner(XPLPixelFunctionRunner runner) { g_runner.store(runner); }


int32_t CXPLCompositeGraphicUnit::ColorFuncCallBack(void* function, int32_t, double** planes,
                                                    int32_t count) {
  auto* f = static_cast<CXPLFunction*>(function);
  if (!f || !planes || count <= 0) return DKR_OUTOFMEMORY;
  // The argument count doubles as the number of planes handed to the runner. DrawOffscreen
  // therefore installs this callback only for a function whose count matches what it worked out
  // for the mask and colour space.
  const unsigned args = XPLFunctionArgCount(f);
  if (args == 0) return XPLR_CGU_FUNCARGS;
  XPLPixelFunctionRunner run = g_runner.load();
  // Without an evaluator the run fails, and the device leaves the pixels as they were.
  if (!run) return XPLR_CGU_FUNCRUN;
  // The budget grows with the batch: 100 pixels get 100 times kXPLPixelFunctionBudget. The
  // multiplication is done in 64 bits so that large counts do not wrap.
  const long rc =
      run(f, planes, args, static_cast<unsigned>(count),
          kXPLPixelFunctionBudget * static_cast<uint64_t>(count));
  return rc == DKR_FAILED ? static_cast<int32_t>(XPLR_CGU_FUNCRUN) : static_cast<int32_t>(rc);
}

// ---- The unit

// Out of line: the owned resource and kept image are only declared in the header.
CXPLCompositeGraphicUnit::CXPLCompositeGraphicUnit() = default;

CXPLCompositeGraphicUnit::~CXPLCompositeGraphicUnit() = default;

void CXPLCompositeGraphicUnit::LogError(long code) const {
  if (CXPLParserLogger* logger = GetLogger())
    logger->AddError(code, static_cast<unsigned long>(GetID()));
}

// Without content, DoDraw returns at its first test, so a unit that failed to bind draws nothing.
// The code is handed back so that callers can return it in the same statement.
long CXPLCompositeGraphicUnit::Fail(long code) {
  m_pOwnResource.reset();
  m_pContent.reset();
  m_pMask.reset();
  return code;
}

// The order matters: the size is checked before ParseMask derives pixel counts from it, and the
// unit's own resource is loaded before the mask and function are looked up, because both prefer it
// to the holding resource.
long CXPLCompositeGraphicUnit::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection || !collection->GetResource()) return Fail(XPLR_CGU_NORESOURCE);
  m_pHolding = collection->GetResource();
  if (!m_pContent) return Fail(XPLR_CGU_NOCONTENT);
  // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
  if (!(m_dWidth > 0) || !(m_dHeight > 0) || !std::isfinite(m_dWidth) ||
      !std::isfinite(m_dHeight)) {
    LogError(XPL_LOG_CGU_SIZE);
    return Fail(XPL_LOG_CGU_SIZE);
  }
  const CUnicodeString base = BaseOf(m_pHolding);
  if (m_strResourceLoc.IsEmpty()) {
    const long rc = m_pContent->UpdateGraphicUnits(m_pHolding, GetLogger());
    if (rc) return Fail(rc == DKR_FAILED ? long{XPLR_CGU_BINDHOLDING} : rc);
  } else {
    // A resource outside the package is refused like a failed binding.
    if (!RelToAbsLoc(m_strResourceLoc, base)) return Fail(XPLR_CGU_BINDOWN);
    m_pOwnResource.reset(XPLNewSingleResource(this, m_strResourceLoc, m_pHolding));
    if (!m_pOwnResource) return Fail(DKR_OUTOFMEMORY);
    // A part that does not read binds what it holds; one cut short by low memory holds nothing.
    if (XPLParseSingleResource(m_pOwnResource.get()) == DKR_OUTOFMEMORY)
      return Fail(DKR_OUTOFMEMORY);
    const long rc = m_pContent->UpdateGraphicUnits(m_pOwnResource.get(), GetLogger());
    if (rc) return Fail(rc == DKR_FAILED ? long{XPLR_CGU_BINDOWN} : rc);
  }
  // These two files are optional. One whose location cannot be made absolute is cleared, and the
  // unit still binds.
  for (CXPLContainerFile* file : {m_pThumbnail.get(), m_pSubstitution.get()}) {
    if (!file) continue;
    file->SetParent(this);
    if (!file->ConvertToAbsLoc(base)) *file = nullptr;
  }
  if (const long rc = ParseMask()) return Fail(rc);
  if (m_nFunction != 0) {
    CXPLResource* lookup = m_pOwnResource ? m_pOwnResource.get() : m_pHolding;
    m_pFunctionUnit =
        XPLAsFunction(XPLLookUpBaseUnit(lookup, m_nFunction, XEK_UNIT_FUNCTION));
    // A missing function is a warning, not a failure: the unit is then drawn without it, straight
    // to the device if it has no usable mask either.
    if (!m_pFunctionUnit)
      if (CXPLParserLogger* logger = GetLogger())
        logger->AddWarning(XPL_LOG_CGU_FUNCTION, static_cast<unsigned long>(GetID()));
  }
  CXPLGraphicUnit::PostParse(collection);
  return 0;
}

// Settles on one mask source. An image unit that can be found wins; otherwise the alpha array is
// completed and checked; a mask with neither is dropped and the unit counts as unmasked. A nonzero
// result makes PostParse fail the whole unit.
long CXPLCompositeGraphicUnit::ParseMask() {
  if (!m_pMask) return 0;
  CXPLResource* lookup = m_pOwnResource ? m_pOwnResource.get() : m_pHolding;
  if (m_pMask->m_nImage != 0 && lookup) {
    // An id that names nothing, or a unit that is no CXPLImage, gives null here, and the alpha
    // array below serves as the fallback.
    if (auto* image = dynamic_cast<CXPLImage*>(
            XPLLookUpBaseUnit(lookup, m_pMask->m_nImage, XEK_UNIT_IMAGE))) {
      m_pMask->m_pImageUnit = image;
      m_pMask->m_pAlphaArray.reset();
      return 0;
    }
  }
  __XPL_ALPHAARRAY* alpha = m_pMask->m_pAlphaArray.get();
  if (!alpha) {
    m_pMask.reset();
    return 0;
  }
  // If either dimension is zero, both are replaced by the box size rounded up: a box of 99.2 by 50
  // gives 100 by 50.
  if (alpha->m_nWidth == 0 || alpha->m_nHeight == 0) {
    // The box was checked finite; the cap keeps the cast defined.
    alpha->m_nWidth = static_cast<unsigned>(std::min(std::ceil(m_dWidth), 65536.0));
    alpha->m_nHeight = static_cast<unsigned>(std::min(std::ceil(m_dHeight), 65536.0));
  }
  if (alpha->m_file.GetLocation().IsEmpty()) {
    LogError(XPL_LOG_CGU_MASK);
    return XPL_LOG_CGU_MASK;
  }
  if (lookup) {
    alpha->m_file.SetParent(this);
    if (!alpha->m_file.ConvertToAbsLoc(BaseOf(lookup))) {
      LogError(XPL_LOG_CGU_MASK);
      return XPL_LOG_CGU_MASK;
    }
  }
  switch (alpha->m_nBitsPerChannel) {
    case 1: case 2: case 4: case 8: case 16: case 32: return 0;
    default:
      LogError(XPL_LOG_CGU_MASK);
      return XPL_LOG_CGU_MASK;
  }
}

void CXPLCompositeGraphicUnit::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  CXPLGraphicUnit::GetReferendedLocs(locs);
  if (m_pOwnResource && !m_pOwnResource->m_strLocation.IsEmpty())
    locs.push_back(m_pOwnResource->m_strLocation);
  if (m_pThumbnail && !m_pThumbnail->GetLocation().IsEmpty())
    locs.push_back(m_pThumbnail->GetLocation());
  if (m_pSubstitution && !m_pSubstitution->GetLocation().IsEmpty())
    locs.push_back(m_pSubstitution->GetLocation());
  // ParseMask discards the alpha array when it finds a mask image, so its file is not listed in
  // that case.
  if (m_pMask && m_pMask->m_pAlphaArray && !m_pMask->m_pAlphaArray->m_file.GetLocation().IsEmpty())
    locs.push_back(m_pMask->m_pAlphaArray->m_file.GetLocation());
}

// The boundary is the declared box in the unit's own coordinates. The content is not measured.
int CXPLCompositeGraphicUnit::CalcBoundary(CXPLDrawParam*, __DK_BOX& boundary) {
  boundary = __DK_BOX{0, 0, m_dWidth, m_dHeight};
  return 1;  // measured (a flag, not a result code)
}

long CXPLCompositeGraphicUnit::GetThumbnailData(__DKFILEINFO& info) const {
  // Separate codes let the caller tell a unit without a thumbnail from one whose thumbnail could
  // not be read.
  if (!m_pThumbnail || m_pThumbnail->GetLocation().IsEmpty()) return XPLR_CGU_NOTHUMBNAIL;
  const long rc = m_pThumbnail->GetData(info);
  return rc == DKR_FAILED ? long{XPLR_CGU_READTHUMBNAIL} : rc;
}

long CXPLCompositeGraphicUnit::GetSubstitutionData(__DKFILEINFO& info) const {
  if (!m_pSubstitution || m_pSubstitution->GetLocation().IsEmpty()) return XPLR_CGU_NOSUBST;
  const long rc = m_pSubstitution->GetData(info);
  return rc == DKR_FAILED ? long{XPLR_CGU_READSUBST} : rc;
}

void CXPLCompositeGraphicUnit::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                                      CXPLDrawParam* param) {
  if (!m_pContent || !(m_dWidth > 0) || !(m_dHeight > 0)) return;
  // Taken before either drawing path and before the pass without a device, since each of them
  // enters the content and could come back to this unit.
  CXPLDrawStackGuard guard(this);
  if (guard.Refused()) return;
  if (!device || m_bInvisible) {
    m_pContent->Draw(nullptr, matrix, nullptr, false, nullptr);
    return;
  }
  const bool usableMask = m_pMask && (m_pMask->m_pImageUnit || m_pMask->m_pAlphaArray);
  if (!m_pFunctionUnit && !usableMask) {
    // The clipper is declared first, so it is destroyed after the helper, and the clip is still in
    // place when the helper flushes and ends.
    CAutoClipper clipper(device, matrix, m_dWidth, m_dHeight);
    CContentDrawHelper helper(device, matrix, m_dWidth, m_dHeight, m_fAlpha);
    m_pContent->Draw(device, helper.GetMatrix(), nullptr, false, nullptr);
    helper.Flush();
    return;
  }
  DrawOffscreen(device, matrix, param);
}

void CXPLCompositeGraphicUnit::DrawOffscreen(ICPKOutputSystem* device, const __DK_MATRIX& m,
                                             CXPLDrawParam* param) {
  if (!FiniteMatrix(m)) return;
  // Pixels per document unit along each side of the box, as the device will show it.
  double w = m_dWidth * std::hypot(m.a, m.b), h = m_dHeight * std::hypot(m.c, m.d);
  if (!std::isfinite(w) || !std::isfinite(h)) return;
  const double side = std::max(w, h);
  // Both sides shrink by the same factor, which keeps the proportions of the box.
  if (side > kMaxOffscreenSide) w *= kMaxOffscreenSide / side, h *= kMaxOffscreenSide / side;
  if (w * h > static_cast<double>(kMaxOffscreenPixels)) {
    // The square root is used because the factor applies to both sides: at four times the allowed
    // area, f is 0.5 and the area falls to a quarter.
    const double f = std::sqrt(static_cast<double>(kMaxOffscreenPixels) / (w * h));
    w *= f;
    h *= f;
  }
  const int wi = static_cast<int>(w + 0.5), hi = static_cast<int>(h + 0.5);
  if (wi < 1 || hi < 1) return;
  // Derived from the rounded pixel counts so that the box fills the image exactly. A 50 unit side
  // needing 100.4 pixels gets wi = 100 and kx = 2.
  const double kx = wi / m_dWidth, ky = hi / m_dHeight;

  // Read before drawing starts. If the unit is edited meanwhile, the image is stored under the old
  // count and the next draw rebuilds it.
  const unsigned edit = m_nEditCount.load();
  std::unique_ptr<IDKOutputImage> image;
  {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // The image is moved out of the cache, so it belongs to this draw alone. A second thread
    // arriving now finds the cache empty and renders its own.
    if (m_pCachedImage && m_nCachedWidth == wi && m_nCachedHeight == hi && m_nCachedEdit == edit)
      image = std::move(m_pCachedImage);
    // After a hit this does nothing, as the pointer was moved from; after a miss it frees the
    // outdated image before a new one is made.
    m_pCachedImage.reset();
  }
  if (!image) {
    int cs = 3;
    if (CXPLColorSpace* space = param ? param->GetColorSpace(false) : nullptr)
      cs = space->m_nType;
    const bool byImage = m_pMask && m_pMask->m_pImageUnit;
    const bool byAlpha = !byImage && m_pMask && m_pMask->m_pAlphaArray;
    __DKDRAWMSKPARAM mask;
    if (m_pFunctionUnit) {
      const bool cmyk = cs == 5 || cs == 6;
      // The argument count the function must have, by mask source and colour space. With cs = 3
      // and no mask it is 8, so a function with 4 arguments is not installed and the pixels keep
      // their colours.
      const unsigned need = byAlpha ? 3 : byImage ? (cs == 1 ? 6 : cmyk ? 15 : 12)
                                              : (cs == 1 ? 4 : cmyk ? 10 : 8);
      if (XPLFunctionArgCount(m_pFunctionUnit) == need) {
        mask.colorSpace = cs;
        mask.function = &ColorFuncCallBack;
        mask.userData = m_pFunctionUnit;
      }
    }
    image.reset(device->BeginDrawOnImage(wi, hi));
    if (!image) return;
    ++m_nOffscreenCount;
    // Only the scale is applied here. Position, rotation and mirroring come with the final output,
    // so a kept image still fits when the unit is moved or turned at the same pixel size.
    m_pContent->Draw(device, Scale(kx, ky), nullptr, false, nullptr);
    device->EndDrawOnImage();
    if (byImage) {
      CXPLImage* unit = m_pMask->m_pImageUnit;
      if (IDKOutputImage* maskImage = device->BeginDrawOnImage(wi, hi)) {
        // Stretches the mask image over the whole box: kx * m_dWidth is wi, so with wi = 200 and
        // an image unit 50 wide the horizontal scale is 4.
        unit->Draw(device,
                   Scale(kx * m_dWidth / unit->GetImageUnitWidth(),
                         ky * m_dHeight / unit->GetImageUnitHeight()),
                   param);
        device->EndDrawOnImage();
        mask.kind = DK_MASK_BYIMAGE;
        mask.maskImage = maskImage;
        image->AddMask(mask);
        delete maskImage;
      }
    } else if (byAlpha) {
      const __XPL_ALPHAARRAY& a = *m_pMask->m_pAlphaArray;
      __DKFILEINFO bytes;
      long read;
      {
        // The package mutex covers the read alone and is released before the mask is applied to
        // the pixels.
        std::lock_guard<std::mutex> lock(XPLPackageReadMutex());
        read = a.m_file.GetData(bytes);
      }
      if (read == 0 && bytes.data) {
        __DK_ALPHAARRAY record;
        record.width = static_cast<int32_t>(a.m_nWidth);
        record.height = static_cast<int32_t>(a.m_nHeight);
        record.bitsPerSample = static_cast<int32_t>(a.m_nBitsPerChannel);
        record.data = bytes.data;
        record.length = bytes.length;
        mask.kind = DK_MASK_BYALPHAARRAY;
        mask.alphaArray = &record;
        image->AddMask(mask);
      }
      // Comes after AddMask because the record points into these bytes, and runs whether or not
      // the read succeeded.
      CXPLImage::FreeImageData(bytes);
    } else {
      // With no mask there may still be a colour function, and this call is what passes it to the
      // image.
      mask.kind = DK_MASK_DIRECT;
      image->AddMask(mask);
    }
  }
  __DK_MATRIX out;
  // Takes image pixels back to document units, then to the device: with kx = 2, pixel 200 becomes
  // unit 100 before m is applied.
  MatrixMulpy(Scale(1 / kx, 1 / ky), m, out);
  // The unit's alpha is applied at output and is not baked into the image, so it need not be part
  // of the cache key.
  device->OutputImage(image.get(), __DK_POS(), m_fAlpha, &out);
  if (static_cast<int64_t>(wi) * hi <= kKeptPixels) {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Another thread may have stored its image first. That one stays, and this one is freed on
    // return.
    if (!m_pCachedImage) {
      m_pCachedImage = std::move(image);
      m_nCachedWidth = wi;
      m_nCachedHeight = hi;
      m_nCachedEdit = edit;
    }
  }
}
