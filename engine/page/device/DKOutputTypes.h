// Records and enumerations that cross the output device: targets, render requests, smoothing
// and stroke settings, clip combine modes, bitmap headers, glyph coverage, shadings and masks.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKColor.h"
// Glyph coverage bitmaps (__DK_BITMAPGRAY8) are the font engine's, blended here as they come.
#include "engine/model/font/XPLFontTypes.h"

#include <cstdint>
#include <memory>

class IDKOutputImage;

// Kind of target handed to the factory and to BeginPage.
typedef int DK_OUTPUTDEV_TYPE;
enum : int {
  DK_OUTPUTDEV_BITMAP = 1,  // a __DK_OUTPUTBITMAP in the caller's memory
  DK_OUTPUTDEV_OTHER = 2,   // never accepted by the cairo device
};

// Pixel formats of a bitmap target.
enum : int32_t {
  DK_BITMAP_OPAQUE = 1,
  DK_BITMAP_ALPHA = 2,
};

/// The caller owns the record and its pixels, which stay valid from BeginPage to EndPage.
/// Pixels are 32-bit premultiplied words laid out as __DK_RGBQUAD (blue, green, red, alpha).
struct __DK_OUTPUTBITMAP {
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;      // DK_BITMAP_OPAQUE or DK_BITMAP_ALPHA
  int32_t rowBytes = 0;    // at least 4 * width and a multiple of 4
  int32_t resolution = 0;  // pixels per inch, both axes
  void* pixels = nullptr;
};

typedef int DK_OUTPUTSYSTEM_TYPE;  // 0 and 1: a device without a target

struct __DK_ANIMRENDERINFO;  // the page's animation state, owned by the page layer

/// A render request as the document's page rendering reads it.
struct __DK_RENDERINFO {
  int32_t pageNum = 0;  // from 1
  DK_OUTPUTDEV_TYPE deviceType = 0;
  void* deviceTarget = nullptr;
  __DK_BOX renderBox;  // document units
  double zoomX = 0, zoomY = 0;
  double rotation = 0;  // degrees
  double offsetX = 0, offsetY = 0;
  uint32_t smoothFlag = 0;
  double textGamma = 1.0;
  __DK_ANIMRENDERINFO* animInfo = nullptr;
};

struct __DK_RENDERINFOSTATUS {
  double zoomX = 0, zoomY = 0, rotation = 0;
};

/// Print extension; its owner frees it with KRBReleaseDKPrintExt.
struct __DK_PRINTEXT {
  int32_t option1 = 0, option2 = 0, option3 = 0;
  std::unique_ptr<char[]> text;
};

// Smoothing flags of SetSmoothFlag.
enum : uint32_t {
  DK_SMOOTH_IMAGE = 2,
  DK_SMOOTH_FIGURE = 4,
  DK_SMOOTH_TEXT = 8,
  DK_SMOOTH_LCD_RGB = 16,
  DK_SMOOTH_LCD_BGR = 32,
};

// LCD mode of GetLCDMode and of glyph coverage bitmaps.
enum : int32_t {
  DK_LCDMODE_GRAY = 0,
  DK_LCDMODE_RGB = 1,
  DK_LCDMODE_BGR = 2,
};

typedef int DK_COMBINEMODE_TYPE;  // any other value intersects
enum : int {
  DK_COMBINE_REPLACE = 0,
  DK_COMBINE_INTERSECT = 1,
  DK_COMBINE_UNION = 2,
  DK_COMBINE_XOR = 3,
  DK_COMBINE_DIFFERENCE = 4,          // current minus new
  DK_COMBINE_REVERSEDIFFERENCE = 5,   // new minus current
};

typedef int DK_FILLMODE_TYPE;
enum : int { DK_FILLMODE_EVENODD = 0, DK_FILLMODE_WINDING = 1 };

typedef int DK_LINECAP_TYPE;  // 16, 17 and 18 read as 0, 1 and 2; others flat
enum : int { DK_LINECAP_FLAT = 0, DK_LINECAP_SQUARE = 1, DK_LINECAP_ROUND = 2 };

typedef int DK_LINEJOIN_TYPE;  // others miter
enum : int { DK_LINEJOIN_MITER = 0, DK_LINEJOIN_BEVEL = 1, DK_LINEJOIN_ROUND = 2,
             DK_LINEJOIN_MITERCLIPPED = 3 };

typedef int DK_DASHSTYLE_TYPE;  // every value but custom draws solid
enum : int { DK_DASHSTYLE_SOLID = 1, DK_DASHSTYLE_CUSTOM = 3 };

typedef int DK_DASHCAP_TYPE;              // accepted, no effect
typedef int DK_IMAGEPATTERN_TILING_TYPE;  // accepted, image brushes always repeat

typedef int C5_WRAPMODE;
enum : int { C5_WRAP_TILE = 0, C5_WRAP_FLIPX = 1, C5_WRAP_FLIPY = 2, C5_WRAP_FLIPXY = 3 };

#pragma pack(push, 2)
/// Laid out as the BMP format's 40-byte information header (little-endian).
struct __DK_BITMAPINFOHEADER {
  uint32_t size;
  int32_t width;
  int32_t height;  // negative: rows stored top-down
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
#pragma pack(pop)
static_assert(sizeof(__DK_BITMAPINFOHEADER) == 40, "BMP information header is 40 bytes");

/// The header followed directly by its colour table; pixel data lies in a separate buffer.
struct __DK_BITMAPINFO {
  __DK_BITMAPINFOHEADER header;
  __DK_RGBQUAD colors[1];
};


struct __DK_SHADINGSTOP {
  double position = 0;  // 0 to 1 along the axis
  __DK_RGBQUAD color;
};

/// An axial shading in device coordinates.
struct __DK_ARSHADINGPARAMBASE {
  int32_t mapType = 0;  // 0 direct, 1 repeat, 2 reflect
  double mapUnit = 0;   // period along the axis; 0 or less: the whole axis
  int32_t extend = 0;   // 1 before the start, 2 after the end, 3 both
  __DK_POS start;
  __DK_RGBQUAD startColor;
  __DK_POS end;
  __DK_RGBQUAD endColor;
  __DK_SHADINGSTOP* stops = nullptr;
  int32_t stopCount = 0;
};

/// A radial shading: the two points are the circles' centres.
struct __DK_RADIALSHADINGPARAM : __DK_ARSHADINGPARAMBASE {
  double eccentricity = 0;  // 0 for circles
  double angle = 0;         // degrees, direction of the ellipses' axis
  double startRadius = 0;
  double endRadius = 0;
};

struct __DK_TRIVERTEX {
  double x = 0, y = 0;
  __DK_RGBQUAD color;
};
/// A Gouraud-shaded triangle in device coordinates.
struct __DK_TRISHADINGPARAM {
  __DK_TRIVERTEX vertex[3];
};

/// Colour function of a mask request: planes holds one array of doubles per variable (inputs
/// first, outputs last); count entries of each are computed. 0 on success.
typedef int32_t (*DK_MSKCOLORFUNC)(void* userData, int32_t colorSpace, double** planes,
                                   int32_t count);

struct __DK_ALPHAARRAY {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerSample = 0;  // 1, 2, 4, 8, 16 or 32
  const unsigned char* data = nullptr;
  int32_t length = 0;  // bytes
};

enum : int32_t {
  DK_MASK_BYALPHAARRAY = 1,
  DK_MASK_BYIMAGE = 2,
  DK_MASK_DIRECT = 3,
};

/// A request to change an image's pixels through a colour function.
struct __DKDRAWMSKPARAM {
  int32_t kind = 0;
  int32_t colorSpace = 0;  // only 0, 2 and 3 are accepted
  DK_MSKCOLORFUNC function = nullptr;
  void* userData = nullptr;
  IDKOutputImage* maskImage = nullptr;    // kind 2
  __DK_ALPHAARRAY* alphaArray = nullptr;  // kind 1
};

/// Functions record of CreateAlphaMaskedImage; no device implements that operation.
struct DK_GRAYMSKFUNCS {
  void* reserved = nullptr;
};
