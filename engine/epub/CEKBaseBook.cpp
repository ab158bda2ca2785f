// The package part of the base book, and the calls the CSS parser registers its results with.
#include "engine/epub/CEKBaseBook.h"

#include "engine/epub/CE2XPageParserKey.h"
#include "engine/epub/CEKNCXParser.h"
#include "engine/epub/CEKOPFParser.h"
#include "engine/epub/CEKRootParser.h"
#include "engine/epub/EKResult.h"
#include "engine/epub/EKVocabulary.h"

#include <string>

CE2XPageParserKey* CEKBaseBook::m_psPageParserKey = nullptr;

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

long CEKBaseBook::Init() {
  if (!m_psPageParserKey) {
    m_psPageParserKey = new CE2XPageParserKey;
    m_psPageParserKey->RegInit();
  }
  return EKR_OK;
}

void CEKBaseBook::UnInit() {
  delete m_psPageParserKey;
  m_psPageParserKey = nullptr;
}

bool CEKBaseBook::AddBasicStyle(__EKCSSSTYLE* style,
                                const std::vector<__EKBASECSSADDVAL>& selectors, long sheetId,
                                unsigned long order) {
  if (!style || selectors.empty()) return false;
  BasicStyle rule;
  rule.sheetId = sheetId;
  rule.order = order;
  rule.selectors = selectors;
  rule.style.reset(style);
  style->id = GenerateID();
  style->idList.assign(1, style->id);
  basicStyles.push_back(std::move(rule));
  if (style->font && !style->font->families.empty()) AddFontInfo(style->font, nullptr, false);
  return true;
}

namespace {

bool StylesFit(long a, long b) { return (a == 2) == (b == 2); }
bool WeightsFit(long a, long b) {
  return a == b || (a == 400 && b == 0) || (a == 0 && b == 400);
}
bool HeavyWeight(long w) { return w > 600; }

}  // namespace

void CEKBaseBook::AddFontInfo(__EKCSSFONTINFO* info,
                              const std::vector<const __EKEPUBMANIFEST*>* files, bool first) {
  if (!info) return;
  const bool resolvedWasEmpty = info->fontItems.empty();
  for (const CUnicodeString& family : info->families) {
    long generic = 0;
    if (m_psPageParserKey) {
      m_psPageParserKey->FindCSS(EK_CSSTAB_GENERICFAMILY, family.GetBuffer(), generic);
    }
    EKCSSREF trimmed(family.GetBuffer(), family.GetBuffer() + family.Length());
    CE2XPageParserKey::TrimSpaceForWord(trimmed);
    const CUnicodeString name(std::wstring(trimmed.first, trimmed.second).c_str());
    std::unique_ptr<__EKCSSFONT>& font = fonts[name];
    if (!font) {
      font.reset(new __EKCSSFONT);
      font->name = name;
    }
    __EKCSSFONTITEM* variant = nullptr;
    for (__EKCSSFONTITEM* v : font->variants) {
      if (StylesFit(v->style, info->style) && WeightsFit(v->weight, info->weight)) {
        variant = v;
        break;
      }
    }
    if (!variant) {
      variant = new __EKCSSFONTITEM;
      variant->id = GenerateID();
      variant->family = font->name.GetBuffer();
      variant->genericFamily = generic;
      variant->style = info->style;
      variant->weight = info->weight;
      variant->font = font.get();
      font->variants.push_back(variant);
    }
    if (resolvedWasEmpty) info->fontItems.push_back(variant);
    if (files) {
      variant->files = *files;
    } else if (variant->files.empty() && font->variants.size() >= 2) {
      const __EKCSSFONTITEM* donor = nullptr;
      for (const __EKCSSFONTITEM* v : font->variants) {
        if (v != variant && !v->files.empty() && StylesFit(v->style, variant->style) &&
            HeavyWeight(v->weight) == HeavyWeight(variant->weight)) {
          donor = v;
          break;
        }
      }
      for (size_t i = 0; !donor && i < font->variants.size(); ++i) {
        const __EKCSSFONTITEM* v = font->variants[i];
        if (v != variant && !v->files.empty() &&
            HeavyWeight(v->weight) == HeavyWeight(variant->weight)) {
          donor = v;
        }
      }
      if (donor) variant->files = donor->files;
    }
    if (!variant->files.empty()) variant->hasFiles = true;
    if (first && !info->fontItems.empty() && info->fontItems.front() != variant) {
      info->fontItems.insert(info->fontItems.begin(), variant);
    }
  }
}

__EKCSSINCLUDEDATA* CEKBaseBook::FindOrAddStyleFileRel(const CUnicodeString& path, bool& isNew) {
  std::unique_ptr<__EKCSSINCLUDEDATA>& rec = styleFiles[path];
  isNew = !rec;
  if (!rec) {
    rec.reset(new __EKCSSINCLUDEDATA);
    rec->id = GenerateID();
    rec->path = path;
  }
  return rec.get();
}
