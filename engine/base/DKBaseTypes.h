// Plain types and result codes shared by the whole document engine: code pages, geometry
// records, stream kinds and modes, and the integer codes every engine call returns.
#pragma once
#include "engine/base/DKResult.h"

#include <cstdint>

// Code page of a multibyte text.
typedef int DK_MULTIBYTE_TYPE;
enum : int {
  DK_MULTIBYTE_SYSTEM = 0,
  DK_MULTIBYTE_UTF8 = 1,
  DK_MULTIBYTE_SHIFTJIS = 932,
  DK_MULTIBYTE_GBK = 936,
  DK_MULTIBYTE_KOREAN = 949,
  DK_MULTIBYTE_BIG5 = 950,
};

// Geometry: points as row vectors, x' = a x + c y + e, y' = b x + d y + f.
struct __DK_POS {
  double x = 0, y = 0;
};
struct __DK_BOX {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct __DK_MATRIX {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// Streams.
typedef int DK_STREAM_TYPE;
enum : int {
  DK_STREAM_FILE = 1,
  DK_STREAM_MEMORY = 2,
  DK_STREAM_DYNAMICMEMORY = 3,
  DK_STREAM_SXC = 4,
  DK_STREAM_ZIP = 5,
  DK_STREAM_READONLYSUB = 7,
};

typedef int DK_STREAM_OPENMODE_TYPE;
enum : int {
  DK_OPENMODE_NONE = 0,
  DK_OPENMODE_READ = 1,       // "rb"
  DK_OPENMODE_WRITE = 2,      // "wb"
  DK_OPENMODE_APPEND = 3,     // "ab"
  DK_OPENMODE_READWRITE = 4,  // "r+b"
  DK_OPENMODE_RECREATE = 5,   // "w+b"
};

typedef int DK_STREAM_QUALIFYMODE_TYPE;
enum : int {
  DK_QUALIFY_READWRITE = 0,
  DK_QUALIFY_READONLY = 1,
  DK_QUALIFY_WRITEONLY = 2,
};

typedef int DK_STREAM_SEEKORIGIN_TYPE;
enum : int { DK_SEEK_BEGIN = 0, DK_SEEK_CURRENT = 1, DK_SEEK_END = 2 };

typedef int DK_RWLOCK_MODE;
enum : int { DK_RWLOCK_READ = 0, DK_RWLOCK_WRITE = 1 };
