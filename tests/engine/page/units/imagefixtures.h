// The image package image_fixtures.py writes, a test holding it open, and a cairo device that
// counts the calls image and composite units make.
#pragma once
#include "engine/base/DKLog.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parser/CXPLParserLogger.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace image_test {

// Lets image tests open a generated package through the real library, draw it into plain memory
// and observe how it was drawn. The fixture opens the document and hands out its units; a canvas
// holds the pixels, which the helpers count or compare. Drawing goes either through the document's
// own page rendering or through a wrapper that owns a real bitmap device, forwards every call and
// counts some of them. A separate scoped object collects log lines through a process-wide sink.
// The canvas has to outlive whatever draws on it, because devices receive only a pointer to its
// memory.
inline std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

/// The path of fixture `name` ("images.ktvf", "replacement.png").
inline std::string ImageFixture(const std::string& name) {
  // The script runs once per process, on the first request. The directory object is deliberately
  // never deleted, so the fixtures stay available to every later test.
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    // A failing script is reported here together with its output, in whichever test asks first.
    // The lambda returns a value, so an ASSERT could not be used.
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/page/units/image_fixtures.py " +
                                          made->path(),
                                      &out))
        << out;
    return made;
  }();
  return *dir / name;
}

/// Opens images.ktvf's document with its logger on; every post-parse has run.
class ImagePackage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each step needs the one before it: library, file object, opened package, document, resource
    // collection. An ASSERT that fails leaves the later pointers null.
    ASSERT_EQ(0, XEK_Initialize(W(res_.path()).c_str(), W(work_.path()).c_str()));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    file_ = static_cast<CXPLKTVFFile*>(file);
    ASSERT_EQ(0, file_->Open(W(ImageFixture("images.ktvf")).c_str(), 0));
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    res_list_ = doc_->GetResourceCollection();
    ASSERT_NE(nullptr, res_list_);
  }
  void TearDown() override {
    // This also runs after a SetUp that stopped early, hence the null check. The file is destroyed
    // first, then the loop repeats XEK_Destroy until the start count reaches zero, so no
    // initialisation is carried into the next test.
    if (file_) XEK_DestroyKTVFFile(file_);
    while (XEKStartCount() > 0) XEK_Destroy();
  }
  template <typename T>
  T* Unit(long id, XEK_UNIT_TYPE type) {
    // A null lookup result stays null and a unit of another class becomes null, so callers have
    // one condition to check.
    return dynamic_cast<T*>(XPLLookUpBaseUnit(res_list_, id, type));
  }
  /// Codes the verification of the document logs.
  std::vector<std::pair<long, std::string>> VerifyLog() {
    __XEK_VERIFYRESULT* results = nullptr;
    unsigned count = 0;
    std::vector<std::pair<long, std::string>> out;
    EXPECT_EQ(0, file_->VerifyDoc(0, results, count));
    for (unsigned i = 0; i < count; ++i) {
      std::string text;
      for (const wchar_t* m = results[i].message; m && *m; ++m) text += static_cast<char>(*m);
      // The code and the narrowed text are copied here, so the returned list stays valid after the
      // results are freed below.
      out.emplace_back(results[i].code, text);
    }
    file_->FreeVerifyResult(results, count);
    return out;
  }

  qx::test::TempDir res_, work_;
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
  CXPLResourceCollection* res_list_ = nullptr;
};

/// A 96 dpi bitmap of width x height pixels (side x side) with its own memory.
struct Canvas {
  explicit Canvas(int side) : Canvas(side, side) {}
  Canvas(int width, int height)
      : pixels(static_cast<size_t>(width) * height, 0), side(width), height(height) {
    bitmap.width = width;
    bitmap.height = height;
    bitmap.format = DK_BITMAP_ALPHA;
    // Four bytes per pixel and no padding, so 128 pixels make a row of 512 bytes. At relies on the
    // same packing.
    bitmap.rowBytes = width * 4;
    bitmap.resolution = 96;
    // The bitmap borrows the vector's memory: do not resize pixels, and do not draw through the
    // bitmap of a copied Canvas, which would still point at the original's.
    bitmap.pixels = pixels.data();
  }
  // On a canvas 64 wide, At(3, 2) reads index 131. The coordinates are not checked.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * side + x]; }
  std::vector<uint32_t> pixels;
  int side;  // the width
  int height;
  __DK_OUTPUTBITMAP bitmap;
};

/// Pixels painted at all: a blank drawing would make a comparison say nothing.
inline int Painted(const Canvas& canvas) {
  int n = 0;
  // Only the top byte, alpha, is tested, so opaque black counts as painted while an untouched
  // pixel, which starts at 0, does not.
  for (uint32_t p : canvas.pixels) n += (p >> 24) != 0;
  return n;
}

/// Pixels whose channels differ by more than a rounding step (canvases of one size).
inline int Differing(const Canvas& a, const Canvas& b) {
  int n = 0;
  // The loop is bounded by a alone, so b must hold at least as many pixels.
  for (size_t i = 0; i < a.pixels.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8) {
      const int x = (a.pixels[i] >> shift) & 0xff, y = (b.pixels[i] >> shift) & 0xff;
      // Channels of 128 and 130 still match; 128 and 131 do not. The break below makes a pixel
      // count once however many of its channels differ.
      if (std::abs(x - y) > 2) {
        ++n;
        break;
      }
    }
  return n;
}

/// Page n (from 1) of the document drawn by RenderPage at zoom 1 onto the canvas, the page
/// box `box` (an A4 page of 0.1 mm units by default) mapped to its top-left corner.
inline long RenderPage(CXPLDocument& doc, unsigned n, Canvas& canvas,
                       const __DK_BOX& box = __DK_BOX{0, 0, 2100, 2970},
                       __DK_ANIMRENDERINFO* anim = nullptr) {
  __DK_RENDERINFO info;
  info.pageNum = static_cast<int32_t>(n);
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  info.deviceTarget = &canvas.bitmap;
  // At zoom 1, 100 units of 0.1 mm are 10 mm, or about 37.8 pixels at 96 per inch. The default box
  // is therefore about 794 pixels wide, and a smaller canvas shows only the page's top-left part.
  info.renderBox = box;
  info.zoomX = info.zoomY = 1;
  info.animInfo = anim;
  return doc.RenderPage(&info, nullptr);
}

/// The cairo bitmap device, counting off-screen images, image outputs and decodes.
class CountingDevice : public ICPKOutputSystem {
 public:
  explicit CountingDevice(Canvas& canvas) {
    ICPKOutputSystem* raw = nullptr;
    EXPECT_EQ(0, CreateDefaultOutputSystem(DK_OUTPUTDEV_BITMAP, &canvas.bitmap, raw));
    // Ownership is taken at once, so the device is released with this object.
    inner_.reset(raw);
    // The page is begun here, so a test can draw as soon as the object exists; the destructor ends
    // it.
    EXPECT_EQ(1, inner_->BeginPage(DK_OUTPUTDEV_BITMAP, &canvas.bitmap, false, nullptr, nullptr));
  }
  ~CountingDevice() override {
    // Members are destroyed after this body, so the page is ended while the inner device still
    // exists.
    if (inner_) inner_->EndPage();
  }

  // These count calls and not successes, since each is raised before the call is forwarded.
  int offscreen = 0, outputs = 0, decodes = 0;

  // Methods without a counter forward their arguments unchanged, so the drawing is the inner
  // device's own. Calls that device makes on itself do not pass through here and are not counted.
  int32_t GetType() override { return inner_->GetType(); }
  int BeginPage(DK_OUTPUTDEV_TYPE t, void* target, bool printing, __DK_PRINTEXT* ext,
                __DK_RENDERINFOSTATUS* status) override {
    return inner_->BeginPage(t, target, printing, ext, status);
  }
  int EndPage() override { return inner_->EndPage(); }
  IDKOutputImage* BeginDrawOnImage(int w, int h) override {
    ++offscreen;
    return inner_->BeginDrawOnImage(w, h);
  }
  void EndDrawOnImage() override { inner_->EndDrawOnImage(); }
  void* SaveDevState(void* s) override { return inner_->SaveDevState(s); }
  void RestoreDevState(void* s, void* saved, bool p, __DK_PRINTEXT* e) override {
    inner_->RestoreDevState(s, saved, p, e);
  }
  void GetPixelPerInch(double& x, double& y) override { inner_->GetPixelPerInch(x, y); }
  bool IsPrinting() override { return inner_->IsPrinting(); }
  IDKOutputBrush* GetCurBrush() override { return inner_->GetCurBrush(); }
  IDKOutputPen* GetCurPen() override { return inner_->GetCurPen(); }
  void SetSmoothFlag(uint32_t f) override { inner_->SetSmoothFlag(f); }
  uint32_t GetSmoothFlag() override { return inner_->GetSmoothFlag(); }
  bool IsSmoothImage() override { return inner_->IsSmoothImage(); }
  bool IsSmoothFigure() override { return inner_->IsSmoothFigure(); }
  bool IsSmoothText() override { return inner_->IsSmoothText(); }
  int32_t GetLCDMode() override { return inner_->GetLCDMode(); }
  void SetTextGamma(double g) override { inner_->SetTextGamma(g); }
  double GetTextGamma() override { return inner_->GetTextGamma(); }
  __DK_RENDERINFOSTATUS* GetRenderInfoStatus() override { return inner_->GetRenderInfoStatus(); }
  IDKOutputPath* CreatePath(IDKOutputPath* s) override { return inner_->CreatePath(s); }
  void StrokePath(IDKOutputPath* p) override { inner_->StrokePath(p); }
  void FillPath(IDKOutputPath* p) override { inner_->FillPath(p); }
  void* GetCurrentClip() override { return inner_->GetCurrentClip(); }
  void RestoreClip(void* c) override { inner_->RestoreClip(c); }
  void DestroyClip(void* c) override { inner_->DestroyClip(c); }
  __DK_BOX GetCurrentClipBounds() override { return inner_->GetCurrentClipBounds(); }
  void ClipPath(IDKOutputPath* p, DK_COMBINEMODE_TYPE m) override { inner_->ClipPath(p, m); }
  void ClipRegion(IDKOutputRegion* r, DK_COMBINEMODE_TYPE m) override {
    inner_->ClipRegion(r, m);
  }
  void ClipRect(__DK_BOX b, DK_COMBINEMODE_TYPE m) override { inner_->ClipRect(b, m); }
  IDKOutputRegion* CreateRegion() override { return inner_->CreateRegion(); }
  // A blank image has no source to decode, so this overload leaves decodes alone; the three below,
  // which take pixels, a stream or a path, raise it.
  IDKOutputImage* CreateImage(int w, int h) override { return inner_->CreateImage(w, h); }
  IDKOutputImage* CreateImage(__DK_BITMAPINFO* info, void* pixels) override {
    ++decodes;
    return inner_->CreateImage(info, pixels);
  }
  IDKOutputImage* CreateImage(IEosStream* stream) override {
    ++decodes;
    return inner_->CreateImage(stream);
  }
  IDKOutputImage* CreateImage(const wchar_t* path) override {
    ++decodes;
    return inner_->CreateImage(path);
  }
  void DestroyImage(IDKOutputImage* image) override { inner_->DestroyImage(image); }
  void OutputImage(IDKOutputImage* image, const __DK_POS& origin, float opacity,
                   const __DK_MATRIX* m) override {
    // Both overloads, placed by origin or by box, add to the same counter.
    ++outputs;
    inner_->OutputImage(image, origin, opacity, m);
  }
  void OutputImage(IDKOutputImage* image, const __DK_BOX& box, float opacity,
                   const __DK_MATRIX* m) override {
    ++outputs;
    inner_->OutputImage(image, box, opacity, m);
  }
  bool PreferOutputTextAsPath() override { return inner_->PreferOutputTextAsPath(); }
  void OutputTextImgData(const __DK_BITMAPGRAY8& g, double x, double y) override {
    inner_->OutputTextImgData(g, x, y);
  }
  void OutputTextPath(IDKOutputPath* p, bool fill, bool stroke) override {
    inner_->OutputTextPath(p, fill, stroke);
  }
  void OutputAxialShading(const __DK_ARSHADINGPARAMBASE& p) override {
    inner_->OutputAxialShading(p);
  }
  void OutputRadialShading(const __DK_RADIALSHADINGPARAM& p) override {
    inner_->OutputRadialShading(p);
  }
  void OutputTriShading(const __DK_TRISHADINGPARAM& p) override { inner_->OutputTriShading(p); }
  void OutputPattern(IDKOutputImage* cell, double xs, double ys, const __DK_POS& origin,
                     const __DK_BOX& area, C5_WRAPMODE wrap, const __DK_MATRIX& m) override {
    // A pattern fill is not added to outputs, even though it is given an image.
    inner_->OutputPattern(cell, xs, ys, origin, area, wrap, m);
  }

 private:
  std::unique_ptr<ICPKOutputSystem> inner_;
};

/// Log lines written while it lives.
struct LogLines {
  LogLines() {
    // The target is set before the sink is installed, so the first line already has somewhere to
    // go. The destructor works in the opposite order.
    Current() = &lines;
    old = DKSetLogSink(&Sink);
  }
  ~LogLines() {
    DKSetLogSink(old);
    // This resets to null and not to an earlier collector, so keep only one alive at a time.
    Current() = nullptr;
  }
  // The sink is a plain function with no argument for an object, so the target lives in a static.
  // Returning a reference to the pointer lets the constructor and destructor assign it.
  static std::vector<std::string>*& Current() {
    static std::vector<std::string>* current = nullptr;
    return current;
  }
  static void Sink(const char* line) {
    // The text is copied into a string, so the caller's buffer need not outlast the call.
    if (Current()) Current()->push_back(line);
  }
  std::vector<std::string> lines;
  DK_LOG_SINK old;
};

}  // namespace image_test
