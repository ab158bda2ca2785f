// The page's content as linked lists and enumerators, and the fonts of its own resources. A list
// is built aside and swapped in under the page's write lock, so a failed build leaves no list
// and readers never see half of one.
#include "engine/base/CDKRWLock.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cwchar>
#include <memory>
#include <new>
#include <vector>

namespace {

/// A new[] zero-terminated copy of the text; null without memory.
wchar_t* CopyText(const CUnicodeString& text) {
  // An empty text still gives an array of one character, the terminator, so a null result means
  // only that memory ran out. The caller frees the copy with delete[], as FreePageFontInfo does.
  const size_t length = static_cast<size_t>(text.Length());
  auto* copy = new (std::nothrow) wchar_t[length + 1];
  if (!copy) return nullptr;
  if (length) std::wmemcpy(copy, text.GetBuffer(), length);
  copy[length] = 0;
  return copy;
}

// release(node) runs before the node is deleted and frees what the node's own destructor leaves
// behind. The loop reads next before the delete and leaves head null, so a second call finds
// nothing to free.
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
  // tail holds the address of the pointer the next node goes into: head at first, then next of the
  // node just made. That keeps the order of the walk without a special case for the first node.
  Node** tail = &head;
  while (more()) {
    Node* node = new (std::nothrow) Node();
    if (!node) {
      FreeList(head, release);
      return DKR_OUTOFMEMORY;
    }
    *tail = node;
    tail = &node->next;
    // The node is already linked here, so a fill that runs out of memory has its half-filled node
    // discarded with the others. Any other result of fill leaves the node in the list and the walk
    // goes on.
    if (fill(*node) == DKR_OUTOFMEMORY) {
      FreeList(head, release);
      return DKR_OUTOFMEMORY;
    }
  }
  return 0;
}

}  // namespace

// The Free...Nodes methods take no lock, since their callers already hold the page's write lock.
// Nothing beyond the node is released for text and paths; a text code node's ends copy goes with
// its vector.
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
  // Search results are freed inside this locked section instead of through FreeFindTextResult,
  // which takes the same write lock itself.
  for (__XEK_SEARCHRESULT& r : m_results) {
    delete[] r.boxes;
    delete[] r.context;
  }
  m_results.clear();
}

long CXPLPageText::GetPageTextContentStream(__XEK_TEXTNODE*& head) {
  head = nullptr;
  // The getter's read lock has ended when it returns, so the list is built without a lock and the
  // write lock is taken only for the swap.
  std::unique_ptr<IXEKTextEnumerator> e(GetPageTextContentEnumerator());
  if (!e) return DKR_OUTOFMEMORY;
  __XEK_TEXTNODE* list = nullptr;
  const long rc = BuildList(
      list, [&] { return e->MoveNext(); }, [&](__XEK_TEXTNODE& n) { return e->Current(n.info); },
      [](__XEK_TEXTNODE&) {});
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_WRITE);
  // The former list goes before rc is looked at: nodes handed out by an earlier call are invalid
  // after this one even when it fails or finds no text.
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
        // This break leaves only the inner loop, so FreeTCEnum still takes back the run
        // enumerator; rc then ends the outer loop.
        rc = DKR_OUTOFMEMORY;
        break;
      }
      *tail = node;
      tail = &node->next;
      codes->Current(node->info);
      // The enumerator's buffer lives only until its next record: the node keeps a copy.
      if (node->info.ends) {
        // A run has one end per character, so the length of its text is the number of ends to
        // copy: three for "abc".
        const size_t n = std::char_traits<wchar_t>::length(node->info.text);
        node->ends.assign(node->info.ends, node->info.ends + n);
        // The node stays at its heap address until it is deleted, so the pointer into its own
        // vector remains good for as long as the node lives.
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
  // BuildList calls this for the images already loaded when a later one runs out of memory.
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
  // A page without content gives a null walk, and the enumerator is made all the same, so the list
  // getters can read a null result as lack of memory. The lock covers the making of the walk, not
  // its later steps.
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
  // The walk is made with type 0 and narrowed by this flag, set before the caller can take a first
  // step. The cast holds because GetPageGraphicRefEnumerator makes exactly this class.
  if (e) e->m_bAnnotationsOnly = true;
  return e;
}

IXEKGraphicRefEnumerator* CXPLPageText::GetPageCustomObjectEnumerator() {
  auto* e = static_cast<CXEKGraphicRefEnumerator*>(GetPageGraphicRefEnumerator(0));
  if (e) e->m_bCustomObjectsOnly = true;
  return e;
}

long CXPLPageText::GetPageFontInfo(__XEK_DOCFONTINFO*& fonts, unsigned int& count) {
  CDKRWLock lock(m_pPage->Lock(), DK_RWLOCK_WRITE);
  if (lock.Failed()) return DKR_LOCK_FAILED;
  CXPLResourceCollection* own = m_pPage->GetOwnResCollection();
  if (!own) return 0;
  fonts = nullptr;
  count = 0;
  std::vector<const CXPLFont*> found;
  try {
    for (unsigned i = 0; i < own->GetResourceCount(); ++i) {
      CXPLUnitRegistry* registry = own->GetResourceByIndex(i)->GetUnitRegistry();
      CXPLUnitRegistry::UnitMap* map = registry ? registry->GetBaseMap(XEK_UNIT_FONT) : nullptr;
      if (!map) continue;
      for (const auto& entry : *map) found.push_back(static_cast<const CXPLFont*>(entry.second));
    }
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  if (found.empty()) return 0;
  std::unique_ptr<__XEK_DOCFONTINFO[]> list(new (std::nothrow) __XEK_DOCFONTINFO[found.size()]);
  if (!list) return DKR_OUTOFMEMORY;
  CXPLParserContext* context = m_pPage->GetParserContext();
  auto* engine = context ? dynamic_cast<CXPLFontEngineImpl*>(context->FontEngine()) : nullptr;
  for (size_t i = 0; i < found.size(); ++i) {
    const CXPLFont* font = found[i];
    __XEK_DOCFONTINFO& info = list[i];
    info.embedded = font->IsEmbedded();
    info.encoding = font->GetEncoding();
    info.faceName = CopyText(font->m_strFontName);
    bool ok = info.faceName != nullptr;
    if (ok && !info.embedded && engine) {
      CUnicodeString actual;
      {
        // The engine's lock is taken while the page's is held, and only for the lookup; code that
        // needs both must keep the order page, then engine.
        CDKRWLock engineLock(engine->LockHandle(), DK_RWLOCK_READ);
        engine->GetActualFaceName(font->m_strFontName.GetBuffer(), actual);
      }
      if (!actual.IsEmpty()) ok = (info.actualFaceName = CopyText(actual)) != nullptr;
    }
    if (!ok) {
      // i + 1 takes in the entry that failed halfway. FreePageFontInfo deletes the array too, so
      // list must let go of it right after or it would be deleted twice.
      FreePageFontInfo(list.get(), static_cast<unsigned int>(i + 1));
      list.release();
      return DKR_OUTOFMEMORY;
    }
  }
  count = static_cast<unsigned int>(found.size());
  fonts = list.release();
  return 0;
}

void CXPLPageText::FreePageFontInfo(__XEK_DOCFONTINFO* fonts, unsigned int count) {
  if (!fonts || count == 0) return;
  for (unsigned int i = 0; i < count; ++i) {
    delete[] fonts[i].faceName;
    delete[] fonts[i].actualFaceName;
  }
  delete[] fonts;
}
