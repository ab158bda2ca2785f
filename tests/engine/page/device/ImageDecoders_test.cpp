// The decoder registry on files that ffmpeg makes at test time, checked pixel by pixel
// against ffmpeg's own decoding of the same file; exact TIFF and bitmap headers made with
// libtiff and by hand; truncated and oversized data.
#include "engine/page/device/ImageDecoders.h"

#include "engine/base/CEosMemoryStream.h"
#include "engine/base/IEosStream.h"
#include "engine/page/device/DeviceStreams.h"
#include "engine/page/device/CCPKSkiaOutputImage.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/device/SkTIFFImageDecoder.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The directory is made on the first call and shared by every test in the process, so files need
// distinct names. The name has to be a writable array because mkdtemp replaces its trailing X
// characters in place.
std::string TempDir() {
  static std::string dir = [] {
    char name[] = "/tmp/qx_imgdec_XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return dir;
}

// A file that cannot be opened gives an empty vector rather than an error, so callers notice it
// through a failed decode or a size check.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

/// Makes file name with ffmpeg from a lavfi source; answers its path.
std::string Make(const std::string& name, const std::string& source,
                 const std::string& extra = "") {
  // The source and the extra options go unquoted into a shell command, so they must not hold
  // spaces that belong to one argument or characters special to the shell. The extra options stand
  // just before the output path because ffmpeg applies them to the file that follows.
  std::string path = TempDir() + "/" + name;
  std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i " + source + " -frames:v 1 " +
                    extra + " " + path;
  // A failed run is recorded without stopping, since the fatal gtest assertions cannot be used in
  // a function that returns a value.
  EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
  return path;
}

// Answers the largest difference of any single channel over the opaque pixels, which is 0 for an
// exact match. The reference must hold width x height x 4 bytes in RGBA order; callers check that
// first, as nothing here does.
int MaxDifference(const DecodedBitmap& b, const std::vector<uint8_t>& rgba) {
  int worst = 0;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      uint32_t p = b.At(x, y);
      const uint8_t* r = &rgba[(static_cast<size_t>(y) * b.width + x) * 4];
      if (r[3] != 255) continue;  // only opaque references compare unpremultiplied
      // The bitmap packs alpha, red, green and blue from the top byte down, while the reference
      // stores red first. A pixel 0xFF336699 is unpacked to 0x33, 0x66, 0x99, 0xFF to line up with
      // the reference bytes.
      int got[4] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                    static_cast<int>(p & 0xFF), static_cast<int>(p >> 24)};
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(got[c] - r[c]));
    }
  }
  return worst;
}

// One row per generated file: the ffmpeg output options that shape it, the format the decoder must
// report, and the largest channel difference accepted.
struct Fixture {
  const char* name;
  const char* file;
  const char* extra;
  int format;
  int tolerance;
};
// Lossless formats must match exactly. JPEG decoders may differ in their arithmetic, hence 12. The
// 16-bit PNG allows 1 for the reduction to 8 bits. The 5-bit channels allow 8, because widening by
// a shift turns 31 into 248 while repeating the top bits gives 255.
const Fixture kFixtures[] = {
    {"png colour", "a.png", "", kImagePNG, 0},
    {"png grey", "g.png", "-pix_fmt gray", kImagePNG, 0},
    {"png 16-bit with alpha", "a16.png", "-pix_fmt rgba64be", kImagePNG, 1},
    {"png palette", "p.png", "-pix_fmt pal8", kImagePNG, 0},
    {"jpeg", "a.jpg", "-q:v 2", kImageJPEG, 12},
    {"jpeg grey", "g.jpg", "-pix_fmt gray -q:v 2", kImageJPEG, 12},
    {"gif", "a.gif", "", kImageGIF, 0},
    {"bmp 24-bit", "a.bmp", "", kImageBMP, 0},
    {"bmp 8-bit palette", "p.bmp", "-pix_fmt pal8", kImageBMP, 0},
    {"bmp 16-bit", "s.bmp", "-pix_fmt rgb555le", kImageBMP, 8},
    {"tiff colour", "a.tif", "", kImageTIFF, 0},
    {"tiff grey small", "g.tif", "-pix_fmt gray", kImageTIFF, 0},
};

/// All fixtures from one ffmpeg run, and ffmpeg's decoding of each from a second one.
const std::string& FixtureDir() {
  // The static initialiser runs both commands once, however many tests ask for the directory. The
  // first command writes every fixture from one source and the second turns each fixture into raw
  // RGBA bytes.
  static std::string dir = [] {
    std::string d = TempDir();
    std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=61x47";
    std::string decode = "ffmpeg -nostdin -v error -y";
    std::string outputs;
    int i = 0;
    for (const Fixture& f : kFixtures) {
      make += std::string(" -frames:v 1 ") + f.extra + " " + d + "/" + f.file;
      decode += " -i " + d + "/" + f.file;
      // The running number ties an output to its input: the first fixture is input 0 and is
      // selected with -map 0. The order of the table therefore has to be the same for inputs and
      // outputs, which the single loop guarantees.
      outputs += " -map " + std::to_string(i++) + " -f rawvideo -pix_fmt rgba " + d + "/" +
                 f.file + ".rgba";
    }
    // The fixtures must exist before the second command can read them, so this run comes first.
    EXPECT_EQ(0, std::system(make.c_str())) << make;
    // Outputs are collected apart and appended here because ffmpeg wants all inputs named before
    // the first output.
    decode += outputs;
    EXPECT_EQ(0, std::system(decode.c_str())) << decode;
    return d;
  }();
  return dir;
}

// Each fixture is decoded three ways: in full against the reference, for its bounds only, and from
// shortened data that must be refused.
TEST(ImageDecoders, FilesMatchAnIndependentDecoder) {
  const std::string& dir = FixtureDir();
  for (const Fixture& row : kFixtures) {
    SCOPED_TRACE(row.name);
    std::string path = dir + "/" + row.file;
    std::vector<uint8_t> bytes = ReadFile(path);
    DecodedBitmap b;
    ASSERT_TRUE(DecodeImageBytes(bytes.data(), bytes.size(), false, b));
    EXPECT_EQ(row.format, b.format);
    ASSERT_EQ(61, b.width);
    ASSERT_EQ(47, b.height);
    std::vector<uint8_t> reference = ReadFile(path + ".rgba");
    // The reference has to be 61 x 47 x 4 = 11468 bytes before the comparison indexes it. A
    // missing file would read as empty and stops the test here.
    ASSERT_EQ(61u * 47 * 4, reference.size());
    EXPECT_LE(MaxDifference(b, reference), row.tolerance);

    // With the flag set, the decoder reports the size but must leave both the pixel and the index
    // storage empty.
    DecodedBitmap bounds;
    ASSERT_TRUE(DecodeImageBytes(bytes.data(), bytes.size(), true, bounds));
    EXPECT_EQ(61, bounds.width);
    EXPECT_TRUE(bounds.pixels.empty() && bounds.indexes.empty());

    // Every truncation fails outright rather than answer part of an image.
    for (size_t keep : {bytes.size() / 2, bytes.size() * 3 / 4}) {
      // A fresh bitmap for each length makes sure that the pixels found empty below were not just
      // left over from an earlier attempt.
      DecodedBitmap cut;
      EXPECT_FALSE(DecodeImageBytes(bytes.data(), keep, false, cut)) << keep;
      EXPECT_TRUE(cut.pixels.empty());
    }
  }
}

/// A grey TIFF written by libtiff with exactly the tags the index path looks at.
std::vector<uint8_t> GreyTiff(int w, int h, uint16_t orientation = ORIENTATION_TOPLEFT) {
  // The name holds the width and the orientation but not the height, so two images that differ
  // only in height would share a file. The callers here use square images.
  std::string path = TempDir() + "/grey" + std::to_string(w) + "_" + std::to_string(orientation) +
                     ".tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
  // With seven rows to a strip, rows 6 and 7 fall in different strips. The pixel checks pick
  // exactly these two rows to catch a mistake at the border.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 7);
  std::vector<uint8_t> row(w);
  for (int y = 0; y < h; ++y) {
    // The value depends on both coordinates, so swapped or shifted rows show up. It wraps at 256:
    // at (99, 99) the sum 693 + 297 = 990 is stored as 222.
    for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  // Closing writes the directory that holds the tags, so the file is complete only after this call
  // and must not be read earlier.
  TIFFClose(t);
  return ReadFile(path);
}

// A grey image is kept as 8-bit indexes only when it is large enough and stored top-down. The rows
// fix the two sides of the size limit, not its exact place, and every case must show the same
// greys whichever form was chosen.
TEST(ImageDecoders, GreyTiffTakesTheIndexPathAboveItsThreshold) {
  struct Row {
    const char* name;
    int side;
    uint16_t orientation;
    int bits;
  };
  const Row kRows[] = {
      {"100 x 100 becomes indexes", 100, ORIENTATION_TOPLEFT, 8},
      {"60 x 60 stays 32-bit", 60, ORIENTATION_TOPLEFT, 32},
      {"bottom-up stays 32-bit", 100, ORIENTATION_BOTLEFT, 32},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes = GreyTiff(row.side, row.side, row.orientation);
    DecodedBitmap b;
    ASSERT_TRUE(DecodeImageBytes(bytes.data(), bytes.size(), false, b));
    EXPECT_EQ(row.bits, b.bitsPerPixel);
    // In the index form the colours come from a table of 256 opaque greys in which entry n has n
    // in each channel, so entry 128 is 0xFF808080.
    if (b.bitsPerPixel == 8) {
      ASSERT_EQ(256u, b.table.size());
      EXPECT_EQ(0xFF000000u, b.table[0]);
      EXPECT_EQ(0xFF808080u, b.table[128]);
    }
    for (int y : {0, 6, 7, row.side - 1}) {
      for (int x : {0, 1, row.side - 1}) {
        // In a bottom-up file the first stored row is the lowest one shown. For a side of 100, the
        // shown row 0 is the stored row 99, and the expected grey must be computed from the
        // latter.
        int stored = row.orientation == ORIENTATION_TOPLEFT ? y : row.side - 1 - y;
        uint32_t g = (x * 7 + stored * 3) & 0xFF;
        // The grey is repeated in red, green and blue under full alpha. The accessor gives this
        // 32-bit form for index bitmaps too, so one check serves both.
        EXPECT_EQ(0xFF000000u | g << 16 | g << 8 | g, b.At(x, y)) << x << "," << y;
      }
    }
  }
}

/// A grey 8-bit TIFF of 16 x 16 pixels carrying `samples` samples each (the first one grey).
std::vector<uint8_t> WideGreyTiff(uint16_t samples) {
  std::string path = TempDir() + "/wide" + std::to_string(samples) + ".tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 16);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 16);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  // Every sample of every pixel is 0x80, so the expected grey stays the same however many samples
  // a pixel carries. The buffer grows with the count because a contiguous row stores all samples
  // of a pixel together.
  std::vector<uint8_t> row(16u * samples, 0x80);
  for (int y = 0; y < 16; ++y) TIFFWriteScanline(t, row.data(), y, 0);
  TIFFClose(t);
  return ReadFile(path);
}

// The refusal must already come when only the bounds are asked for, so that a caller is not given
// a size for an image whose pixels can then not be decoded.
TEST(ImageDecoders, TiffWiderThanTheReaderShowsIsRefused) {
  struct Row {
    const char* name;
    uint16_t samples;
    bool decodes;
  };
  const Row kRows[] = {
      {"one sample", 1, true},
      {"sixteen samples, the widest shown", 16, true},
      {"forty samples", 40, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes = WideGreyTiff(row.samples);
    DecodedBitmap bounds, full;
    EXPECT_EQ(row.decodes, DecodeImageBytes(bytes.data(), bytes.size(), true, bounds));
    EXPECT_EQ(row.decodes, DecodeImageBytes(bytes.data(), bytes.size(), false, full));
    // Pixels exist only after a successful decode, so the refused row must not reach the accessor.
    if (row.decodes) { EXPECT_EQ(0xFF808080u, full.At(3, 5)); }
  }
}

// The byte strings are made from C literals and end at the first zero byte: the II row holds three
// bytes and the MM row two. Recognition must work from these few bytes, yet a recognised mark
// alone is not enough to decode, so all the rows fail the last check.
TEST(ImageDecoders, RecognisesByContentOnly) {
  struct Row {
    const char* name;
    std::string bytes;
    int format;
  };
  const Row kRows[] = {
      {"II is tiff", "II*\0", kImageTIFF}, {"MM is tiff", "MM\0*", kImageTIFF},
      {"IM is nothing", "IM*\0", kImageUnknown}, {"text", "hello world", kImageUnknown},
      {"empty", "", kImageUnknown},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto* d = reinterpret_cast<const uint8_t*>(row.bytes.data());
    EXPECT_EQ(row.format, SniffImageFormat(d, row.bytes.size()));
    DecodedBitmap b;
    EXPECT_FALSE(DecodeImageBytes(d, row.bytes.size(), false, b));
  }
}

// Overwrites four existing bytes, highest first, so the string must already reach at + 4. The
// value 16385 is 0x4001 and is stored as 00 00 40 01.
void Put32BE(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

/// A PNG signature and IHDR chunk (with its CRC) of the given size, and no pixels.
std::string PngHeader(uint32_t w, uint32_t h) {
  // The explicit length keeps the zero bytes inside the literal. The 16 bytes are the 8-byte
  // signature, the chunk length 13 and the chunk type.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Room for the 13 data bytes at offsets 16 to 28: width, height, bit depth, colour type and
  // three fields that stay 0.
  s.append(13, '\0');
  Put32BE(s, 16, w);
  Put32BE(s, 20, h);
  s[24] = 8;  // bits
  s[25] = 6;  // RGBA
  // A PNG checksum covers the chunk type and its data but not the length, so it starts at offset
  // 12 and spans 4 + 13 = 17 bytes. It has to be computed after the fields are filled in, and
  // lands at offset 29.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(s.data() + 12), 17);
  s.append(4, '\0');
  Put32BE(s, 29, static_cast<uint32_t>(crc));
  // The header of an (empty) data chunk, where reading the size stops.
  s += std::string("\0\0\0\0IDAT", 8);
  return s;
}

// Makes a bitmap file of headers only: 14 bytes of file header and 40 of info header, so the pixel
// offset at byte 10 is 54. One plane of 24 bits is declared, and sizes may be negative on purpose.
std::string BmpHeader(int32_t w, int32_t h) {
  std::string s(54, '\0');
  s[0] = 'B';
  s[1] = 'M';
  s[10] = 54;
  s[14] = 40;
  // The sizes are copied in the byte order of the machine, which matches the file format only on a
  // little-endian one.
  std::memcpy(&s[18], &w, 4);
  std::memcpy(&s[22], &h, 4);
  s[26] = 1;
  s[28] = 24;
  return s;
}

// GIF stores its sizes as 16-bit values with the low byte first, so 20000, or 0x4E20, becomes 20
// 4E. The size is written twice, for the screen and for the single image, and both must agree.
std::string GifHeader(uint16_t w, uint16_t h) {
  std::string s = "GIF89a";
  s += static_cast<char>(w & 0xFF);
  s += static_cast<char>(w >> 8);
  s += static_cast<char>(h & 0xFF);
  s += static_cast<char>(h >> 8);
  s += std::string("\0\0\0", 3);
  // Image descriptor at (0, 0) of the same size, no colour table, LZW code size 2.
  s += ',';
  s += std::string("\0\0\0\0", 4);
  s += static_cast<char>(w & 0xFF);
  s += static_cast<char>(w >> 8);
  s += static_cast<char>(h & 0xFF);
  s += static_cast<char>(h >> 8);
  // The four bytes are the image flags, the code size, an empty block that ends the data, and the
  // trailer. The file is well formed in outline but carries no pixel data.
  s += std::string("\0\x02\0;", 4);
  return s;
}

// Two ceilings apply, 16384 on each side and 2^26 = 67108864 pixels in all. An image of 9000 x
// 9000 keeps both sides in range but has 81000000 pixels. The height INT32_MIN matters because a
// negative height means top-down rows, and this value has no positive counterpart in 32 bits.
TEST(ImageDecoders, SizesAboveTheCeilingsAreRefusedBeforeDecoding) {
  struct Row {
    const char* name;
    std::string bytes;
    bool allowed;
  };
  const Row kRows[] = {
      {"png at the side limit", PngHeader(16384, 1), true},
      {"png wider than 16384", PngHeader(16385, 1), false},
      {"png over 2^26 pixels", PngHeader(9000, 9000), false},
      {"bmp over 2^26 pixels", BmpHeader(9000, 9000), false},
      {"bmp with the sign bit as height", BmpHeader(10, INT32_MIN), false},
      {"bmp of negative width", BmpHeader(-5, 5), false},
      {"gif taller than 16384", GifHeader(1, 20000), false},
      {"gif at the side limit", GifHeader(16384, 1), true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto* d = reinterpret_cast<const uint8_t*>(row.bytes.data());
    DecodedBitmap b;
    EXPECT_EQ(row.allowed, DecodeImageBytes(d, row.bytes.size(), true, b));
    // The pixels are missing: a full decode never succeeds.
    EXPECT_FALSE(DecodeImageBytes(d, row.bytes.size(), false, b));
  }
}

// The same PNG is read through a memory stream and through a file name, and both routes must end
// in the same pixels. Content that is no image, or a file that does not exist, gives a null image.
TEST(ImageDecoders, StreamsAndFilesReachTheDecoders) {
  std::string path = Make("s.png", "testsrc=size=33x21");
  std::vector<uint8_t> bytes = ReadFile(path);
  CEosMemoryStream mem(bytes.data(), bytes.size(), bytes.size());
  unsigned w = 0, h = 0;
  EXPECT_TRUE(CCPKSkiaOutputImage::ParseImageBounds(&mem, w, h));
  EXPECT_EQ(33u, w);
  EXPECT_EQ(21u, h);

  std::string text = "not an image at all";
  CEosMemoryStream textStream(reinterpret_cast<unsigned char*>(text.data()), text.size(),
                              text.size());
  EXPECT_FALSE(CCPKSkiaOutputImage::ParseImageBounds(&textStream, w, h));

  CCPKSkiaOutputSystem dev;
  // The bounds were already read from this stream above, so creating the image must work on a
  // stream that has been used before.
  std::unique_ptr<IDKOutputImage> fromStream(dev.CreateImage(&mem));
  ASSERT_TRUE(fromStream);
  EXPECT_EQ(33, fromStream->GetWidth());
  // Widening byte by byte is correct only for a plain ASCII path, which the temporary directory
  // and the file name are.
  std::wstring wide(path.begin(), path.end());
  std::unique_ptr<IDKOutputImage> fromFile(dev.CreateImage(wide.c_str()));
  ASSERT_TRUE(fromFile);
  __DK_RGBQUAD a, b;
  fromStream->GetPixel(5, 7, a);
  fromFile->GetPixel(5, 7, b);
  EXPECT_EQ(0, std::memcmp(&a, &b, 4));
  EXPECT_EQ(nullptr, dev.CreateImage(&textStream));
  EXPECT_EQ(nullptr, dev.CreateImage(L"/nonexistent/file.png"));
}

/// A bitmap record and rows in buffers of exactly the size the caller means, so that any
/// read past them trips the address sanitizer.
struct BitmapRecord {
  // The table holds tableEntries colours in truth, while used is only what the header claims.
  // Keeping the two apart lets a test claim far more colours than the buffer has.
  BitmapRecord(int w, int h, int bits, uint32_t used, size_t tableEntries, uint32_t compression = 0)
      : info(40 + 4 * tableEntries) {
    __DK_BITMAPINFOHEADER hd{};
    hd.size = 40;
    hd.width = w;
    hd.height = h;
    hd.planes = 1;
    hd.bitCount = static_cast<uint16_t>(bits);
    hd.compression = compression;
    hd.clrUsed = used;
    std::memcpy(info.data(), &hd, 40);
    // Rows are padded to 4 bytes: 3 pixels of 16 bits are 48 bits, which round up to two 32-bit
    // words or 8 bytes. A negative height counts by its size, and the rows start zeroed, so every
    // pixel of an indexed bitmap uses colour 0.
    rows.assign(static_cast<size_t>(h < 0 ? -h : h) * 4 * ((bits * w + 31) / 32), 0);
  }
  __DK_BITMAPINFO* Info() { return reinterpret_cast<__DK_BITMAPINFO*>(info.data()); }
  // Table entries follow the 40-byte header and store blue first. The index must be below the
  // entry count given to the constructor, and the fourth byte stays 0.
  void Colour(size_t i, uint8_t r, uint8_t g, uint8_t b) {
    info[40 + 4 * i] = b;
    info[41 + 4 * i] = g;
    info[42 + 4 * i] = r;
  }
  std::vector<uint8_t> info, rows;
};

// The header's colour count must not be believed beyond what the bit depth allows: a 1-bit bitmap
// has at most two colours, and a 16-bit one needs no table at all. Each row pairs such a claim
// with a buffer that ends right after the real entries.
TEST(ImageDecoders, BitmapRecordsNeverReadPastTheCallersBuffers) {
  CCPKSkiaOutputSystem dev;
  struct Row {
    const char* name;
    int bits;
    uint32_t used;
    size_t tableEntries;
    uint32_t want;  // pixel (0, 0), rows bottom-up so the last row written
    uint32_t compression;
  };
  const Row kRows[] = {
      {"16-bit has no colour table", 16, 0, 0, 0xFF0000FF, 0},
      {"16-bit with a huge colours used", 16, 0xFFFFFFF0u, 0, 0xFF0000FF, 0},
      {"16-bit 5-6-5 bit fields", 16, 0, 3, 0xFF0000FF, 3},
      {"1-bit with a huge colours used", 1, 0x7FFFFFFF, 2, 0xFF102030, 0},
      {"1-bit with two colours", 1, 2, 2, 0xFF102030, 0},
      {"8-bit with a full table", 8, 0, 256, 0xFF102030, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    BitmapRecord rec(3, 2, row.bits, row.used, row.tableEntries, row.compression);
    // With compression 3 the three 32-bit channel masks stand where a colour table would. Their 12
    // bytes are the three table entries this row reserves.
    if (row.compression == 3) {
      const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
      std::memcpy(rec.info.data() + 40, masks, 12);
    } else if (row.tableEntries) {
      rec.Colour(0, 0x10, 0x20, 0x30);
    }
    if (row.bits == 16) {
      // 5-5-5: pure blue in the first pixel of the bottom row (the image's last row)
      // and of the top row.
      size_t stride = rec.rows.size() / 2;
      // The low five bits are blue in both 5-5-5 and 5-6-5 layouts, so 0x1F gives pure blue,
      // 0xFF0000FF, for all the 16-bit rows.
      rec.rows[0] = 0x1F;
      rec.rows[stride] = 0x1F;
    }
    std::unique_ptr<IDKOutputImage> image(dev.CreateImage(rec.Info(), rec.rows.data()));
    ASSERT_TRUE(image);
    EXPECT_EQ(3, image->GetWidth());
    __DK_RGBQUAD p;
    image->GetPixel(0, 0, p);
    uint32_t got;
    // The colour structure is compared as one number. On a little-endian machine its blue, green,
    // red and alpha bytes read as 0xAARRGGBB.
    std::memcpy(&got, &p, 4);
    EXPECT_EQ(row.want, got);
  }
  // Compression 1 is run-length coding. The record has a full table and enough row bytes, so the
  // refusal can only come from the compression.
  BitmapRecord rle(3, 2, 8, 0, 256, 1);
  EXPECT_EQ(nullptr, dev.CreateImage(rle.Info(), rle.rows.data()));
}

// The bytes handed over with the record can be a whole JPEG file instead of rows. The pointer
// carries no length, so the reader depends on sizeImage, and halving it must make the decode fail.
TEST(ImageDecoders, JpegDataFromARecord) {
  std::vector<uint8_t> jpeg = ReadFile(Make("r.jpg", "color=c=0x3366CC:size=16x8"));
  __DK_BITMAPINFO info{};
  info.header.size = 40;
  info.header.width = 16;
  info.header.height = 8;
  info.header.sizeImage = static_cast<uint32_t>(jpeg.size());
  CSkiaOutputImage image(&info, jpeg.data(), true);
  ASSERT_EQ(16, image.GetWidth());
  __DK_RGBQUAD p;
  image.GetPixel(3, 3, p);
  // JPEG is lossy even for a flat colour, so each channel may be off by up to 6.
  EXPECT_NEAR(0x33, p.red, 6);
  EXPECT_NEAR(0x66, p.green, 6);
  EXPECT_NEAR(0xCC, p.blue, 6);
  info.header.sizeImage = static_cast<uint32_t>(jpeg.size() / 2);
  CSkiaOutputImage cut(&info, jpeg.data(), true);
  // A constructor has no result to return, so a failed decode shows in the missing handle.
  EXPECT_EQ(nullptr, cut.GetHandle());
}

TEST(ImageDecoders, StreamsOfUnknownLengthAreReadToTheEnd) {
  // A zip stream cannot tell its length: the adapter copies it into memory first.
  std::vector<uint8_t> png = ReadFile(Make("z.png", "testsrc=size=40x30"));
  std::vector<uint8_t> packed(compressBound(png.size()));
  // On entry to the compressor this is the room available, and afterwards the bytes really used.
  // Only that many go to the inner stream.
  uLongf packedSize = packed.size();
  ASSERT_EQ(Z_OK, compress2(packed.data(), &packedSize, png.data(), png.size(), 9));
  auto* inner = new CEosMemoryStream(packed.data(), packedSize, packedSize);
  IEosStream* innerRef = inner;
  DK_ZIPSTREAM_PARAM zp;
  zp.stream = innerRef;
  IEosStream* zip = nullptr;
  // The zip stream is not opened here. Opening is left to the adapter, which is why the last check
  // expects the stream to be closed again.
  ASSERT_EQ(0, IEosStream::CreateEosStream(zip, DK_STREAM_ZIP, &zp, DK_OPENMODE_NONE));
  std::unique_ptr<IEosStream> owned(zip);
  unsigned w = 0, h = 0;
  // Finding the bounds and creating the image each read the stream from its start, so the first
  // must leave it in a state that the second can use.
  EXPECT_TRUE(CCPKSkiaOutputImage::ParseImageBounds(zip, w, h));
  EXPECT_EQ(40u, w);
  EXPECT_EQ(30u, h);
  CCPKSkiaOutputSystem dev;
  std::unique_ptr<IDKOutputImage> image(dev.CreateImage(zip));
  ASSERT_TRUE(image);
  EXPECT_EQ(30, image->GetHeight());
  EXPECT_FALSE(zip->IsOpen());  // the adapter closes what it opened
}

// Three adapters share one read call whose meaning depends on its arguments: with a buffer it
// copies and answers the bytes delivered, and with a null buffer it skips. Asking for 0 bytes into
// a null buffer gets the whole length from the memory and engine streams.
TEST(ImageDecoders, StreamAdaptersFollowTheReadContract) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  SkMemoryStream mem(bytes, sizeof bytes);
  uint8_t out[8];
  EXPECT_EQ(5u, mem.read(nullptr, 0));  // the length
  EXPECT_EQ(2u, mem.read(nullptr, 2));  // a skip
  // Two of the five bytes were skipped, so a request for 8 delivers only the 3 that remain,
  // beginning with the value 3.
  EXPECT_EQ(3u, mem.read(out, 8));
  EXPECT_EQ(3, out[0]);
  EXPECT_EQ(0u, mem.read(out, 8));
  EXPECT_TRUE(mem.rewind());
  EXPECT_EQ(5u, mem.read(out, 8));

  BitmapRecord rec(2, 2, 24, 0, 0);
  SkBitmapInfoStream bmp(rec.Info(), rec.rows.data());
  ASSERT_TRUE(bmp.Valid());
  // Two 24-bit pixels take 6 bytes, padded to 8. Two such rows follow the 54 bytes of headers, 70
  // in all.
  EXPECT_EQ(54u + 2 * 8, bmp.FileSize());
  std::vector<uint8_t> file;
  // The adapter presents a bitmap record as a complete file, so the result starts with a file
  // header that the record itself does not have. The second argument caps how much may be read.
  ASSERT_TRUE(bmp.ReadAll(file, 1 << 20));
  ASSERT_EQ(bmp.FileSize(), file.size());
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ(54, file[10]);
  // The stream stands at its end after the full read. Neither a request for 0 bytes nor a long
  // skip may answer a count from here.
  EXPECT_EQ(0u, bmp.read(nullptr, 0));
  EXPECT_EQ(0u, bmp.read(nullptr, 100));  // skipping stops at the end
  EXPECT_FALSE(SkBitmapInfoStream(nullptr, rec.rows.data()).rewind());

  CEosMemoryStream eos(const_cast<uint8_t*>(bytes), sizeof bytes, sizeof bytes);
  {
    // The inner scope ends the adapter's life before the check below, since its destructor is what
    // closes the stream.
    SkEosStream adapter(&eos);
    EXPECT_EQ(5u, adapter.read(nullptr, 0));
    EXPECT_EQ(1u, adapter.read(nullptr, 1));
    EXPECT_EQ(4u, adapter.read(out, 8));
    EXPECT_EQ(2, out[0]);
    EXPECT_TRUE(adapter.rewind());
    EXPECT_EQ(2u, adapter.read(out, 2));
    // A size of 0 asks for the length only when the buffer is null. With a real buffer it is an
    // ordinary read of nothing.
    EXPECT_EQ(0u, adapter.read(out, 0));
  }
  EXPECT_FALSE(eos.IsOpen());
  // An adapter around no stream must stay usable: reads deliver nothing and a rewind reports
  // failure.
  SkEosStream none(nullptr);
  EXPECT_EQ(0u, none.read(out, 1));
  EXPECT_FALSE(none.rewind());
}

}  // namespace
