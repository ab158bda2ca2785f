// The records of reflowed-page rendering: what a caller asks of a page or a paragraph range
// and what it gets back, with the result codes of the root's render operations.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/structure/IXEKStructureDoc.h"

/// Text gamma handed to the device.
struct __DK_RENDERGAMMA {
  double dTextGamma = 1.0;
};

/// Alignment of the laid-out rows against the page.
enum : int {
  DK_FLOWALIGN_NONE = 0,
  DK_FLOWALIGN_STARTINSIDE = 1,  // the first row starting inside the page goes to its start
  DK_FLOWALIGN_REACHINSIDE = 2,  // the first row reaching into the page goes to its start
};

struct __DK_FLOWRENDEROPTION {
  DK_OUTPUTDEV_TYPE nDevType = DK_OUTPUTDEV_BITMAP;
  void* pDevice = nullptr;  // for a bitmap device a __DK_OUTPUTBITMAP
  int nDPI = 96;
  __DK_BOX rcPaint;  // device pixels
  __DK_FLOWPOSITION posStart;
  /// Flow-axis coordinate of the page at which the row holding posStart begins.
  double dStartOffset = 0;
  int nAlignMode = DK_FLOWALIGN_NONE;
  /// Negative: draw exactly the rows reported; else rows cut by a page edge are drawn when
  /// more than this length of them lies inside the page.
  double dPartialRowLimit = -1;
  double dScale = 1.0;
  uint32_t nSmoothFlag = 0;
  __DK_RENDERGAMMA gamma;
  bool bLayoutOnly = false;  // fill the result only; no device needed
};

/// Render modes of __DK_FLOWRENDEROPTION2.
enum : int {
  DK_FLOWRENDER_FROMSTART = 0,    // the page starting at posStart
  DK_FLOWRENDER_BEFORESTART = 1,  // the page ending just before posStart
  DK_FLOWRENDER_FROMNEXT = 2,     // the page starting at posNext
};

struct __DK_FLOWRENDEROPTION2 {
  DK_OUTPUTDEV_TYPE nDevType = DK_OUTPUTDEV_BITMAP;
  void* pDevice = nullptr;
  int nDPI = 96;
  __DK_BOX rcPaint;
  __DK_FLOWPOSITION posStart;
  __DK_FLOWPOSITION posNext;
  int nRenderMode = DK_FLOWRENDER_FROMSTART;
  /// Rows cut by a page edge are drawn when more than this fraction of the page's extent of
  /// them lies inside.
  double dPartialRowFraction = 0;
  double dScale = 1.0;
  uint32_t nSmoothFlag = 0;
  __DK_RENDERGAMMA gamma;
  bool bLayoutOnly = false;
};

struct __DK_FLOWRENDERRESULT {
  unsigned nRowCount = 0;
  __DK_FLOWPOSITION posStart;
  /// Just after the page's last element; all ones when the page reaches the document's end.
  __DK_FLOWPOSITION posEnd;
  bool bPageBreak = false;
  bool bDocBegin = false;  // nothing with elements before posStart
  bool bDocEnd = false;    // nothing with elements at or after posEnd
};

/// The paragraphs posStart.nParaIndex..posEnd.nParaIndex from posStart's element on.
struct __DK_FLOWRENDERRANGEOPTION {
  DK_OUTPUTDEV_TYPE nDevType = DK_OUTPUTDEV_BITMAP;
  void* pDevice = nullptr;
  int nDPI = 96;
  __DK_BOX rcPaint;
  __DK_FLOWPOSITION posStart;
  __DK_FLOWPOSITION posEnd;
  double dScale = 1.0;
  uint32_t nSmoothFlag = 0;
  __DK_RENDERGAMMA gamma;
  bool bLayoutOnly = false;
};

struct __DK_FLOWRENDERRANGERESULT {
  unsigned nRowCount = 0;
};

// Site codes of the structure root's rendering (module 2145).
enum : long {
  XPLR_FLOWRENDER_SCALE = 21450224,
  XPLR_FLOWRENDER_NOTARGET = 21450228,
  XPLR_FLOWRENDER_DEVICE = 21450229,
  XPLR_FLOWRENDER_FAILED = 21450235,
  XPLR_FLOWRANGE_SCALE = 21450608,
  XPLR_FLOWRANGE_NOTARGET = 21450612,
  XPLR_FLOWRANGE_DEVICE = 21450613,
  XPLR_FLOWRANGE_FAILED = 21450619,
  XPLR_RELOADPAGE_NOSOURCE = 21451381,
  XPLR_RELOADPAGE_NOPAGE = 21451384,
  XPLR_FLOWRENDER_NODEVICE = 7,  // the device factory made nothing
};
