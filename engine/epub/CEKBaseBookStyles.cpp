// The base book's style registry: rules indexed by the class, id or tag of their subject, the
// cascade of an element's matches into one combined style, and the inherited styles of pieces.
//
// Design note: an element's matches are ranked in steps (class-and-id rules with the element's
// tag, then without, group by group; then tag rules; then universal rules); the first match of
// the list wins each property. Within a step a 64-bit key orders them: the rule's sheet order
// and position in the page's scope list below bit 32, the chain's length and depth above, so a
// chained rule outranks every simple one of its step. Combined styles and piece styles are
// cached by the id lists that made them, so identical elements share one style object.
#include "engine/epub/CEKBaseBook.h"

#include "engine/epub/CE2XPageParserKey.h"

#include <new>
#include <string>

// --- Style registry --------------------------------------------------------------------------

namespace {

// Chains are equal only if each step agrees in tag, combinator and text, in the same order.
// AddStyleRef uses this to tell a repeated selector from a new one.
bool SameChain(const std::vector<__EKBASECSSADDVALITEM>& a,
               const std::vector<__EKBASECSSADDVALITEM>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].tagType != b[i].tagType || a[i].combinator != b[i].combinator ||
        !(a[i].selectorText == b[i].selectorText)) {
      return false;
    }
  }
  return true;
}

// Tag type 0 and an empty selector text match anything; whatever the item does specify must hold,
// so a tag and a text both have to fit the same element.
bool ElementFits(const __EKPAGEPARSERTAGINFO* el, const __EKBASECSSADDVALITEM& item) {
  if (!el) return false;
  if (item.tagType != 0 && item.tagType != el->tagType) return false;
  if (item.selectorText.IsEmpty()) return true;
  for (const __EKCLASSANDID& c : el->classAndIds) {
    if (c.selector == item.selectorText) return true;
  }
  return false;
}

}  // namespace

// Files the style under each of its selectors. True means a new rule adopted the object, which
// m_stylesById then owns. False covers a null style or no selectors, but also the ordinary case
// where every selector was already known: the values were merged and the object is freed on
// return.
bool CEKBaseBook::AddBasicStyle(std::unique_ptr<__EKCSSSTYLE> style,
                                const std::vector<__EKBASECSSADDVAL>& selectors, long sheetId,
                                unsigned long order) {
  if (!style || selectors.empty()) return false;
  if (keepRegistrationLog) {
    BasicStyle entry;
    entry.sheetId = sheetId;
    entry.order = order;
    entry.selectors = selectors;
    // The log takes its own copy first, because registration can give the original a new id or
    // leave it to be freed after a merge.
    entry.style.reset(style->DeepCopyInfo(style->id));
    basicStyles.push_back(std::move(entry));
  }
  unsigned taken = 0;
  for (const __EKBASECSSADDVAL& sel : selectors) {
    EKCSSRuleVec* rules;
    if (sel.key.IsEmpty()) {
      rules = sel.tagType != 0 ? &m_tagRules[sel.tagType] : &m_universalRules;
    } else {
      SelectorRules& entry = m_selectorIndex[sel.key];
      rules = sel.tagType != 0 ? &entry.byTag[sel.tagType] : &entry.untagged;
    }
    AddStyleRef(*rules, style.get(), sel, sheetId, order, taken);
  }
  if (taken == 0) return false;
  // Without the release the style would be freed twice: AddCopyOrMergeStyle has already stored the
  // raw pointer in the map.
  style.release();  // the styles-by-id map holds it now
  return true;
}

// Keeps one rule per sheet and chain in the list. The list already stands for a key and tag, so
// those are not compared.
void CEKBaseBook::AddStyleRef(EKCSSRuleVec& rules, __EKCSSSTYLE* style,
                              const __EKBASECSSADDVAL& selector, long sheetId,
                              unsigned long order, unsigned& taken) {
  for (size_t i = rules.size(); i-- > 0;) {
    __EKBASECSSVAL& rule = rules[i];
    if (rule.style && rule.sheetId == sheetId && SameChain(rule.chain, selector.chain)) {
      AddCopyOrMergeStyle(style, rule.style, taken);
      return;
    }
  }
  __EKBASECSSVAL rule;
  rule.sheetId = sheetId;
  rule.order = order;
  rule.chain = selector.chain;
  rules.push_back(std::move(rule));
  // The style is set through the stored rule, since the local one has been moved from.
  AddCopyOrMergeStyle(style, rules.back().style, taken);
}

// Merges into a target that exists; otherwise the first empty slot adopts the caller's object and
// later ones get deep copies. Three new selectors thus receive the original and two copies,
// leaving taken at 3, and each copy has its own id.
void CEKBaseBook::AddCopyOrMergeStyle(__EKCSSSTYLE* style, __EKCSSSTYLE*& target,
                                      unsigned& taken) {
  if (!style) return;
  if (target) {
    const bool hadFont = target->font != nullptr;
    target->MergeAllInfo(style, false);
    // The merged families need their variants resolved afresh.
    if (style->font && hadFont && target->font && !target->font->families.empty() &&
        !target->font->fontItems.empty()) {
      // AddFontInfo fills this list only when it finds it empty. Clearing drops pointers, not
      // variants, which belong to fonts.
      target->font->fontItems.clear();
    }
  } else {
    if (taken == 0) {
      target = style;
      taken = 1;
    } else {
      target = style->DeepCopyInfo(0);
      if (!target) {
        // The rule stays in its list with a null style, which FindExactStyle skips.
        m_bNoMemory = true;
        return;
      }
      ++taken;
    }
    target->id = GenerateID();
    target->idList.assign(1, target->id);
    // The map owns the style; the rule and m_combined hold plain pointers that depend on this
    // entry.
    m_stylesById[target->id].reset(target);
    m_combined[target->idList] = target;
  }
  if (target->font && !target->font->families.empty()) AddFontInfo(target->font, nullptr, false);
}

// Tests one rule list against the last element of open and inserts the matching styles, highest
// key first. The calls of one step share insertAt, which marks where the step begins and so keeps
// earlier steps in front.
void CEKBaseBook::FindExactStyle(const EKCSSRuleVec& rules, EKCSSMatchList& matches,
                                 EKCSSMatchList::iterator& insertAt,
                                 const std::vector<__EKPAGEPARSERTAGINFO*>& open,
                                 const std::vector<long>& sheets) const {
  const long n = static_cast<long>(open.size());
  for (size_t r = rules.size(); r-- > 0;) {
    const __EKBASECSSVAL& rule = rules[r];
    if (!rule.style) continue;
    long long rank = 0;
    // Sheet 0 applies to every page at rank 0. Other sheets count only if the page lists them, and
    // a later position ranks higher.
    if (rule.sheetId != 0) {
      size_t pos = 0;
      while (pos < sheets.size() && sheets[pos] != rule.sheetId) ++pos;
      if (pos == sheets.size()) continue;
      rank = static_cast<long long>(pos) + 1;
    }
    // Order 3 in the second listed sheet has rank 2 and key 3 + 131072 = 131075. Orders must stay
    // below 65536 or they run into the rank.
    long long key = static_cast<long long>(rule.order) + rank * 65536;
    if (!rule.chain.empty()) {
      // Siblings too are reached through the parent, so a chain needs at least two open elements.
      if (n < 2) continue;
      long level = n - 1;    // the ancestor last matched (the element itself at first)
      long sibling = -1;     // index in open[level - 1]'s children of the sibling last matched
      bool matched = true;
      // The chain is read from the subject outwards; each combinator says where to look from the
      // element matched before.
      for (const __EKBASECSSADDVALITEM& item : rule.chain) {
        if (item.combinator == '+' || item.combinator == '~') {
          if (level < 1) {
            matched = false;
            break;
          }
          const std::vector<std::unique_ptr<__EKPAGEPARSERTAGINFO>>& kids =
              open[level - 1]->children;
          // Starting at the last child relies on an open element not yet being among its parent's
          // children. Further steps continue left of the sibling just matched; an empty list or
          // index 0 gives -1 and no match.
          long i = sibling < 0 ? static_cast<long>(kids.size()) - 1 : sibling - 1;
          bool found = false;
          for (; i >= 0; --i) {
            if (ElementFits(kids[static_cast<size_t>(i)].get(), item)) {
              found = true;
              break;
            }
            if (item.combinator == '+') break;
          }
          if (!found) {
            matched = false;
            break;
          }
          sibling = i;
        } else {
          long i = level - 1;
          bool found = false;
          for (; i >= 0; --i) {
            if (ElementFits(open[i], item)) {
              found = true;
              break;
            }
            if (item.combinator == '>') break;
          }
          if (!found) {
            matched = false;
            break;
          }
          level = i;
          // Later sibling items refer to this ancestor's siblings, so the old index no longer
          // applies.
          sibling = -1;
        }
      }
      if (!matched) continue;
      // d counts the levels from the element up to the outermost matched ancestor, 0 for siblings
      // only. With n = 5, one item matched at the parent gives d = 1 and adds (1 + 65536 * 5) *
      // 2^32; matched two levels higher, the 5 becomes 3. Nearness therefore outweighs chain
      // length.
      const long long d = (n - 1) - level;
      key += (static_cast<long long>(rule.chain.size()) + 65536LL * (n + 1 - d)) * 4294967296LL;
    }
    auto it = insertAt;
    while (it != matches.end() && it->first > key) ++it;
    auto added = matches.insert(it, std::make_pair(key, rule.style));
    // If the entry now leads its step, the mark moves to it, so that later calls can still insert
    // ahead of it. This needs a container whose iterators survive inserts.
    if (it == insertAt) insertAt = added;
  }
}

// Collects the matches step by step, then returns a shared style the caller must not free. No
// element, no match or a failed allocation gives the blank style.
const __EKCSSSTYLE* CEKBaseBook::FindBasicStyleRef(const std::vector<__EKPAGEPARSERTAGINFO*>& open,
                                                   const std::vector<long>& sheets) {
  if (open.empty() || !open.back()) return m_psBlankStyle.get();
  const __EKPAGEPARSERTAGINFO* el = open.back();
  EKCSSMatchList matches;
  EKCSSMatchList::iterator insertAt;
  const std::vector<__EKCLASSANDID>& texts = el->classAndIds;
  for (size_t start = 0; start < texts.size();) {
    // Entries of one group must be adjacent, since a run ends at the first different group.
    size_t end = start + 1;
    while (end < texts.size() && texts[end].group == texts[start].group) ++end;
    insertAt = matches.end();
    for (size_t i = start; i < end && el->tagType != 0; ++i) {
      auto entry = m_selectorIndex.find(texts[i].selector);
      if (entry == m_selectorIndex.end()) continue;
      auto tagged = entry->second.byTag.find(el->tagType);
      if (tagged != entry->second.byTag.end()) {
        FindExactStyle(tagged->second, matches, insertAt, open, sheets);
      }
    }
    // Resetting the mark puts untagged rules behind all tagged matches of the group, whatever
    // their keys.
    insertAt = matches.end();
    for (size_t i = start; i < end; ++i) {
      auto entry = m_selectorIndex.find(texts[i].selector);
      if (entry != m_selectorIndex.end() && !entry->second.untagged.empty()) {
        FindExactStyle(entry->second.untagged, matches, insertAt, open, sheets);
      }
    }
    start = end;
  }
  auto tagRules = m_tagRules.find(el->tagType);
  if (tagRules != m_tagRules.end()) {
    insertAt = matches.end();
    FindExactStyle(tagRules->second, matches, insertAt, open, sheets);
  }
  insertAt = matches.end();
  FindExactStyle(m_universalRules, matches, insertAt, open, sheets);

  if (matches.empty()) return m_psBlankStyle.get();
  if (matches.size() == 1) return matches.front().second;
  std::vector<long> ids;
  ids.reserve(matches.size());
  // Ids run from weakest to strongest, the order of the merges below, and that order is part of
  // the cache key.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) ids.push_back(it->second->id);
  auto cached = m_combined.find(ids);
  if (cached != m_combined.end()) return cached->second;
  std::unique_ptr<__EKCSSSTYLE> combined(new (std::nothrow) __EKCSSSTYLE);
  if (!combined) return m_psBlankStyle.get();
  __EKCSSSTYLE* target = combined.get();
  unsigned taken = 1;  // the target exists: every match merges into it
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    AddCopyOrMergeStyle(it->second, target, taken);
  }
  combined->id = GenerateID();
  combined->idList = ids;
  __EKCSSSTYLE* raw = combined.get();
  m_stylesById[raw->id] = std::move(combined);
  m_combined[ids] = raw;
  return raw;
}

// Copies the style of the last id whole, then walks towards the front merging only inherited
// values. Null means that no id was known or, with m_bNoMemory set, that a copy failed.
__EKCSSSTYLE* CEKBaseBook::FindOrAddPageRefStyle(const std::vector<long>& ids, short flags,
                                                 bool inheritedOnly) {
  std::vector<long> key = ids;
  // Ids {5} with inheritedOnly share the key {5, 0} with the plain list {5, 0}; both start from
  // the blank style and inherit from 5, so sharing is correct.
  if (inheritedOnly) key.push_back(0);
  auto hit = m_pageRefByKey.find(key);
  if (hit != m_pageRefByKey.end()) {
    // The cached style is shared, so flags accumulate from all its callers.
    hit->second->flags = static_cast<short>(hit->second->flags | flags);
    ++m_pageRefHits;
    return hit->second;
  }
  std::unique_ptr<__EKCSSSTYLE> result;
  int partakers = 0;
  if (inheritedOnly && m_psBlankStyle) {
    result.reset(m_psBlankStyle->DeepCopyInfo(GenerateID()));
    if (!result) {
      m_bNoMemory = true;
      return nullptr;
    }
    ++partakers;
  }
  bool countedWithFiles = false, countedWithoutFiles = false;
  for (size_t i = ids.size(); i-- > 0;) {
    const __EKCSSSTYLE* s = nullptr;
    if (ids[i] == 0) {
      s = m_psBlankStyle.get();
    } else {
      auto it = m_stylesById.find(ids[i]);
      if (it != m_stylesById.end()) s = it->second.get();
    }
    if (!s) continue;
    ++partakers;
    if (!result) {
      result.reset(s->DeepCopyInfo(GenerateID()));
      if (!result) {
        m_bNoMemory = true;
        return nullptr;
      }
      continue;
    }
    // Read before the merge, which may give the result a font it did not have.
    const bool bothFonts = s->font && result->font;
    result->MergeInheritInfo(s, true, true);
    if (bothFonts && !result->font->fontItems.empty()) {
      bool files = false;
      for (const __EKCSSFONTITEM* v : result->font->fontItems) files = files || !v->files.empty();
      (files ? countedWithFiles : countedWithoutFiles) = true;
    }
  }
  if (!result) return nullptr;
  result->idList = key;
  result->flags = flags;
  __EKCSSFONTINFO* font = result->font;
  if (partakers >= 2 && font && !font->families.empty() &&
      (font->fontItems.empty() || countedWithFiles || countedWithoutFiles)) {
    // Emptying the list makes AddFontInfo resolve the merged families again.
    if (countedWithoutFiles && !font->fontItems.empty()) font->fontItems.clear();
    AddFontInfo(font, nullptr, countedWithFiles);
  }
  if (m_psDefaultStyle) result->MergeWithDefault(m_psDefaultStyle.get());
  __EKCSSSTYLE* raw = result.get();
  // The vector owns the style and the key map only points to it, so the two must be cleared
  // together.
  m_pageRefStyles.push_back(std::move(result));
  m_pageRefByKey[key] = raw;
  return raw;
}

__EKCSSSTYLE* CEKBaseBook::FindStyleById(long id) const {
  auto it = m_stylesById.find(id);
  return it == m_stylesById.end() ? nullptr : it->second.get();
}

// Counts rules, not styles: one style under three new selectors adds three, while a merged repeat
// adds none.
size_t CEKBaseBook::RuleCount() const {
  size_t n = m_universalRules.size();
  for (const auto& kv : m_tagRules) n += kv.second.size();
  for (const auto& kv : m_selectorIndex) {
    n += kv.second.untagged.size();
    for (const auto& t : kv.second.byTag) n += t.second.size();
  }
  return n;
}

namespace {

// Only value 2 stands apart: 0 and 3 fit each other, 2 and 3 do not.
bool StylesFit(long a, long b) { return (a == 2) == (b == 2); }
// 0 and 400 are interchangeable; other weights must be equal.
bool WeightsFit(long a, long b) {
  return a == b || (a == 400 && b == 0) || (a == 0 && b == 400);
}
bool HeavyWeight(long w) { return w > 600; }

}  // namespace

// Finds or creates, for each family, the variant with the wanted style and weight, and gives it
// the files passed in or borrows some from a sibling variant. The variants stay owned by fonts.
void CEKBaseBook::AddFontInfo(__EKCSSFONTINFO* info,
                              const std::vector<const __EKEPUBMANIFEST*>* files, bool first) {
  if (!info) return;
  // Taken before the loop, as the first push would otherwise shut out the remaining families.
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
    for (const std::unique_ptr<__EKCSSFONTITEM>& v : font->variants) {
      if (StylesFit(v->style, info->style) && WeightsFit(v->weight, info->weight)) {
        variant = v.get();
        break;
      }
    }
    if (!variant) {
      font->variants.push_back(std::make_unique<__EKCSSFONTITEM>());
      variant = font->variants.back().get();
      variant->id = GenerateID();
      variant->family = font->name.GetBuffer();
      variant->genericFamily = generic;
      variant->style = info->style;
      variant->weight = info->weight;
      variant->font = font.get();
    }
    if (resolvedWasEmpty) info->fontItems.push_back(variant);
    if (files) {
      variant->files = *files;
    } else if (variant->files.empty() && font->variants.size() >= 2) {
      // The first pass wants the same style and heaviness, the second heaviness alone. A 700
      // italic can thus borrow from an upright 700, but not from a 400, and stays without files if
      // nothing fits.
      const __EKCSSFONTITEM* donor = nullptr;
      for (const std::unique_ptr<__EKCSSFONTITEM>& item : font->variants) {
        const __EKCSSFONTITEM* v = item.get();
        if (v != variant && !v->files.empty() && StylesFit(v->style, variant->style) &&
            HeavyWeight(v->weight) == HeavyWeight(variant->weight)) {
          donor = v;
          break;
        }
      }
      for (size_t i = 0; !donor && i < font->variants.size(); ++i) {
        const __EKCSSFONTITEM* v = font->variants[i].get();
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

// Keeps one record per path; isNew is true only for the call that created it. The record remains
// owned by styleFiles.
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
