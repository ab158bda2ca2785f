// Loading and face selection. Faces are opened only through the FreeType cache manager (a
// record costs no open face until it is drawn with); a load reads each face's header once to
// build its record. A font that cannot be loaded is no error: its id is recorded as missing
// and the engine's default faces serve it, the GB face from U+0080 up, the Latin one below.
#include "engine/model/font/CXPLFontEngineImpl.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/font/IFontManager.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/XPLFontEngineState.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include FT_LCD_FILTER_H
#include FT_BITMAP_H

#include <cwctype>
#include <new>
#include <vector>

namespace {

// Limits for the FreeType cache manager: at most six faces and fifteen sizes stay open at once,
// with about 2,000,000 bytes of cached data. Beyond that the manager closes old faces itself, so
// code must not hold on to an FT_Face between calls.
constexpr FT_UInt kCacheFaces = 6;
constexpr FT_UInt kCacheSizes = 15;
constexpr FT_ULong kCacheBytes = 2000000;
constexpr long kMaxFacesPerFile = 256;  // a collection claiming more is damaged

// Faces that hint themselves: their own instructions place the strokes.
const wchar_t* const kTrickyNames[] = {
    L"DFKaiSho-SB", L"DFKaiShu", L"DFKai-SB", L"HuaTianSongTi?", L"MingLiU",
    L"PMingLiU",    L"MingLi43", L"\x7D30\x660E\x9AD4", L"\x707F\xE80B\x7830"};

// Called by the cache manager when it needs a face that is not open. The face id is the address of
// an XPLTFont record, so a record must neither move nor be freed while the manager still knows it.
// The same record may be opened many times, each time from its path or its memory block.
FT_Error Requester(FTC_FaceID id, FT_Library library, FT_Pointer, FT_Face* face) {
  const XPLTFont* font = static_cast<const XPLTFont*>(id);
  FT_Error e = font->fromFile
                   ? FT_New_Face(library, font->path.c_str(), font->faceIndex, face)
                   : FT_New_Memory_Face(library, font->data, static_cast<FT_Long>(font->size),
                                        font->faceIndex, face);
  // A reopened face starts with FreeType's own choice of charmap, so the one chosen when the
  // record was built is set again here. The range check keeps a stale index from reading past the
  // array.
  if (e == 0 && font->charmapIndex >= 0 && font->charmapIndex < (*face)->num_charmaps &&
      (*face)->num_charmaps > 0)
    FT_Set_Charmap(*face, (*face)->charmaps[font->charmapIndex]);
  return e;
}

// Each byte becomes one character without any decoding. The step through unsigned char keeps a
// byte such as 0xE9 at U+00E9 instead of sign-extending it where char is signed.
std::wstring Widen(const char* text) {
  std::wstring out;
  for (; text && *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

// Both strings must end together: "Arial" against "Arial Black" leaves the loop at i = 5 with b[5]
// a space, so they differ. A null b equals nothing, not even an empty a.
bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
  if (!b) return false;
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return i == a.size() && !b[i];
}

// FreeType's own verdict comes first. The name table is consulted only for a face that carries no
// family name, and then by substring of the requested name.
bool IsTricky(FT_Face face, const wchar_t* requested) {
  if (FT_IS_TRICKY(face)) return true;
  if ((face->family_name && *face->family_name) || !requested) return false;
  const std::wstring name(requested);
  for (const wchar_t* tricky : kTrickyNames)
    if (name.find(tricky) != std::wstring::npos) return true;
  return false;
}

// The result steers charmap selection in CollectFaces. FT_ENCODING_NONE makes it skip the
// selection, so FreeType's default charmap stays.
FT_Encoding EncodingOf(DK_FONT_ENCODING_TYPE encoding) {
  switch (encoding) {
    case 0: return FT_ENCODING_MS_SYMBOL;
    case 1: return FT_ENCODING_UNICODE;
    case 2: return FT_ENCODING_SJIS;
    case 3: return FT_ENCODING_PRC;
    case 4: return FT_ENCODING_BIG5;
    default: return FT_ENCODING_NONE;
  }
}

// The index serves both m->defaults and m->pendingDefaults, and kDefaultLatinId minus the index is
// the id of that default face. A charset without a record gives -1, which SetDefaultFont ignores.
int DefaultRecord(DK_CHARSET_TYPE charset) {
  switch (charset) {
    case DK_CHARSET_ANSI: return 0;
    case DK_CHARSET_GB: return 1;  // record indexes, not result codes
    case DK_CHARSET_BIG5: return 2;  // an index
    default: return -1;
  }
}

}  // namespace

// LoadSystemFont compares this form with the path stored by LoadFileFont, so both have to convert
// in the same way. A null path gives an empty string.
std::string XPLFontPathToUTF8(const wchar_t* path) {
  std::string out;
  for (; path && *path; ++path) DKAppendUTF8(out, static_cast<uint32_t>(*path));
  return out;
}

// A constructor cannot return the lock's result, so it is kept and InitFreeType reports it.
// FreeType is not started here.
CXPLFontEngineImpl::CXPLFontEngineImpl() : m(new State()) {
  m_nLockResult = CDKRWLock::InitializeLock(m_hLock);
}

CXPLFontEngineImpl::~CXPLFontEngineImpl() {
  Done();
  CDKRWLock::DestroyLock(m_hLock);
}

// Gives null for a null context, and also when the context holds some other kind of engine.
CXPLFontEngineImpl* CXPLFontEngineImpl::Of(CXPLParserContext* context) {
  return context ? dynamic_cast<CXPLFontEngineImpl*>(context->FontEngine()) : nullptr;
}

long CXPLFontEngineImpl::InitFreeType() {
  if (m_nLockResult != DKR_OK) return m_nLockResult;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  // A repeated call succeeds at once and leaves the current settings and caches as they are.
  if (m->library) return 0;
  if (FT_Init_FreeType(&m->library) != 0) {
    m->library = nullptr;
    return XPLR_FE_INITLIB;
  }
  long rc = 0;
  if (FTC_Manager_New(m->library, kCacheFaces, kCacheSizes, kCacheBytes, Requester, nullptr,
                      &m->manager) != 0)
    rc = XPLR_FE_INITMANAGER;
  else if (FTC_SBitCache_New(m->manager, &m->sbit) != 0)
    rc = XPLR_FE_INITSBIT;
  else if (FTC_ImageCache_New(m->manager, &m->image) != 0)
    rc = XPLR_FE_INITIMAGE;
  else if (FTC_CMapCache_New(m->manager, &m->cmap) != 0)
    rc = XPLR_FE_INITCMAP;
  // Undo in reverse order: the caches belong to the manager and go with it, and the manager needs
  // the library still alive. The null library lets a later call start afresh.
  if (rc != 0) {
    if (m->manager) FTC_Manager_Done(m->manager);
    FT_Done_FreeType(m->library);
    m->manager = nullptr;
    m->library = nullptr;
    return rc;
  }
  FT_Bitmap_Init(&m->conv);
  // FreeType refuses the filter when it is built without that kind of subpixel rendering, so this
  // is remembered as a flag and not treated as a failed start.
  m->lcdFilter = FT_Library_SetLcdFilter(m->library, FT_LCD_FILTER_LIGHT) == 0;
  m->hinting = 1;
  m->antialias = 1;
  m->embeddedBitmaps = 0;
  m->forceAutohint = 0;
  m->lcd = 0;
  m->encoding = FT_ENCODING_UNICODE;
  m->useSbit = true;
  // A size the cache can look up before the first bitmap call sets a real one.
  m->scaler.width = m->scaler.height = 16;
  // With pixel set, width and height count whole pixels and the resolution fields play no part.
  m->scaler.pixel = 1;
  return 0;
}

void CXPLFontEngineImpl::InitCodeConverter(const wchar_t* folder) { m->qv.Initialize(folder); }

void CXPLFontEngineImpl::DoneFreeType() { Done(); }

long CXPLFontEngineImpl::Done() {
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  // This makes a second call harmless, as when DoneFreeType has run and the destructor calls Done
  // again.
  if (!m->library) return XPLR_FE_NOTSTARTED;
  // The conversion bitmap is released through the library, so it has to go before
  // FT_Done_FreeType.
  FT_Bitmap_Done(m->library, &m->conv);
  FTC_Manager_Done(m->manager);  // closes every face before the records go
  m->faces.clear();
  m->missing.clear();
  m->current = nullptr;
  m_nCurrentId = -1;
  FT_Done_FreeType(m->library);
  m->library = nullptr;
  m->manager = nullptr;
  m->sbit = nullptr;
  m->image = nullptr;
  m->cmap = nullptr;
  return 0;
}

void CXPLFontEngineImpl::RegisterFont(CXPLFont* font) {
  if (!font) return;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  m->registered.emplace(font->GetID(), font);  // the first one under an id stays
}

void CXPLFontEngineImpl::UnRegisterFont(CXPLFont* font) {
  if (!font) return;
  CDKRWLock lock(m_hLock, DK_RWLOCK_WRITE);
  auto it = m->registered.find(font->GetID());
  // Only the object that holds the id may release it. A second font registered under the same id
  // was never stored, so its removal must not unload the first one's face.
  if (it == m->registered.end() || it->second != font) return;
  m->registered.erase(it);
  InternalUnloadFont(font->GetID());
}

// Takes no lock itself; UnRegisterFont calls it with the write lock held. Besides the face it
// forgets the missing mark, so the same id can be tried again later.
void CXPLFontEngineImpl::InternalUnloadFont(long id) {
  auto it = m->faces.find(id);
  if (it != m->faces.end()) {
    // The manager uses the record's address as its key, so it has to drop the face before the
    // erase below frees the record.
    if (m->manager) FTC_Manager_RemoveFaceID(m->manager, it->second.get());
    if (m->current == it->second.get()) m->current = nullptr;
    m->faces.erase(it);
  }
  m->missing.erase(id);
  if (m_nCurrentId == id) m_nCurrentId = -1;
}

bool CXPLFontEngineImpl::IsMissing(long id) const { return m->missing.count(id) != 0; }

const wchar_t* CXPLFontEngineImpl::DefaultFaceName(int record) const {
  return record >= 0 && record < 3 ? m->defaults[record].c_str() : nullptr;
}

// Gives the built-in names, whatever SetDefaultFont has chosen; DefaultFaceName gives the names in
// use.
const wchar_t* CXPLFontEngineImpl::GetDefaultFontFaceName(DK_CHARSET_TYPE charset) {
  switch (charset) {
    case DK_CHARSET_ANSI: return L"Arial";
    case DK_CHARSET_GB: return L"SimSun";
    case DK_CHARSET_BIG5: return L"MingLiu";
    default:
      return g_pXEKSystemFontManager ? g_pXEKSystemFontManager->GetDefaultFontFaceName(charset)
                                     : nullptr;
  }
}

// Only names the new default and forgets the old face. The file is opened later, when
// SetCurrentFont first needs this default. A name the catalogue has no file for changes nothing in
// the default records.
void CXPLFontEngineImpl::SetDefaultFont(const wchar_t* face, DK_CHARSET_TYPE charset) {
  const int record = DefaultRecord(charset);
  if (!face || !*face || record < 0 || !g_pXEKSystemFontManager) return;
  m->encoding = FT_ENCODING_UNICODE;
  CUnicodeString file;
  if (g_pXEKSystemFontManager->GetFontFileNameByFaceName(face, file, nullptr) != 1) return;
  State::PendingDefault& pending = m->pendingDefaults[record];
  // The fallback name is saved only on the first change since the last load. With "A" in use,
  // setting "B" and then "C" keeps "A" as previous, so a failed load of "C" returns to a name that
  // was not merely pending.
  if (!pending.pending) pending.previous = m->defaults[record];
  pending.pending = true;
  pending.file = file.GetBuffer();
  m->defaults[record] = face;
  auto it = m->faces.find(kDefaultLatinId - record);
  if (it != m->faces.end()) {
    if (m->manager) FTC_Manager_RemoveFaceID(m->manager, it->second.get());
    m->faces.erase(it);
  }
  m_nCurrentId = -1;
  m->current = nullptr;
}

// Tries the exact name, then a similar name, and otherwise reports the GB default. A similar name
// counts only if the catalogue also has a file for it.
void CXPLFontEngineImpl::GetActualFaceName(const wchar_t* face, CUnicodeString& actual) {
  IFontManager* catalogue = g_pXEKSystemFontManager;
  CUnicodeString file, matched, alike;
  if (catalogue && catalogue->GetFontFileNameByFaceName(face, file, &matched) == 1) {
    actual = matched;
  } else if (catalogue && catalogue->FindFaceNameAlike(face, alike) &&
             catalogue->GetFontFileNameByFaceName(alike.GetBuffer(), file, &matched) == 1) {
    actual = matched;
  } else {
    actual = m->defaults[1].c_str();
  }
}

// Makes a loaded face current and loads default faces on demand. For any other id that is not
// loaded it returns false, which is how LoadFont learns that it has to load the font.
bool CXPLFontEngineImpl::SetCurrentFont(long id) {
  if (!m->manager) return false;
  if (id == m_nCurrentId && m->current) return true;
  // A missing font has no face of its own, so the character decides: with currentChar at 0x41 the
  // Latin default is taken, with 0x4E2D the GB one. currentChar therefore has to be set before
  // this call.
  if (m->missing.count(id)) {
    id = m->currentChar >= 0x80 ? kDefaultGBId : kDefaultLatinId;
    if (id == m_nCurrentId && m->current) return true;
  }
  auto it = m->faces.find(id);
  if (it == m->faces.end()) {
    // Default ids run downwards from kDefaultLatinId, so the difference is the record index:
    // kDefaultLatinId gives 0 and kDefaultLatinId - 2 gives 2. Ids above that range belong to
    // document or system fonts and are not loaded here.
    const long record = kDefaultLatinId - id;
    if (id > kDefaultLatinId || record > 2 || !g_pXEKSystemFontManager) return false;
    m->encoding = FT_ENCODING_UNICODE;
    bool loaded = false;
    State::PendingDefault& pending = m->pendingDefaults[record];
    if (pending.pending) {
      // Cleared before the attempt, so a file that fails is tried once and not on every character.
      pending.pending = false;
      const std::wstring name = m->defaults[record];
      loaded = LoadFileFont(id, name.c_str(), name.c_str(), pending.file.c_str()) == 0;
      // The former name comes back, and the lookup below then loads that one.
      if (!loaded) m->defaults[record] = pending.previous;
      m->encoding = FT_ENCODING_UNICODE;
    }
    const wchar_t* name = m->defaults[record].c_str();
    CUnicodeString file;
    loaded = loaded ||
             (g_pXEKSystemFontManager->GetFontFileNameByFaceName(name, file, nullptr) == 1 &&
              LoadFileFont(id, name, nullptr, file.GetBuffer()) == 0);
    // Last resort: the catalogue's GB font file is loaded under this id, whichever default was
    // asked for.
    if (!loaded) {
      file = g_pXEKSystemFontManager->GetDefaultFontFilePath(DK_CHARSET_GB);
      loaded = !file.IsEmpty() && LoadFileFont(id, name, nullptr, file.GetBuffer()) == 0;
    }
    if (!loaded) return false;
    // The load inserted a new entry, so the iterator from the first search still means "not found"
    // and must be fetched again.
    it = m->faces.find(id);
    if (it == m->faces.end()) return false;
  }
  m->current = it->second.get();
  m->scaler.face_id = m->current;
  FT_Size size = nullptr;
  // This opens the face through Requester if it is not open yet, so a file that has gone or is
  // damaged shows up here. Nothing stays current then, which keeps the shortcut at the top from
  // accepting the failed face.
  if (FTC_Manager_LookupSize(m->manager, &m->scaler, &size) != 0) {
    m->current = nullptr;
    m_nCurrentId = -1;
    return false;
  }
  m_nCurrentId = id;
  return true;
}

// Succeeds whenever some face can serve the id, even a default one. DKR_FAILED means that no
// default could be opened either.
long CXPLFontEngineImpl::LoadFont(__DK_FONT& font) {
  if (SetCurrentFont(font.m_nID)) {
    // Removes the style bits recorded for this face when it was first loaded from the catalogue.
    font.m_nStyle &= ~m->current->styleProvided;
    return 0;
  }
  const long id = font.m_nID;
  bool loaded = false;
  auto reg = m->registered.find(id);
  if (reg != m->registered.end() && reg->second) {
    CXPLFont* unit = reg->second;
    // Has to be set before the load: CollectFaces selects the charmap by it and SelectAndLoadFont
    // derives the symbol flag from it.
    m->encoding = EncodingOf(unit->GetEncoding());
    if (font.m_bEmbedded) {
      __XPL_EMBEDDEDFONTINFO* info = unit->m_pEmbeddedFont.get();
      if (info && font.m_bEmbeddedAsFile) {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        if (info->GetFontData(unit->GetParserContext(), data, size) == 0 && data)
          loaded = LoadMemoryFont(id, font.m_pFaceName, data, size, nullptr) == 0;
      } else if (info && info->m_pCluster) {
        CXPLEFCFont* efc = info->m_pCluster->GetFont(info->m_fileEx.m_nIndex);
        if (efc && efc->Data())
          loaded = LoadMemoryFont(id, font.m_pFaceName, efc->Data(), efc->Size(), efc) == 0;
      }
      if (loaded) {
        SetCurrentFont(id);
        return 0;
      }
    } else if (g_pXEKSystemFontManager) {
      IFontManager* catalogue = g_pXEKSystemFontManager;
      // An explicit style asks the catalogue for the plain face. In that case font.m_nStyle is not
      // overwritten further down.
      const int requested = (font.m_nStyle & DK_FONT_STYLE_EXPLICIT) ? 0 : font.m_nStyle;
      int style = requested;
      CUnicodeString file, alike;
      bool found = catalogue->GetFontFileNameByFaceName(font.m_pFaceName, style, file) == 1;
      if (!found && catalogue->FindFaceNameAlike(font.m_pFaceName, alike)) {
        // The lookup can change style, so the second search has to start again from the requested
        // bits.
        style = requested;
        found = catalogue->GetFontFileNameByFaceName(alike.GetBuffer(), style, file) == 1;
      }
      if (found && LoadFileFont(id, font.m_pFaceName, font.m_pFamilyName, file.GetBuffer()) == 0 &&
          SetCurrentFont(id)) {
        // Keeps the bits in which the face found differs from the request: a request of 3 answered
        // with 1 records 2. Later calls of LoadFont clear these bits from the font's style.
        m->current->styleProvided = style ^ requested;
        if (!(font.m_nStyle & DK_FONT_STYLE_EXPLICIT)) font.m_nStyle = style;
        return 0;
      }
    }
  }
  // Reached by an unregistered id as well as by a failed load. The mark makes SetCurrentFont pass
  // to a default, and later calls do not search again until the id is unloaded.
  m->encoding = FT_ENCODING_UNICODE;
  m->missing.insert(id);
  if (SetCurrentFont(id)) return 0;
  return DKR_FAILED;
}

// Finds or loads a face by name and hands out an id between kDefaultLatinId and -1, both excluded.
// A face already loaded is shared, first by the catalogue's name and then by file path. On success
// style receives what the catalogue returned for the face.
long CXPLFontEngineImpl::LoadSystemFont(const wchar_t* face, DK_CHARSET_TYPE, DK_FONT_STYLE& style,
                                        long& id) {
  IFontManager* catalogue = g_pXEKSystemFontManager;
  long rc = XPLR_FE_NOFACE;
  CUnicodeString found, file, alike;
  int s = style;
  if (catalogue && catalogue->FindFaceName(face, s, found) == 1) {
    for (const auto& entry : m->faces) {
      if (entry.first < -1 && entry.first > kDefaultLatinId &&
          EqualNoCase(entry.second->name, found.GetBuffer())) {
        style = s;
        id = entry.first;
        return 0;
      }
    }
  }
  bool haveFile = false;
  if (catalogue && face && *face) {
    s = style;
    if (catalogue->GetFontFileNameByFaceName(face, s, file) == 1) {
      haveFile = true;
    } else if (!catalogue->FindFaceNameAlike(face, alike)) {
      // The style is reset before the second lookup, since the first may have changed it.
      rc = XPLR_FE_NOALIKE;
    } else if (s = style, catalogue->GetFontFileNameByFaceName(alike.GetBuffer(), s, file) == 1) {
      haveFile = true;
    } else {
      rc = XPLR_FE_ALIKENOFILE;
    }
  }
  if (haveFile && file.IsEmpty()) haveFile = false, rc = XPLR_FE_NOFACE;
  if (haveFile) {
    const std::string path = XPLFontPathToUTF8(file.GetBuffer());
    for (const auto& entry : m->faces) {
      if (entry.first < -1 && entry.first > kDefaultLatinId && entry.second->fromFile &&
          entry.second->path == path) {
        style = s;
        id = entry.first;
        return 0;
      }
    }
    // System ids count upwards and stop before -1. With nextSystemId at -2 one more font gets -2,
    // the counter becomes -1, and the next new font finds no id left.
    if (m->nextSystemId >= -1) {
      rc = XPLR_FE_IDSEXHAUSTED;
    } else {
      m->encoding = FT_ENCODING_UNICODE;
      long load = LoadFileFont(m->nextSystemId, face, nullptr, file.GetBuffer());
      if (load == 0) {
        // The counter moves only after a successful load, so a failed one leaves its id for the
        // missing entry below.
        id = m->nextSystemId++;
        style = s;
        return 0;
      }
      rc = load == 1 ? XPLR_FE_SYSLOAD : load;
    }
  }
  // A font that could not be loaded still gets an id, marked missing, and the call returns 0 with
  // style unchanged. The reason in rc reaches the caller only when the ids have run out.
  if (m->nextSystemId >= -1) return rc;
  m->encoding = FT_ENCODING_UNICODE;
  id = m->nextSystemId++;
  m->missing.insert(id);
  return 0;
}

namespace {

// Builds candidate records from each face the opener gives; fails (DKR_FAILED) when a
// charmap that must be selected is not there.
template <typename Open>
long CollectFaces(CXPLFontEngineImpl::State& s, const wchar_t* requested, bool selectCharmap,
                  bool ignoreSelectFailure, Open open,
                  std::vector<std::unique_ptr<XPLTFont>>& candidates) {
  // Starts at 1 so that face 0 is tried; its header then gives the real number. If face 0 does not
  // open, the loop ends with no candidates, which SelectAndLoadFont turns into DKR_FAILED.
  long count = 1;
  for (long i = 0; i < count && i < kMaxFacesPerFile; ++i) {
    FT_Face face = nullptr;
    if (open(i, &face) != 0) continue;
    if (i == 0 || count == 1) count = face->num_faces > 0 ? face->num_faces : 1;
    if (selectCharmap && s.encoding != FT_ENCODING_NONE &&
        FT_Select_Charmap(face, s.encoding) != 0 && !ignoreSelectFailure) {
      FT_Done_Face(face);
      return DKR_FAILED;
    }
    auto rec = std::unique_ptr<XPLTFont>(new (std::nothrow) XPLTFont());
    if (!rec) {
      FT_Done_Face(face);
      return DKR_OUTOFMEMORY;
    }
    rec->faceIndex = static_cast<int>(i);
    // Taken after the selection above, so it names the chosen charmap, or FreeType's default if
    // none was selected. Requester applies it each time the face is opened.
    rec->charmapIndex = face->charmap ? FT_Get_Charmap_Index(face->charmap) : 0;
    if (rec->charmapIndex < 0) rec->charmapIndex = 0;
    rec->tricky = IsTricky(face, requested);
    rec->name = Widen(face->family_name);
    // The face served only to fill the record; for drawing it is opened again through the cache
    // manager.
    FT_Done_Face(face);
    candidates.push_back(std::move(rec));
  }
  return 0;
}

}  // namespace

long CXPLFontEngineImpl::LoadFileFont(long id, const wchar_t* requested, const wchar_t* display,
                                      const wchar_t* path) {
  if (!m->library || !path || !*path) return DKR_FAILED;
  const std::string utf8 = XPLFontPathToUTF8(path);
  std::vector<std::unique_ptr<XPLTFont>> candidates;
  long rc = CollectFaces(
      *m, requested, true, false,
      [&](long i, FT_Face* face) { return FT_New_Face(m->library, utf8.c_str(), i, face); },
      candidates);
  if (rc != 0) return rc;
  // The catalogue's spelling of a family is read to choose a face of a collection and to find
  // a system face loaded already (LoadSystemFont); the only face of a document's font or of a
  // default is read by neither, and asking the catalogue about a name it lacks lists every
  // face of the system.
  const bool named = candidates.size() > 1 || (id < -1 && id > kDefaultLatinId);
  for (auto& rec : candidates) {
    // The display name is optional; the default and system faces loaded by name alone leave it
    // empty.
    rec->display = display ? display : L"";
    rec->path = utf8;
    rec->fromFile = true;
    CUnicodeString found;
    if (named && g_pXEKSystemFontManager &&
        g_pXEKSystemFontManager->FindFaceName(rec->name.c_str(), found) == 1)
      rec->name = found.GetBuffer();
  }
  return SelectAndLoadFont(id, requested, candidates);
}

// FreeType reads from the block in place and the record keeps only the pointer, so data must
// outlive the record and each reopening of its face. A charmap is selected only without userData,
// and failing to select one is tolerated.
long CXPLFontEngineImpl::LoadMemoryFont(long id, const wchar_t* face, const unsigned char* data,
                                        unsigned long size, void* userData) {
  if (!data) return DKR_INVALIDARG;
  if (!m->library) return DKR_FAILED;
  std::vector<std::unique_ptr<XPLTFont>> candidates;
  long rc = CollectFaces(
      *m, face, userData == nullptr, true,
      [&](long i, FT_Face* out) {
        const FT_Error e =
            FT_New_Memory_Face(m->library, data, static_cast<FT_Long>(size), i, out);
        if (e != 0) return e;
        // A face a book brings is measured only when FreeType can load its glyphs in bounded
        // time and stack: the text then takes the default face.
        if (!XPLFontCompositesBounded(*out)) {
          // The error makes CollectFaces skip this face, so it has to be closed here; nobody else
          // would do it.
          FT_Done_Face(*out);
          *out = nullptr;
          return static_cast<FT_Error>(FT_Err_Invalid_Composite);
        }
        return e;
      },
      candidates);
  if (rc != 0) return rc;
  for (auto& rec : candidates) {
    // All candidates get the same name, so the choice by name in SelectAndLoadFont comes out as
    // the first one.
    rec->name = face ? face : L"";
    rec->fromFile = false;
    rec->data = data;
    rec->size = size;
    rec->efc = static_cast<CXPLEFCFont*>(userData);
  }
  return SelectAndLoadFont(id, face, candidates);
}

// Moves one candidate into m->faces under id and leaves the rest to be freed by the caller's
// vector. m->encoding must still hold the value used for loading.
long CXPLFontEngineImpl::SelectAndLoadFont(long id, const wchar_t* requested,
                                       std::vector<std::unique_ptr<XPLTFont>>& candidates) {
  if (candidates.empty()) return DKR_FAILED;
  // The first face is the answer when there is only one, when no name was requested, or when no
  // name matches.
  size_t taken = 0;
  if (candidates.size() > 1 && requested) {
    CUnicodeString canonical(requested);
    CUnicodeString found;
    if (g_pXEKSystemFontManager && g_pXEKSystemFontManager->FindFaceName(requested, found) == 1)
      canonical = found;
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (EqualNoCase(candidates[i]->name, canonical.GetBuffer())) {
        taken = i;
        break;
      }
    }
  }
  std::unique_ptr<XPLTFont> rec = std::move(candidates[taken]);
  rec->id = id;
  rec->symbol = m->encoding == FT_ENCODING_MS_SYMBOL;
  rec->qv = CXPLQVCodeCovert::IsQVFont(requested);
  auto it = m->faces.find(id);
  if (it != m->faces.end()) {
    // The assignment below destroys the old record, so the manager must forget its address first
    // and the current face must not keep pointing to it.
    FTC_Manager_RemoveFaceID(m->manager, it->second.get());
    if (m->current == it->second.get()) {
      m->current = nullptr;
      m_nCurrentId = -1;
    }
    it->second = std::move(rec);
  } else {
    m->faces.emplace(id, std::move(rec));
  }
  return 0;
}

// Makes the font current as a side effect and describes the face that really serves it, so a
// missing font gives the path of a default face. A document font not loaded yet gives
// XPLR_FE_PATHNOFONT.
long CXPLFontEngineImpl::GetFontFilePath(const __DK_FONT& font, CUnicodeString& path,
                                         int& faceIndex) {
  if (!SetCurrentFont(font.m_nID)) return XPLR_FE_PATHNOFONT;
  if (!m->current->fromFile || m->current->path.empty()) return XPLR_FE_PATHMEMORY;
  wchar_t* wide = nullptr;
  const long n = UTF8ToWChar(wide, m->current->path.c_str(), -1);
  if (n == DK_UTF8_NOMEMORY) return DKR_OUTOFMEMORY;
  if (n < 0 || !wide) return XPLR_FE_PATHMEMORY;
  path = wide;
  // UTF8ToWChar leaves a buffer that the caller owns, so it is freed once path has been set from
  // it.
  delete[] wide;
  faceIndex = m->current->faceIndex;
  return 0;
}

namespace {
CXPLFontEngine* MakeEngine() { return new (std::nothrow) CXPLFontEngineImpl(); }
}  // namespace

// Gives the parser contexts a function for making this engine, so they need not know the class.
// The engine it makes still needs InitFreeType before it can load a font.
void XPLRegisterFontEngine() { CXPLParserContext::SetFontEngineMaker(MakeEngine); }
