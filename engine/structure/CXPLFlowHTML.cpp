// The flow as HTML fragments and regions of fixed pages as JPEG pictures. A paragraph range is
// the unit: each paragraph's own display pieces write their HTML (CXPLDispPiece::GetHTML)
// inside paragraph elements of the paragraph's first style; a forced line break closes the
// element and opens another of the same class, and the export caller's link targets become
// anchors before the pieces that hold them. Pages, sections and flow ranges only choose the
// paragraphs.
//
// Each paragraph is taken from the cache and written out before the next is fetched, so a
// range longer than the cache never holds an evicted paragraph's pieces.
//
// A picture is drawn on a bitmap of its own at zoom × 96 pixels per inch of the region, never
// at page size; its size is checked against the device's image ceiling before anything is
// allocated, since zoom and region come from callers and book content.
#include "engine/structure/CXPLStructureRoot.h"

#include "engine/base/DKFile.h"
#include "engine/base/DKGeometry.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/device/ImageDecoders.h"
#include "engine/page/device/JpegEncoder.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/XPLFlowHTML.h"
#include "engine/structure/XPLStructureResult.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kPictureQuality = 80;
constexpr double kPictureDPI = 96.0;  // at zoom 1

const wchar_t kParaStart[] = L"<p>";
const wchar_t kParaEnd[] = L"</p>";
const wchar_t kLineFeed[] = L"\n";

/// The opening tag of a paragraph element of a style (none: a bare one).
std::wstring ParaOpenTag(const CXPLPieceStyle* style) {
  if (!style) return kParaStart;
  return L"<p class=\"style" + std::to_wstring(style->GetID()) + L"\">";
}

/// An attribute value from book content: markup escaped; controls, lone surrogates, U+FFFE,
/// U+FFFF and values past U+10FFFF dropped, as XML cannot carry them.
void AppendAttrValue(const wchar_t* value, std::wstring& out) {
  const size_t length = std::wcslen(value);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t c = static_cast<uint32_t>(value[i]);
    const bool lead = c >= 0xD800 && c <= 0xDBFF;
    const bool trail = c >= 0xDC00 && c <= 0xDFFF;
    if (lead && i + 1 < length && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) {
      out += value[i];
      out += value[++i];
      continue;
    }
    if (lead || trail || c < 0x20 || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF) continue;
    switch (c) {
      case '&': out += L"&amp;"; break;
      case '<': out += L"&lt;"; break;
      case '>': out += L"&gt;"; break;
      case '"': out += L"&quot;"; break;
      case '\'': out += L"&apos;"; break;
      default: out += value[i]; break;
    }
  }
}

/// Holds one paragraph's link targets from the helper and gives them back when replaced or
/// destroyed, so every array handed out returns exactly once.
class LinkTargets {
 public:
  explicit LinkTargets(IXEKHTMLHelper* helper) : m_pHelper(helper) {}
  ~LinkTargets() { Release(); }
  LinkTargets(const LinkTargets&) = delete;
  LinkTargets& operator=(const LinkTargets&) = delete;

  void Fetch(unsigned para) {
    Release();
    if (!m_pHelper) return;
    m_pHelper->GetParaLinkTargets(para, m_pTargets, m_nCount);
    m_bHeld = true;
    if (!m_pTargets) m_nCount = 0;
  }
  const XEK_LINKTARGETINFO* Targets() const { return m_pTargets; }
  unsigned Count() const { return m_nCount; }

 private:
  void Release() {
    if (m_bHeld) m_pHelper->FreeParaLinkTargets(m_pTargets, m_nCount);
    m_bHeld = false;
    m_pTargets = nullptr;
    m_nCount = 0;
  }

  IXEKHTMLHelper* m_pHelper;  // borrowed; null without a helper
  const XEK_LINKTARGETINFO* m_pTargets = nullptr;
  unsigned m_nCount = 0;
  bool m_bHeld = false;
};

/// Piece index → the targets it holds, in the order given: the first piece whose running
/// element count passes the target's element; a target past the last element goes to the
/// first piece.
std::map<size_t, std::vector<const XEK_LINKTARGETINFO*>> TargetsByPiece(
    const XPLDispPieceList& pieces, const LinkTargets& targets) {
  std::map<size_t, std::vector<const XEK_LINKTARGETINFO*>> out;
  for (unsigned t = 0; t < targets.Count(); ++t) {
    const XEK_LINKTARGETINFO& target = targets.Targets()[t];
    size_t holder = 0;
    uint64_t running = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      running += pieces[i] ? pieces[i]->GetElementCount() : 0;
      if (running > target.nTargetElem) {
        holder = i;
        break;
      }
    }
    out[holder].push_back(&target);
  }
  return out;
}

/// Region pictures of picture pieces come from the export: installed once, before the first
/// export asks a piece for its HTML.
bool MakeRegionPicture(CXPLPage* page, long id, double docUnit, double zoom,
                       __DKFILEINFO& data) {
  return CXPLStructureRoot::GetDisplayImageFileData(page, id, docUnit, zoom, data) == DKR_OK;
}

void InstallRegionPictures() {
  static std::once_flag once;
  std::call_once(once, [] {
    CXPLDispImagePiece::SetRegionImageProcs(MakeRegionPicture,
                                            CXPLStructureRoot::FreeDisplayImageFileData);
  });
}

/// A new terminated copy of text for the wide-string forms: 0, or DKR_OUTOFMEMORY with html
/// null.
long HandOut(const CUnicodeString& text, wchar_t*& html) {
  html = new (std::nothrow) wchar_t[text.Length() + 1];
  if (!html) return DKR_OUTOFMEMORY;
  if (text.Length() > 0) std::copy(text.GetBuffer(), text.GetBuffer() + text.Length(), html);
  html[text.Length()] = L'\0';
  return DKR_OK;
}

}  // namespace

long CXPLStructureRoot::GetParaRangeHTML(CXPLPageProvider& provider, unsigned first,
                                         unsigned end, CUnicodeString& out,
                                         IXEKHTMLHelper* helper) {
  out.Empty();
  if (first >= end) return DKR_OK;
  InstallRegionPictures();
  LinkTargets targets(helper);
  bool lastHadPieces = false;
  std::wstring all;
  try {
    for (uint64_t index = first; index < end; ++index) {
      const unsigned p = static_cast<unsigned>(index);
      targets.Fetch(p);
      lastHadPieces = false;
      // Past the last paragraph the source has nothing more to give: the rest is missing too.
      if (!m_pSource || m_pSource->ParseToParagraph(p, &provider) != DKR_OK) break;
      IXPLParagraph* paragraph = GetFullParsedParagraph(&provider, p);
      const XPLDispPieceList* list = paragraph ? paragraph->GetDispPieceList() : nullptr;
      if (!list || list->empty()) continue;
      lastHadPieces = true;
      // A copy: a piece's HTML may fetch pages, never paragraphs, but the list is lent.
      const XPLDispPieceList pieces = *list;
      const auto anchors = TargetsByPiece(pieces, targets);
      std::vector<__XEK_DPPIECECONTINUITYINFO> records =
          CXPLDispPiece::CreateContinuityInfoArray(pieces, helper);
      // The paragraph element's: the first written piece's that has one.
      const CXPLPieceStyle* style = nullptr;
      std::wstring body;
      for (size_t i = 0; i < pieces.size(); ++i) {
        CXPLDispPiece* piece = pieces[i];
        if (!piece) continue;
        const auto held = anchors.find(i);
        if (held != anchors.end()) {
          for (const XEK_LINKTARGETINFO* target : held->second) {
            if (!target->pszTargetID) continue;
            body += L"<a id=\"";
            AppendAttrValue(target->pszTargetID, body);
            body += L"\"/>";
          }
        }
        records[i].styleID = style ? style->GetID() : 0;
        if (piece->GetType() == XPL_DISPPIECE_TEXT &&
            piece->GetSubType() == XPL_DISPPIECE_SUB_LINEBREAK) {
          body += kParaEnd;
          body += ParaOpenTag(style);
          continue;
        }
        CUnicodeString html;
        if (!piece->GetHTML(provider, html, helper, &records[i])) continue;
        if (html.Length() > 0) body.append(html.GetBuffer(), html.Length());
        if (!style) style = piece->GetStyle();
      }
      if (body.empty()) continue;
      all += ParaOpenTag(style);
      all += body;
      all += kParaEnd;
      all += kLineFeed;
    }
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  out = all.c_str();
  if (all.empty() && lastHadPieces) return XPLR_FLOWHTML_RANGE_EMPTY;
  return DKR_OK;
}

long CXPLStructureRoot::GetParaRangeHTML(unsigned first, unsigned end, CUnicodeString& out,
                                         IXEKHTMLHelper* helper) {
  CXPLPageProvider provider(m_pDoc);
  return GetParaRangeHTML(provider, first, end, out, helper);
}

long CXPLStructureRoot::GetPageAsHTML(unsigned pageNum, CUnicodeString& out) {
  if (!m_pDoc || pageNum == 0 || pageNum > m_pDoc->GetPageCount()) return DKR_INVALIDARG;
  if (!m_pSource) return XPLR_FLOWHTML_PAGE_NOSOURCE;
  const long pageId = m_pDoc->GetPageIDByNum(pageNum);
  if (pageId == 0) return XPLR_FLOWHTML_PAGE_NOPAGEID;
  CXPLPageProvider provider(m_pDoc);
  uint64_t first = 0;
  bool found = false;
  for (;; ++first) {
    if (first > 0xFFFFFFFFu) return XPLR_FLOWHTML_PAGE_NOPARA;
    const unsigned p = static_cast<unsigned>(first);
    if (m_pSource->ParseToParagraph(p, &provider) != DKR_OK) break;
    IXPLParagraph* paragraph = m_pSource->GetParagraph(p);
    if (paragraph && paragraph->StartsWithPage(pageId)) {
      found = true;
      break;
    }
  }
  if (!found) return XPLR_FLOWHTML_PAGE_NOPARA;
  uint64_t end = first + 1;
  for (; end <= 0xFFFFFFFFu; ++end) {
    const unsigned p = static_cast<unsigned>(end);
    if (m_pSource->ParseToParagraph(p, &provider) != DKR_OK) break;
    IXPLParagraph* paragraph = m_pSource->GetParagraph(p);
    if (!paragraph || !paragraph->StartsWithPage(pageId)) break;
  }
  const long rc = GetParaRangeHTML(provider, static_cast<unsigned>(first),
                                   static_cast<unsigned>(std::min<uint64_t>(end, 0xFFFFFFFFu)),
                                   out, nullptr);
  if (rc != DKR_OK) return rc;
  if (out.IsEmpty()) return XPLR_FLOWHTML_PAGE_EMPTY;
  return DKR_OK;
}

long CXPLStructureRoot::GetPageAsHTML(unsigned pageNum, wchar_t*& html) {
  CUnicodeString text;
  const long rc = GetPageAsHTML(pageNum, text);
  if (rc != DKR_OK) return rc;
  return HandOut(text, html);
}

void CXPLStructureRoot::FreePageHTML(wchar_t* html) { delete[] html; }

long CXPLStructureRoot::GetSectionAsHTML(unsigned sectionIndex, CUnicodeString& out,
                                         IXEKHTMLHelper* helper) {
  if (m_nMode == DK_STRUCTURE_BUILT) return DKR_FAILED;
  ParseToEnd();  // a failed read still exports what was read
  if (m_pStories.empty()) return DKR_FAILED;
  unsigned first = 0, end = 0;
  if (!GetSectionParaRange(sectionIndex, first, end)) return DKR_FAILED;
  return GetParaRangeHTML(first, end, out, helper);
}

long CXPLStructureRoot::GetSectionAsHTML(unsigned sectionIndex, wchar_t*& html) {
  CUnicodeString text;
  const long rc = GetSectionAsHTML(sectionIndex, text, nullptr);
  if (rc == DKR_FAILED) return XPLR_FLOWHTML_SECTION;
  if (rc != DKR_OK) return rc;
  return HandOut(text, html);
}

void CXPLStructureRoot::FreeSectionHTML(wchar_t* html) { delete[] html; }

long CXPLStructureRoot::GetRangeAsHTML(const __DK_FLOWPOSITION& start,
                                       const __DK_FLOWPOSITION& end, wchar_t*& html) {
  CUnicodeString text;
  const long rc = GetParaRangeHTML(start.nParaIndex, end.nParaIndex, text, nullptr);
  if (rc != DKR_OK) return rc;
  return HandOut(text, html);
}

void CXPLStructureRoot::FreeRangeHTML(wchar_t* html) { delete[] html; }

long CXPLStructureRoot::GetImageDataByID(unsigned pageNum, long objectId, double zoom,
                                         __DKFILEINFO& info) {
  if (!m_pDoc) return DKR_FAILED;
  // The provider binds the page's references to the document and gives it back on return.
  CXPLPageProvider provider(m_pDoc);
  CXPLObject* object = provider.GetPageByPageNum(pageNum, nullptr);
  if (!object || object->GetObjType() != XPL_OBJ_PAGE) return DKR_FAILED;
  return GetDisplayImageFileData(static_cast<CXPLPage*>(object), objectId, m_pDoc->GetDocUnit(),
                                 zoom, info);
}

long CXPLStructureRoot::GetDisplayImageFileData(CXPLPage* page, long id, double docUnit,
                                                double zoom, __DKFILEINFO& info) {
  if (!page || id == 0) return DKR_FAILED;
  CXPLGraphicRef* ref = page->GetGraphicRefByID(id);
  CXPLPageBlock* block = page->GetPageBlock(id);
  if (!ref && !block) return DKR_FAILED;
  __DK_BOX box{};
  if (ref) {
    if (const __DK_BOX* boundary = ref->GetBoundary()) box = *boundary;
    if (!ref->m_pClips.empty()) box = GetBoxIntersect(box, ref->GetClipBox());
  } else if (block->m_nFlag == 1) {
    box = block->GetContentBoundary();
  }
  info.data = nullptr;
  info.length = 0;
  const double width = std::fabs(box.x1 - box.x0), height = std::fabs(box.y1 - box.y0);
  if (!(docUnit > 0) || !(zoom > 0) || !(width > 0) || !(height > 0))
    return XPLR_FLOWPICTURE_REGION;

  // Truncated, at least one pixel; a size that is not finite or passes the device's ceiling
  // is refused before any allocation.
  const double scale = zoom * kPictureDPI * docUnit / 25.4;
  const double w = std::max(1.0, std::floor(width * scale));
  const double h = std::max(1.0, std::floor(height * scale));
  if (!std::isfinite(w) || !std::isfinite(h) || w > kMaxImageSide || h > kMaxImageSide)
    return DKR_INVALIDARG;
  const int64_t W = static_cast<int64_t>(w), H = static_cast<int64_t>(h);
  if (!ImageSizeAllowed(W, H)) return DKR_INVALIDARG;
  const size_t bytes = static_cast<size_t>(W * H * 4);
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[bytes]);
  if (!pixels) return DKR_OUTOFMEMORY;
  std::memset(pixels.get(), 0xFF, bytes);  // opaque white

  __DK_OUTPUTBITMAP target;
  target.width = static_cast<int32_t>(W);
  target.height = static_cast<int32_t>(H);
  target.format = DK_BITMAP_OPAQUE;
  target.rowBytes = static_cast<int32_t>(W * 4);
  target.resolution = static_cast<int32_t>(kPictureDPI);
  target.pixels = pixels.get();
  {
    ICPKOutputSystem* made = nullptr;
    const long rc = ICPKOutputSystem::CreateDefaultOutputSystem(DK_OUTPUTDEV_BITMAP, &target, made);
    std::unique_ptr<ICPKOutputSystem> device(made);
    if (rc == DKR_FAILED || (rc == DKR_OK && !device)) return XPLR_FLOWPICTURE_DEVICE;
    if (rc != DKR_OK) return rc;
    if (device->BeginPage(DK_OUTPUTDEV_BITMAP, &target, false, nullptr, nullptr) != 1)
      return XPLR_FLOWPICTURE_BEGINPAGE;
    device->SetSmoothFlag(DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT);
    Draw(page, id, device.get(), box, __DK_POS{0, 0}, static_cast<double>(W),
         static_cast<double>(H), 0);
    if (device->EndPage() != 1) return XPLR_FLOWPICTURE_ENDPAGE;
  }

  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ConvertBMPDataToJpeg(pixels.get(), static_cast<long>(W), static_cast<long>(H), jpeg, size);
  if (!jpeg || size == 0 || size > 0x7FFFFFFFul) {
    std::free(jpeg);
    return XPLR_FLOWPICTURE_ENCODE;
  }
  std::fill(std::begin(info.name), std::end(info.name), L'\0');
  std::wcscpy(info.name, L"jpg");
  info.length = static_cast<int32_t>(size);
  info.data = jpeg;
  return DKR_OK;
}

long CXPLStructureRoot::ConvertBMPDataToJpeg(unsigned char* pixels, long width, long height,
                                             unsigned char*& jpeg, unsigned long& size) {
  jpeg = nullptr;
  size = 0;
  if (!pixels || !ImageSizeAllowed(width, height)) return DKR_INVALIDARG;
  // In place: pixel i's red, green and blue move to 3i, never past bytes still to be read.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char b = pixels[4 * i], g = pixels[4 * i + 1], r = pixels[4 * i + 2];
    pixels[3 * i] = r;
    pixels[3 * i + 1] = g;
    pixels[3 * i + 2] = b;
  }
  if (!EncodeJpegRGB(pixels, static_cast<int>(width), static_cast<int>(height), kPictureQuality,
                     jpeg, size))
    return XPLR_FLOWPICTURE_ENCODE;
  return DKR_OK;
}

void CXPLStructureRoot::FreeDisplayImageFileData(__DKFILEINFO& info) {
  if (!info.data) return;
  std::free(info.data);
  info.data = nullptr;
  info.length = 0;
  info.name[0] = L'\0';
}
