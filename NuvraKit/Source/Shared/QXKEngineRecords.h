// Records the kit hands to and takes from the engines. The flow position and a flow page's
// render result are the structure's own. The render result's header brings the page device's
// records, whose names the PDF wrapper's header gives to records of its own, so requests carry
// it in a box that needs the full record only where its fields are read. The EPUB flow
// position is the EPUB kit's; the bitmap device descriptor is the kit's own.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/base/DKBaseTypes.h"
#include "engine/epub/EKFlowPosition.h"
#include "engine/structure/IXEKStructureDoc.h"

/// A copyable value of the structure's render result (engine/structure/XPLFlowRender.h, which
/// a reader of the fields includes); starts zeroed.
class QXKFlowRenderResult {
 public:
  QXKFlowRenderResult();
  QXKFlowRenderResult(const QXKFlowRenderResult& other);
  QXKFlowRenderResult& operator=(const QXKFlowRenderResult& other);
  QXKFlowRenderResult& operator=(const __DK_FLOWRENDERRESULT& result);
  ~QXKFlowRenderResult();
  __DK_FLOWRENDERRESULT& operator*() { return *result_; }
  const __DK_FLOWRENDERRESULT& operator*() const { return *result_; }
  __DK_FLOWRENDERRESULT* operator->() { return result_.get(); }
  const __DK_FLOWRENDERRESULT* operator->() const { return result_.get(); }

 private:
  std::unique_ptr<__DK_FLOWRENDERRESULT> result_;  // never null
};

/// A 32-bit pixel buffer the page renderers draw into: blue, green, red, ignored.
struct __DK_BITMAPBUFFER_DEV {
  int lWidth = 0;
  int lHeight = 0;
  int nPixelFormat = 0;  // 1: the kit's 32-bit format
  int lStride = 0;       // bytes per row, width x 4
  int nDPI = 0;
  uint8_t* pbyData = nullptr;
};
