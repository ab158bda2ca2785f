// What the shading, pattern and table tests share: resource parts read by the real parser
// with their log, a white bitmap page on the cairo device that also records the fills it
// is handed, and a few matrices.
#pragma once
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace fill_test {

// Supplies both ends of a fill test: XML parsed by the real resource parser into units found by
// id, and a white page in memory to draw them on. The page stores the arguments of each shading,
// pattern and off-screen request before passing the call to the cairo device, so a test can check
// what was asked for as well as the pixels that came out. The matrix helpers build the transforms
// used between the two.
inline std::string Res(const std::string& inner) {
  return "<Res BaseLoc='Res'>" + inner + "</Res>";
}

/// An RGB colour space with id 4 and, when asked, a function with id 6 of `args` in-out
/// arguments.
inline std::string RGBSpace(int args = 0) {
  std::string out =
      "<ColorSpaces><ColorSpace ID='4' Type='RGB' BitsPerComponent='8'/></ColorSpaces>";
  if (args) {
    // With args of 2 this builds "[v0 v1]": the space goes before every name but the first.
    std::string names = "[";
    for (int i = 0; i < args; ++i) names += std::string(i ? " v" : "v") + std::to_string(i);
    names += "]";
    out += "<Functions><Function ID='6' Name='f'><InOutArgs>" + names +
           "</InOutArgs><Expression>[set v0 1]</Expression></Function></Functions>";
  }
  return out;
}

struct Parsed {
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;
  explicit Parsed(const std::string& xml) {
    // The trees are registered before the manager is asked for one.
    XPLRegisterSchemaTrees();
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
    parse.reset(new SchemaParse(trees->GetResourceParserTree(), &resource, xml, &resource));
  }
  template <typename T>
  T* Unit(long id) {
    auto& all = resource.GetUnitRegistry()->AllUnits();
    auto it = all.find(id);
    // An unknown id and a unit of another class both come back as null.
    return it == all.end() ? nullptr : dynamic_cast<T*>(it->second);
  }
  /// Every code logged so far, including those logged after the parse.
  std::vector<long> Codes() {
    // Reading starts from entry 0 on each call, so the result is the full log and not just what is
    // new since the last call.
    std::vector<long> out;
    CXPLParserLogger& logger = parse->context.Logger();
    for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
      __XEK_VERIFYRESULT r{};
      logger.GetLog(i, r);
      out.push_back(r.code);
      CXPLParserLogger::FreeResult(r);
    }
    return out;
  }
};

/// A cairo device on a white page that remembers every fill record it draws.
class Page : public CCPKSkiaOutputSystem {
 public:
  // The cast comes before the multiplication, so the product is computed in size_t and not in int.
  Page(int w, int h) : width(w), words(static_cast<size_t>(w) * h, 0xFFFFFFFF) {
    bmp.width = w;
    bmp.height = h;
    bmp.format = DK_BITMAP_OPAQUE;
    bmp.rowBytes = 4 * w;
    bmp.resolution = 96;
    // The bitmap points into the vector's storage, so words must not be resized while the page is
    // in use.
    bmp.pixels = words.data();
    // An EXPECT is used because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_EQ(1, BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, nullptr));
  }
  void OutputAxialShading(const __DK_ARSHADINGPARAMBASE& p) override {
    axial.push_back(p);
    CCPKSkiaOutputSystem::OutputAxialShading(p);
  }
  void OutputRadialShading(const __DK_RADIALSHADINGPARAM& p) override {
    radial.push_back(p);
    CCPKSkiaOutputSystem::OutputRadialShading(p);
  }
  void OutputTriShading(const __DK_TRISHADINGPARAM& p) override {
    tri.push_back(p);
    CCPKSkiaOutputSystem::OutputTriShading(p);
  }
  struct PatternCall {
    double xStep, yStep;
    __DK_POS origin;
    __DK_BOX area;
    C5_WRAPMODE wrap;
    __DK_MATRIX matrix;
    int cellWidth, cellHeight;
  };
  void OutputPattern(IDKOutputImage* cell, double xStep, double yStep, const __DK_POS& origin,
                     const __DK_BOX& area, C5_WRAPMODE wrap, const __DK_MATRIX& m) override {
    // A null cell is recorded as 0 by 0 and still passed on.
    patterns.push_back({xStep, yStep, origin, area, wrap, m, cell ? cell->GetWidth() : 0,
                        cell ? cell->GetHeight() : 0});
    CCPKSkiaOutputSystem::OutputPattern(cell, xStep, yStep, origin, area, wrap, m);
  }
  IDKOutputImage* BeginDrawOnImage(int w, int h) override {
    offscreen.push_back({w, h});
    return CCPKSkiaOutputSystem::BeginDrawOnImage(w, h);
  }
  // Rows are packed without padding: on a page 10 wide, At(3, 2) reads word 23. Nothing checks the
  // range.
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * width + x]; }
  // The mask drops the alpha byte, so only the colour channels decide.
  bool White(int x, int y) const { return (At(x, y) & 0xFFFFFF) == 0xFFFFFF; }

  int width;
  std::vector<uint32_t> words;
  __DK_OUTPUTBITMAP bmp;
  std::vector<__DK_ARSHADINGPARAMBASE> axial;
  std::vector<__DK_RADIALSHADINGPARAM> radial;
  std::vector<__DK_TRISHADINGPARAM> tri;
  std::vector<PatternCall> patterns;
  std::vector<std::pair<int, int>> offscreen;
};

inline __DK_MATRIX Scale(double sx, double sy) {
  __DK_MATRIX m;
  m.a = static_cast<float>(sx);
  m.d = static_cast<float>(sy);
  return m;
}

// A scale of 2 at 90 degrees gives b = 2 and c = -2, with a and d near 0 but not exactly 0 after
// rounding.
inline __DK_MATRIX ScaleRotate(double s, double degrees) {
  const double r = degrees * M_PI / 180;
  __DK_MATRIX m;
  m.a = static_cast<float>(s * std::cos(r));
  m.b = static_cast<float>(s * std::sin(r));
  m.c = static_cast<float>(-s * std::sin(r));
  m.d = static_cast<float>(s * std::cos(r));
  return m;
}

}  // namespace fill_test
