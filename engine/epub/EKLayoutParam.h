// Layout settings a book hands its chapter layout (page boxes, margins, fonts, zoom, the
// reader's custom paragraph style) and the pending float area text of a flow wraps around.
#pragma once
#include "engine/base/DKBaseTypes.h"

struct __EKFONTFORCHARSET;

/// Millimetres.
struct __EKMARGIN {
  double top = 0, bottom = 0, left = 0, right = 0;
};

enum : int { EK_SCREEN_PORTRAIT = 0, EK_SCREEN_LANDSCAPE = 1 };

struct __EKLAYOUTPARAM {
  __DK_BOX portraitBox{0, 0, 600, 800};  // millimetres
  __EKMARGIN portraitMargin;
  __DK_BOX landscapeBox{0, 0, 800, 600};
  __EKMARGIN landscapeMargin;
  int bodyMarginMode = 2;
  int screenDirection = EK_SCREEN_PORTRAIT;
  const __EKFONTFORCHARSET* fonts = nullptr;  // the book's
  unsigned fontCount = 0;
  double defaultFontSize = 10.0;  // points
  double maxFontSize = 0.0;       // points; 0 no cap
  unsigned dpi = 96;
  double zoom = 1.0;
  unsigned spacing = 2;  // copied into every text run for the line breaker
  int hyphenation = 1;
  unsigned keepPageCount = 3;
  // Largest image side laid out, px: pixel sizes come from downloaded images' headers.
  long maxImagePixels = 16384;
};

/// The flag word's bits: which of the values after it apply.
enum : int {
  EK_PARASTYLE_LINEHEIGHT = 1,
  EK_PARASTYLE_SPACING = 2,
  EK_PARASTYLE_INDENT = 4,
  EK_PARASTYLE_ALIGN = 8,
};

/// The reader's own paragraph look, overriding the book's CSS where its flag bit is set.
struct __EKPARAGRAPHSTYLE {
  bool sparesHeadings = true;  // headings keep the book's look
  bool mergeParagraphs = false;
  int flags = 0;
  double lineHeight = 1.0;  // multiple of the font size
  double spacing = 0.5;
  double indent = 2.0;      // font sizes
  int align = 1;            // the CSS text-align keyword number
};

/// The float area a flow's text wraps around.
struct __EKFLOATDATA {
  long page = 0;        // the page on which the float ends
  double bottom = 0;    // its bottom y on that page, content coordinates
  bool rightSide = false;
  double edge = 0;      // its inner edge x, px
  double width = 0;     // px
  double height = 0;    // px still below the current y
};
