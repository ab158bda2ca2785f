// The package part of the base book.
#include "engine/epub/CEKBaseBook.h"

#include "engine/epub/CEKNCXParser.h"
#include "engine/epub/CEKOPFParser.h"
#include "engine/epub/CEKRootParser.h"
#include "engine/epub/EKResult.h"
#include "engine/epub/EKVocabulary.h"

long CEKBaseBook::ReadPackageFiles(COCFContainer* container, long* ncxResult) {
  if (ncxResult) *ncxResult = -1;
  rootFiles.clear();
  long rc = CEKRootParser().Parse(container, EK_EPUBROOT_LOC, &rootFiles);
  if (rc != EKR_OK) return rc;
  if (rootFiles.empty() || rootFiles.front().IsEmpty()) return EKR_PKG_NOROOTFILE;
  rc = CEKOPFParser().Parse(container, rootFiles.front(), this);
  if (rc != EKR_OK) return rc;
  if (navFile) {
    rc = CEKNCXParser().Parse(container, navFile->href, this);
    if (ncxResult) *ncxResult = rc;
  }
  return EKR_OK;
}

void CEKBaseBook::MapHrefToManifest(__EKHTMLHREFINFO& target) const {
  const int hash = target.href.Find(L'#');
  CUnicodeString path = hash < 0 ? target.href : target.href.Left(static_cast<unsigned>(hash));
  target.anchor = hash < 0 ? CUnicodeString()
                           : target.href.Mid(static_cast<unsigned>(hash) + 1,
                                             target.href.Length() - static_cast<unsigned>(hash) - 1);
  target.manifest = FindByHref(path);
}

__EKEPUBMANIFEST* CEKBaseBook::FindById(const CUnicodeString& id) const {
  auto it = idMap.find(id);
  return it == idMap.end() ? nullptr : it->second;
}

__EKEPUBMANIFEST* CEKBaseBook::FindByHref(const CUnicodeString& href) const {
  auto it = hrefMap.find(href);
  return it == hrefMap.end() ? nullptr : it->second;
}

const wchar_t* CEKBaseBook::GetInfo(int kind) const {
  if (kind <= 0 || kind >= EK_META_COUNT || !info[kind]) return nullptr;
  return info[kind]->GetBuffer();
}
