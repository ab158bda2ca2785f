// Masks on page images: alpha arrays of every sample size, mask images, colour functions in
// batches of 4096, refused requests; clones.
#include "engine/page/device/CCPKSkiaOutputImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Fills small images with one packed colour, runs AddMask on them with different requests and
// reads single pixels back to see what changed. Colours travel as 32-bit words whose bytes are
// copied to and from __DK_RGBQUAD, so on a little-endian machine alpha sits in the top byte. Where
// a request carries a colour function, Function::Call gets its object through userData, records
// the batch size and hands the planes to the test's lambda, which writes its results into the
// higher planes. The last test leaves masks aside and covers Clone.
uint32_t Pixel(IDKOutputImage& image, int x, int y) {
  __DK_RGBQUAD q;
  image.GetPixel(x, y, q);
  uint32_t p;
  std::memcpy(&p, &q, 4);
  return p;
}

void Fill(IDKOutputImage& image, uint32_t p) {
  __DK_RGBQUAD q;
  std::memcpy(static_cast<void*>(&q), &p, 4);
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) image.SetPixel(x, y, q);
}

/// A colour function the test controls: counts calls and entries, then runs body.
struct Function {
  // Static so that its address fits a plain callback pointer; the object comes back through
  // userData. The counters move before body runs, so a body that reads calls sees 1 during the
  // first batch. A non-zero result marks the batch as failed, and an empty body answers 0.
  static int32_t Call(void* user, int32_t, double** planes, int32_t count) {
    auto* f = static_cast<Function*>(user);
    ++f->calls;
    f->counts.push_back(count);
    return f->body ? f->body(planes, count) : 0;
  }
  int calls = 0;
  std::vector<int32_t> counts;
  std::function<int32_t(double**, int32_t)> body;
};

TEST(SkiaOutputImageMask, AlphaArrays) {
  struct Row {
    const char* name;
    int imageW, imageH;
    __DK_ALPHAARRAY array;
    std::vector<uint8_t> data;
    uint32_t want00, want20;  // pixels (0, 0) and (2, 0) of an opaque 0xFF804020 image
  };
  const uint32_t kOpaque = 0xFF804020;
  // Scales each byte and truncates, as the mask is expected to: for 32768 / 65535, 0xFF gives
  // 127.5 and so 0x7F, and 0x80 gives 64, so 0xFF804020 becomes 0x7F402010.
  auto scaled = [](uint32_t p, double k) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= static_cast<uint32_t>(((p >> s) & 0xFF) * k) << s;
    return out;
  };
  // The array fields are width, height, bits per sample, data and length in bytes. Samples are
  // stretched over the image: in the first row the two leading bits of 0x80 are 1 and 0, so column
  // 0 stays and column 2 clears. The 16-bit sample is stored low byte first.
  std::vector<Row> rows = {
      {"1-bit 2 x 1 0x80 clears the right half", 4, 2, {2, 1, 1, nullptr, 1}, {0x80}, kOpaque, 0},
      {"16-bit 0x8000 scales by 32768 / 65535", 4, 2, {1, 1, 16, nullptr, 2}, {0x00, 0x80},
       scaled(kOpaque, 32768.0 / 65535), scaled(kOpaque, 32768.0 / 65535)},
      {"8-bit 0 clears", 4, 2, {1, 1, 8, nullptr, 1}, {0}, 0, 0},
      {"2-bit samples read high bits first", 4, 1, {4, 1, 2, nullptr, 1}, {0xC0}, kOpaque, 0},
      {"3 bits per sample change nothing", 4, 2, {1, 1, 3, nullptr, 1}, {0}, kOpaque, kOpaque},
      {"width 0 changes nothing", 4, 2, {0, 1, 8, nullptr, 1}, {0}, kOpaque, kOpaque},
      {"data shorter than the array changes nothing", 4, 2, {4, 2, 8, nullptr, 4},
       {0, 0, 0, 0}, kOpaque, kOpaque},
      {"negative length changes nothing", 4, 2, {1, 1, 8, nullptr, -1}, {0}, kOpaque, kOpaque},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    CCPKSkiaOutputImage image(row.imageW, row.imageH);
    Fill(image, kOpaque);
    // Set here because building the vector copies the rows' data; a pointer taken earlier would
    // not refer to this buffer.
    row.array.data = row.data.data();
    __DKDRAWMSKPARAM p;
    p.kind = DK_MASK_BYALPHAARRAY;
    p.alphaArray = &row.array;
    image.AddMask(p);
    EXPECT_EQ(row.want00, Pixel(image, 0, 0));
    EXPECT_EQ(row.want20, Pixel(image, 2, 0));
    EXPECT_EQ(row.want20, Pixel(image, 2, row.imageH - 1));
  }
}

TEST(SkiaOutputImageMask, RefusedRequestsChangeNothing) {
  Function f;
  // Zeroes the result alpha of a direct mask, so a direct request that ran despite being refused
  // would show in the pixel.
  f.body = [](double** planes, int32_t n) {
    for (int i = 0; i < n; ++i) planes[4][i] = 0;
    return 0;
  };
  struct Row {
    const char* name;
    int kind, colorSpace;
    bool function;
  };
  const Row kRows[] = {
      {"colour space 1", DK_MASK_DIRECT, 1, true},
      {"colour space 4", DK_MASK_DIRECT, 4, true},
      {"no function", DK_MASK_DIRECT, 2, false},
      {"unknown kind", 9, 2, true},
      {"mask image missing", DK_MASK_BYIMAGE, 2, true},
      {"alpha array missing", DK_MASK_BYALPHAARRAY, 2, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    CCPKSkiaOutputImage image(3, 3);
    Fill(image, 0xFF112233);
    __DKDRAWMSKPARAM p;
    p.kind = row.kind;
    p.colorSpace = row.colorSpace;
    p.function = row.function ? Function::Call : nullptr;
    p.userData = &f;
    image.AddMask(p);
    EXPECT_EQ(0xFF112233u, Pixel(image, 1, 1));
  }
}

TEST(SkiaOutputImageMask, FunctionsRunInBatchesOf4096) {
  struct Row {
    const char* name;
    int w, h;
    std::vector<int32_t> counts;
  };
  const Row kRows[] = {
      {"4096 pixels in one call", 64, 64, {4096}},
      {"4097 pixels in two calls", 4097, 1, {4096, 1}},
      {"8192 pixels in two full calls", 128, 64, {4096, 4096}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    CCPKSkiaOutputImage image(row.w, row.h);
    // The image stores premultiplied colours, while the planes hold them divided by alpha; the
    // results are multiplied by the new alpha on the way back.
    Fill(image, 0x80402010);
    Function f;
    f.body = [](double** planes, int32_t n) {
      for (int i = 0; i < n; ++i) {
        planes[4][i] = planes[0][i];  // alpha kept
        planes[5][i] = planes[1][i] * 0.6;  // red 0x40 of 0x80 is 0.5
        planes[6][i] = planes[2][i];
        planes[7][i] = planes[3][i];
      }
      return 0;
    };
    __DKDRAWMSKPARAM p;
    p.kind = DK_MASK_DIRECT;
    p.function = Function::Call;
    p.userData = &f;
    image.AddMask(p);
    EXPECT_EQ(row.counts, f.counts);
    // The last pixel belongs to the final batch, so it also proves that the one-pixel remainder of
    // 4097 is written back.
    uint32_t last = Pixel(image, row.w - 1, row.h - 1);
    EXPECT_EQ(0x80u, last >> 24);
    EXPECT_EQ(38u, (last >> 16) & 0xFF);  // trunc(128 × 0.3)
  }
}

TEST(SkiaOutputImageMask, FailingBatchesLeaveTheirPixels) {
  CCPKSkiaOutputImage image(4097, 1);
  Fill(image, 0xFF808080);
  Function f;
  // Writes zeros in both batches, so pixels 0 to 4095 can stay grey only if the results of a
  // failed batch are dropped.
  f.body = [&f](double** planes, int32_t n) {
    for (int i = 0; i < n; ++i) std::fill(planes[4] + i, planes[4] + i + 1, 0.0);
    for (int p = 5; p < 8; ++p) std::fill(planes[p], planes[p] + n, 0.0);
    return f.calls == 1 ? 7 : 0;  // the first batch fails, the second succeeds
  };
  __DKDRAWMSKPARAM p;
  p.kind = DK_MASK_DIRECT;
  p.function = Function::Call;
  p.userData = &f;
  image.AddMask(p);
  EXPECT_EQ(0xFF808080u, Pixel(image, 0, 0));
  EXPECT_EQ(0xFF808080u, Pixel(image, 4095, 0));
  EXPECT_EQ(0u, Pixel(image, 4096, 0));

  CCPKSkiaOutputImage again(8, 8);
  Fill(again, 0xFF808080);
  Function never;
  never.body = [](double**, int32_t) { return 1; };
  p.userData = &never;
  again.AddMask(p);
  EXPECT_EQ(0xFF808080u, Pixel(again, 7, 7));
}

TEST(SkiaOutputImageMask, MaskImagesWorkOnTheOverlapOnly) {
  CCPKSkiaOutputImage image(6, 4);
  Fill(image, 0xFF204060);
  CCPKSkiaOutputImage mask(3, 2);
  Fill(mask, 0xFFFFFFFF);
  __DK_RGBQUAD clear{};
  mask.SetPixel(1, 1, clear);  // a transparent mask pixel keeps its image pixel
  Function f;
  // Planes 8 to 11 take the result as alpha, red, green and blue, here opaque red. The 3 x 2
  // overlap has six pixels and the transparent one is not handed over, which gives the count of 5.
  f.body = [](double** planes, int32_t n) {
    for (int i = 0; i < n; ++i) {
      planes[8][i] = 1;
      planes[9][i] = 1;
      planes[10][i] = 0;
      planes[11][i] = 0;
    }
    return 0;
  };
  __DKDRAWMSKPARAM p;
  p.kind = DK_MASK_BYIMAGE;
  p.function = Function::Call;
  p.userData = &f;
  p.maskImage = &mask;
  image.AddMask(p);
  EXPECT_EQ(std::vector<int32_t>{5}, f.counts);
  EXPECT_EQ(0xFFFF0000u, Pixel(image, 0, 0));
  EXPECT_EQ(0xFFFF0000u, Pixel(image, 2, 1));
  EXPECT_EQ(0xFF204060u, Pixel(image, 1, 1));
  EXPECT_EQ(0xFF204060u, Pixel(image, 3, 0));
  EXPECT_EQ(0xFF204060u, Pixel(image, 0, 2));
}

TEST(SkiaOutputImageMask, AlphaArraysThroughAFunction) {
  CCPKSkiaOutputImage image(2, 1);
  Fill(image, 0xFF804020);
  std::vector<uint8_t> data = {0x00, 0xFF};
  __DK_ALPHAARRAY a{2, 1, 8, data.data(), 2};
  Function f;
  std::vector<double> seen;
  // Plane 1 brings the array sample as a fraction and plane 2 takes the new alpha. The colours
  // follow that alpha: 0x80 × 127 / 255 = 63.75 becomes 0x3F.
  f.body = [&seen](double** planes, int32_t n) {
    for (int i = 0; i < n; ++i) {
      seen.push_back(planes[1][i]);
      planes[2][i] = 0.5;
    }
    return 0;
  };
  __DKDRAWMSKPARAM p;
  p.kind = DK_MASK_BYALPHAARRAY;
  p.function = Function::Call;
  p.userData = &f;
  p.alphaArray = &a;
  image.AddMask(p);
  EXPECT_EQ((std::vector<double>{0.0, 1.0}), seen);
  // New alpha trunc(127.5) = 127; colours scaled by 127/255.
  EXPECT_EQ(0x7F3F1F0Fu, Pixel(image, 0, 0));
}

TEST(SkiaOutputImage, ClonesOwnTheirPixels) {
  CCPKSkiaOutputImage image(2, 2);
  Fill(image, 0xFF010203);
  std::unique_ptr<IDKOutputImage> copy(image.Clone());
  ASSERT_TRUE(dynamic_cast<CCPKSkiaOutputImage*>(copy.get()));
  // Wiping the source after cloning would show through the copy if both used one pixel buffer.
  Fill(image, 0);
  EXPECT_EQ(0xFF010203u, Pixel(*copy, 1, 1));
  CCPKSkiaOutputImage empty;
  std::unique_ptr<IDKOutputImage> none(empty.Clone());
  EXPECT_EQ(nullptr, none->GetHandle());
}

}  // namespace
