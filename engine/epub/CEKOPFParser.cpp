// The OPF reader. Names match exactly, case included; Dublin Core elements are read only under
// a declared Dublin Core prefix. Several elements of one metadata kind are joined with ", ",
// once, when the package has been read; a kind keeps its first kMaxEntriesPerKind elements.
#include "engine/epub/CEKOPFParser.h"

#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKHelpers.h"
#include "engine/epub/EKPackageEntry.h"
#include "engine/epub/EKResult.h"

#include <cwchar>

namespace {

// The table holds the address of each name constant, so the string is fetched when an element is
// compared, not when the table is built. The creator element is missing from it because its kind
// depends on a role.
struct MetaKind {
  const EK_XMLCHAR* const* name;
  int kind;
};
const MetaKind kMetaKinds[] = {
    {&EK_METASTR_TITLE, EK_META_TITLE},
    {&EK_METASTR_LANGUAGE, EK_META_LANGUAGE},
    {&EK_METASTR_SUBJECT, EK_META_SUBJECT},
    {&EK_METASTR_PUBLISHER, EK_META_PUBLISHER},
    {&EK_METASTR_IDENTIFY, EK_META_IDENTIFIER},
    {&EK_METASTR_DESCRIPTION, EK_META_DESCRIPTION},
    {&EK_METASTR_COVERAGE, EK_META_COVERAGE},
    {&EK_METASTR_SOURCE, EK_META_SOURCE},
    {&EK_METASTR_DATE, EK_META_DATE},
    {&EK_METASTR_RIGHTS, EK_META_RIGHTS},
    {&EK_METASTR_CONTRIBUTOR, EK_META_CONTRIBUTOR},
    {&EK_METASTR_TYPESTR, EK_META_TYPE},
    {&EK_METASTR_FORMAT, EK_META_FORMAT},
    {&EK_METASTR_RELATION, EK_META_RELATION},
    {&EK_METASTR_BUILDER, EK_META_BUILDER},
    {&EK_METASTR_BUILDERVERSION, EK_META_BUILDERVERSION},
};

// EPUB 3 gives a creator's role in a meta element that refines the creator's id.
const EK_XMLCHAR kAttrRefines[] = L"refines";
const EK_XMLCHAR kAttrProperty[] = L"property";
const EK_XMLCHAR kPropertyRole[] = L"role";
const EK_XMLCHAR kAttrId[] = L"id";

std::wstring Trimmed(const std::wstring& s) {
  const size_t a = s.find_first_not_of(L" \t\r\n");
  // Text of blanks alone gives an empty string. For " aut " the first kept index is 1 and the last
  // is 3, so the length is 3 - 1 + 1 = 3.
  if (a == std::wstring::npos) return std::wstring();
  return s.substr(a, s.find_last_not_of(L" \t\r\n") - a + 1);
}

}  // namespace

CEKOPFParser::CEKOPFParser() : m_states{kStart} {}

long CEKOPFParser::Parse(COCFContainer* container, const CUnicodeString& path,
                         CEKBaseBook* book) {
  if (!container || path.IsEmpty() || !book) return EKR_PKG_BADARG;
  m_strPath = path;
  m_pBook = book;
  long rc = EKParsePackageEntry(*this, container, path);
  // Runs even after a failed read, so metadata gathered up to the failure still reaches the book.
  // StoreMetadata must come before ApplyRefinedRoles, which replaces the creator and author
  // entries that it writes.
  StoreMetadata();
  ApplyRefinedRoles();
  // The cover id is resolved only now because the metadata naming it normally precedes the
  // manifest that defines it. A cover the book already has is kept.
  if (!m_strCoverId.IsEmpty() && !book->metaCover) book->metaCover = book->FindById(m_strCoverId);
  if (rc == EKR_OK && !m_bSpineSeen) rc = EKR_PKG_NOSPINE;
  m_states.assign(1, kStart);
  m_pBook = nullptr;
  m_strPath.Empty();
  m_strCoverId.Empty();
  m_nMetaKind = 0;
  m_prefixOPF.clear();
  m_prefixDC.clear();
  m_prefixDC2.clear();
  m_bSpineSeen = false;
  m_creators.clear();
  m_refinedAuthors.clear();
  for (std::vector<std::wstring>& texts : m_metaTexts) texts.clear();
  m_bInCreator = m_bInRoleMeta = false;
  return rc;
}

const EK_XMLCHAR* CEKOPFParser::StripOPF(const EK_XMLCHAR* name) const {
  const EK_XMLCHAR* rest = name;
  if (!m_prefixOPF.empty()) NameWithNS(name, m_prefixOPF.c_str(), rest);
  return rest;
}

// Attributes come as name, value, name, value, ended by a null. The package prefix is stripped
// from each name first, so with the prefix opf declared, opf:role is found as role. The first
// match wins.
const EK_XMLCHAR* CEKOPFParser::AttrValue(const EK_XMLCHAR** attributes,
                                          const EK_XMLCHAR* name) {
  if (!attributes) return nullptr;
  for (const EK_XMLCHAR** a = attributes; a[0] && a[1]; a += 2) {
    if (NameEqualTo(StripOPF(a[0]), name)) return a[1];
  }
  return nullptr;
}

// Called for the package, metadata and nested Dublin Core metadata elements, as a prefix may be
// declared on each of them. An element that declares none leaves the earlier prefix in force. The
// two Dublin Core namespaces have separate slots, so both may be in use at once.
void CEKOPFParser::LearnPrefixes(const EK_XMLCHAR** attributes) {
  if (const EK_XMLCHAR* prefix = DeclaredPrefix(attributes, EK_NS_OPF)) m_prefixOPF = prefix;
  if (const EK_XMLCHAR* prefix = DeclaredPrefix(attributes, EK_NS_DC)) m_prefixDC = prefix;
  if (const EK_XMLCHAR* prefix = DeclaredPrefix(attributes, EK_NS_DCL)) m_prefixDC2 = prefix;
}

long CEKOPFParser::OnStartElement(const EK_XMLCHAR* rawName, const EK_XMLCHAR** attributes) {
  const EK_XMLCHAR* name = StripOPF(rawName);
  State next = kIgnore;
  switch (m_states.back()) {
    case kStart:
      // Matched without regard to prefix, since the package prefix is learned only from this
      // element's attributes.
      if (NameEqualWithoutNS(name, EK_BOOKSTR_PACKAGE)) {
        LearnPrefixes(attributes);
        next = kPackage;
      }
      break;
    case kPackage:
      if (NameEqualTo(name, EK_BOOKSTR_METADATA)) {
        LearnPrefixes(attributes);
        next = kMetadata;
      } else if (NameEqualTo(name, EK_BOOKSTR_MANIFEST)) {
        next = kManifest;
      } else if (NameEqualTo(name, EK_BOOKSTR_SPINE)) {
        // The toc id is looked up among the manifest items read so far, so this depends on the
        // manifest coming before the spine.
        ReadNavFile(attributes);
        m_bSpineSeen = true;
        next = kSpine;
      } else if (NameEqualTo(name, EK_BOOKSTR_GUIDE)) {
        next = kGuide;
      } else if (NameEqualTo(name, EK_BOOKSTR_TOUR)) {
        next = kTour;
      }
      break;
    case kMetadata:
      if (NameEqualTo(name, EK_BOOKSTR_DCMETADATA)) {
        LearnPrefixes(attributes);
        // The nested wrapper keeps the metadata state, so its children are handled just like
        // direct children of metadata.
        next = kMetadata;
      } else {
        StartMetadataElement(name, attributes);
        next = kLeaf;
      }
      break;
    case kManifest:
      if (NameEqualTo(name, EK_BOOKSTR_ITEM)) {
        AddManifestItem(attributes);
        next = kLeaf;
      }
      break;
    case kSpine:
      // The state stays kIgnore: an itemref carries what is needed in its attributes, and its
      // content is skipped. The same holds for guide references and tour sites.
      if (NameEqualTo(name, EK_BOOKSTR_ITEMREF)) AddSpineItem(attributes);
      break;
    case kGuide:
      if (NameEqualTo(name, EK_BOOKSTR_REFERENCE)) AddGuideEntry(attributes);
      break;
    case kTour:
      if (NameEqualTo(name, EK_BOOKSTR_SITE)) AddGuideEntry(attributes);
      break;
    default:
      break;
  }
  // One push for each start tag, ignored or not, keeps the stack in step with the pops in
  // OnEndElement.
  m_states.push_back(next);
  return 0;
}

long CEKOPFParser::OnEndElement(const EK_XMLCHAR*) {
  const State top = m_states.back();
  if (m_states.size() > 1) m_states.pop_back();
  // Elements nested in a leaf are pushed as kIgnore, so they end without touching these fields,
  // and the leaf's own text continues after them.
  if (top == kLeaf) {
    m_nMetaKind = 0;
    m_bInCreator = false;
    // The role is judged at the end tag because its text may arrive in pieces and with blanks
    // around it. Only the target id is recorded here; the creator it names may come earlier or
    // later in the package.
    if (m_bInRoleMeta && Trimmed(m_roleText) == EK_METASTR_CREATOR_ATTRROLE_AUTHOR)
      m_refinedAuthors.insert(m_roleTarget);
    m_bInRoleMeta = false;
  }
  if (top == kPackage) RequestStop();
  return 0;
}

long CEKOPFParser::OnCharacter(const EK_XMLCHAR* text, int length) {
  if (m_states.back() != kLeaf || length <= 0) return 0;
  if (m_bInRoleMeta) m_roleText.append(text, static_cast<size_t>(length));
  // A creator's text is kept twice, here per element and below per kind, so that ApplyRefinedRoles
  // can regroup whole creators later.
  if (m_bInCreator) m_creators.back().text.append(text, static_cast<size_t>(length));
  if (m_nMetaKind <= 0 || m_nMetaKind >= EK_META_COUNT) return 0;
  std::vector<std::wstring>& texts = m_metaTexts[m_nMetaKind];
  // The slot is made on the first text of an element, so an element with no text takes up none of
  // the kind's allowance. Later chunks extend the same slot.
  if (m_bMetaFirstChunk) {
    m_bMetaFirstChunk = false;
    if (texts.size() >= kMaxEntriesPerKind) {
      m_nMetaKind = 0;  // read past
      return 0;
    }
    texts.emplace_back();
  }
  // A chunk up to its first 0, as the text the book keeps ends there.
  size_t n = 0;
  while (n < static_cast<size_t>(length) && text[n]) ++n;
  texts.back().append(text, n);
  return 0;
}

void CEKOPFParser::StoreMetadata() {
  // Kind 0 means no kind is being read, so the stored kinds start at 1.
  for (int kind = 1; kind < EK_META_COUNT; ++kind) {
    const std::vector<std::wstring>& texts = m_metaTexts[kind];
    std::unique_ptr<CUnicodeString>& entry = m_pBook->info[kind];
    // Text already in the book comes first and is extended. With "X" stored and "A", "" and "B"
    // read, the result is "X, A, B".
    std::wstring joined = entry && !entry->IsEmpty() ? entry->GetBuffer() : L"";
    bool any = entry != nullptr;
    for (const std::wstring& t : texts) {
      any = true;
      if (t.empty()) continue;  // an element without text adds no separator
      if (!joined.empty()) joined += L", ";
      joined += t;
    }
    // A kind that was never seen keeps a null entry, which differs from an empty string for a kind
    // seen without usable text.
    if (!any) continue;
    entry.reset(new CUnicodeString(joined.c_str()));
  }
}

void CEKOPFParser::StartMetadataElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attributes) {
  const EK_XMLCHAR* local = nullptr;
  if ((!m_prefixDC.empty() && NameWithNS(name, m_prefixDC.c_str(), local)) ||
      (!m_prefixDC2.empty() && NameWithNS(name, m_prefixDC2.c_str(), local))) {
    if (NameEqualTo(local, EK_METASTR_CREATOR)) {
      // The limit counts creators and authors together, as both are recorded in m_creators.
      if (m_creators.size() >= kMaxEntriesPerKind) {
        m_nMetaKind = 0;  // read past, text and role alike
        return;
      }
      const EK_XMLCHAR* role = AttrValue(attributes, EK_METASTR_CREATOR_ATTRROLE);
      // A role given directly on the element decides at once. Without it the element counts as a
      // plain creator until a refining meta says otherwise.
      m_nMetaKind = role && NameEqualWithoutNS(role, EK_METASTR_CREATOR_ATTRROLE_AUTHOR)
                        ? EK_META_AUTHOR
                        : EK_META_CREATOR;
      Creator creator;
      const EK_XMLCHAR* id = AttrValue(attributes, kAttrId);
      if (id) creator.id = id;
      creator.author = m_nMetaKind == EK_META_AUTHOR;
      m_creators.push_back(creator);
      m_bInCreator = true;
    } else {
      // An element not in the table leaves m_nMetaKind at 0, as the end of the previous leaf set
      // it, so its text is dropped by OnCharacter.
      for (const MetaKind& k : kMetaKinds) {
        if (NameEqualTo(local, *k.name)) {
          m_nMetaKind = k.kind;
          break;
        }
      }
    }
    m_bMetaFirstChunk = true;
    return;
  }
  if (NameEqualTo(name, EK_METASTR_META)) {
    const EK_XMLCHAR* metaName = AttrValue(attributes, EK_METASTR_ATTR_NAME);
    const EK_XMLCHAR* content = AttrValue(attributes, EK_METASTR_ATTR_CONTENT);
    // Only the id is remembered; Parse turns it into an item after reading. A later cover meta
    // replaces an earlier one.
    if (metaName && content && NameEqualTo(metaName, EK_BOOKSTR_COVERID)) {
      m_strCoverId = content;
    }
    const EK_XMLCHAR* refines = AttrValue(attributes, kAttrRefines);
    const EK_XMLCHAR* property = AttrValue(attributes, kAttrProperty);
    // Only a reference to an id in the same document counts: "#c1" gives the target "c1". The role
    // itself is the element's text, gathered by OnCharacter.
    if (refines && refines[0] == L'#' && property && NameEqualTo(property, kPropertyRole)) {
      m_bInRoleMeta = true;
      m_roleTarget = refines + 1;
      m_roleText.clear();
    }
  }
}

// Moves creators whose id a refining meta marked as author, then rebuilds both entries from the
// element list. With creators "A" (id c1) and "B", and c1 refined as author, the author entry
// becomes "A" and the creator entry "B".
void CEKOPFParser::ApplyRefinedRoles() {
  bool changed = false;
  for (Creator& c : m_creators) {
    if (c.author || c.id.empty()) continue;
    if (m_refinedAuthors.count(c.id)) c.author = changed = true;
  }
  // With no creator moved, the entries StoreMetadata wrote stay as they are.
  if (!changed) return;
  std::wstring joined[2];  // creators, authors
  for (const Creator& c : m_creators) {
    std::wstring& to = joined[c.author ? 1 : 0];
    if (!to.empty()) to += L", ";
    to += c.text;
  }
  const int kinds[2] = {EK_META_CREATOR, EK_META_AUTHOR};
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<CUnicodeString>& entry = m_pBook->info[kinds[i]];
    // When the last creator has become an author, the creator entry goes back to null instead of
    // staying as a stale copy.
    if (joined[i].empty()) entry.reset();
    else entry.reset(new CUnicodeString(joined[i].c_str()));
  }
}

void CEKOPFParser::AddManifestItem(const EK_XMLCHAR** attributes) {
  const EK_XMLCHAR* href = AttrValue(attributes, EK_BOOKSTR_ATTR_HREF);
  if (!href || !*href) return;
  std::unique_ptr<__EKEPUBMANIFEST> fresh(new __EKEPUBMANIFEST());
  GetPackagePath(fresh->href, CUnicodeString(href), m_strPath);
  // Looked up by resolved path, so two items naming the same file share one manifest entry, and
  // the second only adds its id and perhaps a new type.
  __EKEPUBMANIFEST* item = m_pBook->FindByHref(fresh->href);
  if (!item) {
    // The raw pointer is taken before the move. It stays valid because manifest then owns the same
    // heap object, while hrefMap and idMap only borrow it.
    item = fresh.get();
    m_pBook->hrefMap[item->href] = item;
    m_pBook->manifest.push_back(std::move(fresh));
  }
  const EK_XMLCHAR* mediaType = AttrValue(attributes, EK_BOOKSTR_ATTR_MEDIATYPE);
  // Without a media type the entry keeps the type it has, which for a shared entry may come from
  // an earlier item.
  if (mediaType && *mediaType) {
    if (NameEqualTo(mediaType, EK_BOOKSTR_ATTV_TXTCSS)) {
      item->type = EK_MANIFEST_CSS;
    } else if (NameEqualTo(mediaType, EK_BOOKSTR_ATTV_XML)) {
      // Only the first six characters are compared, so the subtype after a prefix such as "image/"
      // plays no part.
      item->type = EK_MANIFEST_XHTML;
    } else if (std::wcsncmp(mediaType, EK_BOOKSTR_ATTV_IMAGE, 6) == 0) {
      item->type = EK_MANIFEST_IMAGE;
    } else {
      item->type = EK_MANIFEST_OTHER;
    }
  }
  const EK_XMLCHAR* id = AttrValue(attributes, EK_BOOKSTR_ATTR_ID);
  if (id && *id) {
    CUnicodeString strId(id);
    MatchCoverInfo(strId, item);
    item->ids.emplace_back(new CUnicodeString(strId));
    m_pBook->idMap.emplace(strId, item);  // an id already there keeps its first item
  }
}

// Notes items whose ids are conventional cover names. The page and the image are each set once, so
// the first matching item in the manifest wins.
void CEKOPFParser::MatchCoverInfo(const CUnicodeString& id, const __EKEPUBMANIFEST* item) {
  const wchar_t* s = id.GetBuffer();
  if (!m_pBook->idCoverPage &&
      (NameEqualTo(s, EK_BOOKSTR_COVERIDPG1) || NameEqualTo(s, EK_BOOKSTR_COVERIDPG2))) {
    m_pBook->idCoverPage = item;
  } else if (!m_pBook->idCoverImage && (NameEqualTo(s, EK_BOOKSTR_COVERIDIMG1) ||
                                        NameEqualTo(s, EK_BOOKSTR_COVERIDIMG2) ||
                                        NameEqualTo(s, EK_BOOKSTR_COVERID))) {
    m_pBook->idCoverImage = item;
  }
}

void CEKOPFParser::ReadNavFile(const EK_XMLCHAR** attributes) {
  const EK_XMLCHAR* toc = AttrValue(attributes, EK_BOOKSTR_ATTR_TOC);
  if (!toc || !*toc) return;
  __EKEPUBMANIFEST* item = m_pBook->FindById(CUnicodeString(toc));
  if (!item) return;
  // Replaces the type derived from the media type, so the item is known by its role in the book.
  item->type = EK_MANIFEST_NAVFILE;
  m_pBook->navFile = item;
}

void CEKOPFParser::AddSpineItem(const EK_XMLCHAR** attributes) {
  const EK_XMLCHAR* idref = AttrValue(attributes, EK_BOOKSTR_ATTR_IDREF);
  if (!idref) return;
  __EKEPUBMANIFEST* item = m_pBook->FindById(CUnicodeString(idref));
  // An itemref with an unknown id is skipped without using up a position, so chapter numbers have
  // no gaps.
  if (!item) return;
  item->type = EK_MANIFEST_CHAPTER;
  // Positions count from 1: with two chapters already listed, this item gets 3. AddGuideEntry
  // relies on a value above 0 to mean that the item is in the spine.
  item->spineIndex = static_cast<long>(m_pBook->chapters.size()) + 1;
  // The lookup inserts an empty slot for a new href, which is filled at once. pageMap owns the
  // page and chapters only points to it, so an item listed twice in the spine appears twice in
  // chapters with one shared page.
  std::unique_ptr<__EKHTMLPAGE>& page = m_pBook->pageMap[item->href];
  if (!page) {
    page.reset(new __EKHTMLPAGE());
    page->manifest = item;
  }
  m_pBook->chapters.push_back(page.get());
}

// Serves both guide references and tour sites. An unrecognised type leaves the entry's default
// type, and the entry is stored even when its target matches no manifest item.
void CEKOPFParser::AddGuideEntry(const EK_XMLCHAR** attributes) {
  std::unique_ptr<__EKEPUBTOC> entry(new __EKEPUBTOC());
  if (const EK_XMLCHAR* title = AttrValue(attributes, EK_BOOKSTR_ATTR_TITLE)) entry->title = title;
  const EK_XMLCHAR* type = AttrValue(attributes, EK_BOOKSTR_ATTR_TYPE);
  if (type) {
    if (NameEqualTo(type, EK_BOOKSTR_TOCTYPE_COVER)) {
      entry->type = EK_TOC_COVER;
    } else if (NameEqualTo(type, EK_BOOKSTR_TOCTYPE_TEXT)) {
      entry->type = EK_TOC_TEXT;
    } else if (NameEqualTo(type, EK_BOOKSTR_TOCTYPE_COVERIMAGE)) {
      entry->type = EK_TOC_COVERIMAGE;
    }
  }
  if (const EK_XMLCHAR* href = AttrValue(attributes, EK_BOOKSTR_ATTR_HREF)) {
    GetPackagePath(entry->target.href, CUnicodeString(href), m_strPath);
  }
  // Must follow the resolving of the href, and the cover checks below need the manifest item it
  // finds.
  m_pBook->MapHrefToManifest(entry->target);
  const __EKEPUBMANIFEST* item = entry->target.manifest;
  if (item && entry->type == EK_TOC_COVERIMAGE && !m_pBook->guideCoverImage) {
    m_pBook->guideCoverImage = item;
  }
  // A cover page counts only if it is in the spine, so the spine must have been read before the
  // guide. The cover image above has no such condition. In both cases the first match is kept.
  if (item && entry->type == EK_TOC_COVER && item->spineIndex > 0 && !m_pBook->guideCoverPage) {
    m_pBook->guideCoverPage = item;
  }
  m_pBook->guide.push_back(std::move(entry));
}
