// The page's content enumerators for applications: over graphic references, text units with
// their runs, path units and image units. Each wraps a reference walk and flattens the current
// reference and its unit into a public record. Records borrow from the document (valid while
// the page stays loaded and unchanged); arrays made for a record go back through its Free.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/font/XPLFontTypes.h"
#include "engine/page/units/XEKDistillTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CXPLGREnumerator;
class CXPLGraphicRef;
class CXPLSingleTCEnum;

struct __XEK_TEXTCODEINFO {
  double x = 0, y = 0;
  const wchar_t* text = nullptr;  // the run's
  bool hasCharDistance = false;
  double charDistance = 0;
  double charSpace = 0, wordSpace = 0;
  bool underLine = false, deleteLine = false;
  __DK_BOX box;
  /// Where each element ends along the reading direction on the page; the enumerator's
  /// buffer (valid until its next Current), null for a run never measured.
  const double* ends = nullptr;
};

struct __XEK_TEXTINFO {
  int id = 0;
  __DK_BOX boundary;
  __DK_MATRIX matrix;
  __DK_BOX clipBox;
  __DK_FONT font;
  double fontSize = 0;
  bool stroke = false, fill = false;
  uint32_t strokeColor = 0, fillColor = 0;  // ARGB; set only with a draw parameter
  int readDirection = 0, charDirection = 0;
};

struct __XEK_PATHINFO {
  int id = 0;
  __DK_BOX boundary;
  __DK_MATRIX matrix;
  __DK_BOX clipBox;
  double lineWidth = 1.0;
  bool fill = false, stroke = true;
  uint32_t fillColor = 0, strokeColor = 0;
  int lineJoin = 0, lineCap = 0;
  int fillRule = 1;
  std::unique_ptr<__XEK_PATHOP[]> ops;  // until FreePathInfo
  int opCount = 0;
};

class IXEKGraphicRefEnumerator {
 public:
  virtual bool MoveNext() = 0;
  virtual CXPLGraphicRef* Current() = 0;
  virtual const __DK_MATRIX* CurrentCTM() = 0;
  virtual bool GetTraverseCGU() const = 0;
  virtual void SetTraverseCGU(bool on) = 0;
  virtual ~IXEKGraphicRefEnumerator() = default;
};

class IXEKTextCodeEnumerator {
 public:
  virtual bool MoveNext() = 0;
  /// 1 with the record filled; 0, record untouched, without a current run.
  virtual long Current(__XEK_TEXTCODEINFO& info) = 0;
  virtual ~IXEKTextCodeEnumerator() = default;
};

class IXEKTextEnumerator {
 public:
  virtual bool MoveNext() = 0;
  virtual long Current(__XEK_TEXTINFO& info) = 0;
  /// A new run enumerator of the current unit (the caller gives it to FreeTCEnum), or null.
  virtual IXEKTextCodeEnumerator* GetTCEnum() = 0;
  virtual void FreeTCEnum(IXEKTextCodeEnumerator* e) = 0;
  virtual ~IXEKTextEnumerator() = default;
};

class IXEKPathEnumerator {
 public:
  virtual bool MoveNext() = 0;
  virtual long Current(__XEK_PATHINFO& info) = 0;
  virtual long FreePathInfo(__XEK_PATHINFO& info) = 0;
  virtual ~IXEKPathEnumerator() = default;
};

class IXEKImageEnumerator {
 public:
  virtual bool MoveNext() = 0;
  /// The image data call's result, or 0 (record untouched) without a current reference.
  virtual long Current(__XEK_IMAGEINFO& info) = 0;
  virtual long FreeImageInfo(__XEK_IMAGEINFO& info) = 0;
  virtual ~IXEKImageEnumerator() = default;
};

class CXEKGraphicRefEnumerator : public IXEKGraphicRefEnumerator {
 public:
  /// Takes the walk over (null: an empty enumerator).
  explicit CXEKGraphicRefEnumerator(std::unique_ptr<CXPLGREnumerator> refs);
  ~CXEKGraphicRefEnumerator() override;
  bool MoveNext() override;
  CXPLGraphicRef* Current() override;
  const __DK_MATRIX* CurrentCTM() override;
  bool GetTraverseCGU() const override;
  void SetTraverseCGU(bool on) override;

  bool m_bAnnotationsOnly = false;
  bool m_bCustomObjectsOnly = false;

 private:
  std::unique_ptr<CXPLGREnumerator> m_pRefs;
};

class CXEKTextCodeEnumerator : public IXEKTextCodeEnumerator {
 public:
  /// matrix borrowed, may be null; readDir is the unit's reading direction.
  CXEKTextCodeEnumerator(std::unique_ptr<CXPLSingleTCEnum> runs, const __DK_MATRIX* matrix,
                         int readDir);
  ~CXEKTextCodeEnumerator() override;
  bool MoveNext() override;
  long Current(__XEK_TEXTCODEINFO& info) override;

 private:
  std::unique_ptr<CXPLSingleTCEnum> m_pRuns;
  const __DK_MATRIX* m_pMatrix;
  int m_nReadDir;
  std::vector<double> m_ends;
};

class CXEKTextEnumerator : public IXEKTextEnumerator {
 public:
  explicit CXEKTextEnumerator(std::unique_ptr<CXPLGREnumerator> refs);
  ~CXEKTextEnumerator() override;
  bool MoveNext() override;
  long Current(__XEK_TEXTINFO& info) override;
  IXEKTextCodeEnumerator* GetTCEnum() override;
  void FreeTCEnum(IXEKTextCodeEnumerator* e) override { delete e; }

 private:
  std::unique_ptr<CXPLGREnumerator> m_pRefs;
};

class CXEKPathEnumerator : public IXEKPathEnumerator {
 public:
  explicit CXEKPathEnumerator(std::unique_ptr<CXPLGREnumerator> refs);
  ~CXEKPathEnumerator() override;
  bool MoveNext() override;
  long Current(__XEK_PATHINFO& info) override;
  long FreePathInfo(__XEK_PATHINFO& info) override;

 private:
  std::unique_ptr<CXPLGREnumerator> m_pRefs;
};

class CXEKImageEnumerator : public IXEKImageEnumerator {
 public:
  explicit CXEKImageEnumerator(std::unique_ptr<CXPLGREnumerator> refs);
  ~CXEKImageEnumerator() override;
  bool MoveNext() override;
  long Current(__XEK_IMAGEINFO& info) override;
  long FreeImageInfo(__XEK_IMAGEINFO& info) override;

 private:
  std::unique_ptr<CXPLGREnumerator> m_pRefs;
};

/// ARGB in one word, each channel clamped to 0..255.
uint32_t XEKPackARGB(int32_t alpha, int32_t red, int32_t green, int32_t blue);
