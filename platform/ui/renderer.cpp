// Renderer: paints view trees with cairo (background, clipping to rounded bounds, the view's
// own drawing, subviews, then the border on top, as layers compose), dumps trees as text,
// and compares bitmaps for golden-image tests.
#include "platform/ui/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace qx::ui {

namespace {

// Only adds an outline to the current path; the caller fills it or clips to it. The radius is
// capped at half the shorter side, so 30 on an 80x44 rectangle becomes 22, and with no radius a
// plain rectangle is added.
void RoundedRect(cairo_t* cr, const Rect& r, double radius) {
  radius = std::min(radius, std::min(r.width(), r.height()) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  double x0 = r.x(), y0 = r.y(), x1 = r.maxX(), y1 = r.maxY();
  // Keeps the first arc from being joined by a line to an earlier point, which matters when Paint
  // puts two outlines in one path.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void SetSource(cairo_t* cr, const Color& c) {
  if (const auto& img = c.patternImage()) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(img->cairoSurface());
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // A pattern matrix maps user space to the pattern, so it multiplies by the image scale: at
    // scale 2 one point covers two image pixels.
    cairo_matrix_init_scale(&m, img->scale(), img->scale());
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    return;
  }
  cairo_set_source_rgba(cr, c.r(), c.g(), c.b(), c.a());
}

// Paints one view and then its subviews recursively. For `root` the frame origin, transform, alpha
// and hidden flag are skipped, and the caller applies those it wants.
void Paint(cairo_t* cr, View& v, bool root) {
  if (!root && (v.isHidden() || v.alpha() <= 0)) return;
  Rect f = v.frame();
  Rect local(0, 0, f.width(), f.height());
  cairo_save(cr);
  if (!root) {
    cairo_translate(cr, f.x(), f.y());
    AffineTransform t = v.transform();
    if (!t.isIdentity()) {
      // Moves the origin to the middle of the view and back around the transform, so rotation and
      // scaling turn about the centre and not the top left corner.
      cairo_translate(cr, f.width() / 2, f.height() / 2);
      cairo_matrix_t m;
      cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
      cairo_transform(cr, &m);
      cairo_translate(cr, -f.width() / 2, -f.height() / 2);
    }
  }
  // A translucent view is drawn with its subviews into a group and blended once at the end, so
  // overlapping subviews don't show through each other.
  bool group = !root && v.alpha() < 1;
  if (group) cairo_push_group(cr);

  if (!v.backgroundColor().isClear()) {
    SetSource(cr, v.backgroundColor());
    RoundedRect(cr, local, v.cornerRadius());
    cairo_fill(cr);
  }
  // Limits the clip and the bounds offset to the content. The border, drawn after the matching
  // restore, is neither clipped by them nor scrolled.
  cairo_save(cr);
  if (v.clipsToBounds()) {
    RoundedRect(cr, local, v.cornerRadius());
    cairo_clip(cr);
  }
  Rect b = v.bounds();
  // The bounds origin acts as a scroll offset: with a bounds y of 100, a subview at y 120 appears
  // 20 below the view's top.
  cairo_translate(cr, -b.x(), -b.y());
  // A view's draw may change the cairo state; this pair keeps such changes from its subviews.
  cairo_save(cr);
  v.draw(cr, b);
  cairo_restore(cr);
  // Iterates over a copy, so a change to the view's own list during drawing doesn't disturb the
  // loop.
  std::vector<ViewPtr> subs = v.subviews();
  for (auto& s : subs) Paint(cr, *s, false);
  cairo_restore(cr);

  if (v.borderWidth() > 0 && !v.borderColor().isClear()) {
    double bw = v.borderWidth();
    SetSource(cr, v.borderColor());
    // The border lies inside the bounds, as a layer's does.
    RoundedRect(cr, local, v.cornerRadius());
    RoundedRect(cr, local.insetBy(bw, bw), std::max(0.0, v.cornerRadius() - bw));
    // Even-odd fills only the ring between the two outlines. A border of 2 on an 80x44 view with
    // corner radius 8 leaves an inner 76x40 outline with radius 6. The final restore brings the
    // previous rule back.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, v.alpha());
  }
  cairo_restore(cr);
}

cairo_surface_t* NewCanvas(Size points, double scale) {
  // Partial pixels round up, but the subtraction keeps a product like 200.0000000001 at 200. An
  // empty size gives a 1x1 canvas; a side over 16384 gives null.
  int w = std::max(1, static_cast<int>(std::ceil(points.width * scale - 1e-9)));
  int h = std::max(1, static_cast<int>(std::ceil(points.height * scale - 1e-9)));
  if (w > 16384 || h > 16384) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Cairo reports a failed creation through the status of a non-null surface, so a null check
  // wouldn't notice it.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

void DumpInto(const View& v, int depth, std::string* out) {
  out->append(static_cast<size_t>(depth) * 2, ' ');
  out->append(v.className());
  out->push_back(' ');
  out->append(v.frame().toString());
  std::string text = v.displayText();
  if (!text.empty()) {
    out->append(" \"");
    // Escaping line breaks and quotes keeps each view on one line of the dump.
    for (char c : text) {
      if (c == '\n') out->append("\\n");
      else if (c == '"') out->append("\\\"");
      else out->push_back(c);
    }
    out->push_back('"');
  }
  if (v.tag() != 0) out->append(" tag=" + std::to_string(v.tag()));
  if (v.isHidden()) out->append(" hidden");
  if (v.alpha() < 1) out->append(" alpha=" + FormatNumber(v.alpha()));
  out->push_back('\n');
  for (auto& s : v.subviews()) DumpInto(*s, depth + 1, out);
}

}  // namespace

ImagePtr RenderView(View& view, double scale) {
  if (scale <= 0) scale = Screen::scale();
  // Layout runs before anything is measured or painted, as it may move subviews.
  view.layoutIfNeeded();
  cairo_surface_t* s = NewCanvas(view.bounds().size, scale);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  Paint(cr, view, true);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return Image::adoptSurface(s, scale);
}

bool RenderViewToPng(View& view, const std::string& path, double scale, std::string* error) {
  ImagePtr img = RenderView(view, scale);
  if (!img) {
    if (error) *error = "cannot render: empty or oversized view";
    return false;
  }
  if (!img->writePng(path)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

ImagePtr RenderScreen(double scale) {
  if (scale <= 0) scale = Screen::scale();
  cairo_surface_t* s = NewCanvas(Screen::bounds().size, scale);
  if (!s) return nullptr;
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (Window* w : Application::shared().windows()) {
    w->layoutIfNeeded();
    cairo_save(cr);
    cairo_translate(cr, w->frame().x(), w->frame().y());
    // Paint ignores the origin and alpha of a root, so this loop applies both for each window.
    // Later windows cover earlier ones.
    if (w->alpha() < 1) cairo_push_group(cr);
    Paint(cr, *w, true);
    if (w->alpha() < 1) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, w->alpha());
    }
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return Image::adoptSurface(s, scale);
}

std::string DumpViewTree(const View& view) {
  std::string out;
  DumpInto(view, 0, &out);
  return out;
}

PngDiff CompareImages(const Image& a, const Image& b, int tol) {
  PngDiff d;
  d.sameSize = a.pixelWidth() == b.pixelWidth() && a.pixelHeight() == b.pixelHeight();
  if (!d.sameSize) {
    d.error = "sizes differ: " + std::to_string(a.pixelWidth()) + "x" + std::to_string(a.pixelHeight()) +
              " vs " + std::to_string(b.pixelWidth()) + "x" + std::to_string(b.pixelHeight());
    return d;
  }
  // Widened before multiplying, so the product is computed as a long.
  d.total = static_cast<long>(a.pixelWidth()) * a.pixelHeight();
  for (int y = 0; y < a.pixelHeight(); ++y) {
    for (int x = 0; x < a.pixelWidth(); ++x) {
      Color p = a.pixelAt(x, y), q = b.pixelAt(x, y);
      auto ch = [](double v) { return static_cast<int>(std::lround(v * 255)); };
      // Colours are weighted by alpha before rounding: full red at alpha 0.5 against opaque red
      // compares 128 with 255, a delta of 127. The largest of the four channel deltas stands for
      // the pixel.
      int delta = std::max({std::abs(ch(p.r() * p.a()) - ch(q.r() * q.a())),
                            std::abs(ch(p.g() * p.a()) - ch(q.g() * q.a())),
                            std::abs(ch(p.b() * p.a()) - ch(q.b() * q.a())),
                            std::abs(ch(p.a()) - ch(q.a()))});
      // The maximum also records deltas within the tolerance; a pixel counts as differing only
      // above `tol`, not at it.
      d.maxChannelDelta = std::max(d.maxChannelDelta, delta);
      if (delta > tol) ++d.differing;
    }
  }
  return d;
}

PngDiff ComparePng(const std::string& pathA, const std::string& pathB, int tol) {
  ImagePtr a = Image::fromFile(pathA, 1), b = Image::fromFile(pathB, 1);
  if (!a || !b) {
    PngDiff d;
    // When neither file can be read, the first path is named. sameSize stays false, so ok() fails
    // as well.
    d.error = std::string("cannot read ") + (!a ? pathA : pathB);
    return d;
  }
  return CompareImages(*a, *b, tol);
}

}  // namespace qx::ui
