// Message text from other people: split into runs, laid out, drawn, and trimmed by the
// board's delete key. The layout keeps to its 200-point lines and the runs rebuild the text.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "iphone/Classes/Common/FaceView/FaceBoard.h"
#include "iphone/Classes/Common/FaceView/MessageView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  static const qx::chat::FaceMap kMap = qx::chat::LoadBundleFaceMap();

  std::vector<std::string> runs;
  MessageView::getMessageRange(text, &runs);
  std::string joined;
  for (const std::string& r : runs) joined += r;
  if (joined != text) __builtin_trap();

  MessageView view((qx::ui::Rect()));
  view.setFaceMap(kMap);
  view.setText(text);
  qx::ui::Size s = view.getContentSizeWithMessage(&text);
  if (s.width > MessageView::kMaxWidth + 1e-6 || s.width < 0 || s.height < 0) __builtin_trap();
  for (const MessageView::Piece& p : view.pieces()) {
    if (p.width <= 0) __builtin_trap();
    if (p.x > 0 && p.x + p.width > MessageView::kMaxWidth + 1e-6) __builtin_trap();
  }
  if (size <= 2048) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 220, 200);
    cairo_t* cr = cairo_create(surface);
    view.draw(cr, qx::ui::Rect(0, 0, 220, 200));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }

  std::string shorter = FaceBoard::DeleteLast(text, kMap);
  if (!text.empty() && (shorter.size() >= text.size() || text.compare(0, shorter.size(), shorter) != 0)) {
    __builtin_trap();
  }
  return 0;
}
