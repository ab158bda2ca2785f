// What one resource part answers of itself, and the font list of any resource (it needs the
// font layer, which the model bases stand below). The list of parts answers over its parts in
// CXPLResourceCollection.cpp; the rest of CXPLResource is with the model bases.
#include "engine/model/resource/CXPLSingleResource.h"

#include "engine/base/CDKRWLock.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLResourceCollection.h"

#include <cwchar>
#include <memory>
#include <new>

namespace {

// A new[] copy of a text; null for null or without memory.
wchar_t* NewTextCopy(const wchar_t* text) {
  if (!text) return nullptr;
  const size_t n = std::wcslen(text);
  wchar_t* copy = new (std::nothrow) wchar_t[n + 1];
  // The count n + 1 takes the terminator along.
  if (copy) std::wmemcpy(copy, text, n + 1);
  return copy;
}

// XEK_UNIT_TYPE_COUNT is the upper bound and not a type itself.
bool TypeInRange(XEK_UNIT_TYPE type) { return type >= XEK_UNIT_ANY && type < XEK_UNIT_TYPE_COUNT; }

}  // namespace

// ---- The font list of any resource

long CXPLResource::GetFontInfo(__XEK_DOCFONTINFO*& infos, unsigned& count) {
  // Cleared first, so every failure leaves the caller with null and 0.
  infos = nullptr;
  count = 0;
  __DK_FONT* fonts = nullptr;
  unsigned n = 0;
  long rc = GetAllFonts(fonts, n);
  // Takes the array before the code is looked at, so it is freed on every way out; fonts stays
  // readable until the end.
  std::unique_ptr<__DK_FONT[]> held(fonts);
  if (rc != 0) return rc;
  if (n == 0) return 0;
  std::unique_ptr<__XEK_DOCFONTINFO[]> made(new (std::nothrow) __XEK_DOCFONTINFO[n]);
  if (!made) return DKR_OUTOFMEMORY;
  CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(GetParserContext());
  for (unsigned i = 0; i < n; ++i) {
    __XEK_DOCFONTINFO& info = made[i];
    const __DK_FONT& font = fonts[i];
    info.embedded = font.m_bEmbedded;
    info.encoding = font.m_nEncoding;
    info.faceName = NewTextCopy(font.m_pFaceName);
    // A null copy means lost memory only when there was a name to copy.
    bool lost = font.m_pFaceName && !info.faceName;
    if (!font.m_bEmbedded && engine && font.m_pFaceName) {
      CUnicodeString actual;
      {
        // The read lock covers just the lookup; the name is copied after it is released.
        CDKRWLock lock(engine->LockHandle(), DK_RWLOCK_READ);
        engine->GetActualFaceName(font.m_pFaceName, actual);
      }
      if (!actual.IsEmpty()) {
        info.actualFaceName = NewTextCopy(actual.GetBuffer());
        lost = lost || !info.actualFaceName;
      }
    }
    if (lost) {
      // Entry i may already hold one of its names, hence i + 1. The array is released first
      // because FreeDocFontInfo deletes it as well as the names.
      FreeDocFontInfo(made.release(), i + 1);
      return DKR_OUTOFMEMORY;
    }
  }
  infos = made.release();
  count = n;
  return 0;
}

void CXPLResource::FreeDocFontInfo(__XEK_DOCFONTINFO* infos, unsigned count) {
  // A count of 0 frees nothing, so the count must be the one GetFontInfo gave; it never gives an
  // array with 0.
  if (!infos || count == 0) return;
  for (unsigned i = 0; i < count; ++i) {
    delete[] infos[i].faceName;
    delete[] infos[i].actualFaceName;
  }
  delete[] infos;
}

// ---- CXPLSingleResource

CXPLSingleResource::~CXPLSingleResource() {
  // m_registry is declared after m_pCollections and would be destroyed before it, so the
  // collections are emptied by hand here.
  m_pCollections.clear();  // the units go while the registry still lists them
}

unsigned CXPLSingleResource::GetUnitCount() const {
  size_t n = 0;
  for (const auto& list : m_pCollections) n += list ? list->GetUnitCount() : 0;
  return static_cast<unsigned>(n);
}

CXPLBaseUnit* CXPLSingleResource::GetUnitByIndex(unsigned index) const {
  // The collections are indexed as one sequence: with sizes 3 and 2, index 4 becomes index 1 of
  // the second. An index past the end gives null.
  size_t i = index;
  for (const auto& list : m_pCollections) {
    if (!list) continue;
    if (i < list->GetUnitCount()) return list->GetUnitByIndex(i);
    i -= list->GetUnitCount();
  }
  return nullptr;
}

long CXPLSingleResource::GetAllFonts(__DK_FONT*& fonts, unsigned& count) {
  fonts = nullptr;
  count = 0;
  CXPLUnitRegistry::UnitMap* map = m_registry.GetBaseMap(XEK_UNIT_FONT);
  if (!map || map->empty()) return 0;
  fonts = new (std::nothrow) __DK_FONT[map->size()];
  if (!fonts) return DKR_OUTOFMEMORY;
  // count serves as the fill position and ends as the number of fonts.
  for (const auto& entry : *map) static_cast<CXPLFont*>(entry.second)->GetDKFont(fonts[count++]);
  return 0;
}

void CXPLSingleResource::GetReferendedLocs(std::vector<CUnicodeString>& locs) {
  for (const auto& entry : m_registry.AllUnits()) entry.second->GetReferendedLocs(locs);
  locs.push_back(m_strLocation);
}

CXPLSingleResource* CXPLSingleResource::GetUnitOwnerResource(long id, XEK_UNIT_TYPE type) {
  // The nearest resource wins: this part is asked first, then the chain of parents, and null comes
  // back when none holds the unit.
  if (LocalLookUpBaseUnit(id, type)) return this;
  CXPLResource* parent = GetParentResource();
  return parent ? parent->GetUnitOwnerResource(id, type) : nullptr;
}

CXPLBaseUnit* CXPLSingleResource::LocalLookUpBaseUnit(long id, XEK_UNIT_TYPE type) {
  // Checked first so that GetBaseMap is never called with a type out of range.
  if (!TypeInRange(type)) return nullptr;
  CXPLUnitRegistry::UnitMap* map =
      type == XEK_UNIT_ANY ? &m_registry.AllUnits() : m_registry.GetBaseMap(type);
  if (!map) return nullptr;
  auto it = map->find(id);
  return it == map->end() ? nullptr : it->second;
}

CXPLEmbeddedFontCluster* CXPLSingleResource::LocalLookUpEmbeddedFontCluster(long id) {
  // The lookup by this type is what makes the downcast valid; a null result stays null through it.
  return static_cast<CXPLEmbeddedFontCluster*>(
      LocalLookUpBaseUnit(id, XEK_UNIT_EMBEDDEDFONTCLUSTER));
}

const CUnicodeString& CXPLSingleResource::GetResBaseLoc() {
  // The flag is needed because one field holds both the text as read and the resolved folder;
  // without it the folder would be resolved again on every call.
  if (!m_bBaseLocResolved) {
    m_strBaseLoc = XPLResBaseLoc(*this);
    m_bBaseLocResolved = true;
  }
  return m_strBaseLoc;
}
