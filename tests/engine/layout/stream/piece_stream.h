// Test callbacks that feed content pieces to the stream and HTML processors: a fixed list,
// and a provider that resumes a page where the last one stopped by skipping the characters
// already laid out (pieces wholly before the resume position are left out, the piece that
// holds it starts late).
#pragma once
#include "engine/layout/stream/MPStreamDefine.h"

#include <cwchar>
#include <deque>
#include <string>
#include <vector>

namespace stream_test {

extern const wchar_t kFace[];

inline __MP_CONTENTPIECE Text(int pos, const wchar_t* text, double size = 10) {
  __MP_CONTENTPIECE p;
  p.nTextPos = pos;
  p.nPieceType = 0;
  p.pszText = text;
  p.nTextLen = -1;
  p.font.pszFontName = kFace;
  p.font.dFontSize = size;
  p.nAlign = p.nParaAlign = MP_ALIGN_LEFT;
  return p;
}

inline __MP_CONTENTPIECE Box(int pos, double w, double h, int placement = 1,
                             int align = MP_ALIGN_LEFT) {
  __MP_CONTENTPIECE p;
  p.nTextPos = pos;
  p.nPieceType = 4;
  p.rcObject = __MP_BOX{0, 0, w, h};
  p.nPlacement = placement;
  p.nAlign = align;
  p.font.pszFontName = kFace;
  p.font.dFontSize = 10;
  return p;
}

inline __MP_CONTENTPIECE Kind(int pos, int kind) {
  __MP_CONTENTPIECE p = Text(pos, L"");
  p.nPieceType = kind;
  p.pszText = nullptr;
  p.nTextLen = 0;
  return p;
}

/// Hands out its pieces in order, once each.
struct PieceList {
  std::vector<__MP_CONTENTPIECE> pieces;
  size_t next = 0;
  int calls = 0;
  static bool Read(void* user, __MP_CONTENTPIECE& piece) {
    auto* self = static_cast<PieceList*>(user);
    ++self->calls;
    if (self->next >= self->pieces.size()) return false;
    piece = self->pieces[self->next++];
    return true;
  }
};

/// A stream numbered without gaps; each page starts at `start`. A combined-lines piece that
/// a page ended inside is handed out with a group that records what was consumed.
struct ResumingStream {
  std::vector<__MP_CONTENTPIECE> pieces;
  std::deque<__MP_COMBINELINESGROUP> resumed;
  int start = 0;
  size_t next = 0;
  void Rewind(int position) {
    start = position;
    next = 0;
  }
  static int Size(const __MP_CONTENTPIECE& p) {
    if (p.nPieceType == 0) return p.nTextLen;
    if (p.nPieceType != 8) return 1;
    auto* g = static_cast<const __MP_COMBINELINESGROUP*>(p.pGroup);
    int n = 0;
    for (int i = 0; i < g->nCount; ++i)
      n += g->pItems[i].nKind ? 1 : static_cast<int>(std::wcslen(g->pItems[i].pszText));
    return n - g->nConsumed;
  }
  static bool Read(void* user, __MP_CONTENTPIECE& piece) {
    auto* self = static_cast<ResumingStream*>(user);
    while (self->next < self->pieces.size()) {
      const __MP_CONTENTPIECE& p = self->pieces[self->next++];
      int end = p.nTextPos + Size(p);
      if (end <= self->start) continue;
      piece = p;
      if (p.nTextPos < self->start) {
        int skip = self->start - p.nTextPos;
        if (p.nPieceType == 8) {
          self->resumed.push_back(*static_cast<const __MP_COMBINELINESGROUP*>(p.pGroup));
          self->resumed.back().nConsumed += skip;
          piece.pGroup = &self->resumed.back();
        } else {
          piece.pszText += skip;
          piece.nTextLen -= skip;
        }
        piece.nTextPos += skip;
      }
      return true;
    }
    return false;
  }
};

}  // namespace stream_test
