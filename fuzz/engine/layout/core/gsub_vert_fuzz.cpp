// libFuzzer target: arbitrary bytes as a font (when FreeType opens them as one) through the
// GSUB reader of the layout font engine, else as a bare GSUB table (engine/layout). A GSUB 1.0
// table starts like a TrueType font, so FreeType decides.
#include "engine/layout/core/CMercOTFeature.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool LooksLikeFont(const uint8_t* data, size_t size) {
  return size >= 4 && (memcmp(data, "\x00\x01\x00\x00", 4) == 0 || memcmp(data, "true", 4) == 0 ||
                       memcmp(data, "OTTO", 4) == 0 || memcmp(data, "ttcf", 4) == 0);
}

void Walk(const CMercOTFeature& reader) {
  for (uint32_t g = 0; g < 70000; g += (g < 512 ? 1 : 97)) {
    bool found = false;
    uint32_t s = reader.Substitute(g, &found);
    if (!found && s != g) __builtin_trap();      // nothing found must give the glyph back
    if (found && s > 0xFFFF) __builtin_trap();   // glyph ids are 16-bit
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMercOTFeature reader;
  if (LooksLikeFont(data, size)) {
    static FT_Library lib = [] {
      FT_Library l = nullptr;
      FT_Init_FreeType(&l);
      return l;
    }();
    FT_Face face = nullptr;
    if (lib && FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), 0, &face) == 0) {
      if (reader.LoadGSUBTable(face)) reader.ParseLookUpTable("kana", "JAN", "vert");
      FT_Done_Face(face);  // the reader keeps its own copy of the table
      Walk(reader);
      return 0;
    }
  }
  if (!reader.LoadGSUBTable(data, size)) return 0;
  reader.ParseLookUpTable("kana", "JAN", "vert");
  Walk(reader);
  reader.UnLoadGSUBTable();
  if (reader.SubtableCount() != 0 || reader.HasTable()) __builtin_trap();
  return 0;
}
