/*
 * Builds package paths for new parts, either by searching for a free numbered form or by composing
 * one fixed name. The numbered generators hand a key and a form callback to FirstFree, which tests
 * candidates against the container and m_handedOut and records the winner; the fixed-name ones
 * skip that test. The two maps depend on each other: a counter may only skip forms that are taken,
 * so giving a name back must also pull the counters of its kind back. SetDocFolder has to run
 * before the generators that build on m_strDocFolder.
 */
#include "engine/model/resource/CXPLRoadMap.h"

#include "engine/model/base/XPLResult.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <utility>

long XPLInitRoadMap(CXPLParserContext& context, IEosContainer* container) {
  CXPLParserContext::RoadMapPtr roadMap(new (std::nothrow) CXPLRoadMap(container),
                                        [](CXPLRoadMap* map) { delete map; });
  if (!roadMap) return DKR_OUTOFMEMORY;
  context.SetRoadMap(std::move(roadMap));
  context.SetSourceContainer(container);
  return DKR_OK;
}

namespace {

CUnicodeString Number(long n) {
  // A 64-bit long needs at most 20 characters and the terminator, so 32 always holds it.
  wchar_t text[32];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ld", n);
  return CUnicodeString(text);
}

// An empty extension stays empty, so no lone dot is left at the end of a name; "png" gives ".png".
// The extension must come without its dot.
CUnicodeString DotExt(const CUnicodeString& ext) {
  CUnicodeString out;
  if (!ext.IsEmpty()) {
    out = L".";
    out += ext;
  }
  return out;
}

// A resource's name in its folder: the kind's prefix, the id, then the tail.
CUnicodeString ResourceName(const CUnicodeString& folder, const wchar_t* kind,
                            const CUnicodeString& id, const CUnicodeString& tail) {
  // The folder is joined as it stands and so must end with its separator: "/Res/", L"Image_", "7"
  // and ".png" give "/Res/Image_7.png".
  CUnicodeString out = folder;
  out += kind;
  out += id;
  out += tail;
  return out;
}

}  // namespace

bool CXPLRoadMap::NoCase::operator()(const CUnicodeString& a, const CUnicodeString& b) const {
  // GetBuffer may give null, for which an empty text stands in. The strict "less than" is the
  // ordering std::map needs; names that differ only in case become one key.
  return a.CompareNoCase(b.GetBuffer() ? b.GetBuffer() : L"") < 0;
}

bool CXPLRoadMap::Exact::operator()(const CUnicodeString& a, const CUnicodeString& b) const {
  // Case counts here, so two spellings of one key keep separate counters inside the same NoCase
  // entry.
  return a.Compare(b.GetBuffer() ? b.GetBuffer() : L"") < 0;
}

void CXPLRoadMap::SetDocFolder(const CUnicodeString& folder) {
  m_strDocFolder = folder;
  // The empty test comes first because Length() - 1 has no valid index for an empty text. An empty
  // folder becomes "/", the package root.
  if (m_strDocFolder.IsEmpty() || m_strDocFolder.GetAt(m_strDocFolder.Length() - 1) != L'/')
    m_strDocFolder += L'/';
}

void CXPLRoadMap::Clear() {
  // Both maps go together: a counter left behind would skip forms that only the record had made
  // taken.
  m_handedOut.clear();
  m_nextCounter.clear();
}

void CXPLRoadMap::ReleaseUnder(const CUnicodeString& folder) {
  // An empty prefix would match every name and release the whole record.
  if (folder.IsEmpty()) return;
  const int length = static_cast<int>(folder.Length());
  // In this order the names that share a prefix stand side by side, so the walk starts at the
  // first candidate and stops at the first name outside the folder.
  auto it = m_handedOut.lower_bound(folder);
  while (it != m_handedOut.end() &&
         DKWcsNCaseCmp(it->first.GetBuffer(), folder.GetBuffer(), length) == 0) {
    // The form is free again: every exact key of its kind starts from it at the latest.
    const Origin& origin = it->second;
    // Names recorded without a number have an empty key and no counter to pull back.
    if (!origin.key.IsEmpty()) {
      auto kind = m_nextCounter.find(origin.key);
      if (kind != m_nextCounter.end()) {
        // With a counter at 5, releasing form 3 sets it to 3; form 4, if still taken, is simply
        // passed over by the next search. All spellings are lowered because a taken form blocks
        // them all.
        for (auto& next : kind->second) next.second = std::min(next.second, origin.counter);
      }
    }
    // The erase invalidates origin, so the counters have to be adjusted before it.
    it = m_handedOut.erase(it);
  }
}

bool CXPLRoadMap::Taken(const CUnicodeString& candidate) const {
  // Without a container only the record decides.
  if (m_pContainer && m_pContainer->GetPathStatus(candidate.GetBuffer()) != 0) return true;
  return m_handedOut.count(candidate) != 0;
}

long CXPLRoadMap::Record(const CUnicodeString& name, const CUnicodeString& key,
                         unsigned counter) {
  try {
    // Recording a name again overwrites its origin and adds no second entry, so fixed names can be
    // asked for repeatedly.
    Origin& origin = m_handedOut[name];
    origin.key = key;
    origin.counter = counter;
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

template <typename Form>
long CXPLRoadMap::FirstFree(const CUnicodeString& key, const Form& form, CUnicodeString& found,
                            unsigned& counter) {
  unsigned* next = nullptr;
  try {
    // emplace leaves an existing counter alone and starts a new key at 1. The pointer stays valid
    // because map nodes do not move.
    next = &m_nextCounter[key].emplace(key, 1u).first->second;
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  unsigned k = *next;
  if (k > kMaxCounter) return DKR_FAILED;
  CUnicodeString candidate = form(k);
  while (Taken(candidate)) {
    if (++k > kMaxCounter) {
      *next = k;
      // The counter now stands past the limit, so later calls for this key fail without a search
      // until ReleaseUnder lowers it or Clear drops it.
      return DKR_FAILED;
    }
    candidate = form(k);
  }
  *next = k + 1;
  // Both results are set before Record, so a caller that gets DKR_OUTOFMEMORY from there still has
  // the location, though it is not recorded.
  found = candidate;
  counter = k;
  return Record(candidate, key, k);
}

long CXPLRoadMap::Renumbered(const CUnicodeString& head, const CUnicodeString& tail,
                             CUnicodeString& out) {
  // The separator character keeps head "a" with tail "bc" apart from "ab" with "c"; otherwise the
  // two would share one counter.
  CUnicodeString key = head;
  key += L'\x01';
  key += tail;
  unsigned counter = 0;
  return FirstFree(
      key,
      [&](unsigned k) {
        CUnicodeString candidate = head;
        // Form 1 is plain: "/Doc_1/Document.xml" is followed by "/Doc_1(2)/Document.xml".
        if (k > 1) {
          candidate += L"(";
          candidate += Number(k);
          candidate += L")";
        }
        candidate += tail;
        return candidate;
      },
      out, counter);
}

long CXPLRoadMap::GenerateNewDocFileLoc(unsigned index, CUnicodeString& out) {
  CUnicodeString head(L"/Doc_");
  // The index counts from 0 and the folder names from 1, so index 0 gives "/Doc_1/Document.xml".
  head += Number(static_cast<long>(index) + 1);
  return Renumbered(head, CUnicodeString(L"/Document.xml"), out);
}

long CXPLRoadMap::GenerateNewPageContentFileLoc(unsigned page, CUnicodeString& out) {
  CUnicodeString head = m_strDocFolder;
  head += L"Page_";
  head += Number(page);
  return Renumbered(head, CUnicodeString(L"/Content.xml"), out);
}

long CXPLRoadMap::GenerateNewTemplatePageContentFileLoc(unsigned n, CUnicodeString& out) {
  CUnicodeString head = m_strDocFolder;
  head += L"TemplatePage_";
  head += Number(n);
  return Renumbered(head, CUnicodeString(L"/Content.xml"), out);
}

long CXPLRoadMap::GenerateNewPageResFileLoc(const CUnicodeString& folder, CUnicodeString& out) {
  CUnicodeString key = folder;
  key += L"\x01" L"Res_.xml";
  unsigned counter = 0;
  return FirstFree(
      key,
      [&](unsigned k) {
        CUnicodeString candidate = folder;
        // There is no plain form here: the counter is in every name, starting with "Res_1.xml".
        candidate += L"Res_";
        candidate += Number(k);
        candidate += L".xml";
        return candidate;
      },
      out, counter);
}

long CXPLRoadMap::GenerateNewPageResBaseLoc(const CUnicodeString& resFile, CUnicodeString& out) {
  int slash = resFile.ReverseFind(L'/');
  int back = resFile.ReverseFind(L'\\');
  // The later separator of either kind ends the folder: "/Doc_1/Res.xml" gives "/Doc_1/". With
  // neither, the root is taken.
  int last = slash > back ? slash : back;
  CUnicodeString folder = last >= 0 ? resFile.Left(static_cast<unsigned>(last) + 1)
                                    : CUnicodeString(L"/");
  // Shared by the search and the result, so the name returned is the one that was tested.
  auto name = [](unsigned k) {
    if (k <= 1) return CUnicodeString(L"Res");
    CUnicodeString numbered(L"Res_(");
    numbered += Number(k);
    numbered += L")";
    return numbered;
  };
  CUnicodeString key = folder;
  key += L"\x01" L"Res/";
  CUnicodeString found;
  unsigned counter = 0;
  long rc = FirstFree(
      key,
      [&](unsigned k) {
        CUnicodeString candidate = folder;
        candidate += name(k);
        candidate += L"/";
        return candidate;
      },
      found, counter);
  if (rc == DKR_OK || rc == DKR_OUTOFMEMORY) {
    // The counter is still 0 when memory ran out before a form was found; out is then left alone.
    if (counter) out = name(counter);
  }
  return rc;
}

long CXPLRoadMap::GenerateNewLaunchActionFileLoc(const CUnicodeString& ext, CUnicodeString& out) {
  CUnicodeString head = m_strDocFolder;
  head += L"LaunchAction/File";
  return Renumbered(head, DotExt(ext), out);
}

long CXPLRoadMap::GenerateExtensionPartDataLoc(const CUnicodeString& name, CUnicodeString& out) {
  CUnicodeString head = m_strDocFolder;
  head += L"Extension/";
  head += name;
  return Renumbered(head, CUnicodeString(L".dat"), out);
}

long CXPLRoadMap::GenerateNewDocCoverLoc(const CUnicodeString& docID, const CUnicodeString& ext,
                                         CUnicodeString& out) {
  CUnicodeString head(L"/DocInfo");
  head += docID;
  head += L"Cover";
  return Renumbered(head, DotExt(ext), out);
}

long CXPLRoadMap::GenerateNewImageResFileLoc(const CUnicodeString& folder,
                                             const CUnicodeString& ext, const CUnicodeString& id,
                                             const CUnicodeString& suffix, CUnicodeString& out) {
  CUnicodeString tail;
  if (!suffix.IsEmpty()) {
    tail = L"_";
    tail += suffix;
  }
  tail += DotExt(ext);
  // No search is made: the id has to make the name unique, and the same arguments give the same
  // path again.
  out = ResourceName(folder, L"Image_", id, tail);
  return Record(out);
}

long CXPLRoadMap::GenerateNewCGUResLoc(const CUnicodeString& folder, const CUnicodeString& id,
                                       CUnicodeString& out) {
  // The result is a folder and is not recorded, so neither Taken nor ReleaseUnder knows of it.
  out = ResourceName(folder, L"CGU_", id, CUnicodeString(L"/"));
  return 0;
}

long CXPLRoadMap::GenerateNewMediaResFileLoc(const CUnicodeString& folder,
                                             const CUnicodeString& ext, const CUnicodeString& id,
                                             CUnicodeString& out) {
  out = ResourceName(folder, L"Media_", id, DotExt(ext));
  return Record(out);
}

long CXPLRoadMap::GenerateNewFontResFileLoc(const CUnicodeString& folder,
                                            const CUnicodeString& ext, const CUnicodeString& id,
                                            CUnicodeString& out) {
  out = ResourceName(folder, L"Font_", id, DotExt(ext));
  return Record(out);
}

long CXPLRoadMap::GenerateNewEFCResFileLoc(const CUnicodeString& folder, const CUnicodeString& id,
                                           CUnicodeString& out) {
  out = ResourceName(folder, L"EmbeddedFontCluster_", id, CUnicodeString(L".efc"));
  return Record(out);
}

long CXPLRoadMap::GenerateFormsLoc(CUnicodeString& out) {
  out = m_strDocFolder;
  out += L"Forms.xml";
  return Record(out);
}

long CXPLRoadMap::GenerateSignaturesLoc(CUnicodeString& out) {
  out = m_strDocFolder;
  out += L"Signatures.xml";
  return Record(out);
}

long CXPLRoadMap::GenerateFormDataLoc(const CUnicodeString& name, bool isDefault,
                                      CUnicodeString& out) {
  out = m_strDocFolder;
  out += name;
  out += isDefault ? L"_DefaultData.xml" : L"_Data.xml";
  return Record(out);
}

long CXPLRoadMap::GenerateSignatureDataLoc(CUnicodeString& out, long id) {
  out = m_strDocFolder;
  out += L"Signature/Signature_";
  out += Number(id);
  out += L".xml";
  return Record(out);
}

long CXPLRoadMap::GenerateStructureRootLoc(CUnicodeString& out) {
  out = m_strDocFolder;
  out += L"StructureRoot.xml";
  return Record(out);
}

long CXPLRoadMap::GenerateStyleTableLoc(const CUnicodeString& folder, CUnicodeString& out) {
  out = folder;
  out += L"StyleTable.xml";
  return Record(out);
}
