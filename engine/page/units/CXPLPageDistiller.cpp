// The page distiller's image and tap lookups. References under a point are gathered in
// drawing order and answered from the top down, so a covered link or image never answers for
// the one drawn over it.
#include "engine/page/units/CXPLPageDistiller.h"

#include "engine/base/DKResult.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLHitTest.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"

#include <memory>
#include <new>
#include <vector>

namespace {

/// References of the type (0 any) hit at the point that pass the filter, in drawing order.
template <typename Filter>
std::vector<CXPLGraphicRef*> HitsAt(CXPLPage* page, const __DK_POS& a, XEK_UNIT_TYPE type,
                                    Filter keep) {
  std::vector<CXPLGraphicRef*> hits;
  CXPLContent* content = page ? page->GetContent() : nullptr;
  // A null page or one without content gives an empty list, so callers need only test for empty.
  if (!content) return hits;
  std::unique_ptr<CXPLGREnumerator> walk = content->GetGREnumerator(type);
  while (walk && walk->MoveNext()) {
    CXPLGraphicRef* ref = walk->Current();
    // The unit is tested before the filter runs, because CarriesActions and Clickable dereference
    // it unchecked. The hit test comes last and is asked only of references the filter keeps.
    if (ref && ref->m_pUnit && keep(ref) && ref->HitTest(a)) hits.push_back(ref);
  }
  return hits;
}

bool AnyRef(const CXPLGraphicRef*) { return true; }

bool CarriesActions(const CXPLGraphicRef* ref) {
  return XPLActionCount(ref->m_pUnit->GetActionsObj()) > 0;
}

// A coarse filter: it accepts a reference with any action at all, so CheckPointOnClickable must
// still ask XPLFindTapAction whether one of them answers a tap at the point.
bool Clickable(const CXPLGraphicRef* ref) {
  return ref->m_pUnit->GetAnnotationObj() || CarriesActions(ref);
}

}  // namespace

CXPLPageDistiller* (*XPLMakePageDistiller)(CXPLPage*, DK_RWLOCK_HANDLE) =
    [](CXPLPage* page, DK_RWLOCK_HANDLE pageLock) -> CXPLPageDistiller* {
  return new (std::nothrow) CXPLPageDistiller(page, pageLock);
};

CXPLPageDistiller::CXPLPageDistiller(CXPLPage* page, DK_RWLOCK_HANDLE pageLock)
    : m_hPageLock(pageLock), m_pPage(page) {
  m_nLockResult = CDKRWLock::InitializeLock(m_hOwnLock);
}

CXPLPageDistiller::~CXPLPageDistiller() {
  delete[] m_imageData.data;
  CDKRWLock::DestroyLock(m_hOwnLock);
}

void* CXPLPageDistiller::QueryInterface(XEK_IID id) {
  // Answered before the page is tested, so a distiller made with a null page still gives itself
  // out.
  if (id == XEK_IID_IXEKPageDistiller) return this;
  if (!m_pPage) return nullptr;
  if (id == XEK_IID_IXEKPage) return m_pPage->QueryInterface(XEK_IID_IXEKPage);
  return m_pPage->QueryInterface(id);
}

// Without the text layer the answers of a page holding no text.
int CXPLPageDistiller::GetSelectionType(const __DK_POS&, const __DK_POS&) {
  return XEK_TEXT_SELECTION_RECT;
}

int CXPLPageDistiller::GetTextRawDirection(const __DK_POS&, const __DK_POS&) { return 0; }

bool CXPLPageDistiller::CheckPointOnText(const __DK_POS&) { return false; }

long CXPLPageDistiller::GetTextContentEx(const __DK_POS&, const __DK_POS&, int type,
                                         const __DK_BOX*& boxes, unsigned& boxCount,
                                         const wchar_t*& text, unsigned& textLength, bool, bool,
                                         bool) {
  // The outputs are cleared before the type is looked at, so the caller sees an empty selection on
  // both returns.
  boxes = nullptr;
  text = nullptr;
  boxCount = textLength = 0;
  // Stream order needs a character to start from, so finding none is an error. A rectangle that
  // encloses no text is just an empty result and gives 0.
  if (type == XEK_TEXT_SELECTION_RAW) return XPLR_DISTILL_TEXT_NOSTART;
  return 0;
}

long CXPLPageDistiller::GetSelectionEndpoint(const __DK_POS&, const __DK_POS&, __DK_GREFELEMPOS&,
                                             __DK_GREFELEMPOS&, bool) {
  return XPLR_DISTILL_POS_NOSTART;
}

// Takes no lock itself: callers hold the page's lock, as CheckPointOnImage and
// PickupSelectedImageInfo do.
CXPLGraphicRef* CXPLPageDistiller::FindImageAt(const __DK_POS& a) {
  std::vector<CXPLGraphicRef*> hits = HitsAt(m_pPage, a, XEK_UNIT_IMAGE, AnyRef);
  return hits.empty() ? nullptr : hits.back();
}

bool CXPLPageDistiller::CheckPointOnImage(const __DK_POS& a) {
  CDKRWLock lock(m_hPageLock, DK_RWLOCK_READ);
  if (lock.Failed()) return false;
  return FindImageAt(a) != nullptr;
}

long CXPLPageDistiller::PickupSelectedImageInfo(const __DK_POS& a, __XEK_IMAGEINFO& info) {
  // The lookup needs the write lock because it replaces m_imageData: two picks running together
  // under read locks could free the same buffer.
  CDKRWLock lock(m_hPageLock, DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  CXPLGraphicRef* ref = FindImageAt(a);
  auto* image = ref ? dynamic_cast<CXPLImage*>(ref->m_pUnit) : nullptr;
  // Covers both a miss and a unit of another class, since the cast gives null for either; info is
  // still untouched here.
  if (!image) return XPLR_DISTILL_IMAGE_NONE;
  info.id = static_cast<int>(ref->GetID());
  info.boundary = *ref->GetBoundary();
  info.matrix = ref->m_matrix;
  info.clipBox = ref->GetClipBox();
  info.unitWidth = image->GetImageUnitWidth();
  info.unitHeight = image->GetImageUnitHeight();
  info.fileData = !image->GetData() || image->GetData()->GetImageType() == 1;
  __DKFILEINFO data;
  const long rc = image->GetImageData(data);
  // On failure the placement and sizes in info are already filled, but imageData is not. Whatever
  // buffer the read left is freed here, and the bytes of the previous pick stay kept.
  if (rc != 0) {
    delete[] data.data;
    return rc == DKR_FAILED ? XPLR_DISTILL_IMAGE_DATA : rc;
  }
  // From here the distiller owns the bytes; the caller reads them through info.imageData and must
  // not free them.
  KeepImageData(data);
  info.imageData = data;
  return 0;
}

void CXPLPageDistiller::KeepImageData(const __DKFILEINFO& data) {
  // The old buffer is freed before the new one is stored, so the argument must not be the buffer
  // already kept.
  delete[] m_imageData.data;
  m_imageData = data;
}

bool CXPLPageDistiller::CheckPointOnClickable(const __DK_POS& a, __DK_CLICKINFO& info) {
  CDKRWLock lock(m_hPageLock, DK_RWLOCK_READ);
  if (lock.Failed()) return false;
  std::vector<CXPLGraphicRef*> hits = HitsAt(m_pPage, a, 0, Clickable);
  // Topmost first. A reference whose actions do not answer a tap here is passed over, so a link
  // drawn beneath it can still be found.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    CXPLGraphicRef* ref = *it;
    if (ref->m_pUnit->GetAnnotationObj()) {
      // Resetting the whole record keeps nothing from an earlier lookup: operationType goes back
      // to 0 for an annotation.
      info = __DK_CLICKINFO();
      info.boundary = *ref->GetBoundary();
      info.kind = 0;
      info.event = XPL_EVENT_LMD;
      return true;
    }
    int event = 0, operationType = 0;
    if (XPLFindTapAction(ref->m_pUnit->GetActionsObj(), a, event, operationType)) {
      info = __DK_CLICKINFO();
      info.boundary = *ref->GetBoundary();
      info.kind = 1;
      info.event = event;
      info.operationType = operationType;
      return true;
    }
  }
  return false;
}

long CXPLPageDistiller::GetClickableActionData(const __DK_POS& a, int event, void* data) {
  CDKRWLock lock(m_hPageLock, DK_RWLOCK_READ);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  // Annotations play no part here: a reference carrying only an annotation is filtered out, and an
  // action beneath it can answer.
  std::vector<CXPLGraphicRef*> hits = HitsAt(m_pPage, a, 0, CarriesActions);
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    long rc = 0;
    // True means an action for the event was found, even if running it failed. The search ends
    // there and rc carries the outcome, so a failure does not fall through to a lower reference.
    if (XPLGetTapActionData((*it)->m_pUnit->GetActionsObj(), a, event, data, rc))
      return rc == DKR_FAILED ? XPLR_DISTILL_ACTION_FAILED : rc;
  }
  return XPLR_DISTILL_ACTION_NONE;
}
