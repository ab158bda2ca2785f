// The font engine's private state, shared by its loading and its glyph files only.
#pragma once
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/font/CXPLQVCodeCovert.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CXPLEFCFont;

/// Composite glyphs of a font a book brings may nest this deep and load this many glyphs in
/// all (themselves and every component, counted again where shared); real fonts nest two or
/// three levels and load a handful.
constexpr unsigned kMaxCompositeDepth = 16;
constexpr uint32_t kMaxGlyphLoads = 1024;
/// Whether every composite glyph of the face stays within both bounds, and none contains
/// itself; true for faces without TrueType outlines. Walks each glyph once, without
/// recursion.
bool XPLFontCompositesBounded(FT_Face face);

/// One loaded face. Its address is the face id the cache manager opens it by.
struct XPLTFont {
  std::wstring name;     // the catalogue's (or FreeType's) family name; the caller's for memory
  std::wstring display;  // the family name the caller gave
  int faceIndex = 0;
  int charmapIndex = 0;
  bool vertLoaded = false;
  std::unique_ptr<std::map<unsigned, unsigned>> vert;  // glyph to vertical glyph
  bool fromFile = true;
  std::string path;  // UTF-8, file fonts
  const unsigned char* data = nullptr;  // memory fonts; the font unit or cluster owns it
  unsigned long size = 0;
  long id = 0;
  int styleProvided = 0;
  CXPLEFCFont* efc = nullptr;  // a cluster font maps codes through its pairs
  bool tricky = false;
  bool symbol = false;
  bool qv = false;
  // Glyph indices of the codes looked up so far, in blocks of 256 codes made on first use
  // (kUnknownGlyph: not yet): FreeType's cmap cache costs more than a laid-out character.
  static constexpr uint32_t kUnknownGlyph = 0xFFFFFFFF;
  std::vector<std::unique_ptr<std::array<uint32_t, 256>>> glyphs;
  // Horizontal advances in font units by glyph, as far as one was asked (kUnknownAdvance:
  // not yet), and the face's units per em they are divided by.
  static constexpr int32_t kUnknownAdvance = INT32_MIN;
  static constexpr unsigned long kMaxKeptAdvances = 1 << 16;
  std::vector<int32_t> advances;
  double unitsPerEm = 1000.0;
};

struct CXPLFontEngineImpl::State {
  FT_Library library = nullptr;
  FTC_Manager manager = nullptr;
  FTC_ImageCache image = nullptr;
  FTC_SBitCache sbit = nullptr;
  FTC_CMapCache cmap = nullptr;
  bool useSbit = true;
  XPLTFont* current = nullptr;
  FTC_ScalerRec scaler{};
  FT_Int32 loadFlags = 0;
  int hinting = 1, antialias = 1, embeddedBitmaps = 0, forceAutohint = 0;
  DK_LCDMODE_TYPE lcd = 0;
  FT_Encoding encoding = FT_ENCODING_UNICODE;
  FT_Bitmap conv{};
  bool lcdFilter = false;

  std::map<long, std::unique_ptr<XPLTFont>> faces;
  std::map<long, CXPLFont*> registered;  // borrowed
  std::set<long> missing;
  long nextSystemId = kFirstSystemId;
  unsigned long currentChar = 0;
  int charsets = XPL_FONTCHARSET_GB;
  CXPLQVCodeCovert qv;
  // This engine's default faces (Latin, GB, Big5): set per document, never process-wide.
  std::wstring defaults[3] = {L"Arial", L"SimSun", L"MingLiu"};
  // A default named but not opened yet: the file the catalogue gave for it, opened when a
  // glyph or a metric first needs the face, and the name it replaced, which stands again when
  // the file does not open. A start lays out its first page without opening faces it never
  // draws with (a Big5 default for a Latin book).
  struct PendingDefault {
    bool pending = false;
    std::wstring file, previous;
  };
  PendingDefault pendingDefaults[3];

  /// The current record's face, opened through the cache; null when none.
  FT_Face CurrentFace() {
    FT_Face face = nullptr;
    if (!current || FTC_Manager_LookupFace(manager, current, &face) != 0) return nullptr;
    return face;
  }
};

std::string XPLFontPathToUTF8(const wchar_t* path);
