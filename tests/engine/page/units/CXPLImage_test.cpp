// Image units of a real package: what post-parse refuses and logs, the BMP export of cluster
// images checked against the format and the device's decoder, package files drawn from memory
// or extracted again by size, and a replacement file on disk, or held by the file reference's
// editor, taking over.
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using image_test::Canvas;
using image_test::CountingDevice;
using image_test::ImageFixture;
using image_test::W;

uint32_t U32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string Name(const __DKFILEINFO& info) {
  std::string out;
  for (const wchar_t* c = info.name; *c; ++c) out += static_cast<char>(*c);
  return out;
}

class Images : public image_test::ImagePackage {
 protected:
  CXPLImage* Image(long id) { return Unit<CXPLImage>(id, XEK_UNIT_IMAGE); }
  // The page at 96 pixels per inch and zoom 1: 100 document units are 37.8 pixels.
  void Render(Canvas& canvas) {
    __DK_RENDERINFO info;
    info.pageNum = 1;
    info.deviceType = DK_OUTPUTDEV_BITMAP;
    info.deviceTarget = &canvas.bitmap;
    info.renderBox = __DK_BOX{0, 0, 2100, 2970};
    info.zoomX = info.zoomY = 1;
    ASSERT_EQ(0, doc_->RenderPage(&info, nullptr));
  }
};

TEST_F(Images, PostParseRefusesAndLogs) {
  const auto log = VerifyLog();
  auto has = [&](long code, const std::string& text) {
    for (const auto& entry : log)
      if (entry.first == code && entry.second.find(text) != std::string::npos) return true;
    return false;
  };
  struct Case {
    const char* name;
    long code;
    const char* text;
  };
  const Case cases[] = {
      {"unit width 0", XPL_LOG_IMAGE_UNITSIZE, "Image object 66 has invalid UnitSize."},
      {"location above the package", XPL_LOG_IMAGE_DATA, "Image object 67 has invalid Data."},
      {"cluster that is not there", XPL_LOG_IMAGE_DATA, "Image object 68 has invalid Data."},
      {"negative width", XPL_LOG_IMAGE_SIZE, "Image object 59 has invalid Size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(has(c.code, c.text));
  }
  // The refused units are not in the resource; the one with a bad unit size is, one unit wide.
  EXPECT_EQ(nullptr, Image(67));
  EXPECT_EQ(nullptr, Image(68));
  EXPECT_EQ(nullptr, Image(59));
  ASSERT_NE(nullptr, Image(66));
  EXPECT_EQ(1.0, Image(66)->GetImageUnitWidth());
  EXPECT_EQ(1.0, Image(66)->GetImageUnitHeight());
  __DK_BOX box;
  EXPECT_EQ(1, Image(66)->CalcBoundary(nullptr, box));
  EXPECT_EQ(1.0, box.x1);
}

TEST_F(Images, ClusterImagesExportAsBmp) {
  struct Case {
    const char* name;
    long id;
    int width, height;
    long length;       // 54 + palette + rows
    uint32_t offset;   // of the pixels
  };
  const Case cases[] = {
      {"1-bit 10 x 3, two-entry palette", 62, 10, 3, 54 + 8 + 12, 62},
      {"8-bit 5 x 4, 256 greys", 63, 5, 4, 54 + 1024 + 32, 54 + 1024},
      {"24-bit 3 x 2, no palette", 64, 3, 2, 54 + 24, 54},
      {"32-bit 2 x 2", 65, 2, 2, 54 + 16, 54},
  };
  std::unique_ptr<ICPKOutputSystem> device(ICPKOutputSystem::CreateEmptyOutputSystem());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXPLImage* image = Image(c.id);
    ASSERT_NE(nullptr, image);
    __DKFILEINFO info;
    ASSERT_EQ(0, image->GetImageData(info));
    EXPECT_EQ("bmp", Name(info));
    ASSERT_EQ(c.length, info.length);
    EXPECT_EQ(0, std::memcmp(info.data, "BM", 2));
    EXPECT_EQ(static_cast<uint32_t>(c.length), U32(info.data + 2));
    EXPECT_EQ(c.offset, U32(info.data + 10));
    EXPECT_EQ(static_cast<uint32_t>(c.width), U32(info.data + 18));
    EXPECT_EQ(static_cast<uint32_t>(c.height), U32(info.data + 22));
    if (c.id == 62) {
      // Black then white, opaque.
      EXPECT_EQ(0xFF000000u, U32(info.data + 54));
      EXPECT_EQ(0xFFFFFFFFu, U32(info.data + 58));
    }
    // The device's own decoder reads the file back at its size.
    const std::string path = res_ / ("export.bmp");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(info.data, 1, static_cast<size_t>(info.length), f);
    std::fclose(f);
    IDKOutputImage* decoded = device->CreateImage(W(path).c_str());
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(c.width, decoded->GetWidth());
    EXPECT_EQ(c.height, decoded->GetHeight());
    device->DestroyImage(decoded);
    EXPECT_EQ(0, CXPLImage::FreeImageData(info));
    EXPECT_EQ(nullptr, info.data);
    EXPECT_EQ(0, info.length);
  }
}

TEST_F(Images, ClusterImageOfTheWrongSizeIsRefused) {
  // A 1-bit image read as 8-bit: its rows are too short for the colour space.
  CXPLImage* image = Image(69);
  ASSERT_NE(nullptr, image);
  __DKFILEINFO info;
  EXPECT_EQ(XPLR_TINY_SIZE, image->GetImageData(info));
  EXPECT_EQ(nullptr, info.data);
  Canvas canvas(16);
  CountingDevice device(canvas);
  image->Draw(&device, __DK_MATRIX(), nullptr);
  EXPECT_EQ(0, device.decodes);
  EXPECT_EQ(0, device.outputs);
}

TEST_F(Images, PackageFilesForClients) {
  struct Case {
    const char* name;
    long id;
    const char* type;
    int32_t length;
  };
  const Case cases[] = {{"PNG", 60, "png", 800}, {"JPEG", 61, "jpg", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    __DKFILEINFO info;
    ASSERT_EQ(0, Image(c.id)->GetImageData(info));
    EXPECT_EQ(c.type, Name(info));
    EXPECT_EQ(c.length, info.length);
    CXPLImage::FreeImageData(info);
    __DKFILEINFO none;
    EXPECT_EQ(XPLR_IMAGE_NOSUBST, Image(c.id)->GetSubstitutionData(none));
  }
  std::vector<CUnicodeString> locs;
  Image(60)->GetReferendedLocs(locs);
  ASSERT_EQ(1u, locs.size());
  EXPECT_STREQ(L"/Doc_1/Res/Img/small.png", locs[0].GetBuffer());
  EXPECT_STREQ(L"/Doc_1/Res/Img/small.png", Image(60)->GetImageFileLoc().GetBuffer());
  EXPECT_TRUE(Image(62)->GetImageFileLoc().IsEmpty());
}

TEST_F(Images, SmallFileKeptLargeFileExtractedEachDraw) {
  Canvas canvas(128);
  Render(canvas);
  Render(canvas);
  EXPECT_EQ(1u, Image(60)->GetExtractCount());
  EXPECT_EQ(2u, Image(61)->GetExtractCount());
  // Blue PNG at the top left; the JPEG beside it is opaque; the 1-bit cluster image below.
  EXPECT_EQ(0xFF0000FFu, canvas.At(10, 10));
  EXPECT_EQ(0xFFu, canvas.At(55, 20) >> 24);
  EXPECT_EQ(0xFFu, canvas.At(10, 42) >> 24);
}

TEST_F(Images, ReplacementFileTakesOver) {
  CXPLImage* image = Image(60);
  auto* file = dynamic_cast<CXPLImageFileData*>(image->GetData());
  ASSERT_NE(nullptr, file);
  const std::string path = ImageFixture("replacement.png");
  file->SetTempDataFile(CUnicodeString(W(path).c_str()));
  EXPECT_STREQ(W(path).c_str(), image->GetFileName().GetBuffer());
  Canvas canvas(128);
  Render(canvas);
  EXPECT_EQ(0xFF00FF00u, canvas.At(10, 10));  // green, from the disk file
  EXPECT_EQ(0u, image->GetExtractCount());
  __DKFILEINFO info;
  ASSERT_EQ(0, image->GetImageData(info));
  EXPECT_EQ(400, info.length);
  EXPECT_EQ("png", Name(info));
  CXPLImage::FreeImageData(info);
}

// Data the file reference's editor holds (as a unit copied in from another package keeps it
// until the save) is what the image hands out and draws, over the part and a kept copy.
class ImagesWithEditors : public Images {
 protected:
  void SetUp() override {
    XEKAddStartHook(XPLEditingStartHook());
    Images::SetUp();
  }
};

TEST_F(ImagesWithEditors, TheFileReferencesReplacementTakesOver) {
  CXPLImage* image = Image(60);
  auto* file = dynamic_cast<CXPLImageFileData*>(image->GetData());
  ASSERT_NE(nullptr, file);
  Canvas before(128);
  Render(before);  // the small file is kept
  EXPECT_EQ(0xFF0000FFu, before.At(10, 10));
  auto* editor = dynamic_cast<CXPLContainerFileEditor*>(file->m_file.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  ASSERT_EQ(0, editor->SetData(W(ImageFixture("replacement.png")).c_str()));
  Canvas after(128);
  Render(after);
  EXPECT_EQ(0xFF00FF00u, after.At(10, 10));  // green, from the replacement
  __DKFILEINFO info;
  ASSERT_EQ(0, image->GetImageData(info));
  EXPECT_EQ(400, info.length);
  EXPECT_EQ("png", Name(info));
  CXPLImage::FreeImageData(info);
}

TEST(TinyBitmap, HeaderAndRows) {
  struct Case {
    const char* name;
    int bits;
    bool made;
    unsigned palette;
  };
  const Case cases[] = {{"1 bit", 1, true, 2},   {"8 bits", 8, true, 256},
                        {"24 bits", 24, true, 0}, {"32 bits", 32, true, 0},
                        {"4 bits", 4, false, 0},  {"16 bits", 16, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    __DK_BITMAPINFO* info = XPLNewTinyBitmapInfo(7, 2, c.bits);
    ASSERT_EQ(c.made, info != nullptr);
    if (!info) continue;
    EXPECT_EQ(40u, info->header.size);
    EXPECT_EQ(1, info->header.planes);
    if (c.palette) {
      EXPECT_EQ(255, info->colors[c.palette - 1].red);
      EXPECT_EQ(0, info->colors[0].red);
    }
    unsigned char* data = nullptr;
    long length = 0;
    const std::vector<unsigned char> rows(2 * XPLTinyRowBytes(7, c.bits), 0x5A);
    ASSERT_EQ(0, XPLExportTinyBmp(*info, rows.data(), data, length));
    EXPECT_EQ(static_cast<long>(54 + 4 * c.palette + rows.size()), length);
    EXPECT_EQ(0x5A, data[length - 1]);
    delete[] data;
    std::free(info);
  }
  EXPECT_EQ(4u, XPLTinyRowBytes(10, 1));
  EXPECT_EQ(12u, XPLTinyRowBytes(3, 24));
}

}  // namespace
