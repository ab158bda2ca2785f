// FreeType glyph lookup for the subsetter.
#include "engine/font/COTFontManager.h"

long COTFontManager::InitFreeTypeLib() {
  if (m_library) return DKR_OK;
  if (FT_Init_FreeType(&m_library)) {
    m_library = nullptr;
    return DKR_FAILED;
  }
  // Kept for callers that render through the cache; lookups here use the face directly.
  if (FTC_Manager_New(m_library, 4, 10, 1000000, nullptr, nullptr, &m_cache)) m_cache = nullptr;
  return DKR_OK;
}

long COTFontManager::LoadFileFont(const char* path, long faceIndex) {
  if (m_face) {
    FT_Done_Face(m_face);
    m_face = nullptr;
  }
  if (!m_library || !path || FT_New_Face(m_library, path, faceIndex, &m_face)) {
    m_face = nullptr;
    return DKR_FAILED;
  }
  return DKR_OK;
}

long COTFontManager::LoadMemoryFont(const unsigned char* data, size_t size, long faceIndex) {
  if (m_face) {
    FT_Done_Face(m_face);
    m_face = nullptr;
  }
  if (!m_library || !data ||
      FT_New_Memory_Face(m_library, data, static_cast<FT_Long>(size), faceIndex, &m_face)) {
    m_face = nullptr;
    return DKR_FAILED;
  }
  return DKR_OK;
}

unsigned long COTFontManager::CalcGlyphIndex(unsigned int code, unsigned int unicode) {
  if (!m_face) return 0;
  for (int i = 0; i < m_face->num_charmaps; ++i) {
    FT_CharMap map = m_face->charmaps[i];
    if (map->encoding != FT_ENCODING_UNICODE) continue;
    if (FT_Set_Charmap(m_face, map)) continue;
    if (FT_UInt g = FT_Get_Char_Index(m_face, unicode)) return g;
  }
  // Legacy charmaps: a code of two bytes is tried in one byte order, then the other; the
  // swapped value carries over to the next charmap. Unicode charmaps were asked above with
  // the right code; a swapped one there would name an unrelated character.
  for (int i = 0; i < m_face->num_charmaps; ++i) {
    if (m_face->charmaps[i]->encoding == FT_ENCODING_UNICODE) continue;
    if (FT_Set_Charmap(m_face, m_face->charmaps[i])) continue;
    code = code < 256 ? (code & 0xFF) : ((code & ~0xFFFFu) | ((code & 0xFF) << 8) | ((code >> 8) & 0xFF));
    if (FT_UInt g = FT_Get_Char_Index(m_face, code)) return g;
  }
  return 0;
}

void COTFontManager::CloseFace() {
  if (m_face) FT_Done_Face(m_face);
  m_face = nullptr;
}

void COTFontManager::DoneFreeType() {
  if (m_face) FT_Done_Face(m_face);
  m_face = nullptr;
  if (m_cache) FTC_Manager_Done(m_cache);
  m_cache = nullptr;
  if (m_library) FT_Done_FreeType(m_library);
  m_library = nullptr;
}
