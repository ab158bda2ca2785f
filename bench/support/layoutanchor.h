// The layout benchmarks' anchor: libunibreak's line breaks plus FreeType's advances over the
// same text in the same two faces, the bare work a layout builds on. Header only: compiled
// into the layout benchmarks alone, which link FreeType and libunibreak already.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <linebreak.h>

#include <cstddef>
#include <vector>

namespace qx::bench {

/// The faces the layout benchmarks lay out in, 0 Latin (DejaVu Sans) and 1 CJK (WenQuanYi Zen
/// Hei), opened in FreeType, and libunibreak made ready; ok() is false when a font is missing.
class AnchorFaces {
 public:
  AnchorFaces() {
    static const char* const kPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                         "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"};
    ok_ = FT_Init_FreeType(&lib_) == 0 && FT_New_Face(lib_, kPaths[0], 0, &faces_[0]) == 0 &&
          FT_New_Face(lib_, kPaths[1], 0, &faces_[1]) == 0;
    if (ok_) init_linebreak();
  }
  ~AnchorFaces() {
    for (FT_Face f : faces_)
      if (f) FT_Done_Face(f);
    if (lib_) FT_Done_FreeType(lib_);
  }
  AnchorFaces(const AnchorFaces&) = delete;
  AnchorFaces& operator=(const AnchorFaces&) = delete;

  bool ok() const { return ok_; }

  /// Adds the unhinted advances of text[0, n) in face at size points (72 dpi) to *width;
  /// the characters measured.
  long Advance(int face, double size, const wchar_t* text, size_t n, double* width) const {
    FT_Face f = faces_[face];
    FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72);
    long measured = 0;
    for (size_t k = 0; k < n; ++k) {
      FT_Fixed adv = 0;
      FT_Get_Advance(f, FT_Get_Char_Index(f, static_cast<FT_ULong>(text[k])), FT_LOAD_NO_HINTING,
                     &adv);
      *width += adv / 65536.0;
      ++measured;
    }
    return measured;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face faces_[2] = {nullptr, nullptr};
  bool ok_ = false;
};

/// The line-break opportunities of text, as in Chinese, into breaks.
inline void ChineseBreaks(const std::vector<utf32_t>& text, std::vector<char>& breaks) {
  breaks.resize(text.size());
  set_linebreaks_utf32(text.data(), text.size(), "zh", breaks.data());
}

}  // namespace qx::bench
