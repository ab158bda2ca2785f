#include "engine/model/resource/CXPLRoadMap.h"

#include "engine/model/base/XPLResult.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"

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
  wchar_t text[32];
  std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%ld", n);
  return CUnicodeString(text);
}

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
  CUnicodeString out = folder;
  out += kind;
  out += id;
  out += tail;
  return out;
}

}  // namespace

bool CXPLRoadMap::NoCase::operator()(const CUnicodeString& a, const CUnicodeString& b) const {
  return a.CompareNoCase(b.GetBuffer() ? b.GetBuffer() : L"") < 0;
}

void CXPLRoadMap::SetDocFolder(const CUnicodeString& folder) {
  m_strDocFolder = folder;
  if (m_strDocFolder.IsEmpty() || m_strDocFolder.GetAt(m_strDocFolder.Length() - 1) != L'/')
    m_strDocFolder += L'/';
}

void CXPLRoadMap::Clear() {
  m_handedOut.clear();
  m_order.clear();
}

bool CXPLRoadMap::Taken(const CUnicodeString& candidate) const {
  if (m_pContainer && m_pContainer->GetPathStatus(candidate.GetBuffer()) != 0) return true;
  return m_handedOut.count(candidate) != 0;
}

long CXPLRoadMap::Record(const CUnicodeString& name) {
  try {
    m_handedOut.insert(name);
    m_order.push_back(name);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

long CXPLRoadMap::Renumbered(const CUnicodeString& head, const CUnicodeString& tail,
                             CUnicodeString& out) {
  CUnicodeString candidate = head;
  candidate += tail;
  for (unsigned k = 2; Taken(candidate); ++k) {
    if (k > kMaxCounter) return DKR_FAILED;
    candidate = head;
    candidate += L"(";
    candidate += Number(k);
    candidate += L")";
    candidate += tail;
  }
  out = candidate;
  return Record(candidate);
}

long CXPLRoadMap::GenerateNewDocFileLoc(unsigned index, CUnicodeString& out) {
  CUnicodeString head(L"/Doc_");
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
  CUnicodeString candidate = folder;
  candidate += L"Res_1.xml";
  for (unsigned k = 2; Taken(candidate); ++k) {
    if (k > kMaxCounter) return DKR_FAILED;
    candidate = folder;
    candidate += L"Res_";
    candidate += Number(k);
    candidate += L".xml";
  }
  out = candidate;
  return Record(candidate);
}

long CXPLRoadMap::GenerateNewPageResBaseLoc(const CUnicodeString& resFile, CUnicodeString& out) {
  int slash = resFile.ReverseFind(L'/');
  int back = resFile.ReverseFind(L'\\');
  int last = slash > back ? slash : back;
  CUnicodeString folder = last >= 0 ? resFile.Left(static_cast<unsigned>(last) + 1)
                                    : CUnicodeString(L"/");
  CUnicodeString name(L"Res");
  CUnicodeString candidate = folder;
  candidate += name;
  candidate += L"/";
  for (unsigned k = 2; Taken(candidate); ++k) {
    if (k > kMaxCounter) return DKR_FAILED;
    name = L"Res_(";
    name += Number(k);
    name += L")";
    candidate = folder;
    candidate += name;
    candidate += L"/";
  }
  out = name;
  return Record(candidate);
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
  out = ResourceName(folder, L"Image_", id, tail);
  return Record(out);
}

long CXPLRoadMap::GenerateNewCGUResLoc(const CUnicodeString& folder, const CUnicodeString& id,
                                       CUnicodeString& out) {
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
