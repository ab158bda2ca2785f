// COTFontManager: the subsetter's own FreeType library and one face of the font being subset,
// asked for a glyph when the subsetter's cmap reading finds none (other platforms, encoding
// 10). Used by one thread, the one that uses its subsetter.
#pragma once
#include "engine/base/DKResult.h"

#include <cstddef>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

class COTFontManager {
 public:
  COTFontManager() = default;
  /// Frees nothing: the owner calls DoneFreeType first.
  virtual ~COTFontManager() = default;
  COTFontManager(const COTFontManager&) = delete;
  COTFontManager& operator=(const COTFontManager&) = delete;

  /// DKR_OK, or DKR_FAILED when FreeType cannot start.
  long InitFreeTypeLib();
  /// Opens face faceIndex of the file (the same font of a collection the subsetter reads);
  /// DKR_OK, or DKR_FAILED with no face when FreeType refuses it.
  long LoadFileFont(const char* path, long faceIndex = 0);
  /// The same from bytes that outlive the face (the subsetter's image).
  long LoadMemoryFont(const unsigned char* data, size_t size, long faceIndex);
  /// A glyph id, or 0 (also with no face). Unicode charmaps are asked for unicode first, then
  /// every charmap for code in its byte orders.
  unsigned long CalcGlyphIndex(unsigned int code, unsigned int unicode);
  void DoneFreeType();
  /// Closes the face only (its bytes may be about to go).
  void CloseFace();
  bool HasFace() const { return m_face != nullptr; }

 private:
  FT_Library m_library = nullptr;
  FTC_Manager m_cache = nullptr;
  FT_Face m_face = nullptr;
};
