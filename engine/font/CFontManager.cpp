// The catalogue's rules. A requested name matches a face when both agree letter by letter with
// ASCII case ignored and spaces skipped while the other name still has characters, so "times
// new  roman" finds "Times New Roman" while "Times-New-Roman" and "Times New Roman " do not.
// A name nobody registered may still find a file whose base name it contains ("XYArialZ" finds
// ".../Arial.ttf"), and as a last resort a face whose name occurs inside it. Both fallbacks
// wait until the application's supplier has nothing more to register: a system face of the
// very name must win over a built-in file whose name it happens to contain.
#include "engine/font/CFontManager.h"

#include <unistd.h>

#include <atomic>
#include <cwchar>
#include <new>

IFontManager* g_pXEKSystemFontManager = nullptr;

namespace {

std::atomic<IFontManager::FaceSupplier> g_supplier{nullptr};

struct BuiltIn {
  const wchar_t* file;
  const wchar_t* face;
};

// The kit's own faces: the default faces per charset under their customary file names, and
// DejaVu Sans. The files are links the build makes to Debian's fonts.
const BuiltIn kBuiltIn[6] = {
    {L"ARIAL.TTF", L"Arial"},       {L"simsun.TTF", L"SimSun"},
    {L"mingliu.TTF", L"MingLiu"},   {L"batang.ttc", L"Batang"},
    {L"msmincho.ttc", L"MS Mincho"}, {L"DejaVuSans.ttf", L"DejaVu Sans"},
};

// The fourteen standard PDF faces and their other spellings, one file per face.
const BuiltIn kSubstitutes[25] = {
    {L"Courier.ttf", L"Courier"},
    {L"Courier-Bold.ttf", L"Courier-Bold"},
    {L"Courier-BoldOblique.ttf", L"Courier-BoldOblique"},
    {L"Courier-Oblique.ttf", L"Courier-Oblique"},
    {L"Courier-Bold.ttf", L"Courier Bold"},
    {L"Courier-BoldOblique.ttf", L"Courier BoldOblique"},
    {L"Courier-Oblique.ttf", L"Courier Oblique"},
    {L"Helvetica.ttf", L"Helvetica"},
    {L"Helvetica-Bold.ttf", L"Helvetica-Bold"},
    {L"Helvetica-BoldOblique.ttf", L"Helvetica-BoldOblique"},
    {L"Helvetica-Oblique.ttf", L"Helvetica-Oblique"},
    {L"Helvetica-Bold.ttf", L"Helvetica Bold"},
    {L"Helvetica-BoldOblique.ttf", L"Helvetica BoldOblique"},
    {L"Helvetica-Oblique.ttf", L"Helvetica Oblique"},
    {L"Times-Bold.ttf", L"Times-Bold"},
    {L"Times-BoldItalic.ttf", L"Times-BoldItalic"},
    {L"Times-Italic.ttf", L"Times-Italic"},
    {L"Times-Roman.ttf", L"Times-Roman"},
    {L"Times-Bold.ttf", L"Times Bold"},
    {L"Times-BoldItalic.ttf", L"Times BoldItalic"},
    {L"Times-BoldItalic.ttf", L"Times Bold Italic"},
    {L"Times-Italic.ttf", L"Times Italic"},
    {L"Times-Roman.ttf", L"Times Roman"},
    {L"Symbol.ttf", L"Symbol"},
    {L"ZapfDingbats.ttf", L"ZapfDingbats"},
};

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

bool NamesMatch(const wchar_t* a, const wchar_t* b) {
  for (;;) {
    if (!*a || !*b) return !*a && !*b;
    if (*a == L' ') { ++a; continue; }
    if (*b == L' ') { ++b; continue; }
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
    ++a, ++b;
  }
}

/// The part of a path between its last "/" and its last "." (the whole tail without a dot).
std::wstring BaseName(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const size_t dot = path.rfind(L'.');
  const size_t end = dot == std::wstring::npos || dot < start ? path.size() : dot;
  return path.substr(start, end - start);
}

bool Contains(const wchar_t* haystack, const std::wstring& needle) {
  return !needle.empty() && std::wcsstr(haystack, needle.c_str()) != nullptr;
}

}  // namespace

bool CFontManager::CaseLess::operator()(const std::wstring& a, const std::wstring& b) const {
  return DKWcsCaseCmp(a.c_str(), b.c_str()) < 0;
}

IFontManager* IFontManager::CreateFontManager(int) {
  auto* made = new (std::nothrow) CFontManager();
  if (made && made->LockResult() != DKR_OK) {
    delete made;
    made = nullptr;
  }
  return made;
}

void IFontManager::SetFaceSupplier(FaceSupplier supplier) { g_supplier.store(supplier); }

bool CFontManager::Supply(const wchar_t* name) {
  if (!name || !*name) return false;
  FaceSupplier supplier = g_supplier.load();
  return supplier && supplier(name);
}

CFontManager::CFontManager()
    : m_defaults{{0, L"Arial", L"ARIAL.TTF"},
                 {134, L"SimSun", L"simsun.TTF"},
                 {136, L"MingLiu", L"mingliu.TTF"},
                 {130, L"Batang", L"batang.ttc"},
                 {128, L"MS Mincho", L"msmincho.ttc"}} {
  m_nLockResult = CDKRWLock::InitializeLock(m_hLock);
}

CFontManager::~CFontManager() { CDKRWLock::DestroyLock(m_hLock); }

bool CFontManager::Resolve(const wchar_t* name, std::wstring& face) const {
  if (!name || !*name) return false;
  for (const auto& entry : m_faceNames) {
    if (NamesMatch(name, entry.first.c_str())) {
      face = entry.first;
      return true;
    }
    for (const std::wstring& listed : entry.second) {
      if (NamesMatch(name, listed.c_str())) {
        face = entry.first;
        return true;
      }
    }
  }
  return false;
}

bool CFontManager::WithStyle(std::wstring& face, int& style) const {
  if (style == 0) return true;
  auto find = [&](int s) { return m_styledFaces.find(FontFamilyAndStyle{face, s}); };
  auto it = find(style);
  if (it != m_styledFaces.end()) {
    face = it->second;
    style = 0;
    return true;
  }
  // Bold italic and heavy italic fall back to a face with one of the two, leaving the other
  // to the font engine.
  const int pairs[2][3] = {{18, 16, 2}, {3, 1, 2}};
  for (const auto& p : pairs) {
    if (style != p[0]) continue;
    if ((it = find(p[1])) != m_styledFaces.end()) {
      face = it->second;
      style = p[0] - p[1];
      return true;
    }
    if ((it = find(p[2])) != m_styledFaces.end()) {
      face = it->second;
      style = p[0] - p[2];
      return true;
    }
  }
  return false;
}

long CFontManager::FindFaceName(const wchar_t* face, CUnicodeString& found) {
  int style = 0;
  return FindFaceName(face, style, found);
}

long CFontManager::FindFaceName(const wchar_t* face, int& style, CUnicodeString& found) {
  do {
    CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
    std::wstring resolved;
    if (Resolve(face, resolved)) {
      WithStyle(resolved, style);
      found = resolved.c_str();
      return 1;  // found (a flag, not a result code)
    }
  } while (Supply(face));
  found = face ? face : L"";
  return 0;
}

long CFontManager::FindFaceNameAlike(const wchar_t* face, CUnicodeString& alike) {
  if (!face || !*face) return 0;
  while (Supply(face)) {
  }
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  for (const auto& entry : m_faceNames) {
    bool hit = Contains(face, entry.first);
    for (auto it = entry.second.rbegin(); !hit && it != entry.second.rend(); ++it)
      hit = Contains(face, *it);
    if (hit) {
      alike = entry.first.c_str();
      return 1;  // found (a flag, not a result code)
    }
  }
  return 0;
}

long CFontManager::FileByName(const wchar_t* name, bool known, std::wstring resolved,
                              int& style, CUnicodeString& file, CUnicodeString* matched) const {
  if (matched) matched->Empty();
  if (!name || !*name) return 0;
  if (known) WithStyle(resolved, style);
  else resolved = name;
  auto it = m_faceFiles.find(resolved);
  if (it != m_faceFiles.end()) {
    file = it->second.c_str();
    if (matched) *matched = resolved.c_str();
    return 1;  // found (a flag, not a result code)
  }
  if (known) return 0;
  for (const auto& entry : m_faceFiles) {
    const std::wstring base = BaseName(entry.second);
    if (base.empty()) continue;
    if (Contains(name, base) || DKWcsCaseCmp(name, base.c_str()) == 0) {
      file = entry.second.c_str();
      return 1;  // found (a flag, not a result code)
    }
  }
  return 0;
}

long CFontManager::GetFontFileNameByFaceName(const wchar_t* face, CUnicodeString& file,
                                             CUnicodeString* matched) {
  int style = 0;
  return GetFontFileNameByFaceName(face, style, file, matched);
}

long CFontManager::GetFontFileNameByFaceName(const wchar_t* face, int& style,
                                             CUnicodeString& file) {
  return GetFontFileNameByFaceName(face, style, file, nullptr);
}

long CFontManager::GetFontFileNameByFaceName(const wchar_t* face, int& style,
                                             CUnicodeString& file, CUnicodeString* matched) {
  // The name is resolved once per look; a look is repeated only after the supplier added.
  for (bool last = !face || !*face;; last = !Supply(face)) {
    CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
    std::wstring resolved;
    const bool known = !last && Resolve(face, resolved);
    if (known || last) return FileByName(face, known, resolved, style, file, matched);
  }
}

int CFontManager::GetFontCharset(const wchar_t* face) {
  do {
    CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
    std::wstring resolved;
    if (Resolve(face, resolved)) return 0;
  } while (Supply(face));
  for (const wchar_t* p = face; p && *p; ++p)
    if (static_cast<unsigned>(*p) >= 0x4E00) return 134;  // the GB 2312 charset
  return 0;
}

void CFontManager::AddNameInCache(const wchar_t* requested, const wchar_t* resolved) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  if (m_nameCache.size() >= kNameCacheLimit)
    m_nameCache.erase(m_nameCache.begin(), m_nameCache.end() - (kNameCacheLimit - 1));
  m_nameCache.emplace_back(requested ? requested : L"", resolved ? resolved : L"");
}

long CFontManager::FindFaceNameInCache(const wchar_t* requested, CUnicodeString& resolved) {
  resolved.Empty();
  const std::wstring key = requested ? requested : L"";
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  for (const auto& pair : m_nameCache) {
    if (pair.first == key) {
      resolved = pair.second.c_str();
      return 1;  // found (a flag, not a result code)
    }
  }
  return 0;
}

void CFontManager::Add(const DK_FONTFACEREC& rec, bool keepExisting) {
  const std::wstring face = rec.faceName;
  if (keepExisting && m_faceFiles.count(face)) return;
  m_faceFiles[face] = rec.fontPath;
  std::vector<std::wstring>& names = m_faceNames[face];
  names.push_back(face);
  for (int i = 0; rec.aliases && i < rec.aliasCount; ++i)
    if (rec.aliases[i] && *rec.aliases[i]) names.emplace_back(rec.aliases[i]);
  if (rec.style != 0) {
    const wchar_t* family = rec.familyName && *rec.familyName ? rec.familyName : rec.faceName;
    m_styledFaces[FontFamilyAndStyle{family, rec.style}] = face;
  }
}

bool CFontManager::AddFaceInFamily(const DK_FONTFACEREC& rec) {
  if (!rec.faceName || !*rec.faceName || !rec.fontPath || !*rec.fontPath) return false;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  Add(rec, false);
  return true;
}

bool CFontManager::AddFaceName(const wchar_t* face, const wchar_t* path) {
  DK_FONTFACEREC rec;
  rec.faceName = face;
  rec.fontPath = path;
  return AddFaceInFamily(rec);
}

void CFontManager::InitTrueTypeFontInfo(const wchar_t* resourceFolder, bool substitutes) {
  std::wstring folder = resourceFolder ? resourceFolder : L"";
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  folder += L"Resource/Font/";
  // A relative folder would follow the process's working folder about; anchor it now.
  if (folder[0] != L'/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) {
      CUnicodeString base;
      base.AssignUTF8(cwd);
      folder = std::wstring(base.GetBuffer()) + L"/" + folder;
    }
  }
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  auto add = [&](const BuiltIn& row) {
    const std::wstring path = folder + row.file;
    DK_FONTFACEREC rec;
    rec.faceName = row.face;
    rec.fontPath = path.c_str();
    Add(rec, true);
  };
  for (const BuiltIn& row : kBuiltIn) add(row);
  if (substitutes)
    for (const BuiltIn& row : kSubstitutes) add(row);
  if (m_fontFolder.empty()) m_fontFolder = folder;
  // Bare default file names would open against whatever folder the process stands in.
  for (Default& d : m_defaults)
    if (d.file.find(L'/') == std::wstring::npos) d.file = m_fontFolder + d.file;
}

CFontManager::Default* CFontManager::DefaultOf(int charset) {
  for (Default& d : m_defaults)
    if (d.charset == charset) return &d;
  return nullptr;
}

long CFontManager::SetDefaultFontFaceName(const wchar_t* face, int charset) {
  if (!face || !*face) return 0;
  CUnicodeString supplied;
  FindFaceName(face, supplied);  // lets the supplier register the name first
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  Default* d = DefaultOf(charset);
  if (!d) return 0;
  std::wstring resolved;
  const bool known = Resolve(face, resolved);
  if (!known) resolved = face;
  int style = 0;
  CUnicodeString file;
  if (FileByName(resolved.c_str(), known, resolved, style, file, nullptr) != 1 || file.IsEmpty())
    return 0;
  d->face = resolved;
  d->file = file.GetBuffer();
  return 1;  // set (a flag, not a result code)
}

const wchar_t* CFontManager::GetDefaultFontFaceName(int charset) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  Default* d = DefaultOf(charset);
  return d ? d->face.c_str() : nullptr;
}

const wchar_t* CFontManager::GetDefaultFontFilePathPtr(int charset) {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  Default* d = DefaultOf(charset);
  return d ? d->file.c_str() : nullptr;
}

CUnicodeString CFontManager::GetDefaultFontFilePath(int charset) {
  const wchar_t* path = GetDefaultFontFilePathPtr(charset);
  return CUnicodeString(path ? path : L"");
}

std::wstring CFontManager::FontFolder() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_READ);
  return m_fontFolder;
}
