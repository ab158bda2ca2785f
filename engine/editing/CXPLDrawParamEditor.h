// CXPLDrawParamEditor: the editor of a draw parameter unit (editor id 114): its base
// parameter, colours, line width, dash, join, cap and miter limit, the remapping of the ids it
// names when its page is copied, and its XML inside the "DrawParam" element the resource
// writer opened. CXPLColorSpaceEditor (107) has no setters: it copies its profile on a page
// copy and writes its unit's attributes.
//
// Join and cap are written as the reader reads them back: it swaps 1 and 2.
#pragma once
#include "engine/base/DKColor.h"
#include "engine/editing/IXEKBaseUnitEditor.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/storage/IEosContainer.h"

class CXPLBaseUnit;
class CXPLColorSpace;
class CXPLDrawParam;
class IXEKDrawParam;
class IEosXMLSAXWriter;

// The colour space editor (module 2027).
enum : long {
  XPLR_CSED_WRITE_UNIT = 20270050,
  XPLR_CSED_WRITE_GRAY = 20270056,
  XPLR_CSED_WRITE_GRAYBITS = 20270059,
  XPLR_CSED_WRITE_RGB = 20270062,
  XPLR_CSED_WRITE_RGBBITS = 20270065,
  XPLR_CSED_WRITE_ARGB = 20270068,
  XPLR_CSED_WRITE_ARGBBITS = 20270071,
  XPLR_CSED_WRITE_SCRGB = 20270074,
  XPLR_CSED_WRITE_CMYK = 20270077,
  XPLR_CSED_WRITE_ACMYK = 20270080,
  XPLR_CSED_WRITE_BADTYPE = 20270084,  // no type the format names
  XPLR_CSED_WRITE_PROFILE = 20270093,
  XPLR_CSED_BADBITS = 1210,  // bits per component other than 1, 8, 24 or 32
};

// The draw parameter editor (module 2046).
enum : long {
  XPLR_DPED_WRITE_UNIT = 20460077,
  XPLR_DPED_WRITE_RELATIVE = 20460081,
  XPLR_DPED_WRITE_COLORSPACE = 20460085,
  XPLR_DPED_WRITE_FILL_START = 20460090,
  XPLR_DPED_WRITE_FILL_VALUE = 20460093,
  XPLR_DPED_WRITE_FILL_END = 20460095,
  XPLR_DPED_WRITE_STROKE_START = 20460101,
  XPLR_DPED_WRITE_STROKE_VALUE = 20460104,
  XPLR_DPED_WRITE_STROKE_END = 20460106,
  XPLR_DPED_WRITE_WIDTH = 20460111,
  XPLR_DPED_WRITE_JOIN_BEVEL = 20460120,  // join 2, written "1"
  XPLR_DPED_WRITE_JOIN_ROUND = 20460123,  // join 1, written "2"
  XPLR_DPED_WRITE_JOIN_OTHER = 20460126,
  XPLR_DPED_WRITE_DASH = 20460135,
  XPLR_DPED_WRITE_CAP_SQUARE = 20460145,  // cap 2, written "1"
  XPLR_DPED_WRITE_CAP_ROUND = 20460148,   // cap 1, written "2"
  XPLR_DPED_WRITE_CAP_OTHER = 20460151,
  XPLR_DPED_WRITE_MITER = 20460157,
};

class IXEKColorSpaceEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKColorSpaceEditor() = default;
};

class IXEKDrawParamEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKDrawParamEditor() = default;
  virtual long SetBaseDrawParam(IXEKDrawParam* base) = 0;
  virtual long SetFillColor(const __DK_ARGBCOLOR& color) = 0;
  virtual long SetStrokeColor(const __DK_ARGBCOLOR& color) = 0;
  virtual long SetLineWidth(double width) = 0;
  virtual long SetLineJoin(DK_LINEJOIN_TYPE join) = 0;
  virtual long SetLineDashStyle(double offset, const double* lengths, int count) = 0;
  virtual long SetLineCap(DK_LINECAP_TYPE cap) = 0;
  virtual long SetMiterLimit(double limit) = 0;
};

class CXPLColorSpaceEditor : public CXPLEditorObject,
                             public IXEKColorSpaceEditor,
                             public IXEKBaseUnitEditor {
 public:
  explicit CXPLColorSpaceEditor(CXPLObject* colorSpace) : CXPLEditorObject(colorSpace) {}

  /// 107 this editor's interface, 102 the unit editor's, the rest the colour space's.
  void* QueryInterface(XEK_IID id) override;
  /// The profile's file first (its editor copies it into the target package).
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// Attributes of the "ColorSpace" element; subset and version change nothing.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLColorSpace* ColorSpace() const;
};

class CXPLDrawParamEditor : public CXPLEditorObject,
                            public IXEKDrawParamEditor,
                            public IXEKBaseUnitEditor {
 public:
  explicit CXPLDrawParamEditor(CXPLObject* drawParam) : CXPLEditorObject(drawParam) {}
  using CXPLEditorObject::OnChange;

  /// 114 this editor's interface, 102 the unit editor's, the rest the parameter's.
  void* QueryInterface(XEK_IID id) override;
  /// Base and colour space ids become the ones the target records for them.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// Attributes and children of the "DrawParam" element; only the miter limit depends on the
  /// version.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  /// Null clears the base; a link the parameter refuses (a loop) gives 5 and changes nothing.
  long SetBaseDrawParam(IXEKDrawParam* base) override;
  /// Stored as an ARGB colour, channels clamped to 0..255.
  long SetFillColor(const __DK_ARGBCOLOR& color) override;
  long SetStrokeColor(const __DK_ARGBCOLOR& color) override;
  long SetLineWidth(double width) override;
  /// Above 2 is stored as 0.
  long SetLineJoin(DK_LINEJOIN_TYPE join) override;
  /// The lengths are copied; null or a count below 1 gives a dash without lengths.
  long SetLineDashStyle(double offset, const double* lengths, int count) override;
  /// Above 2 is stored as 0.
  long SetLineCap(DK_LINECAP_TYPE cap) override;
  long SetMiterLimit(double limit) override;

 private:
  CXPLDrawParam* DrawParam() const;
};
