// The page's content as linked lists and enumerators, and the fonts of its text. A list is
// built aside and swapped in under the page's write lock, so a failed build leaves no list
// and readers never see half of one.
#include "engine/base/CDKRWLock.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"

#include <new>

namespace {

template <typename Node, typename Release>
void FreeList(Node*& head, Release release) {
  while (head) {
    Node* next = head->next;
    release(*head);
    delete head;
    head = next;
  }
}

/// Appends nodes filled by fill(node) while more() holds; 8 on an allocation failure (the
/// nodes made are discarded).
template <typename Node, typename More, typename Fill, typename Release>
long BuildList(Node*& head, More more, Fill fill, Release release) {
  head = nullptr;
  Node** tail = &head;
  while (more()) {
    Node* node = new (std::nothrow) Node();
    if (!node) {
      FreeList(head, release);
      return DKR_OUTOFMEMORY;
    }
    *tail = node;
    tail = &node->next;
    if (fill(*node) == DKR_OUTOFMEMORY) {
      FreeList(head, release);
      return DKR_OUTOFMEMORY;
    }
  }
  return 0;
}

}  // namespace

void CXPLPageText::FreeTextNodes() { FreeList(m_pTextNodes, [](__XEK_TEXTNODE&) {}); }
void CXPLPageText::FreeTextCodeNodes() { FreeList(m_pTextCodeNodes, [](__XEK_TEXTCODENODE&) {}); }
void CXPLPageText::FreePathNodes() { FreeList(m_pPathNodes, [](__XEK_PATHNODE&) {}); }
void CXPLPageText::FreeImageNodes() {
  FreeList(m_pImageNodes, [](__XEK_IMAGENODE& n) { CXPLImage::FreeImageData(n.info.imageData); });
}

void CXPLPageText::FreeAllTempData() {
  CDKRWLock lock(m_pPage ? m_pPage->Lock() : nullptr, DK_RWLOCK_WRITE);
  FreeTextNodes();
  FreeTextCodeNodes();
  FreePathNodes();
  FreeImageNodes();
  for (__XEK_SEARCHRESULT& r : m_results) {
    delete[] r.boxes;
    delete[] r.context;
  }
  m_results.clear();
}

long CXPLPageText::GetPageTextContentStream(__XEK_TEXTNODE*& head) {
  head = nullptr;
  std::unique_ptr<IXEKTextEnumerator> e(GetPageTextContentEnumerator());
  if (!e) return DKR_OUTOFMEMORY;
  __XEK_TEXTNODE* list = nullptr;
  const long rc = BuildList(
      list, [&] { return e->MoveNext(); }, [&](__XEK_TEXTNODE& n) { return e->Current(n.info); },
      [](__XEK_TEXTNODE&) {});
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_WRITE);
  FreeTextNodes();
  if (rc != 0) return rc;
  if (!list) return XPLR_PAGETEXT_NOTEXT;
  m_pTextNodes = head = list;
  return 0;
}

long CXPLPageText::GetPageTextCodeContentStream(__XEK_TEXTCODENODE*& head) {
  head = nullptr;
  std::unique_ptr<IXEKTextEnumerator> texts(GetPageTextContentEnumerator());
  if (!texts) return DKR_OUTOFMEMORY;
  __XEK_TEXTCODENODE* list = nullptr;
  __XEK_TEXTCODENODE** tail = &list;
  long rc = 0;
  while (rc == 0 && texts->MoveNext()) {
    IXEKTextCodeEnumerator* codes = texts->GetTCEnum();
    if (!codes) {
      rc = DKR_OUTOFMEMORY;
      break;
    }
    while (codes->MoveNext()) {
      auto* node = new (std::nothrow) __XEK_TEXTCODENODE();
      if (!node) {
        rc = DKR_OUTOFMEMORY;
        break;
      }
      *tail = node;
      tail = &node->next;
      codes->Current(node->info);
      // The enumerator's buffer lives only until its next record: the node keeps a copy.
      if (node->info.ends) {
        const size_t n = std::char_traits<wchar_t>::length(node->info.text);
        node->ends.assign(node->info.ends, node->info.ends + n);
        node->info.ends = node->ends.data();
      }
    }
    texts->FreeTCEnum(codes);
  }
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_WRITE);
  FreeTextCodeNodes();
  if (rc != 0) {
    FreeList(list, [](__XEK_TEXTCODENODE&) {});
    return rc;
  }
  if (!list) return XPLR_PAGETEXT_NOTEXTCODE;
  m_pTextCodeNodes = head = list;
  return 0;
}

long CXPLPageText::GetPagePathContentStream(__XEK_PATHNODE*& head) {
  head = nullptr;
  std::unique_ptr<IXEKPathEnumerator> e(GetPagePathContentEnumerator());
  if (!e) return DKR_OUTOFMEMORY;
  auto release = [](__XEK_PATHNODE&) {};
  __XEK_PATHNODE* list = nullptr;
  const long rc = BuildList(
      list, [&] { return e->MoveNext(); }, [&](__XEK_PATHNODE& n) { return e->Current(n.info); },
      release);
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_WRITE);
  FreePathNodes();
  if (rc != 0) return rc;
  if (!list) return XPLR_PAGETEXT_NOPATH;
  m_pPathNodes = head = list;
  return 0;
}

long CXPLPageText::GetPageImageContentStream(__XEK_IMAGENODE*& head) {
  head = nullptr;
  std::unique_ptr<IXEKImageEnumerator> e(GetPageImageContentEnumerator());
  if (!e) return DKR_OUTOFMEMORY;
  auto release = [](__XEK_IMAGENODE& n) { CXPLImage::FreeImageData(n.info.imageData); };
  __XEK_IMAGENODE* list = nullptr;
  const long rc = BuildList(
      list, [&] { return e->MoveNext(); },
      [&](__XEK_IMAGENODE& n) {
        const long r = e->Current(n.info);
        return r == DKR_OUTOFMEMORY ? r : 0;  // an image without data still gets its node
      },
      release);
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_WRITE);
  FreeImageNodes();
  if (rc != 0) return rc;
  if (!list) return XPLR_PAGETEXT_NOIMAGE;
  m_pImageNodes = head = list;
  return 0;
}

IXEKTextEnumerator* CXPLPageText::GetPageTextContentEnumerator() {
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_READ);
  return new (std::nothrow) CXEKTextEnumerator(PageWalk(m_pPage, XEK_UNIT_TEXT));
}

IXEKPathEnumerator* CXPLPageText::GetPagePathContentEnumerator() {
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_READ);
  return new (std::nothrow) CXEKPathEnumerator(PageWalk(m_pPage, XEK_UNIT_PATH));
}

IXEKImageEnumerator* CXPLPageText::GetPageImageContentEnumerator() {
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_READ);
  return new (std::nothrow) CXEKImageEnumerator(PageWalk(m_pPage, XEK_UNIT_IMAGE));
}

IXEKGraphicRefEnumerator* CXPLPageText::GetPageGraphicRefEnumerator(int type) {
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_READ);
  return new (std::nothrow) CXEKGraphicRefEnumerator(PageWalk(m_pPage, type));
}

IXEKGraphicRefEnumerator* CXPLPageText::GetPageAnnotEnumerator() {
  auto* e = static_cast<CXEKGraphicRefEnumerator*>(GetPageGraphicRefEnumerator(0));
  if (e) e->m_bAnnotationsOnly = true;
  return e;
}

IXEKGraphicRefEnumerator* CXPLPageText::GetPageCustomObjectEnumerator() {
  auto* e = static_cast<CXEKGraphicRefEnumerator*>(GetPageGraphicRefEnumerator(0));
  if (e) e->m_bCustomObjectsOnly = true;
  return e;
}

long CXPLPageText::GetPageFontInfo(__XEK_PAGEFONTINFO*& fonts, unsigned int& count) {
  fonts = nullptr;
  count = 0;
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  std::unique_ptr<CXPLGREnumerator> walk = PageWalk(m_pPage, XEK_UNIT_TEXT);
  if (!walk) return 0;
  std::vector<__XEK_PAGEFONTINFO> found;
  try {
    while (walk->MoveNext()) {
      CXPLGraphicRef* ref = walk->Current();
      if (!ref || !ref->m_pUnit) continue;
      const __DK_FONT& f = static_cast<CXPLText*>(ref->m_pUnit)->GetDKFont();
      bool known = false;
      for (const auto& have : found) known = known || have.id == f.m_nID;
      if (known) continue;
      __XEK_PAGEFONTINFO info;
      info.id = f.m_nID;
      if (f.m_pFaceName) info.faceName = f.m_pFaceName;
      if (f.m_pFamilyName) info.familyName = f.m_pFamilyName;
      info.style = f.m_nStyle;
      info.weight = f.m_nWeight;
      found.push_back(std::move(info));
    }
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  if (found.empty()) return 0;
  fonts = new (std::nothrow) __XEK_PAGEFONTINFO[found.size()];
  if (!fonts) return DKR_OUTOFMEMORY;
  for (size_t i = 0; i < found.size(); ++i) fonts[i] = std::move(found[i]);
  count = static_cast<unsigned>(found.size());
  return 0;
}

void CXPLPageText::FreePageFontInfo(__XEK_PAGEFONTINFO* fonts, unsigned int) { delete[] fonts; }
