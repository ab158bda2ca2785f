// CXPLDrawParam: line and colour settings that units refer to, each value inherited along a
// chain of base parameters when unset; CXPLColorSpace: a colour space with its bit depth and
// palette; and the helpers that turn colour data into colours and load a parameter into the
// device's brush and pen.
#pragma once
#include "engine/base/DKColor.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/device/XPLPageResult.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CXPLColorSpace;
class CXPLResource;
class ICPKOutputSystem;
class IDKOutputBrush;
class IDKOutputPen;

// Parse messages of draw parameters and colour spaces.
enum : long {
  XPL_LOG_PALETTE_EMPTY = 1040,
  XPL_LOG_PALETTE_COUNT = 1041,
  XPL_LOG_DRAWPARAM_LOOP = 1042,  // a Relative link that would loop is refused
  XPL_LOG_COLORSPACE_BADBPC = 1210,
  XPL_LOG_COLORSPACE_NOBPC = 1211,
};

/// What a draw parameter hands out (id 34). With thisOnly a value unset here is the default
/// at once, else the base chain's.
class IXEKDrawParam {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDrawParam() = default;
  /// Null without a base parameter.
  virtual IXEKDrawParam* GetBaseDrawParam() const = 0;
  /// 1 with the colour's channels; 0 with all four 0 when no colour is set.
  virtual int GetFillColor(__DK_ARGBCOLOR& out, bool thisOnly) const = 0;
  virtual int GetStrokeColor(__DK_ARGBCOLOR& out, bool thisOnly) const = 0;
  virtual double GetLineWidth(bool thisOnly) const = 0;
  virtual DK_LINEJOIN_TYPE GetLineJoin(bool thisOnly) const = 0;
  /// lengths point into the parameter's dash (null and count 0 when unset).
  virtual void GetLineDashStyle(double& offset, const double*& lengths, int& count,
                                bool thisOnly) const = 0;
  virtual DK_LINECAP_TYPE GetLineCap(bool thisOnly) const = 0;
  virtual double GetMiterLimit(bool thisOnly) const = 0;
};

/// Stroke and fill settings units refer to. Written only while its resource is parsed or by
/// its editor; drawing threads may read it at once.
class CXPLDrawParam : public CXPLBaseUnit, public IXEKDrawParam {
 public:
  /// Transparent black: what the colour getters answer when nothing along the chain is set.
  static const __DK_COLOR m_sNoDefColor;
  /// Longest base chain followed; a longer one is refused when linked and cut when read.
  static constexpr int kMaxChain = 64;

  CXPLDrawParam();
  ~CXPLDrawParam() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_DRAWPARAM; }
  void* QueryInterface(XEK_IID id) override;
  /// Binds the base parameter and the colour space and turns the colour data into colours;
  /// DKR_FAILED without a collection.
  long PostParse(CXPLBaseUnitCollection* collection);

  /// The base parameter; a base not found when this one was read is looked up once more on
  /// the first call (the base may come later in the part).
  CXPLDrawParam* GetBaseDrawParam() const override;
  /// Makes base (null: none) the base parameter. A link that would make the chain loop, or
  /// longer than kMaxChain, is refused with a warning and false; the parameter keeps its own
  /// values then.
  bool SetBaseDrawParam(CXPLDrawParam* base);

  // IXEKDrawParam.
  int GetFillColor(__DK_ARGBCOLOR& out, bool thisOnly) const override;
  int GetStrokeColor(__DK_ARGBCOLOR& out, bool thisOnly) const override;
  double GetLineWidth(bool thisOnly) const override;
  DK_LINEJOIN_TYPE GetLineJoin(bool thisOnly) const override;
  void GetLineDashStyle(double& offset, const double*& lengths, int& count,
                        bool thisOnly) const override;
  DK_LINECAP_TYPE GetLineCap(bool thisOnly) const override;
  double GetMiterLimit(bool thisOnly) const override;
  CXPLColorSpace* GetColorSpace(bool thisOnly) const;

  /// The first set colour along the chain, else m_sNoDefColor.
  const __DK_COLOR& GetFillColor() const;
  const __DK_COLOR& GetStrokeColor() const;
  /// The first set one along the chain, else null.
  const __DK_COLOR* GetPFillColor() const;
  const __DK_COLOR* GetPStrokeColor() const;
  const __XPL_DASH* GetPDashStyle() const;

  void SetFillColor(const __DK_COLOR& color);
  void SetStrokeColor(const __DK_COLOR& color);
  void SetLineWidth(double width);
  void SetDashStyle(const __XPL_DASH& dash);

  // As read from the file; the colour data live only until post-parse.
  long m_nRelative = 0;
  std::unique_ptr<__DK_COLORDATA> m_pFillColor;
  std::unique_ptr<__DK_COLORDATA> m_pStrokeColor;
  std::unique_ptr<long> m_pColorSpace;
  std::unique_ptr<double> m_pWidth;  // null: unset
  std::unique_ptr<DK_LINEJOIN_TYPE> m_pJoin;
  std::unique_ptr<__XPL_DASH> m_pDash;
  std::unique_ptr<DK_LINECAP_TYPE> m_pCap;
  std::unique_ptr<double> m_pMiterLimit;

 private:
  /// Walks this parameter and its bases (at most kMaxChain) until pick answers non-null.
  template <typename T, typename Pick>
  const T* FirstAlongChain(bool thisOnly, Pick pick) const;
  static bool FillIn(const __DK_COLOR* color, __DK_ARGBCOLOR& out);
  /// The link itself, checked for loops and length; the caller holds LateLookupLock.
  bool LinkBase(CXPLDrawParam* base);
  static std::mutex& LateLookupLock();

  // Pages of one document may be drawn at once, so the one late lookup of the base is made
  // under a lock; once the flag is clear the base never changes while drawing.
  mutable CXPLDrawParam* m_pBase = nullptr;            // borrowed
  mutable CXPLResource* m_pPendingResource = nullptr;  // borrowed; the resource to look in
  mutable std::atomic<bool> m_bBasePending{false};
  CXPLColorSpace* m_pColorSpaceUnit = nullptr;  // borrowed
  bool m_bFillSet = false;
  __DK_COLOR m_fillColor;
  bool m_bStrokeSet = false;
  __DK_COLOR m_strokeColor;
};

/// The colours of an indexed colour space.
struct __XPL_PALETTE {
  /// Runs when the palette has been read, before its colour space's own post-parse: brings
  /// Count down to the colours there are (warnings XPL_LOG_PALETTE_EMPTY, _COUNT). DKR_FAILED without a colour space.
  long PostParse(CXPLColorSpace* colorSpace);

  unsigned int m_nCount = 0;
  std::vector<std::unique_ptr<__DK_COLOR>> m_pColors;
};

/// A colour space units refer to.
class CXPLColorSpace : public CXPLBaseUnit {
 public:
  CXPLColorSpace() = default;
  ~CXPLColorSpace() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_COLORSPACE; }
  void* QueryInterface(XEK_IID id) override;
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;
  /// Settles the bits per component (types 1 to 3: 0 becomes 8 with warning
  /// XPL_LOG_COLORSPACE_NOBPC; 1, 8, 24 and 32 pass; any other is error
  /// XPL_LOG_COLORSPACE_BADBPC and the result); then registers the unit.
  virtual long PostParse(CXPLBaseUnitCollection* collection);

  /// DKR_OK with the palette colour's channels; DKR_FAILED for an index not below the count.
  long GetColor(__DK_ARGBCOLOR& out, unsigned index) const;
  unsigned GetColorCount() const { return m_palette.m_nCount; }
  /// The palette colour at the index, or null.
  const __DK_COLOR* GetPaletteColor(unsigned index) const;
  unsigned GetBitsInForce() const { return m_nBitsInForce; }

  DK_COLORSPACE_TYPE m_nType = 0;
  unsigned int m_nBitsInForce = 0;  // set by post-parse
  std::unique_ptr<CXPLContainerFile> m_pProfile;
  __XPL_PALETTE m_palette;
  unsigned int m_nBitsPerComponent = 0;  // as written; 0 when absent
};

/// out becomes the colour the data give (a value, or a palette entry of the colour space):
/// 1 when out was set or the index lies beyond the palette, 0 with out untouched without
/// data or when an index has no colour space.
int ColorData2Color(const __DK_COLORDATA* data, __DK_COLOR& out, const CXPLColorSpace* space);

/// Loads colours and line settings into the device's brush and pen (either may be null).
/// alpha scales the colours' own alpha; scale multiplies width and dash lengths.
void XPLUpdateDrawParam(IDKOutputBrush* brush, IDKOutputPen* pen, const __DK_COLOR* fill,
                        const __DK_COLOR* stroke, float alpha, double scale, double width,
                        DK_LINEJOIN_TYPE join, const __XPL_DASH* dash, DK_LINECAP_TYPE cap,
                        double miterLimit);
/// Loads the parameter into the device's brush and pen for drawing under the matrix: opaque
/// black and a hairline without a parameter. fill and stroke are cleared where the parameter
/// has no colour for them.
void XPLApplyDrawParam(ICPKOutputSystem* device, const CXPLDrawParam* param, float alpha,
                       const __DK_MATRIX& matrix, bool& fill, bool& stroke);
